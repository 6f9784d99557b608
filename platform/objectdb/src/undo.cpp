// The store's transactions: the undo log every write adds to while a mark is open, savepoints and
// rollback; the logged writes of value lists, owners and plain fields; and the dump that tests
// compare stores with.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <type_traits>
#include "handles.h"
#include "listpositions.h"
#include "win/winutf.h"

namespace objectdb {

/// The record of a deleted object, kept by the log until it commits: a rollback puts it back
/// under its id, with its values, parts and places as they were when it went.
class Store::DisposedRecord final : public UndoStep {
public:
    explicit DisposedRecord(std::unique_ptr<ObjectRecord> record) : record_(std::move(record)) {}
    void Undo(Store& store) override
    {
        // Read before the record moves away, since the id is also its place in the table.
        ObjectId id = record_->id;
        store.objects_[static_cast<size_t>(id)] = std::move(record_);
    }
    void Bury(std::vector<std::unique_ptr<ObjectRecord>>& graveyard) override
    {
        // Empty once Undo has put the record back in the table; otherwise the graveyard takes
        // ownership.
        if (record_) graveyard.push_back(std::move(record_));
    }

private:
    std::unique_ptr<ObjectRecord> record_;
};

// Takes over the record instead of letting it be freed. The step count rises as well, because
// DeliveredWritesChanged uses it to tell whether its kept answer is still good.
void Store::LogDisposed(std::unique_ptr<ObjectRecord> record)
{
    undo_.push_back(std::make_unique<DisposedRecord>(std::move(record)));
    ++stepsLogged_;
}

// ---- Marks ------------------------------------------------------------------------------

Store::Savepoint Store::Mark()
{
    // These fields are copied whole at each mark and restored by RollbackTo, so the writes to the
    // recording list, for one, need no undo steps of their own.
    MarkState m;
    m.steps = undo_.size();
    m.highestId = highestId_;
    m.stateChanged = stateChanged_;
    m.caseNames = caseNames_;
    m.recording = recording_;
    m.noted = noted_;
    marks_.push_back(std::move(m));
    // A savepoint is the depth of its mark, counted from 1, so 0 names none.
    return marks_.size();
}

// Undoes back to the mark and leaves that mark open, so it can be rolled back to again or
// released. With marks 1, 2 and 3 open, rolling back to 2 closes 3 and undoes the steps logged
// since 2 was made. A number that names no open mark is ignored.
void Store::RollbackTo(Savepoint mark)
{
    if (mark < 1 || mark > marks_.size()) return;
    marks_.resize(mark); // the marks made after it close
    const MarkState& m = marks_.back();
    undoing_ = true;
    while (undo_.size() > m.steps) {
        // Newest first, because a step relies on the state just after its own write: popping the
        // last entry of a list is right only when later entries are already gone. The step leaves
        // the log before it runs.
        std::unique_ptr<UndoStep> step = std::move(undo_.back());
        undo_.pop_back();
        step->Undo(*this);
    }
    undoing_ = false;
    listPositions_.clear(); // the undone writes moved positions behind their backs
    caseNames_ = m.caseNames;
    recording_ = m.recording;
    noted_ = m.noted; // the firings the undone writes gathered are dropped
    // Ids issued stay issued: the highest id is saved even when nothing else is.
    stateChanged_ = m.stateChanged || highestId_ != m.highestId;
}

// Closes the mark and those made after it and keeps their writes. With three marks open, releasing
// 2 leaves mark 1 and the whole undo log, so mark 1 can still undo those writes; releasing 1
// commits and empties the transaction's lists.
void Store::Release(Savepoint mark)
{
    if (mark < 1 || mark > marks_.size()) return;
    marks_.resize(mark - 1);
    if (!marks_.empty()) return; // the enclosing marks may still undo it
    // Committed. A record the log kept may still be in use by a store call in progress: it
    // waits in the graveyard for the outermost call's end, as any deleted record does.
    if (callDepth_ > 0 || settling_)
        for (auto& step : undo_) step->Bury(graveyard_);
    // Frees the kept records of deleted objects, except those just moved to the graveyard.
    undo_.clear();
    writes_.clear();
    writeIndex_.clear();
    announced_.clear();
    delivered_.clear();
    deliveredSlots_.clear();
    deliveredChange_ = false;
    deliveredAnswer_.reset();
}

void Store::Rollback(IssuedIds ids)
{
    if (marks_.empty()) return;
    // Both values are read first, because releasing mark 1 below destroys the mark that holds
    // them.
    const ObjectId highest = marks_.front().highestId;
    const bool stateChanged = marks_.front().stateChanged;
    RollbackTo(1);
    Release(1);
    if (ids == IssuedIds::StayIssued) return;
    // Every record made since is out of the table (the rollback took it out), so the table
    // shrinks back without losing one.
    highestId_ = highest;
    // Ids index the table directly and entry 0 counts too, so a highest id of 12 needs 13 entries.
    objects_.resize(static_cast<size_t>(highest) + 1);
    stateChanged_ = stateChanged;
}

// ---- Logged writes ----------------------------------------------------------------------

void Store::Changed(ObjectId id)
{
    // Logged only when the id is new to the set: undoing a second change must not remove the mark
    // that an earlier one left.
    if (changed_.insert(id).second && Logging()) Log([id](Store& s) { s.changed_.erase(id); });
}

// Tells the listener once per object until the outermost mark is released. The insertion is not
// logged, so after a rollback to an inner savepoint the same object is not announced again. It
// must come before the write itself, as the listener reads the object through its handle.
void Store::WillChange(ObjectId id)
{
    if (!Logging() || !announced_.insert(id).second) return;
    // Told before the object changes, so that it is judged as it was; the listener only reads.
    if (listener_)
        if (ComPtr<LMObject> handle = Handle(id)) listener_->WillWrite(handle.Get());
}

// Finds or adds the object's entry in the write set. Null means there is nothing to note there: no
// such object, no logging, or a write made by a trigger's handler, which only raises the
// delivered-change flag. The pointer goes into a vector, so it holds only until another entry is
// added.
Store::TransactionWrite* Store::NoteWrite(ObjectId id)
{
    const ObjectRecord* record = Find(id);
    if (!record || !Logging()) return nullptr;
    WillChange(id);
    if (triggerDelivery_ > 0) {
        NoteDeliveredChange();
        return nullptr;
    }
    // The size before the push is the position the new entry will take, so index and vector agree.
    auto [at, added] = writeIndex_.try_emplace(id, writes_.size());
    if (!added) return &writes_[at->second];
    TransactionWrite write;
    write.id = id;
    write.cls = Find(id)->cls;
    writes_.push_back(std::move(write));
    // The last entry is the right one to drop, because entries added later have been undone first.
    Log([](Store& s) {
        s.writeIndex_.erase(s.writes_.back().id);
        s.writes_.pop_back();
    });
    return &writes_.back();
}

// To be called before the list changes, with the objects that enter or leave it, since both the
// announcements and the values found are taken from the present state. A handler's write goes to
// the delivered list instead of the write set.
void Store::NoteValueWrite(ObjectId id, LONG slot, std::span<const ObjectId> objects)
{
    for (ObjectId object : objects)
        // Put on or taken off a list: judged as it was, whatever the list does to it.
        if (object != 0 && Find(object)) WillChange(object);
    if (triggerDelivery_ > 0) return NoteDeliveredWrite(id, slot);
    TransactionWrite* write = NoteWrite(id);
    if (!write) return;
    if (std::find(write->slots.begin(), write->slots.end(), slot) == write->slots.end()) {
        // As found: taken before the first write of the attribute (nothing for a made object).
        const bool recorded = !write->created;
        // Kept at the same position as its slot in the slots list, which is how SlotChanged pairs
        // the two.
        if (recorded) write->found.push_back(RecordedValues(Find(id)->Values(slot)));
        write->slots.push_back(slot);
        // The step captures the entry's position, not its address, because the vector may have
        // moved its entries by the time it runs.
        Log([i = writeIndex_[id], recorded](Store& s) {
            s.writes_[i].slots.pop_back();
            if (recorded) s.writes_[i].found.pop_back();
        });
    }
    for (ObjectId object : objects) {
        if (object == 0) continue;
        write->objects.emplace_back(slot, object);
        Log([i = writeIndex_[id]](Store& s) { s.writes_[i].objects.pop_back(); });
    }
}

// The member pointer chooses which flag to raise, and so which snapshot is taken. Only the first
// write of each kind acts; a second one returns early, as a later snapshot would hold values the
// transaction itself had written.
void Store::NoteFieldWrite(ObjectId id, bool TransactionWrite::*field)
{
    TransactionWrite* write = NoteWrite(id);
    if (!write || write->*field) return;
    write->*field = true;
    // As found, before the first write of a plain field or the bag (nothing for a made object).
    const ObjectRecord& o = *Find(id);
    if (!write->created && field == &TransactionWrite::bag) write->bagFound = o.bag.Get();
    if (!write->created && field == &TransactionWrite::fields)
        write->fieldsFound = TransactionWrite::Fields{
            o.name, o.owner, o.ownerSlot, o.claimStatus, o.editable, o.available,
            std::vector<PrivilegeRow>(o.privileges.begin(), o.privileges.end())};
    Log([i = writeIndex_[id], field](Store& s) {
        TransactionWrite& w = s.writes_[i];
        w.*field = false;
        if (field == &TransactionWrite::bag) w.bagFound.reset();
        if (field == &TransactionWrite::fields) w.fieldsFound.reset();
    });
}

void Store::NoteDeliveredWrite(ObjectId id, LONG slot)
{
    const ObjectRecord* record = Find(id);
    if (!record || !Logging()) return;
    WillChange(id);
    // An object the transaction made is judged whole, whoever writes it.
    const auto listed = writeIndex_.find(id);
    if (listed != writeIndex_.end() && writes_[listed->second].created) return;
    // One entry per object and slot: the values found before the first delivered write are the
    // ones to compare with at the end, so later writes of the same slot add nothing.
    if (!deliveredSlots_.insert({id, slot}).second) return;
    delivered_.push_back({id, slot, RecordedValues(record->Values(slot))});
    Log([](Store& s) {
        s.deliveredSlots_.erase({s.delivered_.back().id, s.delivered_.back().slot});
        s.delivered_.pop_back();
    });
}

void Store::NoteDeliveredChange()
{
    // Logged once, when the flag goes up, so a rollback past that write lowers it and one to a
    // later savepoint leaves it raised.
    if (deliveredChange_ || !Logging()) return;
    deliveredChange_ = true;
    Log([](Store& s) { s.deliveredChange_ = false; });
}

void Store::NoteDeleted(ObjectId id)
{
    TransactionWrite* write = NoteWrite(id);
    if (!write || write->deleted) return;
    write->deleted = true;
    Log([i = writeIndex_[id]](Store& s) { s.writes_[i].deleted = false; });
}

// ---- What the open transaction changed ------------------------------------------------------

// The write set grows by moves, never by copies of what it keeps.
static_assert(std::is_nothrow_move_constructible_v<Store::TransactionWrite>);

namespace {

// Declared ahead because SameValue compares byte arrays through it.
std::string ValueText(const VARIANT& v);

/// Whether two values are the same value of the same type: a double by its bits, so that a
/// write of -0 over 0 or of another NaN counts as a change; a type not compared here differs.
bool SameValue(const VARIANT& a, const VARIANT& b)
{
    if (a.vt != b.vt) return false;
    switch (a.vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_BSTR:
        // A null BSTR equals an empty one. Lengths come from the BSTR, so text after an embedded
        // null character is compared too.
        return std::u16string_view(a.bstrVal ? a.bstrVal : u"", SysStringLen(a.bstrVal)) ==
               std::u16string_view(b.bstrVal ? b.bstrVal : u"", SysStringLen(b.bstrVal));
    case VT_R8: case VT_DATE: return std::memcmp(&a.dblVal, &b.dblVal, sizeof a.dblVal) == 0;
    case VT_R4: return std::memcmp(&a.fltVal, &b.fltVal, sizeof a.fltVal) == 0;
    case VT_I4: case VT_INT: case VT_ERROR: return a.lVal == b.lVal;
    case VT_UI4: case VT_UINT: return a.ulVal == b.ulVal;
    case VT_I2: case VT_BOOL: return a.iVal == b.iVal;
    case VT_UI2: return a.uiVal == b.uiVal;
    case VT_I1: return a.cVal == b.cVal;
    case VT_UI1: return a.bVal == b.bVal;
    case VT_I8: case VT_CY: return a.llVal == b.llVal;
    case VT_UI8: return a.ullVal == b.ullVal;
    // The same pointer, not equal contents.
    case VT_DISPATCH: case VT_UNKNOWN: return a.punkVal == b.punkVal;
    case VT_ARRAY | VT_UI1: return ValueText(a) == ValueText(b); // the bytes, as Dump shows them
    default: return false; // a type not told apart here counts as changed
    }
}

bool SameMeta(const SlotMeta* a, const SlotMeta* b)
{
    // Metadata made empty (a flag set and cleared again) is none.
    if (!a || a->IsEmpty()) return !b || b->IsEmpty();
    return b && a->prefix == b->prefix && a->suffix == b->suffix && a->substitution == b->substitution &&
           a->flags == b->flags && a->hold == b->hold;
}

// Objects compare by id and other values by type and content. The closeLater flag is not looked
// at, so a slot that differs in it alone counts as the same.
bool SameSlot(const Slot& a, const Slot& b)
{
    if (a.state != b.state || !SameMeta(a.meta.get(), b.meta.get())) return false;
    if (a.state == Slot::State::Object) return a.object == b.object;
    return a.state == Slot::State::Unset || SameValue(a.value, b.value);
}

bool SameList(const ValueList& a, const ValueList& b)
{
    // With both ends given, lists of different lengths are unequal, even when one is the start of
    // the other.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameSlot);
}

/// Whether an attribute holds what it held (null: never written, as an attribute with no list).
bool SameValues(const AttributeValues& found, const AttributeValues* now)
{
    // A case list that exists but is empty is not the same as no case list: found without cases
    // and now holding an empty list for case 3, the counts are 0 and 1 and the attribute counts as
    // changed.
    static const AttributeValues none;
    const AttributeValues& current = now ? *now : none;
    if (!SameList(found.base, current.base) || found.cases.size() != current.cases.size()) return false;
    // This form reads as many entries from the second range as the first one has, so it depends on
    // the count test above.
    return std::equal(found.cases.begin(), found.cases.end(), current.cases.begin(), [](const auto& a, const auto& b) {
        return a.first == b.first && SameList(a.second, b.second);
    });
}

bool SameBag(const BagEntries& a, const BagEntries& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.first == y.first && SameValue(x.second, y.second); });
}

} // namespace

