// The object model's rules as code: each is stated where its readers need it, reads the few
// objects it names, and tells a break as one line naming the relation and the objects. The check
// of a whole plant asks each of every holder; a call's verification asks each of the holders its
// changes concern.
#include "topologyimpl/modelrules.h"

#include <algorithm>
#include <functional>
#include "hostimpl/dispatchless.h"
#include "hostimpl/pipeupkeep.h"
#include "objectdb/lmclass.h"
#include "objectdb/lmobject.h"
#include "objectdb/classlibrary.h"
#include "objectdb/drawnrules.h"
#include "objectdb/verification.h"
#include "topologyimpl/connectorrules.h"
#include "topologyimpl/diagramrules.h"
#include "topologyimpl/fittingrules.h"
#include "topologyimpl/labelrules.h"
#include "topologyimpl/modelreads.h"
#include "topologyimpl/reviewcopyrules.h"
#include "topologyimpl/sheetconnectorrules.h"
#include "win/winutf.h"

namespace topology {

namespace {

using objectdb::Finding;
using objectdb::Findings;
using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::RuleRead;
using objectdb::Slot;
using objectdb::Store;
using Written = std::vector<LONG>;

/// An object as a finding names it: its class, id and name.
std::string Describe(const Store& store, ObjectId id)
{
    return objectdb::Verification(store).Describe(id);
}

/// The classes the rules ask objects to be of, bound with each rule (`BoundRule::classes`), so
/// that a call's verification looks no class up by its name.
enum Kind : size_t { kSchematic, kDiagram, kDocumentSet, kDrawnElement, kPrimitive, kConnector, kConnectorFeature, kDrawingConnector, kDrawingConnectorLink, kConnection, kPipeSegment, kPipe, kLabelSymbol, kDataView, kKinds };
constexpr std::u16string_view kClasses[kKinds] = {u"Schematic", u"Diagram", u"DocumentSet", u"DrawnElement", u"Primitive", u"Connector", u"ConnectorFeature", u"DrawingConnector", u"DrawingConnectorLink", u"Connection", u"PipeSegment", u"Pipe", u"LabelSymbol", u"DataView"};

/// What a rule's code reads through: the store, and the classes bound with the rule.
struct Model {
    const objectdb::BoundRule& bound;
    const Store& store;
    bool Is(const ObjectRecord& o, Kind kind) const { return o.cls->IsKindOf(*bound.classes[kind]); }
    bool IsLive(ObjectId id, Kind kind) const
    {
        const ObjectRecord* o = id > 0 ? store.Find(id) : nullptr;
        return o && !o->deleting && Is(*o, kind);
    }
};

void Append(std::vector<ObjectId>& to, const std::vector<ObjectId>& ids)
{
    to.insert(to.end(), ids.begin(), ids.end());
}

/// Whether the call wrote the attribute of the object itself.
bool Wrote(const ObjectRecord& o, const Written* written, std::u16string_view attribute)
{
    const LONG slot = o.cls->FindSlot(attribute);
    return written && slot >= 0 && std::find(written->begin(), written->end(), slot) != written->end();
}

/// The holders of the object in its referrers' attribute of that name (the objects listing it
/// there), live ones.
std::vector<ObjectId> Referrers(const Store& store, const ObjectRecord& o, std::u16string_view attribute)
{
    std::vector<ObjectId> holders;
    for (const auto& [holder, slot] : o.referrers) {
        const ObjectRecord* h = store.Find(holder);
        if (h && !h->deleting && h->cls->slots[static_cast<size_t>(slot)]->name == attribute) holders.push_back(holder);
    }
    return holders;
}

/// One rule: its name, what it reads, the holders a change concerns and its verification.
class Rule final : public objectdb::ModelRule {
public:
    using ConcernedFn = std::function<void(const Model&, const ObjectRecord&, const Written*, std::vector<ObjectId>&)>;
    using VerifyFn = std::function<void(const Model&, const ObjectRecord&, Findings&)>;

