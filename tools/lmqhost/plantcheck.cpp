// One check of a whole plant. Each invariant below is stated with the readers that need it; a
// finding names the invariant and the objects that break it.
#include "plantcheck.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include "objectdb/classlibrary.h"
#include "win/winutf.h"

namespace plantcheck {

namespace {

using objectdb::ClassDef;
using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;
using objectdb::Store;

/// The review states a diagram may hold, each in its own frame, with the Status that opens it.
struct FrameState {
    const char16_t* attribute;
    int status;
};
constexpr FrameState kFrameStates[] = {
    {u"CurrentSchematic", 1}, {u"SubmittedSchematic", 2}, {u"CheckedSchematic", 3}, {u"IssuedSchematic", 4}};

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

/// The frame each drawn element lies on, and which frames are current ones (a diagram's
/// CurrentSchematic) rather than a review state's copy.
class Frames {
public:
    static constexpr ObjectId kNone = 0;
    static constexpr ObjectId kSeveral = -1;

    explicit Frames(const Plant& plant) : plant_(plant), drawn_(plant.Class(u"DrawnElement")),
        frame_(plant.Class(u"Schematic")), diagram_(plant.Class(u"Diagram"))
    {
        const size_t size = static_cast<size_t>(plant.store().HighestId()) + 1;
        listedOn_.resize(size);
        current_.resize(size);
        of_.assign(size, kUnknown);
        markUp_.resize(size);
        plant.store().ForEachObject([&](const ObjectRecord& o) {
            if (Plant::Is(&o, frame_)) {
                for (ObjectId element : Plant::Listed(o, u"DrawnElements")) Note(listedOn_[Index(element)], o.id);
                for (ObjectId element : Plant::Listed(o, u"MarkUp")) markUp_[Index(element)] = true;
            }
            if (Plant::Is(&o, diagram_))
                if (ObjectId current = Plant::Held(o, u"CurrentSchematic")) current_[Index(current)] = true;
        });
    }

    bool IsDrawn(const ObjectRecord* o) const { return Plant::Is(o, drawn_); }
    /// Whether a frame lists the element as mark-up. Mark-up is the diagram's, not one frame's:
    /// a new mark-up element goes into the MarkUp lists of the current, submitted and checked
    /// frames alike, and a frame two diagrams share shows it on both, so it lies on no one frame.
    bool IsMarkUp(ObjectId id) const { return markUp_[Index(id)]; }
    bool IsCurrent(ObjectId frame) const { return frame > 0 && current_[Index(frame)]; }

    /// The one frame the drawn element lies on: the frames that list it among their drawn
    /// elements, the frame that owns it and the frame of the drawn element that owns it (a
    /// connector's end, a symbol's label) are one; kNone when there is none, kSeveral when they
    /// differ.
    ObjectId Of(ObjectId id)
    {
        ObjectId& known = of_[Index(id)];
        if (known != kUnknown) return known;
        known = kSeveral; // an ownership cycle, which the store refuses, ends here
        const ObjectRecord* o = plant_.Find(id);
        std::vector<ObjectId> frames = listedOn_[Index(id)];
        if (const ObjectRecord* owner = o ? plant_.Find(o->owner) : nullptr) {
            if (Plant::Is(owner, frame_)) Note(frames, owner->id);
            else if (IsDrawn(owner)) Note(frames, Of(owner->id));
        }
        known = frames.empty() ? kNone : frames.size() == 1 ? frames.front() : kSeveral;
        return known;
    }

private:
    static constexpr ObjectId kUnknown = -2;
    static size_t Index(ObjectId id) { return static_cast<size_t>(id); }
    static void Note(std::vector<ObjectId>& frames, ObjectId frame)
    {
        if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
    }