// The two empty-looking answers differ. An attribute never written gives an empty set of values,
// which can be compared; one with more values than the limit gives nullopt, which the callers take
// as changed. This bounds what a write to a long list costs in copies.
std::optional<AttributeValues> Store::RecordedValues(const AttributeValues* values)
{
    if (!values) return AttributeValues{};
    // Base and case lists count together: 10 base values and two cases of 4 and 6 make 20 against
    // the limit.
    size_t count = values->base.size();
    for (const auto& [q, list] : values->cases) count += list.size();
    if (count > kMostValuesRecorded) return std::nullopt;
    return *values;
}

// Tells whether the handlers' writes left anything different from what was found. Writes that put
// the old value back do not count, except those known by the flag alone.
bool Store::DeliveredWritesChanged() const
{
    // The answer is kept for as long as the log stands still. Size alone would not do: a rollback
    // followed by the same number of new steps brings the size back, while the running count has
    // moved on.
    const auto state = std::pair{stepsLogged_, undo_.size()};
    if (deliveredAnswer_ && std::pair{std::get<0>(*deliveredAnswer_), std::get<1>(*deliveredAnswer_)} == state)
        return std::get<2>(*deliveredAnswer_);
    bool changed = deliveredChange_;
    for (const DeliveredWrite& d : delivered_) {
        if (changed) break;
        const ObjectRecord* o = Find(d.id);
        // An object that is gone, or values too many to have been kept, cannot be shown to be
        // unchanged and so count as changed.
        changed = !o || !d.found || !SameValues(*d.found, o->Values(d.slot));
    }
    deliveredAnswer_ = {state.first, state.second, changed};
    return changed;
}

