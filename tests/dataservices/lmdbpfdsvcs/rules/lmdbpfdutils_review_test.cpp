// Privileges and review permissions; change marks and the change listing.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "rules/labelrulesfixture.h"
#include "stubobject.h"

namespace {

// Builds diagrams with review frames, drawn elements and privilege rows straight in the object
// store, so a test can set up states without going through the rules it checks. The aliases below
// give this one fixture three names, which sorts the tests by topic.
class ReviewTest : public LabelRulesTest {
protected:
    /// Adds a privilege row to an object.
    void Row(objectdb::ObjectId id, const char16_t* name, const VARIANT& value)
    {
        // The row is appended and never replaces one of the same name. Tests rely on this to store
        // two contradicting rows, so the order of the calls matters.
        host->Store().Find(id)->privileges.push_back({name, CComVariant(value)});
    }
    /// A diagram named PFD-7 with the frames given.
    objectdb::ObjectId Diagram(std::initializer_list<LONG> frames)
    {
        objectdb::ObjectId diagram = DiagramWithFrames(frames);
        Build().SetText(diagram, u"DocumentName", u"PFD-7").Name(diagram, u"PFD-7");
        return diagram;
    }
    objectdb::ObjectId Frame(objectdb::ObjectId diagram, const OLECHAR* attribute = u"CurrentSchematic")
    {
        // The frame is whatever object the diagram holds in the attribute; the submitted copy is
        // reached by passing SubmittedSchematic.
        return HeldId(diagram, attribute);
    }
    /// A drawn element of the class in the frame, marked changed for the diagram when asked.
    objectdb::ObjectId Element(objectdb::ObjectId frame, const OLECHAR* cls, const OLECHAR* name, objectdb::ObjectId changedFor = 0)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId element = build.Create(cls);
        build.Add(frame, u"DrawnElements", element);
        if (name) build.Name(element, name);
        // The mark is written directly as value 1 of Changed and not through SetChanged. With
        // changedFor left at 0 the attribute stays unset.
        if (changedFor) build.Set(element, u"Changed", CComVariant(LONG(changedFor)), 1);
        return element;
    }
};

using PrivilegesTest = ReviewTest;
using PermissionsTest = ReviewTest;
using ChangeMarksTest = ReviewTest;

TEST_F(PrivilegesTest, EachPrivilegeHeldGloballyGivesItsBitAndPrintIsAlwaysGranted)
{
    // The print row expects 0 because its bit is added to every expected value below. The other
    // eight bits add up to 0x1F7, and the full set is 0x1FF, so print is the remaining 0x8.
    const std::pair<const char16_t*, ULONG> privileges[] = {
        {u"Author Drawing", 0x1}, {u"View Drawing", 0x2},    {u"Markup Drawing", 0x4},
        {u"Export Drawing", 0x10}, {u"LockAttribute", 0x20}, {u"SecureAttribute", 0x40},
        {u"CheckDocument", 0x80}, {u"IssueDocument", 0x100}, {u"Print Drawing", 0x0}};
    objectdb::ObjectId document = Diagram({1});
    for (const auto& [name, bit] : privileges) {
        SCOPED_TRACE(bit);
        // The user is declared anew for each row with a single privilege, so a bit that shows up
        // besides print would belong to the wrong name.
        host->DeclareClient({u"user", false, {name}, u""});
        ULONG bits = 0;
        bool global = false;
        // The binding is copied into the lambda: clang 14 cannot capture a binding.
        RunFor(u"user", [&, name = name] {
            bits = main->DocumentPrivileges(Obj(document));
            global = HasGlobalPrivilege(*main, name);
        });
        EXPECT_EQ(bits, bit | PrivilegePrintDrawing);
        EXPECT_TRUE(global);
    }
    ULONG all = 0;
    Run([&] { all = main->DocumentPrivileges(Obj(document)); }); // a client nobody declared holds all
    EXPECT_EQ(all, 0x1FFu);
    EXPECT_FALSE(HasGlobalPrivilege(*main, u"View Drawing")); // outside a request nobody asks
}

