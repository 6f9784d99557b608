// One check of a whole plant. Each invariant below is stated with the readers that need it; a
// finding names the invariant and the objects that break it.
#include "plantcheck.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include "hostimpl/pipeupkeep.h"
#include "objectdb/classlibrary.h"
#include "objectdb/drawnrules.h"
#include "topologyimpl/connectorrules.h"
#include "topologyimpl/diagramrules.h"
#include "topologyimpl/reviewcopyrules.h"
#include "topologyimpl/fittingrules.h"
#include "topologyimpl/labelrules.h"
#include "topologyimpl/sheetconnectorrules.h"
#include "win/winutf.h"

namespace plantcheck {

namespace {

using objectdb::ClassDef;
using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;
using objectdb::Store;
using topology::LabelRules;

/// What the check reads of the store: classes by name, single and listed object values, texts.
class Plant {
public:
    explicit Plant(const Store& store) : store_(store) {}

    const Store& store() const { return store_; }
    const ObjectRecord* Find(ObjectId id) const { return id > 0 ? store_.Find(id) : nullptr; }
    const ClassDef* Class(std::u16string_view name) const { return store_.Library().FindClass(name); }
    static bool Is(const ObjectRecord* o, const ClassDef* cls) { return o && cls && o->cls->IsKindOf(*cls); }

    /// The base values of the attribute (none for a class without it).
    static const objectdb::ValueList* Values(const ObjectRecord& o, std::u16string_view attribute)
    {
        const LONG slot = o.cls->FindSlot(attribute);
        const objectdb::AttributeValues* values = slot < 0 ? nullptr : o.Values(slot);
        return values ? &values->base : nullptr;
    }
    /// The first object the attribute holds; 0 for none.
    static ObjectId Held(const ObjectRecord& o, std::u16string_view attribute)
    {
        const objectdb::ValueList* list = Values(o, attribute);
        if (!list) return 0;
        for (const Slot& value : *list)
            if (value.state == Slot::State::Object) return value.object;
        return 0;
    }
    static std::vector<ObjectId> Listed(const ObjectRecord& o, std::u16string_view attribute)
    {
        std::vector<ObjectId> ids;
        if (const objectdb::ValueList* list = Values(o, attribute))
            for (const Slot& value : *list)
                if (value.state == Slot::State::Object) ids.push_back(value.object);
        return ids;
    }
    /// The first value's text; none when unset, null or empty.
    static std::optional<std::u16string> Text(const ObjectRecord& o, LONG slot)
    {
        const objectdb::AttributeValues* values = slot < 0 ? nullptr : o.Values(slot);
        if (!values || values->base.empty() || values->base.front().state != Slot::State::Value) return std::nullopt;
        CComVariant text;
        if (FAILED(VariantChangeType(&text, &values->base.front().value, 0, VT_BSTR)) || SysStringLen(text.bstrVal) == 0)
            return std::nullopt;
        return std::u16string(text.bstrVal, SysStringLen(text.bstrVal));
    }
    static std::optional<std::u16string> Text(const ObjectRecord& o, std::u16string_view attribute)
    {
        return Text(o, o.cls->FindSlot(attribute));
    }

    /// An object as a finding names it: its class, id and name.
    std::string Describe(ObjectId id) const
    {
        const ObjectRecord* o = Find(id);
        if (!o) return "none";
        std::string text = ToUtf8(o->cls->name) + " " + std::to_string(id);
        return o->name.empty() ? text : text + " \"" + ToUtf8(o->name) + "\"";
    }

private:
    const Store& store_;
};

/// The frame each drawn element lies on, as the object model's rule answers it, and which
/// elements a frame lists as mark-up.
class Frames {
public:
    static constexpr ObjectId kNone = objectdb::DrawnRules::kNone;
    static constexpr ObjectId kSeveral = objectdb::DrawnRules::kSeveral;

    explicit Frames(const Plant& plant) : rules_(plant.store().Drawn()), frame_(plant.Class(u"Schematic"))
    {
        markUp_.resize(static_cast<size_t>(plant.store().HighestId()) + 1);
        plant.store().ForEachObject([&](const ObjectRecord& o) {
            if (Plant::Is(&o, frame_))
                for (ObjectId element : Plant::Listed(o, u"MarkUp")) markUp_[static_cast<size_t>(element)] = true;
        });
    }

