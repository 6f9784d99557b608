// Transactions of the store: every kind of write, made in a transaction and rolled back, leaves
// the store as it was (its dump: values, holes, metadata, owners, referrers, triggers and their
// index, plain fields, change log); committed, it stays. Ids issued stay issued, unless the
// rollback takes them back for a replay.
#include <functional>
#include <string>
#include <vector>
#include "fixture.h"

namespace objectdb::test {
namespace {

/// A dump without its first line (the highest id issued and whether the store's own state
/// changed): a rollback keeps the ids it issued.
std::string WithoutIssuedIds(const std::string& dump)
{
    return dump.substr(dump.find('\n') + 1);
}

class TransactionTest;

/// One kind of write, made through the handles (or the store) as the service makes it.
struct Change {
    const char* name; ///< the test's name
    std::function<void(TransactionTest&)> make;
};

CComVariant Object(LMObject* o) { return CComVariant(static_cast<IDispatch*>(o)); }

class TransactionTest : public DatabaseTest {
public:
    using DatabaseTest::Attr;
    using DatabaseTest::build;
    using DatabaseTest::d;
    using DatabaseTest::db;
    using DatabaseTest::Ids;
    using DatabaseTest::Obj;
    using DatabaseTest::recorder;
    using DatabaseTest::store;
    using DatabaseTest::Value;

    TransactionTest()
    {
        // Things for the changes to work on: an ownerless symbol, a list with values, a bag
        // entry, a user row, privileges, a recorded trigger key, metadata, a case name.
        loose = build.Create(u"ObjectSymbol");
        build.Set(d.connector, u"ConnectorPointX", CComVariant(1.0), 1)
            .Set(d.connector, u"ConnectorPointX", CComVariant(2.0), 2)
            .Set(d.connector, u"ConnectorPointX", CComVariant(3.0), 3);
        build.Set(d.symbol1, u"X", CComVariant(5.0));
        store().CaseNames()[1] = u"Design";
        Bag(d.diagram)->Write(CComVariant(u"Kept"), CComVariant(u"yes"));
        store().SetCurrentClient(u"alice");
        Obj(d.diagram)->AddUser(1, CComVariant(1));
        store().Find(d.diagram)->privileges.push_back({u"Markup Drawing", CComVariant(-1)});
        ComPtr<LMQTrigger> t = Trigger();
        t->BeginKey(CComVariant(u"Recorded"));
        Value(Attr(d.symbol2, u"X").Get());
        t->EndKey();
        Attr(d.symbol2, u"Y")->PutPrefix(CComVariant(), CComBSTR(u"about "));
        { Store::HostCall settle(store()); } // the fixture's ownerless objects are announced
        store().MarkSaved();
        recorder.events.clear();
    }

    ComPtr<LMQTrigger> Trigger()
    {
        ComPtr<IDispatch> named;
        Obj(d.label)->GetNamedObject(CComBSTR(u"Label"), &named);
        return QueryTo<LMQTrigger>(named.Get());
    }
    ComPtr<LMPropertyBag> Bag(ObjectId id)
    {
        ComPtr<LMPropertyBag> bag;
        Obj(id)->GetPropertyBag(&bag);
        return bag;
    }
    /// A new object of the class, made through the object store as the service makes one.
    ComPtr<LMObject> Create(const char16_t* cls)
    {
        ComPtr<LMObject> made;
        EXPECT_EQ(db->ObjectStore()->CreateObject(CComBSTR(cls), &made), S_OK);
        return made;
    }
    HRESULT Append(ObjectId holder, const char16_t* attribute, LMObject* value)
    {
        CComVariant result;
        return Attr(holder, attribute)->AddObjectValue(Object(value), CComVariant(), CComVariant(), &result);
    }

