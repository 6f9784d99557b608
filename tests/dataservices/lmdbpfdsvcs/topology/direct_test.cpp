// Flow direction: setting, clearing and reversing the direction of a connection drawn by two
// connectors with arrows, matching a client's FlowDirection, and the claim rule.
#include "topology/direct.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "topologyfixture.h"

namespace {

using objectdb::ObjectId;
using Arrows = std::vector<std::u16string>;

/// The two Orientations, short, so that the tables keep a row per line.
constexpr const char16_t* P = u"Positive";
// An arrow has one of these two words or no Orientation at all, which the helpers write as an
// empty string. "Negative" sorts before "Positive", so a sorted pair reads {N, P}.
constexpr const char16_t* N = u"Negative";

/// A connector as a row gives it: its Direction (null: none) and its arrows' Orientations.
struct ConnectorState {
    // Null leaves the attribute unwritten, while an empty string is written as an empty Direction.
    // The two are different cases, and ANewConnectorTakesTheDirectionItsConnectionShows depends on
    // that.
    const char16_t* direction;
    Arrows arrows;
};

/// The end link's direction for the start link's.
const char16_t* EndFor(const char16_t* start)
{
    // An undirected start link goes with an undirected end link, so null passes through and
    // callers can hand over a row's value unchecked.
    if (!start) return nullptr;
    std::u16string_view d(start);
    // Only the exact spellings "Out" and "In" swap. Everything else is returned as given, so
    // "Both" at the start means "Both" at the end.
    return d == u"Out" ? u"In" : d == u"In" ? u"Out" : start;
}

// Sets up a connection drawn by two connectors, runs one Direct operation on it in a request, and
// reads back links, connectors and arrows. Draw builds the starting state through the builder, Run
// supplies a Direct to the operation, and ExpectDirected and ArrowsOf compare the result. The
// operations are given connector a or the connection, so what is found on connector b shows
// whether the change spread through the connection. Where a case number matters, the same one has
// to go to Draw and to the reading helpers.
class DirectTest : public TopologyTest {
protected:
    struct Drawing {
        ObjectId diagram, schematic, connection, startLink, endLink, a, b;
    };

    /// Connection "P-1" with its two links directed as connector a is, drawn by a and b on one
    /// diagram; values written at the case.
    Drawing Draw(const ConnectorState& a, const ConnectorState& b, LONG caseId = -1)
    {
        objectdb::Builder build = Build();
        Drawing d{};
        d.diagram = build.Create(u"Diagram");
        d.schematic = build.Create(u"Schematic");
        build.SetObject(d.diagram, u"CurrentSchematic", d.schematic);
        d.connection = build.Create(u"Connection");
        build.Name(d.connection, u"P-1");
        d.startLink = build.CreateIn(d.connection, u"StartLink", u"ConnectionLink");
        d.endLink = build.CreateIn(d.connection, u"EndLink", u"ConnectionLink");
        // Only a's direction reaches the links. With a undirected and b "Both", the links stay
        // undirected and the connection's direction shows on b alone.
        if (a.direction) {
            build.SetText(d.startLink, u"Direction", a.direction, caseId);
            build.SetText(d.endLink, u"Direction", EndFor(a.direction), caseId);
        }
        d.a = AddConnector(d.schematic, d.connection, a, caseId);
        d.b = AddConnector(d.schematic, d.connection, b, caseId);
        return d;
    }

    // Passing 0 as the connection gives a connector that represents nothing, for cases where only
    // its own Direction matters.
    ObjectId AddConnector(ObjectId schematic, ObjectId connection, const ConnectorState& state, LONG caseId = -1)
    {
        objectdb::Builder build = Build();
        ObjectId connector = build.CreateIn(schematic, u"DrawnElements", u"Connector");
        if (connection) build.SetObject(connector, u"Represents", connection);
        if (state.direction) build.SetText(connector, u"Direction", state.direction, caseId);
        for (const std::u16string& orientation : state.arrows) {
            ObjectId arrow = build.CreateIn(connector, u"Arrows", u"Arrow");
            // An empty string still creates the arrow but leaves it without an Orientation;
            // ArrowsOf reads such an arrow back as an empty string, so it is still counted.
            if (!orientation.empty()) build.SetText(arrow, u"Orientation", orientation, caseId);
        }
        return connector;
    }

