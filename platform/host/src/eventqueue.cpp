#include "hostimpl/eventqueue.h"

#include <algorithm>

namespace lmhost {

HRESULT EventQueue::Queue(ILMQApplicationEvent* event)
{
    if (!event) return E_POINTER;
    events_.emplace_back(event);
    return S_OK;
}

HRESULT EventQueue::Snapshot(SAFEARRAY** events) const
{
    if (!events) return E_POINTER;
    *events = nullptr;
    if (events_.empty()) return S_OK;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(events_.size()));
    if (!sa) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(events_.size()); ++i) {
        IDispatch* d = events_[static_cast<size_t>(i)].Get();
        HRESULT hr = SafeArrayPutElement(sa, &i, d);
        if (FAILED(hr)) {
            SafeArrayDestroy(sa);
            return hr;
        }
    }
    *events = sa;
    return S_OK;
}

HRESULT EventQueue::Remove(ILMQApplicationEvent* event)
{
    auto it = std::find_if(events_.begin(), events_.end(), [&](const auto& e) { return e.Get() == event; });
    if (!event || it == events_.end()) return S_FALSE;
    events_.erase(it);
    return S_OK;
}

size_t EventQueue::Deliver(EventTranscript& transcript)
{
    size_t delivered = 0;
    while (!events_.empty()) {
        ComPtr<ILMQApplicationEvent> event = std::move(events_.front());
        events_.erase(events_.begin());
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
