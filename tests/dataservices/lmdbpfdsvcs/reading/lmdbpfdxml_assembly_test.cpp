// Assembly references, attach points, leaders and parts: what an item hangs on and where, and
// the items written inside it, with failing and self-owning parts.

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "reading/lmdbpfdxml_annotationfixture.h"
#include "win/winutf.h"

namespace {

// Builds small sets of drawing objects in the fixture's database, lets the XML writer describe
// them, and checks which item each one hangs on and which parts are written inside it. Assembly
// references are checked as a compact shape string of a probe element, parts as the ordered list
// of their ServerReference values. The helpers share the fixture's state: a probe run leaves its
// result in `hr`, and `Annotate` leaves the annotation in `text`, so an item must be annotated
// before `text` is parsed.
class AssemblyXmlTest : public AnnotationTest {
protected:
    // Runs only the assembly writer on an empty probe element, so the shape holds nothing but what
    // that writer added. The writer's own result is left in `hr`, which the tests check after the
    // call.
    std::u16string AssemblyShape(objectdb::ObjectId item)
    {
        return Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2* document, IXMLDOMElement* element) {
            return xml.MakeAssemblyXML(Obj(item), document, element);
        });
    }
    /// A leader of the label with points (x, y).
    void AddLeader(objectdb::ObjectId label, std::initializer_list<std::pair<double, double>> points)
    {
        objectdb::ObjectId leader = Build().CreateIn(label, u"Leaders", u"Leader");
        // Many-valued attributes are indexed from 1. X and Y of a point share one index, which
        // moves on only after Y: {1.5, 2}, {0, 0} gives X[1]=1.5, Y[1]=2, X[2]=0, Y[2]=0. An empty
        // list leaves a leader with no coordinates.
        LONG index = 1;
        for (auto [x, y] : points) {
            Build().Set(leader, u"CoordinateX", CComVariant(x), index);
            Build().Set(leader, u"CoordinateY", CComVariant(y), index++);
        }
    }
    /// The ServerReference of each AnnotationElement directly in the item's Parts.
    std::vector<std::u16string> PartReferences(objectdb::ObjectId item)
    {
        // The call's result is dropped here; a test that needs it calls `Annotate` itself first.
        // The new `text` stays behind, so a caller can parse it again for further checks.
        Annotate(item);
        return PartReferences(ParsedText(text), u"/AnnotationElement");
    }
    /// The same for the element at `owner` (an XPath) of a parsed annotation text.
    std::vector<std::u16string> PartReferences(const ParsedText& parsed, const std::u16string& owner)
    {
        std::vector<std::u16string> references;
        // XPath positions start at 1, and the first position without a node ends the list. An
        // owner with no Parts element therefore gives an empty list.
        for (LONG i = 1;; ++i) {
            ComPtr<IXMLDOMNode> part = parsed.Node(owner + u"/Parts/AnnotationElement[" + ToU16(i) + u"]");
            if (!part) break;
            ComPtr<IXMLDOMElement> element = QueryTo<IXMLDOMElement>(part.Get());
            CComVariant value;
            element->getAttribute(CComBSTR(u"ServerReference"), &value);
            // A part without the attribute still takes its place as "?", so a missing reference
            // shows up as a mismatch and does not shorten the list.
            references.push_back(value.vt == VT_BSTR ? std::u16string(value.bstrVal) : u"?");
        }
        return references;
    }
    // Keeps the order and the duplicates of the ids given, so comparing with PartReferences checks
    // the sequence of parts as well as their presence.
    std::vector<std::u16string> Refs(std::initializer_list<objectdb::ObjectId> ids)
    {
        std::vector<std::u16string> texts;
        for (objectdb::ObjectId id : ids) texts.push_back(ToU16(id));
        return texts;
    }
};

