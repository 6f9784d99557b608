// Seeded random walks of writing requests, each step a process of its own (`lmqhost --db FILE
// --save --check=touched`) that checks the plant it leaves (tools/lmqhost/plantcheck.h: its
// relations whole, the diagrams the step touched paged; every diagram once the walk ends): draws of
// symbols, streams and sheet connectors, moves, re-pointed connector ends, moved features, copies
// and clones (of a symbol with the fittings placed on it, and of a fitting alone), labels hung on
// any drawn item, deletes, links and unlinks, renames, review steps, imports (with page connectors
// among them, on P&IDs too) and template expansions, over the sample, over a client's own drawing
// made by requests, and over the sample with OPC-1 and OPC-2 linked, where the walk keeps to links,
// unlinks, re-presentations, deletes and re-pointed ends of either side's drawing connectors and
// connectors. A walk picks
// each step's targets among the objects the plant holds after the step before (read from the
// saved file), so a step acts on what earlier steps made. A request the service refuses is part
// of the walk; a plant the check finds broken ends it, naming the seed, the steps and the body.
//
// The walks are cases of their own, so that the test command's shards share them; their number
// and length keep the whole test command within a few seconds more.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lmqhostfixture.h"
#include "objectdb/database.h"
#include "objectdb/plantfile.h"
#include "objectdb/store.h"
#include "savedplant.h"
#include "win/winutf.h"

namespace plantwalk {

using namespace lmqhosttest;
using objectdb::ObjectId;
using objectdb::ObjectRecord;

/// Steps per walk, and walks from each start.
constexpr int kSteps = 12;
constexpr int kWalksPerStart = 8;

/// One current diagram: its id, frame and what its frame draws, by kind.
struct Diagram {
    ObjectId id = 0;
    bool pid = false; ///< a P&ID: its new lines are pipes
    std::vector<ObjectId> symbols, connectors, features, drawingConnectors, other, markUp;
    std::map<ObjectId, ObjectId> presented; ///< what each connector presents
    std::map<ObjectId, std::vector<ObjectId>> fittings; ///< the fittings placed on each symbol that has some
    std::vector<ObjectId> placed; ///< the symbols placed on another (fittings)
};

/// What a walk's next step may act on, read from the plant file the last step saved.
struct PlantState {
    std::vector<Diagram> diagrams;
    std::vector<ObjectId> sets;
    std::vector<std::pair<ObjectId, ObjectId>> sheetConnectors; ///< drawn ones, with their diagram

    explicit PlantState(const fs::path& file)
    {
        auto db = lmqhosttest::TestDatabase();
        std::u16string problem;
        if (!objectdb::PlantFile::Load(file.string(), db->GetStore(), problem)) {
            ADD_FAILURE() << ToUtf8(problem);
            return;
        }
        const objectdb::Store& store = db->GetStore();
        auto cls = [&](const char16_t* name) { return store.Library().FindClass(name); };
        auto is = [&](const ObjectRecord* o, const char16_t* name) { return o && o->cls->IsKindOf(*cls(name)); };
        auto held = [&](const ObjectRecord& o, const char16_t* name) -> std::vector<ObjectId> {
            const LONG slot = o.cls->FindSlot(name);
            const objectdb::AttributeValues* values = slot < 0 ? nullptr : o.Values(slot);
            std::vector<ObjectId> ids;
            if (values)
                for (const objectdb::Slot& v : values->base)
                    if (v.state == objectdb::Slot::State::Object && store.Find(v.object)) ids.push_back(v.object);
            return ids;
        };
        store.ForEachObject([&](const ObjectRecord& o) {
            if (is(&o, u"DocumentSet")) sets.push_back(o.id);
            if (!is(&o, u"Diagram")) return;
            const std::vector<ObjectId> frame = held(o, u"CurrentSchematic");
            if (frame.empty()) return;
            Diagram d;
            d.id = o.id;
            d.pid = is(&o, u"PPID");
            for (ObjectId id : held(*store.Find(frame[0]), u"DrawnElements")) {
                const ObjectRecord* e = store.Find(id);
                if (is(e, u"Connector")) {
                    d.connectors.push_back(id);
                    for (ObjectId connection : held(*e, u"Represents")) d.presented[id] = connection;
                    for (const char16_t* end : {u"Start", u"End"})
                        for (ObjectId f : held(*e, end)) d.features.push_back(f);
                } else if (is(e, u"DrawingConnector")) {
                    d.drawingConnectors.push_back(id);
                    for (ObjectId s : held(*e, u"Represents")) sheetConnectors.emplace_back(s, o.id);
                } else if (is(e, u"ObjectSymbol")) {
                    d.symbols.push_back(id);
                    for (ObjectId on : held(*e, u"Symbol")) {
                        d.fittings[on].push_back(id);
                        d.placed.push_back(id);
                    }
                } else if (!is(e, u"ConnectorFeature")) {
                    d.other.push_back(id);
                }
            }
            d.markUp = held(*store.Find(frame[0]), u"MarkUp");
            std::sort(d.features.begin(), d.features.end());
            d.features.erase(std::unique(d.features.begin(), d.features.end()), d.features.end());
            diagrams.push_back(std::move(d));
        });
    }
};

/// One step: the request and its text.
struct Step {
    std::string request;
    std::string body;
};

/// Makes a walk's steps from its seed.
class Walker {
public:
    /// A walk from the seed; one with a focus acts on that diagram every other step (where a
    /// client's drawing is), else on any. One that keeps to links acts on the two linked
    /// diagrams (PFD-200 and PFD-201) every other step, with the steps that reach a link.
    Walker(unsigned seed, ObjectId focus, bool pageConnectors = false, bool links = false)
        : random_(seed), focus_(focus), pageConnectors_(pageConnectors), links_(links)
    {
    }