    /// The Orientations of the connector's arrows, sorted ("" for none).
    Arrows ArrowsOf(ObjectId connector, LONG caseId = -1)
    {
        PointerArray<LMObject> arrows;
        GetObjectListAttribute(arrows, Obj(connector), u"Arrows", true);
        Arrows orientations;
        for (LONG i = 0; i < arrows.Count(); ++i)
            orientations.push_back(Value(GetObjectId(arrows[i]), u"Orientation", caseId).value_or(u""));
        // Sorting takes the order in which arrows are stored out of the comparison, so an expected
        // list must be sorted too, either through Sorted or by writing it that way, such as {N, N,
        // P, P}.
        std::sort(orientations.begin(), orientations.end());
        return orientations;
    }

    /// The direction the links and both connectors show (links start, end; connectors a, b).
    void ExpectDirected(const Drawing& d, const char16_t* start, LONG caseId = -1)
    {
        // Null stands for an absent value, not an empty one: a Direction left behind as an empty
        // string fails the comparison with nullopt.
        auto expected = [](const char16_t* text) { return text ? std::optional<std::u16string>(text) : std::nullopt; };
        EXPECT_EQ(Value(d.startLink, u"Direction", caseId), expected(start));
        EXPECT_EQ(Value(d.endLink, u"Direction", caseId), expected(EndFor(start)));
        // Both connectors are expected to show the start link's word; only the end link shows the
        // opposite. For "Out" that is Out on the start link, a and b, and In on the end link.
        EXPECT_EQ(Value(d.a, u"Direction", caseId), expected(start));
        EXPECT_EQ(Value(d.b, u"Direction", caseId), expected(start));
    }

