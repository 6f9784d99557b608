// Frame classes, drawing connectors, sheet-connector hand-over and connectivity answers.
#include <utility>

#include "rules/diagramrulesfixture.h"

namespace {

using ConnectivityTest = DiagramRulesTest;
using objectdb::ObjectId;

TEST_F(ConnectivityTest, FrameClassIsExactWhileClassMemberTakesSubclasses)
{
    struct Row {
        const OLECHAR* cls;
        const OLECHAR* name;
        bool frameClass, member;
    };
    // Both tests ignore case, as "connector" and "OBJECTSYMBOL" show. NozzleSymbol is a member of
    // ObjectSymbol without being that exact class, and DrawingConnector is no kind of Connector in
    // spite of its name.
    const Row rows[] = {
        {u"Connector", u"connector", true, true},        {u"NozzleSymbol", u"ObjectSymbol", false, true},
        {u"ObjectSymbol", u"OBJECTSYMBOL", true, true},  {u"Line", u"Primitive", false, true},
        {u"Pump", u"Connector", false, false},           {u"DrawingConnector", u"Connector", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        ComPtr<LMObject> object = Obj(Build().Create(row.cls));
        EXPECT_EQ(main->FrameClass(object, row.name), row.frameClass);
        EXPECT_EQ(main->ClassMember(object, row.name), row.member);
    }
    EXPECT_EQ(Raised([&] { main->FrameClass(nullptr, u"Connector"); }), E_POINTER);
}

TEST_F(ConnectivityTest, MarkUpIsAPrimitivesFlagAtTheCurrentCase)
{
    objectdb::Builder build = Build();
    ObjectId line = build.Create(u"Line");
    // The flag is stored under case 2, so the same line gives two answers depending on
    // m_currentCase.
    build.Set(line, u"MarkUp", CComVariant(true), 0, 2);
    EXPECT_FALSE(main->IsMarkUp(Obj(line))); // no case: the base value, unset
    main->m_currentCase = 2;
    EXPECT_TRUE(main->IsMarkUp(Obj(line)));
    // Case 2 is still current here, so the false comes from the symbol's class and not from the
    // case.
    EXPECT_FALSE(main->IsMarkUp(Obj(build.Create(u"ObjectSymbol"))));
}

/// A connector with a drawing connector at each end.
struct Ends {
    ObjectId connector, start, end, atStart, atEnd;
};

class DrawingConnectorTest : public DiagramRulesTest {
protected:
    // Each end of the connector owns a feature, and each feature holds one drawing connector. That
    // chain is what the lookups walk: drawing connector, feature, connector, then the opposite
    // feature and its drawing connector.
    Ends MakeEnds()
    {
        objectdb::Builder build = Build();
        Ends e{};
        e.connector = build.Create(u"Connector");
        e.start = build.CreateIn(e.connector, u"Start", u"ConnectorFeature");
        e.end = build.CreateIn(e.connector, u"End", u"ConnectorFeature");
        e.atStart = build.Create(u"DrawingConnector");
        e.atEnd = build.Create(u"DrawingConnector");
        for (auto [feature, drawing] : {std::pair{e.start, e.atStart}, std::pair{e.end, e.atEnd}}) {
            build.SetObject(feature, u"DrawingConnector", drawing);
        }
        return e;
    }
};

TEST_F(DrawingConnectorTest, TheOtherDrawingConnectorIsAtTheOppositeEnd)
{
    Ends e = MakeEnds();
    // GetDrawingConnectorEnd is called on the class, so it works from the element alone; its
    // answer is the name of the connector attribute that holds the feature.
    EXPECT_EQ(LMDBPFDSvcs::GetDrawingConnectorEnd(Obj(e.atStart)).View(), u"Start");
    EXPECT_EQ(LMDBPFDSvcs::GetDrawingConnectorEnd(Obj(e.atEnd)).View(), u"End");
    EXPECT_EQ(Id(main->GetOtherDrawingConnector(Obj(e.atStart))), e.atEnd);
    EXPECT_EQ(Id(main->GetOtherDrawingConnector(Obj(e.atEnd))), e.atStart);
}

TEST_F(DrawingConnectorTest, WithoutAConnectorOrAnEndThereIsNoOtherOne)
{
    objectdb::Builder build = Build();
    Ends e = MakeEnds();
    ObjectId loose = build.Create(u"ConnectorFeature"); // held by no connector end
    // Moves the start drawing connector to a feature outside any connector, which cuts the chain
    // at its second step. The end name is then null, while asking for the other drawing connector
    // raises E_FAIL.
    build.SetObject(e.atStart, u"ConnectorFeature", loose);
    EXPECT_TRUE(LMDBPFDSvcs::GetDrawingConnectorEnd(Obj(e.atStart)).IsNull());
    EXPECT_EQ(Raised([&] { main->GetOtherDrawingConnector(Obj(e.atStart)); }), E_FAIL);
    // This one has no feature at all, so the chain breaks at its first step, with the same error.
    ObjectId alone = build.Create(u"DrawingConnector");
    EXPECT_EQ(Raised([&] { main->GetOtherDrawingConnector(Obj(alone)); }), E_FAIL);
}

TEST_F(DrawingConnectorTest, ASheetConnectorsDrawingIsItsFirstRepresentation)
{
    objectdb::Builder build = Build();
    ObjectId sheetConnector = build.Create(u"SheetConnector");
    // A sheet connector that isn't drawn yet gives null and raises nothing.
    EXPECT_FALSE(main->GetDrawingConnector(Obj(sheetConnector)));
    ObjectId drawing = build.Create(u"DrawingConnector");
    // Setting Represents on the drawing is enough: the sheet connector finds it from the other
    // side, through its Representations.
    build.SetObject(drawing, u"Represents", sheetConnector);
    EXPECT_EQ(Id(main->GetDrawingConnector(Obj(sheetConnector))), drawing);
    EXPECT_FALSE(main->GetDrawingConnector(Obj(build.Create(u"PipeSegment")))); // no Representations
}

/// Diagram `from` with a frame of drawing connectors, about to hand its links to diagram `to`.
class SheetConnectorHandOverTest : public DiagramRulesTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be ready before DiagramWithFrames builds the three diagrams on
        // it.
        DiagramRulesTest::SetUp();
        from = DiagramWithFrames({1});
        to = DiagramWithFrames({1});
        elsewhere = DiagramWithFrames({1});
        frame = HeldId(from, u"CurrentSchematic");
        otherFrame = HeldId(elsewhere, u"CurrentSchematic");
    }

