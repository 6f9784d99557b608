// The store's derived lookups: the objects by client id and the objects whose bag holds an entry
// answer what a walk of every object would, through writes, deletions, copies and rollbacks; a
// bag cleared when empty changes nothing.
#include <functional>
#include "fixture.h"
#include "win/wintext.h"

namespace objectdb::test {
namespace {

// The using lines make these members public. The steps below reach them through an IndexTest
// reference, which a test class derived from it could not do while they are protected.
class IndexTest : public DatabaseTest {
public:
    using DatabaseTest::Attr;
    using DatabaseTest::d;
    using DatabaseTest::Obj;

    IndexTest()
    {
        build.SetText(d.symbol1, u"ClientId", u"Sym-A");
        build.SetText(d.item1, u"ClientId", u"sym-a"); // the same id in other letters
        build.SetText(d.connector, u"ClientId", u"Con-B");
        { Store::HostCall settle(store()); } // the fixture's ownerless objects are announced
        // The diagram now counts as saved and its events are gone, so a test can expect no changed
        // objects and no events until it writes something itself.
        store().MarkSaved();
        recorder.events.clear();
    }
    // Null, after a failed expectation, when the library has no such class.
    ComPtr<LMInstanceCollection> Instances(const char16_t* cls)
    {
        ComPtr<LMClass> c;
        EXPECT_EQ(db->ClassLibraryObject()->GetClass(CComBSTR(cls), &c), S_OK);
        ComPtr<LMInstanceCollection> instances;
        if (c) {
            EXPECT_EQ(c->GetInstances(&instances), S_OK);
        }
        return instances;
    }
    // Keeps the list's own order, which the comparisons below depend on.
    static std::vector<LONG> IdsOf(LMInstanceCollection* list)
    {
        std::vector<LONG> ids;
        LONG n = 0;
        EXPECT_EQ(list->GetCount(&n), S_OK);
        for (LONG i = 1; i <= n; ++i) {
            ComPtr<LMObject> o;
            if (list->GetItem(CComVariant(i), &o) == S_OK) ids.push_back(Recorder::Id(o.Get()));
        }
        return ids;
    }
    /// What the index answers for the client id.
    std::vector<LONG> Indexed(const char16_t* clientId)
    {
        ComPtr<LMInstanceCollection> found;
        // The search goes through a class that takes in both plant items and symbols. It must give
        // S_OK even for an id that no object has; the answer is then empty.
        EXPECT_EQ(Instances(u"ItemsWithClientIds")->FindAllByAttribute(CComBSTR(u"ClientId"), CComVariant(clientId),
                                                                      CComVariant(), &found),
                  S_OK);
        return found ? IdsOf(found.Get()) : std::vector<LONG>{};
    }
    /// What a walk of every object finds: its client id, any list, first value, any case.
    std::vector<LONG> Walked(const char16_t* clientId)
    {
        std::vector<LONG> ids;
        const std::u16string wanted = clientId;
        store().ForEachObject([&](const ObjectRecord& o) {
            const LONG slot = o.cls->FindSlot(u"ClientId");
            // Passed over are objects whose class has no such attribute, those that hold no values
            // for it, and those without a base value.
            if (slot < 0 || !o.Values(slot) || o.Values(slot)->base.empty()) return;
            const Slot& s = o.Values(slot)->base.front();
            if (s.state == Slot::State::Value && s.value.vt == VT_BSTR && _wcsicmp(s.value.bstrVal, wanted.c_str()) == 0)
                ids.push_back(o.id);
        });
        return ids;
    }
    std::vector<LONG> Bagged()
    {
        // Asks DrawnElement for its instances with a bag, so WalkedBags has to keep to the same
        // class.
        ComPtr<LMClass> c;
        db->ClassLibraryObject()->GetClass(CComBSTR(u"DrawnElement"), &c);
        ComPtr<LMInstanceCollection> list;
        EXPECT_EQ(c->GetInstancesWithPropertyBag(&list), S_OK);
        return IdsOf(list.Get());
    }
    std::vector<LONG> WalkedBags()
    {
        std::vector<LONG> ids;
        const ClassDef& drawn = *store().Library().FindClass(u"DrawnElement");
        store().ForEachObject([&](const ObjectRecord& o) {
            // Reads the bag in the record itself; one that was written and then cleared counts as
            // empty.
            if (!o.bag.empty() && o.cls->IsKindOf(drawn)) ids.push_back(o.id);
        });
        return ids;
    }
    ComPtr<LMPropertyBag> Bag(ObjectId id)
    {
        ComPtr<LMPropertyBag> bag;
        Obj(id)->GetPropertyBag(&bag);
        return bag;
    }
    void PutClientId(ObjectId id, const CComVariant& value)
    {
        EXPECT_EQ(Attr(id, u"ClientId")->PutValue(CComVariant(), CComVariant(), value), S_OK);
    }
    // Compares as ordered lists, so the index must also answer in the order of the walk. The ids
    // are asked in other letters than they were stored in, and "none" is given to no object.
    void ExpectAsWalked(const std::string& after)
    {
        for (const char16_t* id : {u"SYM-A", u"con-b", u"new", u"none"})
            EXPECT_EQ(Indexed(id), Walked(id)) << "client id " << ToUtf8(id) << " after " << after;
        EXPECT_EQ(Bagged(), WalkedBags()) << "bags after " << after;
    }
};

// The name goes into the failure message, to tell after which write the index and the walk parted.
struct Step {
    const char* name;
    std::function<void(IndexTest&)> make;
};

TEST_F(IndexTest, AnswersWhatAWalkOfEveryObjectFindsThroughEveryKindOfWrite)
{
    // Fixes one answer by hand, so that the comparisons cannot pass merely because both sides are
    // empty. The item comes first although the symbol was given its client id before it.
    EXPECT_EQ(Indexed(u"SYM-A"), (std::vector<LONG>{d.item1, d.symbol1}));
    // Each step works on what the earlier ones left. After the overwrite "SYM-A" finds only item
    // 1, and after the unset nothing. Symbol 2 gets its client id in the first step and its bag in
    // the fifth, so the deletion has to take it out of both lookups.
    const Step steps[] = {
        {"a write", [](IndexTest& t) { t.PutClientId(t.d.symbol2, CComVariant(u"New")); }},
        {"an overwrite", [](IndexTest& t) { t.PutClientId(t.d.symbol1, CComVariant(u"con-B")); }},
        {"an unset", [](IndexTest& t) { EXPECT_EQ(t.Attr(t.d.item1, u"ClientId")->UnsetValue(CComVariant()), S_OK); }},
        {"a copy", [](IndexTest& t) {
             ComPtr<LMObject> copy;
             EXPECT_EQ(t.Obj(t.d.symbol2)->Copy(&copy), S_OK);
         }},
        {"a bag written", [](IndexTest& t) { EXPECT_EQ(t.Bag(t.d.symbol2)->Write(CComVariant(u"k"), CComVariant(1)), S_OK); }},
        {"a deletion", [](IndexTest& t) { EXPECT_EQ(t.Obj(t.d.symbol2)->Delete(), S_OK); }},
        {"a bag cleared", [](IndexTest& t) {
             EXPECT_EQ(t.Bag(t.d.connector)->Write(CComVariant(u"k"), CComVariant(1)), S_OK);
             EXPECT_EQ(t.Obj(t.d.connector)->ClearPropertyBag(), S_OK);
         }},
    };
    for (const Step& step : steps) {
        step.make(*this);
        ExpectAsWalked(step.name);
    }
}

TEST_F(IndexTest, ARollbackTakesItsWritesOutOfTheIndexAndPutsBackWhatTheyReplaced)
{
    // Written before the transaction begins, so the clearing inside it has an entry to lose and
    // the rollback one to put back.
    EXPECT_EQ(Bag(d.symbol1)->Write(CComVariant(u"kept"), CComVariant(1)), S_OK);
    // Without its first line: the ids issued stay issued.
    auto dump = [this] {
        const std::string text = store().Dump();
        return text.substr(text.find('\n'));
    };
    const std::string before = dump();
    const std::vector<LONG> found = Indexed(u"sym-a");
    store().BeginTransaction();
    {
        // The host call ends with this block, so whatever it settles on closing happens before the
        // rollback and is undone with the rest.
        Store::HostCall call(store());
        // After these writes "sym-a" finds only the copy of the connector: item 1 has moved to
        // "New" and symbol 1 is deleted. The rollback must drop the copy and bring the other two
        // back.
        PutClientId(d.item1, CComVariant(u"New"));
        ComPtr<LMObject> made;
        EXPECT_EQ(Obj(d.connector)->Copy(&made), S_OK);
        PutClientId(Recorder::Id(made.Get()), CComVariant(u"sym-A"));
        // Cleared first and deleted after, so the rollback has to restore both the symbol and the
        // entry in its bag.
        EXPECT_EQ(Obj(d.symbol1)->ClearPropertyBag(), S_OK);
        EXPECT_EQ(Bag(d.symbol2)->Write(CComVariant(u"new"), CComVariant(2)), S_OK);
        EXPECT_EQ(Obj(d.symbol1)->Delete(), S_OK);
    }
    ExpectAsWalked("the writes");
    store().Rollback();
    // The dump shows that the objects are back as they were; the lookups are checked on their own,
    // since they are kept beside the objects.
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(Indexed(u"sym-a"), found);
    ExpectAsWalked("the rollback");
}

TEST_F(IndexTest, AnInstanceListFindsByIndexOnlyItsOwnClassAndWhatWasIssuedWhenAsked)
{
    // Taken before the next symbol is made. That one gets the same client id, yet it must not turn
    // up in this list.
    ComPtr<LMInstanceCollection> symbols = Instances(u"ObjectSymbol");
    const ObjectId later = build.Create(u"ObjectSymbol");
    build.SetText(later, u"ClientId", u"sym-a");
    ComPtr<LMObject> found;
    // The attribute's name is matched in any case too.
    ASSERT_EQ(symbols->FindByAttribute(CComBSTR(u"clientid"), CComVariant(u"SYM-A"), CComVariant(), &found), S_OK);
    EXPECT_EQ(Recorder::Id(found.Get()), d.symbol1) << "not the plant item of the same client id";
    EXPECT_EQ(IdsOf(symbols.Get()), (std::vector<LONG>{d.symbol1, d.symbol2})) << "not the symbol made after";
    // The connector has this client id but is no ObjectSymbol, so the list answers S_FALSE. The
    // pointer still held symbol 1 from the search before and must come back null.
    EXPECT_EQ(symbols->FindByAttribute(CComBSTR(u"ClientId"), CComVariant(u"Con-B"), CComVariant(), &found), S_FALSE);
    EXPECT_FALSE(found);
}

TEST_F(IndexTest, ClearingAnEmptyBagWritesNothing)
{
    // Item 2 was never given an entry. Both ways to clear are tried, through the object and
    // through the bag's handle; neither may mark the object changed or tell the listener.
    EXPECT_EQ(Obj(d.item2)->ClearPropertyBag(), S_OK);
    EXPECT_EQ(Bag(d.item2)->Clear(), S_OK);
    EXPECT_TRUE(store().ChangedObjects().empty());
    EXPECT_TRUE(recorder.events.empty());
}

TEST(ClassLibraryIndexes, AnIndexOfAListOrOfObjectsIsRefused)
{
    // One row indexes a list, the other an object reference. Either makes the whole library fail
    // to load, with a message that names the class and the attribute.
    for (const char* row : {R"(<Attribute Name="A" Type="text" Many="true" Indexed="true"/>)",
                            R"(<Attribute Name="A" Type="object" Indexed="true"/>)"}) {
        std::unique_ptr<ClassLibrary> library;
        std::u16string message;
        const std::string text = std::string("<ClassLibrary><Class Name=\"C\">") + row + "</Class></ClassLibrary>";
        EXPECT_EQ(ClassLibrary::LoadText(text, library, message), E_FAIL) << row;
        EXPECT_NE(message.find(u"class C attribute A"), std::u16string::npos) << ToUtf8(message);
    }
}

TEST(ClassLibraryIndexes, AnIndexedAttributeThatAClassHidesIsNotIndexed)
{
    std::unique_ptr<ClassLibrary> library;
    std::u16string message;
    // Hider declares "key" as an integer, which hides the inherited "Key" although the letters
    // differ. The library still loads; Hidden's attribute just goes without its index, while Heir,
    // which redeclares nothing, keeps the one from Kept.
    ASSERT_EQ(ClassLibrary::LoadText(R"(<ClassLibrary>
        <Class Name="Hidden"><Attribute Name="Key" Type="text" Indexed="true"/></Class>
        <Class Name="Hider" Super="Hidden"><Attribute Name="key" Type="integer"/></Class>
        <Class Name="Kept"><Attribute Name="Key" Type="text" Indexed="true"/></Class>
        <Class Name="Heir" Super="Kept"/></ClassLibrary>)",
                                     library, message),
              S_OK)
        << ToUtf8(message);
    auto indexed = [&](const char16_t* cls) {
        const ClassDef* c = library->FindClass(cls);
        // The slot is used unchecked, so ask only for classes that declare or inherit the
        // attribute.
        return c->slots[static_cast<size_t>(c->FindSlot(u"Key"))]->indexed;
    };
    EXPECT_FALSE(indexed(u"Hidden")) << "a search through Hidden would miss a Hider's key";
    EXPECT_TRUE(indexed(u"Kept"));
    EXPECT_TRUE(indexed(u"Heir"));
}

} // namespace
} // namespace objectdb::test
