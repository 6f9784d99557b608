// The stockpile's working list (name order ignoring case, higher id first among equal names, no
// entry twice, growth that keeps every entry and its name), the tests the gatherers make of an
// object, and what a plot area lists beside the diagram the client has open.
#include "stockpile/listobjects.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "msxml/msxml.h"
#include "stockpile/stockpilefixture.h"

namespace {

/// The list as "name:id" texts, in its order.
std::vector<std::u16string> Entries(const SortedNameIdList& list)
{
    std::vector<std::u16string> texts;
    for (LONG i = 0; i < list.Count(); ++i) {
        const NameIdEntry* entry = list[i];
        std::string id = std::to_string(entry->id);
        // Each digit is ASCII, so widening the id's text byte by byte is enough. A null name is
        // written as <null>, not as nothing, so that a null name and an empty one, which the list
        // holds to be equal, can still be told apart here.
        texts.push_back((entry->name.IsNull() ? u"<null>" : std::u16string(entry->name.View())) + u":" +
                        std::u16string(id.begin(), id.end()));
    }
    return texts;
}

// Answers what the list's own Insert answers: false when an equal entry is there already and the
// list stays as it was.
bool Insert(SortedNameIdList& list, const OLECHAR* name, LONG id)
{
    NameIdEntry entry;
    entry.id = id;
    entry.name = name;
    return list.Insert(entry);
}

// One insertion and the answer it must get. The answer depends on the rows above it, so the rows
// must be used in order.
struct Row {
    const OLECHAR* name;
    LONG id;
    bool inserted;
};
// Ten rows, two of them refused, leave eight entries. Moving a row can turn its answer round: the
// empty text with id 5 is refused only because the null name with id 5 came first. The lowest LONG
// is written as -2147483647 - 1 because 2147483648, before the minus is applied, does not fit an
// int.
const Row kRows[] = {
    {u"Pump", 7, true},
    {u"PUMP", 7, false},    // same name but for case, same id: present already
    {u"pump", 9, true},     // higher id: before the present entry
    {u"Pump", 3, true},     // lower id: after it
    {u"drum", 4, true},
    {nullptr, 5, true},     // no name sorts as the empty text, first
    {u"", 5, false},        // and is equal to it
    {u"Zed", 1, true},
    {u"Pump", -2147483647 - 1, true}, // ids far apart keep their order
    {u"Pump", 2147483647, true},
};

TEST(SortedNameIdList, OrdersByNameIgnoringCaseThenHigherIdFirstAndRefusesAnEqualEntry)
{
    SortedNameIdList list;
    for (size_t i = 0; i < std::size(kRows); ++i)
        EXPECT_EQ(Insert(list, kRows[i].name, kRows[i].id), kRows[i].inserted) << "row " << i;
    // Where two equal entries were offered, the spelling of the first one stays: Pump:7 and
    // <null>:5. The five pumps differ in case, yet stand together by falling id. A comparison that
    // subtracted ids would overflow between 2147483647 and -2147483648 and could put these two the
    // wrong way round.
    const std::vector<std::u16string> expected = {u"<null>:5", u"drum:4",      u"Pump:2147483647", u"pump:9",
                                                  u"Pump:7",   u"Pump:3",      u"Pump:-2147483648", u"Zed:1"};
    EXPECT_EQ(Entries(list), expected);
}

TEST(SortedNameIdList, FilledInAnyOrderAndSortedOnceItHoldsWhatInsertingWouldAndHandsOverItsIds)
{
    SortedNameIdList inserted, appended;
    for (size_t i = 0; i < std::size(kRows); ++i) { // out of order, and with equal entries
        // The answer is dropped here, since the test above checks it row by row.
        Insert(inserted, kRows[i].name, kRows[i].id);
        NameIdEntry entry;
        entry.id = kRows[i].id;
        entry.name = kRows[i].name;
        appended.Append(std::move(entry));
    }
    // Sort has to drop equal entries as well as order them: ten were appended and eight may
    // remain. Entries shows the spelling, so of two equal entries the one appended first must
    // survive, Pump:7 and not PUMP:7, just as with Insert.
    appended.Sort();
    EXPECT_EQ(Entries(appended), Entries(inserted));

    SortedIdSet ids;
    ids.Insert(6); // kept: the set is not emptied first
    appended.MoveIdsTo(ids);
    // The eight ids of the list and the 6 from before, in rising order as numbers; the names play
    // no part any more.
    EXPECT_EQ(std::vector<LONG>(ids.begin(), ids.end()),
              (std::vector<LONG>{-2147483647 - 1, 1, 3, 4, 5, 6, 7, 9, 2147483647}));
    // The ids are handed over, not copied: the list is empty afterwards.
    EXPECT_EQ(appended.Count(), 0);
}

TEST(SortedNameIdList, GrowsByFourThenDoublingAndKeepsEveryEntryWhenItInsertsAtTheFront)
{
    SortedNameIdList list;
    EXPECT_EQ(list.Capacity(), 0);
    // Falling names, so that each insertion goes to the front and has to shift all the entries
    // present.
    const OLECHAR* names[] = {u"e", u"d", u"c", u"b", u"a"};
    std::vector<LONG> capacities;
    for (const OLECHAR* name : names) {
        ASSERT_TRUE(Insert(list, name, 1));
        capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<LONG>{4, 4, 4, 4, 8})) << "the fifth goes to the front of a full list";
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"a:1", u"b:1", u"c:1", u"d:1", u"e:1"}));

    // Adds 1020 entries to the five. They share a name and their ids rise, so each goes before the
    // other n entries but behind e: insertion in the middle, across several growths.
    for (LONG id = 2; list.Count() < 1025; ++id)
        Insert(list, u"n", id);
    // Doubling from 8 reaches 1024, which the 1025th entry exceeds, hence 2048. Growth by a fixed
    // step from some size on would end at another number.
    EXPECT_EQ(list.Capacity(), 2048) << "past 512, still doubling";
    EXPECT_EQ(Entries(list).front(), u"a:1");

    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    list.RemoveAll(); // on an empty list: nothing
    EXPECT_EQ(list.Capacity(), 0);
    // With no storage left, an index answers null instead of an address into freed memory.
    EXPECT_EQ(list[0], nullptr);
}