    /// A drawing connector in the frame representing a new sheet connector on `thisDiagram`.
    ObjectId Drawing(ObjectId thisDiagram, ObjectId* sheetConnector = nullptr)
    {
        objectdb::Builder build = Build();
        ObjectId drawing = build.CreateIn(frame, u"DrawnElements", u"DrawingConnector");
        ObjectId represented = build.Create(u"SheetConnector");
        build.SetObject(represented, u"ThisDiagram", thisDiagram).SetObject(drawing, u"Represents", represented);
        if (sheetConnector) *sheetConnector = represented;
        return drawing;
    }
    /// A partner on the other diagram, linked back to `from` (represents nothing when asked).
    ObjectId Partner(ObjectId drawing, bool represents, ObjectId* sheetConnector = nullptr)
    {
        objectdb::Builder build = Build();
        ObjectId link = build.CreateIn(drawing, u"DrawingConnectorLink", u"DrawingConnectorLink");
        ObjectId partner = build.CreateIn(otherFrame, u"DrawnElements", u"DrawingConnector");
        build.SetObject(link, u"DrawingConnector", partner).SetObject(partner, u"LinkedDiagram", from);
        // Without a represented object the partner keeps its LinkedDiagram but has no sheet
        // connector, and the caller's variable stays as it was.
        if (represents) {
            ObjectId represented = build.Create(u"SheetConnector");
            build.SetObject(represented, u"ThisDiagram", elsewhere).SetObject(represented, u"OtherDiagram", from);
            build.SetObject(partner, u"Represents", represented);
            if (sheetConnector) *sheetConnector = represented;
        }
        return partner;
    }

