// What an object and the store answer about themselves: named objects, case names, flags and
// dependents, through the handles the service uses.
#include "fixture.h"

namespace objectdb::test {
namespace {

TEST_F(DatabaseTest, CasesAreNamedInTheDatabase)
{
    // The plant's default case is the lowest it names; a plant naming none has case 0.
    LONG defaultCase = -1;
    // S_FALSE tells that no case is named, but the value is still written: the -1 becomes 0.
    EXPECT_EQ(db->ObjectStore()->GetDefaultCase(&defaultCase), S_FALSE);
    EXPECT_EQ(defaultCase, 0);
    // Case 2 is now the only one named, and so the default, although 0 is lower.
    store().CaseNames()[2] = u"Upset";
    EXPECT_EQ(db->ObjectStore()->GetDefaultCase(&defaultCase), S_OK);
    EXPECT_EQ(defaultCase, 2);
    store().CaseNames()[0] = u"Design";
    struct Row {
        LONG caseId;
        HRESULT hr;
        const char16_t* name;
    };
    // Case 1 lies between two named ones and still has no name. LM_CASE_BASE is refused in the
    // same way.
    const Row rows[] = {{0, S_OK, u"Design"}, {2, S_OK, u"Upset"}, {1, LM_E_NOOBJECT, nullptr}, {LM_CASE_BASE, LM_E_NOOBJECT, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caseId);
        CComBSTR name;
        ASSERT_EQ(db->ObjectStore()->GetCaseName(row.caseId, &name), row.hr);
        // On a refusal the name must stay null, not become an empty string.
        if (row.name) EXPECT_EQ(name.View(), std::u16string_view(row.name));
        else EXPECT_EQ(name.m_str, nullptr);
    }
}

TEST_F(DatabaseTest, EditableAndAvailableAnswerTheObjectsFlags)
{
    struct Row {
        bool editable, available;
    };
    // Each flag is turned off alone, to show that neither answer depends on the other. The last
    // row also shows that CheckEditable looks at the editable flag only: an unavailable object
    // still gives S_OK and no reason.
    for (const Row row : {Row{true, true}, Row{false, true}, Row{true, false}}) {
        SCOPED_TRACE(std::to_string(row.editable) + std::to_string(row.available));
        // The flags are set in the store's record and read back through a handle.
        store().Find(d.symbol1)->editable = row.editable;
        store().Find(d.symbol1)->available = row.available;
        VARIANT_BOOL editable = VARIANT_FALSE, available = VARIANT_FALSE;
        ASSERT_EQ(Obj(d.symbol1)->IsEditable(&editable), S_OK);
        ASSERT_EQ(Obj(d.symbol1)->IsAvailable(&available), S_OK);
        EXPECT_EQ(editable, row.editable ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(available, row.available ? VARIANT_TRUE : VARIANT_FALSE);
        CComBSTR reason;
        EXPECT_EQ(Obj(d.symbol1)->CheckEditable(&reason), row.editable ? S_OK : S_FALSE);
        EXPECT_EQ(reason.Length() == 0, row.editable); // a reason only when it is not editable
    }
    // A handle to a deleted object answers none of them.
    ComPtr<LMObject> gone = Obj(d.item2);
    // The handle outlives its object. The pointer can still be called, but each of the three
    // questions then fails with LM_E_NOOBJECT instead of answering from the old flags.
    ASSERT_EQ(gone->Delete(), S_OK);
    VARIANT_BOOL flag = VARIANT_TRUE;
    CComBSTR reason;
    EXPECT_EQ(gone->IsEditable(&flag), LM_E_NOOBJECT);
    EXPECT_EQ(gone->IsAvailable(&flag), LM_E_NOOBJECT);
    EXPECT_EQ(gone->CheckEditable(&reason), LM_E_NOOBJECT);
}

TEST_F(DatabaseTest, DependentsAreThePartsAnObjectOwnsNotWhatItLists)
{
    struct Row {
        ObjectId object;
        std::vector<LONG> dependents;
    };
    // The ids in a row must be in ascending order, because the answer is sorted before it is
    // compared.
    const Row rows[] = {
        {d.schematic, {d.symbol1, d.symbol2, d.connector}}, // lists the label symbol, owned by symbol 1
        {d.symbol1, {d.labelSymbol}},
        {d.connector, {d.start, d.end}},
        {d.item1, {}}, // lists symbol 1 through an inverse only
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.object);
        // Starts as true, so for item 1 the call has to write false itself.
        VARIANT_BOOL has = VARIANT_TRUE;
        ASSERT_EQ(Obj(row.object)->HasDependents(&has), S_OK);
        EXPECT_EQ(has, row.dependents.empty() ? VARIANT_FALSE : VARIANT_TRUE);
        SAFEARRAY* array = nullptr;
        ASSERT_EQ(Obj(row.object)->GetDependents(&array), S_OK);
        if (row.dependents.empty()) {
            EXPECT_EQ(array, nullptr); // no parts: no array
            // The checks below need an array, and an object without parts has none.
            continue;
        }
        ASSERT_NE(array, nullptr);
        // The bounds are asked for, so the loop does not assume that the array starts at 0.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        std::vector<LONG> ids;
        for (LONG i = lower; i <= upper; ++i) {
            CComVariant v;
            ASSERT_EQ(SafeArrayGetElement(array, &i, &v), S_OK);
            ASSERT_EQ(v.vt, VT_DISPATCH);
            ids.push_back(Recorder::Id(QueryTo<LMObject>(v.pdispVal).Get()));
        }
        // The array belongs to the caller. Each element was copied out into a variant that
        // releases its own reference.
        SafeArrayDestroy(array);
        // The order in which the parts are answered is left open; only which ones they are is
        // checked.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, row.dependents);
    }
}

TEST_F(DatabaseTest, OnlyALabelDefinitionAnswersItsTriggerAndDataView)
{
    ObjectId page = build.Create(u"Page");
    ObjectId sheetView = build.Create(u"DataView");
    struct Row {
        ObjectId object;
        const char16_t* name;
        HRESULT hr;
    };
    // A label definition answers to both names. A page answers to "Label" and a data view to
    // "Dataview", while symbols and plant items answer to neither. An unknown name is S_FALSE with
    // a null pointer, not an error.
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
    // What is read between BeginKey and EndKey is recorded under the key F1.
    ASSERT_EQ(trigger->BeginKey(CComVariant(u"F1")), S_OK);
    // The value itself is not used; reading it is what ties F1 to this item's number.
    Value(Attr(d.item1, u"ItemNumber").Get());
    ASSERT_EQ(trigger->EndKey(), S_OK);
    // Cleared here, so that a firing found below can only come from the write that follows.
    recorder.events.clear();
    build.SetText(d.item1, u"ItemNumber", u"P-1");
    EXPECT_TRUE(recorder.Saw("fired F1"));

    // "Dataview" keeps its status with the definition, for the next handle to read.
    ASSERT_EQ(Obj(d.label)->GetNamedObject(CComBSTR(u"Dataview"), &named), S_OK);
    // The status is set through one handle and read through another, asked for anew. The local
    // starts at 0, so the 3 must come from what the definition kept.
    ASSERT_EQ(QueryTo<LMQDataview>(named.Get())->SetStatus(3), S_OK);
    ASSERT_EQ(Obj(d.label)->GetNamedObject(CComBSTR(u"Dataview"), &named), S_OK);
    LONG status = 0;
    EXPECT_EQ(QueryTo<LMQDataview>(named.Get())->GetStatus(&status), S_OK);
    EXPECT_EQ(status, 3);
}

} // namespace
} // namespace objectdb::test
