/*
 * Answers where an object stands in a long list by keeping two numberings: a value's position
 * then, fixed when it was indexed, and its position now, which is the position then less the
 * erasures before it. Lookups go from then to now through ErasedBefore; reports of erasures and
 * holes come in as positions now and go back through Then. Erased must therefore be called once
 * per value removed, in the order of removal, or later answers shift.
 */
#include "listpositions.h"

#include <algorithm>
#include <bit>

namespace objectdb {

namespace {

/// Room for appended values before the index is made again: twice the list, at least this.
constexpr size_t kMinCapacity = 1024;

bool Holds(const Slot& s, ObjectId value)
{
    return s.state == Slot::State::Object && s.object == value;
}

} // namespace

ListPositions::ListPositions(const ValueList& list)
    : erasedTree_(std::max(2 * list.size(), kMinCapacity) + 1), positions_(static_cast<uint32_t>(list.size()))
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].state == Slot::State::Object) at_.emplace_back(list[i].object, static_cast<uint32_t>(i));
        if (list[i].closeLater) holes_.push_back(static_cast<uint32_t>(i));
    }
    std::sort(at_.begin(), at_.end());
}

// Node i covers as many positions as its lowest set bit, so clearing that bit steps to the block
// before: for 6 it adds node 6 (positions 4 and 5) and node 4 (positions 0 to 3).
uint32_t ListPositions::ErasedBefore(uint32_t then) const
{
    uint32_t sum = 0;
    for (uint32_t i = then; i > 0; i &= i - 1) sum += erasedTree_[i];
    return sum;
}

uint32_t ListPositions::Then(size_t position) const
{
    // The (position + 1)th position then that is not erased: descend the tree by live counts.
    const auto n = static_cast<uint32_t>(erasedTree_.size() - 1);
    // at counts leading positions passed over, rest the live ones still to find. With position 1
    // erased, Then(1) starts at rest 2, passes the block of two (one live), and stops at 2.
    uint32_t at = 0;
    size_t rest = position + 1;
    for (uint32_t step = std::bit_floor(n); step != 0; step >>= 1) {
        if (at + step > n) continue;
        const uint32_t live = step - erasedTree_[at + step];
        if (live < rest) {
            at += step;
            rest -= live;
        }
    }
    return at;
}

bool ListPositions::TakeInAppended(const ValueList& list)
{
    if (list.size() < positions_ - erased_) return false; // shortened behind its back
    for (size_t i = positions_ - erased_; i < list.size(); ++i) {
        if (positions_ + 1 >= erasedTree_.size()) return false;
        // New values continue the old numbering: with 300 indexed and 2 erased, list index 298
        // becomes position then 300.
        const uint32_t then = positions_++;
        if (list[i].closeLater) holes_.push_back(then);
        if (list[i].state != Slot::State::Object) continue;
        const std::pair<ObjectId, uint32_t> entry(list[i].object, then);
        // New objects have the highest ids: nearly always an append.
        if (at_.empty() || at_.back() < entry) at_.push_back(entry);
        else at_.insert(std::lower_bound(at_.begin(), at_.end(), entry), entry);
    }
    return true;
}

std::optional<std::vector<size_t>> ListPositions::Find(const ValueList& list, ObjectId value)
{
    if (!TakeInAppended(list)) return std::nullopt;
    std::vector<size_t> places;
    auto it = std::lower_bound(at_.begin(), at_.end(), std::pair<ObjectId, uint32_t>(value, 0));
    for (; it != at_.end() && it->first == value; ++it) {
        if (IsErased(it->second)) continue;
        const size_t now = Now(it->second);
        // A position overwritten since, or left as a hole, no longer holds it.
        if (Holds(list[now], value)) places.push_back(now);
    }
    return places;
}

void ListPositions::Erased(size_t position)
{
    if (position >= positions_ - erased_) return; // appended since: not indexed yet
    const uint32_t then = Then(position);
    // Adding the lowest set bit visits the nodes that cover this position: for then 4 these are 5,
    // 6, 8, 16 and so on.
    for (uint32_t i = then + 1; i < erasedTree_.size(); i += i & (~i + 1)) ++erasedTree_[i];
    ++erased_;
    holes_.erase(std::remove(holes_.begin(), holes_.end(), then), holes_.end());
}

void ListPositions::HoleMade(size_t position)
{
    // A hole past the indexed part is left out here, since TakeInAppended and Holes read its
    // closeLater mark from the list.
    if (position < positions_ - erased_) holes_.push_back(Then(position));
}

std::optional<std::vector<size_t>> ListPositions::Holes(const ValueList& list) const
{
    const size_t indexed = positions_ - erased_;
    if (list.size() < indexed) return std::nullopt;
    std::vector<size_t> places;
    for (uint32_t then : holes_) {
        const size_t now = Now(then);
        if (!list[now].closeLater) return std::nullopt; // written over since
        places.push_back(now);
    }
    for (size_t i = indexed; i < list.size(); ++i)
        if (list[i].closeLater) places.push_back(i);
    std::sort(places.begin(), places.end());
    return places;
}

} // namespace objectdb