    bool IsDrawn(const ObjectRecord* o) const { return o && rules_.IsDrawn(o->id); }
    /// Whether a frame lists the element as mark-up. Mark-up is the diagram's, not one frame's:
    /// a new mark-up element goes into the MarkUp lists of the current, submitted and checked
    /// frames alike, and a frame two diagrams share shows it on both, so it lies on no one frame.
    bool IsMarkUp(ObjectId id) const { return markUp_[static_cast<size_t>(id)]; }
    /// The one frame the drawn element lies on (`objectdb::DrawnRules::FrameOf`).
    ObjectId Of(ObjectId id) const { return rules_.FrameOf(id); }

private:
    const objectdb::DrawnRules& rules_;
    const ClassDef* frame_;
    std::vector<bool> markUp_;
};

class Checker {
public:
    explicit Checker(const Store& store) : plant_(store), frames_(plant_), rules_(store), reviewCopies_(store), fittings_(store), labels_(store), diagrams_(store), connectors_(store),
        primitive_(plant_.Class(u"Primitive")), diagram_(plant_.Class(u"Diagram")), set_(plant_.Class(u"DocumentSet"))
    {
        ActivateRules(store);
    }

    /// A rule of the object model the check calls where the class library declares it (an
    /// attribute's `Rule=`, a class's `<Rule Name=""/>`), on each object of the class it reads.
    struct RuleCheck {
        const char16_t* name;
        const char16_t* holder;
        void (Checker::*check)(const ObjectRecord&);
    };
    static const RuleCheck kRules[];

    /// The relations the class library declares by kind first, then its rules. A rule is not
    /// asked of an object a break was found on or near (NamesBroken): its answer would tell the
    /// same break again in other words.
    Findings Run()
    {
        store().ForEachObject([&](const ObjectRecord& o) {
            CheckReferences(o);
            CheckInverses(o);
            CheckOwner(o);
            CheckParts(o);
            CheckDerived(o);
            CheckName(o);
        });
        CheckTies();
        // One rule at a time, in the table's order: a rule read through another's objects comes
        // after it, and is not asked where that one found a break. A rule's own findings are each
        // a relation of their own: they hold back later rules only.
        for (const ActiveRule& rule : ruleChecks_) {
            if (!broken_.empty()) ForgetReached();
            std::set<ObjectId> found;
            store().ForEachObject([&](const ObjectRecord& o) {
                if (!Plant::Is(&o, rule.holder) || NamesBroken(o)) return;
                const size_t before = findings_.size();
                (this->*rule.check)(o);
                if (findings_.size() != before) BrokenAround(o, found);
            });
            broken_.merge(found);
        }
        return std::move(findings_);
    }

private:
    const Store& store() const { return plant_.store(); }
    std::string Describe(ObjectId id) const { return plant_.Describe(id); }
    void Broken(const std::string& invariant, const std::string& detail) { findings_.push_back(invariant + ": " + detail); }
    /// A declared relation broken between the objects.
    void Broken(const std::string& invariant, const std::string& detail, std::initializer_list<ObjectId> between)
    {
        Broken(invariant, detail);
        broken_.insert(between);
    }
    /// The objects the object names (base values), live ones.
    template <typename Visit>
    void ForEachNamed(const ObjectRecord& o, Visit visit) const
    {
        for (const auto& entry : o.values)
            for (const Slot& value : entry.values.base)
                if (const ObjectRecord* named = value.state == Slot::State::Object ? plant_.Find(value.object) : nullptr)
                    visit(*named);
    }
    /// The object whose part the object is (a feature's connector, a label's drawing); none for
    /// what a container holds (a frame's elements, a set's diagrams), which stands on its own.
    const ObjectRecord* WholeOf(const ObjectRecord& o) const
    {
        const ObjectRecord* owner = plant_.Find(o.owner);
        if (!owner || o.ownerSlot < 0 || static_cast<size_t>(o.ownerSlot) >= owner->cls->slots.size()) return nullptr;
        return owner->cls->slots[static_cast<size_t>(o.ownerSlot)]->ownership == objectdb::Ownership::Parts ? owner : nullptr;
    }
    /// A rule broken on the object: it, what it names and the wholes those are parts of are where
    /// the break lies (a drawing connector's end feature and the connector whose end it is).
    void BrokenAround(const ObjectRecord& o, std::set<ObjectId>& found) const
    {
        found.insert(o.id);
        ForEachNamed(o, [&](const ObjectRecord& named) {
            found.insert(named.id);
            if (const ObjectRecord* whole = WholeOf(named)) found.insert(whole->id);
        });
    }
    /// The objects the object names, the whole it is a part of and the frame it lies on: what a
    /// rule of it reads first.
    template <typename Visit>
    void ForEachNear(const ObjectRecord& o, Visit visit) const
    {
        if (const ObjectRecord* whole = WholeOf(o)) visit(*whole);
        if (frames_.IsDrawn(&o))
            if (const ObjectRecord* frame = plant_.Find(frames_.Of(o.id))) visit(*frame);
        ForEachNamed(o, visit);
    }
    /// Whether a relation was found broken on the object or within `reach` steps from it to an
    /// object near: what a rule of the object reads (a sheet connector's: its stream, the stream's
    /// connector, that connector's end).
    bool NamesBroken(const ObjectRecord& o, int reach = kReach) const
    {
        if (broken_.empty()) return false;
        // Each answer once per pass: a frame is near each of its elements.
        int8_t& known = reached_[static_cast<size_t>(reach)][static_cast<size_t>(o.id)];
        if (known >= 0) return known != 0;
        bool found = broken_.count(o.id) > 0;
        if (!found && reach > 0)
            ForEachNear(o, [&](const ObjectRecord& near) { found = found || NamesBroken(near, reach - 1); });
        known = found ? 1 : 0;
        return found;
    }
    /// Forgets the answers above: the broken objects changed.
    void ForgetReached() const
    {
        for (std::vector<int8_t>& answers : reached_) answers.assign(static_cast<size_t>(store().HighestId()) + 1, -1);
    }