    Rule(std::u16string name, std::vector<RuleRead> reads, ConcernedFn concerned, VerifyFn verify)
        : name_(std::move(name)), reads_(std::move(reads)), concerned_(std::move(concerned)), verify_(std::move(verify))
    {
    }
    std::u16string_view Name() const override { return name_; }
    std::vector<RuleRead> Reads() const override { return reads_; }
    std::vector<std::u16string_view> Classes() const override { return {std::begin(kClasses), std::end(kClasses)}; }
    void Concerned(const objectdb::BoundRule& bound, const Store& store, const ObjectRecord& changed, const Written* written,
                   std::vector<ObjectId>& holders) const override
    {
        if (concerned_) concerned_(Model{bound, store}, changed, written, holders);
    }
    void Verify(const objectdb::BoundRule& bound, const Store& store, const ObjectRecord& holder, Findings& findings) const override
    {
        verify_(Model{bound, store}, holder, findings);
    }

private:
    std::u16string name_;
    std::vector<RuleRead> reads_;
    ConcernedFn concerned_;
    VerifyFn verify_;
};

/// A finding of a rule: its invariant and what breaks it.
void Tell(Findings& out, const char* invariant, const std::string& detail, std::vector<ObjectId> between = {})
{
    out.push_back({std::string(invariant) + ": " + detail, std::move(between)});
}
void Tell(Findings& out, const char* invariant, const std::u16string& breach, std::vector<ObjectId> between = {})
{
    if (!breach.empty()) Tell(out, invariant, ToUtf8(breach), std::move(between));
}

// ---- A diagram's frames ----------------------------------------------------------------------

// A diagram holds a current frame, shared only by diagrams of its set, and no review state's frame
// (`DiagramRules`): ListDiagrams lists a diagram by its current frame, Open pages it, a delete
// takes it; a withdraw deletes the review state's frame.
Rule DiagramFrames()
{
    return Rule(
        u"DiagramFrames",
        {{u"Diagram", u"CurrentSchematic"}, {u"Diagram", u"SubmittedSchematic"}, {u"Diagram", u"CheckedSchematic"},
         {u"Diagram", u"IssuedSchematic"}, {u"Schematic", u"Documents"}, {u"DocumentSet", u"SharedDocuments"}},
        [](const Model& m, const ObjectRecord& o, const Written* written, std::vector<ObjectId>& holders) {
            const Store& store = m.store;
            // A frame or a set changed in step (an element or a diagram gone) takes no frame from a
            // diagram and shares none: the diagram that changed is asked as a holder itself.
            if (!written) return;
            if (m.Is(o, kSchematic)) {
                Append(holders, Listed(store, o.id, u"Documents"));
                if (m.IsLive(o.owner, kDiagram)) holders.push_back(o.owner);
            } else if (m.Is(o, kDocumentSet)) {
                Append(holders, Listed(store, o.id, u"SharedDocuments"));
            }
        },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            Tell(out, "a diagram holds a current frame its set shares, no review state's", DiagramRules(store).Breach(o.id));
        });
}

// ---- Where drawn elements lie ----------------------------------------------------------------

/// Whether a frame lists the element as mark-up. Mark-up is the diagram's, not one frame's: a new
/// mark-up element goes into the MarkUp lists of the current, submitted and checked frames alike,
/// and a frame two diagrams share shows it on both, so it lies on no one frame.
bool IsMarkUp(const Store& store, const ObjectRecord& o)
{
    return !Referrers(store, o, u"MarkUp").empty();
}

/// Mark-up whose frames are all gone: deleting a diagram, or withdrawing a review state, deletes
/// its frame, whose MarkUp list does not own what it lists, so the mark-up stays on no frame; no
/// frame pages it and nothing names it. Mark-up a frame still lists is checked as any element.
bool IsLeftOverMarkUp(const Model& m, const ObjectRecord& o)
{
    if (o.owner != 0 || !m.Is(o, kPrimitive)) return false;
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

// Every drawn element lies on one frame, and what it stands on (an end's symbol or drawing
// connector, a drawing connector's end and connector, a label's item, a fitting's symbol) lies on
// the same frame. A frame pages its own elements and the references they hold; a review state's
// frame refers only within itself and to plant objects, so that no later edit of the current
// diagram changes what a review state pages. A linked drawing connector and the connector ending
// there name their partners on the other diagram (LinkedConnector, LinkedDrawingConnector): that is
// what a link is.
Rule DrawnFrame()
{
    return Rule(
        u"DrawnFrame",
        {{u"Schematic", u"DrawnElements"}, {u"Schematic", u"MarkUp"}, {u"DrawnElement", u"LabelSymbols"},
         {u"DrawnElement", u"Leaders"}, {u"ObjectSymbol", u"Fittings"}, {u"ObjectSymbol", u"Symbol"},
         {u"Connector", u"Start"}, {u"Connector", u"End"}, {u"Connector", u"Arrows"}, {u"ConnectorFeature", u"ObjectSymbol"},
         {u"ConnectorFeature", u"DrawingConnector"}, {u"LabelSymbol", u"LabelledObject"}},
        [](const Model& m, const ObjectRecord& o, const Written*, std::vector<ObjectId>& holders) {
            if (!m.Is(o, kDrawnElement)) return;
            // What stands on it, and its parts, lie where it lies.
            for (const auto& [holder, slot] : o.referrers)
                if (m.IsLive(holder, kDrawnElement)) holders.push_back(holder);
            for (const auto& entry : o.values)
                if (o.cls->slots[entry.slot]->Owns())
                    for (const Slot& value : entry.values.base)
                        if (value.state == Slot::State::Object && m.IsLive(value.object, kDrawnElement)) holders.push_back(value.object);
        },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            const objectdb::DrawnRules& frames = store.Drawn();
            if (!frames.IsDrawn(o.id)) return;
            const ObjectId frame = frames.FrameOf(o.id);
            if (!frame && (IsMarkUp(store, o) || IsLeftOverMarkUp(m, o))) return;
            if (!frame) return Tell(out, "every drawn element lies on one frame", Describe(store, o.id) + " lies on no frame");
            if (frames.SecondFrame(o.id))
                return Tell(out, "every drawn element lies on one frame", Describe(store, o.id) + " lies on several frames");
            for (const auto& entry : o.values) {
                const std::u16string& attribute = o.cls->slots[entry.slot]->name;
                if (attribute == u"LinkedConnector" || attribute == u"LinkedDrawingConnector") continue;
                for (const Slot& value : entry.values.base) {
                    if (value.state != Slot::State::Object || !frames.IsDrawn(value.object)) continue;
                    const ObjectId there = frames.FrameOf(value.object);
                    if (there != frame && there > 0)
                        Tell(out, "what a drawn element stands on lies on its frame",
                             Describe(store, o.id) + " on frame " + std::to_string(frame) + " " + ToUtf8(attribute) + " names " +
                                 Describe(store, value.object) + " on frame " + std::to_string(there));
                }
            }
        });
}

// A copy of a review state names as its original an element of its own diagram's current frame,
// or one since deleted (`ReviewCopyRules`): the comparison of states, the changes shown since an
// issue and the deleted-item scan follow that id back, and would take another diagram's element
// or a plant object for the source.
Rule ReviewCopyOriginal()
{
    return Rule(
        u"ReviewCopyOriginal", {{u"DrawnElement", u"PreviousId", true}, {u"Diagram", u"CurrentSchematic"}}, nullptr,
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            // Only a copy names an original: an element of a current frame holds no PreviousId.
            const LONG previous = o.cls->FindSlot(u"PreviousId");
            const objectdb::AttributeValues* held = previous < 0 ? nullptr : o.Values(previous);
            if (!held || held->base.empty() || !store.Drawn().IsDrawn(o.id)) return;
            const ReviewCopyRules copies(store);
            const ObjectId diagram = copies.ReviewedDiagramOf(o.id);
            const ObjectId original = diagram ? copies.PreviousIdOf(o.id) : 0;
            if (original && !copies.MayBeOriginal(diagram, original))
                Tell(out, "a review copy names an element of its diagram's current frame, or one since deleted",
                     Describe(store, o.id) + " of " + Describe(store, diagram) + " names " +
                         (store.Find(original) ? Describe(store, original) : "the never issued id " + std::to_string(original)));
        });
}

