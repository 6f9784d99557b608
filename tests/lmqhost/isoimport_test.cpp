// Plant-information import end to end: lmqhost sessions over a copy of the sample plant import a
// drawing into PID-101 while alice and bob view it and carol views PFD-100, and a later process
// pages what was drawn; documents refused or not read leave the page as it was.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;

// Runs imports against one plant file and compares what clients hear and what the page shows.
// ViewedSession runs a saving script with three viewers open and sorts the events under the step
// that caused them; Page reloads PID-101 afterwards and turns each item into one line of text
// through Shape and Rounded; Added keeps the items that are new. A test that compares pages must
// call Page before its import, since the saved plant file is the only thing the runs share.
// Returned nodes point into trees the fixture holds, so they stay usable for the rest of the test.
class ISOImportTest : public PlantSessionTest {
protected:
    /// A saving session of these steps after alice and bob opened PID-101 and carol PFD-100:
    /// per step after the openings, its answer or failure with the events the clients received
    /// after it, each as "<client> <DocumentId of its ModifyDoc>".
    std::vector<std::pair<xmlNode*, std::vector<std::string>>> ViewedSession(const std::string& steps)
    {
        // Each entry is cut at its space: "alice 37" gives client "alice" and diagram "37". The
        // diagram's initialiser uses the client's length, so client has to stay declared first.
        std::string opens;
        for (const char* viewer : {"alice 37", "bob 37", "carol 2"}) {
            std::string client(viewer, std::string(viewer).find(' ')), diagram(std::string(viewer).substr(client.size() + 1));
            opens += Request("RadAzuDiagram::OpenDiagram", "<Document ServerReference=\"" + diagram + "\" Status=\"1\"/>", client);
        }
        // With --save the imports end up in the plant file itself, which is how a later Page call,
        // reading the same file, can see them.
        HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script",
                             Write("session.xml", "<Session>\n" + opens + steps + "</Session>").string()});
        // The expected exit status is worked out from the transcript instead of being fixed at 0,
        // because some tests include a step that is meant to fail. EXPECT lets the run go on, so
        // the steps can still be examined.
        EXPECT_EQ(r.status, ScriptStatus(r.out)) << r.err;
        // The fixture keeps the parsed tree because the result holds bare pointers into it. A
        // local document would be freed on return and leave every step dangling.
        documents.push_back(Parse(r.out));
        std::vector<std::pair<xmlNode*, std::vector<std::string>>> result;
        // gtest's ASSERT macros return without a value and so can't be used in a function that
        // returns one; the failure is recorded by hand and an empty result handed back, which the
        // callers' size checks then stop on.
        if (!documents.back()) {
            ADD_FAILURE() << r.out;
            return result;
        }
        // The transcript is flat, with events following the answer they belong to. An element that
        // isn't an Event starts a new entry, and an Event joins the latest entry: answer, Event,
        // Event, answer gives two entries with two events and none. An Event before the first
        // answer has no entry to join and is dropped.
        for (xmlNode* step : Elements(xmlDocGetRootElement(documents.back().get()))) {
            if (Name(step) != "Event") {
                result.push_back({step, {}});
            } else if (!result.empty()) {
                // An Event without a child gives "alice " with nothing after the space, which
                // can't equal an expected "alice 37", so it shows up as a mismatch and not as a
                // crash.
                xmlNode* modifyDoc = Elements(step).empty() ? nullptr : Elements(step)[0];
                result.back().second.push_back(Attribute(step, "Client") + " " + (modifyDoc ? Attribute(modifyDoc, "DocumentId") : ""));
            }
        }
        EXPECT_GE(result.size(), 3u);
        // The first three entries answer the openings and are cut off with their events, so index
        // 0 is the caller's first step. A shorter result is returned whole, since begin() + 3
        // would then lie past the end.
        return result.size() < 3 ? result : decltype(result)(result.begin() + 3, result.end());
    }
    /// PID-101's items, paged by a process of its own, by ServerReference: the primitive's
    /// elements with their attributes, "Line2d x1=1 ... | Colour Value=255".
    std::map<std::string, std::string> Page()
    {
        const std::string document = R"(<Document ServerReference="37" Status="1" Start="0" Count="500" Last="1"/>)";
        // Both requests go in one session, so the size answer is at index 0 and the page at index
        // 1; the loops below rely on that order.
        std::vector<xmlNode*> answers = Session(Request("RadAzuDiagram::GetDiagramSize", document, "dave") +
                                                Request("RadAzuDiagram::LoadDiagram", document, "dave"));
        std::map<std::string, std::string> items;
        if (answers.size() != 2) {
            ADD_FAILURE() << "no page";
            return items;
        }
        // Items sit three levels below the answer. Only AnnotationElements at that level become
        // entries, so one nested in an item's Parts is not listed as an item of its own.
        for (xmlNode* response : Elements(answers[1]))
            for (xmlNode* page : Elements(response))
                for (xmlNode* item : Elements(page))
                    if (Name(item) == "AnnotationElement") items[Attribute(item, "ServerReference")] = Shape(item);
        return items;
    }
    /// The items of after that before does not have, in id order (ids are issued ascending).
    static std::vector<std::string> Added(const std::map<std::string, std::string>& before,
                                          const std::map<std::string, std::string>& after)
    {
        // The key is a number because the ids are strings in the page maps: as text "1000" sorts
        // before "999", which would break the order of issue. An item that vanished or changed is
        // not reported here, so a test that cares has to compare those itself.
        std::map<long, std::string> added;
        for (const auto& item : after)
            if (!before.count(item.first)) added[std::stol(item.first)] = item.second;
        std::vector<std::string> shapes;
        for (const auto& item : added)
            shapes.push_back(item.second);
        return shapes;
    }

    /// A number to nine digits (the page writes seventeen), any other text as it is.
    static std::string Rounded(const std::string& text)
    {
        // strtod leaves end at the first character it couldn't use. For "a.sym" or "anticlockwise"
        // that is not the terminator, so the text is returned unchanged. Empty text leaves end on
        // the terminator too, hence the separate test, without which it would become "0".
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        if (text.empty() || *end) return text;
        char rounded[32];
        // Nine digits hide the noise in the last places of a double but still tell 3.1415927 from
        // pi, which the arc expectations depend on. The longest result, sign and three-digit
        // exponent included, fits well within 32 characters.
        snprintf(rounded, sizeof rounded, "%.9g", value);
        return rounded;
    }
    /// What an item's primitive draws: each element below Primitive with its attributes, less
    /// the text boxes' defaults and the style's base.
    static std::string Shape(xmlNode* item)
    {
        std::string shape;
        // The walk is breadth first: nodes are taken from the front and their children put at the
        // back. Elements nearer the Primitive therefore come first in the text, and the expected
        // strings must follow that order. An item without Primitive queues a null, which is
        // skipped and gives an empty shape.
        std::vector<xmlNode*> pending{Find(item, "Primitive")};
        while (!pending.empty()) {
            xmlNode* node = pending.front();
            pending.erase(pending.begin());
            if (!node) continue;
            const std::string name = Name(node);
            // Only the elements named here and TextBox add text. Others are passed through for
            // their children, so a change in an element that is not listed goes unnoticed by the
            // tests until its name is added.
            if (name == "Colour" || name == "Line2d" || name == "Circle2d" || name == "Arc2d" || name == "EllipticArc2d" ||
                name == "SymbolInstance" || name == "Justification") {
                shape += (shape.empty() ? "" : " | ") + name;
                // Attributes are written in document order, so the expected strings depend on the
                // order in which the page writes them as well as on their values.
                for (xmlAttr* a = node->properties; a; a = a->next) {
                    const char* attribute = reinterpret_cast<const char*>(a->name);
                    shape += std::string(" ") + attribute + "=" + Rounded(Attribute(node, attribute));
                }
            } else if (name == "TextBox") {
                shape += (shape.empty() ? "" : " | ") + std::string("TextBox");
                // These four values are compared as the page writes them, without Rounded, so the
                // expected text must match digit for digit. Expectations work because their
                // values, such as 0.5 and 3, print exactly.
                for (const char* a : {"x", "y", "Width", "Height"})
                    shape += std::string(" ") + a + "=" + Attribute(node, a);
                shape += " " + Text(Find(node, "TextContent"));
            }
            std::vector<xmlNode*> children = Elements(node);
            pending.insert(pending.end(), children.begin(), children.end());
        }
        return shape;
    }
};