// Answers false only when the slot is proved equal to what was found. A made or deleted object and
// values that were not kept give true, and so does a change by a trigger's handler to some other
// object.
bool Store::SlotChanged(const TransactionWrite& write, size_t position) const
{
    const ObjectRecord* o = Find(write.id);
    if (!o || write.created || write.deleted || position >= write.found.size() || !write.found[position]) return true;
    return DeliveredWritesChanged() || !SameValues(*write.found[position], o->Values(write.slots[position]));
}

// False when no plain field was written. A made object has no snapshot, so its written fields
// count as changed without a comparison.
bool Store::FieldsChanged(const TransactionWrite& write) const
{
    if (!write.fields) return false;
    const ObjectRecord* o = Find(write.id);
    if (!o || !write.fieldsFound || DeliveredWritesChanged()) return true;
    const TransactionWrite::Fields& f = *write.fieldsFound;
    const auto samePrivilege = [](const PrivilegeRow& a, const PrivilegeRow& b) {
        return a.name == b.name && SameValue(a.value, b.value);
    };
    return f.name != o->name || f.owner != o->owner || f.ownerSlot != o->ownerSlot || f.claimStatus != o->claimStatus ||
           f.editable != o->editable || f.available != o->available ||
           !std::equal(f.privileges.begin(), f.privileges.end(), o->privileges.begin(), o->privileges.end(), samePrivilege);
}