    const Plant& plant_;
    const ClassDef* drawn_;
    const ClassDef* frame_;
    const ClassDef* diagram_;
    std::vector<std::vector<ObjectId>> listedOn_;
    std::vector<bool> current_;
    std::vector<bool> markUp_;
    std::vector<ObjectId> of_;
};

class Checker {
public:
    explicit Checker(const Store& store) : plant_(store), frames_(plant_),
        connector_(plant_.Class(u"Connector")), feature_(plant_.Class(u"ConnectorFeature")),
        drawingConnector_(plant_.Class(u"DrawingConnector")), sheetConnector_(plant_.Class(u"SheetConnector")),
        connection_(plant_.Class(u"Connection")), pidConnection_(plant_.Class(u"PPIDConnection")),
        segment_(plant_.Class(u"PipeSegment")), primitive_(plant_.Class(u"Primitive")), pipe_(plant_.Class(u"Pipe")),
        diagram_(plant_.Class(u"Diagram")), set_(plant_.Class(u"DocumentSet"))
    {
    }

    Findings Run()
    {
        store().ForEachObject([&](const ObjectRecord& o) {
            CheckReferences(o);
            CheckName(o);
            if (frames_.IsDrawn(&o)) CheckDrawn(o);
            if (Plant::Is(&o, connector_)) CheckConnector(o);
            if (Plant::Is(&o, feature_)) CheckFeature(o);
            if (Plant::Is(&o, drawingConnector_)) CheckDrawingConnector(o);
            if (Plant::Is(&o, sheetConnector_)) CheckSheetConnector(o);
            if (Plant::Is(&o, pidConnection_)) CheckPidConnection(o);
        });
        return std::move(findings_);
    }

private:
    const Store& store() const { return plant_.store(); }
    std::string Describe(ObjectId id) const { return plant_.Describe(id); }
    void Broken(const std::string& invariant, const std::string& detail) { findings_.push_back(invariant + ": " + detail); }

