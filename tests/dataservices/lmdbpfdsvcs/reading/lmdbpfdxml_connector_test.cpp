// The connector and connector-feature elements: ends on a symbol and in open space, flow
// direction, what the connector carries, bend points, gaps, style, and the feature's reference
// to its connector.

#include <initializer_list>
#include <string>
#include <string_view>

#include "topology/direct.h"
#include "win/winutf.h"
#include "reading/lmdbpfdxml_annotationfixture.h"

namespace {

// Checks how a connector and its end features are turned into XML, from a single connector that is
// set up anew for each test. A test adds the attributes it is about, runs one writer method or the
// whole annotation, and compares the resulting shape text. The set-up leaves one end on a symbol
// and the other in open space, so both forms of an end are at hand. The writer's result is read
// from `hr` after each run.
class ConnectorXmlTest : public AnnotationTest {
protected:
    /// A connector "C-1" drawn from symbol `symbol` (feature `start`, at angle 90) to open space at
    /// (10.5, 20) (feature `end`).
    void SetUp() override
    {
        AnnotationTest::SetUp();
        objectdb::Builder build = Build();
        symbol = build.Create(u"ObjectSymbol");
        connector = build.Create(u"Connector");
        build.Name(connector, u"C-1");
        start = build.CreateIn(connector, u"Start", u"ConnectorFeature");
        build.SetObject(start, u"ObjectSymbol", symbol);
        SetReal(start, u"ConnectAngle", 90);
        // This end gets no symbol and no angle, so it is written as a Point2d instead of a
        // ConnectorPointRef, with ConnectAngle=0.
        end = build.CreateIn(connector, u"End", u"ConnectorFeature");
        SetReal(end, u"X", 10.5);
        SetReal(end, u"Y", 20);
    }

    /// The connector's values of a many-valued attribute, index 1 on.
    template <class T>
    void SetList(const OLECHAR* attribute, std::initializer_list<T> values)
    {
        LONG index = 1;
        // T decides the type stored in the variant, so callers name it: {4} with double is stored
        // as a real, with LONG as an integer. Equal indexes in the point lists, or in the gap
        // lists, make up one point or one gap.
        for (T value : values) Build().Set(connector, attribute, CComVariant(value), index++);
    }
    std::u16string ConnectorShape()
    {
        return Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2* document, IXMLDOMElement* element) {
            return xml.MakeConnectorXML(Obj(connector), document, element);
        });
    }
    std::u16string FeatureShape(objectdb::ObjectId feature)
    {
        return Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2*, IXMLDOMElement* element) {
            return xml.MakeConnectorFeatureXML(Obj(feature), element);
        });
    }

    objectdb::ObjectId symbol = 0, connector = 0, start = 0, end = 0;
};

TEST_F(ConnectorXmlTest, AConnectorFromASymbolToOpenSpaceCarriesItsPipeBendPointsAndGaps)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId stream = build.Create(u"PFDConnection");
    objectdb::ObjectId segment = build.Create(u"BasicPipeSegment");
    objectdb::ObjectId pipe = build.Create(u"Pipe");
    // The pipe is reached over a chain: connector, stream, segment, pipe. With only the first
    // links present the connector gets another type or none.
    build.SetObject(connector, u"Represents", stream).SetObject(stream, u"PipeSegments", segment);
    build.SetObject(segment, u"PipeReference", pipe);
    build.SetText(connector, u"Direction", u"oUt");
    // The lists are read side by side: (1, 2) with status 1, (3, 4) with status 0, (5.25, 6) with
    // status 1. The middle point is dropped for its status.
    SetList<double>(u"ConnectorPointX", {1, 3, 5.25});
    SetList<double>(u"ConnectorPointY", {2, 4, 6});
    SetList<LONG>(u"ConnectorPointStatus", {1, 0, 1});
    // The gaps are 0.25 to 0.5 and 0 to 0.75; the second is dropped because it starts at 0.
    SetList<double>(u"GapStartParameter", {0.25, 0.0});
    SetList<double>(u"GapFinishParameter", {0.5, 0.75});

    // The start is on a symbol and so refers to its feature by id. The end has only coordinates
    // and gives them directly.
    EXPECT_EQ(ConnectorShape(),
              u"Probe(FlowDirection=Normal Type=Pipe Pipe=" + Id16(pipe) + u"){"
              u"ConnectorStart(ConnectAngle=90 Orthogonal=){ConnectorPointRef(ClientId= ServerReference=" +
                  Id16(start) + u")} "
              u"ConnectorEnd(ConnectAngle=0 Orthogonal=){Point2d(x=10.5 y=20)} "
              u"IntermediatePoints{ConnectorPoint(x=1 y=2 Status=1) ConnectorPoint(x=5.25 y=6 Status=1)} "
              u"GappingStyle{Gap(Start=0.25 Finish=0.5)} "
              u"Style(BaseStyle=Normal)}");
    EXPECT_EQ(hr, S_OK);
}

