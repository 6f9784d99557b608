#include "objectdb/store.h"
#include "objectdb/drawnrules.h"

#include <algorithm>
#include <limits>
#include "handles.h"
#include "listpositions.h"
#include "win/winutf.h"

namespace objectdb {

// ---- Slots ------------------------------------------------------------------------------

Slot::Slot(const Slot& o)
    : state(o.state), closeLater(o.closeLater), object(o.object), value(o.value),
      meta(o.meta ? std::make_unique<SlotMeta>(*o.meta) : nullptr)
{
}

Slot& Slot::operator=(const Slot& o)
{
    if (this != &o) {
        Slot copy(o);
        *this = std::move(copy);
    }
    return *this;
}

SlotMeta& Slot::Meta()
{
    if (!meta) meta = std::make_unique<SlotMeta>();
    return *meta;
}

Slot Slot::Text(std::u16string_view text)
{
    Slot s;
    s.state = State::Value;
    s.value = CComVariant(CComBSTR(text));
    return s;
}

Slot Slot::Of(const VARIANT& value)
{
    Slot s;
    VariantCopyInd(&s.value, &value);
    s.state = s.value.vt == VT_EMPTY ? State::Unset : State::Value;
    return s;
}

Slot Slot::Object(ObjectId id)
{
    Slot s;
    s.state = State::Object;
    s.object = id;
    return s;
}

ValueList* AttributeValues::List(LONG caseQualifier, bool create)
{
    if (caseQualifier < 0) return &base;
    auto it = cases.find(caseQualifier);
    if (it != cases.end()) return &it->second;
    return create ? &cases[caseQualifier] : nullptr;
}

AttributeValues& SlotValues::Make(LONG slot)
{
    const auto at = static_cast<uint32_t>(slot);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.slot >= at; });
    if (it == entries_.end() || it->slot != at) it = entries_.insert(it, Entry{at, {}});
    return it->values;
}

void SlotValues::Erase(LONG slot)
{
    const auto at = static_cast<uint32_t>(slot);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.slot == at; }),
                   entries_.end());
}

AttributeValues& ObjectRecord::ValuesFor(LONG slot)
{
    return values.Make(slot);
}

namespace {

template <class Values, class F>
void ForEachList(Values& av, F&& f)
{
    f(LM_CASE_BASE, av.base);
    for (auto& [q, list] : av.cases) f(q, list);
}

bool HasSetValue(const ValueList& list)
{
    return std::any_of(list.begin(), list.end(), [](const Slot& s) { return s.IsSet(); });
}

/// Whether a list of the holder's slot still holds the object: its inverse side and its
/// ownership last while any listing does.
bool Lists(const ObjectRecord& holder, LONG slot, ObjectId value)
{
    bool found = false;
    if (AttributeValues* av = holder.Values(slot))
        ForEachList(*av, [&](LONG, const ValueList& list) {
            found = found || std::any_of(list.begin(), list.end(), [&](const Slot& s) {
                        return s.state == Slot::State::Object && s.object == value;
                    });
        });
    return found;
}

constexpr std::u16string_view kNoIdLeft = u"The database has issued its last object id";

/// DISP_E_BADINDEX when a write at index would grow the list by more than kMaxIndexGap holes.
HRESULT CheckReach(const ObjectRecord& o, LONG slot, LONG list, LONG index)
{
    AttributeValues* av = o.Values(slot);
    const ValueList* values = av ? av->List(list, false) : nullptr;
    const int64_t size = values ? static_cast<int64_t>(values->size()) : 0;
    if (index <= size + Store::kMaxIndexGap) return S_OK;
    return Fail(DISP_E_BADINDEX, u"Index " + ToUtf16(std::to_string(index)) + u" is too far past the end of " +
                                     o.cls->slots[static_cast<size_t>(slot)]->name + u" (" +
                                     ToUtf16(std::to_string(size)) + u" values)");
}

/// The object a list holds at a 1-based index, or 0.
ObjectId ObjectAt(const ObjectRecord& o, LONG slot, LONG list, LONG index)
{
    AttributeValues* av = o.Values(slot);
    const ValueList* values = av ? av->List(list, false) : nullptr;
    if (!values || index < 1 || static_cast<size_t>(index) > values->size()) return 0;
    const Slot& s = (*values)[static_cast<size_t>(index) - 1];
    return s.state == Slot::State::Object ? s.object : 0;
}

} // namespace

// ---- Store: objects ---------------------------------------------------------------------

Store::Store(std::shared_ptr<ClassLibrary> library) : library_(*library), libraryHold_(std::move(library))
{
    objects_.resize(1);
}

Store::~Store() = default;

const DrawnRules& Store::Drawn() const
{
    if (!drawn_) drawn_ = std::make_unique<DrawnRules>(*this);
    return *drawn_;
}

ObjectRecord& Store::LoadObject(ObjectId id, const ClassDef& cls)
{
    if (static_cast<size_t>(id) >= objects_.size()) objects_.resize(static_cast<size_t>(id) + 1);
    auto rec = std::make_unique<ObjectRecord>();
    rec->id = id;
    rec->cls = &cls;
    objects_[static_cast<size_t>(id)] = std::move(rec);
    if (id > highestId_) highestId_ = id;
    return *objects_[static_cast<size_t>(id)];
}

void Store::LoadValue(ObjectRecord& object, LONG slot, LONG caseQualifier, LONG index, Slot slotValue)
{
    const AttributeDef* def = object.cls->slots[static_cast<size_t>(slot)];
    ValueList* list = object.ValuesFor(slot).List(def->caseDependent ? caseQualifier : LM_CASE_BASE, true);
    if (index < 1) index = 1;
    if (static_cast<size_t>(index) > list->size()) list->resize(static_cast<size_t>(index));
    (*list)[static_cast<size_t>(index) - 1] = std::move(slotValue);
}

