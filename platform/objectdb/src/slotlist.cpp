/*
 * Keeps values in lists that hold one slot inside the list object and use a heap block for more;
 * capacity 1 means the inline slot is in use. Reserving more room relocates the slots, so pointers
 * into a list do not outlast it. CaseLists keeps a separate value list for each case number.
 */
#include "objectdb/store.h"

#include <algorithm>
#include <stdexcept>

namespace objectdb {

SlotList::SlotList(const SlotList& o)
{
    reserve(o.size_);
    for (const Slot& s : o) emplace_back(s);
}

SlotList& SlotList::operator=(const SlotList& o)
{
    if (this != &o) {
        // Copied first, so a copy that throws leaves this list as it was.
        SlotList copy(o);
        *this = std::move(copy);
    }
    return *this;
}

SlotList& SlotList::operator=(SlotList&& o) noexcept
{
    if (this != &o) {
        Release();
        TakeFrom(o);
    }
    return *this;
}

// Expects this list empty and inline, as Release leaves it: a block still held would be
// overwritten unfreed.
void SlotList::TakeFrom(SlotList& o) noexcept
{
    if (o.OnHeap()) {
        heap_ = o.heap_;
        capacity_ = o.capacity_;
        // Back to inline, so o no longer frees the block it gave away.
        o.capacity_ = 1;
    } else if (o.size_ != 0) {
        new (Inline()) Slot(std::move(*o.Inline()));
        o.Inline()->~Slot();
    }
    size_ = o.size_;
    o.size_ = 0;
}

void SlotList::Release() noexcept
{
    std::destroy(begin(), end());
    size_ = 0;
    if (OnHeap()) ::operator delete(heap_);
    capacity_ = 1;
}

void SlotList::reserve(size_t n)
{
    if (n <= capacity_) return;
    auto* room = static_cast<Slot*>(::operator new(n * sizeof(Slot)));
    Slot* old = data();
    for (size_t i = 0; i < size_; ++i) {
        new (room + i) Slot(std::move(old[i]));
        old[i].~Slot();
    }
    if (OnHeap()) ::operator delete(heap_);
    heap_ = room; // over the inline slot, moved out above
    capacity_ = static_cast<uint32_t>(n);
}

void SlotList::shrink_to_fit()
{
    if (!OnHeap() || size_ == capacity_) return;
    SlotList fitted;
    // A single slot needs no block: 1 slot in room for 4 ends up inline again.
    if (size_ > 1) fitted.reserve(size_);
    for (Slot& s : *this) fitted.emplace_back(std::move(s));
    *this = std::move(fitted);
}

void SlotList::resize(size_t n)
{
    if (n < size_) {
        std::destroy(begin() + n, end());
        size_ = static_cast<uint32_t>(n);
        return;
    }
    // Grown one by one (a loader's rows), a list doubles as a vector does.
    if (n > capacity_) reserve(std::max<size_t>(n, 2 * size_t{capacity_}));
    for (size_t i = size_; i < n; ++i) new (data() + i) Slot();
    size_ = static_cast<uint32_t>(n);
}

Slot* SlotList::erase(const Slot* first, const Slot* last)
{
    const auto from = static_cast<size_t>(first - data());
    const auto n = static_cast<size_t>(last - first);
    if (n == 0) return data() + from;
    std::move(data() + from + n, end(), data() + from);
    std::destroy(end() - n, end());
    size_ -= static_cast<uint32_t>(n);
    return data() + from;
}

// Leaves n positions at `from` raw though size_ counts them: the caller must construct slots
// there. With 3 slots, from 1 and n 2, slot 2 goes to 4, then 1 to 3.
void SlotList::OpenGap(size_t from, size_t n)
{
    if (size_ + n > capacity_) reserve(std::max<size_t>(size_ + n, 2 * size_t{capacity_}));
    Slot* d = data();
    // Move the tail up from its end: the new room past the end is raw, the rest is live.
    for (size_t i = size_; i-- > from;) {
        new (d + i + n) Slot(std::move(d[i]));
        d[i].~Slot();
    }
    size_ += static_cast<uint32_t>(n);
}

const ValueList& CaseLists::at(LONG q) const
{
    auto it = find(q);
    if (it == end()) throw std::out_of_range("no list of that case");
    return it->second;
}

ValueList& CaseLists::operator[](LONG q)
{
    auto it = Place(lists_, q);
    // Place may answer another case's entry, so its key is checked too.
    if (it == lists_.end() || it->first != q) it = lists_.insert(it, value_type(q, ValueList()));
    return it->second;
}

size_t CaseLists::erase(LONG q)
{
    auto it = find(q);
    if (it == end()) return 0;
    lists_.erase(it);
    return 1;
}

} // namespace objectdb