    ObjectId from = 0, to = 0, elsewhere = 0, frame = 0, otherFrame = 0;
};

TEST_F(SheetConnectorHandOverTest, EveryConnectorOfTheFrameIsHandedOver)
{
    objectdb::Builder build = Build();
    ObjectId orphan = build.CreateIn(frame, u"DrawnElements", u"DrawingConnector"); // represents nothing
    ObjectId unlinkedSc = 0, linkedSc = 0, partnerSc = 0, foreignSc = 0, noPartnerSc = 0, lateSc = 0, latePartnerSc = 0;
    // The cases, in frame order: not linked, fully linked, owned by another diagram, linked to a
    // partner that represents nothing, and a link without a partner.
    Drawing(from, &unlinkedSc);
    ObjectId partner = Partner(Drawing(from, &linkedSc), true, &partnerSc);
    Drawing(elsewhere, &foreignSc);
    ObjectId orphanPartner = Partner(Drawing(from), false);
    ObjectId linkOnly = Drawing(from, &noPartnerSc);
    build.CreateIn(linkOnly, u"DrawingConnectorLink", u"DrawingConnectorLink");
    // A complete pair comes last on purpose: it is updated just if the walk carries on past the
    // deleted and incomplete elements before it.
    ObjectId latePartner = Partner(Drawing(from, &lateSc), true, &latePartnerSc);

    EXPECT_EQ(main->UpdateSheetConnectorDiagram(Obj(from), Obj(to), Obj(frame)), S_OK);

    // Drawing connectors that represent nothing are deleted, both in the frame itself and at the
    // far end of a link.
    EXPECT_FALSE(Exists(orphan));
    EXPECT_FALSE(Exists(orphanPartner));
    for (ObjectId sc : {unlinkedSc, linkedSc, noPartnerSc, lateSc})
        EXPECT_EQ(HeldId(sc, u"ThisDiagram"), to) << sc;
    // This sheet connector was not owned by `from`, so it keeps its diagram although it is drawn
    // in the frame being handed over.
    EXPECT_EQ(HeldId(foreignSc, u"ThisDiagram"), elsewhere);
    // On the partner's side both references move from `from` to `to`; changing one alone would
    // leave the pair disagreeing about the diagram it leads to.
    for (auto [sc, drawing] : {std::pair{partnerSc, partner}, std::pair{latePartnerSc, latePartner}}) {
        EXPECT_EQ(HeldId(sc, u"OtherDiagram"), to) << sc;
        EXPECT_EQ(HeldId(drawing, u"LinkedDiagram"), to) << drawing;
    }
    EXPECT_EQ(Raised([&] { main->UpdateSheetConnectorDiagram(Obj(from), Obj(to), nullptr); }), E_POINTER);
}

TEST_F(SheetConnectorHandOverTest, ADiagramIsConnectedWhenAnyDrawingConnectorIsLinked)
{
    objectdb::Builder build = Build();
    ComPtr<LMObject> current = Obj(frame);
    // A frame without elements is not connected, and neither is one whose drawing connectors have
    // no LinkedDiagram, as the next check shows.
    EXPECT_FALSE(main->IsConnectedDiagram(Obj(from), current));
    ObjectId first = Drawing(from);
    Drawing(from);
    Drawing(from);
    build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
    EXPECT_FALSE(main->IsConnectedDiagram(Obj(from), current));
    // The linked one is the first of three, so the unlinked ones after it must not turn the answer
    // back to false.
    build.SetObject(first, u"LinkedDiagram", elsewhere);
    EXPECT_TRUE(main->IsConnectedDiagram(Obj(from), current));
    EXPECT_EQ(Raised([&] { main->IsConnectedDiagram(Obj(from), nullptr); }), E_POINTER);
}