using objectdb::ObjectId;

// Builds small drawings in the database and puts single objects to the gatherers' tests, or whole
// requests to the host. Frame, Draw and Pipe answer ids, so their calls can be nested: the symbol
// Draw returns can be the holder of the next Draw.
class GatherersTest : public StockpileTest {
protected:
    /// A current frame of a new diagram.
    ObjectId Frame()
    {
        objectdb::Builder build = Build();
        ObjectId frame = build.Create(u"Schematic");
        // The diagram's reference is what makes the frame a current one; a Schematic alone belongs
        // to no diagram.
        build.SetObject(build.Create(u"PPID"), u"CurrentSchematic", frame);
        return frame;
    }
    /// A symbol presenting the object in holder's attribute (a frame's DrawnElements, or a
    /// symbol's Fittings for a part of it), showing display when given.
    ObjectId Draw(ObjectId holder, const char16_t* attribute, ObjectId object, const char16_t* display = nullptr)
    {
        objectdb::Builder build = Build();
        ObjectId symbol = build.CreateIn(holder, attribute, u"ObjectSymbol");
        build.SetObject(symbol, u"Represents", object);
        if (display) build.SetText(symbol, u"Display", display);
        return symbol;
    }
    /// A pipe whose one segment has a connection (none when connected is false).
    ObjectId Pipe(bool connected)
    {
        objectdb::Builder build = Build();
        ObjectId pipe = build.Create(u"Pipe");
        ObjectId segment = build.Create(u"BasicPipeSegment");
        build.SetObject(segment, u"PipeReference", pipe);
        // The links are set from the far end, connection to segment and segment to pipe. The tests
        // below read them back the other way, through the pipe's Segments and the segment's
        // Connections.
        if (connected) build.SetObject(build.Create(u"BasicPPIDConnection"), u"PipeSegments", segment);
        return pipe;
    }
    /// Runs the test of the object in a host call; a raised failure shows as a failure of the test.
    bool Holds(const std::function<bool(Main&, LMObject*)>& test, ObjectId id)
    {
        // A call that fails leaves this false, which a row expecting false would take for a match.
        // The check of hr is what tells the two apart.
        bool answer = false;
        EXPECT_EQ(Run([&] { answer = test(*main.Get(), Obj(id).Get()); }).hr, S_OK) << id;
        return answer;
    }
};

