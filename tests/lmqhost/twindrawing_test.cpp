// The twin: what the sample plant's builder writes into the store by hand, drawn by a client
// through requests alone, beside the sample's own objects of the same kinds. Each drawn object
// must hold the ties the sample's does, and each capability that reads them must answer the twin
// as it answers the sample's own. A capability works for clients only when a client's own drawing
// reaches it: a tie the builder sets and no request sets shows here as a row that differs.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modifyfixture.h"
#include "objectdb/database.h"
#include "objectdb/plantfile.h"
#include "objectdb/store.h"
#include "plantsessionfixture.h"
#include "savedplant.h"
#include "win/winutf.h"

// A namespace of its own: the tests are compiled in batches, where another file's helpers of the
// same names would meet these.
namespace twindrawing {

using namespace lmqhosttest;

/// A kind of drawn object: its id in the sample and the client id the twin gives it.
struct Role {
    const char* name;
    const char* sample;
    const char* clientId;
    bool tagged = false; ///< the twin tags it as the sample's is tagged, so both are named
    bool paged = true;   ///< an element of its own on a page (no plant object, nor a connector's end)
};

// The sample's objects (examples/sampleplant.h) and their twins. P&ID PID-101: P-101 with its two
// nozzles and tag, the pipe 100-CW-001 between P-101's discharge and E-101's inlet. PFD-100: the
// stream S-2 from P-101 to E-101, the note, a mark-up circle, the title text. Unit 200: the stream
// S-21 from P-201 to the sheet connector OPC-1 on PFD-200, and S-22 from OPC-2 to T-201 on PFD-201.
const Role kRoles[] = {
    {"pump", "7", "pump", true, false},
    {"pump symbol", "43", "pump symbol"},
    {"suction nozzle", "8", "suction", false, false},
    {"suction nozzle symbol", "45", "suction symbol"},
    {"discharge nozzle", "9", "discharge", false, false},
    {"discharge nozzle symbol", "46", "discharge symbol"},
    {"tag label", "44", "pump tag"},
    {"pipe connection", "53", "pipe", false, false},
    {"pipe connector", "54", "pipe connector"},
    {"pipe start", "55", "pipe start", false, false},
    {"pipe end", "56", "pipe end", false, false},
    {"stream", "20", "stream", true, false},
    {"stream connector", "25", "stream connector"},
    {"stream start", "26", "stream start", false, false},
    {"stream end", "27", "stream end", false, false},
    // A client's note holds the definitions its label template gives (the builder's holds none),
    // so its page tells their case: the ties compare it.
    {"note", "31", "note", false, false},
    {"mark-up circle", "35", "circle"},
    {"text", "32", "text"},
    {"sheet connector 1", "100", "sheet 1", false, false},
    {"drawing connector 1", "101", "sheet 1 symbol"},
    {"stream to sheet 1", "94", "stream 1", false, false},
    {"connector to sheet 1", "95", "stream 1 connector"},
    {"end at sheet 1", "97", "stream 1 end", false, false},
    {"sheet connector 2", "111", "sheet 2", false, false},
    {"drawing connector 2", "112", "sheet 2 symbol"},
    {"stream from sheet 2", "105", "stream 2", false, false},
    {"connector from sheet 2", "106", "stream 2 connector"},
    {"start at sheet 2", "107", "stream 2 start", false, false},
};

using Ids = std::map<std::string, std::string>; ///< role name -> id

std::string Symbol(const std::string& clientId, const std::string& item, const std::string& file, const std::string& x,
                   const std::string& y, const std::string& subClass = "<EquipmentAnnotation/>", const std::string& on = "")
{
    return "<Construct><AnnotationElement ClientId=\"" + clientId + "\"><SubClass>" + subClass +
           "</SubClass><PresentedObjectReference ClientId=\"" + item + "\"/><Primitive><SymbolInstance SymbolReference=\"" +
           file + "\"><Transform ShiftX=\"" + x + "\" ShiftY=\"" + y +
           "\" ScaleFactor=\"1\" RotationAngle=\"0\"/></SymbolInstance></Primitive>" +
           (on.empty() ? "" : "<AssemblyReference ClientId=\"" + on + "\"><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference>") +
           "</AnnotationElement></Construct>";
}

std::string Item(const std::string& type, const std::string& clientId, const std::string& defaultSymbol = "")
{
    return "<Construct><PresentedObjectReference Type=\"" + type + "\" ClientId=\"" + clientId + "\"" +
           (defaultSymbol.empty() ? "" : " DefaultSymbol=\"" + defaultSymbol + "\"") + "/></Construct>";
}

/// An item drawn by its symbol, with the nozzles given (client ids) placed on the symbol.
std::string Equipment(const std::string& type, const std::string& clientId, const std::string& file, const std::string& x,
                      const std::string& y, const std::vector<std::string>& nozzles = {})
{
    std::string steps = Item(type, clientId, file) + Symbol(clientId + " symbol", clientId, file, x, y);
    for (const std::string& nozzle : nozzles)
        steps += Item("Nozzle", nozzle, "Nozzles\\Flanged Nozzle.sym") +
                 Symbol(nozzle + " symbol", nozzle, "Nozzles\\Flanged Nozzle.sym", x, y, "<EquipmentAnnotation/>", clientId + " symbol");
    return steps;
}

/// A connection of the type from one drawn item to another: its two end features and its connector.
std::string Connection(const std::string& type, const std::string& clientId, const std::string& from, const std::string& to,
                       const std::string& bends = "")
{
    auto feature = [](const std::string& id, const std::string& on) {
        return "<Construct><AnnotationElement ClientId=\"" + id + "\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass>"
               "<AssemblyReference ClientId=\"" + on + "\"><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference>"
               "<Primitive><Point2d x=\"0\" y=\"0\"/></Primitive></AnnotationElement></Construct>";
    };
    return Item(type, clientId) + feature(clientId + " start", from) + feature(clientId + " end", to) +
           "<Construct><AnnotationElement ClientId=\"" + clientId + " connector\"><PresentedObjectReference ClientId=\"" +
           clientId + "\"/><SubClass><Connector FlowDirection=\"Normal\"><ConnectorStart><ConnectorPointRef ClientId=\"" +
           clientId + " start\"/></ConnectorStart><ConnectorEnd><ConnectorPointRef ClientId=\"" + clientId +
           " end\"/></ConnectorEnd>" + bends + "</Connector></SubClass></AnnotationElement></Construct>";
}

/// A sheet connector drawn by its drawing connector.
std::string SheetConnector(const std::string& clientId, const std::string& x, const std::string& y)
{
    return Item("SheetConnector", clientId, "Connections\\Off Page Connector.sym") +
           Symbol(clientId + " symbol", clientId, "Connections\\Off Page Connector.sym", x, y, "<SheetConnector/>");
}

std::string Modify(const std::string& diagram, const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + diagram + "\">" + actions + "</Modifications>", "alice");
}

