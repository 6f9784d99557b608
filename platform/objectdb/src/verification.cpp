// The relations the class library declares, verified. Each kind is stated with the readers that
// need it; a finding names the relation and the objects that break it.
#include "objectdb/verification.h"

#include <algorithm>
#include <optional>
#include <set>
#include <type_traits>
#include "objectdb/classlibrary.h"
#include "win/winutf.h"

namespace objectdb {

namespace {

/// Whether the object lists the value in the slot's base values.
bool ListsObject(const ObjectRecord& o, LONG slot, ObjectId value)
{
    const AttributeValues* values = slot < 0 ? nullptr : o.Values(slot);
    return values && std::any_of(values->base.begin(), values->base.end(),
                                 [&](const Slot& v) { return v.state == Slot::State::Object && v.object == value; });
}

/// The first value's text; none when unset, null or empty.
std::optional<std::u16string> FirstTextOf(const ObjectRecord& o, LONG slot)
{
    const AttributeValues* values = slot < 0 ? nullptr : o.Values(slot);
    if (!values || values->base.empty() || values->base.front().state != Slot::State::Value) return std::nullopt;
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &values->base.front().value, 0, VT_BSTR)) || SysStringLen(text.bstrVal) == 0)
        return std::nullopt;
    return std::u16string(text.bstrVal, SysStringLen(text.bstrVal));
}

/// Calls f(slot, values) for each attribute the object holds, or for each of the slots given.
template <class F>
void ForEachHeld(const ObjectRecord& o, const std::vector<LONG>* slots, F f)
{
    auto call = [&](LONG slot, const AttributeValues& values) {
        if constexpr (std::is_invocable_v<F, LONG, const AttributeDef&, const AttributeValues&>)
            f(slot, *o.cls->slots[static_cast<size_t>(slot)], values);
        else
            f(slot, values);
    };
    if (!slots) {
        for (const auto& entry : o.values) call(static_cast<LONG>(entry.slot), entry.values);
        return;
    }
    for (LONG slot : *slots)
        if (const AttributeValues* values = o.Values(slot)) call(slot, *values);
}

/// The other side of a pair, as a value of one side finds it.
enum class PairSide { Named, NotNamed, None };

/// Whether the value's class holds an attribute pairing back with the attribute (one its
/// `Inverse=` lists, declaring it back) and, if so, whether one of them names the holder, as
/// `names(slot)` answers for each.
template <class Names>
PairSide PairSideOf(const AttributeDef& def, const ObjectRecord& target, Names names)
{
    PairSide side = PairSide::None;
    for (const std::u16string& pair : def.inverses) {
        const LONG back = target.cls->FindSlot(pair);
        if (back < 0) continue;
        const AttributeDef& other = *target.cls->slots[static_cast<size_t>(back)];
        if (std::none_of(other.inverses.begin(), other.inverses.end(), [&](const std::u16string& n) { return n == def.name; })) continue;
        if (names(back)) return PairSide::Named;
        side = PairSide::NotNamed;
    }
    return side;
}

/// "Fittings or Terminators": the names of the other side.
std::string OtherSide(const AttributeDef& def)
{
    std::string text;
    for (const std::u16string& pair : def.inverses) text += (text.empty() ? "" : " or ") + ToUtf8(pair);
    return text;
}

/// A pair broken from the holder's side: the value's class holds no attribute pairing back, or
/// none of them names the holder.
Finding PairFinding(const Verification& v, const ObjectRecord& o, const AttributeDef& def, const ObjectRecord& target, PairSide side)
{
    const std::string named = "inverse pairs hold both ways: " + v.Describe(o.id) + " " + ToUtf8(def.name) + " names " + v.Describe(target.id);
    if (side == PairSide::None) return {named + ", which holds no " + OtherSide(def), {o.id, target.id}, {&def}};
    // The side that breaks is the one not naming back: what a reader of it misses.
    std::vector<const AttributeDef*> missing;
    for (const std::u16string& pair : def.inverses)
        if (const LONG back = target.cls->FindSlot(pair); back >= 0) missing.push_back(target.cls->slots[static_cast<size_t>(back)]);
    return {named + ", whose " + OtherSide(def) + " does not name it", {o.id, target.id}, missing};
}

const std::string& AttributeName(const ObjectRecord& o, LONG slot, std::string& buffer)
{
    buffer = ToUtf8(o.cls->slots[static_cast<size_t>(slot)]->name);
    return buffer;
}

} // namespace

