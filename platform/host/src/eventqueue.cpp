/*
 * Keeps application events in arrival order, with an index from event pointer to list position
 * beside the list. Append adds to both and Take erases from both, so the two must change together.
 * Deliver drains the queue into a transcript per recipient.
 */
#include "hostimpl/eventqueue.h"

#include <algorithm>

namespace lmhost {

void EventQueue::Append(const ComPtr<ILMQApplicationEvent>& event)
{
    places_.emplace(event.Get(), events_.insert(events_.end(), {event, next_++}));
}

HRESULT EventQueue::Queue(ILMQApplicationEvent* event)
{
    if (!event) return E_POINTER;
    Append(ComPtr<ILMQApplicationEvent>(event));
    ++revision_;
    return S_OK;
}

HRESULT EventQueue::Snapshot(SAFEARRAY** events) const
{
    if (!events) return E_POINTER;
    *events = nullptr;
    // An empty queue succeeds with a null array, so callers must check the pointer as well as the
    // result.
    if (events_.empty()) return S_OK;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(events_.size()));
    if (!sa) return E_OUTOFMEMORY;
    LONG i = 0;
    for (const Queued& queued : events_) {
        HRESULT hr = SafeArrayPutElement(sa, &i, queued.event.Get());
        if (FAILED(hr)) {
            SafeArrayDestroy(sa);
            return hr;
        }
        ++i;
    }
    *events = sa;
    return S_OK;
}

ComPtr<ILMQApplicationEvent> EventQueue::Take(Events::iterator at)
{
    auto [from, to] = places_.equal_range(at->event.Get());
    // One event may be queued twice, so its index entry is matched by list position, before that
    // position is erased.
    places_.erase(std::find_if(from, to, [&](const auto& place) { return place.second == at; }));
    ComPtr<ILMQApplicationEvent> event = std::move(at->event);
    events_.erase(at);
    ++revision_;
    return event;
}

HRESULT EventQueue::Remove(ILMQApplicationEvent* event)
{
    auto [from, to] = event ? places_.equal_range(event) : std::pair{places_.end(), places_.end()};
    if (from == to) return S_FALSE;
    // The oldest entry goes: with A, B, A queued, removing A leaves B, A.
    auto first = std::min_element(from, to, [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
    Take(first->second);
    return S_OK;
}

EventQueue::Saved EventQueue::Save() const
{
    Saved saved;
    saved.reserve(events_.size());
    for (const Queued& queued : events_) saved.push_back(queued.event);
    return saved;
}

void EventQueue::Restore(const Saved& saved)
{
    events_.clear();
    places_.clear();
    // Entries get fresh order numbers, but their relative order is kept.
    for (const ComPtr<ILMQApplicationEvent>& event : saved) Append(event);
    ++revision_;
}

size_t EventQueue::Deliver(EventTranscript& transcript)
{
    size_t delivered = 0;
    while (!events_.empty()) {
        // Taken off before its methods run: whatever they queue is delivered by this same loop.
        ComPtr<ILMQApplicationEvent> event = Take(events_.begin());
        ++delivered;
        std::vector<std::u16string> recipients;
        LONG count = 0;
        if (SUCCEEDED(event->GetRecipientCount(&count))) {
            for (LONG i = 1; i <= count; ++i) {
                CComBSTR id;
                if (SUCCEEDED(event->GetRecipient(i, &id)) && !id.IsNull()) recipients.emplace_back(id.View());
            }
        }
        CComBSTR text;
        VARIANT unused;
        VariantInit(&unused);
        // An event without text is dropped, yet stays counted as delivered.
        if (FAILED(event->SerializeEvent(unused, &text)) || text.IsNull()) continue;
        for (const auto& id : recipients) transcript[id].emplace_back(text.View());
    }
    return delivered;
}

} // namespace lmhost
