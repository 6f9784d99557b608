#pragma once
/// What the link and the unlink of sheet connectors share: refusals told to the host, objects
/// looked up by id, the connection interface bound to one connection, the pipe marks and the
/// case a link or an unlink reads positions and directions in.

#include "lmcomexception.h"
#include "objectdb/objectdb.h"
#include "topology/topology.h"

class Main;

namespace lmsheetconnectors {

/// Whether a text names a connector's start or its end, in any case.
bool IsStart(const OLECHAR* end) noexcept;
bool IsEnd(const OLECHAR* end) noexcept;

/// Hands a refusal to the host as a message for the user (E_OUTOFMEMORY for no text).
void Report(LMComException& scope, Main& main, const OLECHAR* text);

/// The object of the id: the store's failure for an id of no object is raised; null for one
/// the store no longer has.
ComPtr<LMObject> LookUp(LMComException& scope, Main& main, LONG id);

/// E_INVALIDARG when the drawing connector does not lie on the diagram a request names beside
/// its sheet connector: on no frame of that diagram, or (undrawn, a sub-flowsheet's) of a sheet
/// connector whose ThisDiagram is another. A link or an unlink acts on the sheet connector's
/// diagram, which is the one its privileges are asked of.
void CheckLiesOn(LMComException& scope, Main& main, LMObject* drawingConnector, LMObject* diagram);

/// The connection interface bound to the connection: it works on that connection whatever
/// connector the call names (the class library's unbound one takes the connection from it).
/// E_NOINTERFACE when the connection hands out none.
ComPtr<LMConnectionClass> BoundConnectionClass(LMComException& scope, LMObject* connection);

/// Writes a mark the host's pipe upkeep reads into the object's property bag; an object without
/// a bag, or a bag that refuses, is passed over: the marks never stop a link or an unlink.
void MarkBag(LMObject* object, const OLECHAR* key, LONG value);

/// Makes the diagram's DefaultCase Main's current case while nothing has chosen one yet (-1),
/// so that directions and positions are read in the case the diagram shows, not as base values;
/// gives the former case back when it ends. Nothing changes for a null diagram, one without a
/// DefaultCase, or a case already chosen.
class DiagramCaseScope {
public:
    DiagramCaseScope(Main& main, LMObject* diagram);
    ~DiagramCaseScope();
    DiagramCaseScope(const DiagramCaseScope&) = delete;
    DiagramCaseScope& operator=(const DiagramCaseScope&) = delete;

private:
    Main& main_;
    LONG previous_;
};

} // namespace lmsheetconnectors
