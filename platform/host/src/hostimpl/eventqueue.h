#pragma once
/// The queue of application events: the service queues events for other clients; at the end of
/// the host call that queued them the host serialises each event once and hands the text to
/// each of its recipients.

#include <map>
#include <string>
#include <vector>
#include "com/safearray.h"
#include "host/dataservice.h"

namespace lmhost {

/// Event texts received, per client id, in the order delivered.
using EventTranscript = std::map<std::u16string, std::vector<std::u16string>>;

class EventQueue {
public:
    /// Keeps a reference; E_POINTER for null.
    HRESULT Queue(ILMQApplicationEvent* event);
    /// The events not yet delivered as a one-dimensional VT_DISPATCH array (lower bound 0),
    /// null when there are none.
    HRESULT Snapshot(SAFEARRAY** events) const;
    /// Withdraws the event (by identity); S_FALSE when it is not queued.
    HRESULT Remove(ILMQApplicationEvent* event);
    size_t Size() const { return events_.size(); }

    /// The queue as it stands, for a savepoint; Restore puts it back, dropping the events
    /// queued since (and bringing back those removed since).
    using Saved = std::vector<ComPtr<ILMQApplicationEvent>>;
    Saved Save() const { return events_; }
    void Restore(const Saved& saved) { events_ = saved; }

    /// Delivers every queued event, in queue order (events queued while delivering included):
    /// SerializeEvent once, then the text to each recipient. An event whose serialisation fails
    /// or gives no text reaches nobody. Answers the number of events taken off the queue.
    size_t Deliver(EventTranscript& transcript);

private:
    std::vector<ComPtr<ILMQApplicationEvent>> events_;
};

} // namespace lmhost