HRESULT Store::FinishLoad(std::u16string& problem)
{
    auto fail = [&](const ObjectRecord& o, const std::u16string& what) {
        problem = u"object " + ToUtf16(std::to_string(o.id)) + u": " + what;
        return E_FAIL;
    };
    for (auto& p : objects_) {
        if (!p) continue;
        ObjectRecord& o = *p;
        if (o.owner != 0) {
            ObjectRecord* owner = Find(o.owner);
            if (!owner) return fail(o, u"its owner " + ToUtf16(std::to_string(o.owner)) + u" does not exist");
            if (o.ownerSlot < 0 || static_cast<size_t>(o.ownerSlot) >= owner->cls->slots.size() ||
                !owner->cls->slots[static_cast<size_t>(o.ownerSlot)]->Owns())
                return fail(o, u"its owning attribute is not an owning attribute of its owner");
        }
        o.values.Fit();
        for (auto& entry : o.values) {
            const size_t slot = entry.slot;
            AttributeValues* av = &entry.values;
            std::u16string missing;
            ForEachList(*av, [&](LONG, ValueList& list) {
                list.shrink_to_fit(); // grown one row at a time
                for (const Slot& s : list)
                    if (s.state == Slot::State::Object && !Find(s.object) && missing.empty())
                        missing = ToUtf16(std::to_string(s.object));
            });
            if (!missing.empty())
                return fail(o, u"attribute " + o.cls->slots[slot]->name + u" names the missing object " + missing);
        }
    }
    for (auto& p : objects_)
        if (p) p->referrers.clear();
    depIndex_.clear();
    for (auto& p : objects_) {
        if (!p) continue;
        for (auto& entry : p->values) {
            const size_t slot = entry.slot;
            AttributeValues* av = &entry.values;
            ForEachList(*av, [&](LONG, ValueList& list) {
                for (const Slot& s : list)
                    if (s.state == Slot::State::Object) AddReferrer(s.object, p->id, static_cast<LONG>(slot));
            });
        }
        for (auto& [name, trig] : p->triggers)
            for (auto& [key, deps] : trig.keys)
                for (const Dependency& d : deps)
                    depIndex_[{d.object, d.slot, d.list}].push_back({p->id, name, key, d.index});
    }
    for (auto& p : objects_)
        if (p) p->referrers.shrink_to_fit(); // grown one referrer at a time
    objects_.shrink_to_fit();               // grown one id at a time
    RebuildDerived();
    changed_.clear();
    stateChanged_ = false;
    return S_OK;
}

ObjectRecord* Store::Find(ObjectId id) const
{
    if (id <= 0 || static_cast<size_t>(id) >= objects_.size()) return nullptr;
    return objects_[static_cast<size_t>(id)].get();
}

std::vector<ObjectId> Store::Instances(const ClassDef& cls) const
{
    std::vector<ObjectId> ids;
    for (const auto& o : objects_)
        if (o && o->cls->IsKindOf(cls)) ids.push_back(o->id);
    return ids;
}

ObjectId Store::CreateObject(const ClassDef& cls)
{
    Call call(*this);
    if (highestId_ >= kMaxObjectId) {
        Fail(E_OUTOFMEMORY, kNoIdLeft);
        return 0;
    }
    ObjectId id = highestId_ + 1;
    LoadObject(id, cls);
    stateChanged_ = true; // not undone: ids issued stay issued
    pendingConstructs_.push_back(id);
    pendingSet_.insert(id);
    if (Logging())
        Log([id](Store& s) {
            // Gone again: its construct is dropped; a store call in progress may still hold it.
            s.pendingSet_.erase(id);
            auto& record = s.objects_[static_cast<size_t>(id)];
            if (s.callDepth_ > 0 || s.settling_) s.graveyard_.push_back(std::move(record));
            else record.reset();
        });
    Changed(id);
    if (Logging()) announced_.insert(id); // made by the transaction: nothing to judge it as it was
    if (TransactionWrite* write = NoteWrite(id)) write->created = true; // undone with its entry
    return id;
}

ComPtr<LMObject> Store::Handle(ObjectId id)
{
    if (!Find(id)) return nullptr;
    return MakeObjectHandle(shared_from_this(), id);
}

HRESULT Store::SetClaimStatus(ObjectId id, LONG status)
{
    Call call(*this);
    ObjectRecord* o = Find(id);
    if (!o) return NoObject();
    NoteFieldWrite(id);
    if (Logging())
        Log([id, old = o->claimStatus](Store& s) {
            if (ObjectRecord* r = s.Find(id)) r->claimStatus = old;
        });
    o->claimStatus = status;
    Changed(id);
    if (listener_) listener_->ClaimStatusChanged(Handle(id).Get());
    return S_OK;
}

// ---- Brackets ---------------------------------------------------------------------------

void Store::BeginOperation() { ++opDepth_; }

void Store::EndOperation()
{
    int floor = opDepthAtHostCall_.empty() ? 0 : opDepthAtHostCall_.back();
    if (opDepth_ <= floor) return; // an End without its Begin in this host call
    if (--opDepth_ == 0) Settle(true);
}

void Store::BeginHostCall()
{
    opDepthAtHostCall_.push_back(opDepth_);
    ++hostDepth_;
}

void Store::EndHostCall()
{
    if (hostDepth_ == 0) return;
    bool closedBracket = opDepth_ > opDepthAtHostCall_.back();
    opDepth_ = opDepthAtHostCall_.back();
    opDepthAtHostCall_.pop_back();
    --hostDepth_;
    if (opDepth_ == 0 && (hostDepth_ == 0 || closedBracket)) Settle(true);
}

void Store::EndCall()
{
    if (--callDepth_ != 0) return;
    if (opDepth_ == 0) {
        // The keeper settles what a bracket or a host call changed, as it closes: a write made
        // outside both (a loader, a fixture's builder) waits for the next one, which it joins.
        if (hostDepth_ == 0) CloseHoles();
        DeliverConstructs(false);
    }
    DeliverNotedChanges();
    if (callDepth_ == 0 && !settling_) graveyard_.clear();
}

void Store::Settle(bool all)
{
    SettleKept();
    CloseHoles();
    DeliverConstructs(all);
    DeliverNotedChanges();
}

HRESULT Store::SetKeeper(std::shared_ptr<Keeper> keeper, std::u16string* problem)
{
    keeper_ = nullptr;
    keptAttributes_.assign(library_.Attributes().size() + 1, {});
    if (!keeper) return S_OK;
    for (const std::u16string& name : keeper->Kept()) {
        const auto& rules = library_.Rules();
        const auto rule = std::find_if(rules.begin(), rules.end(), [&](const BoundRule& r) { return r.code->Name() == name; });
        if (rule == rules.end()) {
            keptAttributes_.assign(library_.Attributes().size() + 1, {});
            if (problem) *problem = u"The keeper keeps the rule " + name + u", which the class library does not bind";
            return E_FAIL;
        }
        for (size_t i = 0; i < rule->reads.size(); ++i) {
            auto& classes = keptAttributes_[static_cast<size_t>(rule->reads[i]->ordinal)];
            if (std::find(classes.begin(), classes.end(), rule->readClasses[i]) == classes.end()) classes.push_back(rule->readClasses[i]);
        }
    }
    keeper_ = std::move(keeper);
    return S_OK;
}

void Store::NoteKept(ObjectId id, LONG slot)
{
    if (!keeper_) return;
    const ObjectRecord* o = Find(id);
    if (!o) return;
    const auto& classes = keptAttributes_[static_cast<size_t>(o->cls->slots[static_cast<size_t>(slot)]->ordinal)];
    for (const ClassDef* cls : classes) {
        if (!o->cls->IsKindOf(*cls)) continue;
        keptNoted_.push_back(id);
        if (Logging()) Log([](Store& s) { s.keptNoted_.pop_back(); });
        return;
    }
}

