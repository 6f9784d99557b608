#include "hostimpl/eventqueue.h"

#include <algorithm>

namespace lmhost {

HRESULT EventQueue::Queue(ILMQApplicationEvent* event)
{
    if (!event) return E_POINTER;
    places_[event].push_back(events_.emplace(events_.end(), event));
    ++revision_;
    return S_OK;
}

HRESULT EventQueue::Snapshot(SAFEARRAY** events) const
{
    if (!events) return E_POINTER;
    *events = nullptr;
    if (events_.empty()) return S_OK;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(events_.size()));
    if (!sa) return E_OUTOFMEMORY;
    LONG i = 0;
    for (const ComPtr<ILMQApplicationEvent>& event : events_) {
        HRESULT hr = SafeArrayPutElement(sa, &i, event.Get());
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
    ComPtr<ILMQApplicationEvent> event = std::move(*at);
    auto place = places_.find(event.Get());
    std::vector<Events::iterator>& places = place->second;
    places.erase(std::find(places.begin(), places.end(), at));
    if (places.empty()) places_.erase(place);
    events_.erase(at);
    ++revision_;
    return event;
}

HRESULT EventQueue::Remove(ILMQApplicationEvent* event)
{
    auto place = event ? places_.find(event) : places_.end();
    if (place == places_.end()) return S_FALSE;
    Take(place->second.front());
    return S_OK;
}

EventQueue::Saved EventQueue::Save() const
{
    return Saved(events_.begin(), events_.end());
}

void EventQueue::Restore(const Saved& saved)
{
    events_.clear();
    places_.clear();
    for (const ComPtr<ILMQApplicationEvent>& event : saved)
        places_[event.Get()].push_back(events_.emplace(events_.end(), event));
    ++revision_;
}

size_t EventQueue::Deliver(EventTranscript& transcript)
{
    size_t delivered = 0;
    while (!events_.empty()) {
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
        if (FAILED(event->SerializeEvent(unused, &text)) || text.IsNull()) continue;
        for (const auto& id : recipients) transcript[id].emplace_back(text.View());
    }
    return delivered;
}

} // namespace lmhost