// A drawing presents what its kind may (`Presents=` of its class in the class library): a symbol a
// plant item, a connector a connection, a drawing connector a sheet connector. The readers follow
// each kind's presented object as that kind: a connector's ends and links are a connection's, a
// drawing connector's stream is its sheet connector's, and a symbol's item is listed, exported and
// made a terminator of the lines ending on it as a plant item (a symbol drawing a sheet connector
// would list it among a diagram's objects a second time and leave the export without its items).
Rule PresentedKind()
{
    return Rule(
        u"PresentedKind", {{u"DrawnElement", u"Represents"}}, nullptr,
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            if (o.cls->presents.empty()) return;
            for (ObjectId presented : Listed(store, o.id, u"Represents")) {
                const objectdb::ClassDef& cls = *store.Find(presented)->cls;
                if (std::any_of(o.cls->presents.begin(), o.cls->presents.end(),
                                [&](const objectdb::ClassDef* may) { return cls.IsKindOf(*may); }))
                    continue;
                std::string may;
                for (const objectdb::ClassDef* c : o.cls->presents) may += (may.empty() ? "" : " or ") + ToUtf8(c->name);
                Tell(out, "a drawing presents what its kind may",
                     Describe(store, o.id) + " presents " + Describe(store, presented) + ", which is no " + may, {o.id, presented});
            }
        });
}

// ---- Connectors --------------------------------------------------------------------------------