TEST_F(AssemblyXmlTest, ALabelHangsOnItsSymbolWithItsAttachPointAndLeaders)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId symbol = build.Create(u"ObjectSymbol");
    objectdb::ObjectId label = build.CreateIn(symbol, u"LabelSymbols", u"LabelSymbol");
    SetReal(label, u"AttachIndex", 2);
    SetReal(label, u"AttachParameter", 0.5);
    AddLeader(label, {{1.5, 2}, {0, 0}});
    AddLeader(label, {}); // draws nothing
    // Two leader objects were added, but only the one with points yields a Leader element. Attach
    // has no x and y yet, because AttachX and AttachY are still unset.
    EXPECT_EQ(AssemblyShape(label), u"Probe(ServerReference=" + Id16(symbol) +
                                        u"){Attach(PrimitiveIndex=2 Parameter=0.5) "
                                        u"Leader{Point2d(x=1.5 y=2) Point2d(x=0 y=0)}}");
    EXPECT_EQ(hr, S_OK);

    SetReal(label, u"AttachX", 7);
    SetReal(label, u"AttachY", 8);
    // Attach must start exactly where the prefix ends, so the position found is compared with the
    // prefix length; a miss gives npos and fails. Apart from the id, prefix and Attach text take
    // 24 + 46 = 70 characters, so the cut at 80 leaves room for an id of ten.
    EXPECT_EQ(AssemblyShape(label).substr(0, 80).find(u"Attach(x=7 y=8 PrimitiveIndex=2 Parameter=0.5)"),
              (u"Probe(ServerReference=" + Id16(symbol) + u"){").size());
}

TEST_F(AssemblyXmlTest, AFeatureOnADrawingConnectorHangsOnTheDrawingConnector)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId connector = build.Create(u"Connector");
    objectdb::ObjectId feature = build.CreateIn(connector, u"Start", u"ConnectorFeature");
    objectdb::ObjectId drawingConnector = build.Create(u"DrawingConnector");
    // The feature is owned by the connector but also points at a drawing connector. The reference
    // is expected to name the latter, not the owner.
    build.SetObject(feature, u"DrawingConnector", drawingConnector);
    build.SetText(feature, u"Definition", u"Link");
    SetReal(feature, u"AttachIndex", 1);
    // ConnectAngle and Parameter were never set, yet they are written as 0, while the unset
    // position leaves x and y out altogether.
    EXPECT_EQ(AssemblyShape(feature), u"Probe(ServerReference=" + Id16(drawingConnector) +
                                          u"){Attach(PrimitiveIndex=1 PartName=Link ConnectAngle=0 Parameter=0)}");

    // A point of its own, and a symbol, take precedence.
    objectdb::ObjectId symbol = build.Create(u"ObjectSymbol");
    // The link to the drawing connector stays in place, so the changed ServerReference shows that
    // the symbol outranks it and not merely that it fills a gap.
    build.SetObject(feature, u"ObjectSymbol", symbol);
    SetReal(feature, u"X", 3);
    SetReal(feature, u"Y", 4);
    EXPECT_EQ(AssemblyShape(feature),
              u"Probe(ServerReference=" + Id16(symbol) +
                  u"){Attach(x=3 y=4 PrimitiveIndex=1 PartName=Link ConnectAngle=0 Parameter=0)}");
}

TEST_F(AssemblyXmlTest, ItemsThatHangOnNothingGetNoAssemblyReference)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId freeSymbol = build.Create(u"ObjectSymbol");
    objectdb::ObjectId annotation = build.Create(u"Annotation");
    build.SetObject(annotation, u"Symbol", freeSymbol);
    // An annotation names its symbol but has no attach point: the writer fails after the reference.
    struct Case {
        objectdb::ObjectId item;
        std::u16string filled;
    };
    // All three items fail, but at different points: the free symbol and the line before anything
    // is written, the annotation after its reference is already on the probe.
    for (const Case& c : {Case{freeSymbol, u"Probe"}, Case{build.Create(u"Line"), u"Probe"},
                          Case{annotation, u"Probe(ServerReference=" + Id16(freeSymbol) + u")"}}) {
        EXPECT_EQ(AssemblyShape(c.item), c.filled);
        EXPECT_EQ(hr, E_FAIL);
        // In the full annotation the failed element must vanish as a whole. This matters for the
        // annotation item, whose half-filled probe already carried a ServerReference.
        EXPECT_EQ(AnnotationShape(c.item, u"/AnnotationElement/AssemblyReference"), u"<none>");
    }
}