ObjectId Store::DerivedOwner(const ObjectRecord& o, const AttributeDef& def)
{
    // The value answered follows the attribute it is derived from: its read is recorded.
    if (!def.derivedOf.empty() && !recording_.empty())
        if (const LONG of = o.cls->FindSlot(def.derivedOf); of >= 0) ReadList(o, of, LM_CASE_BASE, 1);
    return PeekDerivedOwner(o, def);
}

ObjectId Store::PeekDerivedOwner(const ObjectRecord& o, const AttributeDef& def) const
{
    if (def.derivedOf.empty()) return o.owner;
    const LONG of = o.cls->FindSlot(def.derivedOf);
    if (of < 0) return 0;
    const AttributeValues* values = o.Values(of);
    const ValueList* list = values ? &values->base : nullptr;
    const ObjectRecord* held = list && !list->empty() && (*list)[0].state == Slot::State::Object ? Find((*list)[0].object) : nullptr;
    const ObjectRecord* owner = held ? Find(held->owner) : nullptr;
    if (!owner || held->deleting || owner->deleting) return 0;
    const ClassDef* cls = def.valueClass.empty() ? nullptr : library_.FindClass(def.valueClass);
    return !cls || owner->cls->IsKindOf(*cls) ? owner->id : 0;
}

void Store::SettleKept()
{
    if (!keeper_ || keeping_) return;
    struct Keeping {
        bool& on;
        explicit Keeping(bool& flag) : on(flag) { on = true; }
        ~Keeping() { on = false; }
        Keeping(const Keeping&) = delete;
        Keeping& operator=(const Keeping&) = delete;
    } keeping(keeping_);
    // What the keeper writes may concern it again (a sheet connector put on a stream): a second
    // round finds it settled. The bound stops a keeper that never settles.
    for (int round = 0; round < kKeeperRounds && !keptNoted_.empty(); ++round) {
        std::vector<ObjectId> noted = std::move(keptNoted_);
        keptNoted_.clear();
        if (Logging()) Log([noted](Store& s) { s.keptNoted_ = noted; });
        std::sort(noted.begin(), noted.end());
        noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
        keeper_->Settle(*this, noted);
    }
    if (keptNoted_.empty()) return;
    // A keeper still changing what it keeps after its rounds would leave the relation half kept:
    // the notes are dropped (logged, so a rollback has them back) and the call fails.
    std::vector<ObjectId> left = std::move(keptNoted_);
    keptNoted_.clear();
    if (Logging()) Log([left](Store& s) { s.keptNoted_ = left; });
    RefuseKept(E_FAIL, u"The object model's upkeep did not settle: the object " + ToUtf16(std::to_string(left.front())) +
                           u" still changed after " + ToUtf16(std::to_string(kKeeperRounds)) + u" rounds");
}

void Store::RefuseKept(HRESULT hr, std::u16string text)
{
    if (!keeperFailure_.empty()) return;
    keeperFailure_ = std::move(text);
    keeperFailureCode_ = FAILED(hr) ? hr : E_FAIL;
}

HRESULT Store::TakeKeeperFailure()
{
    if (keeperFailure_.empty()) return S_OK;
    const std::u16string text = std::exchange(keeperFailure_, {});
    return Fail(std::exchange(keeperFailureCode_, S_OK), text);
}

void Store::CloseHoles()
{
    auto holes = std::move(pendingHoles_);
    pendingHoles_.clear();
    if (Logging() && !holes.empty()) Log([holes](Store& s) { s.pendingHoles_.insert(holes.begin(), holes.end()); });
    for (const auto& hole : holes) {
        // Named, not bound: the lambdas below use them, and clang 14 cannot capture a binding.
        const auto holder = std::get<0>(hole);
        const auto slot = std::get<1>(hole);
        ObjectRecord* o = Find(holder);
        if (!o || !o->Values(slot)) continue;
        ForEachList(*o->Values(slot), [&](LONG q, ValueList& list) {
            // A long list's index knows where its holes are: the list moves from the first on.
            ListPositions* index = PositionsOf(holder, slot, q);
            std::optional<std::vector<size_t>> places = index ? index->Holes(list) : std::nullopt;
            if (index && !places) {
                listPositions_.erase({holder, slot, q});
                index = nullptr;
            }
            const size_t first = places ? (places->empty() ? list.size() : places->front())
                                        : static_cast<size_t>(std::find_if(list.begin(), list.end(), [](const Slot& s) {
                                              return s.closeLater;
                                          }) - list.begin());
            if (first == list.size()) return;
            // The holes closed are logged with their positions; the rest of the list is not.
            std::vector<std::pair<size_t, Slot>> closed;
            size_t kept = first;
            for (size_t i = first; i < list.size(); ++i) {
                if (list[i].closeLater) {
                    if (Logging()) closed.emplace_back(i, std::move(list[i]));
                } else {
                    if (kept != i) list[kept] = std::move(list[i]);
                    ++kept;
                }
            }
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
            if (index) {
                for (auto at = places->rbegin(); at != places->rend(); ++at) index->Erased(*at);
                index->HolesClosed();
            }
            if (!closed.empty())
                Log([holder, slot, q, closed = std::move(closed)](Store& s) mutable {
                    ValueList* l = s.ListAt(holder, slot, q);
                    if (!l) return;
                    ValueList merged;
                    merged.reserve(l->size() + closed.size());
                    size_t from = 0, c = 0;
                    for (size_t at = 0; at < l->size() + closed.size(); ++at) {
                        if (c < closed.size() && closed[c].first == at) merged.push_back(std::move(closed[c++].second));
                        else merged.push_back(std::move((*l)[from++]));
                    }
                    *l = std::move(merged);
                });
            NoteChanged(holder, slot, q, 0); // the count and every later position changed
        });
    }
}

void Store::NoteOwnerGiven(ObjectId id)
{
    if (pendingSet_.count(id)) ready_.push_back(id);
}

void Store::DeliverConstruct(ObjectId id)
{
    pendingSet_.erase(id);
    if (listener_) listener_->ObjectCreated(Handle(id).Get());
}