std::string Verification::Describe(ObjectId id) const
{
    const ObjectRecord* o = id > 0 ? store_.Find(id) : nullptr;
    if (!o) return "none";
    std::string text = ToUtf8(o->cls->name) + " " + std::to_string(id);
    return o->name.empty() ? text : text + " \"" + ToUtf8(o->name) + "\"";
}

// Every object is held: an object of a class that cannot stand alone (a frame, a diagram, a label's
// definition, a connection's link) has an owner, or an attribute declared to hold it names it (a
// diagram's current frame). One held by nothing is reached by no reader that starts from a
// diagram, a set or an item: its elements page nowhere and its drawings' document is none.
void Verification::Held(const ObjectRecord& o, Findings& out) const
{
    if (!o.cls->held || o.owner != 0) return; // an owner, or a deleted one (told as a reference)
    for (const auto& [holder, slot] : o.referrers) {
        const ObjectRecord* h = slot >= 0 ? store_.Find(holder) : nullptr;
        if (h && !h->deleting && h->cls->slots[static_cast<size_t>(slot)]->holds) return;
    }
    std::string holders;
    std::vector<const AttributeDef*> relation;
    for (const auto& def : store_.Library().Attributes()) {
        const ClassDef* values = def->holds ? store_.Library().FindClass(def->valueClass) : nullptr;
        if (!def->holds || (values && !o.cls->IsKindOf(*values))) continue;
        holders += " or a " + ToUtf8(def->declaringClass->name) + "'s " + ToUtf8(def->name);
        relation.push_back(def.get());
    }
    out.push_back({"every object is held: " + Describe(o.id) + " is held by nothing (an owner" + holders + ")", {o.id}, relation});
}

// No reference to a deleted object: every reader that follows a reference (a page, an event, a
// request naming the object) fails on an object the store no longer holds.
void Verification::References(const ObjectRecord& o, Findings& out, const std::vector<LONG>* slots) const
{
    if (!slots && o.owner != 0 && !store_.Find(o.owner))
        out.push_back({"no reference to a deleted object: " + Describe(o.id) + " is owned by the deleted object " + std::to_string(o.owner),
                       {o.id, o.owner}});
    std::string name;
    ForEachHeld(o, slots, [&](LONG slot, const AttributeValues& values) {
        auto check = [&](const ValueList& list) {
            for (const Slot& value : list)
                if (value.state == Slot::State::Object && !store_.Find(value.object))
                    out.push_back({"no reference to a deleted object: " + Describe(o.id) + " " + AttributeName(o, slot, name) +
                                       " names the deleted object " + std::to_string(value.object),
                                   {o.id, value.object}, {o.cls->slots[static_cast<size_t>(slot)]}});
        };
        check(values.base);
        for (const auto& [caseId, list] : values.cases.Get()) check(list);
    });
}

// Inverse pairs both ways: where the class library pairs two attributes (a symbol's Represents and
// its item's Representations, a connection's PipeSegments and the segment's Connections), each
// value of one side lists the holder on the other. Readers follow whichever side is at hand: the
// page a symbol's item, the stockpile and the pipe browser an item's drawings and a pipe's
// segments and fittings, deletion the referrers; a one-sided pair shows an object on one road and
// not on the other. A value whose class holds no attribute pairing back (a pipe listing a diagram
// as its fitting) is a side with no other.
void Verification::Inverses(const ObjectRecord& o, Findings& out, const std::vector<LONG>* slots) const
{
    ForEachHeld(o, slots, [&](LONG, const AttributeDef& def, const AttributeValues& values) {
        if (!def.IsObject() || def.inverses.empty()) return;
        for (const Slot& value : values.base) {
            const ObjectRecord* target = value.state == Slot::State::Object ? store_.Find(value.object) : nullptr;
            if (!target) continue;
            const PairSide side = PairSideOf(def, *target, [&](LONG back) {
                // The other side naming a deleted object instead is told as that reference.
                const AttributeValues* other = target->Values(back);
                return ListsObject(*target, back, o.id) ||
                       (other && std::any_of(other->base.begin(), other->base.end(),
                                             [&](const Slot& v) { return v.state == Slot::State::Object && !store_.Find(v.object); }));
            });
            if (side != PairSide::Named) out.push_back(PairFinding(*this, o, def, *target, side));
        }
    });
}