// Every connector owns its start and end features and presents a connection; a drawing connector
// presents a sheet connector and the end feature standing on it is a connector's end
// (`ConnectorRules`): the page writes a connector with its ends, and the topology services, the
// join, the detach and the link follow the connection and the ends.
Rule ConnectorEnds()
{
    return Rule(
        u"ConnectorEnds", {{u"Connector", u"Start"}, {u"Connector", u"End"}, {u"Connector", u"Represents"}},
        [](const Model& m, const ObjectRecord& o, const Written*, std::vector<ObjectId>& holders) {
            if (m.IsLive(o.owner, kConnector)) holders.push_back(o.owner);
        },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            Tell(out, "every connector has its ends and presents a connection", ConnectorRules(store).Breach(o.id));
        });
}

/// The drawing connectors an end feature, or a connector's ends, stand on.
void DrawingConnectorsAt(const Model& m, const ObjectRecord& o, std::vector<ObjectId>& holders)
{
    const Store& store = m.store;
    if (m.Is(o, kConnectorFeature)) Append(holders, Listed(store, o.id, u"DrawingConnector"));
    if (m.Is(o, kConnector))
        for (const char16_t* end : {u"Start", u"End"})
            if (const ObjectId feature = Held(store, o.id, end)) Append(holders, Listed(store, feature, u"DrawingConnector"));
}

Rule DrawingConnectorEnd()
{
    return Rule(
        u"DrawingConnectorEnd",
        {{u"DrawingConnector", u"Represents"}, {u"DrawingConnector", u"ConnectorFeature"}, {u"ConnectorFeature", u"DrawingConnector"},
         {u"Connector", u"Start"}, {u"Connector", u"End"}},
        [](const Model& m, const ObjectRecord& o, const Written*, std::vector<ObjectId>& holders) {
            DrawingConnectorsAt(m, o, holders);
        },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            Tell(out, "a drawing connector presents a sheet connector, a connector's end standing on it",
                 ConnectorRules(store).DrawingBreach(o.id));
        });
}

// The link between two drawing connectors, on either side: they are linked exactly when each
// one's link object names the other and each lies on the current frame of the diagram the other's
// "LinkedDiagram" names; then "LinkedConnector" is the connector ending on the partner now (or
// none). One that is not linked records no link: the unlink, the linkable list, the highlight and
// the information request read these records as the link.
void CheckLink(const Store& store, ObjectId drawing, Findings& out)
{
    const SheetConnectorRules rules(store);
    if (!rules.IsDrawingConnector(drawing)) return;
    if (const ObjectId partner = rules.LinkedPartner(drawing)) {
        const ObjectId named = Held(store, drawing, u"LinkedConnector"), ending = rules.ConnectorAt(partner);
        if (named != ending)
            Tell(out, "a linked drawing connector names the connector ending on its partner",
                 Describe(store, drawing) + " linked to " + Describe(store, partner) + " names " + Describe(store, named) +
                     ", what ends there is " + Describe(store, ending));
        return;
    }
    const ObjectId link = Held(store, drawing, u"DrawingConnectorLink");
    const ObjectId linked = link ? Held(store, link, u"DrawingConnector") : 0;
    // Two that name each other record one link: told once, of the first.
    const ObjectId back = linked ? Held(store, linked, u"DrawingConnectorLink") : 0;
    if (back && linked < drawing && Held(store, back, u"DrawingConnector") == drawing) return;
    if (link || Held(store, drawing, u"LinkedDiagram") || Held(store, drawing, u"LinkedConnector"))
        Tell(out, "two drawing connectors are linked exactly when each names the other on the current frames they name",
             Describe(store, drawing) + " records a link to " + Describe(store, linked) + " on " +
                 Describe(store, Held(store, drawing, u"LinkedDiagram")) + ", which does not hold");
}

Rule DrawingConnectorLink()
{
    return Rule(
        u"DrawingConnectorLink",
        {{u"DrawingConnector", u"DrawingConnectorLink"}, {u"DrawingConnector", u"LinkedConnector"},
         {u"DrawingConnector", u"LinkedDiagram"}, {u"DrawingConnectorLink", u"DrawingConnector"},
         {u"DrawingConnector", u"ConnectorFeature"}, {u"ConnectorFeature", u"DrawingConnector"}, {u"Connector", u"Start"},
         {u"Connector", u"End"}},
        [](const Model& m, const ObjectRecord& o, const Written*, std::vector<ObjectId>& holders) {
            const Store& store = m.store;
            DrawingConnectorsAt(m, o, holders);
            // A drawing connector's partner reads it; a link object is its drawing connector's.
            if (m.Is(o, kDrawingConnector))
                if (const ObjectId link = Held(store, o.id, u"DrawingConnectorLink")) Append(holders, Listed(store, link, u"DrawingConnector"));
            if (m.Is(o, kDrawingConnectorLink)) {
                Append(holders, Listed(store, o.id, u"DrawingConnector"));
                if (m.IsLive(o.owner, kDrawingConnector)) holders.push_back(o.owner);
            }
        },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            // Told of the drawing connector, whichever of its holders is asked.
            if (m.Is(o, kDrawingConnector)) CheckLink(store, o.id, out);
        });
}