bool Store::BagChanged(const TransactionWrite& write) const
{
    if (!write.bag) return false;
    const ObjectRecord* o = Find(write.id);
    // The snapshot is missing for a made object, which therefore counts as changed.
    return !o || !write.bagFound || DeliveredWritesChanged() || !SameBag(*write.bagFound, o->bag.Get());
}

void Store::MarkGone(ObjectId id)
{
    if (gone_.insert(id).second && Logging()) Log([id](Store& s) { s.gone_.erase(id); });
}

// Undo steps come through here to find their list again by id, slot and case, because a reference
// taken at the time of the write may no longer be valid. Null when the object, the attribute or
// the list is not there, and then they do nothing.
ValueList* Store::ListAt(ObjectId id, LONG slot, LONG caseQualifier) const
{
    ObjectRecord* o = Find(id);
    AttributeValues* av = o ? o->Values(slot) : nullptr;
    return av ? av->List(caseQualifier, false) : nullptr;
}

// The way to an attribute's values for writing: it announces the object first and makes the values
// if there are none, logging their removal. Values that already exist are returned without an undo
// step, so changes inside them must be logged by the calls that make them.
AttributeValues& Store::EditValues(ObjectRecord& o, LONG slot)
{
    WillChange(o.id);
    NoteIndexedWrite(o, slot);
    if (AttributeValues* written = o.Values(slot)) return *written;
    if (Logging())
        Log([id = o.id, slot](Store& s) {
            if (ObjectRecord* r = s.Find(id)) r->values.Erase(slot);
        });
    return o.values.Make(slot);
}

namespace {

/// Whether a case list that has no set value of its own starts from a copy of the base list:
/// for a list whose values are addressed by position (Case="copy"), when the base list holds
/// values and no object (a copied object value would need its referrers and ownership kept
/// twice).
bool SeedsCase(const AttributeDef& def, const ValueList& base)
{
    if (!def.caseCopiesBase) return false;
    bool set = false;
    for (const Slot& s : base) {
        // One object anywhere rules out seeding, even after set values. A base of "a" and a hole
        // seeds; "a" and an object does not, and neither does a list of holes.
        if (s.state == Slot::State::Object) return false;
        set = set || s.IsSet();
    }
    return set;
}

bool HasOwnValue(const ValueList& list)
{
    return std::any_of(list.begin(), list.end(), [](const Slot& s) { return s.IsSet(); });
}

} // namespace

// Returns the list to write to; a negative qualifier means the base. With a seeding base of A, B,
// C, the first edit of case 2 makes its list A, B, C, so writing X at position 1 leaves A, X, C
// and not a hole followed by X.
ValueList& Store::EditList(ObjectRecord& o, LONG slot, LONG caseQualifier)
{
    AttributeValues& av = EditValues(o, slot);
    if (caseQualifier < 0) return av.base;
    auto it = av.cases.find(caseQualifier);
    const bool exists = it != av.cases.end();
    const bool seeds = SeedsCase(*o.cls->slots[static_cast<size_t>(slot)], av.base);
    // A case list with a set value of its own is kept as it is. One that holds only holes is
    // replaced when the base seeds it, so its old contents go to the log below.
    if (exists && (HasOwnValue(it->second) || !seeds)) return it->second;
    if (Logging())
        Log([id = o.id, slot, caseQualifier, exists, old = exists ? it->second : ValueList()](Store& s) {
            ObjectRecord* r = s.Find(id);
            if (!r || !r->Values(slot)) return;
            if (exists)
                r->Values(slot)->cases[caseQualifier] = old;
            else
                r->Values(slot)->cases.erase(caseQualifier);
        });
    ValueList& list = av.cases[caseQualifier];
    // A case that reads the base values starts from them: one value written for the case (a
    // label's field text) must not hide the others behind holes.
    if (seeds) list = av.base;
    return list;
}