// Ownership: an owned object's owner owns it through an owning attribute that lists it. Deletion
// takes an owner's parts with it and a copy copies them by that list: a part its owner does not
// list outlives its owner's deletion, framed by nothing, and is left out of the owner's copy.
void Verification::Owner(const ObjectRecord& o, Findings& out) const
{
    const ObjectRecord* owner = store_.Find(o.owner);
    if (!owner) return; // no owner, or a deleted one (told as a reference)
    const bool owning = o.ownerSlot >= 0 && static_cast<size_t>(o.ownerSlot) < owner->cls->slots.size() &&
                        owner->cls->slots[static_cast<size_t>(o.ownerSlot)]->Owns();
    if (!owning || !ListsObject(*owner, o.ownerSlot, o.id))
        out.push_back({"an owner lists what it owns in an owning attribute: " + Describe(o.id) + " is owned by " + Describe(owner->id) +
                           " through " +
                           (owning ? ToUtf8(owner->cls->slots[static_cast<size_t>(o.ownerSlot)]->name) + ", which does not list it"
                                   : std::string("no owning attribute")),
                       {o.id, owner->id},
                       {owning ? owner->cls->slots[static_cast<size_t>(o.ownerSlot)] : nullptr}});
}

// Ownership, from the owner's side: an owning attribute lists only parts it owns (one object at
// several positions of the list is one part). A list naming another's part, or an ownerless
// object, would copy and delete what its owner's copy and deletion already take, or what nothing
// owns. A container takes ownership only of an ownerless value and may list another's part (a
// frame lists the labels and fittings its items own), never an ownerless one.
void Verification::Parts(const ObjectRecord& o, Findings& out, const std::vector<LONG>* slots) const
{
    ForEachHeld(o, slots, [&](LONG slot, const AttributeValues& values) {
        const AttributeDef& def = *o.cls->slots[static_cast<size_t>(slot)];
        if (!def.Owns()) return;
        std::set<ObjectId> told;
        for (const Slot& value : values.base) {
            const ObjectRecord* part = value.state == Slot::State::Object ? store_.Find(value.object) : nullptr;
            if (!part || (part->owner == o.id && part->ownerSlot == slot) || !told.insert(part->id).second) continue;
            // A part of this owner through an attribute that does not list it is told from the part's side.
            if (part->owner == o.id && !ListsObject(o, part->ownerSlot, part->id)) continue;
            const ObjectRecord* owner = store_.Find(part->owner);
            if (owner && def.ownership == Ownership::Container) continue;
            const std::string through = owner && part->ownerSlot >= 0 && static_cast<size_t>(part->ownerSlot) < owner->cls->slots.size()
                                            ? " through " + ToUtf8(owner->cls->slots[static_cast<size_t>(part->ownerSlot)]->name)
                                            : std::string();
            out.push_back({"an owning attribute lists only parts it owns: " + Describe(o.id) + " " + ToUtf8(def.name) + " lists " +
                               Describe(part->id) + ", owned by " + (owner ? Describe(owner->id) + through : std::string("nothing")),
                           {o.id, part->id}, {&def}});
        }
    });
}

// A derived value is its derivation: the store answers a derived attribute (`Derived=`) from what
// it is derived from at each read and refuses its writes, so a value stored in one (a file another
// tool wrote) is one no reader sees and the next save keeps.
void Verification::Derived(const ObjectRecord& o, Findings& out, const std::vector<LONG>* slots) const
{
    ForEachHeld(o, slots, [&](LONG slot, const AttributeValues& values) {
        const AttributeDef& def = *o.cls->slots[static_cast<size_t>(slot)];
        if (def.derived && !values.base.empty())
            out.push_back({"a derived attribute holds no value of its own: " + Describe(o.id) + " " + ToUtf8(def.name) + " holds " +
                               std::to_string(values.base.size()) + " stored value(s)",
                           {o.id}, {&def}});
    });
}

// Names follow tags: an item, a stream, a pipe and a piping system are named by their tag
// (ItemNumber), a nozzle by its owner's name and its mark, a diagram by its DocumentName and a set
// by its DocumentSetName. The stockpile, the pipe browser, the export, the events, the linkable
// sheet connectors' list (a diagram's name) and the review's messages show the name.
void Verification::Name(const ObjectRecord& o, Findings& out) const
{
    std::optional<std::u16string> expected;
    if (o.cls->naming == Naming::Tag) {
        expected = FirstTextOf(o, o.cls->namingSlot);
    } else if (o.cls->naming == Naming::Mark) {
        const ObjectRecord* owner = store_.Find(o.owner);
        if (std::optional<std::u16string> mark = FirstTextOf(o, o.cls->namingSlot); mark && owner) expected = owner->name + u"/" + *mark;
    }
    if (expected && *expected != o.name)
        out.push_back({"names follow tags: " + Describe(o.id) + " is named \"" + ToUtf8(o.name) + "\", not \"" + ToUtf8(*expected) + "\"", {}});
}