// Two readings of the same rows are compared. DocumentPrivileges starts from what the user holds,
// matches names without regard to case and lets later rows override earlier ones.
// HasLocalPrivilege matches names exactly, stops at the first row that fits and allows whatever no
// row withdraws.
TEST_F(PrivilegesTest, DocumentRowsGrantAndWithdrawLocalRowsAreExact)
{
    objectdb::ObjectId document = Diagram({1});
    Row(document, u"print drawing", CComVariant(false));       // withdraws print, in any case
    Row(document, u"View Drawing", CComVariant(true));         // grants what the user lacks
    Row(document, u"Export Drawing", CComVariant(LONG(1)));    // neither grants nor withdraws
    Row(document, u"checkdocument", CComVariant(false));       // counts only without regard to case
    Row(document, u"IssueDocument", CComVariant(false));       // the first row decides locally,
    Row(document, u"IssueDocument", CComVariant(true));        // the last one in the bits
    host->DeclareClient({u"checker", false, {u"CheckDocument"}, u""});
    ULONG bits = 0;
    RunFor(u"checker", [&] { bits = main->DocumentPrivileges(Obj(document)); });
    // The user starts with check and print. The rows take print away, add view, ignore export
    // because its value is not a boolean, take check away, and first withdraw and then grant
    // issue. View and issue remain, 0x2 and 0x100.
    EXPECT_EQ(bits, ULONG(PrivilegeViewDrawing | PrivilegeIssueDocument));

    struct Local {
        const OLECHAR* name;
        bool allowed;
    };
    // CheckDocument stays allowed because the stored row is spelled in lower case, and Print
    // Drawing for the same reason, while print drawing hits its row exactly. Export Drawing has a
    // row, but the number 1 in it does not withdraw.
    const Local locals[] = {{u"View Drawing", true},  {u"Export Drawing", true}, {u"CheckDocument", true},
                            {u"IssueDocument", false}, {u"Print Drawing", true},  {u"print drawing", false}};
    // These calls run outside a request, so the answer comes from the document's rows and not from
    // what a user holds.
    for (const Local& local : locals) EXPECT_EQ(main->HasLocalPrivilege(Obj(document), local.name), local.allowed);
}

TEST_F(PrivilegesTest, PrivilegeRowsThatComeBackAsNoArrayFail)
{
    ComPtr<LMObject> document = MakeComObject<NoArrayObject>();
    // Rows that are not a two-dimensional array must raise. Taking them for an empty list would
    // allow everything, because a privilege without a row counts as allowed.
    EXPECT_EQ(Raised([&] { main->HasLocalPrivilege(document, u"View Drawing"); }), E_INVALIDARG);
    EXPECT_EQ(raisedDesc, u"Safe array is not a 2-Dimensional vector");
    EXPECT_EQ(Run([&] { main->DocumentPrivileges(document); }).hr, E_INVALIDARG);
    EXPECT_EQ(raisedDesc, u"Safe array is not a 2-Dimensional vector");

    objectdb::ObjectId plain = Diagram({1}); // rows of its own: none, so nothing is withdrawn
    EXPECT_TRUE(main->HasLocalPrivilege(Obj(plain), u"View Drawing"));
}

TEST_F(PrivilegesTest, OwningDisciplineCheckOfTheReviewWorkflow)
{
    const std::u16string member = u"You must be a member of a discipline to submit, check or issue documents.";
    const std::u16string owned = u"Only documents owned by your discipline can be submitted, checked or issued.";
    struct Row {
        const char16_t* setting; // null: no setting
        const char16_t* discipline;
        const char16_t* owner; // null: not set
        const std::u16string* refusal;
    };
    // The setting turns the check on only as the word true, in any letter case; yes leaves it off.
    // A user without a discipline is refused first, even if the document has an owner. After that
    // the owner must equal the discipline exactly, so process does not match Process, and a
    // document without an owner is refused too.
    const Row rows[] = {{nullptr, u"", nullptr, nullptr},         {u"yes", u"", nullptr, nullptr},
                        {u"TrUe", u"", u"Process", &member},      {u"true", u"Process", nullptr, &owned},
                        {u"TRUE", u"Process", u"process", &owned}, {u"true", u"Process", u"Process", nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        lmhost::SettingsMap settings;
        if (row.setting) settings[u"IDWF"] = row.setting;
        Reload(settings);
        host->DeclareClient({u"user", true, {}, row.discipline});
        objectdb::ObjectId document = Diagram({1});
        if (row.owner) Build().SetText(document, u"OwningDiscipline", row.owner);
        lmhost::CallResult r = RunFor(u"user", [&] { LMDBPFDSvcs::CheckIDWFDiscipline(*main, Obj(document)); });
        EXPECT_EQ(r.hr, row.refusal ? E_FAIL : S_OK);
        if (!row.refusal) continue;
        EXPECT_EQ(raisedDesc, *row.refusal);
        // The refusal reaches the user as a shown message as well as the failure's description, so
        // both have to carry the same text.
        EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Show), std::vector<std::u16string>{*row.refusal});
    }
    // The last row left the setting on, and a missing document still passes.
    EXPECT_EQ(LMDBPFDSvcs::CheckIDWFDiscipline(*main, nullptr), S_OK);
}

