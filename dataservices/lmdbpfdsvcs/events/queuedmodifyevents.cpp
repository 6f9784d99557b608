#include "events/queuedmodifyevents.h"

#include <algorithm>
#include <functional>
#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "events/pfdmodifyevent.h"
#include "variantutil.h"

namespace {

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
const PFDModifyEvent* AsModifyEvent(ILMQApplicationEvent* event)
{
    ComPtr<IPFDModifyEvent> marker = QueryTo<IPFDModifyEvent>(event);
    // Only PFDModifyEvent offers the marker; the queue's reference keeps it alive.
    return static_cast<const PFDModifyEvent*>(marker.Get());
}

} // namespace

size_t QueuedModifyEvents::KeyHash::operator()(const Key& key) const noexcept
{
    const uint64_t high = (static_cast<uint64_t>(static_cast<uint32_t>(key.document)) << 32) |
                          static_cast<uint32_t>(key.status);
    return std::hash<uint64_t>()(high * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(key.object));
}

void QueuedModifyEvents::Follow(LMComException& scope, LMQContext* context)
{
    if (context != context_) {
        Clear();
        context_ = context;
        if (context && FAILED(context->QueryInterface(IID_PPV_ARGS(&revisions_)))) {
            // A context without revisions has its queue read at each question.
            SetErrorInfo(0, nullptr);
            revisions_ = nullptr;
        }
    }
    LONGLONG revision = 0;
    const bool known = revisions_ && SUCCEEDED(revisions_->GetQueueRevision(&revision));
    if (revisions_ && !known) SetErrorInfo(0, nullptr); // the queue is read instead
    if (known && revision_ == revision) return;
    revision_.reset();
    Rebuild(scope, context);
    if (known) revision_ = revision;
}

void QueuedModifyEvents::Rebuild(LMComException& scope, LMQContext* context)
{
    entries_.clear();
    counts_.clear();
    next_ = 0;
    SAFEARRAY* snapshot = nullptr;
    ThrowIfFailed(scope, context->GetQueuedEvents(&snapshot));
    SafeArray1D queue;
    if (snapshot && FAILED(queue.Attach(snapshot, true))) {
        // An array of another shape holds no event of ours.
        SafeArrayDestroy(snapshot);
        SetErrorInfo(0, nullptr);
    }
    for (ULONG i = 0; i < queue.Count(); ++i) {
        // The element is read before its place is taken: an element that is no event takes none.
        ComPtr<ILMQApplicationEvent> event = QueuedEvent(scope, queue, i);
        Record(event.Get(), next_++);
    }
}

void QueuedModifyEvents::Record(ILMQApplicationEvent* event, Place place)
{
    const PFDModifyEvent* modify = AsModifyEvent(event);
    if (!modify) return;
    entries_.insert({{modify->DocumentId, modify->Status, modify->ObjectId}, {place, event}});
    ++counts_[{modify->DocumentId, modify->Status, 0}];
}

void QueuedModifyEvents::Changed()
{
    if (revision_) ++*revision_;
}

void QueuedModifyEvents::Queue(LMComException& scope, LMQContext* context, ILMQApplicationEvent* event)
{
    ThrowIfFailed(scope, context->QueueApplicationEvent(event));
    // Recorded only in step: an index out of step reads the queue, this event included, next time.
    if (context != context_ || !revision_) return;
    Record(event, next_++);
    Changed();
}

QueuedModifyEvents::Place QueuedModifyEvents::First(LONG document, LONG status, LONG object) const
{
    Place first = kNoPlace;
    auto [from, to] = entries_.equal_range({document, status, object});
    for (auto e = from; e != to; ++e) first = std::min(first, e->second.place);
    return first;
}

bool QueuedModifyEvents::Any(LONG document, LONG status) const
{
    return counts_.contains({document, status, 0});
}

std::vector<LONG> QueuedModifyEvents::Objects(LONG document, LONG status) const
{
    std::vector<LONG> objects;
    for (const auto& [key, entry] : entries_)
        if (key.document == document && key.status == status) objects.push_back(key.object);
    std::sort(objects.begin(), objects.end());
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    return objects;
}

void QueuedModifyEvents::Withdraw(LMQContext* context, LONG document, LONG status, LONG object, Place before)
{
    auto [e, to] = entries_.equal_range({document, status, object});
    size_t withdrawn = 0;
    while (e != to) {
        if (e->second.place >= before) {
            ++e;
            continue;
        }
        if (context->RemoveQueuedEvent(e->second.event) == S_OK)
            Changed();
        else
            revision_.reset();
        e = entries_.erase(e);
        ++withdrawn;
    }
    if (withdrawn == 0) return;
    auto count = counts_.find({document, status, 0});
    if ((count->second -= withdrawn) == 0) counts_.erase(count);
}

void QueuedModifyEvents::Clear()
{
    entries_.clear();
    counts_.clear();
    context_ = nullptr;
    revisions_ = nullptr;
    revision_.reset();
    next_ = 0;
}