// One document holds a shape of each simple kind plus two that the filters drop, and two small
// ones vary the unit. All three run in one session, so the events show which import reached whom,
// and the pages before and after show what was really stored.
TEST_F(ISOImportTest, TheDrawingReachesItsViewersAndIsPagedInDiagramUnitsWithoutWhatTheFiltersName)
{
    // Taken before the session, because the imports save into the same plant file. It serves both
    // to pick out the new items and to prove the old ones unchanged.
    const std::map<std::string, std::string> before = Page();
    // The filters are checked by absence: the PolyLine goes by its type and the text "hidden" by
    // its layer, and neither has a line in the expected list. The doubled semicolon in
    // DrawingSymbolFile must yield two symbols and no empty third.
    const std::string import = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37" ImportColor="false"
 FilteredLayers="Hidden" FilteredTypes="PolyLine" DrawingSymbolFile="a.sym;;b.sym"><Drawing Name="D-1">
<Line><Presentation R="1" G="0" B="0"/><Coordinate X="1000" Y="2000"/><Coordinate X="3000" Y="4000"/></Line>
<PolyLine><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></PolyLine>
<Circle Radius="500"><Presentation R="0" G="0.5" B="0"/><Position><Location X="2000" Y="-1000"/></Position></Circle>
<TrimmedCurve StartAngle="0" EndAngle="180"><Circle Radius="1000"><Presentation R="0" G="0" B="1"/><Position><Location X="4000" Y="0"/></Position></Circle></TrimmedCurve>
<TrimmedCurve StartAngle="0" EndAngle="90"><Ellipse PrimaryAxis="2000" SecondaryAxis="1000"><Position><Location X="1000" Y="0"/></Position></Ellipse></TrimmedCurve>
<Text String="T-1" Justification="CenterCenter" Width="3000" Height="500"><Position><Location X="500" Y="500"/></Position></Text>
<Text String="hidden"><Presentation Layer="Hidden"/><Position><Location X="500" Y="500"/></Position></Text>
<Component><Shape><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/><Coordinate X="1000" Y="1000"/></Shape>
<TrimmedCurve StartAngle="0" EndAngle="180"><Circle Radius="2000"><Position><Location X="0" Y="0"/></Position></Circle></TrimmedCurve></Component>
</Drawing></PlantModel>)", "alice");
    // Inches, however they are spelt, and a unit the import does not know.
    const std::string inches = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37"><PlantInformation Units="inch"/>
<Drawing><Line><Coordinate X="0" Y="0"/><Coordinate X="254" Y="0"/></Line></Drawing></PlantModel>)", "bob");
    // The refused import comes last, after two that succeed, so the test also shows that its
    // failure leaves their results in the saved plant.
    const std::string feet = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37"><PlantInformation Units="ft"/>
<Drawing><Line><Coordinate X="0" Y="0"/><Coordinate X="1" Y="0"/></Line></Drawing></PlantModel>)", "bob");
    auto steps = ViewedSession(import + inches + feet);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(Attribute(steps[0].first, "HRESULT"), "0x00000000") << Dump(steps[0].first);
    EXPECT_EQ(steps[0].second, (std::vector<std::string>{"alice 37", "bob 37"})) << "one event per viewer, none for carol";
    EXPECT_EQ(Attribute(steps[1].first, "HRESULT"), "0x00000000") << Dump(steps[1].first);
    EXPECT_EQ(steps[1].second, (std::vector<std::string>{"alice 37", "bob 37"}));
    // ASSERT is used as the checks below read the failure's own attributes. 0x80070057 is the
    // standard Windows code for an invalid argument; the text check makes sure that the unit was
    // the argument refused.
    ASSERT_EQ(Name(steps[2].first), "Failure");
    EXPECT_EQ(Attribute(steps[2].first, "HRESULT"), "0x80070057");
    EXPECT_NE(Dump(steps[2].first).find("Units ft are not millimetres, inches or metres"), std::string::npos);
    // A refused import changes nothing, so even the viewers of PID-101 hear nothing. The expected
    // list further down has no line for this document either.
    EXPECT_TRUE(steps[2].second.empty());

    const std::map<std::string, std::string> after = Page();
    // Added looks at new ids only, so the old items are compared here one by one. One that
    // disappeared shows as "<gone>" with its id in the message.
    for (const auto& item : before)
        EXPECT_EQ(after.count(item.first) ? after.at(item.first) : "<gone>", item.second) << item.first;
    // Coordinates are divided by 1000, so X 1000 becomes 1. Colours put red in the low byte, then
    // green, then blue: R 1 gives 255, G 0.5 gives 127 * 256 = 32512 and B 1 gives 255 * 65536 =
    // 16711680. The ellipse's ratio is 1000 / 2000 = 0.5. The Shape's three points give three
    // lines, the last closing it. In inches, 254 * 0.0254 gives 6.4516.
    EXPECT_EQ(Added(before, after),
              (std::vector<std::string>{
                  "SymbolInstance SymbolReference=a.sym",
                  "SymbolInstance SymbolReference=b.sym",
                  "Line2d x1=1 y1=2 x2=3 y2=4 | Colour Value=255",
                  "Circle2d Radius=0.5 cx=2 cy=-1 | Colour Value=32512",
                  // Half a turn of the drawings' constant 3.1415927 ends a little below the axis.
                  "Arc2d sx=5 sy=0 cx=4 cy=0 ex=3 ey=-4.64102067e-08 Orientation=anticlockwise | Colour Value=16711680",
                  "EllipticArc2d cx=1 cy=0 mx=2 my=0 Ratio=0.5 StartAngle=0 EndAngle=1.57079635 Orientation=anticlockwise",
                  "TextBox x=0.5 y=0.5 Width=3 Height=0.5 T-1 | Justification Vertical=5 Horizontal=1",
                  "Line2d x1=0 y1=0 x2=1 y2=0",
                  "Line2d x1=1 y1=0 x2=1 y2=1",
                  "Line2d x1=1 y1=1 x2=0 y2=0",
                  "Arc2d sx=2 sy=0 cx=0 cy=0 ex=-2 ey=-9.28204133e-08 Orientation=anticlockwise",
                  "Line2d x1=0 y1=0 x2=6.4516 y2=0",
              }));
}

