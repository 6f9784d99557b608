// Pipes a client draws on PID-101, end to end: an lmqhost session over a saved copy of the sample
// plant draws a piping connection from V-101's free nozzle N1 (symbol 41), or re-presents the
// sample's line as a new connection, and later processes list, load, highlight, page, split and
// copy it as they do the sample's own lines (connector 54 of the connection 53 on segment 52 of
// the pipe 51); who may draw it is judged on PID-101.
#include <algorithm>
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "savedplant.h"
#include "scriptsteps.h"

namespace {

using namespace lmqhosttest;
using objectdb::ObjectId;

std::string Modify(const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"37\">" + actions + "</Modifications>");
}

/// A connector feature on a nozzle symbol of PID-101.
std::string Feature(const std::string& clientId, const std::string& symbol, const std::string& x)
{
    return "<Construct><AnnotationElement ClientId=\"" + clientId + "\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass>"
           "<AssemblyReference ServerReference=\"" + symbol + "\"><Attach PrimitiveIndex=\"1\" Parameter=\"0.5\"/></AssemblyReference>"
           "<Primitive><Point2d x=\"" + x + "\" y=\"0.12\"/></Primitive></AnnotationElement></Construct>";
}

/// The pipe "c1" of the connection "k1" from V-101's nozzle N1 to E-101's outlet nozzle (symbol
/// 50), or to a loose end.
std::string DrawPipe(bool toNozzle)
{
    const std::string end = toNozzle ? R"(<ConnectorPointRef ClientId="f2" x="0.29" y="0.12"/>)" : R"(<Point2d x="0.4" y="0.3"/>)";
    return Modify(R"(<Construct><PresentedObjectReference Type="BasicPPIDConnection" ClientId="k1"/></Construct>)" +
                  Feature("f1", "41", "0.05") + (toNozzle ? Feature("f2", "50", "0.29") : "") +
                  R"(<Construct><AnnotationElement ClientId="c1"><PresentedObjectReference ClientId="k1"/><SubClass>)"
                  R"(<Connector FlowDirection="Normal"><ConnectorStart><ConnectorPointRef ClientId="f1" x="0.05" y="0.12"/>)"
                  "</ConnectorStart><ConnectorEnd>" + end + "</ConnectorEnd></Connector></SubClass></AnnotationElement></Construct>");
}

std::string DiagramObjects()
{
    return Invoke("DiagramObjects", " Services=\"7\" Item=\"37\"", "");
}

std::string PipeRequest(const char* request, const std::string& pipe)
{
    return Request(std::string("RadAzuPipeBrowser::") + request, "<Object ServerReference=\"" + pipe + "\"/>");
}

std::string PagePid101()
{
    return Request("RadAzuDiagram::GetDiagramSize", R"(<Document ServerReference="37" Status="1"/>)") +
           Request("RadAzuDiagram::LoadDiagram", R"(<Document ServerReference="37" Status="1" Start="0" Count="200" Last="1"/>)");
}

/// A piece of a split connector: from one terminator, or a point, to another.
std::string Piece(const std::string& clientId, const std::string& start, const std::string& end)
{
    auto at = [](const std::string& terminator) {
        return terminator.empty() ? std::string(R"(<Point2d x="0.2" y="0.12"/>)")
                                  : "<ConnectorPointRef ServerReference=\"" + terminator + "\"/>";
    };
    return "<AnnotationElement ClientId=\"" + clientId + "\"><PresentedObjectReference ClientId=\"s" + clientId +
           "\"/><SubClass><Connector FlowDirection=\"Normal\"><ConnectorStart>" + at(start) + "</ConnectorStart><ConnectorEnd>" +
           at(end) + "</ConnectorEnd></Connector></SubClass></AnnotationElement>";
}

/// The ids a DiagramObjects call answered.
std::vector<std::string> Listed(xmlNode* invoked)
{
    std::vector<std::string> ids;
    const std::string out = Text(Find(invoked, "Out"));
    for (size_t from = 0; from < out.size();) {
        const size_t to = std::min(out.find(';', from), out.size());
        ids.push_back(out.substr(from, to - from));
        from = to + 1;
    }
    return ids;
}