    // No reference to a deleted object: every reader that follows a reference (a page, an event,
    // a request naming the object) fails on an object the store no longer holds.
    void CheckReferences(const ObjectRecord& o)
    {
        if (o.owner != 0 && !plant_.Find(o.owner))
            Broken("no reference to a deleted object", Describe(o.id) + " is owned by the deleted object " + std::to_string(o.owner),
                   {o.id, o.owner});
        for (const auto& entry : o.values) {
            auto check = [&](const objectdb::ValueList& list) {
                for (const Slot& value : list)
                    if (value.state == Slot::State::Object && !plant_.Find(value.object))
                        Broken("no reference to a deleted object",
                               Describe(o.id) + " " + ToUtf8(o.cls->slots[entry.slot]->name) + " names the deleted object " +
                                   std::to_string(value.object),
                               {o.id, value.object});
            };
            check(entry.values.base);
            for (const auto& [caseId, list] : entry.values.cases.Get()) check(list);
        }
    }

    /// Whether the slot's base values name an object the store no longer holds.
    bool NamesDeleted(const ObjectRecord& o, LONG slot) const
    {
        const objectdb::AttributeValues* values = o.Values(slot);
        return values && std::any_of(values->base.begin(), values->base.end(), [&](const Slot& v) {
                   return v.state == Slot::State::Object && !plant_.Find(v.object);
               });
    }

    /// Whether the object lists the value in the slot's base values.
    static bool Lists(const ObjectRecord& o, LONG slot, ObjectId value)
    {
        const objectdb::AttributeValues* values = slot < 0 ? nullptr : o.Values(slot);
        if (!values) return false;
        return std::any_of(values->base.begin(), values->base.end(),
                           [&](const Slot& v) { return v.state == Slot::State::Object && v.object == value; });
    }

    // Inverse pairs both ways: where the class library pairs two attributes (a symbol's
    // Represents and its item's Representations, a feature's DrawingConnector and the drawing
    // connector's ConnectorFeature, a connection's PipeSegments and the segment's Connections),
    // each value of one side lists the holder on the other. Readers follow whichever side is at
    // hand: the page a symbol's item, the stockpile and the pipe browser an item's drawings and a
    // pipe's segments, deletion the referrers; a one-sided pair shows an object on one road and
    // not on the other. An inverse the other side does not declare back (an item's Pipes) is no
    // pair: it stays writable on its own.
    void CheckInverses(const ObjectRecord& o)
    {
        for (const auto& entry : o.values) {
            const objectdb::AttributeDef& def = *o.cls->slots[entry.slot];
            if (!def.IsObject() || def.inverse.empty()) continue;
            for (const Slot& value : entry.values.base) {
                const ObjectRecord* target = value.state == Slot::State::Object ? plant_.Find(value.object) : nullptr;
                const LONG back = target ? target->cls->FindSlot(def.inverse) : -1;
                if (back < 0 || target->cls->slots[static_cast<size_t>(back)]->inverse != def.name) continue;
                // The other side naming a deleted object instead is told as that reference.
                if (!Lists(*target, back, o.id) && !NamesDeleted(*target, back))
                    Broken("inverse pairs hold both ways", Describe(o.id) + " " + ToUtf8(def.name) + " names " +
                                                               Describe(target->id) + ", whose " + ToUtf8(def.inverse) +
                                                               " does not name it",
                           {o.id, target->id});
            }
        }
    }

    // Ownership: an owned object's owner owns it through an owning attribute that lists it.
    // Deletion takes an owner's parts with it and a copy copies them by that list: a part its
    // owner does not list outlives its owner's deletion, framed by nothing, and is left out of
    // the owner's copy.
    void CheckOwner(const ObjectRecord& o)
    {
        const ObjectRecord* owner = plant_.Find(o.owner);
        if (!owner) return; // no owner, or a deleted one (told as a reference)
        const bool owning = o.ownerSlot >= 0 && static_cast<size_t>(o.ownerSlot) < owner->cls->slots.size() &&
                            owner->cls->slots[static_cast<size_t>(o.ownerSlot)]->Owns();
        if (!owning || !Lists(*owner, o.ownerSlot, o.id))
            Broken("an owner lists what it owns in an owning attribute",
                   Describe(o.id) + " is owned by " + Describe(owner->id) + " through " +
                       (owning ? ToUtf8(owner->cls->slots[static_cast<size_t>(o.ownerSlot)]->name) + ", which does not list it"
                               : std::string("no owning attribute")),
                   {o.id, owner->id});
    }