// Only lengthens: a smaller size leaves the list alone. The list passed in must be the one that
// slot and qualifier name, because undoing looks it up by them to cut it back to the old length.
void Store::GrowList(ObjectRecord& o, LONG slot, LONG caseQualifier, ValueList& list, size_t size)
{
    WillChange(o.id);
    NoteIndexedWrite(o, slot);
    if (size <= list.size()) return;
    if (Logging())
        Log([id = o.id, slot, caseQualifier, old = list.size()](Store& s) {
            if (ValueList* l = s.ListAt(id, slot, caseQualifier)) l->resize(old);
        });
    list.resize(size);
}

// Logs a copy of the slot and returns the slot for the caller to write, so the call must come
// before the change. The position must already lie inside the list, which is what GrowList
// provides for.
Slot& Store::EditSlot(ObjectRecord& o, LONG slot, LONG caseQualifier, ValueList& list, size_t position)
{
    WillChange(o.id);
    NoteIndexedWrite(o, slot);
    Slot& at = list[position];
    if (Logging())
        Log([id = o.id, slot, caseQualifier, position, old = at](Store& s) mutable {
            if (ValueList* l = s.ListAt(id, slot, caseQualifier)) (*l)[position] = std::move(old);
        });
    return at;
}

// Removes positions first up to but not including last. An empty range still announces the object
// but logs and erases nothing.
void Store::EraseSlots(ObjectRecord& o, LONG slot, LONG caseQualifier, ValueList& list, size_t first, size_t last)
{
    WillChange(o.id);
    NoteIndexedWrite(o, slot);
    if (first >= last) return;
    const auto from = list.begin() + static_cast<std::ptrdiff_t>(first);
    const auto to = list.begin() + static_cast<std::ptrdiff_t>(last);
    if (Logging()) {
        // The slots are moved into the log, not copied, since the originals are erased just below;
        // undoing moves them back in at the same position.
        ValueList removed(std::make_move_iterator(from), std::make_move_iterator(to));
        Log([id = o.id, slot, caseQualifier, first, removed = std::move(removed)](Store& s) mutable {
            if (ValueList* l = s.ListAt(id, slot, caseQualifier))
                l->insert(l->begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(removed.begin()),
                          std::make_move_iterator(removed.end()));
        });
    }
    list.erase(from, to);
    // The position index hears of the erased places from the highest down, so those still to come
    // keep their numbers: for 2 to 5 it is told 4, 3, 2. Undoing does not tell it anything,
    // because RollbackTo drops the indexes whole.
    if (ListPositions* index = PositionsOf(o.id, slot, caseQualifier))
        for (size_t at = last; at-- > first;) index->Erased(at);
}

// Setting the same owner and slot again does nothing, so it neither announces the object nor logs
// a step.
void Store::SetOwner(ObjectRecord& o, ObjectId owner, LONG ownerSlot)
{
    if (o.owner == owner && o.ownerSlot == ownerSlot) return;
    WillChange(o.id);
    if (Logging())
        Log([id = o.id, oldOwner = o.owner, oldSlot = o.ownerSlot](Store& s) {
            if (ObjectRecord* r = s.Find(id)) {
                r->owner = oldOwner;
                r->ownerSlot = oldSlot;
            }
        });
    o.owner = owner;
    o.ownerSlot = ownerSlot;
    // After the owner is set, because the name is built from the new owner's. The renaming logs
    // its own steps. Without an owner the part keeps the name it has.
    if (owner) NameByOwner(o);
}

void Store::AddPendingHole(ObjectId holder, LONG slot)
{
    // A hole already pending logs nothing, so undoing this call cannot remove one that an earlier
    // call added.
    if (pendingHoles_.insert({holder, slot}).second && Logging())
        Log([holder, slot](Store& s) { s.pendingHoles_.erase({holder, slot}); });
}

// ---- Plain fields the handles write -------------------------------------------------------

void Store::WillChangeName(ObjectId id)
{
    ObjectRecord* o = Find(id);
    if (!o || !Logging()) return;
    // Runs while the object still has its old name, which the snapshot of plain fields copies; the
    // name must be assigned after this call, as Rename does.
    NoteFieldWrite(id);
    Log([id, old = o->name](Store& s) mutable {
        if (ObjectRecord* r = s.Find(id)) r->name = std::move(old);
    });
}

// To be called before the entry is set or removed. Bags of session classes stay out of the write
// set and the derived lookups, but their entries are still logged, so a rollback restores them
// too.
void Store::WillChangeBagEntry(ObjectId id, const std::u16string& name, const std::u16string& client)
{
    ObjectRecord* o = Find(id);
    if (!o) return;
    if (!o->cls->sessionBag) NoteDerived(id);
    if (!Logging()) return;
    if (!o->cls->sessionBag) NoteFieldWrite(id, &TransactionWrite::bag);
    const BagEntries& bag = BagOf(*o, client);
    auto it = bag.find(name);
    const bool existed = it != bag.end();
    // Whether the entry existed is kept beside its old value, because an entry that held an empty
    // value must come back while one that was absent must be erased.
    Log([id, name, existed, old = existed ? it->second : CComVariant(), client](Store& s) {
        ObjectRecord* r = s.Find(id);
        if (!r) return;
        if (existed) s.BagOf(*r, client)[name] = old;
        else s.BagOf(*r, client).erase(name);
    });
}

