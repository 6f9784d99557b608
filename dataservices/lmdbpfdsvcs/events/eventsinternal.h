#pragma once
// Helpers shared by the files of the events folder only.

#include "com/bstr.h"
#include "host/lmdbquery.h"
#include "lmcomexception.h"
#include "lmxmlutils.h"
#include "objectdb/objectdb.h"
#include "rules/raise.h"

class Main;

namespace lmevents {

using lmdbpfdutils::Raise;

/// Main's host context; E_POINTER for no Main, E_UNEXPECTED "The data service has not been
/// initialised" before it has one.
LMQContext* ContextOf(LMComException& scope, Main* main);

/// The owner's object store, asked of its host at each call; null when the host gives none.
ComPtr<LMQObjectStore> StoreOf(LMComException& scope, Main* owner);

/// The object with the id; null when the store has none by it (never issued, 0 included,
/// deleted, or gone) and when there is no store. Other failures are raised.
ComPtr<LMObject> LiveObject(LMComException& scope, LMQObjectStore* store, LONG id);

/// The document and the object a construct or modify event is about, both looked up before
/// anything is written. False when either is gone (nothing to send); else marks the document
/// "Dirty" and answers true.
bool FindDocumentAndObject(LMComException& scope, Main* owner, LONG documentId, LONG objectId,
                           ComPtr<LMObject>& document, ComPtr<LMObject>& object);

/// The id of the requesting client; null when the host names no client or gives no id for it.
/// A failure to ask for the client is raised.
CComBSTR CurrentClientId(LMComException& scope, Main& main);

/// Sets the document's "Dirty" to true: it changed since it was last saved.
void MarkDirty(LMObject* document);

/// Writes "ModifyDoc" (RequestorClientId: the requesting client at this call, DocumentId,
/// Status) with its start tag closed, then the start of `action` (none: the content goes
/// straight into ModifyDoc). The caller writes the content and ends with EndModifyDoc.
ComPtr<ilmXMLStringWriter> StartModifyDoc(LMComException& scope, Main& owner, LONG documentId, LONG status,
                                          const OLECHAR* action);
/// Ends `action` (when given) and ModifyDoc; the writer's text.
CComBSTR EndModifyDoc(LMComException& scope, ilmXMLStringWriter* writer, const OLECHAR* action);
/// The whole event text around ready-made content, which goes in unchanged.
CComBSTR ModifyDocXML(LMComException& scope, Main& owner, LONG documentId, LONG status, const OLECHAR* action,
                      const CComBSTR& content);

/// The failure tail of the calls the host makes of an event: for a failed hr, hands the
/// description of the thread's error object (the system's text of hr when there is none) to
/// the owner's host with ReportError, whose answer is ignored, and sets the error object
/// again. Answers hr.
HRESULT ReportFailureToHost(Main* owner, HRESULT hr);

} // namespace lmevents