// ---- Sheet connectors ---------------------------------------------------------------------------

// The sheet connector relations, on the sheet connector's side, as the object model keeps them
// (`SheetConnectorRules`): it is drawn by one drawing connector on current frames (a review state's
// copy records what was drawn), so that one stream ends on it and deleting one drawing never takes
// another; it names the diagram whose current frame draws it (none while drawn nowhere), which the
// linkable list and the export read; it stands on the stream of the connector ending on that
// drawing connector or, linked, on the one ending on its partner, else on none; and linked, it
// names its partner's diagram.
void SheetConnectorsAt(const Model& m, const ObjectRecord& o, std::vector<ObjectId>& holders)
{
    const Store& store = m.store;
    std::vector<ObjectId> drawings;
    DrawingConnectorsAt(m, o, drawings);
    if (m.Is(o, kDrawingConnector)) drawings.push_back(o.id);
    if (m.Is(o, kDrawingConnectorLink)) Append(drawings, Listed(store, o.id, u"DrawingConnector"));
    if (m.IsLive(o.owner, kDrawingConnector)) drawings.push_back(o.owner);
    const size_t direct = drawings.size();
    // A linked partner's sheet connector stands on the stream beyond this one.
    for (size_t i = 0; i < direct; ++i)
        if (const ObjectId link = Held(store, drawings[i], u"DrawingConnectorLink")) Append(drawings, Listed(store, link, u"DrawingConnector"));
    for (ObjectId drawing : drawings) Append(holders, Listed(store, drawing, u"Represents"));
    if (m.Is(o, kConnection)) Append(holders, Listed(store, o.id, u"SheetConnectors"));
}

const std::vector<RuleRead> kSheetConnectorReads = {
    {u"SheetConnector", u"Representations"}, {u"SheetConnector", u"Connection"}, {u"SheetConnector", u"OtherDiagram"},
    {u"SheetConnector", u"ThisDiagram"}, {u"DrawingConnector", u"ConnectorFeature"}, {u"DrawingConnector", u"Represents"},
    {u"DrawingConnector", u"DrawingConnectorLink"}, {u"DrawingConnector", u"LinkedConnector"}, {u"DrawingConnector", u"LinkedDiagram"},
    {u"DrawingConnectorLink", u"DrawingConnector"}, {u"ConnectorFeature", u"DrawingConnector"}, {u"Connector", u"Start"},
    {u"Connector", u"End"}, {u"Connector", u"Represents"}, {u"Connection", u"Representations"}, {u"Connection", u"SheetConnectors"}};

Rule SheetConnectorRule(std::u16string name, Rule::VerifyFn verify)
{
    return Rule(std::move(name), kSheetConnectorReads,
                [](const Model& m, const ObjectRecord& o, const Written*, std::vector<ObjectId>& holders) {
                    SheetConnectorsAt(m, o, holders);
                },
                std::move(verify));
}

Rule SheetConnectorDrawnOnce()
{
    return SheetConnectorRule(u"SheetConnectorDrawnOnce", [](const Model& m, const ObjectRecord& o, Findings& out) {
        const Store& store = m.store;
        const std::vector<ObjectId> drawings = SheetConnectorRules(store).CurrentDrawings(o.id);
        if (drawings.size() <= 1) return;
        std::string drawn;
        for (ObjectId drawing : drawings) drawn += (drawn.empty() ? "" : ", ") + Describe(store, drawing);
        Tell(out, "a sheet connector is drawn by one drawing connector on current frames", Describe(store, o.id) + " is drawn by " + drawn);
    });
}

/// What a sheet connector's answer is read through beyond its drawings: the link partners of
/// its drawings, and the connectors ending on both.
enum class ReadThrough { Drawings, Partners, Connectors };