TEST_F(ConnectorXmlTest, TheConnectorOfAnAnnotationElementStandsInItsSubClassWithoutPrimitive)
{
    Build().SetObject(connector, u"Represents", Build().Create(u"PFDConnection"));
    EXPECT_EQ(AnnotationShape(connector, u"/AnnotationElement/Primitive"), u"<none>");
    // Goes through the whole annotation writer, not the connector method alone, and expects the
    // same end as there.
    EXPECT_EQ(AnnotationShape(connector, u"/AnnotationElement/SubClass/Connector/ConnectorEnd"),
              u"ConnectorEnd(ConnectAngle=0 Orthogonal=){Point2d(x=10.5 y=20)}");
}

TEST_F(ConnectorXmlTest, TheRecordedDirectionMapsToTheClientsFlowDirectionInAnyLetterCase)
{
    struct Case {
        const OLECHAR* recorded;
        const OLECHAR* written; // null: no FlowDirection
    };
    // The whole word must match, in any case: "Outward" begins like "out" but writes no attribute.
    // An empty direction is a known value and becomes Unspecified; an unknown one is no error
    // either.
    for (Case c : {Case{u"", u"Unspecified"}, Case{u"oUt", u"Normal"}, Case{u"IN", u"Reverse"},
                   Case{u"both", u"Bidirectional"}, Case{u"Outward", nullptr}}) {
        Build().SetText(connector, u"Direction", c.recorded);
        std::u16string shape = Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2*, IXMLDOMElement* element) {
            return xml.AddConnectorDirection(element, Obj(connector));
        });
        EXPECT_EQ(hr, S_OK);
        // Narrows the recorded text character by character, enough for these ASCII words, so that
        // a failure names its case.
        EXPECT_EQ(shape, c.written ? u"Probe(FlowDirection=" + std::u16string(c.written) + u")" : u"Probe")
            << std::string(c.recorded, c.recorded + std::u16string_view(c.recorded).size());
    }
}

TEST_F(ConnectorXmlTest, AStreamWithoutSegmentsIsAStreamAndASegmentWithoutPipeIsASegment)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId connection = build.Create(u"PFDConnection");
    // Writes the type onto a fresh probe on each call, so the steps below can add one link at a
    // time and look again.
    auto typeShape = [&] {
        return Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2*, IXMLDOMElement* element) {
            return xml.AddConnectorType(element, Obj(connector));
        });
    };
    EXPECT_EQ(typeShape(), u"Probe"); // represents nothing
    build.SetObject(connector, u"Represents", connection);
    EXPECT_EQ(typeShape(), u"Probe"); // neither segment nor piping system
    build.SetObject(connection, u"PipingSystem", build.Create(u"PipingSystem"));
    EXPECT_EQ(typeShape(), u"Probe(Type=Stream)");
    // The piping system from the step before is still set, so this also shows that a segment
    // outranks it. The segment has no PipeReference, hence PipeSegment and not Pipe.
    build.SetObject(connection, u"PipeSegments", build.Create(u"BasicPipeSegment"));
    EXPECT_EQ(typeShape(), u"Probe(Type=PipeSegment)");
    EXPECT_EQ(hr, S_OK);
}

