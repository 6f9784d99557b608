#pragma once
/// The service's small containers: sorted sets of ids, strings and interface pointers, and
/// arrays of interface pointers and owned strings. They share one growth rule and one binary
/// search. Indexes are checked everywhere: an index outside the container is refused, never
/// used to read or write.

#include <memory>
#include <new>
#include <utility>
#include "com/comptr.h"
#include "com/hresult.h"

/// An owned, zero-terminated wide string (null is a value of its own).
using OwnedWideString = std::unique_ptr<OLECHAR[]>;

/// A new zero-terminated copy of at most length units of text, stopping at its terminator;
/// the whole text when length is 0. Null text gives null; so does a failed allocation.
OwnedWideString DuplicateWideString(const OLECHAR* text, size_t length = 0);
/// A new copy of an owned string, or null for null.
OwnedWideString DuplicateWString(const OwnedWideString& text);
/// -1, 0 or 1 by UTF-16 code unit; null sorts before any text and two nulls are equal.
int CompareWString(const OLECHAR* a, const OLECHAR* b);

/// The next capacity of a full container: doubled (n insertions copy O(n) elements), rounded up
/// to a multiple of granule (0 gives the first allocation), capped at the largest such multiple
/// in the 32-bit range. 0 when the capacity cannot grow any further.
LONG NextContainerCapacity(LONG capacity, LONG granule);

