// "RadAzuDiagram::CompareDiagrams" and the comparison of two drawn elements: the red, blue,
// compared and deleted groups within one diagram after a submit and across two diagrams, the
// identical answer, and what bad input answers.
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "management/comparediagrams.h"
#include "management/managementfixture.h"
#include "win/winutf.h"

namespace {

// Goes through a narrow string because std::to_string has no UTF-16 form.
std::u16string Num(LONG n)
{
    return ToUtf16(std::to_string(n));
}

// Adds to the management fixture a way to send the comparison request, readers that turn the
// answer's groups into lists of ids, and a lookup from an element to its copy in a submitted
// frame.
class CompareDiagramsTest : public ManagementTest {
protected:
    // In these tests status 1 selects a diagram's current schematic and 2 its submitted one. The
    // numbers are put into the request unchecked.
    lmhost::CallResult Compare(LONG id1, LONG status1, LONG id2, LONG status2)
    {
        return host->Call(u"RadAzuDiagram::CompareDiagrams",
                          u"<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"" + Num(id1) + u"\" Status1=\"" +
                              Num(status1) + u"\"/><Diagram2 DocumentId2=\"" + Num(id2) + u"\" Status2=\"" +
                              Num(status2) + u"\"/></CompareDiagrams></XMLMessage>");
    }
    /// The ServerReference of each AnnotationRef of the groups an XPath selects, as "id" or, with
    /// a Compared value, "id:compared".
    static std::vector<std::u16string> Refs(const lmhost::CallResult& r, const std::u16string& group)
    {
        std::vector<std::u16string> refs;
        // A group that is missing and a group without references both give an empty list, so a
        // test that cares about the difference has to look at the group itself.
        for (const auto& ref : ParsedXml(r.document).Select(group + u"/AnnotationRef")) {
            std::u16string text = ParsedXml::AttrOf(ref, u"ServerReference");
            std::u16string compared = ParsedXml::AttrOf(ref, u"Compared");
            if (compared != u"<none>") text += u":" + compared;
            refs.push_back(text);
        }
        return refs;
    }
    // Writes the expected ids in the form Refs uses for plain references. The lists are compared
    // as vectors, so the order of the arguments counts.
    static std::vector<std::u16string> Ids(std::initializer_list<LONG> ids)
    {
        std::vector<std::u16string> texts;
        for (LONG id : ids)
            texts.push_back(Num(id));
        return texts;
    }

    // The id of the element that a copy was made from, read in the base case.
    LONG PreviousId(objectdb::ObjectId id) { return GetIntegerAttribute(Obj(id), u"PreviousId", LM_CASE_BASE); }
    objectdb::ObjectId CopyOf(objectdb::ObjectId frame, objectdb::ObjectId source)
    {
        // Unset positions in the list read as 0 and are passed over before PreviousId is asked of
        // them. The first copy that points back to the source wins; with no match the result is 0.
        for (LONG copy : Values(frame, u"DrawnElements"))
            if (copy && PreviousId(copy) == LONG(source)) return copy;
        return 0;
    }

    /// A connector on the frame with two points and its ends at (0, 0) and (10, 0).
    objectdb::ObjectId DrawConnector(objectdb::ObjectId frame)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId connector = build.CreateIn(frame, u"DrawnElements", u"Connector");
        objectdb::ObjectId start = build.CreateIn(connector, u"Start", u"ConnectorFeature");
        objectdb::ObjectId end = build.CreateIn(connector, u"End", u"ConnectorFeature");
        // Y is left unset on both ends, and a case further down sets it on one connector to make
        // that end differ.
        build.Set(start, u"X", CComVariant(0.0)).Set(end, u"X", CComVariant(10.0));
        // Point positions start at 1: point 1 lies at x 3 and point 2 at x 6, both with y 0. Two
        // connectors drawn this way are alike until a test changes one of them.
        for (LONG k : {1, 2}) {
            build.Set(connector, u"ConnectorPointX", CComVariant(k * 3.0), k);
            build.Set(connector, u"ConnectorPointY", CComVariant(0.0), k);
        }
        return connector;
    }
};

