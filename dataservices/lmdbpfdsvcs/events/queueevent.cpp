// The one road of an application event to the host: coalescing against the events already
// queued, addressing to the clients that view the document at the event's status, queueing.
#include <algorithm>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "events/pfdmodifyevent.h"
#include "events/queuedmodifyevents.h"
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

/// The parts of the object, one level down.
std::vector<ComPtr<LMObject>> Parts(LMComException& scope, LMObject* object)
{
    SAFEARRAY* raw = nullptr;
    ThrowIfFailed(scope, object->GetDependents(&raw));
    SafeArray1D dependents;
    if (raw && FAILED(dependents.Attach(raw, true))) {
        SafeArrayDestroy(raw);
        SetErrorInfo(0, nullptr);
    }
    std::vector<ComPtr<LMObject>> parts;
    for (ULONG i = 0; i < dependents.Count(); ++i) {
        CComVariant item;
        ComPtr<LMObject> part;
        ThrowIfFailed(scope, dependents.GetItem(i, &item));
        ThrowIfFailed(scope, VariantToObject(item, &part));
        if (part) parts.push_back(std::move(part));
    }
    return parts;
}

/// Which queued modify events a new one withdraws: of the document and status, queued before
/// the one that covers the new event.
struct Withdrawal {
    LMQContext* context;
    LONG documentId;
    LONG status;
    QueuedModifyEvents::Place before;
};

/// Whether the store holds the object but answers none for its id: it is gone, yet its parts
/// still lead up to it through their frames.
bool IsGone(LMQObjectStore* store, LONG id)
{
    ComPtr<LMObject> object;
    const HRESULT hr = store ? store->GetObject(id, &object) : E_POINTER;
    if (FAILED(hr)) SetErrorInfo(0, nullptr);
    return hr == S_OK && !object;
}

/// Withdraws the queued modify event of the part when its top-level item is the one walked down
/// from: a part the store no longer answers for is its own.
void WithdrawPartEvent(LMComException& scope, Main& main, const Withdrawal& w, LONG partId)
{
    QueuedModifyEvents& queued = *main.m_queuedModifyEvents;
    if (queued.First(w.documentId, w.status, partId) >= w.before) return;
    if (lmevents::LiveObject(scope, main.m_pObjectStore, partId))
        queued.Withdraw(w.context, w.documentId, w.status, partId, w.before);
}

/// Withdraws the queued modify events whose top-level item is the item: those of the parts it
/// owns, and of their parts in turn, down to a schematic frame, whose parts are top-level items
/// of their own. Reaching them from the item costs what the item owns, whatever the queue holds.
void WithdrawPartEvents(LMComException& scope, Main& main, const Withdrawal& w, LONG itemId)
{
    ComPtr<LMObject> item = lmevents::LiveObject(scope, main.m_pObjectStore, itemId);
    if (!item) {
        // Deleted, its parts went with it. Gone, its parts cannot be reached from it: each queued
        // event's top-level item is looked up, as only such a store state asks.
        if (IsGone(main.m_pObjectStore, itemId))
            for (LONG object : main.m_queuedModifyEvents->Objects(w.documentId, w.status))
                if (main.TopLevelItemId(object) == itemId) WithdrawPartEvent(scope, main, w, object);
        return;
    }
    if (main.FrameClass(item, u"Schematic")) return;
    std::vector<ComPtr<LMObject>> owners{item};
    while (!owners.empty()) {
        ComPtr<LMObject> owner = std::move(owners.back());
        owners.pop_back();
        for (ComPtr<LMObject>& part : Parts(scope, owner)) {
            WithdrawPartEvent(scope, main, w, GetObjectId(part));
            if (!main.FrameClass(part, u"Schematic")) owners.push_back(std::move(part));
        }
    }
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
            m_queuedModifyEvents->Queue(scope, lmevents::ContextOf(scope, this), event);
    }
    LM_CATCH_FRAME(scope)
}

bool Main::CanDiscardModifyEvent(ILMQApplicationEvent* event, LONG objectId, LONG documentId, LONG status)
{
    if (m_suppressEvents || HeldBackByImport(documentId, status)) return true;
    LMTraceScope scope(u"Main::CanDiscardModifyEvent");
    LMQContext* context = lmevents::ContextOf(scope, this);
    QueuedModifyEvents& queued = *m_queuedModifyEvents;
    queued.Follow(scope, context);
    const LONG top = TopLevelItemId(objectId);
    if (QueryTo<IPFDModifyEvent>(event)) {
        // Covered: the item, or the top-level item that draws it, is queued already. Read in
        // queue order, the first such event ends the reading: the parts queued before it are
        // withdrawn, those after it stay.
        QueuedModifyEvents::Place cover = queued.First(documentId, status, objectId);
        if (top != objectId) cover = std::min(cover, queued.First(documentId, status, top));
        // Covers: the queued events of its parts, when it is a top-level item.
        if (top == objectId && queued.Any(documentId, status))
            WithdrawPartEvents(scope, *this, {context, documentId, status, cover}, objectId);
        return cover != QueuedModifyEvents::kNoPlace;
    }
    if (QueryTo<IPFDDeleteEvent>(event)) queued.Withdraw(context, documentId, status, objectId);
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