std::string Open(const std::string& diagram, const std::string& client, const std::string& extra = "")
{
    return Request("RadAzuDiagram::Open", "<Document ServerReference=\"" + diagram + "\" Start=\"0\" Count=\"500\"" + extra + "/>",
                   client);
}

/// Every element below node (itself included) that names both a client id and a server's id.
void CollectIds(xmlNode* node, std::map<std::string, std::string>& ids)
{
    if (!node) return;
    const std::string clientId = Attribute(node, "ClientId"), server = Attribute(node, "ServerReference");
    if (!clientId.empty() && !server.empty()) ids.emplace(clientId, server);
    for (xmlNode* child : Elements(node)) CollectIds(child, ids);
}

/// The kind of content of an element: its name and attributes in order, each value kept where it
/// is a word (a type, a symbol file, a flag); numbers (ids and places) read "#", a field's value
/// "text", any name or tag "name". Its children follow,
/// sorted, so that parts listed in another order compare equal.
std::string Shape(xmlNode* node)
{
    if (!node) return "<none>";
    std::string shape = "<" + Name(node);
    for (xmlAttr* a = node->properties; a; a = a->next) {
        const std::string name = reinterpret_cast<const char*>(a->name), value = Attribute(node, name.c_str());
        // A client id is the twin's alone. Whether a symbol's item is connectable reads the item's
        // links, which the builder leaves out of the sample's P&ID lines: the ties weigh the links.
        if (name == "ClientId" || name == "IsRepresentedObjConnectable") continue;
        std::string kind = value;
        // Whether a connector draws a stream tells whether its connection is in a piping system,
        // which the user chooses; the ties weigh the connection.
        if (name == "Type" && value == "Stream") continue;
        if (name == "ID") continue; // an export's own id, made of the object's
        if (name == "Name" || name == "TagName" || name == "Identifier")
            kind = "name"; // the ties weigh which objects are named
        else if (value.empty())
            kind = "";
        else if (value.find_first_not_of("0123456789.-e") == std::string::npos)
            kind = "#";
        else if (name == "Value")
            kind = "text";
        shape += " " + name + "=" + kind;
    }
    std::vector<std::string> children;
    for (xmlNode* child : Elements(node)) children.push_back(Shape(child));
    std::sort(children.begin(), children.end());
    shape += ">";
    for (const std::string& child : children) shape += child;
    return shape + "</" + Name(node) + ">";
}