TEST_F(AssemblyXmlTest, PartsComeFittingsFirstThenLabelsAndHiddenLabelsStayOut)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId diagram = build.Create(u"Diagram");
    // Hiding is relative to a diagram: the hidden label lists this diagram's id in HiddenOn, so
    // the current diagram has to be set before the symbol is annotated.
    main->m_pCurrentDiagram = Obj(diagram);
    objectdb::ObjectId symbol = build.Create(u"ObjectSymbol");
    objectdb::ObjectId label = build.CreateIn(symbol, u"LabelSymbols", u"LabelSymbol");
    objectdb::ObjectId hidden = build.CreateIn(symbol, u"LabelSymbols", u"LabelSymbol");
    build.Set(hidden, u"HiddenOn", CComVariant(static_cast<LONG>(diagram)), 1);
    objectdb::ObjectId fitting1 = build.CreateIn(symbol, u"Fittings", u"ObjectSymbol");
    objectdb::ObjectId fitting2 = build.CreateIn(symbol, u"Fittings", u"ObjectSymbol");
    build.Add(symbol, u"Fittings", fitting1); // listed twice: written twice

    lmhost::CallResult result = Annotate(symbol);
    EXPECT_EQ(result.hr, S_OK);
    // The label was created before the fittings and still comes last, so the order is by kind of
    // part and not by creation. Within the fittings the order is that of the list, with fitting1
    // at both ends.
    EXPECT_EQ(PartReferences(symbol), Refs({fitting1, fitting2, fitting1, label}));

    // With every part hidden there is no Parts element at all.
    objectdb::ObjectId lone = build.Create(u"ObjectSymbol");
    objectdb::ObjectId onlyLabel = build.CreateIn(lone, u"LabelSymbols", u"LabelSymbol");
    build.Set(onlyLabel, u"HiddenOn", CComVariant(static_cast<LONG>(diagram)), 1);
    EXPECT_EQ(AnnotationShape(lone, u"/AnnotationElement/Parts"), u"<none>");
}

TEST_F(AssemblyXmlTest, APartThatFailsIsReportedOnceAndItsSiblingsAndOwnersAreWritten)
{
    // The failing part among the item's own parts, and among the parts of its part.
    for (int depth : {1, 2}) {
        // Adds the depth to the message of a failing check, since both rounds run the same lines.
        SCOPED_TRACE(depth);
        objectdb::Builder build = Build();
        objectdb::ObjectId symbol = build.Create(u"ObjectSymbol");
        objectdb::ObjectId owner = symbol;
        std::u16string ownerPath = u"/AnnotationElement";
        // At depth 2 the three parts go one level down: symbol, then owner, then before, broken
        // and after. At depth 1 the symbol is itself the owner.
        if (depth == 2) {
            owner = build.CreateIn(symbol, u"Fittings", u"ObjectSymbol");
            ownerPath += u"/Parts/AnnotationElement";
        }
        objectdb::ObjectId before = build.CreateIn(owner, u"Fittings", u"ObjectSymbol");
        objectdb::ObjectId broken = build.Create(u"Connector"); // no end features: its element fails
        build.Name(broken, u"Broken");
        build.Add(owner, u"Fittings", broken);
        // Created after the broken part on purpose: it shows that the writer goes on with the list
        // and does not stop at the failure.
        objectdb::ObjectId after = build.CreateIn(owner, u"Fittings", u"ObjectSymbol");

        lmhost::CallResult result = Annotate(symbol);
        EXPECT_EQ(result.hr, S_OK);
        ParsedText parsed(text);
        if (depth == 2) {
            // The owner of the broken part must still be written itself; a failure below it does
            // not remove it from the symbol's Parts.
            EXPECT_EQ(PartReferences(parsed, u"/AnnotationElement"), Refs({owner}));
        }
        EXPECT_EQ(PartReferences(parsed, ownerPath), Refs({before, after}));
        std::vector<std::u16string> errors;
        for (const auto& message : result.messages)
            if (message.kind == lmhost::HostMessage::Kind::Error) errors.push_back(message.text);
        // One error is expected at both depths, so the failure is not reported again by each
        // enclosing item. The assertion also guards the access to errors[0] below.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(u"Unable to retrieve connectorfeature for connector Broken"), std::u16string::npos);
    }
}

