// A name follows its tag: an item, stream, pipe or piping system is named by its tag, a diagram and
// a set by their document names, a nozzle by its owner's name and its mark, whoever writes the tag;
// other names are left as they are.
#include <algorithm>
#include <memory>
#include <string>
#include "fixture.h"

namespace objectdb::test {
namespace {

class TagNamesTest : public DatabaseTest {
protected:
    TagNamesTest()
    {
        pump = build.Create(u"Pump");
        build.Name(pump, u"P-1").SetText(pump, u"ItemNumber", u"P-1");
        suction = build.CreateIn(pump, u"Nozzles", u"Nozzle");
        build.SetText(suction, u"NozzleMark", u"N1");
        spare = build.CreateIn(pump, u"Nozzles", u"Nozzle");
        build.Name(spare, u"spare"); // no mark: a name no tag gave
        vessel = build.Create(u"Vessel");
        build.SetText(vessel, u"ItemNumber", u"V-1");
    }

    std::u16string NameOf(ObjectId id)
    {
        CComBSTR name;
        EXPECT_EQ(Obj(id)->GetName(CComVariant(), &name), S_OK);
        return std::u16string(name.View());
    }
    HRESULT Write(ObjectId id, const char16_t* attribute, const char16_t* text)
    {
        return Attr(id, attribute)->PutValue(CComVariant(), CComVariant(), CComVariant(text));
    }
    HRESULT Append(ObjectId holder, const char16_t* attribute, ObjectId value)
    {
        CComVariant result;
        return Attr(holder, attribute)
            ->AddObjectValue(CComVariant(static_cast<IDispatch*>(Obj(value).Get())), CComVariant(), CComVariant(), &result);
    }