/// What a call answered, as the kind of its content.
std::string Outcome(xmlNode* answer)
{
    if (!answer) return "<no answer>";
    std::string outcome = Name(answer) + " " + Attribute(answer, "HRESULT");
    for (const std::string& message : Messages(answer)) {
        std::string kind;
        for (char c : message) kind += (c >= '0' && c <= '9') ? '#' : c;
        outcome += " | " + kind;
    }
    return outcome;
}

/// The object an attribute holds first; 0 for none.
objectdb::ObjectId Held(const objectdb::Store& store, objectdb::ObjectId id, std::u16string_view attribute)
{
    const objectdb::ObjectRecord* o = store.Find(id);
    if (!o) return 0;
    for (const auto& entry : o->values)
        if (o->cls->slots[entry.slot]->name == attribute)
            for (const objectdb::Slot& s : entry.values.base)
                if (s.state == objectdb::Slot::State::Object) return s.object;
    return 0;
}

class TwinDrawingTest : public PlantSessionTest {
protected:
    /// Draws the twin into the test's plant, saved, and answers every role's id in the sample
    /// and in the twin.
    void DrawTwin()
    {
        const std::string steps =
            R"(<Client Id="alice" Privileges="Author Drawing;View Drawing;Markup Drawing" Discipline="Process"/>)"
            R"(<Client Id="bob" Privileges="View Drawing" Discipline="Process"/>)" +
            Open("37", "bob") + Open("2", "bob") + Open("91", "bob") + Open("102", "bob") +
            Modify("37", Equipment("Pump", "pump", "Equipment\\Pumps\\Centrifugal Pump.sym", "0.6", "0.3", {"suction", "discharge"}) +
                             Equipment("HeatTransferEquipment", "cooler", "Equipment\\Exchangers\\Shell and Tube.sym", "0.8", "0.3",
                                       {"inlet", "outlet"}) +
                             "<Construct><AnnotationElement ClientId=\"pump tag\"><SubClass><Label/></SubClass><Primitive>"
                             "<SmartLabel SymbolReference=\"Labels\\Equipment Tag.sym\"><Transform ShiftX=\"0\" ShiftY=\"-0.02\" "
                             "ScaleFactor=\"1\" RotationAngle=\"0\"/></SmartLabel></Primitive><AssemblyReference ClientId=\"pump symbol\">"
                             "<Attach x=\"0.6\" y=\"0.3\" PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference></AnnotationElement></Construct>" +
                             Connection("BasicPPIDConnection", "pipe", "outlet symbol", "suction symbol") +
                             Connection("BasicPPIDConnection", "pipe 2", "discharge symbol", "inlet symbol")) +
            Modify("2", Equipment("Pump", "flow pump", "Equipment\\Pumps\\Centrifugal Pump.sym", "0.6", "0.4") +
                            Equipment("HeatTransferEquipment", "flow cooler", "Equipment\\Exchangers\\Shell and Tube.sym", "0.7", "0.4") +
                            Connection("MaterialPfdConnection", "stream", "flow pump symbol", "flow cooler symbol",
                                       "<IntermediatePoints><ConnectorPoint x=\"0.65\" y=\"0.4\" Status=\"1\"/><ConnectorPoint "
                                       "x=\"0.65\" y=\"0.45\" Status=\"1\"/></IntermediatePoints>") +
                            "<Construct><AnnotationElement ClientId=\"stream data\"><SubClass><Label/></SubClass><Primitive><SmartLabel "
                            "SymbolReference=\"Labels\\Stream Data.sym\"><Transform ShiftX=\"0.65\" ShiftY=\"0.45\" ScaleFactor=\"1\" "
                            "RotationAngle=\"0\"/></SmartLabel></Primitive><AssemblyReference ClientId=\"stream connector\"><Attach "
                            "PrimitiveIndex=\"1\" Parameter=\"0.5\"/></AssemblyReference></AnnotationElement></Construct>" +
                            "<Construct><AnnotationElement ClientId=\"note\"><SubClass><Label/></SubClass><Primitive><SmartLabel "
                            "SymbolReference=\"Labels\\Note.sym\"><Transform ShiftX=\"0.5\" ShiftY=\"0.5\" ScaleFactor=\"1\" "
                            "RotationAngle=\"0\"/></SmartLabel></Primitive></AnnotationElement></Construct>"
                            "<Construct><AnnotationElement ClientId=\"circle\" MarkUp=\"True\"><SubClass/><Primitive><Style "
                            "BaseStyle=\"Normal\"><Colour Value=\"255\"/></Style><Circle2d Radius=\"0.025\" cx=\"0.5\" cy=\"0.3\"/>"
                            "</Primitive></AnnotationElement></Construct>"
                            "<Construct><AnnotationElement ClientId=\"text\"><SubClass/><Primitive><TextBox x=\"0.5\" y=\"0.1\" "
                            "Width=\"0.12\" Height=\"0.03\" Font=\"Arial\" FontSize=\"0.0035\" Bold=\"True\"><TextContent><![CDATA[A twin]]>"
                            "</TextContent></TextBox></Primitive></AnnotationElement></Construct>") +
            Modify("91", Equipment("CentrifugalPump", "transfer pump", "Equipment\\Pumps\\Centrifugal Pump.sym", "0.1", "0.4") +
                             SheetConnector("sheet 1", "0.3", "0.4") +
                             Connection("MaterialPfdConnection", "stream 1", "transfer pump symbol", "sheet 1 symbol")) +
            Modify("102", Equipment("Tank", "tank", "Equipment\\Vessels\\Tank.sym", "0.2", "0.4") + SheetConnector("sheet 2", "0.1", "0.4") +
                              Connection("MaterialPfdConnection", "stream 2", "sheet 2 symbol", "tank symbol"));
        xmlNode* transcript = Transcript(steps);
        ASSERT_NE(transcript, nullptr);
        for (xmlNode* answer : CallAnswers(transcript))
            ASSERT_EQ(Attribute(answer, "HRESULT").substr(0, 9), "0x0000000") << Dump(answer);
        std::map<std::string, std::string> byClient;
        for (xmlNode* event : Elements(transcript))
            if (NameOf(event) == "Event") CollectIds(event, byClient);
        // The pump's tag and the stream's tag and data, as a client gives them: through the labels' fields.
        ASSERT_TRUE(byClient.count("pump tag") && byClient.count("stream data"));
        auto fields = [&](const char* diagram, const char* label, const char* symbol, const std::string& values) {
            return Modify(diagram, "<Modify><AnnotationElement ServerReference=\"" + byClient[label] +
                                       "\"><SubClass><Label Case=\"1\">" + values +
                                       "</Label></SubClass><Primitive><SmartLabel SymbolReference=\"Labels\\" + symbol +
                                       ".sym\"/></Primitive></AnnotationElement></Modify>");
        };
        // A label edit applies its first field alone, so a client sends one field a message.
        std::string edits = fields("37", "pump tag", "Equipment Tag", R"(<Field Id="1" Value="P-901"/>)");
        for (const char* field : {R"(<Field Id="1" Value="S-9 Twin"/>)", R"(<Field Id="2" Value="299.15"/>)", R"(<Field Id="3" Value="450"/>)",
                                  R"(<Field Id="4" Value="12.5"/>)", R"(<Field Id="5" Value="Liquid"/>)"})
            edits += fields("2", "stream data", "Stream Data", field);
        std::vector<xmlNode*> tagged = Session(edits);
        ASSERT_EQ(tagged.size(), 6u);
        for (xmlNode* answer : tagged) ASSERT_EQ(Attribute(answer, "HRESULT").substr(0, 9), "0x0000000") << Dump(answer);
        for (const Role& role : kRoles) {
            sample[role.name] = role.sample;
            twin[role.name] = byClient.count(role.clientId) ? byClient[role.clientId] : "";
            EXPECT_FALSE(twin[role.name].empty()) << role.name << " was not drawn";
        }
        // Each pipe connection's pipe, through its segment.
        auto db = lmqhosttest::TestDatabase();
        std::u16string problem;
        ASSERT_TRUE(objectdb::PlantFile::Load(plant.string(), db->GetStore(), problem)) << ToUtf8(problem);
        for (Ids* ids : {&sample, &twin})
            (*ids)["pipe"] = std::to_string(Held(db->GetStore(), Held(db->GetStore(), std::stol((*ids)["pipe connection"]), u"PipeSegments"),
                                                 u"PipeReference"));
        drawn = dir / "drawn.plant";
        fs::copy_file(plant, drawn, fs::copy_options::overwrite_existing);
    }