    // Ownership, from the owner's side: an owning attribute lists only parts it owns (one object
    // at several positions of the list is one part). A list naming another's part, or an
    // ownerless object, would copy and delete what its owner's copy and deletion already take,
    // or what nothing owns. A container takes ownership only of an ownerless value and may list
    // another's part (a frame lists the labels and fittings its items own), never an ownerless one.
    void CheckParts(const ObjectRecord& o)
    {
        for (const auto& entry : o.values) {
            const objectdb::AttributeDef& def = *o.cls->slots[entry.slot];
            if (!def.Owns()) continue;
            std::set<ObjectId> told;
            for (const Slot& value : entry.values.base) {
                const ObjectRecord* part = value.state == Slot::State::Object ? plant_.Find(value.object) : nullptr;
                if (!part || (part->owner == o.id && part->ownerSlot == static_cast<LONG>(entry.slot)) || !told.insert(part->id).second)
                    continue;
                // A part of this owner through an attribute that does not list it is told from the part's side.
                if (part->owner == o.id && !Lists(o, part->ownerSlot, part->id)) continue;
                const ObjectRecord* owner = plant_.Find(part->owner);
                if (owner && def.ownership == objectdb::Ownership::Container) continue;
                const std::string through = owner && part->ownerSlot >= 0 && static_cast<size_t>(part->ownerSlot) < owner->cls->slots.size()
                                                ? " through " + ToUtf8(owner->cls->slots[static_cast<size_t>(part->ownerSlot)]->name)
                                                : std::string();
                Broken("an owning attribute lists only parts it owns",
                       Describe(o.id) + " " + ToUtf8(def.name) + " lists " + Describe(part->id) + ", owned by " +
                           (owner ? Describe(owner->id) + through : std::string("nothing")),
                       {o.id, part->id});
            }
        }
    }

    // A derived value is its derivation: the store answers a derived attribute (`Derived=`) from
    // what it is derived from at each read and refuses its writes, so a value stored in one (a
    // file another tool wrote) is one no reader sees and the next save keeps.
    void CheckDerived(const ObjectRecord& o)
    {
        for (const auto& entry : o.values) {
            const objectdb::AttributeDef& def = *o.cls->slots[entry.slot];
            if (def.derived && !entry.values.base.empty())
                Broken("a derived attribute holds no value of its own",
                       Describe(o.id) + " " + ToUtf8(def.name) + " holds " + std::to_string(entry.values.base.size()) +
                           " stored value(s)",
                       {o.id});
        }
    }

    // Names follow tags: an item, a stream, a pipe and a piping system are named by their tag
    // (ItemNumber), a nozzle by its owner's name and its mark, a diagram by its DocumentName and
    // a set by its DocumentSetName. The stockpile, the pipe browser, the export, the events, the
    // linkable sheet connectors' list (a diagram's name) and the review's messages show the name.
    void CheckName(const ObjectRecord& o)
    {
        std::optional<std::u16string> expected;
        if (o.cls->naming == objectdb::Naming::Tag) {
            expected = Plant::Text(o, o.cls->namingSlot);
        } else if (o.cls->naming == objectdb::Naming::Mark) {
            const ObjectRecord* owner = plant_.Find(o.owner);
            if (std::optional<std::u16string> mark = Plant::Text(o, o.cls->namingSlot); mark && owner)
                expected = owner->name + u"/" + *mark;
        } else if (Plant::Is(&o, diagram_)) {
            expected = Plant::Text(o, u"DocumentName");
        } else if (Plant::Is(&o, set_)) {
            expected = Plant::Text(o, u"DocumentSetName");
        }
        if (expected && *expected != o.name)
            Broken("names follow tags", Describe(o.id) + " is named \"" + ToUtf8(o.name) + "\", not \"" + ToUtf8(*expected) + "\"");
    }