/// The pipes with no segment and the segments no connection lies on: what a second pipe made
/// beside one that was made already would leave.
std::vector<ObjectId> Strays(const SavedPlant& saved)
{
    std::vector<ObjectId> strays;
    for (const auto& [cls, parts] : {std::pair{u"Pipe", u"Segments"}, std::pair{u"PipeSegment", u"Connections"}})
        for (ObjectId id : saved.Instances(cls))
            if (saved.Listed(id, parts).empty()) strays.push_back(id);
    return strays;
}

class DrawnPipeTest : public SampleCopyTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
    }
    /// The answers of a session of the steps on the copy, by erin (every privilege unless
    /// declared), saved or not.
    std::vector<xmlNode*> Session(const std::string& steps, bool save = true, const char* privileges = nullptr,
                                  bool earlyChecks = true)
    {
        std::string session = "<Session>";
        if (privileges) session += std::string("<Client Id=\"erin\" Privileges=\"") + privileges + "\"/>";
        session += AsClient(steps, "erin") + "</Session>";
        std::vector<std::string> args = {"--db", plant.string(), "--script", Write("session.xml", session).string()};
        if (save) args.insert(args.begin() + 2, "--save");
        HostRun r = Lmqhost(earlyChecks ? args : WithEarlyChecksOff(args));
        documents.push_back(Parse(r.out));
        EXPECT_TRUE(documents.back()) << r.out << r.err;
        return CallAnswers(documents.back());
    }
    size_t Count(const char16_t* className) { return SavedPlant(plant).Instances(className).size(); }

    std::vector<XmlDoc> documents; ///< the transcripts the answers live in
};

TEST_F(DrawnPipeTest, APipeDrawnOnPid101IsListedLoadedHighlightedAndPagedAsTheSamplesLinesAre)
{
    const struct {
        const char* label;
        bool toNozzle;
    } rows[] = {{"between two nozzles", true}, {"from a nozzle to a loose end", false}};
    const size_t pipes = Count(u"Pipe"), segments = Count(u"PipeSegment");
    // The sample's own lines, as they page before.
    const auto sampleLines = [](xmlNode* page) {
        std::string lines;
        for (const char* line : {"54", "60"}) {
            xmlNode* drawn = Find(page, "AnnotationElement", "ServerReference", line);
            lines += drawn ? Dump(drawn) : std::string("<none/>");
        }
        return lines;
    };
    std::vector<xmlNode*> sample = Session(PagePid101(), false);
    ASSERT_EQ(sample.size(), 2u);
    const std::string sampleBefore = sampleLines(sample[1]);
    ASSERT_NE(sampleBefore.find("Pipe=\"51\""), std::string::npos) << sampleBefore;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        // In the process that draws it.
        std::vector<xmlNode*> drawn = Session(DrawPipe(row.toNozzle) + DiagramObjects() +
                                             Request("RadAzuPipeBrowser::ListPipes", "<Object/>"));
        ASSERT_EQ(drawn.size(), 3u);
        ASSERT_EQ(Attribute(drawn[0], "HRESULT"), "0x00000001") << Dump(drawn[0]);
        ASSERT_EQ(Attribute(drawn[1], "HRESULT"), "0x00000000") << Dump(drawn[1]);
        const std::vector<std::string> objects = Listed(drawn[1]);
        ASSERT_EQ(objects.size(), 3u) << Dump(drawn[1]);
        EXPECT_EQ(objects[0], "51");
        EXPECT_EQ(objects[1], "57");
        const std::string pipe = objects[2];
        EXPECT_NE(Find(drawn[2], "Pipe", "ServerReference", pipe), nullptr) << Dump(drawn[2]);
        EXPECT_EQ(Count(u"Pipe"), pipes + 1);
        EXPECT_EQ(Count(u"PipeSegment"), segments + 1);
        EXPECT_EQ(Strays(SavedPlant(plant)), std::vector<ObjectId>{});

        // In a later process, from the saved plant.
        std::vector<xmlNode*> later = Session(DiagramObjects() + PipeRequest("LoadPipe", pipe) +
                                              PipeRequest("HighlightPipe", pipe) + PagePid101(), false);
        ASSERT_EQ(later.size(), 5u);
        EXPECT_EQ(Listed(later[0]), objects);
        xmlNode* connector = Find(later[4], "AnnotationElement", "ClientId", "c1");
        ASSERT_NE(connector, nullptr) << Dump(later[4]);
        xmlNode* line = Find(connector, "Connector");
        EXPECT_EQ(Attribute(line, "Type"), "Pipe");
        EXPECT_EQ(Attribute(line, "Pipe"), pipe);
        const std::string connection = Attribute(Find(connector, "PresentedObjectReference"), "ServerReference");
        std::vector<xmlNode*> loaded = Elements(Find(later[1], "PipeContents"));
        ASSERT_EQ(loaded.size(), 1u) << Dump(later[1]);
        EXPECT_EQ(Attribute(loaded[0], "ServerReference"), connection);
        xmlNode* highlighted = Find(later[2], "Connection", "ServerReference", Attribute(connector, "ServerReference"));
        ASSERT_NE(highlighted, nullptr) << Dump(later[2]);
        EXPECT_EQ(Attribute(highlighted, "Document"), "37");
        EXPECT_EQ(sampleLines(later[4]), sampleBefore) << "the sample's own lines page as they did";
    }
}