TEST_F(PermissionsTest, SubmitAsksWhenASubmittedOrCheckedStateExists)
{
    struct Row {
        std::initializer_list<LONG> frames;
        LONG outcome;
        bool can;
        LONG outcomeAfter;
    };
    // Frame 1 is the current state, 2 the submitted and 3 the checked one. An outcome of 0 going
    // in lets the rule ask, and it comes back as 1 when the question was put. Going in with -1
    // skips the question and comes back unchanged. A diagram without frames has nothing to
    // resubmit, so the answer is yes.
    const Row rows[] = {{{1}, 0, true, 0},  {{1, 2}, 0, false, 1}, {{1, 3}, 0, false, 1},
                        {{1, 2}, -1, true, -1}, {{}, 0, true, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        objectdb::ObjectId diagram = Diagram(row.frames);
        // The starting text shows that a yes leaves the caller's message alone instead of clearing
        // it.
        CComBSTR message(u"untouched");
        LONG outcome = row.outcome;
        EXPECT_EQ(main->CanSubmitDiagram(Obj(diagram), message, outcome), row.can);
        EXPECT_EQ(outcome, row.outcomeAfter);
        EXPECT_EQ(message.View(), row.can ? u"untouched" : u"Diagram PFD-7 is currently submitted -resubmit?");
    }
}

/// The check and issue tests run over both rules with their own words.
struct ReviewRule {
    // Pointing to the member function lets one test body run both rules; it is called as
    // ((*main).*rule.can)(...).
    bool (Main::*can)(LMObject*, CComBSTR&, LONG&);
    // The frame a diagram needs before the rule has something to review: submitted for check,
    // checked for issue.
    LONG state;
    const char16_t* noState;
    const char16_t* changedSince;
    const char16_t* question;
    const char16_t* privilege;
    const char16_t* verb;
};
// The wording is compared letter for letter and differs in more than the verb: issue says last
// submitted and writes IssueDiagram as one word.
const ReviewRule kRules[] = {
    {&Main::CanCheckDiagram, 2, u"There is currently no submitted state of this diagram to check",
     u" has changed since it was submitted\n\n", u"\nCheck diagram ?", u"CheckDocument", u"check"},
    {&Main::CanIssueDiagram, 3, u"There is currently no checked state of this diagram to issue",
     u" has changed since it was last submitted\n\n", u"\nIssueDiagram ?", u"IssueDocument", u"issue"}};

// A yes is not enough to go on: the return value is true although there is no state to work on, so
// a caller has to read the outcome as well. The explanation is shown by the host, and the message
// stays null.
TEST_F(PermissionsTest, CheckAndIssueWithoutAStateToReviewAnswerYesWithOutcomeThree)
{
    for (const ReviewRule& rule : kRules) {
        SCOPED_TRACE(&rule - kRules);
        objectdb::ObjectId diagram = Diagram({1});
        Build().Set(diagram, u"DefaultCase", CComVariant(LONG(3)));
        // A case that no diagram here uses makes the switch to the diagram's DefaultCase visible
        // afterwards.
        main->m_currentCase = -1;
        LONG outcome = 0;
        bool can = false;
        CComBSTR message;
        lmhost::CallResult r = Run([&] { can = ((*main).*rule.can)(Obj(diagram), message, outcome); });
        EXPECT_TRUE(can);
        EXPECT_EQ(outcome, ReviewNothingToReview);
        EXPECT_TRUE(message.IsNull());
        EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Show), std::vector<std::u16string>{rule.noState});
        EXPECT_EQ(main->m_currentCase, 3);
    }
}