/// A rule that a sheet connector's attribute holds what the rules answer for it: `says` joins
/// the connector to what it holds, `answered` to the answer. With `whenAnswered`, an answer of
/// none asks nothing (a link undone leaves the other diagram as a record). A finding names what
/// the answer was read through, where another break it follows from would lie.
Rule SheetConnectorHolds(std::u16string name, const char16_t* attribute, ObjectId (SheetConnectorRules::*answer)(ObjectId) const,
                         const char* invariant, const char* says, const char* answered, bool whenAnswered, ReadThrough through)
{
    return SheetConnectorRule(std::move(name), [=](const Model& m, const ObjectRecord& o, Findings& out) {
        const Store& store = m.store;
        const ObjectId held = Held(store, o.id, attribute);
        const SheetConnectorRules sheets(store);
        const ObjectId due = (sheets.*answer)(o.id);
        if (held == due || (!due && whenAnswered)) return;
        std::vector<ObjectId> between{o.id, held, due};
        for (ObjectId drawing : sheets.CurrentDrawings(o.id)) {
            const ObjectId partner = through == ReadThrough::Drawings ? 0 : sheets.LinkedPartner(drawing);
            between.insert(between.end(), {drawing, partner});
            if (through == ReadThrough::Connectors) between.insert(between.end(), {sheets.ConnectorAt(drawing), sheets.ConnectorAt(partner)});
        }
        Tell(out, invariant, Describe(store, o.id) + says + Describe(store, held) + answered + Describe(store, due), std::move(between));
    });
}

Rule SheetConnectorStream()
{
    return SheetConnectorHolds(u"SheetConnectorStream", u"Connection", &SheetConnectorRules::StreamOf,
                               "a sheet connector is on the stream that ends on its drawing connector", " is on ",
                               ", what ends on it draws ", false, ReadThrough::Connectors);
}

Rule SheetConnectorDiagram()
{
    return SheetConnectorHolds(u"SheetConnectorDiagram", u"ThisDiagram", &SheetConnectorRules::DiagramOf,
                               "a sheet connector names the diagram whose current frame draws it", " names ", ", it is drawn on ", false,
                               ReadThrough::Drawings);
}

Rule SheetConnectorOtherDiagram()
{
    return SheetConnectorHolds(u"SheetConnectorOtherDiagram", u"OtherDiagram", &SheetConnectorRules::OtherDiagramOf,
                               "a sheet connector names the diagram of its linked partner", " names ", ", its link records ", true, ReadThrough::Partners);
}

// ---- Pipes ----------------------------------------------------------------------------------------

// A P&ID connection a connector draws lies on one segment of one pipe, each naming the other: the
// pipe browser, the diagram's objects, the export and the link of P&ID lines follow the segment to
// its pipe. One no connector draws may lie on none. The rule is the host's pipe upkeep's own
// (`hostimpl/pipeupkeep.h`).
void ConnectionsOn(const Model& m, const ObjectRecord& o, std::vector<ObjectId>& holders)
{
    const Store& store = m.store;
    if (m.Is(o, kPipeSegment)) Append(holders, Listed(store, o.id, u"Connections"));
    if (m.Is(o, kPipe))
        for (ObjectId segment : Listed(store, o.id, u"Segments")) Append(holders, Listed(store, segment, u"Connections"));
    if (m.Is(o, kConnector)) Append(holders, Listed(store, o.id, u"Represents"));
}

Rule PipePlace()
{
    return Rule(
        u"PipePlace",
        {{u"Connection", u"PipeSegments"}, {u"Connection", u"Representations"}, {u"PipeSegment", u"PipeReference"},
         {u"PipeSegment", u"Connections"}, {u"Pipe", u"Segments"}, {u"Connector", u"Represents"}},
        [](const Model& m, const ObjectRecord& o, const Written*, std::vector<ObjectId>& holders) { ConnectionsOn(m, o, holders); },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            using lmhost::pipes::Place;
            const lmhost::pipes::LinePlace line = lmhost::pipes::PlaceOfLine(store, o);
            if (line.place == Place::NoSegment)
                Tell(out, "a P&ID connection lies on one segment of one pipe", Describe(store, o.id) + " is drawn and lies on no segment");
            // A segment that does not list it, or a pipe that does not list the segment, is the pair's.
            if (line.place == Place::NoPipe)
                Tell(out, "a P&ID connection lies on one segment of one pipe",
                     Describe(store, o.id) + " lies on " + Describe(store, line.segment) + ", which lies on no pipe", {o.id, line.segment});
        });
}

// Every pipe segment holds a connection: a segment is the part of a pipe lines lie on, and one
// holding none is listed by the pipe browser and the export as a part of nothing drawn.
Rule SegmentConnection()
{
    return Rule(
        u"SegmentConnection", {{u"PipeSegment", u"Connections"}, {u"Connection", u"PipeSegments"}},
        [](const Model& m, const ObjectRecord& o, const Written*, std::vector<ObjectId>& holders) {
            const Store& store = m.store;
            if (m.Is(o, kConnection)) Append(holders, Listed(store, o.id, u"PipeSegments"));
        },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            if (lmhost::pipes::HoldsNoConnection(store, o))
                Tell(out, "every pipe segment holds a connection", Describe(store, o.id) + " holds no connection");
        });
}

