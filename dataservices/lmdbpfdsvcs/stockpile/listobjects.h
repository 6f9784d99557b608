#pragma once
/// The objects of one stockpile view. The gatherers collect what they select in a
/// SortedNameIdList, then hand its ids to a SortedIdSet, whose ascending order is the order of
/// the answer; the list's own order never reaches the client.

#include "com/bstr.h"
#include "containers.h"

/// One selected object: its id and its name (owned; null for none).
struct NameIdEntry {
    LONG id = 0;
    CComBSTR name;
};

/// Entries in name order, compared without regard to case (a null name as the empty text); among
/// equal names the higher id comes first. No two entries have both the same name and the same id.
/// Capacities run 4, 8, 16, ... 512, 1024, then 512 more at each growth.
class SortedNameIdList {
public:
    LONG Count() const noexcept { return items_.Count(); }
    LONG Capacity() const noexcept { return items_.Capacity(); }
    /// The entry at index, or null outside the list.
    const NameIdEntry* operator[](LONG index) const noexcept { return items_.SlotAt(index); }

    /// Adds a copy of the entry in its place; false, and no change, when an equal entry is
    /// present. A copy that cannot be made raises E_OUTOFMEMORY.
    bool Insert(const NameIdEntry& entry);
    /// Opens an empty slot at position (0..count), moving the entries from there one place on and
    /// growing the storage when it is full. E_INVALIDARG outside that range, E_OUTOFMEMORY.
    HRESULT InsertAt(LONG position) { return items_.InsertAt(position); }
    /// Frees every entry and the storage: count and capacity become 0.
    void RemoveAll() noexcept { items_.RemoveAll(); }

private:
    GrowableArray<NameIdEntry, 4> items_;
};