    // The Direct is created inside the request and lives for one operation, so no state of it
    // carries over to the next Run.
    HRESULT Run(const std::function<HRESULT(Direct&)>& operation)
    {
        return RunAs([&] {
            Direct direct(main.Get());
            return operation(direct);
        });
    }
};

Arrows Sorted(Arrows arrows)
{
    std::sort(arrows.begin(), arrows.end());
    return arrows;
}

// Each operation from each state, on connector a of a connection that b draws too.
TEST_F(DirectTest, OperationsLeaveTheConnectionItsConnectorsAndArrowsInOneState)
{
    struct Row {
        const char* name;
        const char16_t* word; ///< SetDirection's word; null: ClearDirection
        ConnectorState a, b;
        // ExpectDirected derives the end link's word from this one; null means that no link or
        // connector has a Direction left.
        const char16_t* after; ///< the start link's direction afterwards
        Arrows aArrows, bArrows;
        // Whether main reports the connector as changed on the diagram. This does not simply
        // follow the stored values: "out, undirected" writes a Direction and marks nothing, while
        // "both, both" marks a although its values stay the same.
        bool aMarked, bMarked;
    };
    // Going one way leaves a single arrow where there were both kinds: {N, P, N} becomes {P}, not
    // three turned arrows. Going both ways leaves a's arrows alone and gives each of b's one-way
    // arrows an opposite copy, so {P, P} becomes {N, N, P, P}; a connector already "Both" gets no
    // copies. Connectors without arrows are given none.
    const Row rows[] = {
        {"out, forward", u"out", {u"Out", {P}}, {u"Out", {P, P}}, u"Out", {P}, {P, P}, false, false},
        {"out, backward", u"Out", {u"In", {N}}, {u"In", {N}}, u"Out", {P}, {P}, true, true},
        {"out, both", u"OUT", {u"Both", {P, N}}, {u"Both", {N, P, N}}, u"Out", {P}, {P}, true, true},
        {"out, undirected", u"out", {nullptr, {}}, {nullptr, {}}, u"Out", {}, {}, false, false},
        {"in, forward", u"in", {u"Out", {P}}, {u"Out", {P, P}}, u"In", {N}, {N, N}, true, true},
        {"in, backward", u"In", {u"In", {N}}, {u"In", {N}}, u"In", {N}, {N}, false, false},
        {"in, both", u"IN", {u"Both", {P, N}}, {u"Both", {P, N}}, u"In", {N}, {N}, true, true},
        {"in, out and both", u"In", {u"Out", {P}}, {u"Both", {P, N}}, u"In", {N}, {N}, true, true},
        {"in, undirected", u"in", {nullptr, {}}, {nullptr, {}}, u"In", {}, {}, false, false},
        {"both, forward", u"both", {u"Out", {P}}, {u"Out", {P, P}}, u"Both", {P}, {N, N, P, P}, true, false},
        {"both, backward", u"Both", {u"In", {N}}, {u"In", {N}}, u"Both", {N}, {N, P}, true, false},
        {"both, both: no copies", u"BOTH", {u"Both", {P, N}}, {u"Both", {P, N}}, u"Both", {N, P}, {N, P}, true, false},
        {"both, undirected", u"both", {nullptr, {}}, {nullptr, {}}, u"Both", {}, {}, false, false},
        {"clear forward", nullptr, {u"Out", {P}}, {u"Out", {P, P}}, nullptr, {}, {}, false, false},
        {"clear six arrows", nullptr, {u"Both", {P, N, P}}, {u"Both", {N, P, N}}, nullptr, {}, {}, false, false},
        {"clear undirected", nullptr, {nullptr, {}}, {nullptr, {}}, nullptr, {}, {}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a drawing of its own, so rows can be added or reordered without affecting
        // one another.
        Drawing d = Draw(row.a, row.b);
        ASSERT_EQ(Run([&](Direct& direct) {
                      return row.word ? direct.SetDirection(Obj(d.a), row.word) : direct.ClearDirection(Obj(d.a));
                  }),
                  S_OK)
            << Why();
        ExpectDirected(d, row.after);
        EXPECT_EQ(ArrowsOf(d.a), Sorted(row.aArrows));
        EXPECT_EQ(ArrowsOf(d.b), Sorted(row.bArrows));
        EXPECT_EQ(main->HasChanged(Obj(d.a), d.diagram), row.aMarked);
        EXPECT_EQ(main->HasChanged(Obj(d.b), d.diagram), row.bMarked);
    }
}

TEST_F(DirectTest, AWordThatIsNoDirectionChangesNothing)
{
    // The null needs the cast, because a bare nullptr has a different type from the literals and
    // the list's element type could not be deduced.
    for (const char16_t* word : {u"", u"Up", static_cast<const char16_t*>(nullptr)}) {
        Drawing d = Draw({u"Out", {P}}, {u"Out", {P}});
        EXPECT_EQ(Run([&](Direct& direct) { return direct.SetDirection(Obj(d.a), word); }), S_OK);
        ExpectDirected(d, u"Out");
        EXPECT_EQ(ArrowsOf(d.a), Arrows{P});
    }
    // With no connection to direct, the call succeeds and does not write the connector's own
    // Direction either.
    ObjectId lone = AddConnector(Build().Create(u"Schematic"), 0, {nullptr, {}});
    EXPECT_EQ(Run([&](Direct& direct) { return direct.SetDirection(Obj(lone), u"In"); }), S_OK)
        << "a connector that represents nothing";
    EXPECT_EQ(Value(lone, u"Direction"), std::nullopt);
}

TEST_F(DirectTest, AConnectionWithoutEndLinkHasItsStartLinkDirected)
{
    Drawing d = Draw({nullptr, {}}, {nullptr, {}});
    // Draw creates both links, so the end link is deleted afterwards, in a request of its own.
    ASSERT_EQ(RunAs([&] { return Obj(d.endLink)->Delete(); }), S_OK);
    EXPECT_EQ(Run([&](Direct& direct) { return direct.DirectConnection(Obj(d.connection), u"out"); }), S_OK);
    EXPECT_EQ(Value(d.startLink, u"Direction"), u"Out");
}

TEST_F(DirectTest, AConnectorOverAStoredWordThatIsNoDirectionIsReportedPerOrientedArrowAndFails)
{
    // Connector a is already "Out" and has no arrows, so the reports come from b. Two of its three
    // arrows have an Orientation, which makes two reports; the third adds none.
    Drawing d = Draw({u"Out", {}}, {u"Sideways", {P, N, u""}});
    EXPECT_EQ(Run([&](Direct& direct) { return direct.SetDirection(Obj(d.a), u"out"); }), E_FAIL);
    EXPECT_EQ(LastDesc(), u"Unable to set the connector's direction to Out");
    EXPECT_EQ(Reports(), std::vector<std::u16string>(2, u"Unable to set the connector's direction to Out"));
    EXPECT_EQ(Value(d.b, u"Direction"), u"Out") << "the Direction is written nonetheless";
    // The failure does not roll back b's new Direction, but all three arrows keep what they had.
    EXPECT_EQ(ArrowsOf(d.b), Sorted({u"", N, P}));
}

TEST_F(DirectTest, ReversingTurnsBothLinksAndNeitherConnectorNorArrow)
{
    Drawing d = Draw({u"Out", {P}}, {u"Out", {P}});
    ASSERT_EQ(Run([&](Direct& direct) { return direct.ReDirectConnection(Obj(d.connection)); }), S_OK);
    EXPECT_EQ(Value(d.startLink, u"Direction"), u"In");
    EXPECT_EQ(Value(d.endLink, u"Direction"), u"Out");
    EXPECT_EQ(Value(d.a, u"Direction"), u"Out");
    EXPECT_EQ(ArrowsOf(d.a), Arrows{P});

    // Swapping has no meaning for "Both", so the call fails and leaves the links as they were.
    Drawing both = Draw({u"Both", {}}, {u"Both", {}});
    EXPECT_EQ(Run([&](Direct& direct) { return direct.ReDirectConnection(Obj(both.connection)); }), E_FAIL);
    EXPECT_EQ(LastDesc(), u"Either this is bi-directional or there is no direction currently available");
    ExpectDirected(both, u"Both");

    // Despite the wording of the message above, a connection with no direction is not an error:
    // the call returns S_OK and writes nothing.
    Drawing none = Draw({nullptr, {}}, {nullptr, {}});
    EXPECT_EQ(Run([&](Direct& direct) { return direct.ReDirectConnection(Obj(none.connection)); }), S_OK);
    ExpectDirected(none, nullptr);
}

TEST_F(DirectTest, TheClientsFlowDirectionIsAppliedWhenItDiffersFromTheConnectors)
{
    struct Row {
        const char16_t* stored;
        const char16_t* flow;
        const char16_t* after;
        Arrows arrows;
    };
    // Normal stands for Out, Reverse for In and Bidirectional for Both, in upper or lower case;
    // Unspecified clears the direction and its arrows. An unknown word such as "Sideways" succeeds
    // without a change.
    const Row rows[] = {
        {u"Out", u"Normal", u"Out", {P}},        {u"Out", u"reverse", u"In", {N}},
        {u"In", u"Bidirectional", u"Both", {N}}, {u"Out", u"Unspecified", nullptr, {}},
        {nullptr, u"Unspecified", nullptr, {}},  {nullptr, u"NORMAL", u"Out", {}},
        {u"Out", u"Sideways", u"Out", {P}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.flow));
        // Connector a gets one arrow that agrees with its stored direction: N for "In", P for
        // "Out", none when undirected. Connector b has no arrows, so going both ways adds no copy
        // anywhere.
        Drawing d = Draw({row.stored, row.stored ? Arrows{std::u16string_view(row.stored) == u"In" ? N : P} : Arrows{}},
                         {row.stored, {}});
        ASSERT_EQ(
            Run([&](Direct& direct) { return direct.MatchConnectorDirection(Obj(d.a), row.flow, VARIANT_FALSE); }),
            S_OK);
        ExpectDirected(d, row.after);
        EXPECT_EQ(ArrowsOf(d.a), row.arrows);
    }
}

TEST_F(DirectTest, ANewConnectorTakesTheDirectionItsConnectionShows)
{
    struct Row {
        const char* name;
        std::optional<ConnectorState> other;
        const char16_t* after; ///< the new connector's Direction
    };
    // The client asks for Reverse in every row. A Direction on the other connector takes
    // precedence, so "Both" wins over "In". Without one, or without another connector, Reverse
    // applies and gives "In". An empty Direction counts as present, so the new connector ends up
    // with none.
    const Row rows[] = {
        {"other both ways", ConnectorState{u"Both", {P, N}}, u"Both"},
        {"other without Direction", ConnectorState{nullptr, {}}, u"In"},
        {"no other connector", std::nullopt, u"In"},
        {"other with an empty Direction", ConnectorState{u"", {}}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Drawing d = Draw({nullptr, {}}, row.other.value_or(ConnectorState{nullptr, {}}));
        // Draw always makes a second connector, so the row without one has to remove it before the
        // operation runs.
        if (!row.other) {
            ASSERT_EQ(RunAs([&] { return Obj(d.b)->Delete(); }), S_OK);
        }
        ASSERT_EQ(
            Run([&](Direct& direct) { return direct.MatchConnectorDirection(Obj(d.a), u"Reverse", VARIANT_TRUE); }),
            S_OK)
            << Why();
        EXPECT_EQ(Value(d.a, u"Direction"), row.after ? std::optional<std::u16string>(row.after) : std::nullopt);
    }
}

TEST_F(DirectTest, CheckForUpdateTellsWhetherTheFlowDirectionDiffers)
{
    struct Row {
        const char16_t* stored;
        const char16_t* flow;
        bool update;
    };
    // A missing and an empty Direction both agree with Unspecified, and case is ignored on both
    // sides: a stored "in" matches "REVERSE".
    const Row rows[] = {
        {nullptr, u"Unspecified", false}, {u"", u"unspecified", false},       {u"Out", u"Normal", false},
        {u"in", u"REVERSE", false},       {u"Both", u"Bidirectional", false}, {u"Out", u"Reverse", true},
        {nullptr, u"Normal", true},       {u"In", u"Unspecified", true},      {u"Both", u"Normal", true},
    };
    for (const Row& row : rows) {
        ObjectId connector = AddConnector(Build().Create(u"Schematic"), 0, {row.stored, {}});
        // No request surrounds this call, so the comparison has to work without a session, which
        // CheckForDirection does not.
        Direct direct(main.Get());
        EXPECT_EQ(direct.CheckForUpdate(Obj(connector), row.flow), row.update)
            << (row.stored ? "stored" : "none") << " " << row.update;
    }
}

// Main's current case qualifies every Direction and Orientation, reads and unsets included, so a
// direction written in a case is seen and cleared there.
TEST_F(DirectTest, DirectionsOfTheCurrentCaseAreReadAndClearedInIt)
{
    main->m_currentCase = 0;
    // The 0 matches m_currentCase and must be repeated in the checks below, since the helpers
    // otherwise use -1.
    Drawing d = Draw({u"Out", {P}}, {u"Out", {P}}, 0);
    ASSERT_EQ(
        Run([&](Direct& direct) { return direct.MatchConnectorDirection(Obj(d.a), u"Unspecified", VARIANT_FALSE); }),
        S_OK);
    ExpectDirected(d, nullptr, 0);
    // The operation was given a, so this also shows that clearing reaches the other connector's
    // arrows within the case.
    EXPECT_EQ(ArrowsOf(d.b, 0), Arrows{});
}

TEST_F(DirectTest, AConnectionIsDirectedOnlyWhereTheProjectLetsTheSession)
{
    struct Row {
        LONG level, asBuilt;
        bool claimed;
        HRESULT hr;
    };
    // Level 0 needs no claim. Level 1 needs one only when as-built is set: {1, 0} passes unclaimed
    // and {1, 1} does not. Level 2 needs one even with as-built at 0.
    const Row rows[] = {
        {0, 0, false, S_OK},   {1, 0, false, S_OK}, {1, 1, false, E_FAIL}, {1, 1, true, S_OK},
        {2, 0, false, E_FAIL}, {2, 0, true, S_OK},  {3, 1, false, E_FAIL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "level " << row.level << " as-built " << row.asBuilt << " claimed "
                                        << row.claimed);
        // Rows with the same level and as-built share a client id and declare it again with equal
        // values. The claim is set on the row's new connection, so it does not carry over.
        std::u16string client = u"c" + ToU16(row.level) + u"-" + ToU16(row.asBuilt);
        lmhost::ClientInfo info;
        info.id = client;
        info.projectLevel = row.level;
        info.projectAsBuilt = row.asBuilt;
        host->DeclareClient(info);
        Drawing d = Draw({u"Out", {P}}, {u"Out", {}});
        if (row.claimed) host->Store().SetClaimStatus(d.connection, 1);
        // Starts at -1 so that a callback that never ran cannot pass for one that closed its
        // bracket.
        int bracketsLeft = -1;
        // RunAs is called directly because Run takes no client, and the open operations are
        // counted before the request ends.
        HRESULT hr = RunAs(
            [&] {
                Direct direct(main.Get());
                HRESULT result = direct.MatchConnectorDirection(Obj(d.a), u"Reverse", VARIANT_FALSE);
                bracketsLeft = host->OpenOperations();
                return result;
            },
            client);
        EXPECT_EQ(hr, row.hr);
        EXPECT_EQ(bracketsLeft, 0) << "the operation's bracket closes on every way out";
        // Reverse turns "Out" into "In" when allowed. A refusal must leave links and connectors
        // all at "Out", with no part of the change written.
        ExpectDirected(d, row.hr == S_OK ? u"In" : u"Out");
        if (FAILED(row.hr)) {
            EXPECT_EQ(LastDesc(), u"Write access denied, connection P-1 is not claimed for the project");
        }
    }
}

TEST_F(DirectTest, OnlyAConnectionInASessionCanBeDirected)
{
    Drawing d = Draw({nullptr, {}}, {nullptr, {}});
    // CheckForDirection expects the connection itself; a connector that represents one is still
    // refused.
    EXPECT_EQ(Run([&](Direct& direct) { return direct.CheckForDirection(Obj(d.a)); }), E_FAIL);
    EXPECT_EQ(LastDesc(), u"Attempting to direct a non stream");
    EXPECT_EQ(Run([&](Direct& direct) { return direct.CheckForDirection(nullptr); }), E_FAIL);
    EXPECT_EQ(LastDesc(), u"Direct::CheckForDirection\nNo connection item passed\n");

    // Built and called outside Run on purpose: the connection is valid, so the missing session is
    // the only reason left to fail.
    Direct direct(main.Get());
    EXPECT_EQ(direct.CheckForDirection(Obj(d.connection)), E_FAIL) << "outside a request there is no session";
    EXPECT_EQ(FirstDesc(TakeThreadDescription()), u"No current session?");
}

} // namespace
