// Relation removal: taking objects and values out of attributes, and comparing words.
#include "topology/relationremoval.h"

#include <string>
#include <vector>

#include "attributeaccess.h"
#include "topology/connectorends.h"
#include "topologyfixture.h"

namespace {

using objectdb::ObjectId;

TEST(EqualNoCase, AnAbsentTextEqualsOnlyAnAbsentText)
{
    struct Row {
        const OLECHAR* a;
        const OLECHAR* b;
        bool equal;
    };
    // Null and empty text are kept apart: each equals only itself. The last pair differs only in
    // length, so a comparison that stopped at the end of the shorter text would wrongly pass it as
    // equal.
    const Row rows[] = {
        {nullptr, nullptr, true},   {nullptr, u"", false},      {u"", nullptr, false},     {u"", u"", true},
        {u"Start", u"START", true}, {u"start", u"Start", true}, {u"Start", u"End", false}, {u"Start", u"Star", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(EqualNoCase(row.a, row.b), row.equal) << (row.a ? "a" : "null") << (row.b ? " b" : " null");
}

TEST(ConnectorEndNames, FollowThePartnersEndInAnyCase)
{
    struct Row {
        const OLECHAR* partnerEnd;
        const ConnectorEndNames* names;
    };
    // Only "Start", in any case, selects kFreeAtStart; an empty or null end falls to kFreeAtEnd
    // just as "End" does.
    const Row rows[] = {
        {u"Start", &kFreeAtStart}, {u"start", &kFreeAtStart}, {u"END", &kFreeAtEnd},
        {u"End", &kFreeAtEnd},     {u"", &kFreeAtEnd},        {nullptr, &kFreeAtEnd},
    };
    // Addresses are compared, so EndNamesOf has to return a reference to the shared constant; an
    // equal copy would fail here.
    for (const Row& row : rows) EXPECT_EQ(&EndNamesOf(row.partnerEnd), row.names);
    // Wrapping in std::u16string compares the characters; the bare pointers would compare
    // addresses.
    EXPECT_EQ(std::u16string(kFreeAtStart.terminatedPipes), u"TerminatedPipes_From");
    EXPECT_EQ(std::u16string(kFreeAtEnd.attachedEnd), u"Start");
}

class RelationRemovalTest : public TopologyTest {};

TEST_F(RelationRemovalTest, RemoveAttributeValueAtClosesTheGap)
{
    objectdb::Builder build = Build();
    ObjectId connector = build.Create(u"Connector");
    ObjectId first = build.Create(u"DrawingConnector");
    ObjectId second = build.Create(u"DrawingConnector");
    build.Add(connector, u"LinkedDrawingConnector", first).Add(connector, u"LinkedDrawingConnector", second);
    ComPtr<LMAttribute> linked;
    GetAttributeObject(Obj(connector), u"LinkedDrawingConnector", linked);

    // Positions count from 1. Taking out 1 drops first, and second moves from 2 to 1; linked was
    // fetched before the removal and has to show the change.
    RemoveAttributeValueAt(linked, 1);
    EXPECT_EQ(GetAttributeValueCount(linked), 1);
    EXPECT_EQ(GetObjectId(GetAttributeObjectAtPtr(linked, 1)), second);
    // A null attribute raises an error instead of being passed over.
    EXPECT_EQ(Raised([&] { RemoveAttributeValueAt(nullptr, 1); }), E_POINTER);
}

TEST_F(RelationRemovalTest, RemoveFromObjectAttributeTakesOneObjectOut)
{
    objectdb::Builder build = Build();
    ObjectId system = build.Create(u"PipingSystem");
    ObjectId kept = build.Create(u"Equipment");
    ObjectId taken = build.Create(u"Equipment");
    ObjectId segment = build.Create(u"PipeSegment");
    ObjectId pipe = build.Create(u"Pipe");
    // The object to take out is added ahead of the one to keep, so the repeated call below finds
    // kept in first place and must not remove it by position.
    build.Add(system, u"Terminators", taken)
        .Add(system, u"Terminators", kept)
        .SetObject(segment, u"PipeReference", pipe);

    RemoveFromObjectAttribute(Obj(system), u"Terminators", Obj(taken));
    RemoveFromObjectAttribute(Obj(system), u"Terminators", Obj(taken)); // no longer there: nothing
    // PipeReference holds a single object, not a list; the same call has to empty it, which HeldId
    // reads as 0.
    RemoveFromObjectAttribute(Obj(segment), u"PipeReference", Obj(pipe));
    EXPECT_EQ(Ids(system, u"Terminators"), std::vector<LONG>{kept});
    EXPECT_EQ(HeldId(segment, u"PipeReference"), 0);
    EXPECT_EQ(Ids(pipe, u"Segments"), std::vector<LONG>{}) << "the relation's other side follows";
    // An object that is not in the attribute is ignored, but an attribute that does not exist
    // raises E_POINTER.
    EXPECT_EQ(Raised([&] { RemoveFromObjectAttribute(Obj(system), u"NoSuchAttribute", Obj(kept)); }), E_POINTER);
}

} // namespace