TEST_F(SheetConnectorHandOverTest, ASharedFrameHandsItsConnectorsOverInsteadOfCountingAsALink)
{
    objectdb::Builder build = Build();
    ObjectId sc = 0;
    build.SetObject(Drawing(from, &sc), u"LinkedDiagram", elsewhere);
    // Listing `to` among the frame's documents makes the frame shared. The link set above would
    // otherwise count, as in the test before, but now the answer is false.
    build.Add(frame, u"Documents", to);
    EXPECT_FALSE(main->IsConnectedDiagram(Obj(from), Obj(frame)));
    // IsConnectedDiagram is more than a question here: on a shared frame it also writes, moving
    // the sheet connector from `from` to `to`.
    EXPECT_EQ(HeldId(sc, u"ThisDiagram"), to);
}

// The result reads the opposite way to the name: true means no other connected drawing of the
// object was found, false means there is one.
TEST_F(ConnectivityTest, AnotherConnectedDrawingOfTheSameObjectIsExistingConnectivity)
{
    objectdb::Builder build = Build();
    objectdb::Builder::Diagram d = build.SmallDiagram();
    EXPECT_TRUE(main->CheckForExistingConnectivity(Obj(d.connector))); // only drawing of its connection
    EXPECT_TRUE(main->CheckForExistingConnectivity(Obj(build.Create(u"Connector")))); // represents nothing

    ObjectId again = build.CreateIn(d.schematic, u"DrawnElements", u"Connector");
    build.SetObject(again, u"Represents", d.connection);
    // A second drawing with an unattached end doesn't count as connected.
    build.CreateIn(again, u"Start", u"ConnectorFeature"); // connected to nothing
    EXPECT_TRUE(main->CheckForExistingConnectivity(Obj(d.connector)));
    // One end attached to a symbol is enough to turn the answer to false, even with the start
    // still loose.
    ObjectId end = build.CreateIn(again, u"End", u"ConnectorFeature");
    build.SetObject(end, u"ObjectSymbol", d.symbol2);
    EXPECT_FALSE(main->CheckForExistingConnectivity(Obj(d.connector)));
}

