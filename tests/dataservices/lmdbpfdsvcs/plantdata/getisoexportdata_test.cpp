// "RadAzuDiagram::GetISOExportData" on a diagram of the repository's library: the items in
// ascending id order by the first rule that fits, their common fields, instrument loops and
// their instruments, sub pipes whose main pipe is exported, and the requests it refuses.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "msxml/msxml.h"
#include "plantdata/isoexportfixture.h"

namespace {

using objectdb::ObjectId;
using Lines = std::vector<std::u16string>;

// Builds plant objects, draws them on the frame of one diagram, and compares the exported XML with
// the expected elements and attributes. Item, AddSet and Draw prepare the data, Export sends the
// request, and Children and Fields flatten parts of the answer into lists of strings that can be
// compared in order. An object has to be drawn to be exported in its own right, so the tests
// create first, draw next and export last. The last test sends whole request texts instead, to
// reach malformed and misdirected references.
class GetISOExportDataTest : public DiagramRulesTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because drawing the diagram needs the host and database it
        // provides.
        DiagramRulesTest::SetUp();
        diagram = DiagramWithFrames({1});
        frame = HeldId(diagram, u"CurrentSchematic");
    }
    /// A named plant object of the class.
    ObjectId Item(const char16_t* cls, const char16_t* name)
    {
        ObjectId item = Build().Create(cls);
        Build().Name(item, name);
        return item;
    }
    /// Draws the object on the frame: an object symbol at x, 10 (a connector for a connection).
    void Draw(ObjectId object, double x = 0)
    {
        // The class of the object decides the kind of drawn element, so callers can pass plant
        // items and connections alike.
        const bool connection = IsObjectClassMember(Obj(object).Get(), u"Connection");
        ObjectId drawn = Build().CreateIn(frame, u"DrawnElements", connection ? u"Connector" : u"ObjectSymbol");
        Build().SetObject(drawn, u"Represents", object).Set(drawn, u"X", CComVariant(x)).Set(drawn, u"Y", CComVariant(10.0));
    }
    /// A generic attribute set of the object.
    void AddSet(ObjectId object, const char16_t* setName, const std::vector<std::pair<std::u16string, std::u16string>>& entries)
    {
        ObjectId set = Build().CreateIn(object, u"GenericAttributes", u"GenericAttributes");
        Build().SetText(set, u"SetName", setName);
        // Name and Value are parallel lists joined by their index, which counts from 1 in the
        // database: entries[0] goes to index 1 of both.
        for (size_t i = 0; i < entries.size(); ++i)
            Build()
                .Set(set, u"Name", CComVariant(entries[i].first.c_str()), static_cast<LONG>(i + 1))
                .Set(set, u"Value", CComVariant(entries[i].second.c_str()), static_cast<LONG>(i + 1));
    }
    lmhost::CallResult Export(const std::u16string& reference)
    {
        return host->Call(u"RadAzuDiagram::GetISOExportData", u"<Export ServerReference=\"" + reference + u"\"/>");
    }
    // Writes an id in decimal, as references and ID attributes carry it. It also serves for
    // expected X values, since the tests draw objects at an x equal to their id.
    static std::u16string D(ObjectId id) { return ToU16(static_cast<LONG>(id)); }
    /// The children of an element: "Name ID" (a Text "Text ServerReference"), in order.
    static Lines Children(const ParsedXml& answer, const std::u16string& xpath)
    {
        Lines lines;
        for (auto& child : answer.Select(xpath + u"/*")) {
            CComBSTR name;
            child->get_nodeName(&name);
            std::u16string id = ParsedXml::AttrOf(child, u"ID");
            if (id == u"<none>") id = ParsedXml::AttrOf(child, name.View() == u"Text" ? u"ServerReference" : u"Set");
            lines.push_back(std::u16string(name.View()) + u" " + id);
        }
        return lines;
    }
    /// An element's attributes as "name=value", in order.
    static Lines Fields(const ParsedXml& answer, const std::u16string& xpath)
    {
        Lines fields;
        auto elements = answer.Select(xpath);
        // The marker makes a wrong path show up as a readable mismatch instead of reading the
        // first of no elements. When several elements match, only the first is described.
        if (elements.empty()) return {u"<no element>"};
        for (const std::u16string& name : ParsedXml::AttrNames(elements[0]))
            fields.push_back(name + u"=" + ParsedXml::AttrOf(elements[0], name));
        return fields;
    }

    // SetUp fills both for each test. Draw puts its elements into frame, the schematic the diagram
    // holds as its current one.
    ObjectId diagram = 0;
    ObjectId frame = 0;
};