    // Every drawn element lies on one frame, and what it stands on (an end's symbol or drawing
    // connector, a drawing connector's end and connector, a label's item, a fitting's symbol)
    // lies on the same frame. A frame pages its own elements and the references they hold; a
    // review state's frame (submitted, checked, issued) refers only within itself and to plant
    // objects, so that no later edit of the current diagram changes what a review state pages.
    // A linked drawing connector and the connector ending there name their partners on the
    // other diagram (LinkedConnector, LinkedDrawingConnector): that is what a link is.
    void CheckDrawn(const ObjectRecord& o)
    {
        if (!frames_.IsDrawn(&o)) return;
        const ObjectId frame = frames_.Of(o.id);
        if (frame == Frames::kNone && (frames_.IsMarkUp(o.id) || IsLeftOverMarkUp(o))) return;
        if (frame == Frames::kNone) {
            Broken("every drawn element lies on one frame", Describe(o.id) + " lies on no frame");
            return;
        }
        if (frame == Frames::kSeveral) {
            Broken("every drawn element lies on one frame", Describe(o.id) + " lies on several frames");
            return;
        }
        for (const auto& entry : o.values) {
            const std::u16string& attribute = o.cls->slots[entry.slot]->name;
            if (attribute == u"LinkedConnector" || attribute == u"LinkedDrawingConnector") continue;
            for (const Slot& value : entry.values.base) {
                const ObjectRecord* target = value.state == Slot::State::Object ? plant_.Find(value.object) : nullptr;
                if (!frames_.IsDrawn(target)) continue;
                const ObjectId there = frames_.Of(target->id);
                if (there != frame && there > 0)
                    Broken("what a drawn element stands on lies on its frame",
                           Describe(o.id) + " on frame " + std::to_string(frame) + " " + ToUtf8(attribute) + " names " +
                               Describe(target->id) + " on frame " + std::to_string(there));
            }
        }
    }

    /// Mark-up whose frames are all gone: deleting a diagram, or withdrawing a review state,
    /// deletes its frame, whose MarkUp list does not own what it lists, so the mark-up stays on
    /// no frame; no frame pages it and nothing names it. Mark-up that a frame still lists is
    /// checked as any drawn element.
    bool IsLeftOverMarkUp(const ObjectRecord& o) const
    {
        if (o.owner != 0 || !Plant::Is(&o, primitive_)) return false;
        const LONG slot = o.cls->FindSlot(u"MarkUp");
        const objectdb::AttributeValues* values = slot < 0 ? nullptr : o.Values(slot);
        if (!values) return false;
        auto marked = [](const objectdb::ValueList& list) {
            return std::any_of(list.begin(), list.end(), [](const Slot& v) {
                return v.state == Slot::State::Value && v.value.vt == VT_BOOL && v.value.boolVal != VARIANT_FALSE;
            });
        };
        if (marked(values->base)) return true;
        for (const auto& [caseId, list] : values->cases.Get())
            if (marked(list)) return true;
        return false;
    }

    // Every connector owns its start and end features and presents a connection; a drawing
    // connector presents a sheet connector and the end feature standing on it is a connector's
    // end (`topology::ConnectorRules`): the page writes a connector with its ends, and the
    // topology services, the join, the detach and the link follow the connection and the ends.
    void CheckConnector(const ObjectRecord& o)
    {
        if (const std::u16string breach = connectors_.Breach(o.id); !breach.empty())
            Broken("every connector has its ends and presents a connection", ToUtf8(breach));
    }

    void CheckDrawingConnector(const ObjectRecord& o)
    {
        if (const std::u16string breach = connectors_.DrawingBreach(o.id); !breach.empty())
            Broken("a drawing connector presents a sheet connector, a connector's end standing on it", ToUtf8(breach));
    }

    // The sheet connector relations, on the sheet connector's side, as the object model keeps
    // them (`topology::SheetConnectorRules`): it is drawn by one drawing connector on current
    // frames (a review state's copy records what was drawn), so that one stream ends on it and
    // deleting one drawing never takes another; it names the diagram whose current frame draws it
    // (none while drawn nowhere), which the linkable list and the export read; it stands on the
    // stream of the connector ending on that drawing connector or, linked, on the one ending on
    // its partner, else on none; and linked, it names its partner's diagram. The link joins the
    // stream the sheet connector is on, the information request and the linkable list name it
    // and its diagram.
    void CheckDrawnOnce(const ObjectRecord& o)
    {
        const std::vector<ObjectId> drawings = rules_.CurrentDrawings(o.id);
        if (drawings.size() > 1) {
            std::string drawn;
            for (ObjectId drawing : drawings) drawn += (drawn.empty() ? "" : ", ") + Describe(drawing);
            Broken("a sheet connector is drawn by one drawing connector on current frames", Describe(o.id) + " is drawn by " + drawn);
        }
    }

    void CheckSheetConnectorStream(const ObjectRecord& o)
    {
        const ObjectId on = Plant::Held(o, u"Connection");
        if (const ObjectId stream = rules_.StreamOf(o.id); on != stream)
            Broken("a sheet connector is on the stream that ends on its drawing connector",
                   Describe(o.id) + " is on " + Describe(on) + ", what ends on it draws " + Describe(stream));
    }

    void CheckSheetConnectorDiagram(const ObjectRecord& o)
    {
        const ObjectId named = Plant::Held(o, u"ThisDiagram");
        if (const ObjectId diagram = rules_.DiagramOf(o.id); named != diagram)
            Broken("a sheet connector names the diagram whose current frame draws it",
                   Describe(o.id) + " names " + Describe(named) + ", it is drawn on " + Describe(diagram));
    }