    ObjectId pump = 0, suction = 0, spare = 0, vessel = 0;
};

TEST_F(TagNamesTest, ATagNamesTheKindsItNamesAndNoOther)
{
    struct Row {
        const char16_t* cls;
        const char16_t* attribute;
        bool names;
    } rows[] = {
        {u"PlantItem", u"ItemNumber", true},
        {u"CentrifugalPump", u"ItemNumber", true},
        {u"Pipe", u"ItemNumber", true},
        {u"MaterialPfdConnection", u"ItemNumber", true},
        {u"PipingSystem", u"ItemNumber", true},
        {u"ExpansionTemplateItem", u"ItemNumber", true}, // an item a data transfer tags
        {u"ExpansionTemplate", u"ItemNumber", false},     // the template's identifier
        {u"Nozzle", u"ItemNumber", false},                // a nozzle is named by its mark
        {u"Diagram", u"DocumentName", true},             // a diagram by its document name
        {u"PPID", u"DocumentName", true},
        {u"DocumentSet", u"DocumentSetName", true},       // a set by its own
        {u"Diagram", u"DocumentDisplayName", false},
    };
    for (const Row& r : rows) {
        const ObjectId id = build.Create(r.cls);
        build.Name(id, u"kept");
        ASSERT_EQ(Write(id, r.attribute, u"T-9"), S_OK);
        EXPECT_EQ(NameOf(id), r.names ? u"T-9" : u"kept") << ToUtf8(r.cls);
    }
}

TEST_F(TagNamesTest, ARetagNamesTheItemAndTheNozzlesThatHoldAMark)
{
    EXPECT_EQ(NameOf(suction), u"P-1/N1");
    ASSERT_EQ(Write(pump, u"ItemNumber", u"P-1X"), S_OK);
    EXPECT_EQ(NameOf(pump), u"P-1X");
    EXPECT_EQ(NameOf(suction), u"P-1X/N1");
    EXPECT_EQ(NameOf(spare), u"spare");
    // A tag taken away takes its name along; the nozzle keeps its mark.
    ASSERT_EQ(Attr(pump, u"ItemNumber")->UnsetValue(CComVariant()), S_OK);
    EXPECT_EQ(NameOf(pump), u"");
    EXPECT_EQ(NameOf(suction), u"/N1");
    // A name given otherwise (the import's naming step) names the nozzles too.
    ASSERT_EQ(Obj(pump)->PutName(CComVariant(), CComBSTR(u"P-7")), S_OK);
    EXPECT_EQ(NameOf(suction), u"P-7/N1");
}

TEST_F(TagNamesTest, ANozzleIsNamedByItsMarkAndByTheOwnerItMovesTo)
{
    ASSERT_EQ(Write(suction, u"NozzleMark", u"N2"), S_OK);
    EXPECT_EQ(NameOf(suction), u"P-1/N2");
    ASSERT_EQ(Append(vessel, u"Nozzles", suction), S_OK);
    EXPECT_EQ(NameOf(suction), u"V-1/N2");
    ASSERT_EQ(Append(vessel, u"Nozzles", spare), S_OK);
    EXPECT_EQ(NameOf(spare), u"spare");
    ASSERT_EQ(Attr(suction, u"NozzleMark")->UnsetValue(CComVariant()), S_OK);
    EXPECT_EQ(NameOf(suction), u"");
    // Without an owner a mark names nothing: the owner's name is its first half.
    const ObjectId loose = build.Create(u"Nozzle");
    build.Name(loose, u"loose");
    ASSERT_EQ(Write(loose, u"NozzleMark", u"N5"), S_OK);
    EXPECT_EQ(NameOf(loose), u"loose");
}

TEST_F(TagNamesTest, ACopyTakesTheNameAndTheTagItsSourceHolds)
{
    ASSERT_EQ(Write(pump, u"ItemNumber", u"P-2"), S_OK);
    ComPtr<LMObject> copy;
    ASSERT_EQ(Obj(pump)->Copy(&copy), S_OK);
    const ObjectId made = Recorder::Id(copy.Get());
    EXPECT_EQ(NameOf(made), u"P-2");
    // Its tag written names it alone.
    ASSERT_EQ(Write(made, u"ItemNumber", u"P-3"), S_OK);
    EXPECT_EQ(NameOf(made), u"P-3");
    EXPECT_EQ(NameOf(pump), u"P-2");
}

TEST_F(TagNamesTest, ARollbackUndoesTheNamesWithTheTagAndTheNozzleIsAWriteOfItsOwn)
{
    const std::string before = store().Dump();
    Store::Savepoint mark = store().Mark();
    ASSERT_EQ(Write(pump, u"ItemNumber", u"P-1X"), S_OK);
    auto noted = [&](ObjectId id) {
        const auto& writes = store().TransactionWrites();
        auto it = std::find_if(writes.begin(), writes.end(), [&](const auto& w) { return w.id == id; });
        return it != writes.end() && it->fields && store().FieldsChanged(*it);
    };
    EXPECT_TRUE(noted(pump));
    EXPECT_TRUE(noted(suction));
    EXPECT_FALSE(noted(spare));
    store().RollbackTo(mark);
    EXPECT_EQ(NameOf(pump), u"P-1");
    EXPECT_EQ(NameOf(suction), u"P-1/N1");
    store().Release(mark);
    EXPECT_EQ(store().Dump(), before);
}

TEST(TagNamesLibrary, OnlyASingleCaseIndependentTextNamesItsObject)
{
    const char* rows[] = {
        R"(<Attribute Name="A" Type="text" Many="true" Names="tag"/>)",
        R"(<Attribute Name="A" Type="text" Case="true" Names="tag"/>)",
        R"(<Attribute Name="A" Type="real" Names="mark"/>)",
        R"(<Attribute Name="A" Type="object" Names="tag"/>)",
        R"(<Attribute Name="A" Type="text" Names="label"/>)",
    };
    for (const char* row : rows) {
        std::unique_ptr<ClassLibrary> library;
        std::u16string message;
        const std::string text = std::string("<ClassLibrary><Class Name=\"C\">") + row + "</Class></ClassLibrary>";
        EXPECT_EQ(ClassLibrary::LoadText(text, library, message), E_FAIL) << row;
        EXPECT_NE(message.find(u"class C attribute A"), std::u16string::npos) << row << ": " << ToUtf8(message);
    }
}

} // namespace
} // namespace objectdb::test