void Store::WillChangeBag(ObjectId id)
{
    ObjectRecord* o = Find(id);
    if (!o) return;
    if (!o->cls->sessionBag) NoteDerived(id);
    // An empty bag has nothing to restore, so it logs no step and makes no entry in the write set.
    if (!Logging() || BagOf(*o).empty()) return;
    if (!o->cls->sessionBag) NoteFieldWrite(id, &TransactionWrite::bag);
    // The client is stored in the step, because another client may be the current one when it is
    // undone.
    Log([id, old = BagOf(*o), client = currentClient_](Store& s) mutable {
        if (ObjectRecord* r = s.Find(id)) s.BagOf(*r, client) = std::move(old);
    });
}

// The current client comes first. For a session class that it has no user row on, the clients that
// do have rows follow, without repeats: current c1 with rows for c2, c3, c2 gives c1, c2, c3, but
// rows for c1 and c2 give c1 alone.
std::vector<std::u16string> Store::BagWriteClients(const ObjectRecord& o) const
{
    std::vector<std::u16string> clients{currentClient_};
    if (!o.cls->sessionBag) return clients;
    auto views = [&](const std::u16string& client) {
        return std::any_of(o.users.begin(), o.users.end(), [&](const UserRow& row) { return row.client == client; });
    };
    if (views(currentClient_)) return clients;
    for (const UserRow& row : o.users)
        if (std::find(clients.begin(), clients.end(), row.client) == clients.end()) clients.push_back(row.client);
    return clients;
}

void Store::TouchedBag(ObjectId id)
{
    ObjectRecord* o = Find(id);
    if (o && !o->cls->sessionBag) Touched(id);
}

// False only when there is no such object. A bag already empty succeeds without being marked as
// touched.
bool Store::ClearBag(ObjectId id)
{
    ObjectRecord* o = Find(id);
    if (!o) return false;
    if (BagOf(*o).empty()) return true;
    // Before the clearing, since it copies the entries for the log.
    WillChangeBag(id);
    BagOf(*o).clear();
    TouchedBag(id);
    return true;
}

// Drops the client's working bags and its user rows on the objects. Neither removal is logged, so
// a rollback does not bring the client back.
void Store::EndClientSession(const std::u16string& client)
{
    workingBags_.erase(client);
    ForEachObject([&](ObjectRecord& o) {
        if (!o.users.empty()) std::erase_if(o.users.Get(), [&](const UserRow& row) { return row.client == client; });
    });
}

// To be called just before a row is appended: undoing removes the last row, which is that one once
// later additions are undone.
void Store::WillAddUser(ObjectId id)
{
    if (!Find(id) || !Logging()) return;
    Log([id](Store& s) {
        ObjectRecord* r = s.Find(id);
        if (r && !r->users.empty()) r->users.pop_back();
    });
}

void Store::WillRemoveUser(ObjectId id, size_t position)
{
    ObjectRecord* o = Find(id);
    if (!o || !Logging() || position >= o->users.size()) return;
    // The row is kept with its position so that the order of users comes back; the position is
    // held to the length the list has at the time.
    Log([id, position, old = o->users[position]](Store& s) {
        ObjectRecord* r = s.Find(id);
        if (r) r->users.insert(r->users.begin() + static_cast<std::ptrdiff_t>(std::min(position, r->users.size())), old);
    });
}

void Store::WillChangePrivileges(ObjectId id)
{
    ObjectRecord* o = Find(id);
    if (!o || !Logging()) return;
    NoteFieldWrite(id);
    // The whole list is kept, so one step covers whatever the caller then does to the rows.
    Log([id, old = o->privileges](Store& s) mutable {
        if (ObjectRecord* r = s.Find(id)) r->privileges = std::move(old);
    });
}

void Store::WillChangeFlags(ObjectId id)
{
    ObjectRecord* o = Find(id);
    if (!o || !Logging()) return;
    NoteFieldWrite(id);
    // Both flags are kept together, whichever of them the caller changes.
    Log([id, editable = o->editable, available = o->available](Store& s) {
        if (ObjectRecord* r = s.Find(id)) {
            r->editable = editable;
            r->available = available;
        }
    });
}

void Store::WillChangeNamedObject(ObjectId id, const std::u16string& name)
{
    ObjectRecord* o = Find(id);
    if (!o || !Logging()) return; // a data view's status: working state, not in the write set
    auto it = o->namedObjects.find(name);
    const bool existed = it != o->namedObjects.end();
    Log([id, name, existed, old = existed ? it->second : NamedObjectRecord{}](Store& s) {
        ObjectRecord* r = s.Find(id);
        if (!r) return;
        if (existed) r->namedObjects[name] = old;
        else r->namedObjects.erase(name);
    });
}

// ---- Dump and digest -------------------------------------------------------------------

