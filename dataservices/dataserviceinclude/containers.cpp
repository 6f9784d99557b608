/*
 * Implements owned string copies and array-backed containers, among them sets of ids and strings
 * kept in ascending order without repeats. Both sets rest on Find, which reports a match and also
 * the position where a missing entry belongs, so an insert there keeps the order. The bulk id
 * operations walk the set and an ascending list side by side in one pass. Running out of memory is
 * reported through null, false or an HRESULT.
 */
#include "containers.h"

#include <algorithm>
#include <cstring>
#include "win/wintext.h"

// Length 0 means the whole text, not an empty copy: "abc" gives "ab" for 2 and "abc" for 0 or 9. A
// null result means null text or no memory.
OwnedWideString DuplicateWideString(const OLECHAR* text, size_t length)
{
    if (!text) return nullptr;
    // Never past the terminator: a length longer than the text copies the text alone.
    size_t units = length == 0 ? wcslen(text) : wcsnlen(text, length);
    OwnedWideString copy(new (std::nothrow) OLECHAR[units + 1]);
    if (!copy) return nullptr;
    std::copy_n(text, units, copy.get());
    copy[units] = u'\0';
    return copy;
}

OwnedWideString DuplicateWString(const OwnedWideString& text)
{
    return DuplicateWideString(text.get());
}