TEST_F(GatherersTest, AnObjectIsUndrawnWhenNoRepresentationShowsMoreThanThePlaceholder)
{
    ObjectId frame = Frame();
    objectdb::Builder build = Build();
    ObjectId none = build.Create(u"Pump"), placeholder = build.Create(u"Pump"), drawn = build.Create(u"Pump");
    Draw(frame, u"DrawnElements", placeholder, u"Connections\\DummyNode.sym");
    Draw(frame, u"DrawnElements", drawn, u"Connections\\DummyNode.sym");
    // One real symbol beside the placeholder is enough to make the object drawn.
    Draw(frame, u"DrawnElements", drawn, u"Equipment\\Pump.sym");
    ObjectId set = build.Create(u"DocumentSet"); // a class that is never drawn
    const std::pair<ObjectId, bool> rows[] = {{none, true}, {placeholder, true}, {drawn, false}, {set, true}};
    for (const auto& [id, undrawn] : rows)
        EXPECT_EQ(Holds(IsUndrawnObject, id), undrawn) << id;
}

TEST_F(GatherersTest, APipeIsShownByItsTerminatorsWhenNoSegmentIsDrawnAndEachTerminatorIsOnTheFrame)
{
    ObjectId frame = Frame(), otherFrame = Frame();
    objectdb::Builder build = Build();
    ObjectId vessel = build.Create(u"ProcessVessel");
    ObjectId nozzle = build.CreateIn(vessel, u"Nozzles", u"Nozzle");
    Draw(Draw(frame, u"DrawnElements", vessel), u"Fittings", nozzle); // a part of the vessel's symbol
    ObjectId elsewhere = build.Create(u"Nozzle");
    // Drawn, but not on the frame the pipes are tested against.
    Draw(otherFrame, u"DrawnElements", elsewhere);

    // With neither segments nor terminators there is nothing to speak against the pipe, so the
    // answer is true.
    ObjectId bare = build.Create(u"Pipe");
    ObjectId halfBuilt = Pipe(false);
    build.Add(halfBuilt, u"Terminators", nozzle);
    // Its segment does have a connection, but no symbol represents that connection, so the segment
    // counts as not drawn.
    ObjectId unconnected = Pipe(true);
    build.Add(unconnected, u"Terminators", nozzle);
    ObjectId drawnSegment = Pipe(true);
    build.Add(drawnSegment, u"Terminators", nozzle);
    ObjectId connection = 0;
    {
        CComVariant held;
        ComPtr<LMObject> segment = GetHeldObject(Obj(drawnSegment).Get(), u"Segments");
        connection = static_cast<ObjectId>(GetObjectId(GetHeldObject(segment.Get(), u"Connections").Get()));
    }
    // The connector is on the other frame, not on the one asked about, and the answer still turns
    // to false: a segment drawn on any frame rules the pipe out.
    build.SetObject(build.CreateIn(otherFrame, u"DrawnElements", u"Connector"), u"Represents", connection);
    // One terminator is on the frame and one is not. All of them must be there, so a single match
    // does not do.
    ObjectId oneElsewhere = Pipe(false);
    build.Add(oneElsewhere, u"Terminators", nozzle).Add(oneElsewhere, u"Terminators", elsewhere);

    const LONG frameId = static_cast<LONG>(frame);
    auto shown = [frameId](Main& m, LMObject* pipe) { return IsPipeShownByTerminators(m, pipe, frameId); };
    const std::pair<ObjectId, bool> rows[] = {
        {bare, true}, {halfBuilt, true}, {unconnected, true}, {drawnSegment, false}, {oneElsewhere, false}};
    for (const auto& [id, expected] : rows)
        EXPECT_EQ(Holds(shown, id), expected) << id;
}

