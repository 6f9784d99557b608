// Cross-page connections of an import: what a sheet connector records, which earlier sheet
// connector it pairs with and is linked to, and the OIDs a document brings.
#include <iterator>
#include <string>
#include <vector>

#include "objectdb/store.h"
#include "plantdata/plantdatafixture.h"
#include "topologyimpl/topology.h"

namespace {

class PageConnectionTest : public PlantDataTest {
protected:
    void SetUp() override
    {
        PlantDataTest::SetUp();
        // A link merges two connections through the connection interface the host's topology gives.
        topology::Install(*host);
    }
    /// Imports a drawing of the name into a new diagram: one line ending in a pipe connector
    /// symbol of the key with the CrossPageConnection given (attributes and content).
    LONG ImportDrawing(const std::u16string& drawing, const std::u16string& key, const std::u16string& crossPage)
    {
        diagram = DiagramWithFrames({1});
        frame = HeldId(diagram, u"CurrentSchematic");
        Import(u"", u"<Drawing Name=\"" + drawing + u"\"/><PipingNetworkSystem TagName=\"L-" + drawing +
                        u"\"><PipingNetworkSegment><Connection/>"
                        u"<CenterLine><Coordinate X=\"0\" Y=\"0\"/><Coordinate X=\"1000\" Y=\"0\"/></CenterLine>"
                        u"<PipeConnectorSymbol ID=\"" + key + u"\"><Position><Location X=\"1000\" Y=\"0\"/></Position>" +
                        crossPage + u"</PipeConnectorSymbol></PipingNetworkSegment></PipingNetworkSystem>");
        return diagram;
    }
    /// The sheet connector drawn on the diagram's frame (0 for none).
    LONG SheetConnectorOf(LONG onDiagram)
    {
        for (LONG id : ListedIds(HeldId(onDiagram, u"CurrentSchematic"), u"DrawnElements"))
            if (ClassOf(id) == "DrawingConnector") return HeldId(id, u"Represents");
        return 0;
    }
    /// The Name=Value pairs of the sheet connector's "SheetConnectorInternalInfo" set.
    std::vector<std::string> Recorded(LONG sheetConnector)
    {
        for (LONG set : ListedIds(sheetConnector, u"GenericAttributes")) {
            if (Text(set, u"SetName") != "SheetConnectorInternalInfo") continue;
            std::vector<std::string> pairs;
            ComPtr<LMAttribute> names, values;
            GetAttributeObject(Obj(set), u"Name", LM_CASE_BASE, names);
            GetAttributeObject(Obj(set), u"Value", LM_CASE_BASE, values);
            for (LONG i = 1; i <= GetAttributeValueCount(names); ++i)
                pairs.push_back(ToUtf8(GetAttributeXMLTextAtBSTR(names, i).View()) + "=" +
                                ToUtf8(GetAttributeXMLTextAtBSTR(values, i).View()));
            return pairs;
        }
        return {};
    }
};

TEST_F(PageConnectionTest, ASheetConnectorRecordsItsDrawingLabelAndKeyAndStaysUnlinkedAlone)
{
    const LONG a = ImportDrawing(u"PID-1", u"PCS-1", uR"(<CrossPageConnection DrawingName="PFD-1" LinkLabel="L7"/>)");
    const LONG sheet = SheetConnectorOf(a);
    EXPECT_EQ(Recorded(sheet), (std::vector<std::string>{"Drawing=PID-1", "LinkLabel=L7", "PersistentID=PCS-1"}));
    EXPECT_EQ(HeldId(sheet, u"OtherDiagram"), 0);
    // Without LinkLabel the key takes the second place.
    const LONG b = ImportDrawing(u"PID-2", u"PCS-2", uR"(<CrossPageConnection DrawingName="PFD-1"/>)");
    EXPECT_EQ(Recorded(SheetConnectorOf(b)), (std::vector<std::string>{"Drawing=PID-2", "PersistentID=PCS-2"}));
    EXPECT_TRUE(Told().empty());
}

TEST_F(PageConnectionTest, TheSecondDrawingLinksByLabelOrByKeyExactly)
{
    struct Row {
        const char* name;
        std::u16string second; ///< the second drawing's CrossPageConnection; the first names the drawing B<n>, L7
        bool linked;
    } rows[] = {
        {"the same label", uR"(<CrossPageConnection DrawingName="A0" LinkLabel="L7"/>)", true},
        {"a label of other case", uR"(<CrossPageConnection DrawingName="A1" LinkLabel="l7"/>)", false},
        {"the first's key", uR"(<CrossPageConnection DrawingName="A2"><LinkedPersistentID Identifier="A2-1"/></CrossPageConnection>)",
         true},
        {"a drawing name of other case", uR"(<CrossPageConnection DrawingName="a3" LinkLabel="L7"/>)", false},
        {"the label of another drawing", uR"(<CrossPageConnection DrawingName="B4" LinkLabel="L7"/>)", false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::u16string n(1, static_cast<char16_t>(u'0' + i));
        const LONG first = ImportDrawing(u"A" + n, u"A" + n + u"-1",
                                         u"<CrossPageConnection DrawingName=\"B" + n + u"\" LinkLabel=\"L7\"/>");
        const LONG second = ImportDrawing(u"B" + n, u"B" + n + u"-1", rows[i].second);
        const LONG s1 = SheetConnectorOf(first), s2 = SheetConnectorOf(second);
        EXPECT_EQ(HeldId(s2, u"OtherDiagram"), rows[i].linked ? first : 0) << rows[i].name;
        EXPECT_EQ(HeldId(s1, u"OtherDiagram"), rows[i].linked ? second : 0) << rows[i].name;
        EXPECT_TRUE(Told().empty()) << rows[i].name;
    }
}

TEST_F(PageConnectionTest, AConnectorNeverPairsWithItselfAndALinkedMatchEndsTheSearch)
{
    // A drawing naming itself finds only its own record: nothing is linked, nothing refused.
    const LONG self = ImportDrawing(u"X", u"X-1", uR"(<CrossPageConnection DrawingName="X" LinkLabel="L9"/>)");
    EXPECT_EQ(HeldId(SheetConnectorOf(self), u"OtherDiagram"), 0);
    EXPECT_TRUE(Told().empty());

    const LONG a = ImportDrawing(u"A", u"A-1", uR"(<CrossPageConnection DrawingName="B" LinkLabel="L7"/>)");
    const LONG b = ImportDrawing(u"B", u"B-1", uR"(<CrossPageConnection DrawingName="A" LinkLabel="L7"/>)");
    ASSERT_EQ(HeldId(SheetConnectorOf(a), u"OtherDiagram"), b);
    // A third drawing that pairs with A's linked connector links nothing; and B's connector,
    // which records drawing B, is not its partner either.
    const LONG c = ImportDrawing(u"C", u"C-1", uR"(<CrossPageConnection DrawingName="A" LinkLabel="L7"/>)");
    EXPECT_EQ(HeldId(SheetConnectorOf(c), u"OtherDiagram"), 0);
    EXPECT_EQ(HeldId(SheetConnectorOf(b), u"OtherDiagram"), a);
    EXPECT_TRUE(Told().empty());
}

TEST_F(PageConnectionTest, AnOIDTheDocumentBringsIsIgnoredAndTold)
{
    objectdb::Builder build = Build();
    const objectdb::ObjectId vessel = build.Create(u"Vessel");
    const std::u16string oid = ToU16(static_cast<LONG>(vessel));
    const LONG drawn = ImportDrawing(u"D", u"D-1", u"<CrossPageConnection OID=\"" + oid + u"\" DrawingName=\"E\"/>");
    EXPECT_TRUE(ListedIds(vessel, u"GenericAttributes").empty()) << "the vessel is left as it was";
    const LONG sheet = SheetConnectorOf(drawn);
    EXPECT_EQ(Recorded(sheet), (std::vector<std::string>{"Drawing=D", "PersistentID=D-1"})) << "its own connector counts";
    EXPECT_EQ(Told(), std::vector<std::string>{"Skipped 1 CrossPageConnection OID element (an OID the document brings "
                                               "names no sheet connector this import made; ignored): D-1"});
}

TEST_F(PageConnectionTest, TheLinkRequestNamesBothSidesInItsOrderAnAbsentObjectAsZero)
{
    objectdb::Builder build = Build();
    const objectdb::ObjectId thisDiagram = DiagramWithFrames({1}), sheet = build.Create(u"SheetConnector");
    LMDBPFDSvcs::ImportState import(*main.Get(), LMDBPFDSvcs::kMillimetreDivisor);
    CComBSTR text = LMDBPFDSvcs::MakeSheetConnectorLink(import, Obj(thisDiagram).Get(), nullptr, Obj(sheet).Get(), nullptr);
    EXPECT_EQ(ToUtf8(text.View()), "<LinkSheetConnectors ThisDocumentId=\"" + std::to_string(thisDiagram) +
                                       "\" OtherDocumentId=\"0\" ThisSheetConnectorId=\"" + std::to_string(sheet) +
                                       "\" OtherSheetConnectorId=\"0\" KeepOriginalConnection=\"False\"/>\r\n")
        << "a document's XML, as MSXML writes it, ends its element's line";
}

} // namespace