// Null sorts before any text and equals null. The result is reduced to -1, 0 or 1, because wcscmp
// promises only a sign.
int CompareWString(const OLECHAR* a, const OLECHAR* b)
{
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    int c = wcscmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

LONG NextContainerCapacity(LONG capacity, LONG granule)
{
    // Doubling at every size: a fixed step past some size would copy a container that grows
    // one element at a time over and over, its cost growing with the square of its length.
    if (capacity < 0 || granule <= 0) return 0;
    // The largest multiple of the granule that fits a LONG: 2147483640 for granule 8. Once it is
    // reached the answer is 0, meaning no further growth.
    const long long largest = 0x7FFFFFFFLL / granule * granule;
    if (capacity >= largest) return 0;
    // Doubled in 64 bits, so it cannot overflow, then rounded up to the granule. With granule 8,
    // capacity 0 gives 8 and 10 gives 24.
    const long long next = capacity == 0 ? 1 : 2LL * capacity;
    return static_cast<LONG>(std::min((next + granule - 1) / granule * granule, largest));
}

LONG SortedIdSet::operator[](ULONG index) const noexcept
{
    // Larger values would turn negative in the cast to LONG. The 0 returned out of range looks the
    // same as a stored id 0.
    if (index > 0x7FFFFFFFu) return 0;
    const LONG* slot = items_.SlotAt(static_cast<LONG>(index));
    return slot ? *slot : 0;
}

// In {3, 7, 9}, looking for 8 answers false with position 2, which is where Insert puts it.
bool SortedIdSet::Find(LONG id, ULONG* position) const noexcept
{
    LONG at = 0;
    // Compared by value, not by difference: a difference of two ids can overflow 32 bits.
    bool found = SortedSearch(
        items_.Count(),
        [&](LONG i) {
            LONG element = *items_.SlotAt(i);
            return id < element ? -1 : (id > element ? 1 : 0);
        },
        &at);
    if (position) *position = static_cast<ULONG>(at);
    return found;
}

bool SortedIdSet::Contains(LONG id) const noexcept
{
    return Find(id, nullptr);
}

// False means either that the id is already present or that no slot could be added.
bool SortedIdSet::Insert(LONG id)
{
    ULONG position;
    if (Find(id, &position)) return false;
    LONG at = static_cast<LONG>(position);
    if (FAILED(items_.InsertAt(at))) return false;
    *items_.SlotAt(at) = id;
    return true;
}

bool SortedIdSet::InsertAscending(const LONG* ids, ULONG count)
{
    if (count == 0) return true;
    const LONG total = items_.Count() + static_cast<LONG>(count);
    if (count > 0x7FFFFFFFu || total < items_.Count()) return false;
    // The merge is built in a separate array, so the set is unchanged if the memory cannot be had.
    GrowableArray<LONG, 8> merged(total);
    if (merged.Capacity() < total) return false;
    LONG mine = 0;
    ULONG theirs = 0;
    auto append = [&merged](LONG id) {
        LONG last = merged.Count() - 1;
        if (last >= 0 && *merged.SlotAt(last) == id) return; // a repeat
        merged.InsertAt(merged.Count()); // at the end, within the capacity: no move, no failure
        *merged.SlotAt(merged.Count() - 1) = id;
    };
    while (mine < items_.Count() || theirs < count) {
        // On a tie the set's own id goes first and append drops the repeat: {2, 5} merged with {2,
        // 3, 3} gives {2, 3, 5}. This works only if ids is ascending.
        const bool takeMine = theirs == count || (mine < items_.Count() && *items_.SlotAt(mine) <= ids[theirs]);
        append(takeMine ? *items_.SlotAt(mine++) : ids[theirs++]);
    }
    items_ = std::move(merged);
    return true;
}

bool SortedIdSet::Remove(LONG id) noexcept
{
    ULONG position;
    if (!Find(id, &position)) return false;
    items_.RemoveAt(static_cast<LONG>(position));
    return true;
}

// Needs ids in ascending order, since theirs never moves back: {1, 4, 6, 9} without {4, 5, 9}
// leaves {1, 6}.
void SortedIdSet::RemoveAscending(const LONG* ids, ULONG count) noexcept
{
    if (count == 0 || !ids) return;
    // Kept ids move down over the removed ones; the tail slots are then dropped.
    LONG kept = 0;
    ULONG theirs = 0;
    for (LONG mine = 0; mine < items_.Count(); ++mine) {
        const LONG id = *items_.SlotAt(mine);
        while (theirs < count && ids[theirs] < id) ++theirs;
        if (theirs < count && ids[theirs] == id) continue;
        *items_.SlotAt(kept++) = id;
    }
    while (items_.Count() > kept) items_.RemoveAt(items_.Count() - 1);
}

const OLECHAR* BufferArray::operator[](LONG index) const noexcept
{
    const OwnedWideString* slot = items_.SlotAt(index);
    return slot ? slot->get() : nullptr;
}

HRESULT BufferArray::SetAt(LONG index, const OLECHAR* text)
{
    OwnedWideString* slot = items_.SlotAt(index);
    if (!slot) return E_INVALIDARG;
    // Copied before the old text is released, so a failure keeps the old entry and text may even
    // point into it. Null text is stored as a null entry.
    OwnedWideString copy = DuplicateWideString(text);
    if (text && !copy) return E_OUTOFMEMORY;
    *slot = std::move(copy);
    return S_OK;
}

HRESULT BufferArray::Add(const OLECHAR* text)
{
    HRESULT hr = InsertAt(Count());
    if (FAILED(hr)) return hr;
    hr = SetAt(Count() - 1, text);
    // Takes the new slot out again, so a failed Add leaves the count as it was.
    if (FAILED(hr)) RemoveAt(Count() - 1);
    return hr;
}

bool SortedStringSet::Find(const OLECHAR* text, LONG* position) const
{
    LONG at = 0;
    // Case is ignored, so "Page" and "PAGE" are one entry. Null text is never found and gives
    // position 0.
    bool found = text && SortedSearch(
                             items_.Count(), [&](LONG i) { return _wcsicmp(text, items_[i]); }, &at);
    if (position) *position = at;
    return found;
}

bool SortedStringSet::Contains(const OLECHAR* text) const
{
    return Find(text, nullptr);
}

bool SortedStringSet::Insert(const OLECHAR* text)
{
    LONG position;
    if (!text || Find(text, &position)) return false;
    if (FAILED(items_.InsertAt(position))) return false;
    if (FAILED(items_.SetAt(position, text))) {
        // A slot left without text would hand _wcsicmp a null pointer in the next search.
        items_.RemoveAt(position);
        return false;
    }
    return true;
}