TEST_F(CompareDiagramsTest, AfterASubmitTheMovedAndBentAreRedTheDrawnBlueAndTheErasedDeleted)
{
    const objectdb::ObjectId diagram = DiagramWithFrame(u"P-1");
    const objectdb::ObjectId frame = HeldId(diagram, u"CurrentSchematic");
    objectdb::Builder build = Build();
    const objectdb::ObjectId a = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
    const objectdb::ObjectId b = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
    const objectdb::ObjectId erased = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
    const objectdb::ObjectId connector = DrawConnector(frame);
    // The label belongs to a and is also listed among the frame's drawn elements, so the
    // comparison meets it there and has to leave it out by itself.
    const objectdb::ObjectId label = build.CreateIn(a, u"LabelSymbols", u"LabelSymbol");
    build.Add(frame, u"DrawnElements", label);
    // Submitting comes before the edits, so the copies keep the state that the current elements
    // are compared with afterwards.
    ASSERT_EQ(Request(u"DwgManagement::SubmitDiagram", diagram).hr, S_OK);
    const objectdb::ObjectId submitted = HeldId(diagram, u"SubmittedSchematic");
    const objectdb::ObjectId copyOfA = CopyOf(submitted, a), copyOfConnector = CopyOf(submitted, connector);
    const objectdb::ObjectId copyOfErased = CopyOf(submitted, erased);

    // Each edit aims at one group of the answer, while b is left untouched and must show up in
    // none of them.
    build.Set(a, u"X", CComVariant(5.0));                              // moved
    build.Set(connector, u"ConnectorPointY", CComVariant(1.0), 2);     // bent
    build.Set(label, u"X", CComVariant(7.0));                          // a label is never compared
    const objectdb::ObjectId drawn = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
    ASSERT_EQ(Obj(erased)->Delete(), S_OK);

    lmhost::CallResult r = Compare(diagram, 1, diagram, 2);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml answer(r.document);
    // ModifyDoc names the first diagram of the request and CompareDoc the second. Both carry the
    // same id here, so only the statuses 1 and 2 tell them apart.
    EXPECT_EQ(answer.Attr(u"/Response/ModifyDoc", u"DocumentId"), Num(diagram));
    EXPECT_EQ(answer.Attr(u"/Response/ModifyDoc", u"Status"), u"1");
    EXPECT_EQ(answer.Attr(u"/Response/ModifyDoc/CompareDoc/Document", u"ServerReference"), Num(diagram));
    EXPECT_EQ(answer.Attr(u"/Response/ModifyDoc/CompareDoc/Document", u"Status"), u"2");
    // The colours hold red in the lowest byte and blue in the highest: 255 is 0x0000FF and
    // 16711680 is 0xFF0000.
    EXPECT_EQ(answer.Attr(u"/Response/ModifyDoc/Highlight[1]/Colour", u"Value"), u"255");
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/Highlight[1]"), Ids({LONG(a), LONG(connector)}));
    EXPECT_EQ(answer.Attr(u"/Response/ModifyDoc/Highlight[2]/Colour", u"Value"), u"16711680");
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/Highlight[2]"), Ids({LONG(drawn)}));
    // Each pair starts with the element of the first state, followed by its counterpart in the
    // second.
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/ComparedObjects"),
              (std::vector<std::u16string>{Num(a) + u":" + Num(copyOfA), Num(connector) + u":" + Num(copyOfConnector)}));
    // An erased element is gone from the first state, so the group can only name its copy in the
    // second.
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/HighlightDeleted"), Ids({LONG(copyOfErased)}));

    // The pairs stay in the first diagram's bag.
    ComPtr<LMPropertyBag> bag;
    // Entries are keyed by the text of the first element's id and hold the counterpart's id as a
    // VT_I4. The unchanged b has no entry, which Read reports with S_FALSE.
    ASSERT_EQ(Obj(diagram)->GetPropertyBag(&bag), S_OK);
    CComVariant compared;
    EXPECT_EQ(bag->Read(CComVariant(Num(connector).c_str()), &compared), S_OK);
    EXPECT_EQ(compared.vt, VT_I4);
    EXPECT_EQ(compared.lVal, LONG(copyOfConnector));
    EXPECT_EQ(bag->Read(CComVariant(Num(b).c_str()), &compared), S_FALSE);

    // The other order pairs the same elements, mirrored: the copies of the moved and the bent
    // are red, the copy of the erased is new, what was drawn since is gone.
    r = Compare(diagram, 2, diagram, 1);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml mirrored(r.document);
    EXPECT_EQ(mirrored.Attr(u"/Response/ModifyDoc", u"Status"), u"2");
    EXPECT_EQ(mirrored.Attr(u"/Response/ModifyDoc/CompareDoc/Document", u"Status"), u"1");
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/Highlight[1]"), Ids({LONG(copyOfA), LONG(copyOfConnector)}));
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/Highlight[2]"), Ids({LONG(copyOfErased)}));
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/ComparedObjects"),
              (std::vector<std::u16string>{Num(copyOfA) + u":" + Num(a), Num(copyOfConnector) + u":" + Num(connector)}));
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/HighlightDeleted"), Ids({LONG(drawn)}));
}

