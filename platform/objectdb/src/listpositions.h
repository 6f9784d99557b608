#pragma once
// Internal to the store: where each object of a long value list stands, so that taking one out
// of a frame's 100,000 drawn elements, and closing the hole it leaves, costs no walk of the list.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>
#include "objectdb/store.h"

namespace objectdb {

/// The positions of a long list's objects as they stood when the index was made, and which of
/// those positions were erased since (a Fenwick tree), so that a position then maps to the
/// position now. Values appended since are taken in at the next lookup. The store tells it of
/// every erasure and of every hole it leaves to close later; any other change of positions (a
/// rollback, a value put in the middle) it does not follow, and its answers are checked against
/// the list: the store drops an index whose answer does not hold and walks the list instead.
class ListPositions {
public:
    /// Shorter lists are walked: the walk costs less than the index.
    static constexpr size_t kMinSize = 256;

    /// Indexes the list as it stands, its holes waiting to close included.
    explicit ListPositions(const ValueList& list);

    /// The positions now of `value` in the list, ascending, each checked to hold it; nullopt
    /// when the index no longer fits the list (it must be made again). Takes in appended values.
    std::optional<std::vector<size_t>> Find(const ValueList& list, ObjectId value);
    /// The value at `position` (now) left the list; positions after it move down.
    void Erased(size_t position);
    /// The value at `position` (now, found by Find) became a hole that closes later.
    void HoleMade(size_t position);
    /// The positions now of the holes waiting to close, ascending, each checked; nullopt when
    /// one no longer holds (the index must be made again).
    std::optional<std::vector<size_t>> Holes(const ValueList& list) const;
    /// The holes closed (the store erased each through Erased).
    void HolesClosed() { holes_.clear(); }

private:
    /// The position then of the value now at `position` (among the positions not erased).
    uint32_t Then(size_t position) const;
    /// The position now of the value then at `then` (which is not erased).
    size_t Now(uint32_t then) const { return then - ErasedBefore(then); }
    uint32_t ErasedBefore(uint32_t then) const;
    bool IsErased(uint32_t then) const { return ErasedBefore(then + 1) != ErasedBefore(then); }
    /// Indexes the values appended since: false when they do not fit the tree's capacity.
    bool TakeInAppended(const ValueList& list);

    std::vector<std::pair<ObjectId, uint32_t>> at_; ///< (object, position then), sorted
    std::vector<uint32_t> erasedTree_;               ///< Fenwick tree of erased positions then, 1-based
    uint32_t positions_ = 0;                         ///< positions then: indexed and erased alike
    uint32_t erased_ = 0;
    std::vector<uint32_t> holes_;                    ///< positions then of holes waiting to close
};

} // namespace objectdb
