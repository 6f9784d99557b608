// What an object and the store answer about themselves: named objects, case names, flags and
// dependents, through the handles the service uses.
#include "fixture.h"

namespace objectdb::test {
namespace {

TEST_F(DatabaseTest, OnlyALabelDefinitionAnswersItsTriggerAndDataView)
{
    ObjectId page = build.Create(u"Page");
    ObjectId sheetView = build.Create(u"DataView");
    struct Row {
        ObjectId object;
        const char16_t* name;
        HRESULT hr;
    };
    const Row rows[] = {
        {d.label, u"Label", S_OK},        {d.label, u"Dataview", S_OK},   {page, u"Label", S_OK},
        {sheetView, u"Dataview", S_OK},   {d.label, u"Unknown", S_FALSE}, {d.symbol1, u"Label", S_FALSE},
        {d.symbol1, u"Dataview", S_FALSE}, {d.item1, u"Label", S_FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.name) + " on " + std::to_string(row.object));
        ComPtr<IDispatch> named;
        ASSERT_EQ(Obj(row.object)->GetNamedObject(CComBSTR(row.name), &named), row.hr);
        EXPECT_EQ(named != nullptr, row.hr == S_OK);
    }

    // "Label" is the definition's own field trigger: what a key records through it stays with it.
    ComPtr<IDispatch> named;
    ASSERT_EQ(Obj(d.label)->GetNamedObject(CComBSTR(u"Label"), &named), S_OK);
    ComPtr<LMQTrigger> trigger = QueryTo<LMQTrigger>(named.Get());
    ASSERT_TRUE(trigger);
    ASSERT_EQ(trigger->BeginKey(CComVariant(u"F1")), S_OK);
    Value(Attr(d.item1, u"ItemNumber").Get());
    ASSERT_EQ(trigger->EndKey(), S_OK);
    recorder.events.clear();
    build.SetText(d.item1, u"ItemNumber", u"P-1");
    EXPECT_TRUE(recorder.Saw("fired F1"));

    // "Dataview" keeps its status with the definition, for the next handle to read.
    ASSERT_EQ(Obj(d.label)->GetNamedObject(CComBSTR(u"Dataview"), &named), S_OK);
    ASSERT_EQ(QueryTo<LMQDataview>(named.Get())->SetStatus(3), S_OK);
    ASSERT_EQ(Obj(d.label)->GetNamedObject(CComBSTR(u"Dataview"), &named), S_OK);
    LONG status = 0;
    EXPECT_EQ(QueryTo<LMQDataview>(named.Get())->GetStatus(&status), S_OK);
    EXPECT_EQ(status, 3);
}

} // namespace
} // namespace objectdb::test
