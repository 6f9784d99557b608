// Field triggers in the store: the reads each key records, the index from a field to the keys
// that read it, and the firing of those keys when the field changes. They are working state of
// the running service (its pages record them again), so their writes mark nothing to be saved.
#include <algorithm>
#include "handles.h"

namespace objectdb {

// Slot and list pass through 32 bits unsigned, so a negative one adds its 32-bit pattern and does
// not fill the upper half with ones. The key (2, 1, 0) gives 2, then 2000006 ^ 1 = 2000007, then
// 2000007 * 1000003 = 2000013000021.
size_t Store::DepKeyHash::operator()(const std::tuple<ObjectId, LONG, LONG>& k) const noexcept
{
    uint64_t h = static_cast<uint32_t>(std::get<0>(k));
    h = h * 1000003u ^ static_cast<uint32_t>(std::get<1>(k));
    h = h * 1000003u ^ static_cast<uint32_t>(std::get<2>(k));
    return std::hash<uint64_t>()(h);
}

// The owner must exist: its record is dereferenced without a test, unlike the calls below that
// answer NoObject.
TriggerRecord& Store::Trigger(ObjectId owner, const std::u16string& name)
{
    return TriggerOf(*Find(owner), name);
}

// Makes the trigger on first use. Its removal is logged before the caller logs anything about it,
// so on a rollback, which runs newest first, it goes last.
TriggerRecord& Store::TriggerOf(ObjectRecord& o, const std::u16string& name)
{
    auto it = o.triggers.find(name);
    if (it != o.triggers.end()) return it->second;
    if (Logging())
        Log([id = o.id, name](Store& s) {
            if (ObjectRecord* r = s.Find(id)) r->triggers.erase(name);
        });
    return o.triggers[name];
}

// Makes the trigger and then the key when they are missing, with one undo step for each, so a
// rollback takes out the key before the trigger that holds it.
std::vector<Dependency>& Store::KeyOf(ObjectRecord& o, const std::u16string& trigger, const std::u16string& key)
{
    auto& keys = TriggerOf(o, trigger).keys;
    auto it = keys.find(key);
    if (it != keys.end()) return it->second;
    if (Logging())
        Log([id = o.id, trigger, key](Store& s) {
            ObjectRecord* r = s.Find(id);
            if (!r) return;
            auto t = r->triggers.find(trigger);
            if (t != r->triggers.end()) t->second.keys.erase(key);
        });
    return keys[key];
}

HRESULT Store::SetTriggerMode(ObjectId owner, const std::u16string& trigger, LONG mode)
{
    ObjectRecord* o = Find(owner);
    if (!o) return NoObject();
    TriggerRecord& t = TriggerOf(*o, trigger);
    if (Logging())
        Log([owner, trigger, old = t.mode](Store& s) {
            if (ObjectRecord* r = s.Find(owner)) r->triggers[trigger].mode = old;
        });
    t.mode = mode;
    return S_OK;
}

HRESULT Store::SetTriggerService(ObjectId owner, const std::u16string& trigger, std::u16string service)
{
    ObjectRecord* o = Find(owner);
    if (!o) return NoObject();
    TriggerRecord& t = TriggerOf(*o, trigger);
    if (Logging())
        Log([owner, trigger, old = t.service](Store& s) mutable {
            if (ObjectRecord* r = s.Find(owner)) r->triggers[trigger].service = std::move(old);
        });
    t.service = std::move(service);
    return S_OK;
}

// Undoing takes the last reference off, which is the one added here, because later additions have
// been undone by then. The index entry itself goes only if this call made it.
void Store::AddTriggerRef(const DepKey& key, TriggerRef ref)
{
    auto [it, made] = depIndex_.try_emplace(key);
    it->second.push_back(std::move(ref));
    if (Logging())
        // Bindings are captured by copy-initialisation: clang 14 cannot capture them directly.
        Log([key, made = made](Store& s) {
            auto at = s.depIndex_.find(key);
            if (at == s.depIndex_.end()) return;
            if (!at->second.empty()) at->second.pop_back();
            if (made && at->second.empty()) s.depIndex_.erase(at);
        });
}

// Closes the gaps in place and keeps the order of what stays. From A B C D with B and D matched, C
// moves to position 1 and the log keeps (1, B) and (3, D); undoing inserts B at 1 and then D at 3,
// which gives A B C D again.
void Store::EraseTriggerRefs(const DepKey& key, const std::function<bool(const TriggerRef&)>& which)
{
    auto it = depIndex_.find(key);
    if (it == depIndex_.end()) return;
    std::vector<TriggerRef>& refs = it->second;
    std::vector<std::pair<size_t, TriggerRef>> taken; // logged with their positions
    size_t kept = 0;
    const bool logging = Logging();
    for (size_t i = 0; i < refs.size(); ++i) {
        if (which(refs[i])) {
            if (logging) taken.emplace_back(i, std::move(refs[i]));
        } else {
            if (kept != i) refs[kept] = std::move(refs[i]);
            ++kept;
        }
    }
    refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(kept), refs.end());
    // Also the way out when nothing is being logged: the references are gone by now, but there is
    // nothing to restore.
    if (taken.empty()) return;
    Log([key, taken = std::move(taken)](Store& s) mutable {
        std::vector<TriggerRef>& at = s.depIndex_[key];
        for (auto& [position, ref] : taken) // ascending positions: each goes back where it was
            at.insert(at.begin() + static_cast<std::ptrdiff_t>(std::min(position, at.size())), std::move(ref));
    });
}