    /// The next step on the plant as it is, or none when it holds nothing the step could act on.
    Step Next(const PlantState& plant, int number)
    {
        tag_ = "w" + std::to_string(number);
        if (plant.diagrams.empty()) return Review(plant, "DwgManagement::CreateDiagram");
        if (links_) {
            focus_ = Below(2) == 0 ? kPfd200 : kPfd201;
            const Diagram& d = Focused(plant.diagrams);
            switch (Below(8)) {
            case 0: case 1: return Link(plant);
            case 2: case 3: return Delete(d);
            case 4: return RepointEnd(d);
            case 5: return MoveFeature(d);
            case 6: return Represent(plant, d);
            default: return Below(2) ? DrawStream(d) : DrawSheetConnector(d);
            }
        }
        const Diagram& d = Focused(plant.diagrams);
        switch (Below(18)) {
        case 0: return DrawSymbol(d);
        case 1: case 2: return DrawStream(d);
        case 3: return DrawSheetConnector(d);
        case 4: return Move(d);
        case 5: return RepointEnd(d);
        case 6: return MoveFeature(d);
        case 7: return Copy(d);
        case 8: case 9: return Delete(d);
        case 10: return Link(plant);
        case 11: return Rename(plant);
        case 12: return Review(plant, Pick<std::string>({"DwgManagement::SubmitDiagram", "DwgManagement::CheckDiagram",
                                                       "DwgManagement::IssueDiagram", "DwgManagement::WithdrawDiagram"}));
        case 13: return Import(d);
        case 14: return {"RadAzuDiagram::ExpandTemplate", "<ExpandTemplate Template=\"PumpSkid\" Target=\"" + Id(Any(d.symbols)) + "\"/>"};
        case 15: return CopyWithFittings(d);
        case 16: return Label(d);
        default: return Review(plant, Pick<std::string>({"DwgManagement::CreateDiagram", "DwgManagement::CreateDiagramSet"}));
        }
    }

private:
    size_t Below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    template <class T>
    const T& Pick(const std::vector<T>& from) { return from[Below(from.size())]; }
    const Diagram& Focused(const std::vector<Diagram>& diagrams)
    {
        const auto focus = std::find_if(diagrams.begin(), diagrams.end(), [&](const Diagram& d) { return d.id == focus_; });
        return focus != diagrams.end() && Below(2) == 0 ? *focus : Pick(diagrams);
    }
    /// One of the ids, or 0 (an id of nothing) when there are none.
    ObjectId Any(const std::vector<ObjectId>& ids) { return ids.empty() ? 0 : Pick(ids); }
    static std::string Id(ObjectId id) { return std::to_string(id); }
    std::string Coordinate() { return std::to_string(Below(60) / 100.0).substr(0, 4); }

