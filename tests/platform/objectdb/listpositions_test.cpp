// The position index of long lists: after erasures, holes and appends it finds every value where
// a walk of the list finds it, without a walk. Then deletions from a frame's long list of drawn
// elements through the store: the list keeps its order exactly as a plain list model does,
// whether the deleted element is first, in the middle, last or the only one, owned by the frame
// (its gap closes at once) or by a symbol (a hole that closes with the host call), across
// appends, rollbacks, a plant file's save and load, and a handle's paging by index.
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include "fixture.h"
#include "listpositions.h"
#include "objectdb/plantfile.h"

namespace objectdb::test {
namespace {

using IdList = std::vector<LONG>;

/// Where a walk finds the value: the positions that hold it, ascending.
std::vector<size_t> Walked(const ValueList& list, ObjectId value)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].state == Slot::State::Object && list[i].object == value) at.push_back(i);
    return at;
}

TEST(ListPositions, FindsEveryValueWhereAWalkDoesAfterErasuresHolesAndAppends)
{
    ValueList list;
    for (ObjectId id = 1; id <= 3000; ++id) list.push_back(Slot::Object(id));
    list.push_back(Slot::Object(1500)); // listed twice
    ListPositions index(list);
    auto erase = [&](size_t at) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        index.Erased(at);
    };
    // Erasures at the ends and in the middle, one after another at one place, a hole, appends
    // (taken in at the next lookup), and an appended one erased again.
    erase(0);
    erase(list.size() - 1);
    for (int i = 0; i < 5; ++i) erase(1200);
    erase(list.size() / 2);
    list[700] = Slot();
    list[700].closeLater = true;
    index.HoleMade(700);
    for (ObjectId id = 5000; id < 7000; ++id) list.push_back(Slot::Object(id));
    list.push_back(Slot::Object(42));
    ASSERT_TRUE(index.Find(list, 42)); // takes the appends in
    erase(list.size() - 2);
    erase(3);
    for (ObjectId id : {ObjectId{2}, ObjectId{5}, ObjectId{42}, ObjectId{700}, ObjectId{1500}, ObjectId{2999},
                        ObjectId{3000}, ObjectId{5000}, ObjectId{6998}, ObjectId{6999}, ObjectId{1}, ObjectId{1203}}) {
        std::optional<std::vector<size_t>> found = index.Find(list, id);
        ASSERT_TRUE(found) << id;
        EXPECT_EQ(*found, Walked(list, id)) << id;
    }
    std::optional<std::vector<size_t>> holes = index.Holes(list);
    ASSERT_TRUE(holes);
    EXPECT_EQ(*holes, (std::vector<size_t>{699})); // one erasure before it since
}

TEST(ListPositions, EveryPositionMapsThroughManyErasures)
{
    ValueList list;
    for (ObjectId id = 1; id <= 2000; ++id) list.push_back(Slot::Object(id));
    ListPositions index(list);
    // Every third value goes, from the back and from the front: each lookup must see them all.
    for (size_t at = list.size(); at-- > 0;)
        if (at % 3 == 0) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            index.Erased(at);
        }
    for (size_t at = 0; at < list.size(); at += 2) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        index.Erased(at);
    }
    for (ObjectId id = 1; id <= 2000; ++id) EXPECT_EQ(index.Find(list, id), Walked(list, id)) << id;
}

/// A frame listing kSymbols symbols, every fourth with a label symbol it owns, listed after it.
class LongListTest : public DatabaseTest {
public:
    static constexpr int kSymbols = 400;

    LongListTest()
    {
        labels[d.symbol1] = d.labelSymbol;
        Store::HostCall call(store());
        for (int i = 0; i < kSymbols; ++i) {
            const ObjectId symbol = build.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
            symbols.push_back(symbol);
            if (i % 4 != 0) continue;
            const ObjectId label = build.CreateIn(symbol, u"LabelSymbols", u"LabelSymbol");
            build.Add(d.schematic, u"DrawnElements", label);
            labels[symbol] = label;
        }
        model = Listed();
    }

    IdList Listed() { return Ids(Attr(d.schematic, u"DrawnElements").Get()); }

    /// Deletes the object in a host call of its own, and from the model with what it owns.
    void Delete(ObjectId id)
    {
        {
            Store::HostCall call(store());
            ASSERT_EQ(Obj(id)->Delete(), S_OK) << id;
        }
        Forget(id);
    }
    void Forget(ObjectId id)
    {
        model.erase(std::remove(model.begin(), model.end(), id), model.end());
        if (labels.count(id)) Forget(labels[id]);
    }
    ObjectId Append()
    {
        Store::HostCall call(store());
        const ObjectId symbol = build.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
        model.push_back(symbol);
        return symbol;
    }

    std::vector<ObjectId> symbols;
    std::map<ObjectId, ObjectId> labels;
    IdList model;
};