HRESULT Store::BeginKey(ObjectId owner, const std::u16string& trigger, const std::u16string& key)
{
    ObjectRecord* o = Find(owner);
    if (!o) return NoObject();
    KeyOf(*o, trigger, key); // a key exists once begun, even when it reads nothing
    // Recordings may nest. This list is not logged step by step; a mark copies it and RollbackTo
    // puts the copy back.
    recording_.emplace_back(owner, trigger, key);
    return S_OK;
}

// Ends the innermost open key of this trigger, whatever other triggers have open. With (7, A, k1),
// (7, B, k2), (7, A, k3) open, ending A on object 7 closes k3 and leaves the other two.
HRESULT Store::EndKey(ObjectId owner, const std::u16string& trigger)
{
    if (!Find(owner)) return NoObject();
    for (auto it = recording_.rbegin(); it != recording_.rend(); ++it)
        if (std::get<0>(*it) == owner && std::get<1>(*it) == trigger) {
            // The base of a reverse iterator lies one past its element, so it is moved on by one
            // to erase the element found.
            recording_.erase(std::next(it).base());
            return S_OK;
        }
    return Fail(E_UNEXPECTED, u"EndKey without BeginKey");
}

HRESULT Store::ClearKey(ObjectId owner, const std::u16string& trigger, const std::u16string& key)
{
    ObjectRecord* o = Find(owner);
    if (!o) return NoObject();
    auto& keys = TriggerOf(*o, trigger).keys;
    auto it = keys.find(key);
    if (it == keys.end()) return S_OK;
    // The index is cleaned while the key still holds its dependencies, since the log step below
    // moves them away. Each dependency drops the reference with its own index, so the two sides
    // stay paired.
    for (const Dependency& d : it->second)
        EraseTriggerRefs({d.object, d.slot, d.list}, [&](const TriggerRef& r) {
            return r.owner == owner && r.trigger == trigger && r.key == key && r.index == d.index;
        });
    if (Logging())
        Log([owner, trigger, key, deps = std::move(it->second)](Store& s) mutable {
            if (ObjectRecord* r = s.Find(owner)) r->triggers[trigger].keys[key] = std::move(deps);
        });
    keys.erase(it);
    return S_OK;
}

