// Property bags: a diagram's bag is each client's own working state, in memory for its session;
// other objects' bags are the plant's, shared and saved.

#include <cstdio>
#include "fixture.h"
#include "objectdb/plantfile.h"
#include "scratchpath.h"

namespace objectdb::test {
namespace {

class BagTest : public DatabaseTest {
protected:
    ~BagTest() override
    {
        for (const char* suffix : {"", "-journal", ".new", ".lock"}) std::remove((path + suffix).c_str());
    }
    ComPtr<LMPropertyBag> Bag(ObjectId id)
    {
        ComPtr<LMPropertyBag> bag;
        EXPECT_EQ(Obj(id)->GetPropertyBag(&bag), S_OK);
        return bag;
    }
    /// The entry as the client sees it: its integer, or -1 when there is none.
    LONG Read(const char16_t* client, ObjectId id, const char16_t* key)
    {
        store().SetCurrentClient(client);
        CComVariant value;
        return Bag(id)->Read(CComVariant(key), &value) == S_OK ? value.lVal : -1;
    }
    void Write(const char16_t* client, ObjectId id, const char16_t* key, LONG value)
    {
        store().SetCurrentClient(client);
        EXPECT_EQ(Bag(id)->Write(CComVariant(key), CComVariant(value)), S_OK);
    }

    std::string path = ScratchPath("bag", ".db").string();
};

TEST_F(BagTest, ADiagramsBagIsEachClientsOwnAndAPlantObjectsIsShared)
{
    Write(u"alice", d.diagram, u"TotalCount", 6);
    Write(u"bob", d.diagram, u"TotalCount", 16);
    Write(u"alice", d.item1, u"Dismiss", 1);
    EXPECT_EQ(Read(u"alice", d.diagram, u"TotalCount"), 6);
    EXPECT_EQ(Read(u"bob", d.diagram, u"TotalCount"), 16);
    EXPECT_EQ(Read(u"carol", d.diagram, u"TotalCount"), -1);
    EXPECT_EQ(Read(u"bob", d.item1, u"Dismiss"), 1);

    // bob empties his bag of the diagram: alice's stays; a plant object's bag empties for all.
    store().SetCurrentClient(u"bob");
    EXPECT_EQ(Obj(d.diagram)->ClearPropertyBag(), S_OK);
    EXPECT_EQ(Obj(d.item1)->ClearPropertyBag(), S_OK);
    EXPECT_EQ(Read(u"bob", d.diagram, u"TotalCount"), -1);
    EXPECT_EQ(Read(u"alice", d.diagram, u"TotalCount"), 6);
    EXPECT_EQ(Read(u"alice", d.item1, u"Dismiss"), -1);

    // A client's session ends: its working bags go, the others' stay.
    Write(u"bob", d.diagram, u"InitialCount", 10);
    store().EndClientSession(u"alice");
    EXPECT_EQ(Read(u"alice", d.diagram, u"TotalCount"), -1);
    EXPECT_EQ(Read(u"bob", d.diagram, u"InitialCount"), 10);
}

// A program that does not view the diagram (a package import) leaves its entries for the clients
// viewing it too; a viewer's entries stay its own.
TEST_F(BagTest, AWriteOfAClientThatDoesNotViewTheDiagramReachesItsViewers)
{
    store().SetCurrentClient(u"alice");
    ASSERT_EQ(Obj(d.diagram)->AddUser(2, CComVariant(u"1")), S_OK);
    Write(u"carol", d.diagram, u"InitialCount", 11);
    Write(u"alice", d.diagram, u"TotalCount", 5);
    EXPECT_EQ(Read(u"carol", d.diagram, u"InitialCount"), 11);
    EXPECT_EQ(Read(u"alice", d.diagram, u"InitialCount"), 11);
    EXPECT_EQ(Read(u"bob", d.diagram, u"InitialCount"), -1);
    EXPECT_EQ(Read(u"carol", d.diagram, u"TotalCount"), -1);

    // WriteOwn keeps a non-viewer's entry (a copy's marker) to itself.
    store().SetCurrentClient(u"carol");
    EXPECT_EQ(Bag(d.diagram)->WriteOwn(CComVariant(u"LabelIDs"), CComVariant(LONG{4})), S_OK);
    EXPECT_EQ(Read(u"carol", d.diagram, u"LabelIDs"), 4);
    EXPECT_EQ(Read(u"alice", d.diagram, u"LabelIDs"), -1);
}

// A request that fails leaves the client's working bag as it found it, written or cleared.
TEST_F(BagTest, ARollbackPutsTheClientsWorkingBagBack)
{
    Write(u"alice", d.diagram, u"TotalCount", 6);
    Write(u"bob", d.diagram, u"TotalCount", 16);
    store().SetCurrentClient(u"alice");
    Store::Savepoint mark = store().Mark();
    Write(u"alice", d.diagram, u"TotalCount", 7);
    Write(u"alice", d.diagram, u"InitialCount", 3);
    EXPECT_EQ(Obj(d.diagram)->ClearPropertyBag(), S_OK);
    Write(u"alice", d.diagram, u"LabelIDs", 1);
    store().RollbackTo(mark);
    store().Release(mark);
    EXPECT_EQ(Read(u"alice", d.diagram, u"TotalCount"), 6);
    EXPECT_EQ(Read(u"alice", d.diagram, u"InitialCount"), -1);
    EXPECT_EQ(Read(u"alice", d.diagram, u"LabelIDs"), -1);
    EXPECT_EQ(Read(u"bob", d.diagram, u"TotalCount"), 16);
}

// Working bags are neither saved nor loaded: a write marks nothing for a save, and the rows an
// earlier build saved in a diagram's bag are passed over, while a plant object's come back.
TEST_F(BagTest, AWorkingBagIsNeitherSavedNorLoaded)
{
    store().MarkSaved();
    Write(u"alice", d.diagram, u"TotalCount", 6);
    EXPECT_EQ(store().ChangedObjects().count(d.diagram), 0u);
    Write(u"alice", d.item1, u"Dismiss", 1);
    EXPECT_EQ(store().ChangedObjects().count(d.item1), 1u);

    store().Find(d.diagram)->bag[u"InitialCount"] = CComVariant(LONG{10}); // as an earlier build kept it
    std::u16string problem;
    ASSERT_TRUE(PlantFile::SaveAll(path, store(), problem)) << ToUtf8(problem);
    auto loaded = Database::CreateDefault();
    ASSERT_TRUE(PlantFile::Load(path, loaded->GetStore(), problem)) << ToUtf8(problem);
    EXPECT_TRUE(loaded->GetStore().Find(d.diagram)->bag.empty());
    for (const char16_t* client : {u"", u"alice"}) {
        loaded->GetStore().SetCurrentClient(client);
        EXPECT_TRUE(loaded->GetStore().BagOf(*loaded->GetStore().Find(d.diagram)).empty());
    }
    const BagEntries& kept = loaded->GetStore().Find(d.item1)->bag;
    ASSERT_EQ(kept.count(u"Dismiss"), 1u);
    EXPECT_EQ(kept.at(u"Dismiss").lVal, 1);
}

} // namespace
} // namespace objectdb::test