    /// The outcome of a capability on a fresh copy of the drawn plant, its steps made for these
    /// ids: what each call answered and what it says of the roles, then the kind of content of
    /// each role's element on the diagrams' pages, read by a later process.
    std::string Run(const struct Capability& capability, const Ids& ids);

    Ids sample, twin;
    fs::path drawn;
};

/// Where a plant object stands among the others, a line a fact: its class, by what kind it is
/// owned and whether it is named; per attribute that holds objects, the classes of its objects in
/// each case (what it owns as parts follows, indented); who lists it. Values (places, tags, texts,
/// flags) are no ties and are left out; so is the frame's list of what it draws, which names a
/// client's parts where the builder names only wholes, and a connection's piping system, which the
/// user chooses.
struct Tie {
    std::string head;            ///< what the line is about, and what must be equal
    std::set<std::string> facts; ///< what the sample's must find in the twin's
};
using Ties = std::map<std::string, Tie>; ///< by what the line is about

void CollectTies(const objectdb::Store& store, objectdb::ObjectId id, const std::string& indent, Ties& ties)
{
    const objectdb::ObjectRecord* o = store.Find(id);
    if (!o) {
        ties[indent] = {indent + "<none>", {}};
        return;
    }
    auto className = [&](objectdb::ObjectId other) {
        const objectdb::ObjectRecord* r = store.Find(other);
        return r ? ToUtf8(r->cls->name) : std::string("<gone>");
    };
    Tie& head = ties[indent];
    head.head = indent + ToUtf8(o->cls->name) + (o->owner ? " owned by " + className(o->owner) : std::string(" unowned"));
    if (!o->name.empty()) head.facts.insert("named");
    for (const auto& entry : o->values) {
        const std::string attribute = ToUtf8(o->cls->slots[entry.slot]->name);
        if (attribute == "PipingSystem") continue;
        Tie tie{indent + "  " + attribute + ":", {}};
        std::vector<objectdb::ObjectId> parts;
        auto list = [&](LONG q, const objectdb::ValueList& values) {
            for (const objectdb::Slot& s : values) {
                if (s.state != objectdb::Slot::State::Object) continue;
                tie.facts.insert("[" + std::to_string(q) + "] " + className(s.object));
                const objectdb::ObjectRecord* part = store.Find(s.object);
                if (part && part->owner == id && indent.size() < 8) parts.push_back(s.object);
            }
        };
        list(LM_CASE_BASE, entry.values.base);
        for (const auto& [q, values] : entry.values.cases) list(q, values);
        if (tie.facts.empty()) continue;
        ties[indent + attribute] = tie;
        for (size_t i = 0; i < parts.size(); ++i)
            CollectTies(store, parts[i], indent + "    " + attribute + std::to_string(i + 1) + " ", ties);
    }
    Tie& listed = ties[indent + " listed by"];
    listed.head = indent + "  listed by";
    for (const auto& [holder, slot] : o->referrers) {
        const objectdb::ObjectRecord* h = store.Find(holder);
        const std::string by = h ? ToUtf8(h->cls->name) + "." + ToUtf8(h->cls->slots[slot]->name) : "<gone>";
        if (by != "Schematic.DrawnElements" && by != "PipingSystem.ConnectionParts") listed.facts.insert(by);
    }
}

