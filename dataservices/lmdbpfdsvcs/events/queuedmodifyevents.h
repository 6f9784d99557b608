#pragma once
/// The modify events queued with the host, by document, status and object: what
/// Main::CanDiscardModifyEvent asks of the host's queue, answered at a cost that does not grow
/// with the queue. A call that queues an event per item of a large diagram would otherwise read
/// the whole queue for every event.
///
/// The index follows the host's queue: what it queues and withdraws itself it records as it
/// goes, and any other change (a delivery, a rolled-back call or savepoint, another service's
/// events) shows as a revision of the queue (LMQEventQueueRevision) that it did not make, upon
/// which it reads the queue whole again. A context without revisions has its queue read at each
/// question, as the scan that the index replaces did.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>
#include "host/lmdbquery.h"
#include "lmcomexception.h"

class QueuedModifyEvents {
public:
    /// Places in the queue ascend in queue order; kNoPlace stands after every queued event.
    using Place = uint64_t;
    static constexpr Place kNoPlace = UINT64_MAX;

    /// Brings the index in step with the context's queue, reading the queue again unless its
    /// revision is the one the index last made or saw. A failure to read it is raised, as is a
    /// queued element that is no application event, and the index then stays out of step.
    void Follow(LMComException& scope, LMQContext* context);
    /// Queues the event with the host (a failure is raised) and records it when it is a modify
    /// event, under the document, status and object its fields name.
    void Queue(LMComException& scope, LMQContext* context, ILMQApplicationEvent* event);
    /// The first place of a queued modify event of the document and status about the object;
    /// kNoPlace when none is queued.
    Place First(LONG document, LONG status, LONG object) const;
    /// Whether any modify event of the document and status is queued.
    bool Any(LONG document, LONG status) const;
    /// The objects of the queued modify events of the document and status, each once: a walk of
    /// the whole index, for what only the queue can tell.
    std::vector<LONG> Objects(LONG document, LONG status) const;
    /// Withdraws from the host's queue the modify events of the document and status about the
    /// object that stand before `before`. Each withdrawal's result is not tested; one that does
    /// not take the event off puts the index out of step.
    void Withdraw(LMQContext* context, LONG document, LONG status, LONG object, Place before = kNoPlace);
    /// Forgets the queue and the context it followed: the session ends.
    void Clear();

private:
    struct Key {
        LONG document = 0;
        LONG status = 0;
        LONG object = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept;
    };
    struct Entry {
        Place place = 0;
        /// Not a reference of its own: the host's queue holds one while the index is in step,
        /// and an index out of step is read anew before it is used.
        ILMQApplicationEvent* event = nullptr;
    };

    /// Reads the whole queue into the index, in queue order.
    void Rebuild(LMComException& scope, LMQContext* context);
    void Record(ILMQApplicationEvent* event, Place place);
    /// The host made one change the index made too: the revision it then shows.
    void Changed();

    /// Nearly always one entry a key: a node each, no list of its own.
    std::unordered_multimap<Key, Entry, KeyHash> entries_;
    /// How many entries each document and status holds (object 0 in the key).
    std::unordered_map<Key, size_t, KeyHash> counts_;
    /// The context followed; its revisions interface, held so that no other context takes its address.
    LMQContext* context_ = nullptr;
    ComPtr<LMQEventQueueRevision> revisions_;
    /// The queue's revision the index is in step with; none: read the queue before use.
    std::optional<LONGLONG> revision_;
    Place next_ = 0;
};
