#pragma once
// What the handlers of database events share: the sending of one event per document and status,
// and the frame that reports a handler's failure to the host.

#include <type_traits>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "events/graphicsdocuments.h"
#include "events/pfddeleteevent.h"
#include "main.h"

namespace lmevents {

/// Sends an event of the kind about the object to every document of the set at every status
/// of the other, the document in the set's order and the status ascending. A delete event names
/// the object as its ServerReference.
template <class Event>
void SendEvents(LMComException& scope, Main& main, LMObject* object, const ObjectPtrSet<LMObject>& documents,
                const SortedIdSet& statuses, bool excludeRequester)
{
    for (LONG d = 0; d < documents.Count(); ++d) {
        for (LONG status : statuses) {
            ComPtr<CComObject<Event>> event;
            if (FAILED(CreateApplicationEvent(event))) Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
            event->Owner = &main;
            event->Status = status;
            event->DocumentId = GetObjectId(documents[d]);
            if constexpr (std::is_same_v<Event, PFDDeleteEvent>)
                event->ServerReference = GetObjectId(object);
            else
                event->ObjectId = GetObjectId(object);
            ThrowIfFailed(scope, main.QueueEvent(event.Get(), documents[d], object, status, excludeRequester));
        }
    }
}

/// Sends an event of the kind about the object to the documents and statuses that show it.
template <class Event>
void SendToViewers(LMComException& scope, Main& main, LMObject* object, bool excludeRequester)
{
    ObjectPtrSet<LMObject> documents;
    SortedIdSet statuses;
    ThrowIfFailed(scope, LMDBPFDSvcs::RetrieveGraphicsDocument(main, object, documents, statuses));
    SendEvents<Event>(scope, main, object, documents, statuses, excludeRequester);
}

/// Whether the element is drawn on the frame a diagram's deletion is taking with it.
inline bool OnDeletingFrame(Main& main, LMObject* element)
{
    if (!main.m_deletingFrame) return false;
    for (ComPtr<LMObject> owner = GetObjectFrame(element); owner; owner = GetObjectFrame(owner.Get()))
        if (GetObjectId(owner.Get()) == main.m_deletingFrame) return true;
    return false;
}

/// Runs a handler's body in its trace scope; a failure is handed to the host as well as
/// answered with its error object.
template <class Body>
HRESULT RunHandler(Main& main, const OLECHAR* traceName, Body&& body)
{
    const HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(traceName);
        try {
            body(scope);
        }
        LM_CATCH_FRAME(scope)
    }();
    return ReportFailureToHost(&main, hr);
}

} // namespace lmevents