    static std::string Modify(const Diagram& d, const std::string& actions)
    {
        return "<Modifications DocumentId=\"" + Id(d.id) + "\">" + actions + "</Modifications>";
    }
    /// A new plant object of the type.
    static std::string Item(const std::string& type, const std::string& clientId)
    {
        return "<Construct><PresentedObjectReference Type=\"" + type + "\" ClientId=\"" + clientId + "\"/></Construct>";
    }
    std::string SymbolOf(const std::string& clientId, const std::string& item, const std::string& file, const std::string& subClass)
    {
        // Each draw of the walk's numbers in a statement of its own, so that a seed makes the
        // same walk whatever order a compiler evaluates the operands of + in.
        const std::string x = Coordinate();
        const std::string y = Coordinate();
        return "<Construct><AnnotationElement ClientId=\"" + clientId + "\"><SubClass>" + subClass +
               "</SubClass><PresentedObjectReference ClientId=\"" + item + "\"/><Primitive><SymbolInstance SymbolReference=\"" +
               file + "\"><Transform ShiftX=\"" + x + "\" ShiftY=\"" + y +
               "\" ScaleFactor=\"1\" RotationAngle=\"0\"/></SymbolInstance></Primitive></AnnotationElement></Construct>";
    }
    /// A new end feature standing on a drawn symbol or drawing connector of the diagram (by
    /// server id, or by a client id of the same message), or free at a point.
    std::string Feature(const std::string& clientId, const std::string& on)
    {
        const std::string x = Coordinate();
        const std::string y = Coordinate();
        return "<Construct><AnnotationElement ClientId=\"" + clientId + "\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass>" +
               (on.empty() ? "" : "<AssemblyReference " + on + "><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference>") +
               "<Primitive><Point2d x=\"" + x + "\" y=\"" + y + "\"/></Primitive></AnnotationElement></Construct>";
    }
    /// Where a new or moved end stands: a symbol, a drawing connector or nothing.
    std::string Place(const Diagram& d)
    {
        switch (Below(3)) {
        case 0: return d.symbols.empty() ? "" : "ServerReference=\"" + Id(Pick(d.symbols)) + "\"";
        case 1: return d.drawingConnectors.empty() ? "" : "ServerReference=\"" + Id(Pick(d.drawingConnectors)) + "\"";
        default: return "";
        }
    }
    std::string Connector(const std::string& clientId, const std::string& stream, const std::string& start, const std::string& end)
    {
        return "<Construct><AnnotationElement ClientId=\"" + clientId + "\"><PresentedObjectReference ClientId=\"" + stream +
               "\"/><SubClass><Connector FlowDirection=\"Normal\"><ConnectorStart><ConnectorPointRef ClientId=\"" + start +
               "\"/></ConnectorStart><ConnectorEnd><ConnectorPointRef ClientId=\"" + end +
               "\"/></ConnectorEnd></Connector></SubClass></AnnotationElement></Construct>";
    }