    ObjectId loose = 0;
};

const Change kChanges[] = {
    {"ValueWrite", [](TransactionTest& t) {
         EXPECT_EQ(t.Attr(t.d.symbol1, u"X")->PutValue(CComVariant(), CComVariant(), CComVariant(7.5)), S_OK);
     }},
    {"CaseValue", [](TransactionTest& t) {
         EXPECT_EQ(t.Attr(t.d.symbol1, u"Display", CComVariant(2))->PutValue(CComVariant(), CComVariant(), CComVariant(u"two")), S_OK);
     }},
    {"Hole", [](TransactionTest& t) {
         EXPECT_EQ(t.Attr(t.d.connector, u"ConnectorPointX")->UnsetValue(CComVariant(2)), S_OK);
         EXPECT_EQ(t.Attr(t.d.connector, u"ConnectorPointX")->PutValue(CComVariant(6), CComVariant(), CComVariant(6.0)), S_OK);
     }},
    {"AppendInsideAList", [](TransactionTest& t) {
         EXPECT_EQ(t.Append(t.d.schematic, u"DrawnElements", t.Obj(t.loose).Get()), S_OK);
         EXPECT_EQ(t.Attr(t.d.connector, u"ConnectorPointX")->PutValue(CComVariant(4), CComVariant(), CComVariant(4.0)), S_OK);
     }},
    {"RemovalInsideAList", [](TransactionTest& t) {
         EXPECT_EQ(t.Attr(t.d.schematic, u"DrawnElements")->RemoveValue(CComVariant(2), 1), S_OK);
         EXPECT_EQ(t.Attr(t.d.connector, u"ConnectorPointX")->RemoveValue(CComVariant(1), 2), S_OK);
     }},
    {"Create", [](TransactionTest& t) {
         ComPtr<LMObject> made = t.Create(u"ObjectSymbol");
         EXPECT_EQ(t.Append(t.d.schematic, u"DrawnElements", made.Get()), S_OK);
         EXPECT_EQ(t.Attr(made.Get(), u"X")->PutValue(CComVariant(), CComVariant(), CComVariant(1.0)), S_OK);
         EXPECT_EQ(t.Attr(made.Get(), u"Represents")->PutValue(CComVariant(), CComVariant(), Object(t.Obj(t.d.item2).Get())), S_OK);
     }},
    {"DeleteOfAnObjectWithPartsAndReferrers", [](TransactionTest& t) { EXPECT_EQ(t.Obj(t.d.symbol1)->Delete(), S_OK); }},
    {"OwnershipMove", [](TransactionTest& t) {
         EXPECT_EQ(t.Append(t.d.symbol2, u"LabelSymbols", t.Obj(t.d.labelSymbol).Get()), S_OK);
         EXPECT_EQ(t.Obj(t.d.connector)->Detach(), S_OK);
     }},
    {"InverseUpkeep", [](TransactionTest& t) {
         EXPECT_EQ(t.Attr(t.d.symbol2, u"Represents")->PutValue(CComVariant(), CComVariant(), Object(t.Obj(t.d.item1).Get())), S_OK);
     }},
    {"BagWrite", [](TransactionTest& t) {
         EXPECT_EQ(t.Bag(t.d.diagram)->Write(CComVariant(u"New"), CComVariant(3)), S_OK);
         EXPECT_EQ(t.Bag(t.d.diagram)->Write(CComVariant(u"Kept"), CComVariant(u"changed")), S_OK);
         EXPECT_EQ(t.Bag(t.d.item1)->Write(CComVariant(u"Other"), CComVariant(1.5)), S_OK);
         EXPECT_EQ(t.Obj(t.d.item1)->ClearPropertyBag(), S_OK);
         EXPECT_EQ(t.Bag(t.d.diagram)->Remove(CComVariant(u"Kept")), S_OK);
     }},
    {"UserAdded", [](TransactionTest& t) {
         t.store().SetCurrentClient(u"bob");
         EXPECT_EQ(t.Obj(t.d.diagram)->AddUser(1, CComVariant(2)), S_OK);
         t.store().SetCurrentClient(u"alice");
         EXPECT_EQ(t.Obj(t.d.diagram)->RemoveUser(CComVariant(1)), S_OK);
     }},
    {"TriggerKeyRecorded", [](TransactionTest& t) {
         ComPtr<LMQTrigger> trigger = t.Trigger();
         EXPECT_EQ(trigger->BeginKey(CComVariant(u"New")), S_OK);
         t.Value(t.Attr(t.d.symbol1, u"X").Get());
         t.Value(t.Attr(t.d.symbol2, u"X").Get());
         EXPECT_EQ(trigger->EndKey(), S_OK);
         EXPECT_EQ(trigger->ClearKey(CComVariant(u"Recorded")), S_OK);
         EXPECT_EQ(trigger->SetMode(3), S_OK);
         EXPECT_EQ(trigger->SetService(CComBSTR(u"Elsewhere")), S_OK);
     }},
    {"Copy", [](TransactionTest& t) {
         ComPtr<LMObject> copy;
         EXPECT_EQ(t.Obj(t.d.connector)->Copy(&copy), S_OK);
         EXPECT_TRUE(copy);
     }},
    {"CopyOfSeveralTogether", [](TransactionTest& t) {
         // The label's copy labels the symbol's copy, which owns it; the end's copy stands on it.
         std::vector<ObjectId> made;
         EXPECT_EQ(t.store().CopyAll(std::vector<ObjectId>{t.d.labelSymbol, t.d.connector, t.d.symbol1}, made), S_OK);
     }},
    {"DeletionWhoseHolesCloseAtTheBracketsEnd", [](TransactionTest& t) {
         t.store().BeginOperation();
         EXPECT_EQ(t.Obj(t.d.symbol2)->Delete(), S_OK);
         EXPECT_EQ(t.Obj(t.d.item1)->Delete(), S_OK);
         t.store().EndOperation();
     }},
    {"MetadataNameClaimFlagsPrivilegesDataViewCaseNameGoneMark", [](TransactionTest& t) {
         auto y = t.Attr(t.d.symbol2, u"Y");
         EXPECT_EQ(y->PutPrefix(CComVariant(), CComBSTR(u"changed ")), S_OK);
         EXPECT_EQ(y->PutFlags(CComVariant(3), LM_SLOT_LOCKED, LM_SLOT_LOCKED), S_OK);
         EXPECT_EQ(y->PutHold(CComVariant(), Object(t.Obj(t.d.item2).Get())), S_OK);
         EXPECT_EQ(t.Obj(t.d.item1)->PutName(CComVariant(), CComBSTR(u"P-999")), S_OK);
         EXPECT_EQ(t.store().SetClaimStatus(t.d.item2, 4), S_OK);
         t.store().WillChangeFlags(t.d.item2);
         t.store().Find(t.d.item2)->editable = false;
         t.store().WillChangePrivileges(t.d.diagram);
         t.store().Find(t.d.diagram)->privileges.clear();
         ComPtr<IDispatch> dataview;
         EXPECT_EQ(t.Obj(t.d.label)->GetNamedObject(CComBSTR(u"Dataview"), &dataview), S_OK);
         ComPtr<LMQDataview> view = QueryTo<LMQDataview>(dataview.Get());
         ASSERT_TRUE(view);
         EXPECT_EQ(view->SetStatus(2), S_OK);
         t.store().CaseNames()[1] = u"Renamed";
         t.store().CaseNames()[9] = u"Added";
         t.store().MarkGone(123456);
     }},
};

class EveryChange : public TransactionTest, public ::testing::WithParamInterface<Change> {};

TEST_P(EveryChange, RolledBackLeavesTheStoreAsItWasAndCommittedStays)
{
    const Change& c = GetParam();
    const std::string before = store().Dump();
    const uint64_t digest = store().ContentsDigest();
    const ObjectId highest = store().HighestId();
    Store::Savepoint mark = store().Mark();
    EXPECT_EQ(mark, 1u);
    {
        Store::HostCall call(store()); // as the host runs a request
        c.make(*this);
    }
    ASSERT_NE(WithoutIssuedIds(store().Dump()), WithoutIssuedIds(before)) << "the change changed nothing";
    EXPECT_NE(store().ContentsDigest(), digest) << "the digest sees what the dump shows";
    const bool issued = store().HighestId() != highest;
    EXPECT_GT(store().UndoSteps(), 0u);
    store().RollbackTo(mark);
    store().Release(mark);
    EXPECT_FALSE(store().InTransaction());
    EXPECT_EQ(store().UndoSteps(), 0u);
    EXPECT_EQ(WithoutIssuedIds(store().Dump()), WithoutIssuedIds(before));
    EXPECT_EQ(store().ContentsDigest(), digest) << "the ids issued are left out, as in the dump past its first line";
    EXPECT_TRUE(store().ChangedObjects().empty()) << "a rolled-back change leaves nothing to save";
    EXPECT_EQ(store().StoreStateChanged(), issued) << "only the highest id issued is new";
    store().MarkSaved();

    // Committed (the same change again, on the store as it was), it stays.
    const std::string again = store().Dump();
    store().BeginTransaction();
    {
        Store::HostCall call(store());
        c.make(*this);
    }
    const std::string kept = store().Dump();
    store().Commit();
    EXPECT_FALSE(store().InTransaction());
    EXPECT_EQ(store().UndoSteps(), 0u);
    EXPECT_EQ(store().Dump(), kept);
    EXPECT_NE(WithoutIssuedIds(kept), WithoutIssuedIds(again));
}

TEST_P(EveryChange, RolledBackTakingItsIdsBackLeavesTheWholeStoreAsItWasAndAReplayIssuesTheSameIds)
{
    const Change& c = GetParam();
    const std::string before = store().Dump();
    auto replay = [&] {
        store().BeginTransaction();
        {
            Store::HostCall call(store());
            c.make(*this);
        }
        std::string made = store().Dump();
        store().Rollback(Store::IssuedIds::TakenBack);
        return made;
    };
    const size_t logged = store().StepsLogged();
    const std::string first = replay();
    EXPECT_GT(store().StepsLogged(), logged) << "steps rolled back still count as logged";
    EXPECT_FALSE(store().InTransaction());
    EXPECT_EQ(store().Dump(), before) << "the highest id and the state flag are back too";
    EXPECT_EQ(replay(), first) << "the replay made the same objects under the same ids";
    EXPECT_EQ(store().Dump(), before);
}

INSTANTIATE_TEST_SUITE_P(Store, EveryChange, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST_F(TransactionTest, TheDigestTakesAValueAsHeldWhereItsTextRoundsItAway)
{
    build.Set(d.symbol1, u"X", CComVariant(0.3));
    const std::string text = store().Dump();
    const uint64_t digest = store().ContentsDigest();
    build.Set(d.symbol1, u"X", CComVariant(0.1 + 0.2)); // 0.30000000000000004
    ASSERT_EQ(store().Dump(), text) << "the text shows 15 significant digits";
    EXPECT_NE(store().ContentsDigest(), digest);
}

TEST_F(TransactionTest, AnIdIssuedInARolledBackTransactionIsNotIssuedAgain)
{
    store().BeginTransaction();
    ComPtr<LMObject> made = Create(u"ObjectSymbol");
    LONG id = 0;
    made->GetId(&id);
    store().Rollback();
    ComPtr<LMObject> stale;
    EXPECT_EQ(db->ObjectStore()->GetObject(id, &stale), LM_E_NOOBJECT);
    LONG again = 0;
    EXPECT_EQ(made->GetId(&again), LM_E_NOOBJECT) << "the stale handle finds nothing";
    ComPtr<LMObject> next = Create(u"ObjectSymbol");
    LONG nextId = 0;
    next->GetId(&nextId);
    EXPECT_GT(nextId, id);
    EXPECT_EQ(made->GetId(&again), LM_E_NOOBJECT) << "nor a new object";
    EXPECT_EQ(store().HighestId(), nextId);
    EXPECT_TRUE(store().StoreStateChanged()) << "the highest id is saved";
}

TEST_F(TransactionTest, ASavepointRolledBackUndoesOnlyWhatFollowedIt)
{
    auto x = Attr(d.symbol1, u"X");
    store().BeginTransaction();
    ASSERT_EQ(x->PutValue(CComVariant(), CComVariant(), CComVariant(1.0)), S_OK);
    Store::Savepoint inner = store().Mark();
    EXPECT_EQ(inner, 2u);
    ASSERT_EQ(x->PutValue(CComVariant(), CComVariant(), CComVariant(2.0)), S_OK);
    ASSERT_EQ(Obj(d.symbol2)->Delete(), S_OK);
    store().RollbackTo(inner);
    EXPECT_EQ(Value(x.Get()).dblVal, 1.0);
    EXPECT_TRUE(store().Find(d.symbol2)) << "deleted after the mark: back";
    EXPECT_EQ(store().Marks(), 2u) << "the mark stays open for another try";
    ASSERT_EQ(x->PutValue(CComVariant(), CComVariant(), CComVariant(3.0)), S_OK);
    store().Release(inner);
    EXPECT_EQ(store().Marks(), 1u);
    store().Commit();
    EXPECT_EQ(Value(x.Get()).dblVal, 3.0);

    // A savepoint released inside a transaction that is rolled back goes with it.
    store().BeginTransaction();
    inner = store().Mark();
    ASSERT_EQ(x->PutValue(CComVariant(), CComVariant(), CComVariant(4.0)), S_OK);
    store().Release(inner);
    store().Rollback();
    EXPECT_EQ(Value(x.Get()).dblVal, 3.0);
}

TEST_F(TransactionTest, DeletedObjectsComeBackWithTheirIdsPartsReferrersAndListPositions)
{
    auto elements = Attr(d.schematic, u"DrawnElements");
    const std::vector<LONG> listed = Ids(elements.Get());
    ComPtr<LMObject> symbol = Obj(d.symbol1);
    store().BeginTransaction();
    {
        Store::HostCall call(store());
        ASSERT_EQ(symbol->Delete(), S_OK);
    }
    EXPECT_NE(Ids(elements.Get()), listed);
    EXPECT_FALSE(store().Find(d.labelSymbol)) << "its part went with it";
    store().Rollback();
    EXPECT_EQ(Ids(elements.Get()), listed);
    LONG id = 0;
    EXPECT_EQ(symbol->GetId(&id), S_OK) << "a handle taken before works again";
    ComPtr<LMObject> frame;
    ASSERT_EQ(Obj(d.labelSymbol)->GetFrame(&frame), S_OK);
    EXPECT_EQ(Recorder::Id(frame.Get()), d.symbol1);
    CComVariant represents = Value(Attr(d.symbol1, u"Represents").Get());
    EXPECT_EQ(Recorder::Id(QueryTo<LMObject>(represents.pdispVal).Get()), d.item1);
}

TEST_F(TransactionTest, PendingConstructsOfARolledBackSavepointAreDropped)
{
    store().BeginTransaction();
    store().BeginOperation();
    Store::Savepoint inner = store().Mark();
    ComPtr<LMObject> made = Create(u"ObjectSymbol");
    LONG id = 0;
    made->GetId(&id);
    store().RollbackTo(inner);
    store().Release(inner);
    store().EndOperation();
    store().Commit();
    EXPECT_FALSE(recorder.Saw("created " + std::to_string(id)));
    EXPECT_FALSE(recorder.Saw("created 0"));
}

TEST_F(TransactionTest, RollingBackAnAppendToAHundredThousandValuesLogsAHandfulOfSteps)
{
    // The undo log holds what a write changed: an append to a long list logs its growth, not
    // the list (the benchmark beside plantfile_benchmark measures the time).
    auto list = Attr(d.connector, u"ConnectorPointX");
    for (LONG i = 4; i <= 100000; ++i) store().PutValue(d.connector, store().Find(d.connector)->cls->FindSlot(u"ConnectorPointX"), LM_CASE_BASE, i, Slot::Of(CComVariant(double(i))));
    ASSERT_EQ(Count(list.Get()), 100000);
    store().BeginTransaction();
    ASSERT_EQ(list->PutValue(CComVariant(100001), CComVariant(), CComVariant(1.0)), S_OK);
    EXPECT_LE(store().UndoSteps(), 4u);
    store().Rollback();
    EXPECT_EQ(Count(list.Get()), 100000);
}

/// The transaction's write set as text: "id" with "+" made, "-" deleted, "f" a plain field, "b"
/// its plant bag, then each attribute written with the object values it gained or lost.
std::vector<std::string> Writes(Store& store)
{
    std::vector<std::string> out;
    for (const Store::TransactionWrite& w : store.TransactionWrites()) {
        std::string text =
            std::to_string(w.id) + (w.created ? "+" : "") + (w.deleted ? "-" : "") + (w.fields ? "f" : "") + (w.bag ? "b" : "");
        for (LONG slot : w.slots) {
            text += " " + ToUtf8(w.cls->slots[static_cast<size_t>(slot)]->name);
            for (const auto& [s, object] : w.objects)
                if (s == slot) text += ":" + std::to_string(object);
        }
        out.push_back(text);
    }
    return out;
}

// The write set lists what a transaction wrote itself, in order, and nothing it only kept in
// step: a symbol's Represents written lists the symbol with both plant items, not the items'
// Representations; a deletion lists the object and its parts, not the lists it leaves; what a
// field trigger's handler writes is not listed. The listener hears of each object the transaction
// did not make once, before anything changes it, by whatever path: the items a symbol's
// Represents gains and loses (before the symbol), the parts a deleted connector takes with it,
// the symbol its end feature named, the frame and the connection whose lists it leaves. A
// rollback to a savepoint takes back what it undid; the end of the transaction empties it.
TEST_F(TransactionTest, TheWriteSetListsWhatTheTransactionWroteItselfAndHearsOfEachBeforeItChanges)
{
    std::vector<std::string> told;
    struct Announcer : Recorder {
        std::vector<std::string>* told;
        Store* store;
        void WillWrite(LMObject* o) override
        {
            // Still as it was: the item keeps its old name.
            told->push_back(std::to_string(Id(o)) + " " + ToUtf8(store->Find(Id(o))->name));
        }
        // A field trigger's handler writes what follows the firing write: it is that write's.
        void TriggerFired(LMQTrigger*) override { store->Handle(written)->PutName(CComVariant(), CComBSTR(u"by trigger")); }
        ObjectId written = 0;
    } announcer;
    announcer.written = d.item2;
    announcer.told = &told;
    announcer.store = &store();
    store().SetListener(&announcer);
    store().BeginTransaction();
    ASSERT_EQ(Attr(d.symbol1, u"Represents")->PutValue(CComVariant(), CComVariant(), Object(Obj(d.item2).Get())), S_OK);
    ASSERT_EQ(Attr(d.symbol1, u"X")->PutValue(CComVariant(), CComVariant(), CComVariant(7.0)), S_OK);
    ComPtr<LMObject> made = Create(u"Text");
    const LONG madeId = Recorder::Id(made.Get());
    ASSERT_EQ(Attr(made.Get(), u"String")->PutValue(CComVariant(), CComVariant(), CComVariant(u"new")), S_OK);
    const Store::Savepoint inner = store().Mark();
    ASSERT_EQ(Obj(d.connector)->Delete(), S_OK);
    ASSERT_EQ(Obj(d.item1)->PutName(CComVariant(), CComBSTR(u"P-102")), S_OK);
    ASSERT_EQ(Attr(d.symbol2, u"X")->PutValue(CComVariant(), CComVariant(), CComVariant(8.0)), S_OK); // fires the label
    EXPECT_EQ(store().Find(d.item2)->name, u"by trigger");
    const std::vector<std::string> before = {
        std::to_string(d.symbol1) + " Represents:" + std::to_string(d.item1) + ":" + std::to_string(d.item2) + " X",
        std::to_string(madeId) + "+ String",
        std::to_string(d.connector) + "-",
        std::to_string(d.start) + "-",
        std::to_string(d.end) + "-",
        std::to_string(d.item1) + "f",
        std::to_string(d.symbol2) + " X",
    };
    EXPECT_EQ(Writes(store()), before);
    auto id = [](ObjectId object) { return std::to_string(object) + " "; };
    EXPECT_EQ(told, (std::vector<std::string>{id(d.item1) + "P-101", id(d.item2) + "V-201", id(d.symbol1), id(d.connector),
                                              id(d.start), id(d.end), id(d.symbol2), id(d.schematic), id(d.connection)}))
        << "each object it did not make, once, as it was";
    store().RollbackTo(inner);
    EXPECT_EQ(Writes(store()), std::vector<std::string>(before.begin(), before.begin() + 2));
    store().Commit();
    EXPECT_TRUE(Writes(store()).empty());
    store().SetListener(&recorder);
}

/// What the open transaction changed, by the write set's answers: "id" then "f" for its plain
/// fields, "b" its plant bag, and each attribute that changed.
std::vector<std::string> Changes(Store& store)
{
    std::vector<std::string> out;
    for (const Store::TransactionWrite& w : store.TransactionWrites()) {
        std::string text = std::to_string(w.id) + (store.FieldsChanged(w) ? "f" : "") + (store.BagChanged(w) ? "b" : "");
        for (size_t position = 0; position < w.slots.size(); ++position)
            if (store.SlotChanged(w, position)) text += " " + ToUtf8(w.cls->slots[static_cast<size_t>(w.slots[position])]->name);
        out.push_back(text);
    }
    return out;
}

// What changed is what differs from how the transaction found it: a value, a name, a bag entry
// or a value's metadata written with what it held, or changed and changed back, is no change; a
// value changed beside them is. What a field trigger's handler writes is the firing write's: a
// handler that leaves what it writes as it was changes nothing, one that changes anything makes
// every write count as changed. A rollback to a savepoint takes back what it undid. A long list
// is not kept as found: written, it counts as changed.
TEST_F(TransactionTest, WhatChangedIsWhatDiffersFromHowTheTransactionFoundIt)
{
    struct Handler : Recorder {
        Store* store;
        ObjectId symbol = 0;
        double x = 0; ///< what the handler writes to the symbol's X
        void TriggerFired(LMQTrigger*) override
        {
            ComPtr<LMAttribute> a = FindAttribute(store->Handle(symbol).Get(), u"X");
            a->PutValue(CComVariant(), CComVariant(), CComVariant(x));
        }
        static ComPtr<LMAttribute> FindAttribute(LMObject* o, const char16_t* name)
        {
            CComVariant v;
            o->GetAttribute(CComBSTR(name), CComVariant(), &v);
            return QueryTo<LMAttribute>(v.pdispVal);
        }
    } handler;
    handler.store = &store();
    handler.symbol = d.symbol1;
    handler.x = 5.0; // as the symbol holds it
    store().SetListener(&handler);
    auto put = [&](ObjectId id, const char16_t* name, CComVariant value, LONG index = 0) {
        ASSERT_EQ(Attr(id, name)->PutValue(index ? CComVariant(index) : CComVariant(), CComVariant(), value), S_OK);
    };
    const CComVariant symbol2X(3.0); // the value the trigger's key reads
    put(d.symbol2, u"X", symbol2X);
    store().BeginTransaction();
    put(d.symbol1, u"X", 5.0);                     // its own value
    put(d.connector, u"ConnectorPointX", 9.0, 2);  // changed
    put(d.connector, u"ConnectorPointX", 2.0, 2);  // and back
    ASSERT_EQ(Attr(d.symbol2, u"Y")->PutPrefix(CComVariant(), CComBSTR(u"about ")), S_OK);
    ASSERT_EQ(Attr(d.symbol2, u"Y")->SetSecure(CComVariant()), S_OK);
    ASSERT_EQ(Attr(d.symbol2, u"Y")->ClearSecure(CComVariant()), S_OK);
    ASSERT_EQ(Obj(d.item1)->PutName(CComVariant(), CComBSTR(u"P-101")), S_OK);
    ASSERT_EQ(Obj(d.item2)->PutName(CComVariant(), CComBSTR(u"V-202")), S_OK);
    ASSERT_EQ(Obj(d.item2)->PutName(CComVariant(), CComBSTR(u"V-201")), S_OK);
    ASSERT_EQ(Bag(d.item2)->Write(CComVariant(u"Marker"), CComVariant(LONG{1})), S_OK);
    ASSERT_EQ(Obj(d.item2)->ClearPropertyBag(), S_OK);
    put(d.symbol2, u"X", symbol2X); // fires the trigger, whose handler leaves the symbol's X as it is
    const std::string id1 = std::to_string(d.symbol1), connector = std::to_string(d.connector),
                      id2 = std::to_string(d.symbol2), item1 = std::to_string(d.item1), item2 = std::to_string(d.item2);
    const std::vector<std::string> unchanged = {id1, connector, id2, item1, item2};
    EXPECT_EQ(Changes(store()), unchanged);
    const Store::Savepoint inner = store().Mark();
    put(d.symbol1, u"Y", 4.0);
    ASSERT_EQ(Obj(d.item1)->PutName(CComVariant(), CComBSTR(u"P-102")), S_OK);
    ASSERT_EQ(Bag(d.item2)->Write(CComVariant(u"Marker"), CComVariant(LONG{1})), S_OK);
    EXPECT_EQ(Changes(store()), (std::vector<std::string>{id1 + " Y", connector, id2, item1 + "f", item2 + "b"}));
    store().RollbackTo(inner);
    EXPECT_EQ(Changes(store()), unchanged);
    store().Rollback();

    handler.x = 6.0; // the handler now changes what it writes
    store().BeginTransaction();
    ASSERT_EQ(Obj(d.item1)->PutName(CComVariant(), CComBSTR(u"P-101")), S_OK);
    put(d.symbol2, u"X", symbol2X);
    EXPECT_EQ(Changes(store()), (std::vector<std::string>{item1 + "f", id2 + " X"}));
    store().Rollback();

    // An attribute of more values than are kept as found counts as changed once written.
    for (LONG i = 4; i <= static_cast<LONG>(Store::kMostValuesRecorded) + 1; ++i) put(d.connector, u"ConnectorPointX", double(i), i);
    store().BeginTransaction();
    put(d.connector, u"ConnectorPointX", 2.0, 2);
    EXPECT_EQ(Changes(store()), std::vector<std::string>{connector + " ConnectorPointX"});
    store().Rollback();
    store().SetListener(&recorder);
}

TEST_F(TransactionTest, WithoutATransactionNothingIsLogged)
{
    ASSERT_EQ(Attr(d.symbol1, u"X")->PutValue(CComVariant(), CComVariant(), CComVariant(1.0)), S_OK);
    ASSERT_EQ(Obj(d.symbol2)->Delete(), S_OK);
    EXPECT_EQ(store().UndoSteps(), 0u);
    store().Rollback(); // none open: nothing happens
    EXPECT_FALSE(store().Find(d.symbol2));
}

} // namespace
} // namespace objectdb::test
