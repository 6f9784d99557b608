// The store's derived lookups: the objects whose property bag holds an entry, and the objects by
// the text of an indexed attribute. A service that empties every bag after a request, or finds
// an item by its client id, must not walk the whole plant to do it.
#include <algorithm>
#include "objectdb/store.h"
#include "win/wintext.h"
#include "win/winutf.h"

namespace objectdb {

namespace {

/// The text as _wcsicmp compares it: up to its first NUL, each unit lowered.
std::u16string Folded(std::u16string_view text)
{
    std::u16string folded(text.substr(0, text.find(u'\0')));
    CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    return folded;
}

/// The folded text of a list's first value, as a search by value reads it; false when the
/// list has none or it has no text.
bool FirstText(const ValueList& list, std::u16string& key)
{
    if (list.empty() || list.front().state != Slot::State::Value) return false;
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &list.front().value, 0, VT_BSTR)) || !text.bstrVal) return false;
    key = Folded({text.bstrVal, SysStringLen(text.bstrVal)});
    return true;
}

} // namespace

void Store::NoteDerived(ObjectId id)
{
    derivedNoted_.insert(id);
    // A rollback restores the record; the object is read afresh again after it.
    if (Logging()) Log([id](Store& s) { s.derivedNoted_.insert(id); });
}

void Store::RefreshDerived(ObjectId id) const
{
    if (auto keys = indexKeys_.find(id); keys != indexKeys_.end()) {
        for (const IndexKey& key : keys->second) {
            auto entry = valueIndex_.find(key);
            if (entry == valueIndex_.end()) continue;
            entry->second.erase(id);
            if (entry->second.empty()) valueIndex_.erase(entry);
        }
        indexKeys_.erase(keys);
    }
    bagged_.erase(id);
    const ObjectRecord* o = Find(id);
    if (!o) return;
    if (!o->bag.empty()) bagged_.insert(id);
    std::vector<IndexKey> keys;
    for (const auto& entry : o->values) {
        const AttributeDef* def = o->cls->slots[entry.slot];
        if (!def->indexed) continue;
        std::u16string text;
        if (FirstText(entry.values.base, text)) keys.emplace_back(def, text);
        for (const auto& [q, list] : entry.values.cases)
            if (FirstText(list, text)) keys.emplace_back(def, text);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const IndexKey& key : keys) valueIndex_[key].insert(id);
    if (!keys.empty()) indexKeys_.emplace(id, std::move(keys));
}

void Store::RefreshDerived() const
{
    for (ObjectId id : derivedNoted_) RefreshDerived(id);
    derivedNoted_.clear();
}

void Store::RebuildDerived()
{
    derivedNoted_.clear();
    bagged_.clear();
    valueIndex_.clear();
    indexKeys_.clear();
    for (const auto& o : objects_)
        if (o) RefreshDerived(o->id);
}

std::vector<ObjectId> Store::InstancesWithBag(const ClassDef& cls) const
{
    RefreshDerived();
    std::vector<ObjectId> ids;
    for (ObjectId id : bagged_)
        if (const ObjectRecord* o = Find(id); o && o->cls->IsKindOf(cls)) ids.push_back(id);
    return ids;
}

std::vector<ObjectId> Store::FindIndexed(const AttributeDef& def, std::u16string_view text) const
{
    RefreshDerived();
    auto entry = valueIndex_.find({&def, Folded(text)});
    if (entry == valueIndex_.end()) return {};
    return {entry->second.begin(), entry->second.end()};
}

} // namespace objectdb