// A review starts at the diagram's default case. If no element is marked as changed for this
// diagram, the rule says yes without touching outcome or message and without showing anything.
TEST_F(PermissionsTest, CheckAndIssueOfAnUnchangedDiagramAnswerYesAtItsDefaultCase)
{
    for (const ReviewRule& rule : kRules) {
        SCOPED_TRACE(&rule - kRules);
        objectdb::ObjectId diagram = Diagram({1, rule.state});
        Element(Frame(diagram), u"Cloud", u"C1"); // drawn, but marked changed for no document
        Build().Set(diagram, u"DefaultCase", CComVariant(LONG(4)));
        main->m_currentCase = -1;
        CComBSTR message(u"untouched");
        LONG outcome = ReviewAsk;
        bool can = false;
        lmhost::CallResult r = Run([&] { can = ((*main).*rule.can)(Obj(diagram), message, outcome); });
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_TRUE(can);
        EXPECT_EQ(outcome, ReviewAsk);
        EXPECT_EQ(message.View(), u"untouched");
        EXPECT_TRUE(Texts(r, lmhost::HostMessage::Kind::Show).empty());
        EXPECT_EQ(main->m_currentCase, 4);
    }
}

// The stages are tried in order: the question about changes, the user's own privileges, then rows
// that deny on a document set. Forcing skips only the first of them.
TEST_F(PermissionsTest, AChangedDiagramIsQuestionedUnlessForcedThenDenyAndPrivilegesDecide)
{
    for (const ReviewRule& rule : kRules) {
        SCOPED_TRACE(&rule - kRules);
        objectdb::Builder build = Build();
        objectdb::ObjectId set = build.Create(u"DocumentSet");
        build.Name(set, u"Set A");
        objectdb::ObjectId diagram = Diagram({1, rule.state});
        // The diagram is shared by a set so that a row on the set, added at the end, can deny what
        // the diagram itself does not.
        build.Add(set, u"SharedDocuments", diagram);
        objectdb::ObjectId pump = build.Create(u"Pump");
        build.Name(pump, u"P-101");
        // The symbol has no name of its own. The listing has to follow Represents to the pump to
        // arrive at Pump: P-101.
        objectdb::ObjectId symbol = Element(Frame(diagram), u"ObjectSymbol", nullptr, diagram);
        build.SetObject(symbol, u"Represents", pump);

        // outcome is both input and output, so it is set again before each call; otherwise the
        // result of one stage would decide how the next one starts.
        auto ask = [&](LONG start, const std::u16string& client, CComBSTR& message, LONG& outcome) {
            outcome = start;
            bool can = false;
            RunFor(client, [&] { can = ((*main).*rule.can)(Obj(diagram), message, outcome); });
            return can;
        };
        CComBSTR message;
        LONG outcome = 0;
        EXPECT_FALSE(ask(ReviewAsk, u"", message, outcome));
        EXPECT_EQ(outcome, ReviewQuestion);
        // The question is put together from the diagram name, the rule's sentence, the change
        // listing and the closing line. For check that gives PFD-7 has changed since it was
        // submitted, a blank line, Modified Pump: P-101, another blank line and Check diagram ?
        EXPECT_EQ(message.View(), std::u16string(u"PFD-7") + rule.changedSince + u"   Modified Pump: P-101\n" + rule.question);

        // Emptying makes the string null, so the check below shows that a forced yes wrote no
        // message.
        message.Empty();
        EXPECT_TRUE(ask(ReviewForce, u"", message, outcome)); // forced: no question
        EXPECT_EQ(outcome, ReviewForce);
        EXPECT_TRUE(message.IsNull());

        host->DeclareClient({u"viewer", false, {u"View Drawing"}, u""});
        // The viewer may view but neither check nor issue. Forcing got past the question a moment
        // ago, yet the answer here is no.
        EXPECT_FALSE(ask(ReviewForce, u"viewer", message, outcome));
        EXPECT_EQ(outcome, ReviewRefused);
        EXPECT_EQ(message.View(), std::u16string(u"You don't have a sufficient privilege to ") + rule.verb +
                                      u" a document.\n\n");

        // The client with no name is not declared and so holds every privilege. The refusal can
        // come only from this row, and the message names the set that carries it.
        Row(set, rule.privilege, CComVariant(false));
        EXPECT_FALSE(ask(ReviewForce, u"", message, outcome));
        EXPECT_EQ(outcome, ReviewRefused);
        EXPECT_EQ(message.View(), std::u16string(u"Cannot ") + rule.verb +
                                      u" 'PFD-7' due to DENY privilege defined on 'Set A'.");
    }
}

