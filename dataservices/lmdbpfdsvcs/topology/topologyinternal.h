#pragma once
/// What the connection topology operations share. Every helper raises LMComException on a
/// failed host call, with its HRESULT and error object.

#include "dataservicemap.h"
#include "lmcomexception.h"
#include "objectdb/objectdb.h"

namespace lmtopology {

/// Whether a list attribute of the object has its first value.
bool HasFirstValue(LMObject* object, const OLECHAR* name);
/// Whether a list attribute of the object holds the value.
bool ListHolds(LMObject* object, const OLECHAR* name, LMObject* value);
/// Deletes the object; one deleted already (by the delete events of another) is no failure.
/// E_POINTER for none.
void DeleteObject(LMComException& scope, LMObject* object);

/// Copies one value (or its absence) of the attribute, as no case qualifies it: an unset value
/// stays unset rather than becoming 0 or "".
void CopyAttributeValue(LMComException& scope, LMObject* from, LMObject* to, const OLECHAR* name);

/// A pipe's segments handed to another pipe where a connector's diagram draws them.
struct PipeMove {
    LMObject* oldPipe;
    LMObject* newPipe;
    const OLECHAR* terminator; ///< the new pipe's terminator at the free end ("FromTerminator" or "ToTerminator")
    LMObject* frame;           ///< the connector's frame: where a drawing must lie
};

/// The old pipe's segments and sub-pipes go over to the new pipe, with the fittings their
/// terminators are: a segment drawn several times when a drawing lies on the frame, one drawn
/// once when it lies there too (or wherever it lies, with singleDrawingAnywhere), a sub-pipe
/// when one of its segments is drawn there. A segment goes once, however many of its drawings
/// lie on the frame: once per drawing would list a fitting twice.
void RehomePipe(LMComException& scope, const PipeMove& move, bool singleDrawingAnywhere);

} // namespace lmtopology