void Store::DeliverConstructs(bool all)
{
    if (settling_) return; // the outer delivery loop picks up what handlers add
    settling_ = true;
    ++callDepth_;
    // Handlers may create objects and give owners while they are told: loop until quiet.
    while (all ? !pendingSet_.empty() : !ready_.empty()) {
        std::vector<ObjectId> list;
        if (all) {
            list = std::move(pendingConstructs_);
            pendingConstructs_.clear();
        } else {
            list = std::move(ready_);
            std::sort(list.begin(), list.end()); // ids ascend with creation: tell in creation order
            list.erase(std::unique(list.begin(), list.end()), list.end());
        }
        ready_.clear();
        for (ObjectId id : list) {
            if (!pendingSet_.count(id)) continue; // told already, or a stale entry
            ObjectRecord* o = Find(id);
            if (!o) {
                pendingSet_.erase(id); // deleted meanwhile: dropped
                if (Logging())
                    Log([id](Store& s) { // the deletion undone: its construct is pending again
                        s.pendingSet_.insert(id);
                        s.pendingConstructs_.push_back(id);
                        ObjectRecord* r = s.Find(id);
                        if (r && r->owner != 0) s.ready_.push_back(id);
                    });
                continue;
            }
            if (all || o->owner != 0) DeliverConstruct(id);
        }
    }
    if (pendingSet_.empty()) {
        pendingConstructs_.clear();
    } else if (pendingConstructs_.size() > 2 * pendingSet_.size() + 64) {
        std::erase_if(pendingConstructs_, [&](ObjectId id) { return !pendingSet_.count(id); });
    }
    --callDepth_;
    settling_ = false;
}

// ---- Values -----------------------------------------------------------------------------

const ValueList* Store::ReadList(const ObjectRecord& o, LONG slot, LONG caseQualifier, LONG index, LONG* listOut)
{
    const AttributeDef* def = o.cls->slots[static_cast<size_t>(slot)];
    AttributeValues* av = o.Values(slot);
    LONG list = LM_CASE_BASE;
    const ValueList* answer = av ? &av->base : nullptr;
    if (def->caseDependent && caseQualifier >= 0) {
        // A case read depends on the case's list, and on the base list when it falls back.
        if (!recording_.empty()) Record(o.id, slot, caseQualifier, index);
        const ValueList* c = av ? av->List(caseQualifier, false) : nullptr;
        if (c && HasSetValue(*c)) {
            answer = c;
            list = caseQualifier;
        }
    }
    if (list == LM_CASE_BASE && !recording_.empty()) Record(o.id, slot, LM_CASE_BASE, index);
    if (listOut) *listOut = list;
    return answer;
}

void Store::AddReferrer(ObjectId target, ObjectId holder, LONG slot)
{
    if (!Find(target)) return;
    WillChange(target); // now listed by another object: told as it was
    ObjectRecord* t = Find(target);
    t->referrers.emplace_back(holder, slot);
    if (Logging())
        Log([target](Store& s) {
            ObjectRecord* r = s.Find(target);
            if (r && !r->referrers.empty()) r->referrers.pop_back();
        });
}

void Store::RemoveReferrer(ObjectId target, ObjectId holder, LONG slot)
{
    if (!Find(target)) return;
    WillChange(target);
    ObjectRecord* t = Find(target);
    auto it = std::find(t->referrers.begin(), t->referrers.end(), std::make_pair(holder, slot));
    if (it == t->referrers.end()) return;
    if (Logging())
        Log([target, holder, slot, at = static_cast<size_t>(it - t->referrers.begin())](Store& s) {
            ObjectRecord* r = s.Find(target);
            if (r) r->referrers.insert(r->referrers.begin() + static_cast<std::ptrdiff_t>(std::min(at, r->referrers.size())),
                                       std::make_pair(holder, slot));
        });
    t->referrers.erase(it);
}

bool Store::WouldCycle(const ObjectRecord& holder, ObjectId value) const
{
    for (const ObjectRecord* o = &holder; o; o = Find(o->owner))
        if (o->id == value) return true;
    return false;
}

void Store::TakeValue(ObjectRecord& holder, LONG slot, ObjectId value)
{
    const AttributeDef* def = holder.cls->slots[static_cast<size_t>(slot)];
    ObjectRecord* v = Find(value);
    if (!v || !def->Owns() || WouldCycle(holder, value)) return;
    if (v->owner == holder.id && v->ownerSlot == slot) return;
    if (def->ownership == Ownership::Container && v->owner != 0) return;
    // Taken from another owner: it leaves where it was, which is judged as it was.
    if (v->owner != 0 && v->owner != holder.id) {
        NoteFieldWrite(value);
        v = Find(value);
    }
    // Moving between single-valued slots of one owner (status roles) leaves it in one slot.
    if (v->owner == holder.id && v->ownerSlot >= 0) {
        const AttributeDef* old = holder.cls->slots[static_cast<size_t>(v->ownerSlot)];
        const LONG oldSlot = v->ownerSlot;
        if (!old->many && holder.Values(oldSlot)) {
            ForEachList(*holder.Values(oldSlot), [&](LONG q, ValueList& list) {
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i].state == Slot::State::Object && list[i].object == value) {
                        Slot& s = EditSlot(holder, oldSlot, q, list, i);
                        s.state = Slot::State::Unset;
                        s.object = 0;
                        RemoveReferrer(value, holder.id, oldSlot);
                        NoteChanged(holder.id, oldSlot, q, 1);
                    }
            });
        }
    }
    SetOwner(*v, holder.id, slot);
    Changed(value);
    NoteOwnerGiven(value);
}

void Store::ReleaseValue(ObjectRecord& holder, LONG slot, ObjectId value, bool deleteUnlessListed, bool transfer)
{
    ObjectRecord* v = Find(value);
    if (!v || v->owner != holder.id || v->ownerSlot != slot) return;
    SetOwner(*v, 0, -1);
    Changed(value);
    if (transfer) {
        // Another parts or container attribute that lists it takes it over.
        for (const auto& [h, s] : v->referrers) {
            ObjectRecord* other = Find(h);
            if (other && other->cls->slots[static_cast<size_t>(s)]->Owns() && !WouldCycle(*other, value)) {
                SetOwner(*v, h, s);
                NoteOwnerGiven(value);
                return;
            }
        }
    }
    if (deleteUnlessListed && holder.cls->slots[static_cast<size_t>(slot)]->ownership == Ownership::Parts)
        DeleteRecord(*v);
}

void Store::RemoveFromList(ObjectRecord& holder, LONG slot, ObjectId value, bool closeNow)
{
    AttributeValues* av = holder.Values(slot);
    if (!av) return;
    bool many = holder.cls->slots[static_cast<size_t>(slot)]->many;
    bool touched = false;
    // A holder being deleted goes with all its values: keys that read them are not fired.
    auto note = [&](LONG q, LONG index) {
        if (!holder.deleting) NoteChanged(holder.id, slot, q, index);
    };
    const std::vector<std::vector<size_t>> places = PlacesOf(holder, slot, *av, value);
    size_t list = 0;
    ForEachList(*av, [&](LONG q, ValueList& values) {
        ListPositions* index = PositionsOf(holder.id, slot, q);
        size_t erased = 0; // positions found before an erasure move down
        for (size_t at : places[list]) {
            const size_t i = at - erased;
            touched = true;
            RemoveReferrer(value, holder.id, slot);
            if (many && closeNow) {
                EraseSlots(holder, slot, q, values, i, i + 1);
                note(q, 0); // later positions move down
                ++erased;
                continue;
            }
            note(q, static_cast<LONG>(i) + 1);
            Slot& s = EditSlot(holder, slot, q, values, i);
            s.state = Slot::State::Unset;
            s.object = 0;
            if (many) {
                s.closeLater = true;
                AddPendingHole(holder.id, slot);
                if (index) index->HoleMade(i);
            }
        }
        ++list;
    });
    if (touched) Changed(holder.id);
}