// ---- Fittings and labels --------------------------------------------------------------------------

// A fitting presents a part of what its symbol presents: a symbol's page lists its fittings as its
// parts (a nozzle symbol on its item's symbol), the export writes an item's nozzles by their
// drawings, and a copy of the symbol copies its fittings as the new item's parts.
Rule FittingPart()
{
    return Rule(
        u"FittingPart",
        {{u"ObjectSymbol", u"Symbol"}, {u"ObjectSymbol", u"Fittings"}, {u"ObjectSymbol", u"Represents"}, {u"PlantItem", u"Nozzles"}},
        [](const Model& m, const ObjectRecord& o, const Written* written, std::vector<ObjectId>& holders) {
            const Store& store = m.store;
            // Changed in step (a nozzle or a fitting gone), an item or a symbol breaks no fitting:
            // a fitting whose part went changed itself.
            if (written) Append(holders, FittingRules(store).Concerned(o.id));
        },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            Tell(out, "a fitting presents a part of what its symbol presents", FittingRules(store).Breach(o.id));
        });
}

/// The labels of a drawn element, and a label itself.
void LabelsOf(const Model& m, const ObjectRecord& o, std::vector<ObjectId>& holders)
{
    const Store& store = m.store;
    if (m.Is(o, kDrawnElement)) Append(holders, Referrers(store, o, u"LabelledObject"));
    if (m.Is(o, kDataView) && m.IsLive(o.owner, kLabelSymbol)) holders.push_back(o.owner);
}


// A label lies on the frame of what it labels, a drawn item that presents a plant object (or a
// free annotation): the label is a part of that item, paged among its parts, deleted with it and
// found on its diagram by a later delete. A label on mark-up, or on an item of another frame,
// would lie on two; one on a text, a shape, a label, an end or an arrow would show nothing. A label
// without one is a note, drawn on its frame alone. The rules are the object model's (`LabelRules`).
Rule LabelTarget()
{
    return Rule(
        u"LabelTarget", {{u"DrawnElement", u"Represents"}, {u"LabelSymbol", u"LabelledObject"}},
        [](const Model& m, const ObjectRecord& o, const Written*, std::vector<ObjectId>& holders) { LabelsOf(m, o, holders); },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            const LabelRules labels(store);
            const LabelRules::Target target = labels.TargetOf(o.id);
            if (target == LabelRules::Target::Fits) return;
            const ObjectId labelled = labels.Labelled(o.id);
            Tell(out, "a label lies on the frame of the drawn item it labels",
                 Describe(store, o.id) + " labels " + Describe(store, labelled) +
                     (target == LabelRules::Target::OtherFrame
                          ? ", which lies on frame " + std::to_string(store.Drawn().FrameOf(labelled)) + ", not on the label's"
                          : ", which presents no plant object"),
                 {o.id, labelled});
        });
}

// A label where it may be binds each definition to what its drawing presents: the page writes the
// item's object as the label's frame and the definition's values beside it. Held by the
// definition, whose binding it is.
Rule LabelBinding()
{
    return Rule(
        u"LabelBinding",
        {{u"DrawnElement", u"Represents"}, {u"LabelSymbol", u"LabelledObject"}, {u"LabelSymbol", u"Labels"}, {u"Label", u"NodeObjects"},
         {u"Label", u"NodeIndices"}},
        [](const Model& m, const ObjectRecord& o, const Written*, std::vector<ObjectId>& holders) {
            const Store& store = m.store;
            std::vector<ObjectId> labels;
            LabelsOf(m, o, labels);
            if (m.Is(o, kLabelSymbol)) labels.push_back(o.id);
            for (ObjectId label : labels) Append(holders, Listed(store, label, u"Labels"));
        },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            const LabelRules labels(store);
            const ObjectId label = o.owner;
            if (!labels.IsLabel(label) || labels.TargetOf(label) != LabelRules::Target::Fits) return;
            const std::vector<ObjectId> definitions = labels.Definitions(label);
            if (std::find(definitions.begin(), definitions.end(), o.id) == definitions.end()) return;
            const ObjectId shown = labels.Shown(label);
            if (const LabelRules::Binding bound = labels.BindingOf(o.id); shown && bound.Binds() && bound.object != shown)
                Tell(out, "a label shows what its labelled drawing presents",
                     Describe(store, label) + "'s " + Describe(store, o.id) + " shows " + Describe(store, bound.object) +
                         ", its drawing presents " + Describe(store, shown));
        });
}

