// The stockpile's working list of selected objects.
#include "stockpile/listobjects.h"

#include "lmcomexception.h"
#include "win/wintext.h"

namespace {

/// Below zero when the key goes before the entry: by name ignoring case, then higher id first.
/// Ids are compared, not subtracted, so that ids far apart cannot overflow into the wrong order.
int CompareEntries(const NameIdEntry& key, const NameIdEntry& entry)
{
    if (int byName = _wcsicmp(key.name, entry.name)) return byName; // a null name reads as ""
    return key.id > entry.id ? -1 : key.id < entry.id ? 1 : 0;
}

[[noreturn]] void RaiseOutOfMemory()
{
    LMComException scope(u"SortedNameIdList::Insert");
    scope.Throw(LM_LOCATION, E_OUTOFMEMORY, u"Out of memory while listing stockpile objects");
}

} // namespace

bool SortedNameIdList::Insert(const NameIdEntry& entry)
{
    LONG position = 0;
    if (SortedSearch(Count(), [&](LONG i) { return CompareEntries(entry, *items_.SlotAt(i)); }, &position))
        return false;
    CComBSTR name(entry.name);
    if (name.IsNull() != entry.name.IsNull()) RaiseOutOfMemory();
    if (FAILED(InsertAt(position))) RaiseOutOfMemory();
    NameIdEntry* slot = items_.SlotAt(position);
    slot->id = entry.id;
    slot->name.Attach(name.Detach());
    return true;
}