TEST_F(GetISOExportDataTest, ItemsComeInIdOrderByTheFirstRuleThatFits)
{
    // Ids rise in the order of creation, so the order of these statements is the order expected in
    // the answer. Moving one changes the expected list.
    ObjectId tank = Item(u"Tank", u"T-1");
    AddSet(tank, u"VNIInfo", {{u"OriginalNode", u"Equipment"}, {u"ComponentClass", u"StorageTank"},
                              {u"TagName", u"TK-1"}, {u"Specification", u"A1"}});
    AddSet(tank, u"Data", {{u"Capacity", u"10"}});
    ObjectId valve = Item(u"GlobeValve", u"V-1");
    // The valve is still exported as Equipment, but as its OriginalNode is not Equipment, its Data
    // set is left out, unlike the tank's.
    AddSet(valve, u"VNIInfo", {{u"OriginalNode", u"PipingComponent"}});
    AddSet(valve, u"Data", {{u"Rating", u"150"}});
    ObjectId head = Item(u"Instrument", u"FT-1");
    // This origin makes the loop's member an InstrumentComponent; the bubble below has no VNIInfo
    // set and gets a ProcessInstrument.
    AddSet(head, u"VNIInfo", {{u"OriginalNode", u"InstrumentComponent"}});
    ObjectId bubble = Item(u"Bubbles", u"FI-2");
    ObjectId inline_ = Item(u"Instrument", u"FE-3");
    // An instrument that ends a pipe segment is written as Equipment, without a loop.
    Build().Add(inline_, u"TerminatedPipeSegments", Build().Create(u"BasicPipeSegment"));
    ObjectId mainPipe = Item(u"Pipe", u"L-1");
    ObjectId subPipe = Item(u"Pipe", u"L-1a");
    // The main pipe is drawn too, so the sub pipe gets no element of its own directly under the
    // diagram.
    Build().SetObject(subPipe, u"MainPipe", mainPipe);
    ObjectId orphan = Item(u"Pipe", u"L-2a");
    // L-2 is created but never drawn. With its main pipe not exported, the sub pipe is written as
    // a system of its own.
    Build().SetObject(orphan, u"MainPipe", Item(u"Pipe", u"L-2"));
    ObjectId node = Item(u"PipeNode", u"BP-1");
    // Drawn like the others but expected nowhere under the diagram: no rule takes this connection
    // class, while the BasicPPIDConnection below becomes a PipeSegment.
    ObjectId stream = Item(u"MaterialPfdConnection", u"S-1");
    ObjectId connection = Item(u"BasicPPIDConnection", u"C-1");
    // A text is a drawn element that represents no plant object, so it is created straight in the
    // frame and not passed to Draw.
    ObjectId text = Build().CreateIn(frame, u"DrawnElements", u"Text");
    Build().Set(text, u"Width", CComVariant(12.5)).Set(text, u"Height", CComVariant(3.0));
    AddSet(diagram, u"Drawing", {{u"Sheet", u"1"}});
    // Drawn last to first: the answer keeps the ids' order, not the drawing's.
    for (ObjectId object : {connection, stream, node, orphan, subPipe, mainPipe, inline_, bubble, head, valve, tank})
        Draw(object, static_cast<double>(object));

    lmhost::CallResult r = Export(D(diagram));
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml answer(r.document);
    EXPECT_EQ(Fields(answer, u"/Response/Diagram"), Lines{u"ServerReference=" + D(diagram)});
    // Eleven objects are drawn: the sub pipe and the stream give nothing here, and the two
    // instruments with loops give two elements each. With the diagram's own set in front and the
    // text at the end that makes thirteen.
    EXPECT_EQ(Children(answer, u"/Response/Diagram"),
              (Lines{u"GenericAttributes Drawing", u"Equipment XMP_" + D(tank), u"Equipment XMP_" + D(valve),
                     u"InstrumentLoop INS_" + D(head), u"InstrumentComponent XMP_" + D(head),
                     u"InstrumentLoop INS_" + D(bubble), u"ProcessInstrument XMP_" + D(bubble),
                     u"Equipment XMP_" + D(inline_), u"PipingNetworkSystem XMP_" + D(mainPipe),
                     u"PipingNetworkSystem XMP_" + D(orphan), u"PipeNode XMP_" + D(node), u"PipeSegment XMP_" + D(connection),
                     u"Text " + D(text)}));

    const std::u16string tankPath = u"/Response/Diagram/Equipment[@ID='XMP_" + D(tank) + u"']";
    // The VNIInfo set feeds these attributes: its ComponentClass comes out as Type, and its
    // TagName TK-1 is used although the object is named T-1.
    EXPECT_EQ(Fields(answer, tankPath),
              (Lines{u"OriginalNode=Equipment", u"Name=T-1", u"TagName=TK-1", u"Specification=A1", u"Type=StorageTank",
                     u"ID=XMP_" + D(tank), u"ServerReference=" + D(tank)}));
    // VNIInfo is not repeated as a set, since its values already stand in the element's
    // attributes.
    EXPECT_EQ(Children(answer, tankPath),
              (Lines{u"GenericAttributes Data", u"GenericAttributes EquipmentData", u"Position <none>"}));
    const std::u16string valvePath = u"/Response/Diagram/Equipment[@ID='XMP_" + D(valve) + u"']";
    EXPECT_EQ(Children(answer, valvePath), Lines{u"Position <none>"}) << "imported from another node: no sets";
    // Drawn with no Scale written: a drawn item's scale then reads 1.
    EXPECT_EQ(Fields(answer, valvePath + u"/Position"), (Lines{u"X=" + D(valve), u"Y=10", u"Scale=1", u"Rotation=0", u"Symbol="}));
    // Without a VNIInfo set, TagName falls back to the object's name, and OriginalNode,
    // Specification and Type are left out.
    EXPECT_EQ(Fields(answer, u"/Response/Diagram/PipingNetworkSystem[@ID='XMP_" + D(mainPipe) + u"']"),
              (Lines{u"Name=L-1", u"TagName=L-1", u"ID=XMP_" + D(mainPipe), u"ServerReference=" + D(mainPipe)}));
    EXPECT_EQ(Fields(answer, u"/Response/Diagram/Text"), (Lines{u"ServerReference=" + D(text), u"Width=12.5", u"Height=3"}));
    EXPECT_EQ(Children(answer, u"/Response/Diagram/PipeNode"), Lines{u"Position <none>"});

    const std::u16string memberPath = u"/Response/Diagram/InstrumentComponent";
    EXPECT_EQ(Fields(answer, memberPath), (Lines{u"ID=XMP_" + D(head), u"ComponentClass=Instrument", u"TagName=FT-1"}));
    // The identifier is the name followed by the id in braces: an id of 42 would give FT-1{42}.
    EXPECT_EQ(Fields(answer, memberPath + u"/PersistentID"), Lines{u"Identifier=FT-1{" + D(head) + u"}"});
    // Loop and member come from the same object and share its number; only the prefixes INS_ and
    // XMP_ keep their IDs apart. The association leads from the member back to the loop.
    EXPECT_EQ(Fields(answer, memberPath + u"/Association"), (Lines{u"Type=is a part of", u"ItemID=INS_" + D(head)}));
    EXPECT_EQ(Fields(answer, u"/Response/Diagram/InstrumentLoop[@ID='INS_" + D(bubble) + u"']"),
              (Lines{u"Name=FI-2", u"TagName=FI-2", u"Type=Bubbles", u"ID=INS_" + D(bubble), u"ServerReference=" + D(bubble)}));
}