TEST_F(CompareDiagramsTest, AHoleBeforeACopyHidesNothingAndUnchangedStatesAreIdentical)
{
    // The submitted frame lists a hole, then the copies of a and b.
    const objectdb::ObjectId diagram = DiagramWithFrames({1, 2});
    // Both schematics exist without a submit, so the test makes the copies by hand and links each
    // to its source through PreviousId.
    const objectdb::ObjectId frame = HeldId(diagram, u"CurrentSchematic");
    const objectdb::ObjectId submitted = HeldId(diagram, u"SubmittedSchematic");
    objectdb::Builder build = Build();
    // This symbol only takes up the first position, so that unsetting it later leaves a hole in
    // front of the two copies.
    build.CreateIn(submitted, u"DrawnElements", u"ObjectSymbol");
    for (int i = 0; i < 2; ++i) {
        const objectdb::ObjectId source = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
        const objectdb::ObjectId copy = build.CreateIn(submitted, u"DrawnElements", u"ObjectSymbol");
        build.Set(copy, u"PreviousId", CComVariant(LONG(source)));
    }
    ComPtr<LMAttribute> drawn;
    GetAttributeObject(Obj(submitted), u"DrawnElements", drawn);
    // Has to come after the copies were added: position 1 then becomes 0 while the copies stay at
    // 2 and 3. The two assertions below confirm that layout, without which the test would prove
    // nothing about holes.
    UnsetAttributeValue(drawn, 1);
    ASSERT_EQ(Values(submitted, u"DrawnElements").size(), 3u);
    ASSERT_EQ(Values(submitted, u"DrawnElements").front(), 0) << "the hole";

    // A comparison that ended at the first 0 would find neither copy and could not call the two
    // states equal.
    lmhost::CallResult r = Compare(diagram, 1, diagram, 2);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    // The identical answer is a report to the host together with a response that has no child
    // elements.
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Report), std::vector<std::u16string>{u"The diagrams are identical."});
    EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty()) << ToUtf8(r.document);
}

TEST_F(CompareDiagramsTest, TwoEmptySchematicsAreNotIdentical)
{
    // Nothing is drawn in either schematic, so no difference can be found, yet the identical
    // report must not appear. The answer then holds just the red group, with no references in it.
    const objectdb::ObjectId diagram = DiagramWithFrames({1, 2});
    lmhost::CallResult r = Compare(diagram, 1, diagram, 2);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_TRUE(Texts(r, lmhost::HostMessage::Kind::Report).empty());
    ParsedXml answer(r.document);
    EXPECT_EQ(answer.Select(u"/Response/ModifyDoc/Highlight").size(), 1u);
    EXPECT_EQ(answer.Attr(u"/Response/ModifyDoc/Highlight/Colour", u"Value"), u"255");
    EXPECT_TRUE(Refs(r, u"/Response/ModifyDoc/Highlight").empty());
}