std::string Line(const Tie& tie)
{
    std::string line = tie.head;
    for (const std::string& fact : tie.facts) line += " " + fact;
    return line + "\n";
}

/// The sample's object's ties, and the twin's as far as they answer them: every tie the sample's
/// holds, the twin must hold too. It may hold more: the builder leaves out what the sample's
/// capabilities never read (a P&ID line's end links).
std::pair<std::string, std::string> CompareTies(const objectdb::Store& store, objectdb::ObjectId twin, objectdb::ObjectId sample,
                                                bool tagged)
{
    Ties ours, theirs;
    CollectTies(store, twin, "", ours);
    CollectTies(store, sample, "", theirs);
    // A name follows a tag: the twin's objects are named where the twin tags them, and its nozzles
    // carry no mark (the import alone writes one), so only a tagged object's own name is compared.
    for (auto& [key, tie] : theirs)
        if (!tagged || !key.empty()) tie.facts.erase("named");
    std::string twinText, sampleText;
    for (const auto& [key, tie] : theirs) {
        sampleText += Line(tie);
        auto found = ours.find(key);
        if (found == ours.end()) {
            twinText += tie.head + " <missing>\n";
            continue;
        }
        const Tie& mine = found->second;
        const bool holds = mine.head == tie.head &&
                           std::includes(mine.facts.begin(), mine.facts.end(), tie.facts.begin(), tie.facts.end());
        twinText += Line(holds ? tie : mine);
    }
    return {twinText, sampleText};
}