    Step DrawSymbol(const Diagram& d)
    {
        const std::string item = tag_ + " pump";
        const std::string symbol = SymbolOf(item + " symbol", item, "Equipment\\Pumps\\Centrifugal Pump.sym", "<EquipmentAnnotation/>");
        return {"RadAzuDiagram::Modify", Modify(d, Item("Pump", item) + symbol)};
    }
    Step DrawStream(const Diagram& d)
    {
        const std::string stream = tag_ + " stream";
        const std::string start = Feature(stream + " start", Place(d));
        const std::string end = Feature(stream + " end", Place(d));
        return {"RadAzuDiagram::Modify",
                Modify(d, Item(d.pid ? "BasicPPIDConnection" : "MaterialPfdConnection", stream) + start + end +
                              Connector(stream + " connector", stream, stream + " start", stream + " end"))};
    }
    Step DrawSheetConnector(const Diagram& d)
    {
        const std::string sheet = tag_ + " sheet";
        std::string actions = Item("SheetConnector", sheet) +
                              SymbolOf(sheet + " symbol", sheet, "Connections\\Off Page Connector.sym", "<SheetConnector/>");
        // Half the time a new stream ends on it in the same message, as an editor sends it.
        if (Below(2) == 0) {
            const std::string stream = tag_ + " stream";
            const std::string start = Feature(stream + " start", Place(d));
            const std::string end = Feature(stream + " end", "ClientId=\"" + sheet + " symbol\"");
            actions += Item(d.pid ? "BasicPPIDConnection" : "MaterialPfdConnection", stream) + start + end +
                       Connector(stream + " connector", stream, stream + " start", stream + " end");
        }
        return {"RadAzuDiagram::Modify", Modify(d, actions)};
    }
    Step Move(const Diagram& d)
    {
        std::string objects;
        for (const std::vector<ObjectId>* kind : {&d.symbols, &d.connectors, &d.drawingConnectors})
            if (!kind->empty() && Below(2) == 0) objects += "<Object ServerId=\"" + Id(Pick(*kind)) + "\"/>";
        return {"RadAzuDiagram::MoveObjects",
                "<Move DocumentId=\"" + Id(d.id) + "\" dX=\"0.01\" dY=\"-0.02\">" + objects + "</Move>"};
    }
    Step RepointEnd(const Diagram& d)
    {
        // The connector's ends are read with the connection it presents, as an editor sends them.
        const std::string feature = tag_ + " end";
        const std::string end = Below(2) == 0 ? "ConnectorStart" : "ConnectorEnd";
        const ObjectId connector = Any(d.connectors);
        const auto presented = d.presented.find(connector);
        return {"RadAzuDiagram::Modify",
                Modify(d, Feature(feature, Place(d)) + "<Modify><AnnotationElement ServerReference=\"" + Id(connector) +
                              "\"><PresentedObjectReference ServerReference=\"" +
                              Id(presented == d.presented.end() ? 0 : presented->second) + "\"/><SubClass><Connector><" + end +
                              "><ConnectorPointRef ClientId=\"" + feature + "\"/></" + end +
                              "></Connector></SubClass></AnnotationElement></Modify>")};
    }
    Step MoveFeature(const Diagram& d)
    {
        std::string on = Place(d);
        if (on.empty()) on = "ServerReference=\"" + Id(Any(d.symbols)) + "\"";
        return {"RadAzuDiagram::Modify",
                Modify(d, "<Modify><AnnotationElement ServerReference=\"" + Id(Any(d.features)) +
                              "\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass><AssemblyReference " + on +
                              "><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference></AnnotationElement></Modify>")};
    }
    Step Copy(const Diagram& d)
    {
        std::string objects;
        for (const std::vector<ObjectId>* kind : {&d.connectors, &d.symbols, &d.drawingConnectors})
            if (!kind->empty() && Below(2) == 0) objects += "<Object ServerId=\"" + Id(Pick(*kind)) + "\"/>";
        return {"RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"" + Id(d.id) + "\" dX=\"0.05\" dY=\"0.05\" Clone=\"" +
                                                  (Below(2) ? "1" : "0") + "\">" + objects + "</Copy>"};
    }
    /// A box around a symbol with the fittings placed on it, listed in any order, or a fitting alone.
    Step CopyWithFittings(const Diagram& d)
    {
        std::vector<ObjectId> listed;
        if (!d.fittings.empty() && Below(3) != 0) {
            auto symbol = d.fittings.begin();
            std::advance(symbol, static_cast<long>(Below(d.fittings.size())));
            listed = symbol->second;
            listed.push_back(symbol->first);
            std::shuffle(listed.begin(), listed.end(), random_);
        } else {
            listed.push_back(Any(d.placed));
        }
        std::string objects;
        for (ObjectId id : listed) objects += "<Object ServerId=\"" + Id(id) + "\"/>";
        return {"RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"" + Id(d.id) + "\" dX=\"0.05\" dY=\"0.05\" Clone=\"" +
                                                  (Below(2) ? "True" : "False") + "\">" + objects + "</Copy>"};
    }
    /// A tag label hung on a drawn item of the diagram: a symbol, a connector, an end, mark-up,
    /// a text or a label, or an item of another diagram's.
    Step Label(const Diagram& d)
    {
        const std::vector<ObjectId>* kinds[] = {&d.symbols, &d.connectors, &d.features, &d.markUp, &d.other, &d.drawingConnectors};
        const ObjectId on = Below(8) == 0 ? Below(200) : Any(*kinds[Below(std::size(kinds))]);
        return {"RadAzuDiagram::Modify",
                Modify(d, "<Construct><AnnotationElement ClientId=\"" + tag_ +
                              " label\"><SubClass><Label/></SubClass><Primitive><SmartLabel SymbolReference=\"Labels\\Equipment "
                              "Tag.sym\"/></Primitive><AssemblyReference ServerReference=\"" +
                              Id(on) + "\"><Attach x=\"0.1\" y=\"0.1\"/></AssemblyReference></AnnotationElement></Construct>")};
    }
    Step Delete(const Diagram& d)
    {
        const std::vector<ObjectId>* kinds[] = {&d.connectors, &d.symbols, &d.drawingConnectors, &d.features, &d.other};
        return {"RadAzuDiagram::Modify",
                Modify(d, "<Delete><AnnotationElement ServerReference=\"" + Id(Any(*kinds[Below(std::size(kinds))])) +
                              "\"/></Delete>")};
    }
    Step Link(const PlantState& plant)
    {
        if (plant.sheetConnectors.empty()) return Rename(plant);
        const auto& [sheet, diagram] = Pick(plant.sheetConnectors);
        if (Below(3) == 0)
            return {"RadAzuDiagram::UnLinkSheetConnectors",
                    "<UnLinkSheetConnectors ThisDocumentId=\"" + Id(diagram) + "\" ThisSheetConnectorId=\"" + Id(sheet) + "\"/>"};
        const auto& [other, otherDiagram] = Pick(plant.sheetConnectors);
        return {"RadAzuDiagram::LinkSheetConnectors", "<LinkSheetConnectors ThisDocumentId=\"" + Id(diagram) + "\" ThisSheetConnectorId=\"" +
                                                          Id(sheet) + "\" OtherDocumentId=\"" + Id(otherDiagram) +
                                                          "\" OtherSheetConnectorId=\"" + Id(other) + "\"/>"};
    }
    /// A drawing connector of the diagram re-presented as one of the drawn sheet connectors: a
    /// second drawing of one drawn already is refused.
    Step Represent(const PlantState& plant, const Diagram& d)
    {
        const ObjectId sheet = plant.sheetConnectors.empty() ? 0 : Pick(plant.sheetConnectors).first;
        return {"RadAzuDiagram::Modify", Modify(d, "<Modify><AnnotationElement ServerReference=\"" + Id(Any(d.drawingConnectors)) +
                                                       "\"><SubClass><SheetConnector/></SubClass><PresentedObjectReference ServerReference=\"" +
                                                       Id(sheet) + "\"/></AnnotationElement></Modify>")};
    }
    Step Rename(const PlantState& plant)
    {
        if (Below(3) == 0 && !plant.sets.empty())
            return {"DwgManagement::RenameDiagramSet",
                    "<DocumentSet ServerReference=\"" + Id(Pick(plant.sets)) + "\" Name=\"Set " + tag_ + "\"/>"};
        return {"DwgManagement::RenameDiagram",
                "<Document ServerReference=\"" + Id(Pick(plant.diagrams).id) + "\" Name=\"Diagram " + tag_ + "\"/>"};
    }
    /// A review step on a diagram, or a diagram or set made.
    Step Review(const PlantState& plant, const std::string& request)
    {
        if (request == "DwgManagement::CreateDiagram")
            return {request, "<Document Name=\"New " + tag_ + "\"" +
                                 (plant.sets.empty() || Below(2) ? std::string() : " Parent=\"" + Id(Pick(plant.sets)) + "\"") +
                                 " DiagramClass=\"PFD\" SheetSizeOption=\"A1\" SheetHeight=\"0.594\" SheetWidth=\"0.841\"/>"};
        if (request == "DwgManagement::CreateDiagramSet")
            return {request, "<DiagramSet Name=\"Set " + tag_ + "\"/>"};
        return {request, "<Document ServerReference=\"" + Id(Pick(plant.diagrams).id) +
                             "\" Force=\"1\" RevisionLevel=\"A\" MinorRevisionLevel=\"0\" Reason=\"walk\"/>"};
    }
    /// A plant-information document of the import's seeds, drawn on the diagram.
    Step Import(const Diagram& d)
    {
        const char* documents[] = {"plant-items", "pipes-and-signal-lines", "cross-page", "segment-symbols"};
        // A walk of P&ID page connectors imports, half the time, a network whose two page
        // connectors name each other, which the import joins into one line (on one pipe, no
        // segment left holding nothing), with a line at a page connector naming PID-200, left for
        // a link.
        const char* document = pageConnectors_ && Below(2) == 0 ? "pid-cross-page" : documents[Below(std::size(documents))];
        std::ifstream in(std::string(LM_FUZZ_CORPUS) + "/isoimport/" + document, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const size_t at = text.find("ServerReference=\"");
        if (at != std::string::npos) text.replace(at, text.find('"', at + 17) - at + 1, "ServerReference=\"" + Id(d.id) + "\"");
        return {"RadAzuDiagram::ISOImport", text};
    }

    static constexpr ObjectId kPfd200 = 91, kPfd201 = 102;

    std::mt19937 random_;
    ObjectId focus_;
    bool pageConnectors_; ///< imports P&ID page connectors that name each other
    bool links_;
    std::string tag_; ///< the step's own names: its client ids, names and tags
};

/// The diagram of a client's own drawing.
constexpr ObjectId kClientDiagram = 91;

/// A client's own drawing, made by requests: on PFD-200 a pump, a sheet connector and a stream
/// from the pump whose end stands on the sheet connector's drawing connector, as an editor sends
/// them.
const Step kClientDrawing = {
    "RadAzuDiagram::Modify",
    "<Modifications DocumentId=\"91\">"
    "<Construct><PresentedObjectReference Type=\"CentrifugalPump\" ClientId=\"pump\"/></Construct>"
    "<Construct><AnnotationElement ClientId=\"pump symbol\"><SubClass><EquipmentAnnotation/></SubClass>"
    "<PresentedObjectReference ClientId=\"pump\"/><Primitive><SymbolInstance SymbolReference=\"Equipment\\Pumps\\Centrifugal Pump.sym\">"
    "<Transform ShiftX=\"0.1\" ShiftY=\"0.3\" ScaleFactor=\"1\" RotationAngle=\"0\"/></SymbolInstance></Primitive>"
    "</AnnotationElement></Construct>"
    "<Construct><PresentedObjectReference Type=\"SheetConnector\" ClientId=\"sheet\"/></Construct>"
    "<Construct><AnnotationElement ClientId=\"sheet symbol\"><SubClass><SheetConnector/></SubClass>"
    "<PresentedObjectReference ClientId=\"sheet\"/><Primitive><SymbolInstance SymbolReference=\"Connections\\Off Page Connector.sym\">"
    "<Transform ShiftX=\"0.3\" ShiftY=\"0.3\" ScaleFactor=\"1\" RotationAngle=\"0\"/></SymbolInstance></Primitive>"
    "</AnnotationElement></Construct>"
    "<Construct><PresentedObjectReference Type=\"MaterialPfdConnection\" ClientId=\"stream\"/></Construct>"
    "<Construct><AnnotationElement ClientId=\"stream start\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass>"
    "<AssemblyReference ClientId=\"pump symbol\"><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference>"
    "<Primitive><Point2d x=\"0.11\" y=\"0.3\"/></Primitive></AnnotationElement></Construct>"
    "<Construct><AnnotationElement ClientId=\"stream end\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass>"
    "<AssemblyReference ClientId=\"sheet symbol\"><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference>"
    "<Primitive><Point2d x=\"0.3\" y=\"0.3\"/></Primitive></AnnotationElement></Construct>"
    "<Construct><AnnotationElement ClientId=\"stream connector\"><PresentedObjectReference ClientId=\"stream\"/><SubClass>"
    "<Connector FlowDirection=\"Normal\"><ConnectorStart><ConnectorPointRef ClientId=\"stream start\"/></ConnectorStart>"
    "<ConnectorEnd><ConnectorPointRef ClientId=\"stream end\"/></ConnectorEnd></Connector></SubClass></AnnotationElement></Construct>"
    "</Modifications>"};

struct Walk {
    bool clientDrawing; ///< starts from a client's drawing made by requests, else from the sample
    unsigned seed;
    int steps = kSteps;
    bool pageConnectors = false; ///< on PID-101, importing P&ID page connectors that name each other
    bool links = false; ///< starts with OPC-1 and OPC-2 linked and keeps to the steps that reach a link
};

/// The sample's P&ID, where the walks of P&ID page connectors act every other step.
constexpr ObjectId kPid101 = 37;

/// OPC-1 of PFD-200 linked to OPC-2 of PFD-201.
const Step kLink = {"RadAzuDiagram::LinkSheetConnectors",
                    "<LinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\" OtherDocumentId=\"102\" "
                    "OtherSheetConnectorId=\"111\"/>"};

std::string WalkName(const ::testing::TestParamInfo<Walk>& info);

void PrintTo(const Walk& walk, std::ostream* out)
{
    *out << (walk.clientDrawing    ? "from a client's drawing"
             : walk.pageConnectors ? "P&ID page connectors"
             : walk.links          ? "from the linked sample"
                                   : "from the sample")
         << ", seed " << walk.seed;
}

std::string WalkName(const ::testing::TestParamInfo<Walk>& info)
{
    return std::string(info.param.clientDrawing    ? "ClientDrawing"
                       : info.param.pageConnectors ? "PageConnectors"
                       : info.param.links          ? "LinkedSample"
                                                   : "Sample") +
           "Seed" +
           std::to_string(info.param.seed);
}

class PlantWalkTest : public LmqhostTest, public ::testing::WithParamInterface<Walk> {
protected:
    /// Serves the step on the plant, saved and checked (every diagram it touched paged); false
    /// (with the test failed, naming the walk) when the plant it leaves is broken or the step is
    /// bad use.
    bool Take(const Step& step, int number)
    {
        steps.emplace_back(number, step);
        const fs::path body = Write("step.xml", step.body);
        HostRun run = Spawn({"--db", plant.string(), "--save", "--check=touched", "--client", "alice", step.request, body.string()});
        if (run.status != 0 && run.status != 1) {
            ADD_FAILURE() << "walk " << WalkName({GetParam(), 0}) << " (seed " << GetParam().seed << "), step " << number << ": "
                          << step.request << " left a broken plant (status " << run.status << "):\n"
                          << run.err << "\nthe request:\n" << step.body << "\nthe walk:\n" << Sequence();
            return false;
        }
        return true;
    }
    /// The plant the walk leaves checked whole: every diagram in every state paged.
    void CheckWhole()
    {
        HostRun run = Spawn({"--db", plant.string(), "--check", "DwgManagement::ListDiagrams"});
        if (run.status != 0)
            ADD_FAILURE() << "walk " << WalkName({GetParam(), 0}) << " (seed " << GetParam().seed
                          << ") left a broken plant (status " << run.status << "):\n" << run.err << "\nthe walk:\n" << Sequence();
    }
    std::string Sequence() const
    {
        std::ostringstream text;
        for (const auto& [number, step] : steps) text << number << ". " << step.request << " " << step.body << "\n";
        return text.str();
    }