/// Symbols whose fittings are not owned, so a symbol can be listed among its own parts.
inline constexpr char kLooseFittingsLibrary[] = R"(<ClassLibrary>
  <Class Name="ObjectSymbol">
    <Attribute Name="Fittings" Type="object" Many="true"/>
  </Class>
</ClassLibrary>)";

// Replaces the fixture's database with one whose library declares just ObjectSymbol and its
// Fittings. Tests on this class can build loops of parts, but have no other declared class or
// attribute to use.
class LooseFittingsTest : public AssemblyXmlTest {
protected:
    std::unique_ptr<objectdb::Database> MakeDatabase() override
    {
        std::unique_ptr<objectdb::ClassLibrary> library;
        std::u16string message;
        // A fatal gtest assertion can only be used in a function returning void, so this one is an
        // EXPECT.
        EXPECT_EQ(objectdb::ClassLibrary::LoadText(kLooseFittingsLibrary, library, message), S_OK);
        return std::make_unique<objectdb::Database>(std::shared_ptr<objectdb::ClassLibrary>(std::move(library)));
    }
};

TEST_F(LooseFittingsTest, NestedPartsFollowToAnyDepthAndAnItemNeverContainsItself)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId symbol = build.Create(u"ObjectSymbol");
    objectdb::ObjectId fitting = build.Create(u"ObjectSymbol");
    objectdb::ObjectId inner = build.Create(u"ObjectSymbol");
    build.Add(symbol, u"Fittings", fitting).Add(fitting, u"Fittings", inner);
    build.Add(inner, u"Fittings", symbol); // a loop back to the top

    lmhost::CallResult result = Annotate(symbol);
    ASSERT_EQ(result.hr, S_OK);
    ParsedText parsed(text);
    EXPECT_TRUE(parsed.Node(u"/AnnotationElement/Parts/AnnotationElement/Parts/AnnotationElement[@ServerReference='" +
                            Id16(inner) + u"']"));
    // Inner stands on the third level and its only fitting is the symbol at the top. Leaving that
    // one out must leave no Parts element there, which the leading // checks at any depth.
    EXPECT_FALSE(parsed.Node(u"//AnnotationElement/Parts/AnnotationElement/Parts/AnnotationElement/Parts"));
    // Cutting the loop gives exactly one message, of whatever kind, and it names the item that
    // would have contained itself.
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_NE(result.messages[0].text.find(Id16(symbol)), std::u16string::npos);
}

TEST_F(AssemblyXmlTest, TheDrawingConnectorsFeatureIsItsLastPart)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId drawingConnector = build.Create(u"DrawingConnector");
    objectdb::ObjectId label = build.CreateIn(drawingConnector, u"LabelSymbols", u"LabelSymbol");
    objectdb::ObjectId connector = build.Create(u"Connector");
    objectdb::ObjectId feature = build.CreateIn(connector, u"End", u"ConnectorFeature");
    build.SetObject(feature, u"DrawingConnector", drawingConnector);
    // The link is set in both directions. The feature is owned by the connector, so it can reach
    // the drawing connector's parts only through this attribute and not through ownership.
    build.SetObject(drawingConnector, u"ConnectorFeature", feature);
    EXPECT_EQ(PartReferences(drawingConnector), Refs({label, feature}));
    // Reads the annotation that PartReferences has just left in `text`; the feature is the second
    // part, after the label.
    ParsedText parsed(text);
    // Definition and Side are written empty because neither source value was set, while
    // ConnectorReference names the connector that owns the feature.
    EXPECT_EQ(parsed.Shape(u"/AnnotationElement/Parts/AnnotationElement[2]/SubClass/ConnectorFeature"),
              u"ConnectorFeature(Definition= ConnectorReference=" + Id16(connector) + u" Side=)");
}

} // namespace