// Covers the ways an item gets its place, its type and its name. The items differ in what they
// leave out: position, known class or ID. The page is then read back and each symbol reduced to
// one line under the name of the item it presents.
TEST_F(ISOImportTest, PlantItemsAreDrawnAsSymbolsThatALaterProcessPagesByTag)
{
    // P-201 has everything: position, direction, reflection and scale. T-201 has only an Extent,
    // X-201 has no place at all and a class that is not known, and the Vessel has a TagName but no
    // ID. Each of these gaps matches one expectation below.
    const std::string import = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37">
<Equipment ID="E-1" ComponentClass="CentrifugalPump" TagName="P-201" SymbolFile="Equipment\Pumps\Centrifugal.sym" Cataloged="True">
  <Position><Location X="2500" Y="-1200"/><Reference X="0" Y="1"/><Axis Z="-1"/></Position><Scale X="2"/>
  <Nozzle TagName="N1"><NominalDiameter Value="100" Units="mm"/></Nozzle>
  <Nozzle TagName="N2"><NominalDiameter Value="4" Units="Inch"/></Nozzle></Equipment>
<Equipment ID="E-2" ComponentClass="Tank" TagName="T-201" SymbolFile="Equipment\Vessels\Tank.sym">
  <Extent><Min X="4000" Y="0"/><Max X="6000" Y="3000"/></Extent></Equipment>
<PipingNetworkSystem><PipingNetworkSegment>
  <PipingComponent ID="V-1" ComponentClass="GlobeValve" TagName="V-201" SymbolFile="Valves\Globe.sym"><Position><Location X="1000" Y="500"/></Position></PipingComponent>
</PipingNetworkSegment></PipingNetworkSystem>
<InstrumentLoop><ProcessInstrument ID="I-1" ComponentClass="Instrument" TagName="FI-201" SymbolFile="Instruments\Bubble.sym"><Position><Location X="0" Y="3000"/></Position></ProcessInstrument></InstrumentLoop>
<Equipment ID="E-3" ComponentClass="Widget" TagName="X-201" SymbolFile="Equipment\Widget.sym"/>
<Equipment ComponentClass="Vessel" TagName="V-202" SymbolFile="Equipment\Vessels\Vessel.sym"/>
<Drawing><Component ComponentClass="BranchPoint" ID="BP-1"><Position><Location X="1500" Y="500"/></Position></Component></Drawing>
</PlantModel>)", "alice");
    auto steps = ViewedSession(import);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(Attribute(steps[0].first, "HRESULT"), "0x00000000") << Dump(steps[0].first);
    EXPECT_EQ(steps[0].second, (std::vector<std::string>{"alice 37", "bob 37"}));
    // The unknown class doesn't fail the import. The item is made under a general type, seen below
    // as "Equipment" for X-201, and the answer names the class with its count.
    EXPECT_NE(Dump(steps[0].first).find("their class naming no plant item class: Widget (1)"), std::string::npos)
        << Dump(steps[0].first);

    // Paged by a process of its own: each symbol with the item it presents and its transform.
    const std::string document = R"(<Document ServerReference="37" Status="1" Start="0" Count="500" Last="1"/>)";
    std::vector<xmlNode*> answers = Session(Request("RadAzuDiagram::GetDiagramSize", document, "dave") +
                                            Request("RadAzuDiagram::LoadDiagram", document, "dave"));
    ASSERT_EQ(answers.size(), 2u);
    std::map<std::string, std::string> symbols;
    std::vector<std::string> unnamed; ///< the types of the items without name
    for (xmlNode* response : Elements(answers[1]))
        for (xmlNode* page : Elements(response))
            for (xmlNode* item : Elements(page)) {
                xmlNode* presented = Find(item, "PresentedObjectReference");
                xmlNode* transform = Find(item, "Transform");
                // Only items that present something and carry a transform are symbols here;
                // connectors and plain graphics on the same page are passed over.
                if (!presented || !transform) continue;
                // Nameless items can't be keyed, as they would all overwrite one entry under the
                // empty name. They are collected by type and counted at the end.
                if (Attribute(presented, "Name").empty()) {
                    unnamed.push_back(Attribute(presented, "Type"));
                    continue;
                }
                std::string line = Attribute(presented, "Type") + " " + Attribute(presented, "DefaultSymbol");
                // An absent IsReflected adds an empty value after its space. That is why the
                // expected lines of unreflected symbols end in a blank, which must not be trimmed.
                for (const char* a : {"ShiftX", "ShiftY", "ScaleFactor", "RotationAngle", "IsReflected"})
                    line += " " + Rounded(Attribute(transform, a));
                // A second symbol for the same name replaces the first, so the tags in the import
                // must differ from each other and from those in the sample plant.
                symbols[Attribute(presented, "Name")] = line;
            }
    // P-201's Reference (0, 1) is a quarter turn, and Axis Z -1 mirrors it, giving -1.57079635 and
    // True. T-201 lands in the middle of its Extent: (4000 + 6000) / 2 = 5000, so 5, and (0 +
    // 3000) / 2 = 1500, so 1.5. X-201 falls back to the origin. BP-1 has no TagName and goes by
    // its ID, with a symbol the document doesn't give.
    const std::map<std::string, std::string> expected{
        {"P-201", "CentrifugalPump Equipment\\Pumps\\Centrifugal.sym 2.5 -1.2 2 -1.57079635 True"},
        {"T-201", "Tank Equipment\\Vessels\\Tank.sym 5 1.5 1 0 "},
        {"V-201", "GlobeValve Valves\\Globe.sym 1 0.5 1 0 "},
        {"FI-201", "Instrument Instruments\\Bubble.sym 0 3 1 0 "},
        {"X-201", "Equipment Equipment\\Widget.sym 0 0 1 0 "},
        {"BP-1", "PipeNode Connections\\BranchPoint.sym 1.5 0.5 1 0 "},
    };
    // Only the expected tags are looked up, so the sample's own symbols on the page don't matter.
    // A missing one reads "<not paged>" under its tag.
    for (const auto& [tag, line] : expected)
        EXPECT_EQ(symbols.count(tag) ? symbols.at(tag) : "<not paged>", line) << tag;
    // The count runs over the whole page, so it also relies on the sample plant having no nameless
    // Vessel of its own.
    EXPECT_EQ(std::count(unnamed.begin(), unnamed.end(), "Vessel"), 1) << "an item without key is drawn and keeps no name";
}