    void CheckSheetConnectorOtherDiagram(const ObjectRecord& o)
    {
        const ObjectId other = Plant::Held(o, u"OtherDiagram");
        if (const ObjectId linked = rules_.OtherDiagramOf(o.id); linked && other != linked)
            Broken("a sheet connector names the diagram of its linked partner",
                   Describe(o.id) + " names " + Describe(other) + ", its link records " + Describe(linked));
    }

    // The link between two drawing connectors, on either side: they are linked exactly when each
    // one's link object names the other and each lies on the current frame of the diagram the
    // other's "LinkedDiagram" names; then "LinkedConnector" is the connector ending on the
    // partner now (or none). One that is not linked records no link: the unlink, the linkable
    // list, the highlight and the information request read these records as the link.
    void CheckLink(const ObjectRecord& o)
    {
        if (const ObjectId partner = rules_.LinkedPartner(o.id)) {
            const ObjectId named = Plant::Held(o, u"LinkedConnector"), ending = rules_.ConnectorAt(partner);
            if (named != ending)
                Broken("a linked drawing connector names the connector ending on its partner",
                       Describe(o.id) + " linked to " + Describe(partner) + " names " + Describe(named) + ", what ends there is " +
                           Describe(ending));
            return;
        }
        const ObjectId link = Plant::Held(o, u"DrawingConnectorLink");
        const ObjectRecord* linkRecord = plant_.Find(link);
        // Two that name each other record one link: told once, of the first.
        const ObjectRecord* named = linkRecord ? plant_.Find(Plant::Held(*linkRecord, u"DrawingConnector")) : nullptr;
        const ObjectRecord* back = named ? plant_.Find(Plant::Held(*named, u"DrawingConnectorLink")) : nullptr;
        if (back && named->id < o.id && Plant::Held(*back, u"DrawingConnector") == o.id) return;
        if (link || Plant::Held(o, u"LinkedDiagram") || Plant::Held(o, u"LinkedConnector"))
            Broken("two drawing connectors are linked exactly when each names the other on the current frames they name",
                   Describe(o.id) + " records a link to " + Describe(linkRecord ? Plant::Held(*linkRecord, u"DrawingConnector") : 0) +
                       " on " + Describe(Plant::Held(o, u"LinkedDiagram")) + ", which does not hold");
    }

    // A P&ID connection a connector draws lies on one segment of one pipe, each naming the
    // other: the pipe browser, the diagram's objects, the export and the link of P&ID lines
    // follow the segment to its pipe. One no connector draws may lie on none. The rule is the
    // host's pipe upkeep's own (`hostimpl/pipeupkeep.h`).
    void CheckPidConnection(const ObjectRecord& o)
    {
        using lmhost::pipes::Place;
        const lmhost::pipes::LinePlace line = lmhost::pipes::PlaceOfLine(store(), o);
        switch (line.place) {
        case Place::Whole:
        case Place::Undrawn:
            return;
        case Place::NoSegment:
            Broken("a P&ID connection lies on one segment of one pipe", Describe(o.id) + " is drawn and lies on no segment");
            return;
        case Place::NotOnSegment: // the pair's, told once by CheckInverses
        case Place::NotOnPipe:
            return;
        case Place::NoPipe:
            Broken("a P&ID connection lies on one segment of one pipe",
                   Describe(o.id) + " lies on " + Describe(line.segment) + ", which lies on no pipe");
            return;
        }
    }

    // Every pipe segment holds a connection: a segment is the part of a pipe lines lie on, and
    // one holding none is listed by the pipe browser and the export as a part of nothing drawn.
    void CheckSegment(const ObjectRecord& o)
    {
        if (lmhost::pipes::HoldsNoConnection(store(), o))
            Broken("every pipe segment holds a connection", Describe(o.id) + " holds no connection");
    }

    // A copy of a review state (submitted, checked, issued) names as its original an element of
    // its own diagram's current frame, or one since deleted (`topology::ReviewCopyRules`): the
    // comparison of states, the changes shown since an issue and the deleted-item scan follow
    // that id back, and would take another diagram's element or a plant object for the source.
    void CheckReviewCopy(const ObjectRecord& o)
    {
        if (!frames_.IsDrawn(&o)) return;
        const ObjectId diagram = reviewCopies_.ReviewedDiagramOf(o.id);
        const ObjectId original = diagram ? reviewCopies_.PreviousIdOf(o.id) : 0;
        if (original && !reviewCopies_.MayBeOriginal(diagram, original))
            Broken("a review copy names an element of its diagram's current frame, or one since deleted",
                   Describe(o.id) + " of " + Describe(diagram) + " names " +
                       (plant_.Find(original) ? Describe(original) : "the never issued id " + std::to_string(original)));
    }

    // A fitting presents a part of what its symbol presents: a symbol's page lists its fittings
    // as its parts (a nozzle symbol on its item's symbol), the export writes an item's nozzles by
    // their drawings, and a copy of the symbol copies its fittings as the new item's parts. A
    // fitting that presented another item's part, or a part of none, would draw that part on a
    // symbol of something else.
    void CheckFitting(const ObjectRecord& o)
    {
        if (const std::u16string breach = fittings_.Breach(o.id); !breach.empty())
            Broken("a fitting presents a part of what its symbol presents", ToUtf8(breach));
    }