void Verification::Kinds(const ObjectRecord& o, Findings& out, const std::vector<LONG>* slots) const
{
    References(o, out, slots);
    Inverses(o, out, slots);
    Owner(o, out);
    Parts(o, out, slots);
    Derived(o, out, slots);
    Name(o, out);
    Held(o, out);
}

// A tie (an attribute the class library declares Copy="tie": an end feature and the drawing
// connector it stands on, the drawing connectors a connector is joined through) is its holder's
// alone: the store's copy holds a tie's copy or none, never its source's. Two holders of one would
// each be taken for the other's partner: the link, the join and the detach follow the one they
// find first.
void Verification::Ties(Findings& out) const
{
    for (const Store::SharedTie& tie : store_.SharedTies())
        out.push_back({"a tie is held by one object: " + Describe(tie.holder) + " and " + Describe(tie.otherHolder) + " both hold " +
                           Describe(tie.value) + " in " + ToUtf8(tie.tie->name),
                       {tie.holder, tie.otherHolder, tie.value}, {tie.tie}});
}

void Verification::TiesOf(const ObjectRecord& o, const std::vector<LONG>& slots, Findings& out) const
{
    for (LONG slot : slots) {
        const AttributeDef* tie = o.cls->slots[static_cast<size_t>(slot)];
        const AttributeValues* values = tie->copyTie ? o.Values(slot) : nullptr;
        if (!values) continue;
        for (const Slot& value : values->base) {
            const ObjectRecord* held = value.state == Slot::State::Object ? store_.Find(value.object) : nullptr;
            if (!held) continue;
            for (const auto& [holder, holderSlot] : held->referrers) {
                const ObjectRecord* other = holder != o.id ? store_.Find(holder) : nullptr;
                if (!other || other->cls->slots[static_cast<size_t>(holderSlot)] != tie) continue;
                const auto [first, second] = std::minmax(o.id, other->id);
                out.push_back({"a tie is held by one object: " + Describe(first) + " and " + Describe(second) + " both hold " +
                                   Describe(held->id) + " in " + ToUtf8(tie->name),
                               {first, second, held->id}, {tie}});
                break;
            }
        }
    }
}

namespace {

/// Whether the holder lists the live object in the slot, by the object's referrers (one entry per
/// listing): what a transaction through the store keeps exact, at the cost of the object's
/// referrers rather than of the holder's list (a frame lists its 100,000 elements).
bool ListedBy(const ObjectRecord& object, ObjectId holder, LONG slot)
{
    return std::any_of(object.referrers.begin(), object.referrers.end(),
                       [&](const std::pair<ObjectId, LONG>& r) { return r.first == holder && r.second == slot; });
}

} // namespace

bool Verification::Concerns(const BoundRule& rule, const ObjectRecord& o, const Store::TransactionWrite& write)
{
    // A value no rule reads (a drawn item's place, a text, an element added to a frame's list)
    // breaks none: a move verifies nothing. Any object value of a holder may be what it stands
    // on, so it concerns the holder's own rules.
    if (write.created || write.fields) return true;
    const bool holds = rule.IsHeldBy(*o.cls);
    return std::any_of(write.slots.begin(), write.slots.end(), [&](LONG slot) {
        const AttributeDef* def = o.cls->slots[static_cast<size_t>(slot)];
        return (holds && def->IsObject()) || std::any_of(rule.reads.begin(), rule.reads.end(),
                                                         [&](const AttributeDef* read) { return read->nameKey == def->nameKey; });
    });
}

void Verification::KindsOfWrite(const ObjectRecord& o, const Store::TransactionWrite& write, Findings& out) const
{
    for (LONG slot : write.slots) {
        const AttributeDef& def = *o.cls->slots[static_cast<size_t>(slot)];
        if (def.derived) {
            const std::vector<LONG> one{slot};
            Derived(o, out, &one);
        }
        if (!def.IsObject()) continue;
        // The values the write gave or took: one it took is held no more, one deleted left the
        // list; each value it gave is verified as a pair and as a part.
        for (const auto& [written, id] : write.objects) {
            const ObjectRecord* target = written == slot ? store_.Find(id) : nullptr;
            if (!target || target->deleting || !ListedBy(*target, o.id, slot)) continue;
            if (!def.inverses.empty()) {
                const PairSide side = PairSideOf(def, *target, [&](LONG back) { return ListedBy(o, target->id, back); });
                if (side != PairSide::Named) out.push_back(PairFinding(*this, o, def, *target, side));
            }
            if (!def.Owns() || (target->owner == o.id && target->ownerSlot == slot)) continue;
            const ObjectRecord* owner = store_.Find(target->owner);
            if (owner && def.ownership == Ownership::Container) continue;
            out.push_back({"an owning attribute lists only parts it owns: " + Describe(o.id) + " " + ToUtf8(def.name) + " lists " +
                               Describe(target->id) + ", owned by " + (owner ? Describe(owner->id) : std::string("nothing")),
                           {o.id, target->id}, {&def}});
        }
    }
    if (!write.fields && !write.created) return;
    if (const ObjectRecord* owner = store_.Find(o.owner)) {
        const bool owning = o.ownerSlot >= 0 && static_cast<size_t>(o.ownerSlot) < owner->cls->slots.size() &&
                            owner->cls->slots[static_cast<size_t>(o.ownerSlot)]->Owns();
        if (!owning || !ListedBy(o, owner->id, o.ownerSlot)) Owner(o, out);
    }
    Name(o, out);
}