TEST_F(TwinDrawingTest, EachObjectAClientDrawsHoldsTheTiesOfTheSamplesOwn)
{
    ASSERT_NO_FATAL_FAILURE(DrawTwin());
    auto db = lmqhosttest::TestDatabase();
    std::u16string problem;
    ASSERT_TRUE(objectdb::PlantFile::Load(drawn.string(), db->GetStore(), problem)) << ToUtf8(problem);
    for (const Role& role : kRoles) {
        SCOPED_TRACE(role.name);
        const auto [twinTies, sampleTies] = CompareTies(db->GetStore(), std::stol(twin[role.name]), std::stol(sample[role.name]), role.tagged);
        EXPECT_EQ(twinTies, sampleTies);
    }
}


/// A capability that reads what a drawing ties together: the steps it takes for a drawing's ids,
/// what its answers say of the drawing, and the roles whose page elements show what it did.
struct Capability {
    const char* name;
    std::function<std::string(const Ids&)> steps;
    std::vector<std::string> shown;
    std::function<std::string(const std::vector<xmlNode*>&, const Ids&)> says = nullptr;
};

std::string TwinDrawingTest::Run(const Capability& capability, const Ids& ids)
{
    fs::copy_file(drawn, plant, fs::copy_options::overwrite_existing);
    const std::vector<xmlNode*> answers = Session(capability.steps(ids));
    std::string outcome;
    for (xmlNode* answer : answers) outcome += Outcome(answer) + "\n";
    if (capability.says) outcome += capability.says(answers, ids);
    std::vector<xmlNode*> pages = Session(Open("37", "alice") + Open("2", "alice") + Open("91", "alice") + Open("102", "alice"));
    for (const std::string& role : capability.shown) {
        xmlNode* element = nullptr;
        for (xmlNode* page : pages)
            if (!element) element = Find(page, "AnnotationElement", "ServerReference", ids.at(role));
        outcome += role + ": " + Shape(element) + "\n";
    }
    return outcome;
}

std::string Link(const Ids& ids, const char* keepOriginal)
{
    return Request("RadAzuDiagram::LinkSheetConnectors",
                   "<LinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"" + ids.at("sheet connector 1") +
                       "\" OtherDocumentId=\"102\" OtherSheetConnectorId=\"" + ids.at("sheet connector 2") +
                       "\" KeepOriginalConnection=\"" + keepOriginal + "\"/>",
                   "alice");
}

std::string Unlink(const Ids& ids)
{
    return Request("RadAzuDiagram::UnLinkSheetConnectors",
                   "<UnLinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"" + ids.at("sheet connector 1") + "\"/>",
                   "alice");
}

/// The elements of a page answer, as the kinds of their content, sorted.
std::string PageShapes(xmlNode* answer)
{
    std::vector<std::string> shapes;
    for (xmlNode* element : Elements(Find(answer, "Document")))
        if (Name(element) == "AnnotationElement") shapes.push_back(Shape(element));
    std::sort(shapes.begin(), shapes.end());
    std::string text;
    for (const std::string& shape : shapes) text += "  " + shape + "\n";
    return text;
}