/// Binary search over count ordered elements: compare(i) answers <0, 0 or >0 as the key is
/// below, equal to or above element i. Answers whether the key is present; *position is its
/// index, or the index at which it would be inserted. The bounds are signed, so an empty range
/// or a key below the first element ends the search at 0.
template <class Compare>
bool SortedSearch(LONG count, Compare compare, LONG* position)
{
    LONG low = 0;
    LONG high = count - 1;
    while (low <= high) {
        LONG middle = low + (high - low) / 2;
        int c = compare(middle);
        if (c == 0) {
            *position = middle;
            return true;
        }
        if (c < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    *position = low;
    return false;
}

/// The storage all arrays share: count slots in use out of capacity, grown by
/// NextContainerCapacity with the given granule. Slots are value types that own what they hold
/// (ComPtr, OwnedWideString, plain values), so removal frees the element.
template <class Slot, LONG Granule>
class GrowableArray {
public:
    GrowableArray() = default;
    /// Storage for capacity slots (rounded up to the granule); nothing below 1.
    explicit GrowableArray(LONG capacity) { if (capacity > 0) Reallocate(RoundUp(capacity)); }
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;
    GrowableArray(GrowableArray&& o) noexcept
        : items_(std::move(o.items_)), count_(std::exchange(o.count_, 0)), capacity_(std::exchange(o.capacity_, 0)) {}
    GrowableArray& operator=(GrowableArray&& o) noexcept
    {
        items_ = std::move(o.items_);
        count_ = std::exchange(o.count_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
        return *this;
    }

    LONG Count() const noexcept { return count_; }
    LONG Capacity() const noexcept { return capacity_; }
    /// The slot at index, or null outside 0..count-1.
    Slot* SlotAt(LONG index) noexcept { return InRange(index) ? std::addressof(items_[index]) : nullptr; }
    const Slot* SlotAt(LONG index) const noexcept { return InRange(index) ? std::addressof(items_[index]) : nullptr; }

    /// Opens an empty slot at index (0..count), growing when full. E_INVALIDARG outside that
    /// range, E_OUTOFMEMORY when the storage cannot grow.
    HRESULT InsertAt(LONG index)
    {
        if (index < 0 || index > count_) return E_INVALIDARG;
        if (count_ == capacity_) {
            LONG next = NextContainerCapacity(capacity_, Granule);
            if (next == 0 || !Reallocate(next)) return E_OUTOFMEMORY;
        }
        for (LONG i = count_; i > index; --i)
            items_[i] = std::move(items_[i - 1]);
        items_[index] = Slot{};
        ++count_;
        return S_OK;
    }
    /// Removes the slot at index (freeing what it holds) and closes the gap; false outside the range.
    bool RemoveAt(LONG index)
    {
        if (!InRange(index)) return false;
        for (LONG i = index; i + 1 < count_; ++i)
            items_[i] = std::move(items_[i + 1]);
        items_[--count_] = Slot{};
        return true;
    }
    /// Frees every element and the storage.
    void RemoveAll() noexcept
    {
        items_.reset();
        count_ = 0;
        capacity_ = 0;
    }

private:
    bool InRange(LONG index) const noexcept { return index >= 0 && index < count_; }
    static LONG RoundUp(LONG capacity) noexcept { return (capacity + Granule - 1) / Granule * Granule; }
    bool Reallocate(LONG capacity)
    {
        std::unique_ptr<Slot[]> items(new (std::nothrow) Slot[static_cast<size_t>(capacity)]());
        if (!items) return false;
        for (LONG i = 0; i < count_; ++i)
            items[i] = std::move(items_[i]);
        items_ = std::move(items);
        capacity_ = capacity;
        return true;
    }

    std::unique_ptr<Slot[]> items_;
    LONG count_ = 0;
    LONG capacity_ = 0;
};

/// Unique 32-bit object ids in ascending order. Capacities run 8, 16, 32, ... 512, 1024, 2048, ...
class SortedIdSet {
public:
    ULONG Count() const noexcept { return static_cast<ULONG>(items_.Count()); }
    ULONG Capacity() const noexcept { return static_cast<ULONG>(items_.Capacity()); }
    /// The id at index (ascending order), or 0 outside the set.
    LONG operator[](ULONG index) const noexcept;
    /// Whether id is present; *position is its index or its insertion point.
    bool Find(LONG id, ULONG* position) const noexcept;
    bool Contains(LONG id) const noexcept;
    /// False when present (or when the set cannot grow); else inserts in order and answers true.
    bool Insert(LONG id);
    /// Inserts count ids given in ascending order (repeats allowed) in one pass over the set, so
    /// that a long run costs no more than its length. False, and no change, when the set cannot grow.
    bool InsertAscending(const LONG* ids, ULONG count);
    /// Whether id was present; when it was, the ids after it move down one place.
    bool Remove(LONG id) noexcept;
    /// Removes count ids given in ascending order (absent ids and repeats allowed) in one pass
    /// over the set, so that removing many costs no more than the set's length.
    void RemoveAscending(const LONG* ids, ULONG count) noexcept;
    /// Empties the set and frees its storage.
    void RemoveAll() noexcept { items_.RemoveAll(); }

    const LONG* begin() const noexcept { return Count() ? items_.SlotAt(0) : nullptr; }
    const LONG* end() const noexcept { return Count() ? items_.SlotAt(0) + Count() : nullptr; }

private:
    GrowableArray<LONG, 8> items_;
};

/// Interface pointers holding owned references (released on removal). Capacities run 4, 8,
/// 16, ... 512, 1024, 2048, ...
template <class T = IUnknown>
class PointerArray {
public:
    PointerArray() = default;
    /// Storage for capacity elements rounded up to a multiple of 4; nothing below 1.
    explicit PointerArray(LONG capacity) : items_(capacity) {}

    LONG Count() const noexcept { return items_.Count(); }
    LONG Capacity() const noexcept { return items_.Capacity(); }
    /// The element at index (no new reference), or null outside the array.
    T* operator[](LONG index) const noexcept
    {
        const ComPtr<T>* slot = items_.SlotAt(index);
        return slot ? slot->Get() : nullptr;
    }
    /// Opens a null slot at index (0..count); E_INVALIDARG outside, E_OUTOFMEMORY when full.
    HRESULT InsertAt(LONG index) { return items_.InsertAt(index); }
    /// Stores a new reference to p at index (releasing the old one); E_INVALIDARG outside the array.
    HRESULT SetAt(LONG index, T* p)
    {
        ComPtr<T>* slot = items_.SlotAt(index);
        if (!slot) return E_INVALIDARG;
        *slot = p;
        return S_OK;
    }
    /// Appends a new reference to p.
    HRESULT Add(T* p)
    {
        HRESULT hr = InsertAt(Count());
        return FAILED(hr) ? hr : SetAt(Count() - 1, p);
    }
    /// Releases the element at index and closes the gap; false outside the array.
    bool RemoveAt(LONG index) { return items_.RemoveAt(index); }
    /// Releases every element and frees the storage.
    void RemoveAll() noexcept { items_.RemoveAll(); }
    /// Binary search of a pointer value (compared as an unsigned address) in an array kept in
    /// ascending address order; *position is its index or its insertion point.
    bool FindSorted(const T* value, LONG* position) const noexcept
    {
        auto key = reinterpret_cast<uintptr_t>(value);
        return SortedSearch(
            Count(),
            [&](LONG i) {
                auto element = reinterpret_cast<uintptr_t>((*this)[i]);
                return key < element ? -1 : (key > element ? 1 : 0);
            },
            position);
    }

private:
    GrowableArray<ComPtr<T>, 4> items_;
};

/// An array of interface references made with its storage up front.
template <class T = IUnknown>
using InterfacePtrArray = PointerArray<T>;

/// Unique interface pointers in ascending address order, each holding a reference.
template <class T = IUnknown>
class ObjectPtrSet {
public:
    LONG Count() const noexcept { return items_.Count(); }
    T* operator[](LONG index) const noexcept { return items_[index]; }
    bool Contains(const T* p) const noexcept
    {
        LONG position;
        return p && items_.FindSorted(p, &position);
    }
    /// False for null or when present (or when the set cannot grow); else inserts with AddRef.
    bool Insert(T* p)
    {
        LONG position;
        if (!p || items_.FindSorted(p, &position)) return false;
        return SUCCEEDED(items_.InsertAt(position)) && SUCCEEDED(items_.SetAt(position, p));
    }
    void RemoveAll() noexcept { items_.RemoveAll(); }

private:
    PointerArray<T> items_;
};

/// Owned wide strings (freed on removal). Capacities run 4, 8, 16, ... 512, 1024, 2048, ...
class BufferArray {
public:
    LONG Count() const noexcept { return items_.Count(); }
    LONG Capacity() const noexcept { return items_.Capacity(); }
    /// The text at index, or null outside the array (or for an empty slot).
    const OLECHAR* operator[](LONG index) const noexcept;
    /// Opens an empty slot at index (0..count); E_INVALIDARG outside, E_OUTOFMEMORY when full.
    HRESULT InsertAt(LONG index) { return items_.InsertAt(index); }
    /// Stores a copy of text at index; E_INVALIDARG outside the array, E_OUTOFMEMORY.
    HRESULT SetAt(LONG index, const OLECHAR* text);
    /// Appends a copy of text.
    HRESULT Add(const OLECHAR* text);
    bool RemoveAt(LONG index) { return items_.RemoveAt(index); }
    void RemoveAll() noexcept { items_.RemoveAll(); }

private:
    GrowableArray<OwnedWideString, 4> items_;
};

/// Unique strings in ascending order without regard to case (_wcsicmp), each an owned copy.
class SortedStringSet {
public:
    LONG Count() const noexcept { return items_.Count(); }
    const OLECHAR* operator[](LONG index) const noexcept { return items_[index]; }
    /// Whether an equal text (ignoring case) is present; *position is its index or insertion point.
    bool Find(const OLECHAR* text, LONG* position) const;
    bool Contains(const OLECHAR* text) const;
    /// False for null or when an equal text is present; else inserts a copy and answers true.
    bool Insert(const OLECHAR* text);
    void RemoveAll() noexcept { items_.RemoveAll(); }

private:
    BufferArray items_;
};