// Nozzles become plant items of their own, unnamed and drawn by no symbol; the export writes
// only those a pipe ends at. One note names them all, each by the tag it has in the document.
TEST_F(ISOImportTest, TheNozzlesNoDiagramShowsAreToldInOneNote)
{
    // N1 occurs on both items to show how a nozzle is told apart: without a NozzleTag it is named
    // after its owner, T-501 and N1 giving T-501-N1, while the pump's is called by its NozzleTag,
    // P-501-SUCTION, as it stands.
    const std::string import = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37">
<Equipment ID="E-1" ComponentClass="Tank" TagName="T-501" SymbolFile="Equipment\Vessels\Tank.sym">
  <Position><Location X="1000" Y="1000"/></Position><Nozzle TagName="N1"/><Nozzle TagName="N2"/></Equipment>
<Equipment ID="E-2" ComponentClass="CentrifugalPump" TagName="P-501" SymbolFile="Equipment\Pumps\Centrifugal.sym">
  <Position><Location X="3000" Y="1000"/></Position><Nozzle TagName="N1" NozzleTag="P-501-SUCTION"/></Equipment>
</PlantModel>)", "alice");
    const std::map<std::string, std::string> before = Page();
    // Import and export share a session, so the export at index 1 already sees the imported items.
    // The other order would test an export without them.
    std::vector<xmlNode*> answers =
        Session(import + Request("RadAzuDiagram::GetISOExportData", R"(<Export ServerReference="37"/>)", ""));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << Dump(answers[0]);
    // The whole list is compared, so any further note fails the test as well as a changed one. No
    // pipe is imported here, which is why all three nozzles are named.
    EXPECT_EQ(Messages(answers[0]), std::vector<std::string>{
                                        "note: Nozzles made as plant items without name or symbol: no diagram shows them, "
                                        "and the export leaves out those no pipe ends at: T-501-N1 (1), T-501-N2 (1), "
                                        "P-501-SUCTION (1)"});
    // What the note says: the page gains the two items' symbols alone, the export has no Nozzle.
    EXPECT_EQ(Added(before, Page()).size(), 2u);
    EXPECT_EQ(FindBelow(answers[1], "Nozzle"), nullptr) << Dump(answers[1]);
}

// Two texts that must be refused while reading, one for its document type declaration and one for
// 300 nested elements that are never closed. Both also hold a drawable line, so if any part of
// them were imported the final page comparison would show it.
TEST_F(ISOImportTest, ADocumentThatCannotBeReadFailsWithItsLineAndChangesNothing)
{
    const std::map<std::string, std::string> before = Page();
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    const std::string drawing = R"(<Drawing><Line><Coordinate X="0" Y="0"/><Coordinate X="1" Y="1"/></Line></Drawing>)";
    for (const std::string& text :
         {R"(<!DOCTYPE PlantModel [<!ENTITY e "x">]><PlantModel ServerReference="37">)" + drawing + "</PlantModel>",
          R"(<PlantModel ServerReference="37">)" + drawing + deep}) {
        // The request is given on the command line with its document in a file, not inside a
        // session script, since a malformed text would spoil the script around it. With --trace
        // the failure is looked for in the error output.
        HostRun r = Lmqhost(
            {"--trace", "--db", plant.string(), "--save", "RadAzuDiagram::ISOImport", Write("import.xml", text).string()});
        EXPECT_EQ(r.status, 1) << r.err;
        // The leading line break demands that the code stand at the start of a line and not
        // somewhere inside another message.
        EXPECT_NE(r.err.find("\n0xC00CE5A1 <LMError Desc=\"MSXML Fatal error: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Activity=\"Parsing XML (Ln 1, Col "), std::string::npos) << r.err;
    }
    // One comparison after both runs is enough, because each ran with --save on the same plant and
    // any trace of either would still be there.
    EXPECT_EQ(Page(), before);
}

// Follows lines from the document to their paged connectors: how segments join into one pipe, what
// an end is attached to, the angle at which it leaves, and its bends. Open ends and a signal line
// serve as contrast to the piping that is connected.
TEST_F(ISOImportTest, PipesAndASignalLineAreDrawnAsConnectorsThatALaterProcessPages)
{
    // L-301's segments come in reverse order: S1 from the tank's nozzle through valve V1, S2 on to
    // the pump "P'301"; L-302's ends name nothing; a dashed signal line bends once.
    const std::string import = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37">
<Equipment ID="T-1" ComponentClass="Tank" TagName="T-301" SymbolFile="Equipment\Vessels\Tank.sym"><Position><Location X="0" Y="0"/></Position><Nozzle TagName="N1"/></Equipment>
<Equipment ID="P-1" ComponentClass="CentrifugalPump" TagName="P'301" SymbolFile="Equipment\Pumps\Centrifugal.sym"><Position><Location X="4000" Y="500"/></Position></Equipment>
<PipingNetworkSystem TagName="L-301">
  <PipingNetworkSegment TagName="S2"><Connection FromID="V1" ToID="P'301"/>
    <CenterLine ID="C2"><Coordinate X="1000" Y="0"/><Coordinate X="1000" Y="500"/><Coordinate X="4000" Y="500"/></CenterLine></PipingNetworkSegment>
  <PipingNetworkSegment TagName="S1"><Connection FromID="T-301-N1" ToID="V1"/>
    <CenterLine ID="C1"><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>
    <PipingComponent ID="V1" ComponentClass="GlobeValve" TagName="V-301" SymbolFile="Valves\Globe.sym"><Position><Location X="1000" Y="0"/></Position></PipingComponent>
  </PipingNetworkSegment></PipingNetworkSystem>
<PipingNetworkSystem TagName="L-302"><PipingNetworkSegment><Connection FromID="X-1" ToID="X-2"/>
  <CenterLine ID="C3"><Coordinate X="0" Y="2000"/><Coordinate X="1000" Y="2000"/></CenterLine></PipingNetworkSegment></PipingNetworkSystem>
<ProcessInstrument ID="I-1" ComponentClass="Instrument" TagName="FT-301" SymbolFile="Instruments\Bubble.sym"><Position><Location X="500" Y="3000"/></Position></ProcessInstrument>
<InstrumentLoop><ProcessInstrument ID="I-2" ComponentClass="Instrument" TagName="FC-301" SymbolFile="Instruments\Bubble.sym"><Position><Location X="2500" Y="4000"/></Position></ProcessInstrument>
  <SignalLine><Connection FromID="I-1" ToID="I-2"/><CenterLine><Presentation LineType="Dashed"/>
    <Coordinate X="500" Y="3000"/><Coordinate X="500" Y="4000"/><Coordinate X="2500" Y="4000"/></CenterLine></SignalLine></InstrumentLoop>
</PlantModel>)", "alice");
    // Needed below to leave out the sample's own connectors, which may present connections of the
    // same types.
    const std::map<std::string, std::string> before = Page();
    auto steps = ViewedSession(import);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(Attribute(steps[0].first, "HRESULT"), "0x00000000") << Dump(steps[0].first);
    EXPECT_EQ(steps[0].second, (std::vector<std::string>{"alice 37", "bob 37"}));
    // The notes are compared in order as well as in text. T-301-N1 is listed although S1 starts
    // there, since the note covers each nozzle that was made.
    EXPECT_EQ(Messages(steps[0].first),
              (std::vector<std::string>{
                  "note: Left open 2 line ends and components whose reference names nothing imported: X-1 (1), X-2 (1)",
                  "note: Nozzles made as plant items without name or symbol: no diagram shows them, and the export "
                  "leaves out those no pipe ends at: T-301-N1 (1)"}));

    // Paged by a process of its own: each connector by the connection it presents.
    const std::string document = R"(<Document ServerReference="37" Status="1" Start="0" Count="500" Last="1"/>)";
    std::vector<xmlNode*> answers = Session(Request("RadAzuDiagram::GetDiagramSize", document, "dave") +
                                            Request("RadAzuDiagram::LoadDiagram", document, "dave"));
    ASSERT_EQ(answers.size(), 2u);
    std::map<std::string, xmlNode*> connectors; ///< the new ones by the connection's name, the signal line's by its type
    for (xmlNode* response : Elements(answers[1]))
        for (xmlNode* page : Elements(response))
            for (xmlNode* item : Elements(page)) {
                xmlNode* presented = Find(item, "PresentedObjectReference");
                xmlNode* connector = Find(item, "Connector");
                // An item counts only if it presents something, is drawn as a connector and has an
                // id the page did not have before the import.
                if (!presented || !connector || before.count(Attribute(item, "ServerReference"))) continue;
                const std::string type = Attribute(presented, "Type");
                // The signal line's CenterLine has no ID and so no name to go by; its type stands
                // in as the key. That works only while the document has a single signal line.
                if (type == "BasicPPIDConnection" || type == "SignalConnection")
                    connectors[type == "SignalConnection" ? type : Attribute(presented, "Name")] = connector;
            }
    // C1, C2, C3 and the signal line. The size is checked before the lookups because operator[]
    // adds a null entry for a missing key and would change the count.
    ASSERT_EQ(connectors.size(), 4u);
    xmlNode* c1 = connectors["C1"];
    xmlNode* c2 = connectors["C2"];
    xmlNode* c3 = connectors["C3"];
    ASSERT_TRUE(c1 && c2 && c3);
    // S2 is listed before S1 in the document, so equal Pipe values show that segments are joined
    // by their ends, here at V1, and not by their order.
    EXPECT_EQ(Attribute(c1, "Pipe"), Attribute(c2, "Pipe")) << "one pipe along the chain";
    EXPECT_NE(Attribute(c3, "Pipe"), Attribute(c1, "Pipe"));
    // Each angle looks from the end into the line. C2 leaves (1, 0) towards (1, 0.5), a quarter
    // turn, 1.57079635; from its end at (4, 0.5) the line runs back towards (1, 0.5), half a turn,
    // 3.1415927.
    EXPECT_EQ(Attribute(Find(c2, "ConnectorStart"), "ConnectAngle"), "1.57079635");
    EXPECT_EQ(Attribute(Find(c2, "ConnectorEnd"), "ConnectAngle"), "3.1415927");
    xmlNode* bend = Find(c2, "ConnectorPoint");
    ASSERT_NE(bend, nullptr) << Dump(c2);
    // C2 has three coordinates; the outer two are its ends, so the middle one, 1000 and 500, is
    // the bend at 1 and 0.5.
    EXPECT_EQ(Attribute(bend, "x") + " " + Attribute(bend, "y") + " " + Attribute(bend, "Status"), "1 0.5 3");
    // C2 starts on the valve's symbol and ends on the pump's; C3's ends lie in open space.
    for (const char* end : {"ConnectorStart", "ConnectorEnd"}) {
        // An attached end refers to a connector point by reference, an open one holds its own
        // coordinates as a Point2d. Testing for the element tells the two apart without comparing
        // positions.
        EXPECT_NE(Find(Find(c2, end), "ConnectorPointRef"), nullptr) << end;
        EXPECT_EQ(Attribute(Find(c2, end), "Orthogonal"), "True") << end;
        EXPECT_NE(Find(Find(c3, end), "Point2d"), nullptr) << end;
    }
    xmlNode* signal = connectors["SignalConnection"];
    ASSERT_NE(signal, nullptr);
    // The document's LineType "Dashed" has to arrive as the line style named "Dash".
    EXPECT_NE(Find(signal, "LineStyle", "Name", "Dash"), nullptr) << Dump(signal);
    xmlNode* signalBend = Find(signal, "ConnectorPoint");
    ASSERT_NE(signalBend, nullptr) << Dump(signal);
    EXPECT_EQ(Attribute(signalBend, "x") + " " + Attribute(signalBend, "y"), "0.5 4");
    EXPECT_NE(Find(Find(signal, "ConnectorEnd"), "ConnectorPointRef"), nullptr);
}