TEST_F(GatherersTest, OnAPipingDiagramAConnectionListsItsPipeOrNothing)
{
    objectdb::Builder build = Build();
    ObjectId pump = build.Create(u"Pump"), pfdConnection = build.Create(u"PFDConnection");
    ObjectId loose = build.Create(u"BasicPPIDConnection");
    ObjectId pipe = Pipe(true);
    ComPtr<LMObject> segment = GetHeldObject(Obj(pipe).Get(), u"Segments");
    const ObjectId piped = static_cast<ObjectId>(GetObjectId(GetHeldObject(segment.Get(), u"Connections").Get()));
    // Shared by all four rows and compared after the last, so a pipe added wrongly by any row
    // shows up.
    SortedIdSet pipes;
    auto listed = [&pipes](Main& m, LMObject* object) { return GetConnectionPipe(m, object, pipes); };
    // True means that the object itself is to be listed: the pump, which is no connection, and the
    // connection without a segment. False means that it is not: the PFD connection is dropped with
    // nothing in its place, the piped one gives its pipe to the set.
    const std::pair<ObjectId, bool> rows[] = {{pump, true}, {pfdConnection, false}, {loose, true}, {piped, false}};
    for (const auto& [id, itself] : rows)
        EXPECT_EQ(Holds(listed, id), itself) << id;
    EXPECT_EQ(std::vector<LONG>(pipes.begin(), pipes.end()), std::vector<LONG>{static_cast<LONG>(pipe)});
}

TEST_F(GatherersTest, APlotAreaLeavesOutThePlansDrawnOnTheOpenDiagramAndListsItsOwnPlanFirst)
{
    objectdb::Builder build = Build();
    ObjectId diagram = build.Create(u"Diagram");
    ObjectId frame = build.Create(u"Schematic");
    build.SetObject(diagram, u"CurrentSchematic", frame);
    ObjectId area = build.Create(u"PlotArea");
    std::vector<ObjectId> plans;
    // The names run against the order of adding, and the expected lists keep B before A: the plans
    // come in the order of the area's children, not by name.
    for (const char16_t* name : {u"B plot", u"A plot"}) {
        ObjectId item = build.Create(u"Pump");
        ObjectId plan = build.Create(u"PlotPlanItem");
        build.Name(plan, name).SetObject(item, u"PlotPlanInformation", plan).Add(area, u"EquipmentChildren", item);
        plans.push_back(plan);
    }
    Draw(Draw(frame, u"DrawnElements", build.Create(u"Pump")), u"Fittings", plans[0]); // within another symbol
    ObjectId areaPlan = build.Create(u"PlotPlanItem");
    build.SetObject(area, u"AreaPlanInformation", areaPlan);

    // The tag is left open so that each row can close it at once or add ActiveDocument first.
    // FilterName carries the plot area's id as decimal text.
    const std::u16string request = u"<View Name=\"Area\" FilterName=\"" + std::u16string(u"") +
                                   ToU16(static_cast<LONG>(area)) + u"\" Parent=\"By Plot Area\"";
    // Without an open diagram nothing is left out. With it, plans[0] goes although it is drawn one
    // level down, in another symbol's Fittings. The area's own plan was created last and still
    // comes first.
    const std::pair<std::u16string, std::vector<ObjectId>> rows[] = {
        {request + u"/>", {areaPlan, plans[0], plans[1]}},
        {request + u" ActiveDocument=\"" + ToU16(static_cast<LONG>(diagram)) + u"\"/>", {areaPlan, plans[1]}},
    };
    for (const auto& [text, expected] : rows) {
        lmhost::CallResult r = host->Call(u"RadAzuStockpile::ListObjects", text);
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        std::vector<std::u16string> ids;
        for (auto& leaf : ParsedXml(r.document).Select(u"/Response/View/PresentedObjectReference"))
            ids.push_back(ParsedXml::AttrOf(leaf, u"ServerReference"));
        std::vector<std::u16string> wanted;
        for (ObjectId id : expected)
            wanted.push_back(ToU16(static_cast<LONG>(id)));
        EXPECT_EQ(ids, wanted) << ToUtf8(text);
    }
}