    // A label lies on the frame of what it labels, a drawn item that presents a plant object (or
    // a free annotation): the label is a part of that item, paged among its parts, deleted with
    // it and found on its diagram by a later delete. A label on mark-up, which lies on the frames
    // of every review state, or on an item of another frame, would lie on two; one on a text, a
    // shape, a label, an end or an arrow would show nothing. A label without one is a note, drawn
    // on its frame alone. Each of its definitions shows what that item presents: the page writes
    // the item's object as the label's frame and the definition's values beside it. A diagram
    // that shows the label finds its definition for it by its id: without one it pages the
    // label without its fields, and a hide or a case copy there is refused. The rules are the
    // object model's (`topology::LabelRules`).
    void CheckLabelTarget(const ObjectRecord& o)
    {
        const LabelRules::Target target = labels_.TargetOf(o.id);
        if (target == LabelRules::Target::Fits) return;
        const ObjectId labelled = labels_.Labelled(o.id);
        Broken("a label lies on the frame of the drawn item it labels",
               Describe(o.id) + " labels " + Describe(labelled) +
                   (target == LabelRules::Target::OtherFrame
                        ? ", which lies on frame " + std::to_string(labels_.FrameOf(labelled)) + ", not on the label's"
                        : ", which presents no plant object"));
    }

    // A label where it may be (above) binds each definition to what its drawing presents.
    void CheckLabelBinding(const ObjectRecord& o)
    {
        if (labels_.TargetOf(o.id) != LabelRules::Target::Fits) return;
        const ObjectId shown = labels_.Shown(o.id);
        for (ObjectId definition : labels_.Definitions(o.id))
            if (const LabelRules::Binding bound = labels_.BindingOf(definition); shown && bound.Binds() && bound.object != shown)
                Broken("a label shows what its labelled drawing presents",
                       Describe(o.id) + "'s " + Describe(definition) + " shows " + Describe(bound.object) +
                           ", its drawing presents " + Describe(shown));
    }

    void CheckLabelDefinitions(const ObjectRecord& o)
    {
        if (labels_.TargetOf(o.id) != LabelRules::Target::Fits) return;
        for (ObjectId diagram : labels_.Undefined(o.id))
            Broken("a label has a definition for each diagram that shows it",
                   Describe(o.id) + " shows on " + Describe(diagram) + " and has no definition for it");
    }

    // A diagram holds a current frame, shared only by diagrams of its set, and no review state's
    // frame (`topology::DiagramRules`): ListDiagrams lists a diagram by its current frame, Open
    // pages it, a delete takes it; a withdraw deletes the review state's frame.
    void CheckDiagramFrames(const ObjectRecord& o)
    {
        if (const std::u16string breach = diagrams_.Breach(o.id); !breach.empty())
            Broken("a diagram holds a current frame its set shares, no review state's", ToUtf8(breach));
    }

    // A tie (an attribute the class library declares Copy="tie": an end feature and the drawing
    // connector it stands on, the drawing connectors a connector is joined through) is its
    // holder's alone: the store's copy holds a tie's copy or none, never its source's. Two holders
    // of one would each be taken for the other's partner: the link, the join and the detach
    // follow the one they find first.
    void CheckTies()
    {
        for (const Store::SharedTie& tie : store().SharedTies())
            Broken("a tie is held by one object",
                   Describe(tie.holder) + " and " + Describe(tie.otherHolder) + " both hold " + Describe(tie.value) + " in " +
                       ToUtf8(tie.tie->name),
                   {tie.holder, tie.otherHolder, tie.value});
    }

    /// The rules of kRules the class library declares.
    void ActivateRules(const Store& store);

    struct ActiveRule {
        const ClassDef* holder;
        void (Checker::*check)(const ObjectRecord&);
    };