// Three imports in one session build a link across two diagrams. The link is checked in the
// events, in the saved objects and on the page, and the third import shows that a wrong partner id
// is noted and ignored while the object it names is left alone.
TEST_F(ISOImportTest, ALineLeavingPID101IsLinkedToItsContinuationOnPFD100AndItsPumpIsLabelled)
{
    // PID-101's line from pump P-501 ends, past a flow arrow, in a connector symbol 1 mm short of
    // its end, leading to PFD-100 with the label L7; PFD-100's line starts at the symbol leading
    // back. A third document brings OID 4, V-101's id, with its connector symbol.
    const std::string pid = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37"><Drawing Name="PID-101"/>
<Equipment ID="P-1" ComponentClass="CentrifugalPump" TagName="P-501" SymbolFile="Equipment\Pumps\Centrifugal Pump.sym"><Position><Location X="100000" Y="50000"/></Position></Equipment>
<PipingNetworkSystem TagName="L-501"><PipingNetworkSegment ID="S-501"><Connection FromID="P-1"/>
  <CenterLine ID="C-501"><Coordinate X="100000" Y="50000"/><Coordinate X="150000" Y="50000"/><Coordinate X="150000" Y="80000"/></CenterLine>
  <PipeFlowArrow ID="A-501"><Position><Location X="120000" Y="50000"/></Position></PipeFlowArrow>
  <PipeConnectorSymbol ID="SC-501"><Position><Location X="150000" Y="79000"/></Position><CrossPageConnection DrawingName="PFD-100" LinkLabel="L7"/></PipeConnectorSymbol>
</PipingNetworkSegment></PipingNetworkSystem>
<Label ID="LB-1"><Position><Location X="102000" Y="55000"/></Position><Association ItemID="P-1"/><GenericAttributes>
  <GenericAttribute Name="LabelSymbol" Value="Labels\Equipment Tag.sym"/><GenericAttribute Name="Template" Value="Equipment Tag"/></GenericAttributes></Label>
</PlantModel>)", "alice");
    const std::string pfd = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="2"><Drawing Name="PFD-100"/>
<PipingNetworkSystem TagName="L-502"><PipingNetworkSegment ID="S-502"><Connection/>
  <PipeConnectorSymbol ID="SC-502"><Position><Location X="20000" Y="300000"/></Position><CrossPageConnection DrawingName="PID-101" LinkLabel="L7"/></PipeConnectorSymbol>
  <CenterLine ID="C-502"><Coordinate X="20000" Y="300000"/><Coordinate X="60000" Y="300000"/></CenterLine>
</PipingNetworkSegment></PipingNetworkSystem></PlantModel>)", "alice");
    const std::string oid = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37"><Drawing Name="PID-101"/>
<PipingNetworkSystem TagName="L-503"><PipingNetworkSegment><Connection/>
  <CenterLine ID="C-503"><Coordinate X="0" Y="10000"/><Coordinate X="10000" Y="10000"/></CenterLine>
  <PipeConnectorSymbol ID="SC-503"><Position><Location X="10000" Y="10000"/></Position><CrossPageConnection OID="4" DrawingName="PFD-100" LinkLabel="L8"/></PipeConnectorSymbol>