TEST_F(ConnectorXmlTest, BendPointsAndGapsAreLeftOutWithoutValuesAndEmptyWhenNoneIsUsable)
{
    // No values at all: neither element.
    EXPECT_EQ(ConnectorShape().find(u"IntermediatePoints"), std::u16string::npos);
    EXPECT_EQ(ConnectorShape().find(u"GappingStyle"), std::u16string::npos);

    // A point at x 0 is never written, whatever its status; a gap starting at 0 neither.
    SetList<double>(u"ConnectorPointX", {0.0});
    SetList<double>(u"ConnectorPointY", {4});
    SetList<LONG>(u"ConnectorPointStatus", {1});
    SetList<double>(u"GapStartParameter", {0.0});
    SetList<double>(u"GapFinishParameter", {1});
    std::u16string shape = ConnectorShape();
    // The bare names between single spaces mean that both elements exist with neither attributes
    // nor children. Values that are all unusable thus differ from no values, where the elements
    // are missing.
    EXPECT_NE(shape.find(u" IntermediatePoints GappingStyle Style"), std::u16string::npos) << ToUtf8(shape);
}

TEST_F(ConnectorXmlTest, ABendPointThatIsNoNumberLeavesThePointsOutButNotTheConnector)
{
    // Only X is bad; Y and status at the same index are valid, so the failure comes from the text
    // that cannot be read as a number.
    Build().Set(connector, u"ConnectorPointX", CComVariant(u"far"), 1);
    SetList<double>(u"ConnectorPointY", {4});
    SetList<LONG>(u"ConnectorPointStatus", {1});
    std::u16string shape = ConnectorShape();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(shape.find(u"IntermediatePoints"), std::u16string::npos);
    // Style comes after the bend points in the element, so finding it shows that the writer
    // carried on past them.
    EXPECT_NE(shape.find(u"Style(BaseStyle=Normal)"), std::u16string::npos);
}

TEST_F(ConnectorXmlTest, AConnectorWithoutItsEndFeatureFailsNamingTheConnector)
{
    // Only the end feature goes; the start is intact, so the failure belongs to the missing end
    // alone.
    Obj(end)->Delete();
    host->Run([&] {
        ConnectorShape();
        // The lambda answers S_OK whatever happens, so the writer's failure is seen only in `hr`
        // and in the thread's error description.
        return S_OK;
    });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_NE(TakeThreadDescription().find(
                  u"LMDBPFDXML::MakeConnectorEndXML\nUnable to retrieve connectorfeature for connector C-1"),
              std::u16string::npos);
}

TEST_F(ConnectorXmlTest, AnAttachedFeatureNamesItsConnectorAndAFreeOneIsEmpty)
{
    Build().SetText(start, u"Definition", u"Nozzle 1");
    Build().SetText(start, u"ParentAttribute", u"Start");
    EXPECT_EQ(FeatureShape(start),
              u"Probe(Definition=Nozzle 1 ConnectorReference=" + Id16(connector) + u" Side=Start)");
    // The end belongs to the same connector but sits on no symbol, so not even ConnectorReference
    // is written, and that counts as success.
    EXPECT_EQ(FeatureShape(end), u"Probe");
    EXPECT_EQ(hr, S_OK);
}

TEST_F(ConnectorXmlTest, TheDirectionObjectCarriesItsTwelveNamesInOrder)
{
    Direct direct(main.Get());
    std::u16string names;
    // Walks the enumeration by number and puts a space after each name, the last included. A name
    // inserted or moved changes the string, which pins each enumerator to its text.
    for (int i = 0; i < static_cast<int>(Direct::kNameCount); ++i)
        names += std::u16string(CComBSTR(direct.Name(static_cast<Direct::DirectName>(i))).View()) + u" ";
    EXPECT_EQ(names, u"Direction StartLink EndLink In Out Both Normal Reverse Bidirectional Unspecified "
                     u"Positive Negative ");
}

} // namespace