namespace {

// The type number comes first, so equal texts of different types stay apart: the string 5 gives
// vt8:"5" and the 32-bit integer 5 gives vt3:"5". A byte array of 1 and 255 gives vt8209 1 255.
// Object pointers show their type alone, as an address would differ between stores.
std::string ValueText(const VARIANT& v)
{
    std::string out = "vt" + std::to_string(v.vt);
    if (v.vt == (VT_ARRAY | VT_UI1) && v.parray) {
        // These starting bounds describe an empty array, so the loop does not run if the bounds
        // cannot be read.
        LONG lb = 0, ub = -1;
        SafeArrayGetLBound(v.parray, 1, &lb);
        SafeArrayGetUBound(v.parray, 1, &ub);
        for (LONG i = lb; i <= ub; ++i) {
            unsigned char b = 0;
            SafeArrayGetElement(v.parray, &i, &b);
            out += ' ' + std::to_string(b);
        }
        return out;
    }
    CComVariant text;
    if (v.vt != VT_EMPTY && v.vt != VT_NULL && v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN &&
        SUCCEEDED(VariantChangeType(&text, &v, 0, VT_BSTR)) && text.vt == VT_BSTR)
        out += ":\"" + ToUtf8({text.bstrVal ? text.bstrVal : u"", SysStringLen(text.bstrVal)}) + '"';
    return out;
}

/// Dump's text, piece by piece as Store::Describe hands them over.
class DumpText {
public:
    void Literal(std::string_view text) { out_ += text; }
    void Number(long long n) { out_ += std::to_string(n); }
    void Name(std::u16string_view text) { out_ += ToUtf8(text); }
    void Quoted(std::u16string_view text)
    {
        out_ += '"';
        out_ += ToUtf8(text);
        out_ += '"';
    }
    void Value(const VARIANT& v) { out_ += ValueText(v); }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

/// The same pieces folded into a 64-bit FNV-1a digest: no text is made, and values are taken as
/// held (a double by its bits), not as their text. A literal only marks where a field starts.
class DumpDigest {
public:
    // Mixes the length and the first character, so " (" gives 2 * 256 + 32 = 544. The text must
    // not be empty, as its first character is read.
    void Literal(std::string_view text) { Mix(text.size() << 8 | static_cast<unsigned char>(text.front())); }
    void Number(long long n) { Mix(static_cast<uint64_t>(n)); }
    void Name(std::u16string_view text) { Quoted(text); }
    void Quoted(std::u16string_view text)
    {
        // The length goes in first, so that "ab" followed by "c" differs from "a" followed by
        // "bc".
        Mix(text.size());
        for (char16_t c : text) Mix(c);
    }
    void Value(const VARIANT& v)
    {
        Mix(v.vt);
        switch (v.vt) {
        case VT_EMPTY: case VT_NULL: case VT_DISPATCH: case VT_UNKNOWN: return; // as Dump: the type alone
        case VT_BSTR: return Quoted({v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)});
        case VT_R8: case VT_DATE: return Bits(v.dblVal);
        case VT_R4: return Bits(v.fltVal);
        case VT_I4: case VT_INT: case VT_ERROR: return Number(v.lVal);
        case VT_UI4: case VT_UINT: return Number(v.ulVal);
        case VT_I2: case VT_BOOL: return Number(v.iVal);
        case VT_UI2: return Number(v.uiVal);
        case VT_I1: return Number(v.cVal);
        case VT_UI1: return Number(v.bVal);
        case VT_I8: case VT_CY: return Number(v.llVal);
        case VT_UI8: return Number(static_cast<long long>(v.ullVal));
        default: return Name(ToUtf16(ValueText(v))); // arrays and the rest, as Dump shows them
        }
    }
    uint64_t Take() const { return hash_; }

private:
    // Takes a whole 64-bit word in one step, so the result differs from a digest taken over the
    // same data byte by byte.
    void Mix(uint64_t word)
    {
        hash_ ^= word;
        hash_ *= 0x100000001b3ULL;
    }
    template <class Float>
    void Bits(Float f)
    {
        // Starts at zero because a float fills only four of the eight bytes.
        uint64_t bits = 0;
        std::memcpy(&bits, &f, sizeof f);
        Mix(bits);
    }
    uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The sink is a template parameter so that the text and the digest walk the same code: a field
// added here enters both.
template <class Sink>
void DescribeSlot(Sink& out, const Slot& s)
{
    switch (s.state) {
    case Slot::State::Unset: out.Literal("-"); break;
    case Slot::State::Value: out.Value(s.value); break;
    case Slot::State::Object: out.Literal("#"); out.Number(s.object); break;
    }
    if (s.closeLater) out.Literal(" closeLater");
    if (!s.meta) return;
    const SlotMeta& m = *s.meta;
    out.Literal(" meta{");
    out.Quoted(m.prefix);
    out.Literal(" ");
    out.Quoted(m.suffix);
    out.Literal(" ");
    out.Quoted(m.substitution);
    out.Literal(" flags ");
    out.Number(m.flags);
    out.Literal(" hold ");
    out.Number(m.hold);
    out.Literal("}");
}

template <class Sink, class Ids>
void DescribeIds(Sink& out, const char* title, const Ids& ids)
{
    out.Literal(title);
    for (ObjectId id : ids) {
        out.Literal(" ");
        out.Number(id);
    }
}

// Writes the fields in a fixed order with a literal before most of them. Values, bag entries and
// the other collections follow the order in which the record holds them, so that order is part of
// what is compared.
template <class Sink>
void DescribeRecord(Sink& out, const ObjectRecord& o)
{
    out.Literal("object ");
    out.Number(o.id);
    out.Literal(" ");
    out.Name(o.cls->name);
    out.Literal(" owner ");
    out.Number(o.owner);
    out.Literal("/");
    out.Number(o.ownerSlot);
    out.Literal(" name ");
    out.Quoted(o.name);
    out.Literal(" editable ");
    out.Number(o.editable);
    out.Literal(" available ");
    out.Number(o.available);
    out.Literal(" claim ");
    out.Number(o.claimStatus);
    if (o.deleting) out.Literal(" deleting");
    out.Literal("\n  referrers");
    for (const auto& [holder, slot] : o.referrers) {
        out.Literal(" ");
        out.Number(holder);
        out.Literal("/");
        out.Number(slot);
    }
    out.Literal("\n");
    for (const auto& entry : o.values) {
        out.Literal("  ");
        out.Name(o.cls->slots[entry.slot]->name);
        out.Literal(":");
        auto list = [&](LONG q, const ValueList& l) {
            out.Literal(" [");
            out.Number(q);
            out.Literal("]");
            for (const Slot& s : l) {
                out.Literal(" (");
                DescribeSlot(out, s);
                out.Literal(")");
            }
        };
        list(LM_CASE_BASE, entry.values.base);
        for (const auto& [q, l] : entry.values.cases) list(q, l);
        out.Literal("\n");
    }
    auto row = [&](const char* kind, const std::u16string& name, const VARIANT& value) {
        out.Literal(kind);
        out.Quoted(name);
        out.Literal(" ");
        out.Value(value);
        out.Literal("\n");
    };
    for (const auto& [name, v] : o.bag) row("  bag ", name, v);
    for (const UserRow& u : o.users) row("  user ", u.client, u.status);
    for (const PrivilegeRow& r : o.privileges) row("  privilege ", r.name, r.value);
    for (const auto& [name, n] : o.namedObjects) {
        out.Literal("  named ");
        out.Quoted(name);
        out.Literal(" ");
        out.Number(n.status);
        out.Literal("\n");
    }
    for (const auto& [name, t] : o.triggers) {
        out.Literal("  trigger ");
        out.Quoted(name);
        out.Literal(" mode ");
        out.Number(t.mode);
        out.Literal(" service ");
        out.Quoted(t.service);
        out.Literal("\n");
        for (const auto& [key, deps] : t.keys) {
            out.Literal("    key ");
            out.Quoted(key);
            for (const Dependency& d : deps) {
                out.Literal(" (");
                out.Number(d.object);
                out.Literal(" ");
                out.Number(d.slot);
                out.Literal(" ");
                out.Number(d.list);
                out.Literal(" ");
                out.Number(d.index);
                out.Literal(")");
            }
            out.Literal("\n");
        }
    }
}

} // namespace

// Collections whose own order could differ between equal stores are sorted before they are
// written; otherwise the same contents could give different texts and digests.
template <class Sink>
void Store::Describe(Sink& out, bool header) const
{
    if (header) {
        out.Literal("highest ");
        out.Number(highestId_);
        if (stateChanged_) out.Literal(" state changed");
        out.Literal("\n");
    }
    DescribeIds(out, "changed", changed_);
    DescribeIds(out, "\ngone", gone_);
    out.Literal("\n");
    for (const auto& [id, name] : caseNames_) {
        out.Literal("case ");
        out.Number(id);
        out.Literal(" ");
        out.Quoted(name);
        out.Literal("\n");
    }
    for (const auto& p : objects_)
        if (p) DescribeRecord(out, *p);
    // The derived lookups, read afresh first.
    RefreshDerived();
    DescribeIds(out, "bagged", bagged_);
    out.Literal("\n");
    // Sorted by the attribute's ordinal and the text, not by the pointer in the key, whose value
    // changes from run to run. The views and set pointers refer into the index, which must not
    // change while they are used.
    std::vector<std::pair<std::pair<LONG, std::u16string_view>, const std::set<ObjectId>*>> entries;
    for (const auto& [key, ids] : valueIndex_) entries.push_back({{key.first->ordinal, key.second}, &ids});
    std::sort(entries.begin(), entries.end());
    for (const auto& [key, ids] : entries) {
        out.Literal("indexed ");
        out.Number(key.first);
        out.Literal(" ");
        out.Quoted(key.second);
        DescribeIds(out, ":", *ids);
        out.Literal("\n");
    }
    // The index is hashed, so its keys are sorted first. The references under a key are left in
    // their own order, which is why EraseTriggerRefs restores them to their old positions.
    std::vector<DepKey> keys;
    for (const auto& [key, refs] : depIndex_) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    for (const DepKey& key : keys) {
        out.Literal("index ");
        out.Number(std::get<0>(key));
        out.Literal(" ");
        out.Number(std::get<1>(key));
        out.Literal(" ");
        out.Number(std::get<2>(key));
        out.Literal(":");
        for (const TriggerRef& r : depIndex_.at(key)) {
            out.Literal(" (");
            out.Number(r.owner);
            out.Literal(" ");
            out.Quoted(r.trigger);
            out.Literal(" ");
            out.Quoted(r.key);
            out.Literal(" ");
            out.Number(r.index);
            out.Literal(")");
        }
        out.Literal("\n");
    }
    out.Literal("holes");
    for (const auto& [holder, slot] : pendingHoles_) {
        out.Literal(" ");
        out.Number(holder);
        out.Literal("/");
        out.Number(slot);
    }
    // Copied out and sorted, so the order in which the set yields its ids does not show.
    std::vector<ObjectId> pending(pendingSet_.begin(), pendingSet_.end());
    std::sort(pending.begin(), pending.end());
    DescribeIds(out, "\npending", pending);
    out.Literal("\n");
}

std::string Store::Dump() const
{
    DumpText text;
    Describe(text, true);
    return text.Take();
}

// Leaves out the highest id and the state flag, which a rollback that keeps issued ids does not
// bring back, so such a rollback need not alter the digest. Different digests prove different
// contents; equal ones make equal contents very likely, not certain.
uint64_t Store::ContentsDigest() const
{
    DumpDigest digest;
    Describe(digest, false);
    return digest.Take();
}

} // namespace objectdb