</PipingNetworkSegment></PipingNetworkSystem></PlantModel>)", "alice");
    // The order matters: PID-101 comes first, so when PFD-100 is imported its connector finds a
    // waiting partner with the label L7. That is why the second step, and not the first, reaches
    // the viewers of both diagrams.
    auto steps = ViewedSession(pid + pfd + oid);
    ASSERT_EQ(steps.size(), 3u);
    std::vector<xmlNode*> answers;
    for (const auto& step : steps) {
        answers.push_back(step.first);
        EXPECT_EQ(Attribute(step.first, "HRESULT"), "0x00000000") << Dump(step.first);
    }
    // The link changed PID-101 too: its viewers hear of PFD-100's import as well.
    EXPECT_EQ(steps[0].second, (std::vector<std::string>{"alice 37", "bob 37"}));
    EXPECT_EQ(steps[1].second, (std::vector<std::string>{"alice 37", "bob 37", "carol 2"}));
    EXPECT_TRUE(Messages(answers[0]).empty()) << Dump(answers[0]);
    EXPECT_TRUE(Messages(answers[1]).empty()) << Dump(answers[1]);
    // An OID that names something other than a sheet connector of this import costs only that
    // reference. The step still succeeds, and the note names the symbol concerned.
    EXPECT_EQ(Messages(answers[2]), std::vector<std::string>{"note: Skipped 1 CrossPageConnection OID element (an OID the "
                                                             "document brings names no sheet connector this import made; "
                                                             "ignored): SC-503"});

    // Linked as the link request links: each side names the other's diagram, its drawing
    // connector the partner's, and the two lines are one connection.
    SavedPlant saved(plant);
    // Opened after the session has ended, so it reads what was saved. Named gives 0 for a name
    // that isn't there, which the assertion catches before the id is used.
    const objectdb::ObjectId sc501 = saved.Named(u"SC-501"), sc502 = saved.Named(u"SC-502"), v101 = 4;
    ASSERT_TRUE(sc501 && sc502);
    // The two sides mirror each other: the connector drawn on 37 lists 2 and the one on 2 lists
    // 37. Checking one side only would miss a link made in one direction.
    EXPECT_EQ(saved.Listed(sc501, u"OtherDiagram"), std::vector<objectdb::ObjectId>{2});
    EXPECT_EQ(saved.Listed(sc502, u"OtherDiagram"), std::vector<objectdb::ObjectId>{37});
    EXPECT_EQ(saved.Listed(sc502, u"Connection"), saved.Listed(sc501, u"Connection"));
    // at(0) throws when a connector has no representation, so a missing drawing object fails the
    // test here and no undefined element is read.
    const objectdb::ObjectId d501 = saved.Listed(sc501, u"Representations").at(0);
    const objectdb::ObjectId d502 = saved.Listed(sc502, u"Representations").at(0);
    EXPECT_EQ(saved.Listed(d501, u"LinkedDiagram"), std::vector<objectdb::ObjectId>{2});
    EXPECT_EQ(saved.Listed(d502, u"LinkedDiagram"), std::vector<objectdb::ObjectId>{37});
    EXPECT_TRUE(saved.Listed(v101, u"GenericAttributes").empty()) << "V-101 is left as it was";
    EXPECT_TRUE(saved.Listed(saved.Named(u"SC-503"), u"OtherDiagram").empty())
        << "the third line's connector records L8, which nothing else does";

    // Paged by a process of its own: the arrow on the line, the line's End at the drawing
    // connector snapped onto it, and the pump's label at its offset in the pump symbol's Parts.
    const std::string document = R"(<Document ServerReference="37" Status="1" Start="0" Count="500" Last="1"/>)";
    std::vector<xmlNode*> pages = Session(Request("RadAzuDiagram::GetDiagramSize", document, "dave") +
                                          Request("RadAzuDiagram::LoadDiagram", document, "dave"));
    ASSERT_EQ(pages.size(), 2u);
    xmlNode* line = nullptr;
    xmlNode* pump = nullptr;
    xmlNode* drawing = nullptr;
    for (xmlNode* response : Elements(pages[1]))
        for (xmlNode* page : Elements(response))
            for (xmlNode* item : Elements(page)) {
                const std::string presented = Attribute(Find(item, "PresentedObjectReference"), "Name");
                // The Connector test makes sure that the item is the drawn line, as its ends are
                // read below.
                if (presented == "C-501" && Find(item, "Connector")) line = item;
                if (presented == "P-501") pump = item;
                if (presented == "SC-501") drawing = item;
            }
    ASSERT_TRUE(line && pump && drawing);
    // The arrow is looked for in the line's Parts, so it must belong to the line; an arrow placed
    // on the page as an item of its own would not be found.
    xmlNode* arrow = Find(Find(line, "Parts"), "AnnotationElement", "Category", "Arrows");
    ASSERT_NE(arrow, nullptr) << Dump(line);
    EXPECT_EQ(Attribute(Find(arrow, "SymbolInstance"), "SymbolReference"), "Connections\\arrow.sym");
    EXPECT_EQ(Attribute(Find(arrow, "Transform"), "ShiftX") + " " + Attribute(Find(arrow, "Transform"), "ShiftY"), "120 50");
    // The document puts the symbol at Y 79000 but the line ends at 80000. The expected 80 shows
    // that the symbol moved to the line's end and that the line was not shortened to 79.
    EXPECT_EQ(Attribute(Find(drawing, "Transform"), "ShiftX") + " " + Attribute(Find(drawing, "Transform"), "ShiftY"), "150 80");
    xmlNode* feature = Find(Find(drawing, "Parts"), "AnnotationElement");
    ASSERT_NE(feature, nullptr) << Dump(drawing);
    // The line's end must refer to the feature inside the connector symbol's Parts, not to the
    // symbol item itself, so the two ids compared are those of the reference and of that part.
    EXPECT_EQ(Attribute(Find(Find(line, "ConnectorEnd"), "ConnectorPointRef"), "ServerReference"),
              Attribute(feature, "ServerReference"));
    // Three quarters of a turn with the constant used above: 1.5 * 3.1415927 = 4.71238905. From
    // the end at (150, 80) the line runs back towards (150, 50).
    EXPECT_EQ(Attribute(Find(line, "ConnectorEnd"), "ConnectAngle"), "4.71238905") << "looking up along the line";
    xmlNode* label = Find(Find(pump, "Parts"), "AnnotationElement", "Category", "Label");
    ASSERT_NE(label, nullptr) << Dump(pump);
    EXPECT_EQ(Attribute(Find(label, "SmartLabel"), "SymbolReference"), "Labels\\Equipment Tag.sym");
    // A label's place is relative to its owner: 102000 - 100000 = 2000 and 55000 - 50000 = 5000,
    // hence 2 and 5 and not 102 and 55.
    EXPECT_EQ(Attribute(Find(label, "Transform"), "ShiftX") + " " + Attribute(Find(label, "Transform"), "ShiftY"), "2 5");
    EXPECT_NE(Find(label, "Field"), nullptr) << "the template's field";
}


/// The bundled document of another tool's kind (no SymbolFile, untagged systems, nozzles with
/// their connection points), its ServerReference made the diagram's.
std::string Unit400(const std::string& diagram)
{
    std::string text = ReadAll(LM_EXAMPLES_DIR "/plantdata/unit-400.xml");
    // Whatever stands before the root is cut off because the text is embedded in a session script,
    // and an XML declaration is allowed only at the very start of a document.
    text.erase(0, text.find("<PlantModel"));
    const std::string reference = "ServerReference=\"37\"";
    // Replaces the first such attribute. If the bundled document lost its ServerReference="37",
    // find would return npos and replace would throw, so the mistake can't pass quietly.
    text.replace(text.find(reference), reference.size(), "ServerReference=\"" + diagram + "\"");
    return text;
}

