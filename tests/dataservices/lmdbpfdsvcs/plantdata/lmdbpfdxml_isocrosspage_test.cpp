// Cross-page connections in the plant data export: which sheet connector stands at an end of a
// connection (one at a free end where the drawing ends at it, of a linked pair the one on the
// exported diagram, asked from the start), what is written of it, and a chosen connector
// without a name told apart from none.
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include "plantdata/isonetworkfixture.h"

namespace {

class ISOCrossPageTest : public ISONetworkTest {
protected:
    /// A sheet connector of the connection lying on a diagram, with its partner's diagram,
    /// drawn by a drawing connector at the end (0 Start, 1 End, -1 nowhere) of the connector.
    ObjectId SheetConnector(const Drawn& drawn, const char16_t* name, ObjectId on, ObjectId otherDiagram, int end)
    {
        objectdb::Builder build = Build();
        ObjectId sheet = build.Create(u"SheetConnector");
        if (name) build.Name(sheet, name);
        build.SetObject(sheet, u"Connection", drawn.connection).SetObject(sheet, u"ThisDiagram", on);
        if (otherDiagram) build.SetObject(sheet, u"OtherDiagram", otherDiagram);
        if (end < 0) return sheet;
        ObjectId drawing = build.CreateIn(on == diagram ? frame : otherFrame, u"DrawnElements", u"DrawingConnector");
        build.SetObject(drawing, u"Represents", sheet).SetObject(end == 0 ? drawn.start : drawn.end, u"DrawingConnector", drawing);
        return sheet;
    }
    Lines Write(ObjectId connection, const char16_t* link, CComBSTR& name, bool& written)
    {
        writer = MakeComObject<lmhost::ResponseWriterImpl>();
        main->m_pWriter = writer.Get();
        LMDBPFDXML xml(main.Get(), 1);
        EXPECT_EQ(xml.MakeISOCrossPageConnectionXML(Obj(connection).Get(), link, CComVariant(D(diagram).c_str()),
                                                    std::addressof(name), &written),
                  S_OK)
            << ToUtf8(TakeThreadDescription());
        return Written();
    }
};

TEST_F(ISOCrossPageTest, TheConnectorAtAnEndIsWrittenOnlyWhereOneIsChosenAndDrawn)
{
    ObjectId tank = Item(u"Tank", u"T-1"), pump = Item(u"Pump", u"P-1");
    Drawn freeStart = Connect(u"BasicPPIDConnection", u"C-1", 0, pump);
    ObjectId opc1 = SheetConnector(freeStart, u"OPC-1", diagram, 0, 0);
    AddSet(opc1, u"Data", {{u"Note", u"to PID-2"}});
    AddSet(opc1, u"SheetConnectorInternalInfo", {{u"Link", u"x"}});
    Drawn atNozzle = Connect(u"BasicPPIDConnection", u"C-2", tank, 0);
    SheetConnector(atNozzle, u"OPC-2", diagram, 0, 0);
    Drawn drawnAtEnd = Connect(u"BasicPPIDConnection", u"C-3", 0, 0);
    ObjectId opc3 = SheetConnector(drawnAtEnd, u"OPC-3", diagram, 0, 1);
    Drawn pair = Connect(u"BasicPPIDConnection", u"C-4", 0, pump);
    SheetConnector(pair, u"OPC-4b", other, diagram, -1);
    ObjectId here = SheetConnector(pair, u"OPC-4a", diagram, other, 0);
    Drawn pairElsewhere = Connect(u"BasicPPIDConnection", u"C-5", 0, pump);
    SheetConnector(pairElsewhere, u"OPC-5a", other, diagram, -1);
    SheetConnector(pairElsewhere, u"OPC-5b", other, diagram, -1);
    Drawn none = Connect(u"BasicPPIDConnection", u"C-6", 0, 0);
    Drawn three = Connect(u"BasicPPIDConnection", u"C-7", 0, 0);
    for (const char16_t* name : {u"a", u"b", u"c"})
        SheetConnector(three, name, diagram, 0, 0);

    struct Row {
        ObjectId connection;
        const char16_t* link;
        Lines written; ///< empty: nothing written, nothing named
    } rows[] = {
        {freeStart.connection, u"StartLink",
         {u"PipeConnectorSymbol ID=XMP_" + D(opc1), u">PersistentID Identifier=OPC-1",
          u">GenericAttributes Number=1 Set=Data", u">>GenericAttribute Name=Note Format=string Value=to PID-2"}},
        {freeStart.connection, u"EndLink", {}},  // that end meets the pump
        {atNozzle.connection, u"StartLink", {}}, // one connector at an end attached to an item
        {drawnAtEnd.connection, u"StartLink", {}}, // drawn at the other end
        {drawnAtEnd.connection, u"EndLink", {u"PipeConnectorSymbol ID=XMP_" + D(opc3), u">PersistentID Identifier=OPC-3"}},
        {pair.connection, u"StartLink",
         {u"PipeConnectorSymbol ID=XMP_" + D(here), u">PersistentID Identifier=OPC-4a",
          u">CrossPageConnection DrawingName=PID-2 LinkLabel=CN_" + D(pair.connection)}},
        {pair.connection, u"EndLink", {}},          // a pair is looked at from the start only
        {pairElsewhere.connection, u"StartLink", {}}, // neither lies on the exported diagram
        {none.connection, u"StartLink", {}},
        {three.connection, u"StartLink", {}},
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        CComBSTR name(u"stale");
        bool written = true;
        EXPECT_EQ(Write(rows[r].connection, rows[r].link, name, written), rows[r].written) << "row " << r;
        EXPECT_EQ(written, !rows[r].written.empty()) << "row " << r;
        const std::u16string& first = rows[r].written.empty() ? u"" : rows[r].written[1];
        EXPECT_EQ(std::u16string(name.View()), first.empty() ? u"" : first.substr(first.find(u'=') + 1)) << "row " << r;
    }
}

TEST_F(ISOCrossPageTest, AChosenConnectorWithoutNameIsToldApartFromNone)
{
    ObjectId pump = Item(u"Pump", u"P-1");
    Drawn unnamed = Connect(u"BasicPPIDConnection", u"C-1", 0, pump);
    ObjectId sheet = SheetConnector(unnamed, nullptr, diagram, 0, 0);
    Drawn without = Connect(u"BasicPPIDConnection", u"C-2", 0, pump);
    const CComVariant reference(D(diagram).c_str());
    CComBSTR name(u"stale");
    EXPECT_TRUE(GetISOSheetConnectorName(Obj(unnamed.connection).Get(), u"StartLink", reference, name));
    EXPECT_EQ(std::u16string(name.View()), u"");
    EXPECT_FALSE(GetISOSheetConnectorName(Obj(without.connection).Get(), u"StartLink", reference, name));
    bool written = false;
    EXPECT_EQ(Outline(Write(unnamed.connection, u"StartLink", name, written)), Lines{u"PipeConnectorSymbol ID=XMP_" + D(sheet)});
    EXPECT_TRUE(written) << "written, though it names nothing";
}

} // namespace