std::vector<std::vector<size_t>> Store::PlacesOf(const ObjectRecord& holder, LONG slot, AttributeValues& av, ObjectId value)
{
    std::vector<std::vector<size_t>> places;
    size_t found = 0;
    bool fresh = true; // every index used was made now, so it missed nothing
    ForEachList(av, [&](LONG q, ValueList& list) {
        places.emplace_back();
        auto& index = listPositions_[{holder.id, slot, q}];
        if (!index && list.size() < ListPositions::kMinSize) {
            listPositions_.erase({holder.id, slot, q});
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].state == Slot::State::Object && list[i].object == value) places.back().push_back(i);
        } else {
            std::optional<std::vector<size_t>> at = index ? index->Find(list, value) : std::nullopt;
            if (!at) {
                index = std::make_unique<ListPositions>(list);
                at = index->Find(list, value);
            } else {
                fresh = false;
            }
            places.back() = std::move(*at);
        }
        found += places.back().size();
    });
    // An index misses a value written over an indexed position since it was made: the holder's
    // referrers count every listing, so a shortfall makes the indexes again.
    const ObjectRecord* v = Find(value);
    const auto listings = v ? std::count(v->referrers.begin(), v->referrers.end(), std::make_pair(holder.id, slot)) : 0;
    if (fresh || static_cast<size_t>(listings) == found) return places;
    ForEachList(av, [&](LONG q, ValueList&) { listPositions_.erase({holder.id, slot, q}); });
    return PlacesOf(holder, slot, av, value); // with indexes made now

}

ListPositions* Store::PositionsOf(ObjectId holder, LONG slot, LONG list) const
{
    auto it = listPositions_.find({holder, slot, list});
    return it == listPositions_.end() ? nullptr : it->second.get();
}

void Store::DropPositions(ObjectId holder)
{
    listPositions_.erase(listPositions_.lower_bound({holder, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min()}),
                         listPositions_.lower_bound({holder + 1, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min()}));
}

void Store::InverseAdd(ObjectRecord& holder, LONG slot, ObjectId value)
{
    const AttributeDef* def = holder.cls->slots[static_cast<size_t>(slot)];
    ObjectRecord* v = Find(value);
    if (def->inverse.empty() || !v) return;
    LONG islot = v->cls->FindSlot(def->inverse);
    if (islot < 0 || !v->cls->slots[static_cast<size_t>(islot)]->IsObject()) return;
    const AttributeDef* idef = v->cls->slots[static_cast<size_t>(islot)];
    std::pair<ObjectId, LONG> letGo{0, -1}; ///< a one-to-one partner's former partner and its side
    ValueList& list = EditList(*v, islot, LM_CASE_BASE);
    if (idef->many) {
        for (const Slot& s : list)
            if (s.state == Slot::State::Object && s.object == holder.id) return;
        GrowList(*v, islot, LM_CASE_BASE, list, list.size() + 1); // undone by cutting back: nothing copied
        list.back() = Slot::Object(holder.id);
        NoteChanged(v->id, islot, LM_CASE_BASE, static_cast<LONG>(list.size()));
    } else {
        GrowList(*v, islot, LM_CASE_BASE, list, 1);
        ObjectId old = list[0].state == Slot::State::Object ? list[0].object : 0;
        if (old == holder.id) return;
        EditSlot(*v, islot, LM_CASE_BASE, list, 0) = Slot::Object(holder.id);
        NoteChanged(v->id, islot, LM_CASE_BASE, 1);
        if (old) {
            RemoveReferrer(old, v->id, islot);
            // The old partner's side loses v (a hole until the bracket closes).
            if (ObjectRecord* o = Find(old)) {
                LONG back = o->cls->FindSlot(idef->inverse);
                if (back >= 0) {
                    RemoveFromList(*o, back, v->id, false);
                    letGo = {old, back};
                }
            }
        }
    }
    const ObjectId vid = v->id;
    AddReferrer(holder.id, vid, islot);
    TakeValue(*v, islot, holder.id);
    Changed(vid);
    NotifyModified(vid, islot, LM_CASE_BASE);
    // The former partner let go as any other side kept in step: its listeners hear it.
    if (const ObjectRecord* o = letGo.first ? Find(letGo.first) : nullptr; o && !o->deleting)
        NotifyModified(letGo.first, letGo.second, LM_CASE_BASE);
}

void Store::InverseRemove(ObjectRecord& holder, LONG slot, ObjectId value)
{
    const AttributeDef* def = holder.cls->slots[static_cast<size_t>(slot)];
    ObjectRecord* v = Find(value);
    if (def->inverse.empty() || !v || v->deleting) return;
    LONG islot = v->cls->FindSlot(def->inverse);
    if (islot < 0) return;
    // Two lists of the holder may keep one inverse (a pipe's Terminators and Fittings, both an
    // item's Pipes): the other side lasts while either lists the value.
    const std::u16string inverse = FoldName(def->inverse);
    for (size_t other = 0; other < holder.cls->slots.size(); ++other)
        if (static_cast<LONG>(other) != slot && !holder.cls->slots[other]->inverse.empty() &&
            FoldName(holder.cls->slots[other]->inverse) == inverse && Lists(holder, static_cast<LONG>(other), value))
            return;
    RemoveFromList(*v, islot, holder.id, false);
    // An owning side (LabelSymbols) that no longer lists the holder no longer owns it.
    ReleaseValue(*v, islot, holder.id, false, true);
    NotifyModified(v->id, islot, LM_CASE_BASE);
}