TEST_F(ConnectivityTest, RepresentedObjectAnswersOfEachKindOfElement)
{
    objectdb::Builder build = Build();
    objectdb::Builder::Diagram d = build.SmallDiagram();
    ObjectId link = build.Create(u"ConnectionLink");
    // The link makes item 1 connectable, and with it the first symbol. Symbol 2 is the
    // counterexample, since its item has no link.
    build.SetObject(link, u"Item", d.item1); // item 1 is connected, item 2 is not
    ObjectId sheetConnector = build.Create(u"SheetConnector");
    build.SetObject(sheetConnector, u"Connection", d.connection);
    ObjectId drawing = build.Create(u"DrawingConnector");
    // The drawing connector gets its answers by way of two objects: the sheet connector it
    // represents and the connection that one names.
    build.SetObject(drawing, u"Represents", sheetConnector);

    struct Row {
        ObjectId element;
        bool editable, connectable;
    };
    // The last four elements represent nothing. They count as editable but not as connectable, so
    // the two questions have different defaults.
    const Row rows[] = {
        {d.symbol1, true, true},
        {d.symbol2, true, false},
        {d.labelSymbol, true, true}, // follows the symbol it labels
        {d.connector, true, true},   // an editable connection
        {drawing, true, true},
        {build.Create(u"LabelSymbol"), true, false},
        {build.Create(u"ObjectSymbol"), true, false},
        {build.Create(u"Connector"), true, false},
        {build.Create(u"Text"), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        EXPECT_EQ(main->RepresentedObjIsEditable(Obj(row.element)), row.editable);
        EXPECT_EQ(main->RepresentedObjIsConnectable(Obj(row.element)), row.connectable);
    }
}

TEST_F(ConnectivityTest, AnItemBeingWrittenKeepsOnlyItsOwnClassAndRepresentedObject)
{
    objectdb::Builder build = Build();
    objectdb::Builder::Diagram d = build.SmallDiagram();
    build.SetObject(build.Create(u"ConnectionLink"), u"Item", d.item1); // item 1 is connected, item 2 is not
    ComPtr<LMObject> symbol1 = Obj(d.symbol1), symbol2 = Obj(d.symbol2), label = Obj(d.labelSymbol);
    auto represented = [&](LMObject* element) { return Id(main->Represented(element)); };
    {
        // The object must be a named local, because its effect lasts for the enclosing block.
        // While it lives, the class and represented object of symbol 1 are kept after the first
        // read.
        const Main::ItemBeingWritten written(*main, symbol1);
        for (int asked = 0; asked < 2; ++asked) { // read, then kept: the same answers
            EXPECT_EQ(represented(symbol1), d.item1);
            EXPECT_TRUE(main->GetFrameClass(symbol1).Is(u"ObjectSymbol"));
        }
        EXPECT_EQ(represented(symbol2), d.item2); // another element is read as it is
        EXPECT_TRUE(main->GetFrameClass(label).Is(u"LabelSymbol"));
        {
            // Marks a second item while the first is still marked. The label represents nothing
            // itself, so it must give 0 and not item 1, which is kept for the symbol.
            const Main::ItemBeingWritten part(*main, label); // a part keeps its own
            EXPECT_EQ(represented(label), 0);
            EXPECT_TRUE(main->GetFrameClass(label).Is(u"LabelSymbol"));
            EXPECT_EQ(represented(symbol1), d.item1);
            const Main::ItemBeingWritten again(*main, label); // the same item again changes nothing
            // The label's own represented object is 0, yet it is connectable, because that answer
            // is taken from the symbol it labels.
            EXPECT_TRUE(main->RepresentedObjIsConnectable(label));
        }
        // Once the inner block ends, the outer item answers as before; ending the part must not
        // drop or mix up what is kept for it.
        EXPECT_EQ(represented(symbol1), d.item1);
        EXPECT_TRUE(main->RepresentedObjIsConnectable(symbol1));
        // Symbol 2 is asked while symbol 1 is still marked. Answering from the kept item 1 would
        // wrongly give true.
        EXPECT_FALSE(main->RepresentedObjIsConnectable(symbol2));
    }
    EXPECT_EQ(represented(symbol1), d.item1);
}

TEST_F(ConnectivityTest, PpidConnectionsOfAPipeAreNotPlainConnections)
{
    objectdb::Builder build = Build();
    ObjectId pipe = build.Create(u"Pipe");
    ObjectId piped = build.Create(u"PipeSegment");
    build.SetObject(piped, u"PipeReference", pipe);
    ObjectId unpiped = build.Create(u"PipeSegment");
    auto connection = [&](const OLECHAR* cls, ObjectId segment) {
        ObjectId c = build.Create(cls);
        // A segment of 0 leaves PipeSegments unset, which is the case that raises.
        if (segment) build.SetObject(c, u"PipeSegments", segment);
        return c;
    };
    struct Row {
        ObjectId object;
        HRESULT raised;
        bool plain;
        ULONG pipes;
    };
    // A PPID connection is plain when its segment has no pipe; otherwise its pipe goes into the
    // set. PrimaryConnection is plain even on a segment with a pipe, and that pipe is not
    // collected. A pump is neither, and a PPID connection without a segment raises E_POINTER.
    const Row rows[] = {
        {connection(u"BasicPPIDConnection", piped), S_OK, false, 1},
        {connection(u"PPIDConnection", unpiped), S_OK, true, 0},
        {connection(u"PPIDConnection", 0), E_POINTER, false, 0},
        {connection(u"PrimaryConnection", piped), S_OK, true, 0},
        {build.Create(u"Pump"), S_OK, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        SortedIdSet pipes;
        // In the raising row the assignment never happens, so false is the value set here.
        bool plain = false;
        EXPECT_EQ(Raised([&] { plain = main->IsPlainConnection(Obj(row.object), pipes); }), row.raised);
        EXPECT_EQ(plain, row.plain);
        // Stops the test on a wrong count, so the index below can't reach past the end of the set.
        ASSERT_EQ(pipes.Count(), row.pipes);
        if (row.pipes) {
            EXPECT_EQ(pipes[0], pipe);
        }
    }
}

TEST(SafeArrayElementToVariantTest, ReadsElementsOfTheArraysOwnType)
{
    SAFEARRAY* integers = SafeArrayCreateVector(VT_I4, 0, 3);
    for (LONG i = 0; i < 3; ++i) {
        LONG value = 10 * i;
        ASSERT_EQ(SafeArrayPutElement(integers, &i, &value), S_OK);
    }
    // The lower bound is 1, so index 1 is the first element here and not the second.
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 1, 1);
    LONG one = 1;
    // For a BSTR array SafeArrayPutElement takes the string itself, not a pointer to it, and
    // stores a copy, so the temporary may go at the end of the statement.
    ASSERT_EQ(SafeArrayPutElement(texts, &one, CComBSTR(u"abc").m_str), S_OK);
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    LONG zero = 0;
    CComVariant real(2.5);
    ASSERT_EQ(SafeArrayPutElement(variants, &zero, &real), S_OK);

    struct Row {
        SAFEARRAY* array;
        VARTYPE vt;
        LONG index;
        HRESULT hr;
        VARTYPE resultType;
    };
    // The type passed in must match the array's own. An element of a VARIANT array comes back with
    // the type it holds, so 2.5 gives VT_R8. Index 3 is one past the last of the three integers
    // and gets the bad-index code, not the invalid-argument one.
    const Row rows[] = {
        {integers, VT_I4, 2, S_OK, VT_I4},        {texts, VT_BSTR, 1, S_OK, VT_BSTR},
        {variants, VT_VARIANT, 0, S_OK, VT_R8},   {integers, VT_DATE, 0, E_INVALIDARG, VT_ERROR},
        {variants, VT_I2, 0, E_INVALIDARG, VT_ERROR}, // not the array's type: never overrun
        {integers, VT_I4, 3, DISP_E_BADINDEX, VT_ERROR},
        {nullptr, VT_I4, 0, E_INVALIDARG, VT_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        CComVariant value;
        EXPECT_EQ(SafeArrayElementToVariant(row.array, row.vt, &row.index, &value), row.hr);
        EXPECT_EQ(value.vt, row.resultType);
        // A failure is told twice: as the return code and, with the same code, inside the result
        // as a VT_ERROR value.
        if (row.resultType == VT_ERROR) {
            EXPECT_EQ(value.scode, row.hr);
        }
    }
    CComVariant value;
    LONG two = 2;
    // Element 2 was filled with 10 * 2, so 20 shows that the right element was read and not just
    // one of the right type.
    SafeArrayElementToVariant(integers, VT_I4, &two, &value);
    EXPECT_EQ(value.lVal, 20);
    // The variant still holds the integer from the call before, so the result must replace both
    // its type and its value.
    SafeArrayElementToVariant(texts, VT_BSTR, &one, &value);
    EXPECT_EQ(CComBSTR(value.bstrVal).View(), u"abc");
    for (SAFEARRAY* array : {integers, texts, variants})
        SafeArrayDestroy(array);
}

} // namespace