// A split leaves each piece on a segment of its own in the line's pipe, for the client's line as
// for the sample's, and makes no pipe.
TEST_F(DrawnPipeTest, EachPieceOfASplitPipeLiesOnASegmentOfItsPipeAsTheSamplesLineDoes)
{
    TakeSetup(AsClient(DrawPipe(true), "erin").c_str());
    std::vector<xmlNode*> before = Session(PagePid101(), false);
    ASSERT_EQ(before.size(), 2u);
    xmlNode* drawn = Find(before[1], "AnnotationElement", "ClientId", "c1");
    ASSERT_NE(drawn, nullptr);
    const struct {
        const char* label;
        std::string connector, start, end, pipe;
    } rows[] = {
        {"the sample's line", "54", "55", "56", "51"},
        {"the client's line", Attribute(drawn, "ServerReference"),
         Attribute(Find(Find(drawn, "ConnectorStart"), "ConnectorPointRef"), "ServerReference"),
         Attribute(Find(Find(drawn, "ConnectorEnd"), "ConnectorPointRef"), "ServerReference"), Attribute(Find(drawn, "Connector"), "Pipe")},
    };
    const size_t pipes = Count(u"Pipe");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        std::vector<xmlNode*> split = Session(Modify("<ConstructConnectorBySplit><AnnotationElement ServerReference=\"" + row.connector +
                                                     "\"/>" + Piece("a", row.start, "") + Piece("b", "", row.end) +
                                                     "</ConstructConnectorBySplit>") +
                                              DiagramObjects());
        ASSERT_EQ(split.size(), 2u);
        ASSERT_EQ(Attribute(split[0], "HRESULT"), "0x00000001") << Dump(split[0]);
        const std::vector<std::string> objects = Listed(split[1]);
        EXPECT_EQ(std::count(objects.begin(), objects.end(), row.pipe), 1) << Dump(split[1]);
        EXPECT_EQ(Count(u"Pipe"), pipes);
        std::vector<xmlNode*> later = Session(PagePid101(), false);
        ASSERT_EQ(later.size(), 2u);
        SavedPlant saved(plant);
        std::vector<ObjectId> pieceSegments;
        for (const char* piece : {"a", "b"}) {
            xmlNode* connector = Find(later[1], "AnnotationElement", "ClientId", piece);
            ASSERT_NE(connector, nullptr) << piece;
            EXPECT_EQ(Attribute(Find(connector, "Connector"), "Type"), "Pipe") << piece;
            EXPECT_EQ(Attribute(Find(connector, "Connector"), "Pipe"), row.pipe) << piece;
            const ObjectId connection = std::stoi(Attribute(Find(connector, "PresentedObjectReference"), "ServerReference"));
            std::vector<ObjectId> onSegment = saved.Listed(connection, u"PipeSegments");
            ASSERT_EQ(onSegment.size(), 1u) << piece;
            pieceSegments.push_back(onSegment[0]);
        }
        EXPECT_NE(pieceSegments[0], pieceSegments[1]);
        EXPECT_EQ(Strays(saved), std::vector<ObjectId>{});
        std::vector<ObjectId> inPipe = saved.Listed(std::stoi(row.pipe), u"Segments");
        std::sort(inPipe.begin(), inPipe.end());
        std::sort(pieceSegments.begin(), pieceSegments.end());
        EXPECT_EQ(inPipe, pieceSegments);
    }
}