TEST_F(LongListTest, DeletesAtEveryPlaceKeepTheOrder)
{
    // Index into the model's symbols at the time of each delete: first, last, middle, a labelled
    // one (its label's hole closes), the one before the last, and the same places again.
    struct Step {
        const char* where;
        std::function<ObjectId(const LongListTest&)> pick;
    };
    const Step steps[] = {
        {"the first element", [](const LongListTest& t) { return t.model.front(); }},
        {"the last element", [](const LongListTest& t) { return t.model.back(); }},
        {"a middle element", [](const LongListTest& t) { return t.model[t.model.size() / 2]; }},
        {"a labelled symbol", [](const LongListTest& t) { return t.symbols[kSymbols / 2 + 4 - (kSymbols / 2) % 4]; }},
        {"a label alone", [](const LongListTest& t) { return t.labels.at(t.symbols[kSymbols - 4]); }},
        {"the one before the last", [](const LongListTest& t) { return t.model[t.model.size() - 2]; }},
        {"the first again", [](const LongListTest& t) { return t.model.front(); }},
        {"an early middle one", [](const LongListTest& t) { return t.model[t.model.size() / 5]; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.where);
        Delete(step.pick(*this));
        ASSERT_EQ(Listed(), model);
    }
}

TEST_F(LongListTest, DeletesBetweenAppendsAndRollbacksKeepTheOrder)
{
    Delete(model[10]);
    const ObjectId appended = Append();
    Delete(model[20]);
    Delete(appended); // taken in after the index was made
    EXPECT_EQ(Listed(), model);
    const IdList before = model;
    store().BeginTransaction(); // as the host runs a request that fails
    {
        Store::HostCall call(store());
        ASSERT_EQ(Obj(model[5])->Delete(), S_OK);
        ASSERT_EQ(Obj(symbols[kSymbols / 2])->Delete(), S_OK); // labelled: its label's hole closes too
        Append();
    }
    store().Rollback();
    model = before;
    EXPECT_EQ(Listed(), model);
    Delete(model[5]);
    Delete(model.back());
    EXPECT_EQ(Listed(), model);
}

TEST_F(LongListTest, SeveralDeletesInOneHostCallKeepTheOrderAndTheHolesTillItEnds)
{
    auto call = std::make_unique<Store::HostCall>(store());
    // A label is owned by its symbol: the frame keeps a hole for it until the host call ends.
    const ObjectId label = labels.at(symbols[8]);
    const auto labelAt = std::find(model.begin(), model.end(), label) - model.begin();
    ASSERT_EQ(Obj(label)->Delete(), S_OK);
    IdList withHole = model;
    withHole[static_cast<size_t>(labelAt)] = 0;
    EXPECT_EQ(Listed(), withHole);
    for (ObjectId id : {model[1], model[static_cast<size_t>(labelAt) + 3], model.back()}) {
        ASSERT_EQ(Obj(id)->Delete(), S_OK);
        withHole.erase(std::find(withHole.begin(), withHole.end(), id)); // the frame's own gap closes at once
        Forget(id);
        EXPECT_EQ(Listed(), withHole);
    }
    Forget(label);
    call.reset();
    EXPECT_EQ(Listed(), model);
}

TEST_F(LongListTest, TheOnlyElementLeftIsDeletedToAnEmptyList)
{
    while (model.size() > 1) Delete(model.back());
    EXPECT_EQ(Listed(), model);
    Delete(model.front());
    EXPECT_EQ(Listed(), IdList{});
}

TEST_F(LongListTest, APlantFileAndAHandlesPagingSeeTheOrderAfterDeletes)
{
    for (size_t at : {size_t{0}, model.size() / 3, model.size() - 1}) Delete(model[at]);
    Delete(symbols[kSymbols / 2]);
    // Paging by index, as a client pages a diagram: every value at its position.
    ComPtr<LMAttribute> elements = Attr(d.schematic, u"DrawnElements");
    for (LONG i = 1; i <= static_cast<LONG>(model.size()); i += 97) {
        CComVariant v = Value(elements.Get(), i);
        ASSERT_EQ(v.vt, VT_DISPATCH);
        EXPECT_EQ(Recorder::Id(QueryTo<LMObject>(v.pdispVal).Get()), model[static_cast<size_t>(i) - 1]) << i;
    }
    const auto path = std::filesystem::temp_directory_path() / ("listpositions-" + std::to_string(getpid()) + ".plant");
    std::u16string problem;
    ASSERT_TRUE(PlantFile::SaveAll(path.string(), store(), problem)) << ToUtf8(problem);
    auto loaded = Database::CreateDefault();
    ASSERT_TRUE(PlantFile::Load(path.string(), loaded->GetStore(), problem)) << ToUtf8(problem);
    std::filesystem::remove(path);
    ComPtr<LMObject> frame;
    ASSERT_EQ(loaded->ObjectStore()->GetObject(d.schematic, &frame), S_OK);
    EXPECT_EQ(Ids(Attr(frame.Get(), u"DrawnElements").Get()), model);
}

} // namespace
} // namespace objectdb::test
