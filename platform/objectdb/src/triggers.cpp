// Field triggers in the store: the reads each key records, the index from a field to the keys
// that read it, and the firing of those keys when the field changes.
#include <algorithm>
#include "handles.h"

namespace objectdb {

size_t Store::DepKeyHash::operator()(const std::tuple<ObjectId, LONG, LONG>& k) const noexcept
{
    uint64_t h = static_cast<uint32_t>(std::get<0>(k));
    h = h * 1000003u ^ static_cast<uint32_t>(std::get<1>(k));
    h = h * 1000003u ^ static_cast<uint32_t>(std::get<2>(k));
    return std::hash<uint64_t>()(h);
}

TriggerRecord& Store::Trigger(ObjectId owner, const std::u16string& name)
{
    return Find(owner)->triggers[name];
}

HRESULT Store::BeginKey(ObjectId owner, const std::u16string& trigger, const std::u16string& key)
{
    if (!Find(owner)) return NoObject();
    Trigger(owner, trigger).keys[key]; // a key exists once begun, even when it reads nothing
    recording_.emplace_back(owner, trigger, key);
    changed_.insert(owner);
    return S_OK;
}

HRESULT Store::EndKey(ObjectId owner, const std::u16string& trigger)
{
    if (!Find(owner)) return NoObject();
    for (auto it = recording_.rbegin(); it != recording_.rend(); ++it)
        if (std::get<0>(*it) == owner && std::get<1>(*it) == trigger) {
            recording_.erase(std::next(it).base());
            return S_OK;
        }
    return Fail(E_UNEXPECTED, u"EndKey without BeginKey");
}

HRESULT Store::ClearKey(ObjectId owner, const std::u16string& trigger, const std::u16string& key)
{
    if (!Find(owner)) return NoObject();
    auto& keys = Trigger(owner, trigger).keys;
    auto it = keys.find(key);
    if (it == keys.end()) return S_OK;
    for (const Dependency& d : it->second) {
        auto dep = depIndex_.find({d.object, d.slot, d.list});
        if (dep == depIndex_.end()) continue;
        std::erase_if(dep->second, [&](const TriggerRef& r) {
            return r.owner == owner && r.trigger == trigger && r.key == key && r.index == d.index;
        });
    }
    keys.erase(it);
    changed_.insert(owner);
    return S_OK;
}

void Store::Record(ObjectId object, LONG slot, LONG list, LONG index)
{
    Dependency dep{object, slot, list, index};
    for (const auto& [owner, trigger, key] : recording_) {
        ObjectRecord* o = Find(owner);
        if (!o) continue;
        auto& deps = o->triggers[trigger].keys[key];
        if (std::find(deps.begin(), deps.end(), dep) != deps.end()) continue;
        deps.push_back(dep);
        depIndex_[{object, slot, list}].push_back({owner, trigger, key, index});
        changed_.insert(owner);
    }
}

void Store::CollectFired(FiredKeyMap& fired, ObjectId id, LONG slot, LONG list, LONG index) const
{
    auto it = depIndex_.find({id, slot, list});
    if (it == depIndex_.end()) return;
    for (const TriggerRef& r : it->second) {
        if (r.index != 0 && index != 0 && r.index != index) continue;
        auto& keys = fired[{r.owner, r.trigger}];
        if (std::find(keys.begin(), keys.end(), r.key) == keys.end()) keys.push_back(r.key);
    }
}

void Store::DeliverFired(const FiredKeyMap& fired)
{
    for (const auto& [trig, keys] : fired) {
        if (!Find(trig.first)) continue;
        if (firing_.count(trig)) continue; // a trigger does not fire again from its own handler
        firing_[trig] = keys;
        if (listener_) {
            ComPtr<LMQTrigger> handle = MakeTriggerHandle(shared_from_this(), trig.first, trig.second);
            listener_->TriggerFired(handle.Get());
        }
        firing_.erase(trig);
    }
}

void Store::FireTriggers(ObjectId id, LONG slot, LONG list, LONG index)
{
    // Gather the fired keys per trigger first: handlers may record or clear keys meanwhile.
    FiredKeyMap fired;
    CollectFired(fired, id, slot, list, index);
    DeliverFired(fired);
}

void Store::NoteChanged(ObjectId id, LONG slot, LONG list, LONG index)
{
    CollectFired(noted_, id, slot, list, index);
}

void Store::DeliverNotedChanges()
{
    if (noted_.empty()) return;
    // Handlers' own calls deliver what they note themselves.
    FiredKeyMap fired = std::move(noted_);
    noted_.clear();
    DeliverFired(fired);
}

std::vector<std::u16string> Store::FiredKeys(ObjectId owner, const std::u16string& trigger) const
{
    auto it = firing_.find({owner, trigger});
    return it == firing_.end() ? std::vector<std::u16string>{} : it->second;
}

} // namespace objectdb