// The import makes its own pipes and segments for the lines it draws on PID-101: none gains a
// second one, and the diagram's objects list the imported pipes.
TEST_F(DrawnPipeTest, AnImportedLineLiesOnlyOnTheSegmentTheImportMadeForIt)
{
    const size_t pipes = Count(u"Pipe");
    std::vector<xmlNode*> imported = Session("<Request Name=\"RadAzuDiagram::ISOImport\" Client=\"CLIENT\" File=\"" LM_EXAMPLES_DIR
                                             "/plantdata/unit-400.xml\"/>" + DiagramObjects());
    ASSERT_EQ(imported.size(), 2u);
    ASSERT_EQ(Attribute(imported[0], "HRESULT"), "0x00000000") << Dump(imported[0]);
    ASSERT_EQ(Attribute(imported[1], "HRESULT"), "0x00000000") << Dump(imported[1]);
    const SavedPlant saved(plant);
    EXPECT_GT(Count(u"Pipe"), pipes);
    EXPECT_EQ(Listed(imported[1]).size(), 2 + Count(u"Pipe") - pipes) << "the sample's two pipes and each imported one";
    EXPECT_EQ(Strays(saved), std::vector<ObjectId>{});
}

// A line drawn onto a linked drawing connector joins the line beyond it: the new connector draws
// the far connection, and the connection drawn for it goes with its segment and pipe, leaving no
// line on no segment (the fixture's check of the saved plant). The import links its sheet
// connectors A-1 (drawing connector 158) and B-1 (173) on PID-101 into one line, 150; deleting
// its connector 151 at A-1 leaves B-1's connector 166 beyond 158.
TEST_F(DrawnPipeTest, ALineDrawnOntoALinkedDrawingConnectorJoinsTheLineBeyondIt)
{
    const std::string import = SelfLinkedLineImport();
    const std::string onLinked = R"(<AssemblyReference ServerReference="158"><Attach PrimitiveIndex="0" Parameter="0"/></AssemblyReference>)";
    const struct {
        const char* label;
        std::string start; ///< the start feature's assembly reference, the end's on 158
    } cases[] = {{"from V-101's nozzle N1", R"(<AssemblyReference ServerReference="41"><Attach PrimitiveIndex="0" Parameter="0"/></AssemblyReference>)"},
                 {"both ends on the drawing connector", onLinked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        auto feature = [](const char* id, const std::string& on) {
            return std::string(R"(<Construct><AnnotationElement ClientId=")") + id +
                   R"("><SubClass><ConnectorFeature Definition=""/></SubClass>)" + on +
                   R"(<Primitive><Point2d x="0.25" y="0.4"/></Primitive></AnnotationElement></Construct>)";
        };
        const std::vector<xmlNode*> answers = Session(
            import + Modify(R"(<Delete><AnnotationElement ServerReference="151"/></Delete>)") +
            Modify(R"(<Construct><PresentedObjectReference Type="BasicPPIDConnection" ClientId="k1"/></Construct>)" +
                   feature("f1", c.start) + feature("f2", onLinked) +
                   R"(<Construct><AnnotationElement ClientId="c1"><PresentedObjectReference ClientId="k1"/><SubClass>)"
                   R"(<Connector FlowDirection="Normal"><ConnectorStart><ConnectorPointRef ClientId="f1"/></ConnectorStart>)"
                   R"(<ConnectorEnd><ConnectorPointRef ClientId="f2"/></ConnectorEnd></Connector></SubClass></AnnotationElement>)"
                   R"(</Construct>)"));
        ASSERT_EQ(answers.size(), 3u);
        for (xmlNode* answer : answers) EXPECT_EQ(Attribute(answer, "HRESULT").rfind("0x0", 0), 0u) << Dump(answer);
        EXPECT_TRUE(SavedPlant(plant).Exists(150)) << "the line beyond is the joined one";
    }
}