TEST_F(CompareDiagramsTest, AcrossDiagramsElementsPairThroughTheirObjectsOrAnIDWFReference)
{
    const objectdb::ObjectId first = DiagramWithFrame(u"PFD"), second = DiagramWithFrame(u"PID");
    const objectdb::ObjectId frame1 = HeldId(first, u"CurrentSchematic"), frame2 = HeldId(second, u"CurrentSchematic");
    // Two diagrams share no drawn elements and no copies, so pairing has to go through what the
    // symbols represent.
    objectdb::Builder build = Build();
    // Drum on both, moved on the second; pump on both, alike; the cooler shown on the second
    // through another object it refers to; a valve on the first only; a tank on the second only.
    struct Shown {
        // A plant item with the symbols that show it on the first and the second frame; 0 stands
        // for not drawn yet.
        objectdb::ObjectId item, on1 = 0, on2 = 0;
    };
    // Makes a new symbol on each call, so one item can be shown on both frames. Represents is the
    // link that the pairing follows.
    auto draw = [&](objectdb::ObjectId frame, objectdb::ObjectId item) {
        objectdb::ObjectId symbol = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
        build.SetObject(symbol, u"Represents", item);
        return symbol;
    };
    Shown drum{build.Create(u"Equipment")}, pump{build.Create(u"Pump")}, cooler{build.Create(u"Equipment")};
    drum.on1 = draw(frame1, drum.item);
    drum.on2 = draw(frame2, drum.item);
    build.Set(drum.on2, u"Y", CComVariant(4.0));
    pump.on1 = draw(frame1, pump.item);
    pump.on2 = draw(frame2, pump.item);
    const objectdb::ObjectId coolerElsewhere = build.Create(u"Equipment");
    // The dead reference sits at position 1 and the useful one at position 2, so the pairing must
    // get past an id without an object to find coolerElsewhere.
    build.Set(cooler.item, u"IDWFReferences", CComVariant(LONG(99999)), 1); // names no object
    build.Set(cooler.item, u"IDWFReferences", CComVariant(LONG(coolerElsewhere)), 2);
    cooler.on1 = draw(frame1, cooler.item);
    cooler.on2 = draw(frame2, coolerElsewhere);
    // The valve and the tank each have no partner on the other frame, which puts one in the blue
    // group and the other in the deleted group.
    const objectdb::ObjectId valve = draw(frame1, build.Create(u"Equipment"));
    const objectdb::ObjectId tank = draw(frame2, build.Create(u"Equipment"));

    lmhost::CallResult r = Compare(first, 1, second, 1);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    // Only the drum is paired and changed. The pump and the cooler pair up without a difference,
    // so they must be missing from all the groups below.
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/Highlight[1]"), Ids({LONG(drum.on1)}));
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/Highlight[2]"), Ids({LONG(valve)}));
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/ComparedObjects"),
              std::vector<std::u16string>{Num(drum.on1) + u":" + Num(drum.on2)});
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/HighlightDeleted"), Ids({LONG(tank)}));
    EXPECT_EQ(ParsedXml(r.document).Attr(u"/Response/ModifyDoc/CompareDoc/Document", u"ServerReference"), Num(second));

    // The submitted states pair through the current elements they were copied from.
    for (objectdb::ObjectId diagram : {first, second})
        ASSERT_EQ(Request(u"DwgManagement::SubmitDiagram", diagram).hr, S_OK);
    const objectdb::ObjectId submitted1 = HeldId(first, u"SubmittedSchematic");
    const objectdb::ObjectId submitted2 = HeldId(second, u"SubmittedSchematic");
    // The answer now names the copies, so each expected id is looked up in the submitted frame of
    // its own diagram.
    r = Compare(first, 2, second, 2);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/Highlight[1]"), Ids({LONG(CopyOf(submitted1, drum.on1))}));
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/Highlight[2]"), Ids({LONG(CopyOf(submitted1, valve))}));
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/ComparedObjects"),
              std::vector<std::u16string>{Num(CopyOf(submitted1, drum.on1)) + u":" + Num(CopyOf(submitted2, drum.on2))});
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/HighlightDeleted"), Ids({LONG(CopyOf(submitted2, tank))}));

    // A copy whose source is gone shows no object: it is neither new nor does it fail the request.
    ASSERT_EQ(Obj(valve)->Delete(), S_OK);
    // This mixes the states: the first diagram is read as submitted and the second as current. The
    // tank is therefore expected under its own id, not under that of its copy.
    r = Compare(first, 2, second, 1);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/Highlight[1]"), Ids({LONG(CopyOf(submitted1, drum.on1))}));
    EXPECT_TRUE(Refs(r, u"/Response/ModifyDoc/Highlight[2]").empty());
    EXPECT_EQ(Refs(r, u"/Response/ModifyDoc/HighlightDeleted"), Ids({LONG(tank)}));
}

