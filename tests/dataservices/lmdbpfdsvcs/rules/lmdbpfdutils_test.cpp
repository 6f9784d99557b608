// Schematic frames and status, diagram names and users, the objects drawn on a diagram.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "rules/diagramrulesfixture.h"
#include "stubobject.h"

namespace {

using FramesTest = DiagramRulesTest;

// GetDiagramStatus boils the frames a diagram holds down to one number, while DiagramStatus
// answers for one frame at a time. Both are asked about the same diagram, so the ranking can't
// leak into the per-frame answers.
TEST_F(FramesTest, StatusFollowsThePrecedenceSubmittedCheckedIssuedCurrent)
{
    struct Row {
        std::initializer_list<LONG> frames;
        LONG status;
    };
    // Status 1 is the weakest: {1, 4} gives 4. Status 3 outranks 4, so {1, 3, 4} gives 3, and
    // status 2 outranks the rest, so {1, 2, 3, 4} gives 2. Listing the frames as {4, 3} still
    // gives 3, and no frames at all gives 0.
    const Row rows[] = {{{}, 0},     {{1}, 1},    {{1, 2}, 2},    {{1, 3, 4}, 3}, {{1, 4}, 4},
                        {{2}, 2},    {{4, 3}, 3}, {{1, 2, 3, 4}, 2}};
    for (const Row& row : rows) {
        ComPtr<LMObject> diagram = Obj(DiagramWithFrames(row.frames));
        EXPECT_EQ(main->GetDiagramStatus(diagram), row.status) << row.frames.size();
        // For {1, 3, 4} the expected answers are true, false, true, true, although the single
        // status of that diagram is 3.
        for (LONG status = 1; status <= 4; ++status) {
            bool has = std::find(row.frames.begin(), row.frames.end(), status) != row.frames.end();
            EXPECT_EQ(main->DiagramStatus(diagram, status), has) << status;
        }
    }
}

TEST_F(FramesTest, EachStatusHasItsOwnFrame)
{
    ComPtr<LMObject> diagram = Obj(DiagramWithFrames({1, 2, 3, 4}));
    // Indexed by status minus one, so the order must follow the status numbers: status 3 reads
    // entry 2, CheckedSchematic.
    const OLECHAR* const attributes[] = {u"CurrentSchematic", u"SubmittedSchematic", u"CheckedSchematic",
                                         u"IssuedSchematic"};
    std::vector<LONG> seen;
    for (LONG status = 1; status <= 4; ++status) {
        ComPtr<LMObject> frame;
        main->DiagramSchematic(frame, diagram, status);
        EXPECT_EQ(Id(frame), Id(GetHeldObject(diagram, attributes[status - 1]))) << status;
        seen.push_back(Id(frame));
    }
    // std::unique drops just adjacent duplicates, so the ids are sorted first. Without this check
    // the comparison above would also pass if the four attributes held one and the same frame.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());

    // A valid status whose frame is missing leaves the pointer null and raises nothing, unlike a
    // status out of range.
    ComPtr<LMObject> bare = Obj(DiagramWithFrames({}));
    ComPtr<LMObject> frame;
    main->DiagramSchematic(frame, bare, 3);
    EXPECT_FALSE(frame);
}

TEST_F(FramesTest, AStatusOutsideOneToFourIsRefusedByEveryFrameRule)
{
    ComPtr<LMObject> diagram = Obj(DiagramWithFrames({1}));
    // 0 and 5 lie just past the two ends of the range, and -1 covers negative numbers.
    for (LONG status : {0, 5, -1}) {
        ComPtr<LMObject> frame;
        EXPECT_EQ(Raised([&] { main->DiagramSchematic(frame, diagram, status); }), E_INVALIDARG);
        EXPECT_EQ(raisedDesc, u"LMDBPFDSvcs::DiagramSchematic Unknown diagram status - " + ToU16(status));
        EXPECT_EQ(Raised([&] { main->DiagramStatus(diagram, status); }), E_INVALIDARG);
        // DiagramStatus reports under the DiagramSchematic name as well, so code that compares
        // this text sees the same message from both calls.
        EXPECT_EQ(raisedDesc, u"LMDBPFDSvcs::DiagramSchematic Unknown diagram status - " + ToU16(status));
    }
}

TEST_F(FramesTest, ValidateDiagramStatus)
{
    ComPtr<LMObject> bare = Obj(DiagramWithFrames({}));
    ComPtr<LMObject> submitted = Obj(DiagramWithFrames({1, 2}));
    EXPECT_TRUE(main->ValidateDiagramStatus(bare, 1)); // without a current frame too
    EXPECT_FALSE(main->ValidateDiagramStatus(bare, 2));
    EXPECT_TRUE(main->ValidateDiagramStatus(submitted, 2));
    EXPECT_FALSE(main->ValidateDiagramStatus(submitted, 3));
    // An unknown status is simply not valid here: the result is false and nothing is raised, where
    // DiagramStatus raises E_INVALIDARG for the same 5.
    EXPECT_EQ(Raised([&] { EXPECT_FALSE(main->ValidateDiagramStatus(submitted, 5)); }), S_OK);
    // The missing diagram is refused even for status 1, which a diagram without frames passes.
    EXPECT_EQ(Raised([&] { main->ValidateDiagramStatus(nullptr, 1); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"Diagram item not passed");
}

TEST_F(FramesTest, DiagramNameIsTheDocumentNameOrNamesTheId)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId named = build.Create(u"Diagram");
    build.SetText(named, u"DocumentName", u"PFD-100");
    // The second object is of class PPID, so the fallback name is tested on that class as well as
    // the plain Diagram being tested for its stored name.
    objectdb::ObjectId unnamed = build.Create(u"PPID");
    CComBSTR name;
    main->DiagramName(name, Obj(named));
    EXPECT_EQ(name.View(), u"PFD-100");
    // The variable still holds PFD-100 from the call before, so DiagramName has to replace the old
    // text, not just fill an empty string.
    main->DiagramName(name, Obj(unnamed));
    EXPECT_EQ(name.View(), u"'Unnamed Diagram with id " + ToU16(unnamed) + u"'");
    build.SetText(unnamed, u"DocumentName", u"");
    main->DiagramName(name, Obj(unnamed));
    EXPECT_EQ(name.View(), u"'Unnamed Diagram with id " + ToU16(unnamed) + u"'");
    EXPECT_EQ(Raised([&] { main->DiagramName(name, nullptr); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"Diagram item not passed");
}

TEST_F(FramesTest, FolderMetadataChoosesTheReviewFrame)
{
    struct Row {
        const OLECHAR* metadata;
        bool review;
        LONG status;              // expected out status (7: left as the caller set it)
        const OLECHAR* attribute; // expected frame
    };
    // When the text names two statuses the order of the words doesn't decide: "Checked then
    // Issued" gives 4. In the rows that fall back, the status is untouched and the current frame
    // is returned.
    const Row rows[] = {
        {u"Checked then Issued", true, 4, u"IssuedSchematic"},
        {u"Submitted", true, 2, u"SubmittedSchematic"},
        {u"Checked", false, 7, u"CurrentSchematic"},    // not a review folder
        {u"issued", true, 7, u"CurrentSchematic"},      // the words are case-sensitive
        {nullptr, true, 7, u"CurrentSchematic"},        // no Metadata
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        objectdb::Builder build = Build();
        // All four frames exist in each row, so a fallback to the current frame can't be explained
        // by a missing one.
        objectdb::ObjectId diagram = DiagramWithFrames({1, 2, 3, 4});
        objectdb::ObjectId plain = build.Create(u"Folder");
        objectdb::ObjectId folder = build.Create(u"RetrievableFolder");
        // The plain folder is added ahead of the retrievable one and carries no settings, so the
        // first two rows pass only if the search goes on to the second folder.
        build.Add(diagram, u"Folders", plain).Add(diagram, u"Folders", folder);
        build.Set(folder, u"EBSorSBS", CComVariant(row.review));
        if (row.metadata) build.SetText(folder, u"Metadata", row.metadata);
        ComPtr<LMObject> frame;
        // 7 is no valid status, which tells a value left alone from one that was written.
        LONG status = 7;
        main->DiagramSchematicFromDiagram(frame, Obj(diagram), status);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(Id(frame), HeldId(diagram, row.attribute));
    }
}

TEST_F(FramesTest, UsersAreAddedAndRemovedPerStatus)
{
    ComPtr<LMObject> diagram = Obj(DiagramWithFrames({1, 2}));
    // The calls that change the list run through the host under one user name, so the two entries
    // differ in their status alone.
    auto run = [&](const std::function<HRESULT()>& f) { return host->Run(f, u"bob").hr; };
    EXPECT_FALSE(main->DiagramUsers(diagram));
    EXPECT_EQ(run([&] { return main->AddDiagramUser(diagram, 1); }), S_OK);
    EXPECT_EQ(run([&] { return main->AddDiagramUser(diagram, 2); }), S_OK);
    EXPECT_TRUE(main->DiagramUsers(diagram));

    SAFEARRAY* users = nullptr;
    ASSERT_EQ(diagram->GetUsers(&users), S_OK);
    SafeArray2D rows;
    rows.Attach(users, true);
    std::vector<std::u16string> entries;
    // The second dimension runs over the entries and the first over the fields of an entry. Both
    // start from the array's own lower bound, since a SAFEARRAY need not start at zero.
    for (LONG j = rows.LowerBound(2); j <= rows.UpperBound(2); ++j) {
        CComVariant status;
        // The field after the first one holds the status, stored as text: adding status 1 shows up
        // as "1".
        ASSERT_EQ(rows.GetItem(rows.LowerBound(1) + 1, j, &status), S_OK);
        ASSERT_EQ(status.vt, VT_BSTR);
        entries.emplace_back(CComBSTR(status.bstrVal).View());
    }
    rows.Release();
    EXPECT_EQ(entries, (std::vector<std::u16string>{u"1", u"2"}));

    // Removal goes by status: taking out 2 leaves the entry for 1, so the diagram still has users
    // until that one goes too.
    EXPECT_EQ(run([&] { return main->RemoveDiagramUser(diagram, 2); }), S_OK);
    EXPECT_TRUE(main->DiagramUsers(diagram));
    EXPECT_EQ(run([&] { return main->RemoveDiagramUser(diagram, 1); }), S_OK);
    EXPECT_FALSE(main->DiagramUsers(diagram));
    // A null diagram comes back as a return code here, whereas DiagramName and
    // ValidateDiagramStatus raise.
    EXPECT_EQ(main->AddDiagramUser(nullptr, 1), E_POINTER);
    EXPECT_FALSE(main->DiagramUsers(MakeComObject<NoArrayObject>())); // no array: nobody
}

/// A diagram whose users come back as a one-dimensional array.
class VectorUsersObject : public StubObject {
public:
    // Two elements from index 0 look like the fields of a single entry, so the number of
    // dimensions is what is wrong with the array. The caller owns it afterwards, and a failed
    // allocation is reported as E_OUTOFMEMORY.
    HRESULT GetUsers(SAFEARRAY** users) override
    {
        *users = SafeArrayCreateVector(VT_VARIANT, 0, 2);
        return *users ? S_OK : E_OUTOFMEMORY;
    }
};

TEST_F(FramesTest, UsersThatAreNotRowsAndColumnsFail)
{
    EXPECT_EQ(Raised([&] { main->DiagramUsers(MakeComObject<VectorUsersObject>()); }), E_INVALIDARG);
    EXPECT_EQ(raisedDesc, u"Safe array is not a 2-Dimensional vector");
}

/// A diagram that records what AddUser was handed, and answers with a code of its own.
class UserRecordingObject : public StubObject {
public:
    // S_FALSE is a success code other than S_OK, so a caller that swaps the result for a plain
    // S_OK is noticed.
    HRESULT AddUser(LONG number, VARIANT entry) override
    {
        numbers.push_back(number);
        // CComVariant takes a copy, which keeps the entry readable after the caller has cleared
        // its own variant.
        entries.emplace_back(entry);
        return S_FALSE;
    }
    std::vector<LONG> numbers;
    std::vector<CComVariant> entries;
};

TEST_F(FramesTest, AddDiagramUserHandsTheDatabaseTheNumberTwoAndTheStatusAsDecimalText)
{
    ComPtr<CComObject<UserRecordingObject>> diagram = MakeComObject<UserRecordingObject>();
    // -42 is no frame status, yet it is passed on: AddDiagramUser does no range check, unlike the
    // frame rules.
    EXPECT_EQ(main->AddDiagramUser(diagram.Get(), -42), S_FALSE); // the host's code, unchanged
    ASSERT_EQ(diagram->entries.size(), 1u);
    EXPECT_EQ(diagram->numbers, std::vector<LONG>{2});
    ASSERT_EQ(diagram->entries[0].vt, VT_BSTR);
    EXPECT_EQ(CComBSTR(diagram->entries[0].bstrVal).View(), u"-42");
}

/// A PFD diagram: SmallDiagram with a second drawing of item 1 and a submitted copy of its
/// frame whose symbols point back to the current ones.
class DiagramObjectsTest : public DiagramRulesTest {
protected:
    // Collects the ids in the order GetDiagramObjects delivers them and keeps repeats, so the
    // comparisons below check order and duplicates as well as content.
    std::vector<LONG> Listed(objectdb::ObjectId diagram, HRESULT expected = S_OK)
    {
        PointerArray<LMObject> objects;
        EXPECT_EQ(main->GetDiagramObjects(Obj(diagram), objects), expected);
        std::vector<LONG> ids;
        for (LONG i = 0; i < objects.Count(); ++i)
            ids.push_back(Id(objects[i]));
        return ids;
    }

    /// A PPID diagram drawing two connections of one pipe, a connection without a pipe and an
    /// equipment item.
    struct Ppid {
        objectdb::ObjectId diagram, pipe, plain, equipment;
    };
    // Builds the elements in a fixed order: two connectors whose connections share one segment and
    // so one pipe, then the plain connection, then the pump. The expected lists depend on that
    // order.
    Ppid MakePpid()
    {
        objectdb::Builder build = Build();
        Ppid p{};
        p.diagram = DiagramWithFrames({1}, u"PPID");
        objectdb::ObjectId frame = HeldId(p.diagram, u"CurrentSchematic");
        p.pipe = build.Create(u"Pipe");
        objectdb::ObjectId segment = build.Create(u"PipeSegment");
        build.SetObject(segment, u"PipeReference", p.pipe);
        // Puts an element of the given class into the current frame and points its Represents at
        // the object it shows.
        auto draw = [&](const OLECHAR* drawnClass, objectdb::ObjectId presented) {
            build.SetObject(build.CreateIn(frame, u"DrawnElements", drawnClass), u"Represents", presented);
        };
        for (int i = 0; i < 2; ++i) {
            objectdb::ObjectId connection = build.Create(u"BasicPPIDConnection");
            build.SetObject(connection, u"PipeSegments", segment);
            draw(u"Connector", connection);
        }
        p.plain = build.Create(u"PrimaryConnection");
        draw(u"Connector", p.plain);
        p.equipment = build.Create(u"Pump");
        draw(u"ObjectSymbol", p.equipment);
        return p;
    }
};

TEST_F(DiagramObjectsTest, APfdDiagramListsEveryDrawingButLabels)
{
    objectdb::Builder build = Build();
    objectdb::Builder::Diagram d = build.SmallDiagram();
    objectdb::ObjectId again = build.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
    build.SetObject(again, u"Represents", d.item1);
    build.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol"); // represents nothing
    // Item 1 comes twice, once per symbol, because repeats are kept. The symbol representing
    // nothing adds no entry, nor does the label.
    EXPECT_EQ(Listed(d.diagram), (std::vector<LONG>{d.item1, d.item2, d.connection, d.item1}));
}

TEST_F(DiagramObjectsTest, AReviewCopyListsWhatItsElementsWereCopiedFrom)
{
    objectdb::Builder build = Build();
    objectdb::Builder::Diagram d = build.SmallDiagram();
    objectdb::ObjectId erased = build.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
    build.SetObject(erased, u"Represents", d.item2);
    objectdb::ObjectId copy = build.Create(u"Schematic");
    // Holding a submitted frame gives the diagram status 2, so the list is taken from the copy and
    // no longer from the current frame.
    build.SetObject(d.diagram, u"SubmittedSchematic", copy);
    for (objectdb::ObjectId original : {d.symbol2, erased, objectdb::ObjectId{999999}, d.symbol1}) {
        objectdb::ObjectId element = build.CreateIn(copy, u"DrawnElements", u"ObjectSymbol");
        // The copies have no Represents of their own; what they show can be reached just through
        // the element PreviousId names. In order: symbol 2 gives item 2, the erased symbol gives
        // item 2 again, 999999 gives nothing and symbol 1 gives item 1.
        build.Set(element, u"PreviousId", CComVariant(static_cast<LONG>(original)));
    }
    build.CreateIn(copy, u"DrawnElements", u"ObjectSymbol"); // no PreviousId: nothing listed
    EXPECT_EQ(Listed(d.diagram), (std::vector<LONG>{d.item2, d.item2, d.item1}));

    // A copy whose source has been deleted since, like one naming no object, shows nothing, and
    // the copies after it are still listed.
    ASSERT_EQ(Obj(erased)->Delete(), S_OK);
    EXPECT_EQ(Listed(d.diagram), (std::vector<LONG>{d.item2, d.item1}));
}

TEST_F(DiagramObjectsTest, APpidDiagramListsPlainConnectionsAndThenEachPipeOnce)
{
    Ppid p = MakePpid();
    // The pipe's connections were drawn first, yet the plain connection leads, since pipes follow
    // after the connections. Two connections of one pipe make one entry, and the pump is not
    // listed.
    EXPECT_EQ(Listed(p.diagram), (std::vector<LONG>{p.plain, p.pipe}));
}

TEST_F(DiagramObjectsTest, PipesOfOneDiagramNeverShowInAnothersList)
{
    // Both diagrams exist before either is listed, and one object lists both. Pipes kept from the
    // first call would turn up in the second result.
    Ppid first = MakePpid();
    Ppid second = MakePpid();
    EXPECT_EQ(Listed(first.diagram), (std::vector<LONG>{first.plain, first.pipe}));
    EXPECT_EQ(Listed(second.diagram), (std::vector<LONG>{second.plain, second.pipe}));
}

TEST_F(DiagramObjectsTest, ADiagramWithoutFramesListsNothing)
{
    // Having no frames counts as success: Listed expects S_OK by default and gets an empty list.
    EXPECT_TRUE(Listed(DiagramWithFrames({})).empty());
    PointerArray<LMObject> objects;
    EXPECT_EQ(main->GetDiagramObjects(nullptr, objects), E_POINTER);
}

} // namespace