// A connection constructed and not drawn lies on no segment, and the plant is whole (the
// fixture's check of each saved session); the first connector drawing it, presenting it by
// ServerReference, puts it on a segment of a new pipe; deleting that drawing leaves the
// connection on its segment and pipe, as the pipe upkeep keeps a line's.
TEST_F(DrawnPipeTest, AConnectionDrawnAfterItIsConstructedLiesOnAPipeOfItsOwn)
{
    const size_t pipes = Count(u"Pipe");
    std::vector<xmlNode*> made = Session(Modify(R"(<Construct><PresentedObjectReference Type="BasicPPIDConnection" ClientId="s9"/></Construct>)"));
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(Attribute(made[0], "HRESULT"), "0x00000001") << Dump(made[0]);
    std::vector<ObjectId> connections = SavedPlant(plant).Instances(u"BasicPPIDConnection");
    const ObjectId connection = *std::max_element(connections.begin(), connections.end());
    EXPECT_EQ(SavedPlant(plant).Listed(connection, u"PipeSegments"), std::vector<ObjectId>{});
    EXPECT_EQ(Count(u"Pipe"), pipes);

    std::vector<xmlNode*> drawn = Session(
        Modify("<Construct><AnnotationElement ClientId=\"c9\"><PresentedObjectReference ServerReference=\"" + std::to_string(connection) +
               "\"/><SubClass><Connector FlowDirection=\"Normal\"><ConnectorStart><Point2d x=\"0.2\" y=\"0.12\"/></ConnectorStart>"
               "<ConnectorEnd><Point2d x=\"0.4\" y=\"0.3\"/></ConnectorEnd></Connector></SubClass></AnnotationElement></Construct>") +
        PagePid101(), true);
    ASSERT_EQ(drawn.size(), 3u);
    ASSERT_EQ(Attribute(drawn[0], "HRESULT"), "0x00000001") << Dump(drawn[0]);
    xmlNode* connector = Find(drawn[2], "AnnotationElement", "ClientId", "c9");
    ASSERT_NE(connector, nullptr) << Dump(drawn[2]);
    const std::vector<ObjectId> segment = SavedPlant(plant).Listed(connection, u"PipeSegments");
    ASSERT_EQ(segment.size(), 1u);
    const std::vector<ObjectId> pipe = SavedPlant(plant).Listed(segment[0], u"PipeReference");
    ASSERT_EQ(pipe.size(), 1u);
    EXPECT_EQ(Count(u"Pipe"), pipes + 1);
    EXPECT_EQ(Attribute(Find(connector, "Connector"), "Pipe"), std::to_string(pipe[0]));

    std::vector<xmlNode*> erased = Session(Modify("<Delete><AnnotationElement ServerReference=\"" +
                                                  Attribute(connector, "ServerReference") + "\"/></Delete>"));
    ASSERT_EQ(erased.size(), 1u);
    ASSERT_EQ(Attribute(erased[0], "HRESULT"), "0x00000001") << Dump(erased[0]);
    const SavedPlant saved(plant);
    ASSERT_TRUE(saved.Exists(connection));
    EXPECT_EQ(saved.Listed(connection, u"PipeSegments"), segment);
    EXPECT_EQ(saved.Listed(segment[0], u"PipeReference"), pipe);
    EXPECT_EQ(Strays(saved), std::vector<ObjectId>{});
}