    // No reference to a deleted object: every reader that follows a reference (a page, an event,
    // a request naming the object) fails on an object the store no longer holds.
    void CheckReferences(const ObjectRecord& o)
    {
        if (o.owner != 0 && !plant_.Find(o.owner))
            Broken("no reference to a deleted object", Describe(o.id) + " is owned by the deleted object " + std::to_string(o.owner));
        for (const auto& entry : o.values) {
            auto check = [&](const objectdb::ValueList& list) {
                for (const Slot& value : list)
                    if (value.state == Slot::State::Object && !plant_.Find(value.object))
                        Broken("no reference to a deleted object", Describe(o.id) + " " + ToUtf8(o.cls->slots[entry.slot]->name) +
                                                                       " names the deleted object " + std::to_string(value.object));
            };
            check(entry.values.base);
            for (const auto& [caseId, list] : entry.values.cases.Get()) check(list);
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

    /// The connector whose Start or End the feature is; 0 for none.
    ObjectId ConnectorOfEnd(const ObjectRecord& feature) const
    {
        const ObjectRecord* owner = plant_.Find(feature.owner);
        if (!Plant::Is(owner, connector_)) return 0;
        return Plant::Held(*owner, u"Start") == feature.id || Plant::Held(*owner, u"End") == feature.id ? owner->id : 0;
    }

    // Every connector has its start and end features and presents a connection: the page writer
    // writes a connector with its ends (without one, every Open of its diagram answers "Unable
    // to retrieve connectorfeature for connector" and leaves it off), and the topology services,
    // the link and the export follow the connection it presents.
    void CheckConnector(const ObjectRecord& o)
    {
        for (const char16_t* end : {u"Start", u"End"}) {
            const ObjectRecord* feature = plant_.Find(Plant::Held(o, end));
            if (!Plant::Is(feature, feature_) || feature->owner != o.id)
                Broken("every connector has its start and end features", Describe(o.id) + " has no " + ToUtf8(end) + " feature");
        }
        if (!Plant::Is(plant_.Find(Plant::Held(o, u"Represents")), connection_))
            Broken("every connector presents a connection", Describe(o.id) + " presents " + Describe(Plant::Held(o, u"Represents")));
    }

    // The sheet connector relation, on the feature's side: an end feature and a drawing
    // connector name each other exactly when the feature stands on it. The join, the detach, the
    // link and the linkable list find a drawing connector's end and connector by these names.
    void CheckFeature(const ObjectRecord& o)
    {
        const ObjectId standsOn = Plant::Held(o, u"DrawingConnector");
        const ObjectRecord* drawingConnector = plant_.Find(standsOn);
        if (standsOn && Plant::Held(*drawingConnector, u"ConnectorFeature") != o.id)
            Broken("an end feature and a drawing connector name each other",
                   Describe(o.id) + " stands on " + Describe(standsOn) + ", which names " +
                       Describe(Plant::Held(*drawingConnector, u"ConnectorFeature")));
    }

    // The sheet connector relation, on the drawing connector's side: it names the feature that
    // stands on it, which names it back and is the end of a connector: the connector the drawing
    // connector answers ("Connector", which the store derives from the feature's owner), which
    // the join, the detach and the link follow. It presents a sheet connector.
    void CheckDrawingConnector(const ObjectRecord& o)
    {
        const ObjectId presented = Plant::Held(o, u"Represents");
        if (!Plant::Is(plant_.Find(presented), sheetConnector_))
            Broken("every drawing connector presents a sheet connector", Describe(o.id) + " presents " + Describe(presented));
        const ObjectId featureId = Plant::Held(o, u"ConnectorFeature");
        const ObjectRecord* feature = plant_.Find(featureId);
        if (!feature) return;
        if (Plant::Held(*feature, u"DrawingConnector") != o.id)
            Broken("an end feature and a drawing connector name each other",
                   Describe(o.id) + " names " + Describe(featureId) + ", which stands on " +
                       Describe(Plant::Held(*feature, u"DrawingConnector")));
        if (!ConnectorOfEnd(*feature))
            Broken("a drawing connector names the connector whose end stands on it",
                   Describe(o.id) + " names " + Describe(featureId) + ", which is no connector's end");
    }

    /// The stream of the connector ending on the drawing connector; 0 for none.
    ObjectId StreamEndingOn(const ObjectRecord& drawing) const
    {
        const ObjectRecord* feature = plant_.Find(Plant::Held(drawing, u"ConnectorFeature"));
        if (!feature || Plant::Held(*feature, u"DrawingConnector") != drawing.id) return 0;
        const ObjectRecord* connector = plant_.Find(ConnectorOfEnd(*feature));
        return connector ? Plant::Held(*connector, u"Represents") : 0;
    }

    /// The stream drawn beyond a linked drawing connector: by the connector ending on its partner
    /// (its link's DrawingConnector), else by the connector the link recorded (LinkedConnector),
    /// which names the partner's connector as the link found it and is not moved when that
    /// connector's end leaves the partner; 0 when it is not linked.
    ObjectId StreamBeyond(const ObjectRecord& drawing) const
    {
        const ObjectRecord* link = plant_.Find(Plant::Held(drawing, u"DrawingConnectorLink"));
        const ObjectRecord* partner = link ? plant_.Find(Plant::Held(*link, u"DrawingConnector")) : nullptr;
        if (ObjectId stream = Plant::Is(partner, drawingConnector_) ? StreamEndingOn(*partner) : 0) return stream;
        const ObjectRecord* recorded = plant_.Find(Plant::Held(drawing, u"LinkedConnector"));
        return recorded ? Plant::Held(*recorded, u"Represents") : 0;
    }

    /// The streams a sheet connector is to be on: those of the connectors whose ends stand on its
    /// drawing connectors on a current frame, and, linked, those drawn beyond them.
    std::set<ObjectId> StreamsAt(const ObjectRecord& sheet, std::vector<ObjectId>& drawnOn)
    {
        std::set<ObjectId> streams;
        for (ObjectId id : Plant::Listed(sheet, u"Representations")) {
            const ObjectRecord* drawing = plant_.Find(id);
            if (!Plant::Is(drawing, drawingConnector_) || !frames_.IsCurrent(frames_.Of(id))) continue;
            drawnOn.push_back(frames_.Of(id));
            for (ObjectId stream : {StreamEndingOn(*drawing), StreamBeyond(*drawing)})
                if (stream) streams.insert(stream);
        }
        return streams;
    }

    /// Whether a connector on a current frame other than these draws the stream.
    bool DrawnElsewhere(ObjectId stream, const std::vector<ObjectId>& frames)
    {
        const ObjectRecord* o = plant_.Find(stream);
        for (ObjectId id : o ? Plant::Listed(*o, u"Representations") : std::vector<ObjectId>{}) {
            const ObjectId frame = frames_.Of(id);
            if (frames_.IsCurrent(frame) && std::find(frames.begin(), frames.end(), frame) == frames.end()) return true;
        }
        return false;
    }

    // The sheet connector relation, on the sheet connector's side: it is on the stream of a
    // connector ending on one of its drawing connectors or, linked, on the stream drawn beyond it
    // (by the connector ending on its partner, else by the one the link recorded), else on none. The link joins the stream the sheet connector is on, the
    // information request and the linkable list name it: a sheet connector left on a stream
    // that no longer ends there has the link answer success and join nothing, or merge a
    // stream that does not end there.
    //
    // One exception is the replacement's own: ReplaceObject of a stream by another moves the old
    // stream's drawings, data views, fittings and links to the new one but not its sheet
    // connectors (the relation table of the replacement), then deletes it. A sheet connector of
    // the old stream is so left on none, while the connector ending on it draws the new stream,
    // which its own connectors draw on other frames as well; that is not told. A stream drawn
    // on the sheet connector's frame alone is none a replacement brought there.
    void CheckSheetConnector(const ObjectRecord& o)
    {
        std::vector<ObjectId> drawnOn;
        const std::set<ObjectId> streams = StreamsAt(o, drawnOn);
        const ObjectId on = Plant::Held(o, u"Connection");
        if (on ? streams.count(on) != 0 : streams.empty()) return;
        if (!on && std::all_of(streams.begin(), streams.end(), [&](ObjectId s) { return DrawnElsewhere(s, drawnOn); })) return;
        std::string ending;
        for (ObjectId stream : streams) ending += (ending.empty() ? "" : ", ") + Describe(stream);
        Broken("a sheet connector is on the stream that ends on its drawing connector",
               Describe(o.id) + " is on " + Describe(on) + ", what ends on it draws " + (ending.empty() ? "none" : ending));
    }

    // A P&ID connection lies on one segment of one pipe, each naming the other: the pipe
    // browser, the diagram's objects, the export and the link of P&ID lines follow the segment to
    // its pipe. One exception is the replacement's own: ReplaceObject of a pipe by another moves
    // the old pipe's drawings and relations (the nine connection relations of a plant item) but
    // not its Segments, and deletes it; its segments are left on no pipe, as the replacement
    // keeps them, so a segment on no pipe is not told.
    void CheckPidConnection(const ObjectRecord& o)
    {
        const ObjectRecord* segment = plant_.Find(Plant::Held(o, u"PipeSegments"));
        if (!Plant::Is(segment, segment_)) {
            Broken("a P&ID connection lies on one segment of one pipe", Describe(o.id) + " lies on no segment");
            return;
        }
        const std::vector<ObjectId> connections = Plant::Listed(*segment, u"Connections");
        if (std::find(connections.begin(), connections.end(), o.id) == connections.end())
            Broken("a P&ID connection and its segment name each other",
                   Describe(o.id) + " lies on " + Describe(segment->id) + ", which does not name it");
        const ObjectRecord* pipe = plant_.Find(Plant::Held(*segment, u"PipeReference"));
        if (!pipe) return;
        const std::vector<ObjectId> segments = Plant::Listed(*pipe, u"Segments");
        if (!Plant::Is(pipe, pipe_) || std::find(segments.begin(), segments.end(), segment->id) == segments.end())
            Broken("a segment and its pipe name each other",
                   Describe(segment->id) + " lies on " + Describe(pipe->id) + ", which does not name it");
    }

    Findings findings_;
    Plant plant_;
    Frames frames_;
    const ClassDef* connector_;
    const ClassDef* feature_;
    const ClassDef* drawingConnector_;
    const ClassDef* sheetConnector_;
    const ClassDef* connection_;
    const ClassDef* pidConnection_;
    const ClassDef* segment_;
    const ClassDef* primitive_;
    const ClassDef* pipe_;
    const ClassDef* diagram_;
    const ClassDef* set_;
};

/// The request that opens a diagram's state whole (a count of 0 pages each list whole).
std::u16string OpenText(ObjectId diagram, int status)
{
    return u"<Document ServerReference=\"" + ToUtf16(std::to_string(diagram)) + u"\" Status=\"" +
           ToUtf16(std::to_string(status)) + u"\" Start=\"0\" Count=\"0\"/>";
}

} // namespace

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