    fs::path plant;
    std::vector<std::pair<int, Step>> steps; ///< the walk's steps so far, by number
};

TEST_P(PlantWalkTest, EveryStepLeavesAWholePlant)
{
    plant = dir / "plant.db";
    fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
    if (GetParam().clientDrawing && !Take(kClientDrawing, 0)) return;
    if (GetParam().links && !Take(kLink, 0)) return;
    Walker walker(GetParam().seed, GetParam().clientDrawing ? kClientDiagram : GetParam().pageConnectors ? kPid101 : 0,
                  GetParam().pageConnectors, GetParam().links);
    for (int number = 1; number <= GetParam().steps; ++number)
        if (!Take(walker.Next(PlantState(plant), number), number)) return;
    CheckWhole();
}

std::vector<Walk> Walks()
{
    std::vector<Walk> walks;
    // Seeds of their own for each start: a client's walk is not the sample's with a drawing more.
    for (unsigned seed = 1; seed <= kWalksPerStart; ++seed)
        for (bool clientDrawing : {false, true}) walks.push_back({clientDrawing, clientDrawing ? 100 + seed : seed});
    // A longer walk: at step 23 a feature is drawn alone on OPC-1's drawing connector, which must
    // not go on naming it while it ends no connector.
    walks.push_back({false, 254, 23});
    // Imports of page connectors on PID-101 among links, unlinks and deletes of their lines.
    for (unsigned seed = 301; seed <= 304; ++seed) walks.push_back({false, seed, kSteps, true});
    // Links and unlinks followed by deletes, re-pointed ends and re-presentations of either side.
    for (unsigned seed = 1; seed <= kWalksPerStart / 2; ++seed) walks.push_back({false, 300 + seed, kSteps, false, true});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(Walks, PlantWalkTest, ::testing::ValuesIn(Walks()), WalkName);

} // namespace plantwalk
