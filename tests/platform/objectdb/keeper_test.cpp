// A store's keeper: told of the objects whose watched attributes changed, by any path, once the
// outermost bracket closes; a rolled-back change is not told; one that does not settle within
// its rounds fails the call.
#include <memory>
#include "com/errorinfo.h"
#include "fixture.h"
#include "stubrules.h"

namespace objectdb::test {
namespace {

/// Watches a connector's "Represents" and records each settle's noted objects.
struct RecordingKeeper : Keeper {
    std::vector<std::vector<ObjectId>> settled;
    std::vector<std::u16string> Kept() const override { return {lmtest::kStubbedRule}; }
    void Settle(Store&, const std::vector<ObjectId>& noted) override { settled.push_back(noted); }
};

class KeeperTest : public DatabaseTest {
protected:
    KeeperTest()
    {
        lmtest::BindStubRules(db->Library(), u"Connector", u"Represents");
        store().SetKeeper(keeper);
    }
    ~KeeperTest() override { store().SetKeeper(nullptr); }
    HRESULT Represent(ObjectId drawn, ObjectId item)
    {
        return store().PutValue(drawn, store().Find(drawn)->cls->FindSlot(u"Represents"), LM_CASE_BASE, 1, Slot::Object(item));
    }
    std::shared_ptr<RecordingKeeper> keeper = std::make_shared<RecordingKeeper>();
};

TEST_F(KeeperTest, AWatchedChangeByAnyPathIsToldOnceTheBracketCloses)
{
    const ObjectId other = build.Create(u"PFDConnection");
    store().BeginOperation();
    ASSERT_EQ(Represent(d.connector, other), S_OK);
    ASSERT_EQ(Represent(d.symbol1, d.item2), S_OK); // watched on connectors only
    EXPECT_TRUE(keeper->settled.empty()) << "nothing is told while the bracket is open";
    store().EndOperation();
    ASSERT_EQ(keeper->settled.size(), 1u);
    EXPECT_EQ(keeper->settled[0], std::vector<ObjectId>{d.connector});
    // The stream deleted: the connector's value leaves, which is a change of it too.
    store().BeginOperation();
    ASSERT_EQ(Obj(other)->Delete(), S_OK);
    store().EndOperation();
    ASSERT_EQ(keeper->settled.size(), 2u);
    EXPECT_EQ(keeper->settled[1], std::vector<ObjectId>{d.connector});
}

TEST_F(KeeperTest, ARolledBackChangeIsNotTold)
{
    const Store::Savepoint mark = store().Mark();
    store().BeginOperation();
    ASSERT_EQ(Represent(d.connector, build.Create(u"PFDConnection")), S_OK);
    store().RollbackTo(mark);
    store().EndOperation();
    store().Release(mark);
    EXPECT_TRUE(keeper->settled.empty());
}

/// Puts each noted connector on a new stream: its own write notes the connector again, so it
/// never settles.
struct RestlessKeeper : Keeper {
    int rounds = 0;
    std::vector<std::u16string> Kept() const override { return {lmtest::kStubbedRule}; }
    void Settle(Store& store, const std::vector<ObjectId>& noted) override
    {
        ++rounds;
        for (ObjectId id : noted)
            store.PutValue(id, store.Find(id)->cls->FindSlot(u"Represents"), LM_CASE_BASE, 1,
                           Slot::Object(store.CreateObject(*store.Library().FindClass(u"PFDConnection"))));
    }
};

/// A keeper's failure as a call meets it: one bracket that puts the connector on a new stream.
class KeeperFailureTest : public DatabaseTest {
protected:
    KeeperFailureTest() { lmtest::BindStubRules(db->Library(), u"Connector", u"Represents"); }
    void PutConnectorOnNewStream()
    {
        store().BeginOperation();
        ASSERT_EQ(store().PutValue(d.connector, store().Find(d.connector)->cls->FindSlot(u"Represents"), LM_CASE_BASE, 1,
                                   Slot::Object(build.Create(u"PFDConnection"))),
                  S_OK);
        store().EndOperation();
    }
    /// The description of the thread's error object; empty for none.
    static std::u16string ErrorText()
    {
        ComPtr<IErrorInfo> info;
        CComBSTR description;
        if (GetErrorInfo(0, &info) == S_OK) info->GetDescription(&description);
        return std::u16string(description.View());
    }
};

TEST_F(KeeperFailureTest, AKeeperThatDoesNotSettleWithinItsRoundsLeavesAFailureForTheCall)
{
    auto keeper = std::make_shared<RestlessKeeper>();
    store().SetKeeper(keeper);
    EXPECT_EQ(store().TakeKeeperFailure(), S_OK) << "nothing to tell yet";
    PutConnectorOnNewStream();
    store().SetKeeper(nullptr);
    EXPECT_EQ(keeper->rounds, Store::kKeeperRounds);
    ASSERT_EQ(store().TakeKeeperFailure(), E_FAIL);
    EXPECT_EQ(ErrorText(), u"The object model's upkeep did not settle: the object " + ToUtf16(std::to_string(d.connector)) +
                                      u" still changed after 4 rounds");
    EXPECT_EQ(store().TakeKeeperFailure(), S_OK) << "told once";
}

/// Refuses every change it is told of, twice: the first refusal is the call's.
struct RefusingKeeper : Keeper {
    std::vector<std::u16string> Kept() const override { return {lmtest::kStubbedRule}; }
    void Settle(Store& store, const std::vector<ObjectId>& noted) override
    {
        store.RefuseKept(E_INVALIDARG, u"The connector " + ToUtf16(std::to_string(noted.front())) + u" cannot present that");
        store.RefuseKept(E_FAIL, u"a second refusal");
    }
};

TEST_F(KeeperFailureTest, AKeepersRefusalIsTheCallsFailureWithItsOwnCodeAndText)
{
    store().SetKeeper(std::make_shared<RefusingKeeper>());
    PutConnectorOnNewStream();
    store().SetKeeper(nullptr);
    ASSERT_EQ(store().TakeKeeperFailure(), E_INVALIDARG);
    EXPECT_EQ(ErrorText(), u"The connector " + ToUtf16(std::to_string(d.connector)) + u" cannot present that");
    EXPECT_EQ(store().TakeKeeperFailure(), S_OK) << "told once";
}

} // namespace
} // namespace objectdb::test