/// What an answer holds of an object: the first element naming its id in the attribute.
std::string Said(xmlNode* answer, const char* element, const char* attribute, const std::string& id)
{
    return Shape(Find(answer, element, attribute, id));
}

const std::vector<std::string> kSheetRoles = {"drawing connector 1", "connector to sheet 1", "drawing connector 2",
                                              "connector from sheet 2"};

/// The pump's symbol copied on PID-101 with the options given, then the copier's page, which
/// holds the copies alone.
Capability Copied(const char* name, const std::string& options)
{
    return {name,
            [options](const Ids& ids) {
                return Request("RadAzuDiagram::CopyObjects",
                               "<Copy DocumentId=\"37\" dX=\"0.1\"" + options + "><Object ServerId=\"" + ids.at("pump symbol") +
                                   "\"/></Copy>",
                               "alice") +
                       Request("RadAzuDiagram::GetDiagramSize", R"(<Document ServerReference="37" Status="1"/>)", "alice") +
                       Request("RadAzuDiagram::LoadDiagram",
                               R"(<Document ServerReference="37" Status="1" Start="0" Count="500" Last="1"/>)", "alice");
            },
            {"pump symbol"},
            [](const std::vector<xmlNode*>& answers, const Ids&) { return answers.size() == 3 ? PageShapes(answers[2]) : ""; }};
}