TEST_F(CompareDiagramsTest, BadInputAnswersNothingOrFailsWithItsMessageAndWritesNothing)
{
    // Has a current schematic only, so asking for status 2 fails although the diagram itself
    // exists.
    const objectdb::ObjectId diagram = DiagramWithFrames({1});
    // An object that exists but is no diagram, as opposed to 99999, which names no object.
    const objectdb::ObjectId plantItem = Build().Create(u"Equipment");
    struct Case {
        std::u16string request;
        HRESULT hr;
        std::u16string desc;
    };
    // Builds the same request as the fixture's Compare but returns it as text, so these rows can
    // stand beside handwritten requests that leave out attributes or hold oversized numbers.
    auto compare = [](LONG id1, LONG status1, LONG id2, LONG status2) {
        return u"<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"" + Num(id1) + u"\" Status1=\"" + Num(status1) +
               u"\"/><Diagram2 DocumentId2=\"" + Num(id2) + u"\" Status2=\"" + Num(status2) +
               u"\"/></CompareDiagrams></XMLMessage>";
    };
    // An id of 0 or a missing Diagram2 is answered with success and nothing else. Numbers too
    // large for 32 bits must be refused, not wrapped: 4294967298 is 2 to the power of 32 plus 2,
    // so cutting it to 32 bits would give 2, an ordinary status. With statuses 7 and 3 both wrong
    // the message names Diagram2, so that one is reported first; 7 with a good second status names
    // Diagram1.
    const Case cases[] = {
        {compare(0, 1, diagram, 1), S_OK, u""},
        {u"<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"" + Num(diagram) + u"\"/></CompareDiagrams></XMLMessage>",
         S_OK, u""},
        {compare(99999, 1, diagram, 1), E_FAIL,
         u"Diagram1 no longer exists in the workspace.\nIt may have been deleted by another user."},
        {compare(diagram, 1, 99999, 1), E_FAIL,
         u"Diagram2 no longer exists in the workspace.\nIt may have been deleted by another user."},
        {u"<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"" + Num(diagram) +
             u"4294967296\"/><Diagram2 DocumentId2=\"" + Num(diagram) + u"\"/></CompareDiagrams></XMLMessage>",
         E_INVALIDARG, u"The value '" + Num(diagram) + u"4294967296' of DocumentId1 is not a whole number"},
        {u"<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"" + Num(diagram) + u"\"/><Diagram2 DocumentId2=\"" +
             Num(diagram) + u"\" Status2=\"4294967298\"/></CompareDiagrams></XMLMessage>",
         E_INVALIDARG, u"The value '4294967298' of Status2 is not a whole number"},
        {compare(diagram, 1, diagram, 2), E_FAIL, u"Invalid status for Diagram2: " + Num(diagram)},
        {compare(diagram, 7, diagram, 3), E_FAIL, u"Invalid status for Diagram2: " + Num(diagram)},
        {compare(diagram, 7, diagram, 1), E_FAIL, u"Invalid status for Diagram1: " + Num(diagram)},
        {compare(diagram, 1, plantItem, 1), E_FAIL, u"Object " + Num(plantItem) + u" is not a diagram"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.request));
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::CompareDiagrams", c.request);
        EXPECT_EQ(r.hr, c.hr);
        // The description is compared for failures only; the rows that succeed carry an empty text
        // as filler.
        if (FAILED(c.hr)) {
            EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
        }
        // Holds for the successful rows too, since they answer nothing.
        EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty());
        EXPECT_EQ(Errors(r).size(), FAILED(c.hr) ? 1u : 0u) << "a failure is reported to the host";
    }
    // The elements are not closed, so the XML cannot be parsed. Only failure and a single reported
    // error are required, not a particular code.
    lmhost::CallResult malformed = host->Call(u"RadAzuDiagram::CompareDiagrams", u"<XMLMessage><CompareDiagrams>");
    EXPECT_TRUE(FAILED(malformed.hr));
    EXPECT_EQ(Errors(malformed).size(), 1u);
    ComPtr<LMPropertyBag> bag;
    // Starts at -1, so a GetCount that writes nothing cannot pass for an empty bag. The count of 0
    // shows that no row above stored a pair on the diagram.
    LONG entries = -1;
    ASSERT_EQ(Obj(diagram)->GetPropertyBag(&bag), S_OK);
    bag->GetCount(&entries);
    EXPECT_EQ(entries, 0);
}

