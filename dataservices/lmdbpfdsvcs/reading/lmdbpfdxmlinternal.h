#pragma once
// Helpers shared by the diagram XML writer's files (lmdbpfdxml*.cpp) and the reading requests.

#include "com/variant.h"
#include "host/response.h"
#include "lmcomexception.h"
#include "msxml/msxml.h"
#include "objectdb/objectdb.h"
#include "rules/raise.h"

class Main;

namespace lmdbpfdxml {

using lmdbpfdutils::Raise;

/// The object with the id; LM_E_NOOBJECT and any other failure are raised.
ComPtr<LMObject> GetObjectById(LMComException& scope, Main& main, LONG id);

/// Sets a field of a response record; a refusal is raised.
void SetField(LMComException& scope, ResponseRecord* record, BSTR name, const VARIANT& value);
void SetField(LMComException& scope, ResponseRecord* record, const OLECHAR* literalName, const VARIANT& value);

/// A new in-process DOM document; a failure is raised.
ComPtr<IXMLDOMDocument2> NewDocument(LMComException& scope);
/// The root element of a request's text loaded into a new DOM document. Text that is not
/// well-formed raises the reader's HRESULT and reason at its line and column, as a request read
/// by a schema reports it: such text asks for nothing a client could be told was done.
ComPtr<IXMLDOMElement> LoadRequestRoot(LMComException& scope, BSTR requestText);
/// Sets an attribute of a DOM element; a refusal is raised.
void SetAttribute(LMComException& scope, IXMLDOMElement* element, BSTR name, const VARIANT& value);

/// Makes the diagram's DefaultCase (read at Main's current case; 0 when unset) Main's current
/// case and answers it, with its name in caseName (empty for no case the store knows).
LONG AdoptDefaultCase(LMComException& scope, Main& main, LMObject* diagram, CComBSTR& caseName);

/// The schematic frame an element is drawn on: the nearest owner, the element's own first, that
/// is a Schematic (a part of an element, a nozzle symbol of an equipment symbol for one, is owned
/// by that element); null when none is. Failures are raised.
ComPtr<LMObject> SchematicOwner(Main& main, LMObject* element);

/// Whether the representation is drawn on a diagram of that name: a document of its schematic
/// frame whose DocumentName (at Main's current case) equals it, case-sensitively.
bool LiesOnDiagram(Main& main, LMObject* representation, BSTR diagramName);

/// Whether a Display text is the placeholder symbol that draws nothing ("Connections\DummyNode.sym").
bool IsDummyNode(BSTR display);

/// Hands the text of a failure to the host's error report: the description of the thread's
/// error object, else the system's message of hr. Answers that error object, taken off the thread.
ComPtr<IErrorInfo> ReportFailureToHost(Main& main, HRESULT hr);

} // namespace lmdbpfdxml