// The sample's line 54 re-presented as a connection its message constructs: the connection lies on
// a segment of a pipe of its own, ends left as they are or drawn again, as one a new connector
// draws; the old connection keeps its segment of 51, and a later process lists, loads, highlights
// and pages the new pipe.
TEST_F(DrawnPipeTest, AConnectorRePresentedAsAConnectionItsMessageConstructsLiesOnAPipeOfItsOwn)
{
    const struct {
        const char* label;
        const char* ends; ///< the Connector element's children
    } rows[] = {{"its ends left as they are", ""},
                {"its ends drawn again", R"(<ConnectorStart><ConnectorPointRef ServerReference="55"/></ConnectorStart>)"
                                         R"(<ConnectorEnd><ConnectorPointRef ServerReference="56"/></ConnectorEnd>)"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        std::vector<xmlNode*> served = Session(
            Modify(std::string(R"(<Construct><PresentedObjectReference Type="BasicPPIDConnection" ClientId="n1"/></Construct>)"
                               R"(<Modify><AnnotationElement ServerReference="54"><PresentedObjectReference ClientId="n1"/>)"
                               "<SubClass><Connector>") +
                   row.ends + "</Connector></SubClass></AnnotationElement></Modify>") +
            Request("RadAzuPipeBrowser::ListPipes", "<Object/>"));
        ASSERT_EQ(served.size(), 2u);
        ASSERT_EQ(Attribute(served[0], "HRESULT"), "0x00000001") << Dump(served[0]);
        const SavedPlant saved(plant);
        const std::vector<ObjectId> connection = saved.Listed(54, u"Represents");
        ASSERT_EQ(connection.size(), 1u);
        ASSERT_NE(connection[0], ObjectId{53});
        const std::vector<ObjectId> segment = saved.Listed(connection[0], u"PipeSegments");
        ASSERT_EQ(segment.size(), 1u) << "the new connection lies on a segment";
        const std::vector<ObjectId> pipe = saved.Listed(segment[0], u"PipeReference");
        ASSERT_EQ(pipe.size(), 1u) << "of a pipe";
        EXPECT_NE(pipe[0], ObjectId{51}) << "of its own";
        EXPECT_EQ(saved.Listed(53, u"PipeSegments"), std::vector<ObjectId>{52});
        EXPECT_EQ(saved.Listed(52, u"PipeReference"), std::vector<ObjectId>{51});
        EXPECT_EQ(Strays(saved), std::vector<ObjectId>{});
        const std::string id = std::to_string(pipe[0]);
        EXPECT_NE(Find(served[1], "Pipe", "ServerReference", id), nullptr) << Dump(served[1]);

        std::vector<xmlNode*> later =
            Session(PipeRequest("LoadPipe", id) + PipeRequest("HighlightPipe", id) + PagePid101(), false);
        ASSERT_EQ(later.size(), 4u);
        for (xmlNode* answer : later) EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << Dump(answer);
        EXPECT_NE(Find(later[0], "Connection", "ServerReference", std::to_string(connection[0])), nullptr) << Dump(later[0]);
        xmlNode* highlighted = Find(later[1], "Connection", "ServerReference", "54");
        ASSERT_NE(highlighted, nullptr) << Dump(later[1]);
        EXPECT_EQ(Attribute(highlighted, "Document"), "37");
        EXPECT_EQ(Attribute(Find(Find(later[3], "AnnotationElement", "ServerReference", "54"), "Connector"), "Pipe"), id);
    }
}

/// The ServerReferences of the connectors a page of PID-101 draws.
std::vector<std::string> Connectors(xmlNode* page)
{
    std::vector<std::string> ids;
    for (xmlNode* item : Elements(Find(page, "Document")))
        if (Find(item, "Connector")) ids.push_back(Attribute(item, "ServerReference"));
    return ids;
}

// Each way a line is copied makes of the client's line what it makes of the sample's: as many
// pipes and segments, and connectors paged on the line's pipe or on a new one alike.
TEST_F(DrawnPipeTest, ACopyOfTheClientsLineMakesWhatACopyOfTheSamplesLineMakes)
{
    TakeSetup(AsClient(DrawPipe(true), "erin").c_str());
    std::vector<xmlNode*> before = Session(PagePid101(), false);
    ASSERT_EQ(before.size(), 2u);
    xmlNode* drawn = Find(before[1], "AnnotationElement", "ClientId", "c1");
    ASSERT_NE(drawn, nullptr);
    struct Line {
        std::string connector, connection, pipe;
    };
    const Line lines[] = {
        {"54", "53", "51"},
        {Attribute(drawn, "ServerReference"), Attribute(Find(drawn, "PresentedObjectReference"), "ServerReference"),
         Attribute(Find(drawn, "Connector"), "Pipe")},
    };
    const struct {
        const char* label;
        std::string (*steps)(const Line&);
    } operations[] = {
        {"CopyObjects", [](const Line& l) {
             return Request("RadAzuDiagram::CopyObjects",
                            "<Copy DocumentId=\"37\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"" + l.connector + "\"/></Copy>");
         }},
        {"a copy of the connection drawn anew", [](const Line& l) {
             return Modify("<CopyConstructor><PresentedObjectReference ServerReference=\"" + l.connection +
                           "\" ClientId=\"s2\"/></CopyConstructor><Construct>" + Piece("2", "", "") + "</Construct>");
         }},
    };
    const std::vector<std::string> drawnBefore = Connectors(before[1]);
    const size_t pipes = Count(u"Pipe"), segments = Count(u"PipeSegment");
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.label);
        std::vector<std::string> made[2];
        for (int line = 0; line < 2; ++line) {
            fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
            std::vector<xmlNode*> answers = Session(operation.steps(lines[line]) + DiagramObjects() + PagePid101());
            ASSERT_EQ(answers.size(), 4u);
            EXPECT_EQ(Attribute(answers[0], "HRESULT").substr(0, 9), "0x0000000") << Dump(answers[0]);
            EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x00000000") << Dump(answers[1]);
            EXPECT_EQ(Strays(SavedPlant(plant)), std::vector<ObjectId>{});
            made[line].push_back(std::to_string(Count(u"Pipe") - pipes) + " pipes");
            made[line].push_back(std::to_string(Count(u"PipeSegment") - segments) + " segments");
            for (const std::string& id : Connectors(answers[3])) {
                if (std::find(drawnBefore.begin(), drawnBefore.end(), id) != drawnBefore.end()) continue;
                xmlNode* connector = Find(Find(answers[3], "AnnotationElement", "ServerReference", id), "Connector");
                made[line].push_back(Attribute(connector, "Type") + " " +
                                     (Attribute(connector, "Pipe") == lines[line].pipe ? "the line's" : "another"));
            }
        }
        EXPECT_GE(made[0].size(), 3u) << "a new connector";
        EXPECT_EQ(made[1], made[0]);
    }
}

// The new segment and pipe belong to PID-101, where the line is drawn: an author of PID-101
// alone (a row of its own) draws the pipe, whoever decides; a viewer is refused by the judge and
// the plant is left as it was.
TEST_F(DrawnPipeTest, AnAuthorOfPid101AloneDrawsAPipeAndAViewerIsRefused)
{
    const struct {
        const char* label;
        std::vector<ObjectId> rows;
        bool earlyChecks;
        const char* hresult;
    } cases[] = {
        {"author row, early checks on", {37}, true, "0x00000001"},
        {"author row, the judge alone", {37}, false, "0x00000001"},
        {"a viewer, the judge alone", {}, false, "0x80070005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        const std::string granted = SetAuthorRows(plant, c.rows, true);
        std::vector<xmlNode*> answers = Session(DrawPipe(true), true, "View Drawing", c.earlyChecks);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(Attribute(answers[0], "HRESULT"), c.hresult) << Dump(answers[0]);
        const bool served = std::string(c.hresult) == "0x00000001";
        EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds() == granted, !served);
        if (served) {
            EXPECT_EQ(Count(u"Pipe"), SavedPlant(original).Instances(u"Pipe").size() + 1);
        }
    }
}

} // namespace