HRESULT Store::PutValue(ObjectId id, LONG slot, LONG caseQualifier, LONG index, Slot value)
{
    Call call(*this);
    ObjectRecord* rec = Find(id);
    if (!rec) return NoObject();
    const AttributeDef* def = rec->cls->slots[static_cast<size_t>(slot)];
    if (value.state == Slot::State::Unset) return UnsetValue(id, slot, caseQualifier, index);
    if (def->ownerDerived) return Fail(E_ACCESSDENIED, u"The attribute " + def->name + u" is derived and cannot be written");
    if (def->IsObject() != (value.state == Slot::State::Object) &&
        !(value.state == Slot::State::Value && value.value.vt == VT_NULL))
        return Fail(DISP_E_TYPEMISMATCH, u"The value does not suit the attribute " + def->name);
    if (value.state == Slot::State::Value)
        if (HRESULT hr = Keepable(id, u"attribute " + def->name, value.value); FAILED(hr)) return hr;
    if (value.state == Slot::State::Object) {
        const ObjectRecord* target = Find(value.object);
        if (!target) return NoObject();
        // The loader refuses such a value: taken in, it would make the plant unreadable.
        if (!library_.Admits(*def, *target->cls))
            return Fail(DISP_E_TYPEMISMATCH, u"object " + ToUtf16(std::to_string(id)) + u", attribute " + def->name +
                                                 u": object " + ToUtf16(std::to_string(value.object)) + u" is a " +
                                                 target->cls->name + u", not a " + def->valueClass);
        if (def->Owns() && WouldCycle(*rec, value.object))
            return Fail(E_INVALIDARG, u"An object cannot own itself or its owner");
    }
    if (!def->many || index < 1) index = 1;
    LONG list = def->caseDependent ? caseQualifier : LM_CASE_BASE;
    if (HRESULT hr = CheckReach(*rec, slot, list, index); FAILED(hr)) return hr;
    const ObjectId gainedOrLost[] = {ObjectAt(*rec, slot, list, index), value.object};
    NoteValueWrite(id, slot, gainedOrLost);
    rec = Find(id); // the listener told of the write only reads, but a record is found afresh
    ValueList& values = EditList(*rec, slot, list);
    GrowList(*rec, slot, list, values, static_cast<size_t>(index));
    const Slot& current = values[static_cast<size_t>(index) - 1];
    ObjectId old = current.state == Slot::State::Object ? current.object : 0;
    if (old != 0 && old == value.object) return S_OK;
    Slot& s = EditSlot(*rec, slot, list, values, static_cast<size_t>(index) - 1);
    s.state = value.state;
    s.value = std::move(value.value);
    s.object = value.object;
    s.closeLater = false;
    if (value.meta) s.meta = std::move(value.meta);
    Changed(id);
    const bool oldListed = old && Lists(*rec, slot, old);
    if (old) {
        RemoveReferrer(old, id, slot);
        if (!oldListed) InverseRemove(*rec, slot, old);
    }
    if (value.object) {
        AddReferrer(value.object, id, slot);
        TakeValue(*rec, slot, value.object);
        InverseAdd(*rec, slot, value.object);
    }
    if (old && !oldListed) ReleaseValue(*rec, slot, old, !def->many, true);
    NameByTag(id, slot);
    NotifyModified(id, slot, caseQualifier);
    FireTriggers(id, slot, list, index);
    return S_OK;
}

HRESULT Store::UnsetValue(ObjectId id, LONG slot, LONG caseQualifier, LONG index)
{
    Call call(*this);
    ObjectRecord* rec = Find(id);
    if (!rec) return NoObject();
    const AttributeDef* def = rec->cls->slots[static_cast<size_t>(slot)];
    if (!def->many || index < 1) index = 1;
    LONG list = def->caseDependent ? caseQualifier : LM_CASE_BASE;
    AttributeValues* av = rec->Values(slot);
    ValueList* values = av ? av->List(list, false) : nullptr;
    if (!values || static_cast<size_t>(index) > values->size()) return S_OK;
    if (!(*values)[static_cast<size_t>(index) - 1].IsSet()) return S_OK;
    const ObjectId lost[] = {ObjectAt(*rec, slot, list, index)};
    NoteValueWrite(id, slot, lost);
    Slot& s = EditSlot(*rec, slot, list, *values, static_cast<size_t>(index) - 1);
    ObjectId old = s.state == Slot::State::Object ? s.object : 0;
    s.state = Slot::State::Unset;
    s.value.Clear();
    s.object = 0;
    Changed(id);
    if (old) {
        RemoveReferrer(old, id, slot);
        if (!Lists(*rec, slot, old)) {
            InverseRemove(*rec, slot, old);
            ReleaseValue(*rec, slot, old, !def->many, true);
        }
    }
    NameByTag(id, slot);
    NotifyModified(id, slot, caseQualifier);
    FireTriggers(id, slot, list, index);
    return S_OK;
}

HRESULT Store::RemoveValues(ObjectId id, LONG slot, LONG caseQualifier, LONG index, LONG count)
{
    Call call(*this);
    ObjectRecord* rec = Find(id);
    if (!rec) return NoObject();
    const AttributeDef* def = rec->cls->slots[static_cast<size_t>(slot)];
    if (!def->many || index < 1) index = 1;
    if (count < 1) return S_OK;
    LONG list = def->caseDependent ? caseQualifier : LM_CASE_BASE;
    AttributeValues* av = rec->Values(slot);
    ValueList* values = av ? av->List(list, false) : nullptr;
    if (!values || static_cast<size_t>(index) > values->size()) return S_OK;
    size_t first = static_cast<size_t>(index) - 1;
    size_t last = std::min(values->size(), first + static_cast<size_t>(count));
    std::vector<ObjectId> removed;
    for (size_t i = first; i < last; ++i)
        if ((*values)[i].state == Slot::State::Object) removed.push_back((*values)[i].object);
    NoteValueWrite(id, slot, removed);
    if (def->many) {
        EraseSlots(*rec, slot, list, *values, first, last);
    } else {
        Slot& s = EditSlot(*rec, slot, list, *values, 0);
        s.state = Slot::State::Unset;
        s.value.Clear();
        s.object = 0;
    }
    Changed(id);
    for (ObjectId old : removed) RemoveReferrer(old, id, slot);
    for (auto it = removed.begin(); it != removed.end(); ++it) {
        const ObjectId old = *it;
        if (std::find(removed.begin(), it, old) != it || Lists(*rec, slot, old)) continue;
        InverseRemove(*rec, slot, old);
        // Ended, not deleted; a parts or container list that lists it takes it over.
        ReleaseValue(*rec, slot, old, false, true);
    }
    NameByTag(id, slot);
    NotifyModified(id, slot, caseQualifier);
    FireTriggers(id, slot, list, 0);
    return S_OK;
}

HRESULT Store::AddObjectValue(ObjectId id, LONG slot, LONG caseQualifier, ObjectId value)
{
    Call call(*this);
    ObjectRecord* rec = Find(id);
    if (!rec) return NoObject();
    const AttributeDef* def = rec->cls->slots[static_cast<size_t>(slot)];
    LONG index = 1;
    if (def->many) {
        AttributeValues* av = rec->Values(slot);
        ValueList* values = av ? av->List(def->caseDependent ? caseQualifier : LM_CASE_BASE, false) : nullptr;
        index = values ? static_cast<LONG>(values->size()) + 1 : 1;
    }
    return PutValue(id, slot, caseQualifier, index, Slot::Object(value));
}