    Findings findings_;
    std::vector<ActiveRule> ruleChecks_;
    Plant plant_;
    Frames frames_;
    topology::SheetConnectorRules rules_;
    topology::ReviewCopyRules reviewCopies_;
    topology::FittingRules fittings_;
    LabelRules labels_;
    topology::DiagramRules diagrams_;
    topology::ConnectorRules connectors_;
    std::set<ObjectId> broken_; ///< the objects a declared relation was found broken on
    static constexpr int kReach = 3;
    /// By reach and id: whether NamesBroken answered yes (1), no (0) or not yet (-1) this pass.
    mutable std::vector<int8_t> reached_[kReach + 1];
    const ClassDef* primitive_;
    const ClassDef* diagram_;
    const ClassDef* set_;
};

// Each rule name the class library may declare (on an attribute, `Rule=`, or on a class,
// `<Rule Name=""/>`), the class whose objects it reads and the check that calls the object
// model's rule.
const Checker::RuleCheck Checker::kRules[] = {
    {u"DiagramFrames", u"Diagram", &Checker::CheckDiagramFrames},
    {u"LabelTarget", u"LabelSymbol", &Checker::CheckLabelTarget},
    {u"DrawnFrame", u"DrawnElement", &Checker::CheckDrawn},
    {u"ReviewCopyOriginal", u"DrawnElement", &Checker::CheckReviewCopy},
    {u"ConnectorEnds", u"Connector", &Checker::CheckConnector},
    {u"DrawingConnectorEnd", u"DrawingConnector", &Checker::CheckDrawingConnector},
    {u"DrawingConnectorLink", u"DrawingConnector", &Checker::CheckLink},
    {u"SheetConnectorDrawnOnce", u"SheetConnector", &Checker::CheckDrawnOnce},
    {u"SheetConnectorStream", u"SheetConnector", &Checker::CheckSheetConnectorStream},
    {u"SheetConnectorDiagram", u"SheetConnector", &Checker::CheckSheetConnectorDiagram},
    {u"SheetConnectorOtherDiagram", u"SheetConnector", &Checker::CheckSheetConnectorOtherDiagram},
    {u"PipePlace", u"PPIDConnection", &Checker::CheckPidConnection},
    {u"SegmentConnection", u"PipeSegment", &Checker::CheckSegment},
    {u"FittingPart", u"ObjectSymbol", &Checker::CheckFitting},
    {u"LabelBinding", u"LabelSymbol", &Checker::CheckLabelBinding},
    {u"LabelDefinitions", u"LabelSymbol", &Checker::CheckLabelDefinitions},
};

void Checker::ActivateRules(const Store& store)
{
    std::set<std::u16string> declared;
    for (const auto& def : store.Library().Attributes())
        if (!def->rule.empty()) declared.insert(def->rule);
    for (const auto& cls : store.Library().Classes()) declared.insert(cls->rules.begin(), cls->rules.end());
    for (const RuleCheck& rule : kRules)
        if (declared.count(rule.name)) ruleChecks_.push_back({plant_.Class(rule.holder), rule.check});
}

/// The request that opens a diagram's state whole (a count of 0 pages each list whole).
std::u16string OpenText(ObjectId diagram, int status)
{
    return u"<Document ServerReference=\"" + ToUtf16(std::to_string(diagram)) + u"\" Status=\"" +
           ToUtf16(std::to_string(status)) + u"\" Start=\"0\" Count=\"0\"/>";
}

} // namespace

std::vector<std::u16string> RuleNames()
{
    std::vector<std::u16string> names;
    for (const Checker::RuleCheck& rule : Checker::kRules) names.push_back(rule.name);
    return names;
}

Findings CheckRelations(const Store& store)
{
    return Checker(store).Run();
}

// Every diagram pages whole without an error message: whatever a client draws, a later Open of
// the diagram, in each review state it holds, serves every drawn item; a relation a page cannot
// read shows here as the failure or error message its Open answers.
Findings CheckPaging(const Store& store, const Caller& call, PagedDiagrams only)
{
    const Plant plant(store);
    std::vector<std::pair<ObjectId, int>> states;
    const ClassDef* diagram = plant.Class(u"Diagram");
    store.ForEachObject([&](const ObjectRecord& o) {
        if (!Plant::Is(&o, diagram) || (only && !only->count(o.id))) return;
        for (const FrameState& state : kFrameStates)
            if (Plant::Held(o, state.attribute)) states.emplace_back(o.id, state.status);
    });
    Findings findings;
    for (const auto& [id, status] : states) {
        const lmhost::CallResult page = call(u"RadAzuDiagram::Open", OpenText(id, status));
        std::string problem = FAILED(page.hr) ? "fails: " + ToUtf8(page.errorDescription) : "";
        for (const lmhost::HostMessage& m : page.messages)
            if (m.kind == lmhost::HostMessage::Kind::Error) problem += (problem.empty() ? "" : "; ") + ToUtf8(m.text);
        if (!problem.empty())
            findings.push_back("every diagram pages whole without an error message: " + plant.Describe(id) + " in status " +
                               std::to_string(status) + ": " + problem.substr(0, problem.find("\r\n")));
    }
    return findings;
}

Findings CheckPlant(lmhost::Host& host, const std::u16string& client, PagedDiagrams only)
{
    objectdb::Store& store = host.Store();
    Findings findings = CheckRelations(store);
    const Store::Savepoint mark = store.Mark();
    Findings paging = CheckPaging(store, [&](const std::u16string& request, const std::u16string& text) {
        return host.Call(request, text, client);
    }, only);
    store.RollbackTo(mark);
    store.Release(mark);
    host.EndClientSession(client);
    findings.insert(findings.end(), paging.begin(), paging.end());
    return findings;
}

} // namespace plantcheck