// A diagram that shows the label finds its definition for it by its id: without one it pages the
// label without its fields, and a hide or a case copy there is refused.
Rule LabelDefinitions()
{
    return Rule(
        u"LabelDefinitions",
        {{u"LabelSymbol", u"LabelledObject"}, {u"LabelSymbol", u"Labels"}, {u"LabelSymbol", u"HiddenOn", true}, {u"DataView", u"DiagramId", true},
         {u"Schematic", u"Documents"}, {u"Diagram", u"CurrentSchematic"}, {u"Diagram", u"DefaultCase"}},
        [](const Model& m, const ObjectRecord& o, const Written* written, std::vector<ObjectId>& holders) {
            const Store& store = m.store;
            LabelsOf(m, o, holders);
            // A diagram given a frame, or another default case, shows every label of that frame.
            if (m.Is(o, kDiagram) && (Wrote(o, written, u"CurrentSchematic") || Wrote(o, written, u"DefaultCase")))
                for (ObjectId element : Listed(store, Held(store, o.id, u"CurrentSchematic"), u"DrawnElements"))
                    if (m.IsLive(element, kLabelSymbol)) holders.push_back(element);
        },
        [](const Model& m, const ObjectRecord& o, Findings& out) {
            const Store& store = m.store;
            const LabelRules labels(store);
            if (labels.TargetOf(o.id) != LabelRules::Target::Fits) return;
            for (ObjectId diagram : labels.Undefined(o.id))
                Tell(out, "a label has a definition for each diagram that shows it",
                     Describe(store, o.id) + " shows on " + Describe(store, diagram) + " and has no definition for it", {o.id, diagram});
        });
}

} // namespace

const std::vector<std::shared_ptr<const objectdb::ModelRule>>& ModelRules()
{
    static const std::vector<std::shared_ptr<const objectdb::ModelRule>> rules = [] {
        std::vector<std::shared_ptr<const objectdb::ModelRule>> all;
        // A rule read through another's objects comes after it (a label's frame is asked of the
        // label's target first, a label's definitions of a label where it may be).
        for (Rule (*make)() : {DiagramFrames, LabelTarget, DrawnFrame, ReviewCopyOriginal, ConnectorEnds, DrawingConnectorEnd,
                               DrawingConnectorLink, SheetConnectorDrawnOnce, SheetConnectorStream, SheetConnectorDiagram,
                               SheetConnectorOtherDiagram, PipePlace, SegmentConnection, FittingPart, PresentedKind, LabelBinding,
                               LabelDefinitions})
            all.push_back(std::make_shared<Rule>(make()));
        return all;
    }();
    return rules;
}

objectdb::NativeCommand MayPresentCommand(const objectdb::ClassLibrary& library)
{
    // The library holds the command: it keeps no hold on the library, which outlives it.
    const objectdb::ClassLibrary* lib = &library;
    return [lib](SAFEARRAY* args, VARIANT* result) -> HRESULT {
        LONG lower = 0, upper = -1;
        if (!args || FAILED(SafeArrayGetLBound(args, 1, &lower)) || FAILED(SafeArrayGetUBound(args, 1, &upper)) || upper - lower != 1)
            return lmhost::ReportFailure(E_INVALIDARG, u"MayPresent takes a drawing class's name and an object");
        CComVariant cls, object;
        LONG at = lower;
        SafeArrayGetElement(args, &at, &cls);
        at = lower + 1;
        SafeArrayGetElement(args, &at, &object);
        const objectdb::ClassDef* drawing = cls.vt == VT_BSTR ? lib->FindClass(std::u16string_view(cls.bstrVal, SysStringLen(cls.bstrVal))) : nullptr;
        ComPtr<LMObject> presented = (object.vt == VT_DISPATCH || object.vt == VT_UNKNOWN) && object.punkVal
                                         ? QueryTo<LMObject>(object.punkVal)
                                         : nullptr;
        ComPtr<LMClass> presentedClass;
        CComBSTR name;
        if (!drawing || !presented || FAILED(presented->GetClass(&presentedClass)) || !presentedClass ||
            FAILED(presentedClass->GetName(&name)))
            return lmhost::ReportFailure(E_INVALIDARG, u"MayPresent takes a drawing class's name and an object");
        const objectdb::ClassDef* kind = lib->FindClass(name.View());
        const bool may = drawing->presents.empty() || (kind && std::any_of(drawing->presents.begin(), drawing->presents.end(),
                                                                          [&](const objectdb::ClassDef* c) { return kind->IsKindOf(*c); }));
        if (result) {
            VariantInit(result);
            result->vt = VT_BOOL;
            result->boolVal = may ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
    };
}

HRESULT BindModelRules(objectdb::ClassLibrary& library, std::u16string& message)
{
    return library.BindRules(ModelRules(), message);
}

} // namespace topology