// Adds the read to each key being recorded, so an outer key also depends on what an inner one
// reads. A read already known is skipped, which keeps one index reference for each dependency.
void Store::Record(ObjectId object, LONG slot, LONG list, LONG index)
{
    Dependency dep{object, slot, list, index};
    for (const auto& [owner, trigger, key] : recording_) {
        ObjectRecord* o = Find(owner);
        if (!o) continue;
        // Makes the key again if it was cleared while its recording was still open.
        auto& deps = KeyOf(*o, trigger, key);
        if (std::find(deps.begin(), deps.end(), dep) != deps.end()) continue;
        deps.push_back(dep);
        if (Logging())
            Log([owner = owner, trigger = trigger, key = key](Store& s) {
                ObjectRecord* r = s.Find(owner);
                if (!r) return;
                auto t = r->triggers.find(trigger);
                if (t == r->triggers.end()) return;
                auto k = t->second.keys.find(key);
                if (k != t->second.keys.end() && !k->second.empty()) k->second.pop_back();
            });
        AddTriggerRef({object, slot, list}, {owner, trigger, key, index});
        }
}

void Store::CollectFired(FiredKeyMap& fired, ObjectId id, LONG slot, LONG list, LONG index) const
{
    auto it = depIndex_.find({id, slot, list});
    if (it == depIndex_.end()) return;
    for (const TriggerRef& r : it->second) {
        // Index 0 on either side stands for the whole list. A key that read index 2 is passed over
        // for a change at 3, but fires for a change at 2 or at 0.
        if (r.index != 0 && index != 0 && r.index != index) continue;
        auto& keys = fired[{r.owner, r.trigger}];
        if (std::find(keys.begin(), keys.end(), r.key) == keys.end()) keys.push_back(r.key);
    }
}

// Calls the listener once per trigger with its gathered keys. The owner is looked up again on each
// round, because an earlier handler may have deleted it.
void Store::DeliverFired(const FiredKeyMap& fired)
{
    for (const auto& [trig, keys] : fired) {
        if (!Find(trig.first)) continue;
        if (firing_.count(trig)) continue; // a trigger does not fire again from its own handler
        // Makes the keys readable through FiredKeys during the handler's call; they are taken away
        // again once it returns.
        firing_[trig] = keys;
        if (listener_) {
            ComPtr<LMQTrigger> handle = MakeTriggerHandle(shared_from_this(), trig.first, trig.second);
            ++triggerDelivery_; // what the handler writes follows the write that fired it
            listener_->TriggerFired(handle.Get());
            --triggerDelivery_;
        }
        firing_.erase(trig);
    }
}

void Store::FireTriggers(ObjectId id, LONG slot, LONG list, LONG index)
{
    NoteKept(id, slot);
    // Gather the fired keys per trigger first: handlers may record or clear keys meanwhile.
    FiredKeyMap fired;
    CollectFired(fired, id, slot, list, index);
    DeliverFired(fired);
}

// Gathers where FireTriggers delivers at once: keys join those already noted, so several changes
// before DeliverNotedChanges give a trigger one call, with no key twice.
void Store::NoteChanged(ObjectId id, LONG slot, LONG list, LONG index)
{
    NoteKept(id, slot);
    CollectFired(noted_, id, slot, list, index);
}

void Store::DeliverNotedChanges()
{
    if (noted_.empty()) return;
    // Handlers' own calls deliver what they note themselves.
    FiredKeyMap fired = std::move(noted_);
    // A map that was moved from has unspecified contents, so it is emptied before handlers can
    // note more.
    noted_.clear();
    DeliverFired(fired);
}

std::vector<std::u16string> Store::FiredKeys(ObjectId owner, const std::u16string& trigger) const
{
    auto it = firing_.find({owner, trigger});
    return it == firing_.end() ? std::vector<std::u16string>{} : it->second;
}

} // namespace objectdb