TEST_F(PermissionsTest, DeleteRefusesInUseAndAsksForConnectedDiagrams)
{
    CComBSTR message(u"untouched");
    LONG outcome = ReviewAsk;
    // Without a current frame the answer is no, but outcome and message stay as they were, so the
    // caller gets no question to put to the user.
    EXPECT_FALSE(main->CanDeleteDiagram(Obj(Diagram({})), message, outcome)); // no current frame
    EXPECT_EQ(outcome, ReviewAsk);
    EXPECT_EQ(message.View(), u"untouched");

    objectdb::ObjectId plain = Diagram({1});
    EXPECT_TRUE(main->CanDeleteDiagram(Obj(plain), message, outcome));

    objectdb::ObjectId connected = Diagram({1}), other = Diagram({1});
    objectdb::ObjectId connector = Element(Frame(connected), u"DrawingConnector", nullptr);
    // The link to another diagram is found through a connector drawn in the current frame. It
    // leads to a question and not to a refusal, because the user may choose to unlink.
    Build().SetObject(connector, u"LinkedDiagram", other);
    EXPECT_FALSE(main->CanDeleteDiagram(Obj(connected), message, outcome));
    EXPECT_EQ(outcome, ReviewQuestion);
    EXPECT_EQ(message.View(), u"Diagram PFD-7 has connections to other diagrams\nUnlink and delete anyway?");
    outcome = ReviewForce;
    EXPECT_TRUE(main->CanDeleteDiagram(Obj(connected), message, outcome));

    // Another user now holds the diagram. outcome is still ReviewForce from the call above, so
    // this shows that forcing answers the question about connections but does not override use by
    // someone else.
    host->Run([&] { return Obj(connected)->AddUser(2, CComVariant(u"1")); }, u"bob");
    lmhost::CallResult r = Run([&] { EXPECT_FALSE(main->CanDeleteDiagram(Obj(connected), message, outcome)); });
    EXPECT_EQ(outcome, ReviewForce);
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Report),
              std::vector<std::u16string>{u"Diagram PFD-7 is currently in use"});
}