HRESULT Store::RemoveObjectValue(ObjectId id, LONG slot, LONG caseQualifier, ObjectId value)
{
    Call call(*this);
    ObjectRecord* rec = Find(id);
    if (!rec) return NoObject();
    const AttributeDef* def = rec->cls->slots[static_cast<size_t>(slot)];
    AttributeValues* av = rec->Values(slot);
    ValueList* values = av ? av->List(def->caseDependent ? caseQualifier : LM_CASE_BASE, false) : nullptr;
    if (!values) return S_OK;
    for (size_t i = 0; i < values->size(); ++i)
        if ((*values)[i].state == Slot::State::Object && (*values)[i].object == value)
            return RemoveValues(id, slot, caseQualifier, static_cast<LONG>(i) + 1, 1);
    return S_OK;
}

HRESULT Store::UpdateMeta(ObjectId id, LONG slot, LONG caseQualifier, LONG index, const std::function<void(SlotMeta&)>& f)
{
    Call call(*this);
    ObjectRecord* rec = Find(id);
    if (!rec) return NoObject();
    const AttributeDef* def = rec->cls->slots[static_cast<size_t>(slot)];
    if (!def->many || index < 1) index = 1;
    LONG list = def->caseDependent ? caseQualifier : LM_CASE_BASE;
    if (HRESULT hr = CheckReach(*rec, slot, list, index); FAILED(hr)) return hr;
    NoteValueWrite(id, slot, {});
    ValueList& values = EditList(*rec, slot, list);
    GrowList(*rec, slot, list, values, static_cast<size_t>(index));
    f(EditSlot(*rec, slot, list, values, static_cast<size_t>(index) - 1).Meta());
    Changed(id);
    NotifyModified(id, slot, caseQualifier);
    FireTriggers(id, slot, list, index);
    return S_OK;
}

void Store::NotifyModified(ObjectId id, LONG slot, LONG caseQualifier)
{
    // An object whose construct is pending is announced whole by it; a "modified" before it
    // would tell listeners of an object they have not heard of.
    if (!listener_ || !Find(id) || pendingSet_.count(id)) return;
    ComPtr<LMAttribute> attribute = MakeAttributeHandle(shared_from_this(), id, slot, caseQualifier);
    listener_->AttributeModified(Handle(id).Get(), attribute.Get());
}

// ---- Deletion, detaching, copying ------------------------------------------------------------

HRESULT Store::Delete(ObjectId id)
{
    Call call(*this);
    if (!Find(id)) return NoObject();
    NoteDeleted(id); // judged whole, before its parts and handlers go
    ObjectRecord* rec = Find(id);
    if (!rec) return NoObject();
    return DeleteRecord(*rec);
}

HRESULT Store::DeleteRecord(ObjectRecord& o)
{
    if (o.deleting) return S_OK;
    ObjectId id = o.id;
    WillChange(id);
    if (Logging())
        Log([id](Store& s) {
            if (ObjectRecord* r = s.Find(id)) r->deleting = false;
        });
    o.deleting = true;
    Changed(id);
    NoteDeleted(id);
    if (listener_) listener_->AboutToDelete(Handle(id).Get());
    ObjectRecord* rec = Find(id);
    if (!rec) return S_OK;
    // Owned parts go first, the same way.
    std::vector<ObjectId> parts;
    for (auto& entry : rec->values) {
        const size_t slot = entry.slot;
        AttributeValues* av = &entry.values;
        if (!rec->cls->slots[slot]->Owns()) continue;
        ForEachList(*av, [&](LONG, ValueList& list) {
            for (const Slot& s : list)
                if (s.state == Slot::State::Object) parts.push_back(s.object);
        });
    }
    for (ObjectId p : parts) {
        ObjectRecord* part = Find(p);
        if (part && part->owner == id) DeleteRecord(*part);
    }
    Dispose(id);
    return S_OK;
}

void Store::Dispose(ObjectId id)
{
    ObjectRecord* rec = Find(id);
    if (!rec) return;
    // Leave every list: the owner's gap closes now, every other list keeps a hole for now.
    auto referrers = rec->referrers;
    std::sort(referrers.begin(), referrers.end());
    referrers.erase(std::unique(referrers.begin(), referrers.end()), referrers.end());
    // A holder that stays and held the object in a single value (a reference, a one-to-one tie,
    // a single part) is itself changed: it hears so once the object is gone. A list is not told:
    // the object's own "about to be deleted" says that it leaves, and the hole closes later.
    std::vector<std::pair<ObjectId, LONG>> emptied;
    for (const auto& [h, s] : referrers) {
        ObjectRecord* holder = Find(h);
        if (!holder) continue;
        RemoveFromList(*holder, s, id, h == rec->owner && s == rec->ownerSlot);
        if (!holder->deleting && !holder->cls->slots[static_cast<size_t>(s)]->many) emptied.emplace_back(h, s);
    }
    // Its own references stop counting for their targets.
    for (auto& entry : rec->values) {
        const size_t slot = entry.slot;
        AttributeValues* av = &entry.values;
        ForEachList(*av, [&](LONG, ValueList& list) {
            for (const Slot& s : list)
                if (s.state == Slot::State::Object) {
                    RemoveReferrer(s.object, id, static_cast<LONG>(slot));
                    ObjectRecord* t = Find(s.object);
                    if (t && t->owner == id) SetOwner(*t, 0, -1);
                }
        });
    }
    for (auto& [name, trig] : rec->triggers)
        for (auto& [key, deps] : trig.keys)
            for (const Dependency& d : deps)
                EraseTriggerRefs({d.object, d.slot, d.list}, [&](const TriggerRef& r) { return r.owner == id; });
    Changed(id);
    NoteDerived(id);
    DropPositions(id);
    // Logged, the record waits in the undo log (a rollback puts it back); else in the graveyard
    // until the outermost store call ends.
    if (Logging()) LogDisposed(std::move(objects_[static_cast<size_t>(id)]));
    else graveyard_.push_back(std::move(objects_[static_cast<size_t>(id)]));
    for (const auto& [h, s] : emptied)
        if (const ObjectRecord* holder = Find(h); holder && !holder->deleting) NotifyModified(h, s, LM_CASE_BASE);
}

HRESULT Store::Detach(ObjectId id)
{
    Call call(*this);
    ObjectRecord* rec = Find(id);
    if (!rec) return NoObject();
    ObjectRecord* owner = Find(rec->owner);
    if (!owner) return S_OK;
    NoteFieldWrite(id);
    rec = Find(id);
    owner = Find(rec->owner);
    LONG slot = rec->ownerSlot;
    SetOwner(*rec, 0, -1);
    Changed(id);
    RemoveFromList(*owner, slot, id, true);
    InverseRemove(*owner, slot, id);
    NotifyModified(owner->id, slot, LM_CASE_BASE);
    return S_OK;
}