/// Where a page draws: each symbol's ShiftX, ShiftY by the name of what it presents, the labels
/// among its Parts (whose place is their owner's) as "label of " and that name; and every
/// connector point.
struct Drawing {
    // Two items presenting the same name share one entry and the later one wins; nameless items
    // all fall under the empty name. Positions of labels are offsets and must not be mixed with
    // those of the other symbols.
    std::map<std::string, std::pair<double, double>> symbols;
    std::vector<std::pair<double, double>> points;
};

std::pair<double, double> Shift(xmlNode* transform)
{
    // stod throws on empty or non-numeric text, so this expects a transform that carries both
    // shifts.
    return {std::stod(Attribute(transform, "ShiftX")), std::stod(Attribute(transform, "ShiftY"))};
}

// Reduces a loaded page to positions. Items whose ServerReference is in leaveOut are passed over,
// which lets a caller look at what an import added by handing in the ids that were there before.
Drawing DrawingOf(xmlNode* page, const std::set<std::string>& leaveOut = {})
{
    Drawing drawing;
    for (xmlNode* response : Elements(page))
        for (xmlNode* document : Elements(response))
            for (xmlNode* item : Elements(document)) {
                if (leaveOut.count(Attribute(item, "ServerReference"))) continue;
                xmlNode* presented = Find(item, "PresentedObjectReference");
                xmlNode* primitive = Find(item, "Primitive");
                // The search starts at the Primitive and not at the item, so that the Transform of
                // a label in the Parts is not taken for the symbol's own.
                xmlNode* transform = primitive ? Find(primitive, "Transform") : nullptr;
                if (presented && transform) {
                    const std::string name = Attribute(presented, "Name");
                    drawing.symbols[name] = Shift(transform);
                    xmlNode* parts = Find(item, "Parts");
                    for (xmlNode* part : parts ? Elements(parts) : std::vector<xmlNode*>{})
                        if (Attribute(part, "Category") == "Label" && Find(part, "Transform"))
                            drawing.symbols["label of " + name] = Shift(Find(part, "Transform"));
                }
                for (const char* name : {"Point2d", "ConnectorPoint"})
                    if (xmlNode* point = Find(item, name))
                        drawing.points.push_back({std::stod(Attribute(point, "x")), std::stod(Attribute(point, "y"))});
            }
    return drawing;
}

// A document that names no diagram (no ServerReference, or none above 0) makes its plant items
// and draws nothing: its first note says so, and no note speaks of drawing.
TEST_F(ISOImportTest, ADocumentThatNamesNoDiagramMakesItsItemsAndSaysItDrewNone)
{
    const std::string named = Unit400("37");
    const std::string reference = "ServerReference=\"37\"";
    // The two rounds remove the attribute altogether and set it to 0; both must be treated alike.
    for (const std::string& root : {std::string(), std::string("ServerReference=\"0\"")}) {
        SCOPED_TRACE(root);
        std::string text = named;
        text.replace(text.find(reference), reference.size(), root);
        // Bob has PID-101 open although the document doesn't name it, so an event sent to its
        // viewers by mistake would be recorded under the second step.
        const std::vector<Step> steps = Steps(Transcript(Request("RadAzuDiagram::OpenDiagram", R"(<Document ServerReference="37" Status="1"/>)", "bob") +
                                                         Request("RadAzuDiagram::ISOImport", text, "alice")));
        ASSERT_EQ(steps.size(), 2u);
        xmlNode* imported = steps[1].element;
        EXPECT_EQ(Attribute(imported, "HRESULT"), "0x00000000") << Dump(imported);
        EXPECT_TRUE(steps[1].events.empty()) << "nothing drawn, nothing to tell a viewer";
        const std::vector<std::string> told = Messages(imported);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told[0], "note: The document names no diagram, as its root has no ServerReference above 0: its plant items "
                           "were made and none was drawn");
        for (const std::string& note : told) {
            EXPECT_EQ(note.find("Drew"), std::string::npos) << note;
            EXPECT_EQ(note.find("Placed"), std::string::npos) << note;
        }
        // The nozzle note of the other tests says "no diagram shows them" and would count as a
        // second one, so this also requires that it stays away when nothing is drawn.
        EXPECT_EQ(std::count_if(told.begin(), told.end(), [](const std::string& note) { return note.find("diagram") != std::string::npos; }), 1)
            << "one note of the diagram";
        SavedPlant saved(plant);
        EXPECT_NE(saved.Named(u"T-401"), 0) << "the items are made";
        // Puts the sample plant back for the next round. Without it T-401 from the first round
        // would still be there, and the check that the items are made would hold even if the
        // second import made nothing.
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant,
                      fs::copy_options::overwrite_existing);
    }
}

// Imports the bundled document as it stands and checks three things: the notes, the positions on
// the page, and how the export splits the untagged lines into systems. Page and export are read in
// a second session, so they show what was saved.
TEST_F(ISOImportTest, ADocumentOfAnotherToolLandsAtItsPositionsWithItsUntaggedLinesApartAndNoneReversed)
{
    const std::vector<xmlNode*> imported = Session(Request("RadAzuDiagram::ISOImport", Unit400("37"), "alice"));
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(Attribute(imported[0], "HRESULT"), "0x00000000") << Dump(imported[0]);
    EXPECT_EQ(Messages(imported[0]),
              (std::vector<std::string>{
                  "note: Drew 3 plant items with no symbol, as they name no SymbolFile: TK-1 (1), P-1 (1), V-1 (1)",
                  "note: Left open 2 line ends and components whose reference names nothing imported: OPEN-1 (1), OPEN-2 (1)",
                  "note: Nozzles made as plant items without name or symbol: no diagram shows them, and the export "
                  "leaves out those no pipe ends at: T-401-N1 (1), P-401-N1 (1)",
              }));

    // A later process pages each item at its Location in metres, its tag label 40 mm above it.
    const std::string document = R"(<Document ServerReference="37" Status="1" Start="0" Count="500" Last="1"/>)";
    std::vector<xmlNode*> paged = Session(Request("RadAzuDiagram::GetDiagramSize", document, "dave") +
                                          Request("RadAzuDiagram::LoadDiagram", document, "dave") +
                                          Request("RadAzuDiagram::GetISOExportData", R"(<Export ServerReference="37"/>)"));
    ASSERT_EQ(paged.size(), 3u);
    const Drawing drawing = DrawingOf(paged[1]);
    // The label entries are the same for both items, 0 and 0.04, because a label's transform is an
    // offset from its owner and not a place on the sheet.
    const std::map<std::string, std::pair<double, double>> expected{
        {"T-401", {0.5, 0.4}},         {"P-401", {0.8, 0.4}},         {"HV-401", {0.65, 0.4}},
        {"label of T-401", {0, 0.04}}, {"label of P-401", {0, 0.04}},
    };
    for (const auto& [name, at] : expected) {
        // Asserted first, as at() in the next lines would throw for a missing name and hide which
        // one it was.
        ASSERT_TRUE(drawing.symbols.count(name)) << name;
        EXPECT_NEAR(drawing.symbols.at(name).first, at.first, 1e-9) << name;
        EXPECT_NEAR(drawing.symbols.at(name).second, at.second, 1e-9) << name;
    }

    // The export: the line from the tank's nozzle through the valve to the pump's nozzle and the
    // drain off the valve, both untagged, are systems of their own with their own sets; the vent
    // line between open ends is drawn its own way.
    xmlNode* diagram = Find(paged[2], "Diagram");
    ASSERT_NE(diagram, nullptr) << Dump(paged[2]);
    // The export gives nozzles names of its own, so the expected ends are built from the first
    // Nozzle under the tagged equipment. The placeholder can't occur in a connection, so a missing
    // nozzle fails the comparison below.
    auto nozzleOf = [&](const char* tag) {
        xmlNode* equipment = Find(diagram, "Equipment", "TagName", tag);
        xmlNode* nozzle = equipment ? Find(equipment, "Nozzle") : nullptr;
        return nozzle ? Attribute(nozzle, "Name") : std::string("<no nozzle>");
    };
    // Each system becomes its fluid followed by "from>to" for every run that has a Connection,
    // such as "CW A>B B>C". The fluid comes first so that it can be cut off at the first space.
    std::vector<std::string> systems; ///< each untagged system's fluid, its runs' ends and sub pipes
    for (xmlNode* system : Elements(diagram)) {
        // Systems with a TagName are left out here; the vent line VT-401 has one and is looked up
        // by it further down.
        if (Name(system) != "PipingNetworkSystem" || !Attribute(system, "TagName").empty()) continue;
        xmlNode* fluid = Find(system, "GenericAttribute", "Name", "Fluid");
        std::string line = fluid ? Attribute(fluid, "Value") : "<no fluid>";
        for (xmlNode* run : Elements(system))
            if (xmlNode* connection = Name(run) == "PipingNetworkSegment" ? Find(run, "Connection") : nullptr)
                line += " " + Attribute(connection, "FromID") + ">" + Attribute(connection, "ToID");
        systems.push_back(line);
    }
    ASSERT_EQ(systems.size(), 2u) << Dump(diagram);
    EXPECT_EQ(systems[0].substr(0, systems[0].find(' ')), "CW");
    // The run is matched only up to the brace that follows HV-401, as the rest of that end's name
    // is not part of the expectation.
    EXPECT_NE(systems[0].find(nozzleOf("T-401") + ">HV-401{"), std::string::npos) << systems[0];
    EXPECT_NE(systems[0].find(">" + nozzleOf("P-401")), std::string::npos) << systems[0];
    EXPECT_EQ(systems[1].substr(0, systems[1].find(' ')), "Drain");
    // Searched in the text of the whole diagram, so no system at all may be exported with a sub
    // pipe.
    EXPECT_EQ(Dump(diagram).find("Subpipe="), std::string::npos) << "the drain is no branch of the line";
    xmlNode* vent = Find(diagram, "PipingNetworkSystem", "TagName", "VT-401");
    ASSERT_NE(vent, nullptr);
    xmlNode* ventSegment = Find(vent, "PipeSegment");
    ASSERT_NE(ventSegment, nullptr);
    EXPECT_EQ(Attribute(ventSegment, "Reverse"), "") << Dump(vent);
}