const Capability kCapabilities[] = {
    {"paged by a later process", [](const Ids&) { return std::string(); },
     [] {
         std::vector<std::string> all;
         for (const Role& role : kRoles)
             if (role.paged) all.push_back(role.name);
         return all;
     }()},
    {"sheet connectors linked, the original connection kept", [](const Ids& ids) { return Link(ids, "1"); }, kSheetRoles},
    {"sheet connectors linked, one connection made", [](const Ids& ids) { return Link(ids, "0"); }, kSheetRoles},
    {"sheet connectors linked and unlinked", [](const Ids& ids) { return Link(ids, "0") + Unlink(ids); }, kSheetRoles},
    {"a label hidden first in its process",
     [](const Ids& ids) {
         return Request("RadAzuDiagram::HideLabels",
                        "<HideLabels DocumentId=\"37\"><Label ServerReference=\"" + ids.at("tag label") + "\"/></HideLabels>", "alice");
     },
     {"pump symbol"}},
    {"paged in the plant's second case",
     [](const Ids&) {
         return Request("DwgManagement::ModifyDiagram", R"(<Document ServerReference="37" Case="2"/>)", "alice");
     },
     {"pump symbol", "tag label"}},
    {"a pipe split",
     [](const Ids& ids) {
         auto piece = [&](const std::string& clientId, const std::string& start, const std::string& end) {
             auto at = [](const std::string& terminator) {
                 return terminator.empty() ? std::string(R"(<Point2d x="0.4" y="0.2"/>)")
                                           : R"(<ConnectorPointRef ServerReference=")" + terminator + R"("/>)";
             };
             return R"(<AnnotationElement ClientId=")" + clientId + R"("><PresentedObjectReference ClientId="s)" + clientId +
                    R"("/><SubClass><Connector FlowDirection="Normal"><ConnectorStart>)" + at(start) +
                    "</ConnectorStart><ConnectorEnd>" + at(end) + "</ConnectorEnd></Connector></SubClass></AnnotationElement>";
         };
         return Modify("37", "<ConstructConnectorBySplit><AnnotationElement ServerReference=\"" + ids.at("pipe connector") + "\"/>" +
                                 piece("a", ids.at("pipe start"), "") + piece("b", "", ids.at("pipe end")) +
                                 "</ConstructConnectorBySplit>") +
                Request("RadAzuDiagram::GetDiagramSize", R"(<Document ServerReference="37" Status="1"/>)", "alice") +
                Request("RadAzuDiagram::LoadDiagram", R"(<Document ServerReference="37" Status="1" Start="0" Count="500" Last="1"/>)",
                        "alice");
     },
     {"pipe connector", "suction nozzle symbol"},
     [](const std::vector<xmlNode*>& answers, const Ids&) {
         // The two pieces, as the page draws them.
         std::vector<std::string> pieces;
         for (const char* clientId : {"a", "b"})
             pieces.push_back(std::string(clientId) + ": " +
                              Shape(answers.size() == 3 ? Find(answers[2], "AnnotationElement", "ClientId", clientId) : nullptr));
         return pieces[0] + "\n" + pieces[1] + "\n";
     }},
    {"a symbol deleted, its connections healed",
     [](const Ids& ids) {
         return Modify("37", "<Delete><AnnotationElement ServerReference=\"" + ids.at("pump symbol") + "\"/></Delete>") +
                Modify("2", "<Delete><AnnotationElement ServerReference=\"" + ids.at("stream connector") + "\"/></Delete>");
     },
     {"pipe connector", "stream connector"}},
    Copied("a symbol copied", ""),
    Copied("a symbol cloned", " Clone=\"1\""),
    {"the diagram's objects listed",
     [](const Ids&) { return Invoke("DiagramObjects", " Services=\"7\" Item=\"37\"", "", "alice"); }, {},
     [](const std::vector<xmlNode*>& answers, const Ids& ids) {
         const std::string listed = answers.empty() ? "" : ";" + Text(Find(answers[0], "Out")) + ";";
         return std::string("pipe listed: ") + (listed.find(";" + ids.at("pipe") + ";") != std::string::npos ? "yes" : "no") + "\n";
     }},
    {"the pipe browser",
     [](const Ids& ids) {
         return Request("RadAzuPipeBrowser::ListPipes", "<Object/>", "alice") +
                Request("RadAzuPipeBrowser::LoadPipe", "<Object ServerReference=\"" + ids.at("pipe") + "\"/>", "alice") +
                Request("RadAzuPipeBrowser::HighlightPipe", "<Object ServerReference=\"" + ids.at("pipe") + "\"/>", "alice");
     },
     {},
     [](const std::vector<xmlNode*>& answers, const Ids& ids) {
         if (answers.size() != 3) return std::string("<no answers>");
         return "listed: " + Said(answers[0], "Pipe", "ServerReference", ids.at("pipe")) + "\nloaded: " +
                Shape(Find(answers[1], "PipeContents")) + "\nhighlighted: " + Shape(Find(answers[2], "Response")) + "\n";
     }},
    {"submitted and compared",
     [](const Ids&) {
         return Request("DwgManagement::SubmitDiagram", R"(<Document ServerReference="37"/>)", "alice") +
                Request("RadAzuDiagram::CompareDiagrams",
                        R"(<XMLMessage><CompareDiagrams><Diagram1 DocumentId1="37" Status1="1"/><Diagram2 DocumentId2="37" Status2="2"/></CompareDiagrams></XMLMessage>)",
                        "alice");
     },
     {"pump symbol", "pipe connector"}},
    {"exported",
     [](const Ids&) { return Request("RadAzuDiagram::GetISOExportData", R"(<Export ServerReference="37"/>)", "alice"); }, {},
     [](const std::vector<xmlNode*>& answers, const Ids& ids) {
         if (answers.empty()) return std::string("<no answer>");
         std::string said;
         // The pump, but for its generic attributes, which list its nozzles' marks: a client's
         // nozzles carry none (the import alone writes one), nor the tags made of them.
         for (const char* role : {"pump"}) {
             xmlNode* equipment = Find(answers[0], "Equipment", "ServerReference", ids.at(role));
             if (xmlNode* generic = Find(equipment, "GenericAttributes")) {
                 xmlUnlinkNode(generic);
                 xmlFreeNode(generic);
             }
             said += std::string(role) + ": " + Shape(equipment) + "\n";
         }
         return said;
     }},
};

TEST_F(TwinDrawingTest, EachCapabilityAnswersTheTwinAsItAnswersTheSamplesOwn)
{
    ASSERT_NO_FATAL_FAILURE(DrawTwin());
    for (const Capability& capability : kCapabilities) {
        SCOPED_TRACE(capability.name);
        // The twin's run first, then the sample's: two arguments of one call run in no set order.
        const std::string ofTwin = Run(capability, twin);
        const std::string ofSample = Run(capability, sample);
        EXPECT_EQ(ofTwin, ofSample);
    }
}

} // namespace twindrawing