TEST_F(ChangeMarksTest, MarksAreDocumentIdsStoredOnceAndRemovedOneAtATime)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId element = build.Create(u"Cloud"), plant = build.Create(u"Pump");
    // The second 4 is a repeat, and 0 and -5 are no valid document ids, so 4 and 9 are what gets
    // stored, in the order they came.
    for (LONG id : {4, 9, 4, 0, -5}) main->SetChanged(Obj(element), id);
    EXPECT_EQ(Values(element, u"Changed"), (std::vector<LONG>{4, 9}));
    build.Set(element, u"Changed", CComVariant(LONG(4)), 3); // a repeat written past the rule
    // The values are 4, 9, 4 at this point. Removing takes out the first 4 and the rest move up,
    // so 9, 4 remains and the element still counts as changed for document 4.
    main->SetUnchanged(Obj(element), 4);
    EXPECT_EQ(Values(element, u"Changed"), (std::vector<LONG>{9, 4}));
    EXPECT_TRUE(main->HasChanged(Obj(element), 4));
    EXPECT_FALSE(main->HasChanged(Obj(element), 5));
    // An object of a class without change marks is skipped with S_OK, so callers need not sort
    // elements beforehand.
    EXPECT_EQ(main->SetChanged(Obj(plant), 4), S_OK); // not a drawn element: nothing
    EXPECT_FALSE(main->HasChanged(Obj(plant), 4));

    // Marks are per case.
    main->m_currentCase = 2;
    main->SetChanged(Obj(element), 11);
    EXPECT_TRUE(main->HasChanged(Obj(element), 11));
    main->m_currentCase = 3;
    EXPECT_FALSE(main->HasChanged(Obj(element), 11));

    // The text goes to index 5 in case 3, the case main reads now. The marks made in other cases
    // are not seen, so the search for 4 runs into it.
    build.Set(element, u"Changed", CComVariant(u"x"), 5, 3);
    EXPECT_EQ(Raised([&] { main->HasChanged(Obj(element), 4); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(raisedDesc, u"Cannot coerce attribute to an integer");
}

// The mark belongs to the element that sits directly in the frame, since that is what the change
// listing looks at. From inner the search climbs to part and then to symbol, whose owner is the
// frame.
TEST_F(ChangeMarksTest, ANewPartMarksTheOutermostElementForEveryDocumentOfTheFrame)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId first = Diagram({1}), second = build.Create(u"Diagram");
    objectdb::ObjectId frame = Frame(first);
    // The frame now belongs to two documents, and a change in it concerns both, so symbol gets one
    // mark for each.
    build.Add(frame, u"Documents", second);
    objectdb::ObjectId symbol = Element(frame, u"ObjectSymbol", nullptr);
    objectdb::ObjectId part = build.CreateIn(symbol, u"Fittings", u"ObjectSymbol");
    objectdb::ObjectId inner = build.CreateIn(part, u"Fittings", u"Cloud");
    main->SetNewChanged(Obj(inner));
    EXPECT_EQ(Values(symbol, u"Changed"), (std::vector<LONG>{LONG(first), LONG(second)}));
    EXPECT_TRUE(Values(part, u"Changed").empty());
    EXPECT_TRUE(Values(inner, u"Changed").empty());
}

// The limit counts items looked at, not lines written. An item can use up a place without giving a
// line, so a listing may be shorter than nine lines although more changes exist.
TEST_F(ChangeMarksTest, TheListingTakesNineItemsAndNamesWhatChanged)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId diagram = Diagram({1, 2});
    objectdb::ObjectId frame = Frame(diagram);
    CComBSTR listing(u"stale");
    // Nothing is marked yet, so the listing comes back null, and the old text is gone.
    main->ChangedDiagram(listing, Obj(diagram));
    EXPECT_TRUE(listing.IsNull());

    // A changed connector feature never counts; a changed leader and a hidden label use up items.
    Element(frame, u"ConnectorFeature", u"F", diagram);
    Element(frame, u"Leader", u"L", diagram);
    objectdb::ObjectId hidden = Element(frame, u"LabelSymbol", nullptr, diagram);
    // HiddenOn holds the diagram's own id, so the label is hidden on this diagram and gets no line
    // even though it is marked as changed.
    build.Set(hidden, u"HiddenOn", CComVariant(LONG(diagram)), 1);
    // A label names its template and the objects bound to it.
    objectdb::ObjectId vessel = build.Create(u"ProcessVessel");
    build.Name(vessel, u"V-1");
    objectdb::ObjectId label = Element(frame, u"LabelSymbol", nullptr, diagram);
    // The listing takes Tag from the file name in Display and V-1 from the object bound in the
    // definition for this diagram. Both end up in the line Modified label Tag on V-1.
    build.SetText(label, u"Display", u"C:\\lib\\Tag.sym").Add(label, u"Labels", Definition(u"Tag", diagram, vessel, 0));
    // A representation is named after what it represents.
    objectdb::ObjectId pump = build.Create(u"Pump");
    build.Name(pump, u"P-101");
    objectdb::ObjectId symbol = Element(frame, u"ObjectSymbol", u"S", diagram);
    build.SetObject(symbol, u"Represents", pump);
    Element(frame, u"Cloud", u"unchanged");
    for (int i = 1; i <= 8; ++i) Element(frame, u"Cloud", (u"C" + ToU16(i)).c_str(), diagram);
    // Items of the submitted copy whose source is gone; PreviousId 0 is never one.
    objectdb::ObjectId copy = Element(Frame(diagram, u"SubmittedSchematic"), u"ObjectSymbol", nullptr);
    // No object has the id 999999, so the source of this copied symbol counts as deleted. The
    // changed items use up the limit first, which keeps it out of this listing.
    build.Set(copy, u"PreviousId", CComVariant(LONG(999999)));
    Element(Frame(diagram, u"SubmittedSchematic"), u"Cloud", nullptr);

    main->ChangedDiagram(listing, Obj(diagram));
    // Leader and hidden label take places 1 and 2 without a line, the label and the pump symbol 3
    // and 4, and C1 to C5 places 5 to 9. C6 to C8 and the deleted symbol come too late, so seven
    // lines remain.
    EXPECT_EQ(listing.View(), u"   Modified label Tag on V-1\n"
                              u"   Modified Pump: P-101\n"
                              u"   Modified Cloud: C1\n"
                              u"   Modified Cloud: C2\n"
                              u"   Modified Cloud: C3\n"
                              u"   Modified Cloud: C4\n"
                              u"   Modified Cloud: C5\n");

    // With room left the deleted item follows the changed ones.
    objectdb::ObjectId small = Diagram({1, 2});
    Element(Frame(small), u"Cloud", u"C9", small);
    objectdb::ObjectId gone = Element(Frame(small, u"SubmittedSchematic"), u"ObjectSymbol", nullptr);
    build.Set(gone, u"PreviousId", CComVariant(LONG(999999)));
    objectdb::ObjectId live = Element(Frame(small, u"SubmittedSchematic"), u"Cloud", nullptr);
    // This copy's source still exists, so it is not listed as deleted.
    build.Set(live, u"PreviousId", CComVariant(LONG(pump)));
    main->ChangedDiagram(listing, Obj(small));
    EXPECT_EQ(listing.View(), u"   Modified Cloud: C9\n   Deleted ObjectSymbol with OID = 999999\n");

    EXPECT_EQ(Raised([&] { main->ChangedDiagram(listing, nullptr); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"No Diagram frame passed");
    // A diagram with a submitted frame but no current one raises too: the listing starts from the
    // current frame, and without it there is nothing to compare.
    EXPECT_EQ(Raised([&] { main->ChangedDiagram(listing, Obj(Diagram({2}))); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"The current schematic could not be found");
}

TEST_F(ChangeMarksTest, MessagesOfSingleItems)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId cloud = build.Create(u"Cloud"), pump = build.Create(u"Pump");
    build.Name(cloud, u"C1");
    CComBSTR message;
    struct Row {
        const OLECHAR* kind;
        objectdb::ObjectId element;
        LONG previous;
        const char16_t* text; // null: none
    };
    // The kind is matched without regard to letter case. Deleted needs a previous id other than 0,
    // Modified needs a drawn element, which the pump is not, and an unknown kind such as Moved
    // gives no message.
    const Row rows[] = {{u"deleted", cloud, 12, u"   Deleted Cloud with OID = 12"}, {u"Deleted", cloud, 0, nullptr},
                        {u"MODIFIED", cloud, 0, u"   Modified Cloud: C1"},        {u"Modified", pump, 0, nullptr},
                        {u"Moved", cloud, 0, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        // The same string is used for all rows, so a row without a text also shows that the
        // message of the row before it is cleared.
        main->DiagramChangeMsg(message, row.kind, Obj(row.element), 1, row.previous);
        EXPECT_EQ(message.IsNull(), row.text == nullptr);
        if (row.text) {
            EXPECT_EQ(message.View(), row.text);
        }
    }
    // A changed label without a definition for the document is an error.
    objectdb::ObjectId label = build.Create(u"LabelSymbol");
    // Naming a changed label needs its definition for document 1, and the strict lookup raises
    // when there is none, so the message is not simply left empty.
    EXPECT_EQ(Raised([&] { main->DiagramChangeMsg(message, u"Modified", Obj(label), 1, 0); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"A label definition could not be found for this label");
}

} // namespace