HRESULT Store::Copy(ObjectId id, ObjectId* copy)
{
    if (!copy) return E_POINTER;
    *copy = 0;
    std::vector<ObjectId> copies;
    const ObjectId sources[] = {id};
    HRESULT hr = CopyAll(sources, copies);
    if (SUCCEEDED(hr)) *copy = copies.front();
    return hr;
}

HRESULT Store::CopyAll(std::span<const ObjectId> sources, std::vector<ObjectId>& copies)
{
    Call call(*this);
    copies.clear();
    for (ObjectId id : sources)
        if (!Find(id)) return NoObject();
    // Every copy is made before any is filled, so that a reference finds its target's copy
    // whatever the order; the values take effect once all are written, so that an inverse kept
    // in step finds its other side already copied rather than overwritten after.
    CopySet set;
    copies.reserve(sources.size());
    for (ObjectId id : sources) {
        const ObjectId made = MakeCopy(*Find(id), set);
        if (!made) {
            // No id left part way: no half copy stays behind.
            for (const auto& m : set.made)
                if (ObjectRecord* r = Find(m.second)) DeleteRecord(*r);
            copies.clear();
            return Fail(E_OUTOFMEMORY, kNoIdLeft);
        }
        copies.push_back(made);
    }
    for (const auto& [source, made] : set.made) FillCopy(*Find(source), made, set);
    TakeCopiedValues(set);
    return S_OK;
}

ObjectId Store::MakeCopy(const ObjectRecord& src, CopySet& set)
{
    if (ObjectId made = set.CopyOf(src.id)) return made;
    const ObjectId source = src.id;
    ObjectId nid = CreateObject(*src.cls);
    if (!nid) return 0;
    set.made.emplace_back(source, nid);
    set.copyOf.emplace(source, nid);
    WillChangeName(nid);
    const ObjectRecord& from = *Find(source); // found again: making a record may move the table
    Find(nid)->name = from.name;
    // The marked parts, in the order of the slots and their lists, each after its holder.
    std::vector<ObjectId> parts;
    for (const auto& entry : from.values) {
        if (!from.cls->slots[entry.slot]->copyValues) continue;
        ForEachList(entry.values, [&](LONG, const ValueList& list) {
            for (const Slot& s : list)
                if (s.state == Slot::State::Object && Find(s.object)) parts.push_back(s.object);
        });
    }
    for (ObjectId part : parts)
        if (!MakeCopy(*Find(part), set)) return 0;
    return nid;
}

bool Store::CopySharesValue(const AttributeDef& def)
{
    if (def.ownerDerived || def.copyEmpty || def.copyTie || def.copyValues) return false;
    // LabelSymbols, Fittings: the copy request copies those parts itself. The many side of an
    // inverse pair: a copied symbol is not one more drawing of its item's other drawings.
    return !def.IsObject() || (def.ownership != Ownership::Parts && (def.inverse.empty() || !def.many));
}

std::vector<Store::SharedTie> Store::SharedTies() const
{
    std::vector<SharedTie> shared;
    ForEachObject([&](const ObjectRecord& o) {
        for (size_t i = 0; i < o.referrers.size(); ++i) {
            const ObjectRecord* holder = Find(o.referrers[i].first);
            const AttributeDef* tie = holder ? holder->cls->slots[static_cast<size_t>(o.referrers[i].second)] : nullptr;
            if (!tie || !tie->copyTie) continue;
            for (size_t j = 0; j < i; ++j) {
                const ObjectRecord* other = Find(o.referrers[j].first);
                if (other && other->id != holder->id && other->cls->slots[static_cast<size_t>(o.referrers[j].second)] == tie) {
                    shared.push_back({o.id, tie, other->id, holder->id});
                    break;
                }
            }
        }
    });
    return shared;
}

void Store::FillCopy(const ObjectRecord& src, ObjectId nid, const CopySet& set)
{
    for (const auto& entry : src.values) {
        const LONG slot = static_cast<LONG>(entry.slot);
        const AttributeDef* def = src.cls->slots[entry.slot];
        // A value the copy makes anew, and a tie, point within the copy; a shared value keeps
        // its target when the copy leaves it out.
        const bool shared = CopySharesValue(*def);
        if (!shared && !def->copyValues && !def->copyTie) continue;
        // Copy the lists position by position (holes and metadata kept); a tie to an object
        // outside the copy leaves the list (closeLater marks it here: a copy closes no holes of
        // its own).
        AttributeValues copyValues = {};
        copyValues.base = entry.values.base;
        copyValues.cases = entry.values.cases;
        bool kept = false;
        ForEachList(copyValues, [&](LONG, ValueList& list) {
            bool untied = false;
            for (Slot& s : list) {
                s.closeLater = false;
                if (s.state != Slot::State::Object) continue;
                const ObjectRecord* target = Find(s.object);
                ObjectId to = target ? set.CopyOf(s.object) : 0;
                if (!to && target && shared) to = s.object;
                if (to) {
                    s.object = to;
                    continue;
                }
                s.state = Slot::State::Unset;
                s.object = 0;
                s.closeLater = target != nullptr;
                untied = untied || s.closeLater;
            }
            if (untied)
                list.erase(std::remove_if(list.begin(), list.end(), [](const Slot& s) { return s.closeLater; }), list.end());
            kept = kept || !list.empty();
        });
        if (!kept) continue;
        // A new object: the slot was never written, and a rollback forgets it again.
        if (Logging())
            Log([nid, slot](Store& s) {
                if (ObjectRecord* r = s.Find(nid)) r->values.Erase(slot);
            });
        ObjectRecord* dst = Find(nid);
        dst->values.Make(slot) = std::move(copyValues);
        NoteIndexedWrite(*dst, slot);
    }
}

void Store::TakeCopiedValues(const CopySet& set)
{
    // Every copy's values are read before any takes effect: the inverse kept in step writes the
    // other side of a pair, which may be a copy too, and its value would then count twice.
    struct Value {
        ObjectId holder;
        LONG slot;
        ObjectId object;
    };
    std::vector<Value> values;
    for (const auto& m : set.made)
        for (auto& entry : Find(m.second)->values)
            ForEachList(entry.values, [&](LONG, const ValueList& list) {
                for (const Slot& s : list)
                    if (s.state == Slot::State::Object)
                        values.push_back({m.second, static_cast<LONG>(entry.slot), s.object});
            });
    for (const Value& v : values) {
        AddReferrer(v.object, v.holder, v.slot);
        TakeValue(*Find(v.holder), v.slot, v.object);
        InverseAdd(*Find(v.holder), v.slot, v.object);
    }
}

} // namespace objectdb