Findings Verification::OfTransaction() const
{
    Findings findings;
    const ClassLibrary& library = store_.Library();
    // What each object wrote itself, by id: a call writes a few objects, so a sorted list.
    std::vector<std::pair<ObjectId, const Store::TransactionWrite*>> written;
    written.reserve(store_.TransactionWrites().size());
    for (const Store::TransactionWrite& write : store_.TransactionWrites()) {
        const ObjectRecord* o = write.deleted ? nullptr : store_.Find(write.id);
        if (!o) continue;
        written.emplace_back(o->id, &write);
        KindsOfWrite(*o, write, findings);
        if (write.created) Held(*o, findings);
        TiesOf(*o, write.slots, findings);
    }
    std::sort(written.begin(), written.end());
    // The rules: each holder a changed object concerns, verified once per rule (the holders are
    // sorted below, so what a refusal names first does not depend on the order of writes).
    const std::unordered_set<ObjectId>& changed = store_.TransactionChanged();
    std::vector<std::pair<const BoundRule*, ObjectId>> concerned;
    concerned.reserve(changed.size() * 4);
    std::vector<ObjectId> holders;
    holders.reserve(16);
    for (ObjectId id : changed) {
        const ObjectRecord* o = store_.Find(id);
        if (!o || o->deleting) continue;
        // What held it may have let go: an owner released it, a holder named another.
        Held(*o, findings);
        const auto at = std::lower_bound(written.begin(), written.end(), std::pair<ObjectId, const Store::TransactionWrite*>{id, nullptr});
        const Store::TransactionWrite* write = at != written.end() && at->first == id ? at->second : nullptr;
        const std::vector<LONG>* slots = write ? &write->slots : nullptr;
        for (const BoundRule* rule : library.RulesConcerning(*o->cls)) {
            if (write && !Concerns(*rule, *o, *write)) continue;
            holders.clear();
            if (rule->IsHeldBy(*o->cls)) holders.push_back(id);
            rule->code->Concerned(*rule, store_, *o, slots, holders);
            for (ObjectId holder : holders) concerned.emplace_back(rule, holder);
        }
    }
    // In the order the library declares its rules (the bound rules are one table), each rule's
    // holders in id order, each once.
    std::sort(concerned.begin(), concerned.end());
    concerned.erase(std::unique(concerned.begin(), concerned.end()), concerned.end());
    for (const auto& [rule, holder] : concerned) {
        const ObjectRecord* o = store_.Find(holder);
        if (!o || o->deleting || !rule->IsHeldBy(*o->cls)) continue;
        const size_t before = findings.size();
        rule->code->Verify(*rule, store_, *o, findings);
        for (size_t i = before; i < findings.size(); ++i) findings[i].rule = rule->code->Name();
    }
    // One break told once, whichever of its objects led to it.
    std::vector<std::string> told;
    findings.erase(std::remove_if(findings.begin(), findings.end(),
                                  [&](const Finding& f) {
                                      if (std::find(told.begin(), told.end(), f.text) != told.end()) return true;
                                      told.push_back(f.text);
                                      return false;
                                  }),
                   findings.end());
    return findings;
}

std::u16string RefusalText(const Findings& findings)
{
    if (findings.empty()) return {};
    const Finding& first = findings.front();
    std::u16string text = first.rule.empty() ? u"The change breaks a relation the class library declares: "
                                              : u"The change breaks the object model's rule " + first.rule + u": ";
    text += ToUtf16(first.text);
    if (findings.size() > 1) text += u" (and " + ToUtf16(std::to_string(findings.size() - 1)) + u" more)";
    return text;
}

} // namespace objectdb
