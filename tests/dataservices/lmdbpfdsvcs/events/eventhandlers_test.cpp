// The handlers of construct and modify events, driven by real writes in host calls: what each
// client viewing the diagram receives. The update methods, and the graphic attributes of a class.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "events/eventsfixture.h"
#include "win/winutf.h"

namespace {

/// What one event text is about: "<client> <action> <ServerReference> <status>".
std::string Summary(const std::u16string& client, const std::u16string& text)
{
    // The text is reduced to its first action and the element below it: a Modify of object 12 at
    // status 1 for alice becomes "alice Modify 12 1". Comparing such lines leaves the rest of the
    // XML to the tests of the texts themselves.
    ParsedXml xml(text);
    auto actions = xml.Select(u"/ModifyDoc/*");
    // A text without an action still yields a line, so it shows up in the comparison instead of
    // passing unseen or indexing an empty list.
    if (actions.empty()) return "<no action>";
    CComBSTR action;
    actions[0]->get_nodeName(&action);
    std::u16string line = client + u" " + std::u16string(action.View()) + u" " +
                          xml.Attr(u"/ModifyDoc/*/*", u"ServerReference") + u" " + xml.Attr(u"/ModifyDoc", u"Status");
    // Copies each char16_t into a char, which keeps the value for ASCII; client names and ids used
    // with this must stay within it.
    return std::string(line.begin(), line.end());
}

// Flattens the texts of all clients into one list. Sorting makes the order of delivery irrelevant,
// while duplicates stay, so an event sent twice to one client fails an equality check.
std::vector<std::string> Summaries(const lmhost::CallResult& r)
{
    std::vector<std::string> lines;
    for (const auto& [client, texts] : r.events)
        for (const auto& text : texts)
            lines.push_back(Summary(client, text));
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string S(long long id)
{
    return std::to_string(id);
}

} // namespace

/// The reading fixture's diagram, viewed by alice and bob at status 1 and by carol at status 2.
class EventHandlersTest : public EventsTest {
protected:
    // Both builds no line for carol, so an event that reaches her at status 2 makes a comparison
    // with it fail.
    void SetUp() override
    {
        EventsTest::SetUp();
        View(u"alice", 1);
        View(u"bob", 1);
        View(u"carol", 2);
    }
    /// The writes, as one host call of the client in one operation bracket, as another program
    /// makes them; the events they sent, summarised and sorted.
    std::vector<std::string> Written(const std::function<void(objectdb::Builder&)>& writes,
                                     const std::u16string& client = u"alice")
    {
        // EndOperation's result becomes the result of the call, so a failure while the bracket
        // closes is caught by the check of r.hr below. The writes run before Run returns, which
        // lets a test's lambda fill captured ids that the test then uses in its expectation.
        lmhost::CallResult r = host->Run(
            [&] {
                objectdb::Builder build = Build();
                host->Context()->BeginOperation();
                writes(build);
                return host->Context()->EndOperation();
            },
            client);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(Messages(r, lmhost::HostMessage::Kind::Error), std::vector<std::u16string>{});
        return Summaries(r);
    }
    /// Alice and bob each receive the event of the action about each of the ids (at status 1),
    /// sorted as Written sorts them.
    static std::vector<std::string> Both(const std::string& action, std::initializer_list<long long> ids)
    {
        // Both("Modify", {12, 9}) gives "alice Modify 12 1", "alice Modify 9 1", "bob Modify 12
        // 1", "bob Modify 9 1". The order is that of text, so 12 stands before 9, and callers may
        // pass the ids in any order.
        std::vector<std::string> lines;
        for (const char* client : {"alice", "bob"})
            for (long long id : ids)
                lines.push_back(client + (" " + action + " ") + S(id) + " 1");
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // A lone id does not convert to an initializer_list, so the common case of one object has its
    // own overload.
    static std::vector<std::string> Both(const std::string& action, long long id) { return Both(action, {id}); }
};

TEST_F(EventHandlersTest, ANewDrawnElementIsConstructedForEveryClientViewingItsFrameOnly)
{
    // The id exists only once the write has run, so it is carried out of the lambda by reference
    // and read afterwards for the expectation.
    objectdb::ObjectId made = 0;
    auto seen = Written([&](objectdb::Builder& b) {
        made = b.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
        b.SetText(made, u"BaseStyle", u"Dashed"); // announced by its construct, not as a change
    });
    EXPECT_EQ(seen, Both("Construct", made));
    // A frame nobody views: nothing.
    objectdb::ObjectId elsewhere = Build().Create(u"Schematic");
    EXPECT_EQ(Written([&](objectdb::Builder& b) { b.CreateIn(elsewhere, u"DrawnElements", u"ObjectSymbol"); }),
              std::vector<std::string>{});
}

TEST_F(EventHandlersTest, AConnectorFeatureIsConstructedOnlyWhenItHangsOnASymbolOrDrawingConnector)
{
    // The Start feature gets no symbol and its id is not even kept: an event about it would appear
    // as an extra line. The End feature is tied after its creation but inside the same bracket,
    // and is expected as a Construct, with no Modify of it or of the connector beside it.
    objectdb::ObjectId connector = 0, onSymbol = 0;
    auto seen = Written([&](objectdb::Builder& b) {
        connector = b.CreateIn(schematic, u"DrawnElements", u"Connector");
        b.CreateIn(connector, u"Start", u"ConnectorFeature");
        onSymbol = b.CreateIn(connector, u"End", u"ConnectorFeature");
        b.SetObject(onSymbol, u"ObjectSymbol", symbols[0]);
    });
    EXPECT_EQ(seen, Both("Construct", {connector, onSymbol}));
}

TEST_F(EventHandlersTest, OnlyGraphicAttributesOfAConnectorSendAModify)
{
    // The second row writes the attribute of the first in another letter case and with the same
    // text "7", and a Modify is still expected: neither the spelling nor an unchanged value
    // suppresses it.
    const struct {
        const char16_t* attribute;
        bool sent;
    } cases[] = {{u"BaseStyle", true}, {u"basestyle", true}, {u"Colour", true}, {u"ClientId", false}};
    for (const auto& c : cases) {
        // The trace shows the length of the name: 9 for both spellings of BaseStyle, 6 for Colour,
        // 8 for ClientId.
        SCOPED_TRACE(std::u16string(c.attribute).size());
        auto seen = Written([&](objectdb::Builder& b) { b.SetText(connectors[0], c.attribute, u"7"); });
        EXPECT_EQ(seen, c.sent ? Both("Modify", connectors[0]) : std::vector<std::string>{});
    }
}

TEST_F(EventHandlersTest, AnEndsTieRedrawsItsConnectorAndASheetConnectorsStreamRedrawsItsDrawings)
{
    // These objects are built in a Written call whose summaries are dropped, so their Construct
    // events do not mix with those of the cases, while the call's result and error reports are
    // still checked.
    objectdb::ObjectId connector = 0, end = 0, drawing = 0, sheet = 0, stream = 0;
    Written([&](objectdb::Builder& build) {
        connector = build.CreateIn(schematic, u"DrawnElements", u"Connector");
        build.CreateIn(connector, u"Start", u"ConnectorFeature");
        end = build.CreateIn(connector, u"End", u"ConnectorFeature");
        drawing = build.CreateIn(schematic, u"DrawnElements", u"DrawingConnector");
        sheet = build.Create(u"SheetConnector");
        stream = build.Create(u"Connection");
        build.SetObject(drawing, u"Represents", sheet);
    });
    // The redrawn lists copy the ids when the table is built, so the setup above must have run
    // first. Their backing arrays live as long as this table; a row copied somewhere that outlives
    // it would hold a dangling list.
    const struct {
        const char* label;
        std::function<void(objectdb::Builder&)> write;
        std::initializer_list<long long> redrawn;
    } cases[] = {
        // The end's feature is the drawing connector's part and the connector's reference.
        {"EndOntoTheDrawingConnector", [&](objectdb::Builder& b) { b.SetObject(end, u"DrawingConnector", drawing); },
         {connector, drawing}},
        {"EndOntoASymbol", [&](objectdb::Builder& b) { b.SetObject(end, u"ObjectSymbol", symbols[1]); }, {connector}},
        // Whether the sheet connector stands on a stream shows on its drawings.
        {"SheetConnectorOntoAStream", [&](objectdb::Builder& b) { b.SetObject(sheet, u"Connection", stream); }, {drawing}},
        {"SheetConnectorsOtherValue", [&](objectdb::Builder& b) { b.SetText(sheet, u"ClientId", u"S-1"); }, {}},
    };
    // The rows share the same objects and nothing is undone between them, so their order matters.
    // In the second row the end already carries the tie to the drawing connector from the first,
    // yet writing its ObjectSymbol is expected to redraw the connector alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Written(c.write), c.redrawn.size() ? Both("Modify", c.redrawn) : std::vector<std::string>{});
    }
}

TEST_F(EventHandlersTest, ASheetSizeChangeResendsTheDocumentOfAFrameWithAStatus)
{
    // The write is on the frame but the expected id is the diagram's, because the event carries
    // the document, whose ServerReference is the diagram.
    EXPECT_EQ(Written([&](objectdb::Builder& b) { b.SetText(schematic, u"SheetSize", u"A0", 1); }),
              Both("Modify", diagram));
    // This frame hangs in a folder. The viewed diagram is among its Documents, so the empty result
    // below does not come from a lack of viewers.
    objectdb::ObjectId folder = Build().Create(u"Folder");
    objectdb::ObjectId loose = Build().CreateIn(folder, u"SubFolders", u"Schematic");
    Build().Add(loose, u"Documents", diagram);
    EXPECT_EQ(Written([&](objectdb::Builder& b) { b.SetText(loose, u"SheetSize", u"A3", 1); }),
              std::vector<std::string>{});
}

TEST_F(EventHandlersTest, AClaimStatusChangeSendsAModifyOfEachSymbolThatDrawsTheItem)
{
    // Two of the symbols represent the item, so one status change must fan out to two events per
    // client. The second equipment has no symbol and must add nothing.
    objectdb::ObjectId item = Build().Create(u"Equipment");
    Build().SetObject(symbols[0], u"Represents", item).SetObject(symbols[2], u"Represents", item);
    objectdb::ObjectId undrawn = Build().Create(u"Equipment");
    // The status is changed through the store and not through the builder, inside the same
    // bracket. A failed ASSERT leaves the lambda only; Written still ends the operation.
    auto seen = Written([&](objectdb::Builder&) {
        ASSERT_EQ(host->Store().SetClaimStatus(item, 1), S_OK);
        ASSERT_EQ(host->Store().SetClaimStatus(undrawn, 1), S_OK);
    });
    EXPECT_EQ(seen, Both("Modify", {symbols[0], symbols[2]}));
}

TEST_F(EventHandlersTest, TheMoverIsLeftOutOfTheEventOfItsOwnMoveWriteOnly)
{
    // The move record names ConnectorPointX at recordIndex with recordValue; the write is of
    // value 2 of the attribute.
    const struct {
        const char16_t* attribute;
        double value;
        LONG recordIndex;
        double recordValue;
        bool moverToo;
    } cases[] = {
        {u"ConnectorPointX", 5.0 + 5e-8, 2, 5.0, false},
        {u"ConnectorPointX", 5.0 + 2e-7, 2, 5.0, true},
        {u"ConnectorPointY", 5.0, 2, 5.0, true},
        {u"ConnectorPointX", 0.0, 9, 0.0, true}, // the record names a value that is not there
    };
    // The recorded attribute stays the same for every row; only the index and the value of the
    // record change.
    main->m_bsMoveAttribute = u"ConnectorPointX";
    for (const auto& c : cases) {
        // Index and value are folded into one number: about 2005 for the first three rows, 9000
        // for the last.
        SCOPED_TRACE(c.recordIndex * 1000 + c.value);
        main->m_moveIndex = c.recordIndex;
        main->m_moveValue = c.recordValue;
        // Written runs as alice by default, so she is the mover in each row.
        auto seen = Written([&](objectdb::Builder& b) { b.Set(connectors[0], c.attribute, CComVariant(c.value), 2); });
        std::vector<std::string> expected = Both("Modify", connectors[0]);
        // Relies on the sorting in Both: with one id, the first line is alice's and the second
        // bob's.
        if (!c.moverToo) expected.erase(expected.begin());
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(EventHandlersTest, UpdateDiagramsWithObjectSendsAConstructAndRefusesWhatNamesNoObject)
{
    // The id is passed as text, so a string of digits must be accepted like a number.
    lmhost::CallResult r = host->Run([&] { return main->UpdateDiagramsWithObject(CComVariant(ToU16(symbols[1]).c_str())); });
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(Summaries(r), Both("Construct", symbols[1]));
    // Three kinds of refusal: no value at all, a number that names no object, and text that is no
    // number. The last fails in the conversion, with its own code, and a null desc means its
    // description is not compared.
    const struct {
        CComVariant id;
        HRESULT hr;
        const char16_t* desc;
    } refused[] = {
        {CComVariant(), E_FAIL, u"Invalid pointer passed in."},
        {CComVariant(LONG{987654}), E_FAIL, u"Invalid pointer passed in."},
        {CComVariant(u"twelve"), DISP_E_TYPEMISMATCH, nullptr},
    };
    for (const auto& c : refused) {
        // The variant type tells the rows apart: 0 for empty, 3 for the LONG, 8 for the string.
        SCOPED_TRACE(c.id.vt);
        lmhost::CallResult failed = host->Run([&] { return main->UpdateDiagramsWithObject(c.id); });
        EXPECT_EQ(failed.hr, c.hr);
        if (c.desc) {
            EXPECT_EQ(FirstDesc(failed.errorDescription), c.desc);
        }
        // A refused call must not have sent anything to any client before it failed.
        EXPECT_TRUE(failed.events.empty());
    }
}

TEST_F(EventHandlersTest, UpdateDiagramsWithNewObjectListsSymbolsAndConnectorsWhileUseExistingIsSet)
{
    // The object is fetched before the host call, so the call itself contains nothing but the
    // update.
    auto update = [&](objectdb::ObjectId id) {
        ComPtr<LMObject> object = Obj(id);
        return host->Run([&] { return main->UpdateDiagramsWithNewObject(object.Get()); });
    };
    EXPECT_EQ(Summaries(update(symbols[0])), Both("Construct", symbols[0]));
    // Without the collecting flag the update sends its event but records nothing.
    EXPECT_TRUE(main->ReusedObjectIds(u"").empty());
    // The entry with the empty name belongs to calls made without a client, as update makes them.
    main->m_reusedObjects[u""].collecting = true; // the host's own import
    for (objectdb::ObjectId id : {symbols[1], connectors[0], labels[0]})
        EXPECT_EQ(update(id).hr, S_OK);
    // The label was accepted but is not listed. The connector comes first although the symbol was
    // passed first, because the list is ordered by id, not by call.
    EXPECT_EQ(main->ReusedObjectIds(u""),
              (std::vector<LONG>{static_cast<LONG>(connectors[0]), static_cast<LONG>(symbols[1])}));
    lmhost::CallResult none = host->Run([&] { return main->UpdateDiagramsWithNewObject(nullptr); });
    EXPECT_EQ(none.hr, E_FAIL);
    EXPECT_EQ(FirstDesc(none.errorDescription), u"Invalid pointer passed in.");
}

// ---- A library of its own: designated attributes, a subclass of a row's class, a loop.

namespace {

// The classes differ in what they inherit and what they designate. Valve replaces the designation
// of DrawingItem with its own. Loop designates the inherited link Represents, so a write of that
// link is itself a graphic change. FancySymbol and Gadget designate an attribute but do not
// descend from DrawingItem.
constexpr char kDesignatedLibrary[] = R"(<ClassLibrary>
  <Class Name="DrawingItem" Designated="Tag">
    <Attribute Name="Tag" Type="text"/>
    <Attribute Name="Represents" Type="object" Inverse="Representations"/>
    <Attribute Name="Representations" Type="object" Many="true" Inverse="Represents"/>
  </Class>
  <Class Name="Valve" Super="DrawingItem" Designated="Size">
    <Attribute Name="Size" Type="real"/>
  </Class>
  <Class Name="Loop" Super="DrawingItem" Designated="Represents"/>
  <Class Name="ObjectSymbol">
    <Attribute Name="BaseStyle" Type="text"/>
    <Attribute Name="Name" Type="text"/>
  </Class>
  <Class Name="FancySymbol" Super="ObjectSymbol" Designated="Name"/>
  <Class Name="Gadget" Designated="Tag">
    <Attribute Name="Tag" Type="text"/>
  </Class>
</ClassLibrary>)";

} // namespace

class DesignatedLibraryTest : public DiagramRulesTest {
protected:
    // Replaces the database the base fixture would use, so its tests see only the classes above.
    // Should the text not load, the library's message is printed with the failed check.
    std::unique_ptr<objectdb::Database> MakeDatabase() override
    {
        std::unique_ptr<objectdb::ClassLibrary> library;
        std::u16string message;
        EXPECT_EQ(objectdb::ClassLibrary::LoadText(kDesignatedLibrary, library, message), S_OK) << ToUtf8(message);
        return std::make_unique<objectdb::Database>(std::shared_ptr<objectdb::ClassLibrary>(std::move(library)));
    }
    ComPtr<LMClass> Class(const OLECHAR* name)
    {
        ComPtr<LMClass> cls;
        host->ClassLibrary()->GetClass(CComBSTR(name), &cls);
        return cls;
    }
};

TEST_F(DesignatedLibraryTest, GraphicAttributesComeFromTheClassRowElseTheDesignatedAttributeOfADrawingItem)
{
    // A class with a row is judged by that row alone, and the row is not inherited: FancySymbol
    // loses BaseStyle although its superclass has it. A class without one falls back to its
    // designated attribute, provided it is DrawingItem or derives from it.
    const struct {
        const char16_t* cls;
        const char16_t* attribute;
        bool graphic;
    } cases[] = {
        {u"ObjectSymbol", u"BASESTYLE", true},   // another letter case
        {u"ObjectSymbol", u"Name", false},       // an attribute of no row
        {u"FancySymbol", u"BaseStyle", false},   // no row of its own, and no DrawingItem
        {u"DrawingItem", u"tag", true},          // the designated attribute
        {u"Valve", u"Size", true},
        {u"Valve", u"Tag", false},               // its own designation, not its superclass's
        {u"Gadget", u"Tag", false},              // designated, but no DrawingItem
        {u"Valve", nullptr, false},
    };
    for (const auto& c : cases) {
        // A null pointer cannot be appended to a u16string, so the trace needs a placeholder for
        // the null row.
        SCOPED_TRACE(ToUtf8(std::u16string(c.cls) + u"." + (c.attribute ? c.attribute : u"<null>")));
        CComBSTR name(c.attribute);
        EXPECT_EQ(main->IsGraphicAttribute(Class(c.cls).Get(), c.attribute ? name.m_str : nullptr), c.graphic);
    }
    EXPECT_FALSE(main->IsGraphicAttribute(nullptr, CComBSTR(u"Tag")));
}

TEST_F(DesignatedLibraryTest, RepresentationsThatLeadBackAreWalkedOnce)
{
    // Each object represents the other, so following Representations from a leads to b and back to
    // a. A walk that did not remember where it had been would never end; that the calls below
    // return at all is the main check.
    objectdb::ObjectId a = Build().Create(u"Loop"), b = Build().Create(u"Loop");
    Build().SetObject(a, u"Represents", b).SetObject(b, u"Represents", a);
    lmhost::CallResult r = host->Run([&] { return host->Store().SetClaimStatus(a, 2); });
    EXPECT_EQ(r.hr, S_OK);
    // The second entry into the same cycle: the change of a graphic attribute, here the one Loop
    // designates, instead of a change of claim status.
    ComPtr<LMAttribute> represents;
    GetAttributeObject(Obj(a), u"Represents", represents);
    EXPECT_EQ(host->Run([&] { return main->OnChangeGraphicAttribute(Obj(a).Get(), represents.Get()); }).hr, S_OK);
}
