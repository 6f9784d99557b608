#pragma once
/// The queue of application events: the service queues events for other clients; at the end of
/// the host call that queued them the host serialises each event once and hands the text to
/// each of its recipients.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>
#include "com/safearray.h"
#include "host/dataservice.h"

namespace lmhost {

/// Event texts received, per client id, in the order delivered.
using EventTranscript = std::map<std::u16string, std::vector<std::u16string>>;

/// Queueing, withdrawing and delivering one event cost the same whatever the queue holds: a
/// host call may queue an event per item of a large diagram, and the service withdraws the
/// events a newer one covers.
class EventQueue {
public:
    /// Keeps a reference; E_POINTER for null.
    HRESULT Queue(ILMQApplicationEvent* event);
    /// The events not yet delivered as a one-dimensional VT_DISPATCH array (lower bound 0),
    /// null when there are none.
    HRESULT Snapshot(SAFEARRAY** events) const;
    /// Withdraws the event (by identity; its first place when it is queued twice); S_FALSE when
    /// it is not queued.
    HRESULT Remove(ILMQApplicationEvent* event);
    size_t Size() const { return events_.size(); }
    /// One more with every change of the queue: each event queued, withdrawn or delivered, each
    /// restore (LMQEventQueueRevision).
    LONGLONG Revision() const { return revision_; }

    /// The queue as it stands, for a savepoint; Restore puts it back, dropping the events
    /// queued since (and bringing back those removed since).
    using Saved = std::vector<ComPtr<ILMQApplicationEvent>>;
    Saved Save() const;
    void Restore(const Saved& saved);

    /// Delivers every queued event, in queue order (events queued while delivering included):
    /// SerializeEvent once, then the text to each recipient. An event whose serialisation fails
    /// or gives no text reaches nobody. Answers the number of events taken off the queue.
    size_t Deliver(EventTranscript& transcript);

private:
    struct Queued {
        ComPtr<ILMQApplicationEvent> event;
        uint64_t order = 0; ///< ascends in queue order: the first place of an event queued twice
    };
    using Events = std::list<Queued>;
    /// Puts the event at the end of the queue.
    void Append(const ComPtr<ILMQApplicationEvent>& event);
    /// Takes the event at `at` off the queue, handing over the queue's reference.
    ComPtr<ILMQApplicationEvent> Take(Events::iterator at);

    Events events_;
    /// Where each queued event stands (more than one place when it is queued twice).
    std::unordered_multimap<ILMQApplicationEvent*, Events::iterator> places_;
    uint64_t next_ = 0;
    LONGLONG revision_ = 0;
};

} // namespace lmhost