TEST_F(GatherersTest, AClassViewListsNoNodeAndNoPipeWithoutSegmentsAndItsUndrawnFormNoPipeAtAll)
{
    // Both organisations asked for below find their classes in this one ByObject view.
    Reload({{u"StockpileViewTabs", WriteFile("tabs.xml", R"(<Tabs><DrawingItemView Name="ByObject">
      <View Name="Mix"><FilterClass Name="Pipe"/><FilterClass Name="Node"/><FilterClass Name="Pump"/></View>
    </DrawingItemView></Tabs>)")}});
    ObjectId frame = Frame();
    objectdb::Builder build = Build();
    // A segment is enough for a pipe to be listed; it needs no connection.
    ObjectId piped = Pipe(false), node = build.Create(u"Node");
    build.Create(u"Pipe"); // without segments: never listed
    ObjectId drawn = build.Create(u"Pump"), undrawn = build.Create(u"Pump");
    Draw(frame, u"DrawnElements", drawn, u"Equipment\\Pump.sym");
    Draw(frame, u"DrawnElements", undrawn, u"Connections\\DummyNode.sym");
    Draw(frame, u"DrawnElements", node);
    // In the second row the pipe is missing although nothing represents it, and the pump with only
    // a placeholder symbol stays. The node is drawn, yet appears in neither.
    const std::pair<const char16_t*, std::vector<ObjectId>> rows[] = {
        {u"By Equipment Type", {piped, drawn, undrawn}},
        {u"Equipment Items not shown on a Diagram", {undrawn}},
    };
    for (const auto& [organisation, expected] : rows) {
        // FilterName differs in case from the view's name in the tabs, and the view's objects are
        // found all the same.
        lmhost::CallResult r = host->Call(u"RadAzuStockpile::ListObjects",
                                          u"<View Name=\"Mix\" FilterName=\"mix\" Parent=\"" +
                                              std::u16string(organisation) + u"\"/>");
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        std::vector<std::u16string> ids, wanted;
        for (auto& leaf : ParsedXml(r.document).Select(u"/Response/View/PresentedObjectReference"))
            ids.push_back(ParsedXml::AttrOf(leaf, u"ServerReference"));
        for (ObjectId id : expected)
            wanted.push_back(ToU16(static_cast<LONG>(id)));
        EXPECT_EQ(ids, wanted) << ToUtf8(organisation);
    }
}

TEST_F(GatherersTest, TextThatIsNoXmlFailsAnsweringNothingAndIsReported)
{
    // A tag cut short, no text at all and text without markup must end alike: the parser's error
    // as the result, no element under Response, and one message.
    for (const char16_t* text : {u"<View Name=\"x\"", u"", u"plain words"}) {
        lmhost::CallResult r = host->Call(u"RadAzuStockpile::ListObjects", text);
        EXPECT_EQ(r.hr, XML_E_MALFORMED) << ToUtf8(text);
        EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty());
        EXPECT_EQ(r.messages.size(), 1u);
    }
}

} // namespace