// Imports the same document into an empty diagram and into the sample's, then compares bounding
// boxes. The result must lie on the sheet and be of the sample's order of size, which would expose
// a wrong unit factor that the relative layout alone does not show.
TEST_F(ISOImportTest, ADocumentLandsInsideTheSheetOfANewDiagramAndAmongTheSamplesItems)
{
    std::vector<xmlNode*> made = Session(Request("DwgManagement::CreateDiagram",
                                                 R"(<Document Name="PID-400" DiagramClass="PIDDrawingTemplate" )"
                                                 R"(SheetSizeOption="A0" SheetHeight="0.841" SheetWidth="1.189"/>)"));
    ASSERT_EQ(made.size(), 1u);
    // The new diagram's number is chosen by the host, so it is read from the answer and put into
    // the document in place of 37.
    const std::string fresh = Attribute(DocumentRecord(made[0]), "ServerReference");
    ASSERT_FALSE(fresh.empty()) << Dump(made[0]);
    // Returns the answers even when their number is wrong, as a lambda with a result can only use
    // EXPECT; each caller asserts the size before indexing.
    auto page = [&](const std::string& diagram) {
        const std::string document = "<Document ServerReference=\"" + diagram + "\" Status=\"1\"";
        std::vector<xmlNode*> answers = Session(Request("RadAzuDiagram::GetDiagramSize", document + "/>") +
                                                Request("RadAzuDiagram::LoadDiagram", document + R"( Start="0" Count="500" Last="1"/>)"));
        EXPECT_EQ(answers.size(), 2u);
        return answers;
    };
    // The sample has to be paged before the imports: its ids are what is left out later, and its
    // extent is the measure for the imported one.
    const std::vector<xmlNode*> sample = page("37");
    ASSERT_EQ(sample.size(), 2u);
    const std::vector<std::string> sampleIds = PageItems(sample[1]);
    const Drawing own = DrawingOf(sample[1]);
    std::vector<xmlNode*> imports = Session(Request("RadAzuDiagram::ISOImport", Unit400(fresh)) +
                                            Request("RadAzuDiagram::ISOImport", Unit400("37")));
    ASSERT_EQ(imports.size(), 2u);

    struct Box {
        // The bounds start inside out so that the first point sets all four. If nothing was added,
        // the sheet check would still pass, but the width would be about -2e300 and fail the size
        // check, so an empty import can't slip through.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        void Add(std::pair<double, double> p)
        {
            x0 = std::min(x0, p.first), y0 = std::min(y0, p.second), x1 = std::max(x1, p.first), y1 = std::max(y1, p.second);
        }
    };
    auto box = [](const Drawing& drawing) {
        Box b;
        // Labels are skipped because their values are offsets: (0, 0.04) would pull the box
        // towards the origin although nothing is drawn there.
        for (const auto& [name, at] : drawing.symbols)
            if (name.rfind("label of ", 0) != 0) b.Add(at);
        for (const auto& point : drawing.points)
            b.Add(point);
        return b;
    };
    const Box sampleBox = box(own);
    for (const std::string& diagram : {fresh, std::string("37")}) {
        const std::vector<xmlNode*> answers = page(diagram);
        ASSERT_EQ(answers.size(), 2u);
        xmlNode* record = DocumentRecord(answers[0]);
        ASSERT_NE(record, nullptr) << Dump(answers[0]);
        // The sheet's size comes from the page's own record, so the new A0 diagram and the
        // sample's are each held to their own limits.
        const double width = std::stod(Attribute(record, "SheetWidth")), height = std::stod(Attribute(record, "SheetHeight"));
        // The sample's ids matter on diagram 37, where old and new items share the page. On the
        // new diagram the same set is passed only so that both go through one path.
        const Box b = box(DrawingOf(answers[1], std::set<std::string>(sampleIds.begin(), sampleIds.end())));
        EXPECT_TRUE(b.x0 >= 0 && b.x1 <= width && b.y0 >= 0 && b.y1 <= height)
            << diagram << ": " << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1 << " on " << width << " x " << height;
        // Of the sample's own measure: neither a dot beside it nor a plant around it.
        const double importWidth = b.x1 - b.x0, sampleWidth = sampleBox.x1 - sampleBox.x0;
        // A factor of ten either way is wide enough for two different drawings, yet narrow enough
        // to catch lengths that are a thousand times too large or too small, as when millimetres
        // are taken for metres.
        EXPECT_TRUE(importWidth > sampleWidth / 10 && importWidth < sampleWidth * 10)
            << diagram << ": " << importWidth << " against the sample's " << sampleWidth;
    }
}

} // namespace