TEST_F(CompareDiagramsTest, TwoElementsDifferInTheListedAttributesOnly)
{
    // NaN is unequal even to itself, so two elements that both have this scale are expected to
    // differ.
    const double nan = std::nan("");
    struct Case {
        // One difference between two otherwise equal elements: change applies it, and differ tells
        // whether the comparison must notice it.
        const char* what;
        const OLECHAR* cls;
        std::function<void(objectdb::Builder&, objectdb::ObjectId first, objectdb::ObjectId second)> change;
        bool differ;
    };
    // Captures by value because the returned function runs in the loop below, long after the
    // arguments of this call are gone.
    auto set = [](const OLECHAR* name, CComVariant first, CComVariant second) {
        return [=](objectdb::Builder& build, objectdb::ObjectId a, objectdb::ObjectId b) {
            build.Set(a, name, first);
            build.Set(b, name, second);
        };
    };
    // Touches the first element only, so the second keeps the value it was drawn with, or none at
    // that position.
    auto point = [](LONG index, const OLECHAR* name, double value) {
        return [=](objectdb::Builder& build, objectdb::ObjectId a, objectdb::ObjectId) {
            build.Set(a, name, CComVariant(value), index);
        };
    };
    // The rows that expect no difference mark the limits: names are not compared, a missing line
    // style equals an empty one, and an unset x equals 0. Line styles are compared with case, so
    // "Dash" and "dash" differ.
    const Case cases[] = {
        {"different names", u"ObjectSymbol",
         [](objectdb::Builder& build, objectdb::ObjectId a, objectdb::ObjectId b) {
             build.Name(a, u"one").Name(b, u"two");
         },
         false},
        {"rotation", u"ObjectSymbol", set(u"Rotation", CComVariant(0.0), CComVariant(90.0)), true},
        {"a NaN scale", u"ObjectSymbol", set(u"Scale", CComVariant(nan), CComVariant(nan)), true},
        {"line style in other letters", u"ObjectSymbol", set(u"LineStyle", CComVariant(u"Dash"), CComVariant(u"dash")), true},
        {"no line style and an empty one", u"ObjectSymbol",
         [](objectdb::Builder& build, objectdb::ObjectId a, objectdb::ObjectId) { build.SetText(a, u"LineStyle", u""); },
         false},
        {"direction", u"Connector", set(u"Direction", CComVariant(u"Forward"), CComVariant(u"Back")), true},
        {"a third point", u"Connector", point(3, u"ConnectorPointX", 9.0), true},
        {"a point's status", u"Connector", point(1, u"ConnectorPointStatus", 2.0), true},
        {"an unset x against 0", u"Connector",
         [](objectdb::Builder& build, objectdb::ObjectId a, objectdb::ObjectId b) {
             // Position 4 is set to 1 on both, so both lists reach equally far and only position 3
             // is in question: 0 on the first connector, unset on the second.
             build.Set(a, u"ConnectorPointX", CComVariant(0.0), 3).Set(a, u"ConnectorPointX", CComVariant(1.0), 4);
             build.Set(b, u"ConnectorPointX", CComVariant(1.0), 4); // position 3 a hole
         },
         false},
        {"an end moved", u"Connector",
         [this](objectdb::Builder& build, objectdb::ObjectId a, objectdb::ObjectId) {
             // The end is an object of its own, so the comparison has to follow the connector to
             // its End feature to see this change.
             build.Set(HeldId(a, u"End"), u"Y", CComVariant(1.0));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new frame for each case keeps the elements of earlier cases out of the way.
        const objectdb::ObjectId frame = Build().Create(u"Schematic");
        objectdb::Builder build = Build();
        // Connectors come from DrawConnector because they need their ends: one without a start
        // counts as different whatever else it holds, which would hide the result of the case.
        const bool connectors = std::u16string(c.cls) == u"Connector";
        const objectdb::ObjectId a = connectors ? DrawConnector(frame) : build.CreateIn(frame, u"DrawnElements", c.cls);
        const objectdb::ObjectId b = connectors ? DrawConnector(frame) : build.CreateIn(frame, u"DrawnElements", c.cls);
        c.change(build, a, b);
        // Starts as the opposite of the expected answer, so a comparison that never ran cannot
        // pass.
        bool differ = !c.differ;
        lmhost::CallResult r = Run([&] {
            differ = connectors ? LMDBPFDSvcs::CompareConnectors(*main, Obj(a), Obj(b))
                                : LMDBPFDSvcs::CompareObjectSymbols(*main, Obj(a), Obj(b));
        });
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(raisedDesc);
        EXPECT_EQ(differ, c.differ);
    }
}

TEST_F(CompareDiagramsTest, AConnectorWithoutAStartDiffersEvenFromItself)
{
    const objectdb::ObjectId frame = Build().Create(u"Schematic");
    // Created without ends or points. Below it is compared with itself, so no attribute can differ
    // and the result must come from the missing start.
    const objectdb::ObjectId bare = Build().CreateIn(frame, u"DrawnElements", u"Connector");
    bool differ = false;
    ASSERT_EQ(Run([&] { differ = LMDBPFDSvcs::CompareConnectors(*main, Obj(bare), Obj(bare)); }).hr, S_OK);
    EXPECT_TRUE(differ);
    // A null element is refused with E_POINTER, which Run hands back as the result of the call.
    EXPECT_EQ(Run([&] { LMDBPFDSvcs::CompareConnectors(*main, Obj(bare), nullptr); }).hr, E_POINTER);
}

} // namespace