TEST_F(GetISOExportDataTest, AnItemTheStoreNoLongerGivesByItsIdIsPassedOverWhileWhatItOwnsIsWritten)
{
    ObjectId vessel = Item(u"Tank", u"V-1");
    ObjectId nozzle = Build().CreateIn(vessel, u"Nozzles", u"Nozzle");
    Build().Name(nozzle, u"N1");
    for (ObjectId object : {vessel, nozzle})
        Draw(object, static_cast<double>(object));
    // Done only after drawing, because Draw itself looks the vessel up by its id.
    host->Store().MarkGone(vessel); // drawn and owning, but its id answers no object

    lmhost::CallResult r = Export(D(diagram));
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml answer(r.document);
    EXPECT_EQ(Children(answer, u"/Response/Diagram"), Lines{u"Equipment XMP_" + D(nozzle)});
    // The nozzle still names its owner by name and id, although the vessel has no element in the
    // answer.
    EXPECT_EQ(Fields(answer, u"/Response/Diagram/Equipment/Parent"), Lines{u"Identifier=V-1{" + D(vessel) + u"}"});
}

TEST_F(GetISOExportDataTest, ARequestWithoutDiagramIsAnsweredWithoutWritingAnything)
{
    // An existing object of the wrong class, to tell "no diagram" apart from "no such object".
    ObjectId textItem = Build().CreateIn(frame, u"DrawnElements", u"Text");
    struct Row {
        std::u16string request;
        HRESULT hr;
        std::u16string desc; // the description's Desc, reported to the host too
    } rows[] = {
        {u"<Export ServerReference=", XML_E_MALFORMED, u"*"},
        {u"<Export Other=\"2\"/>", S_FALSE, u""},
        {u"<Export ServerReference=\"0\"/>", E_FAIL, u"The ServerReference 0 names no diagram"},
        {u"<Export ServerReference=\"-3\"/>", E_FAIL, u"The ServerReference -3 names no diagram"},
        {u"<Export ServerReference=\"abc\"/>", E_INVALIDARG, u"The value 'abc' of ServerReference is not a whole number"},
        {u"<Export ServerReference=\"" + D(textItem) + u"\"/>", E_INVALIDARG,
         u"The object with the id " + D(textItem) + u" is no diagram"},
        {u"<Export ServerReference=\"" + ToU16(0x100000000LL + diagram) + u"\"/>", E_INVALIDARG, u"*"},
    };
    // The last row adds 2 to the power 32 to the real diagram's id. Cut to 32 bits, the number
    // would be that id again, so the row proves that it is refused instead of shortened: for id 5
    // the request says 4294967301.
    for (size_t i = 0; i < std::size(rows); ++i) {
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::GetISOExportData", rows[i].request);
        EXPECT_EQ(r.hr, rows[i].hr) << "row " << i;
        EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty()) << "row " << i;
        // Only the request without a ServerReference has no description; it ends as S_FALSE, so no
        // error message is looked for.
        if (rows[i].desc.empty()) continue;
        if (rows[i].desc != u"*") {
            EXPECT_EQ(FirstDesc(r.errorDescription), rows[i].desc) << "row " << i;
        }
        // For a row marked * the search text is empty and is found in every text, so any message
        // of kind Error will do. The other rows need their own description in it.
        bool reported = false;
        for (const lmhost::HostMessage& message : r.messages)
            reported = reported || (message.kind == lmhost::HostMessage::Kind::Error &&
                                    message.text.find(rows[i].desc == u"*" ? u"" : rows[i].desc) != std::u16string::npos);
        EXPECT_TRUE(reported) << "row " << i;
    }
}

} // namespace
