// The one road of an application event to the host: coalescing against the events already
// queued, addressing to the clients that view the document at the event's status, queueing.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "events/pfdmodifyevent.h"
#include "main.h"
#include "variantutil.h"

namespace {

/// The client id of one users row; null when the row's client entry offers no client.
CComBSTR RowClientId(LMComException& scope, const SafeArray2D& users, LONG row)
{
    CComVariant entry;
    ThrowIfFailed(scope, users.GetItem(users.LowerBound(1), row, &entry));
    VARIANT view;
    ComPtr<LMQClient> client;
    if (SUCCEEDED(com_detail::ReadThrough(&entry, &view)) && (view.vt == VT_DISPATCH || view.vt == VT_UNKNOWN) &&
        view.punkVal)
        view.punkVal->QueryInterface(client.ReleaseAndGetAddressOf());
    CComBSTR id;
    if (client) ThrowIfFailed(scope, client->GetClientId(&id));
    return id;
}

/// The status of one users row; false when its entry is no number.
bool RowStatus(LMComException& scope, const SafeArray2D& users, LONG row, LONG* status)
{
    CComVariant entry;
    ThrowIfFailed(scope, users.GetItem(users.LowerBound(1) + 1, row, &entry));
    // AddDiagramUser stores the status as its decimal text: it is converted, not read as VT_I4.
    return SUCCEEDED(VariantUtil::GetInteger(entry, status, true));
}

/// A queued element as the event it is; an element of another type fails with E_FAIL, one that
/// is no event with the failure of that question.
ComPtr<ILMQApplicationEvent> QueuedEvent(LMComException& scope, const SafeArray1D& queue, ULONG index)
{
    CComVariant element;
    ThrowIfFailed(scope, queue.GetItem(index, &element));
    if (element.vt != VT_UNKNOWN && element.vt != VT_DISPATCH &&
        FAILED(VariantChangeType(&element, &element, 0, VT_UNKNOWN)))
        lmevents::Raise(scope, LM_LOCATION, E_FAIL);
    if (!element.punkVal) lmevents::Raise(scope, LM_LOCATION, E_FAIL);
    ComPtr<ILMQApplicationEvent> event;
    ThrowIfFailed(scope, element.punkVal->QueryInterface(event.ReleaseAndGetAddressOf()));
    return event;
}

/// The modify event a queued event is; null for the other kinds.
PFDModifyEvent* AsModifyEvent(ILMQApplicationEvent* event)
{
    ComPtr<IPFDModifyEvent> marker = QueryTo<IPFDModifyEvent>(event);
    // Only PFDModifyEvent offers the marker; the queue's reference keeps it alive.
    return static_cast<PFDModifyEvent*>(marker.Get());
}

} // namespace

HRESULT Main::QueueEvent(LMQApplicationEventImpl* event, LMObject* document, LMObject* object, LONG status,
                         bool excludeRequester)
{
    LMTraceScope scope(u"Main::QueueEvent");
    try {
        if (!event || !document) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        if (CanDiscardModifyEvent(event, GetObjectId(object), GetObjectId(document), status)) return S_OK;
        CComBSTR requester;
        if (excludeRequester) requester = lmevents::CurrentClientId(scope, *this);

        SAFEARRAY* rows = nullptr;
        ThrowIfFailed(scope, document->GetUsers(&rows));
        SafeArray2D users;
        if (rows) {
            try {
                users.Attach(rows, true);
            } catch (...) {
                SafeArrayDestroy(rows); // a refused array is still ours
                throw;
            }
        }
        for (LONG row = users.LowerBound(2); row <= users.UpperBound(2); ++row) {
            LONG rowStatus = 0;
            if (!RowStatus(scope, users, row, &rowStatus) || rowStatus != status) continue;
            CComBSTR client = RowClientId(scope, users, row);
            if (client.IsNull()) continue;
            if (excludeRequester && !requester.IsNull() && client.View() == requester.View()) continue;
            event->Recipients.Insert(client);
        }
        if (event->Recipients.Count() > 0)
            ThrowIfFailed(scope, lmevents::ContextOf(scope, this)->QueueApplicationEvent(event));
    }
    LM_CATCH_FRAME(scope)
}

bool Main::CanDiscardModifyEvent(ILMQApplicationEvent* event, LONG objectId, LONG documentId, LONG status)
{
    if (m_suppressEvents) return true;
    LMTraceScope scope(u"Main::CanDiscardModifyEvent");
    LMQContext* context = lmevents::ContextOf(scope, this);
    SAFEARRAY* snapshot = nullptr;
    ThrowIfFailed(scope, context->GetQueuedEvents(&snapshot));
    SafeArray1D queue;
    if (snapshot && FAILED(queue.Attach(snapshot, true))) {
        // An array of another shape holds no event of ours.
        SafeArrayDestroy(snapshot);
        SetErrorInfo(0, nullptr);
    }
    const LONG top = TopLevelItemId(objectId);
    const bool isModify = static_cast<bool>(QueryTo<IPFDModifyEvent>(event));
    const bool isDelete = static_cast<bool>(QueryTo<IPFDDeleteEvent>(event));
    for (ULONG i = 0; i < queue.Count(); ++i) {
        ComPtr<ILMQApplicationEvent> queued = QueuedEvent(scope, queue, i);
        const PFDModifyEvent* modify = AsModifyEvent(queued);
        if (!modify || modify->DocumentId != documentId || modify->Status != status) continue;
        if (isModify) {
            // Covered: the item, or the top-level item that draws it, is sent already.
            if (modify->ObjectId == objectId || modify->ObjectId == top) return true;
            // Covers: a part of this item is sent with it.
            if (TopLevelItemId(modify->ObjectId) == objectId) context->RemoveQueuedEvent(queued);
        } else if (isDelete && modify->ObjectId == objectId) {
            context->RemoveQueuedEvent(queued);
        }
    }
    return false;
}

LONG Main::TopLevelItemId(LONG objectId)
{
    LMTraceScope scope(u"Main::TopLevelItemId");
    if (!m_pObjectStore) lmevents::Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    // An object the store no longer has (deleted, gone) is its own top-level item: a modify
    // event left queued for it must not stop every later event of its document.
    ComPtr<LMObject> object = lmevents::LiveObject(scope, m_pObjectStore, objectId);
    return object ? TopLevelItemIdOf(object) : objectId;
}

LONG Main::TopLevelItemIdOf(LMObject* object)
{
    LMTraceScope scope(u"Main::TopLevelItemIdOf");
    if (!object) return 0;
    ComPtr<LMObject> item(object);
    for (;;) {
        ComPtr<LMObject> owner = GetObjectFrame(item);
        if (!owner || FrameClass(owner, u"Schematic")) return GetObjectId(item);
        item = std::move(owner);
    }
}
