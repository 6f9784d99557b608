// Field values as text, route index offsets, and the walk of a field's route from its label.
#include "labels/fieldutils.h"

#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "labels/labelsfixture.h"
#include "win/winutf.h"

namespace {

TEST(TextToTypedVariant, ATextBecomesAValueOfTheAttributesType)
{
    struct Row {
        const char16_t* text;
        VARTYPE type;
        HRESULT hr;
        VARTYPE vt;          // the value's type
        const char* printed; // the value as text
    } rows[] = {
        {u"  -42abc", VT_I4, S_OK, VT_I4, "-42"},
        {u"abc", VT_I4, S_OK, VT_I4, "0"},
        {u"2147483647", VT_I4, S_OK, VT_I4, "2147483647"},
        {u"-2147483648", VT_I4, S_OK, VT_I4, "-2147483648"},
        {u"2147483648", VT_I4, DISP_E_OVERFLOW, VT_EMPTY, ""},
        {u"99999999999999999999", VT_I4, DISP_E_OVERFLOW, VT_EMPTY, ""},
        {u"", VT_I4, S_OK, VT_NULL, ""},
        {u"2.5", VT_R8, S_OK, VT_R8, "2.5"},
        {u"warm", VT_R8, S_OK, VT_NULL, ""},
        {u"nan", VT_R8, S_OK, VT_NULL, ""},
        {u"inf", VT_R8, S_OK, VT_NULL, ""},
        {u"45000", VT_DATE, S_OK, VT_DATE, "45000"},
        {u"yes", VT_BOOL, S_OK, VT_BOOL, "1"},
        {u"maybe", VT_BOOL, E_FAIL, VT_EMPTY, ""},
        {u"", VT_BSTR, S_OK, VT_BSTR, ""},
        {u"Liquid", VT_BSTR, S_OK, VT_BSTR, "Liquid"},
        {u"1", VT_CY, E_FAIL, VT_EMPTY, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.text) + " as " + std::to_string(row.type));
        CComVariant value;
        EXPECT_EQ(TextToTypedVariant(row.text, row.type, &value), row.hr);
        SetErrorInfo(0, nullptr);
        if (FAILED(row.hr)) continue;
        EXPECT_EQ(value.vt, row.vt);
        if (value.vt == VT_NULL) continue;
        CComBSTR printed;
        VariantUtil::FormatForXML(&printed, value);
        EXPECT_EQ(ToUtf8(printed.View()), row.printed);
    }
}

/// A table of index offsets: rows of a key (a text, or an integer standing for none) and an offset.
class OffsetTable {
public:
    OffsetTable(std::initializer_list<std::pair<CComVariant, CComVariant>> rows)
    {
        SAFEARRAYBOUND bounds[2] = {{2, 0}, {static_cast<ULONG>(rows.size()), 0}};
        array_ = SafeArrayCreate(VT_VARIANT, 2, bounds);
        LONG row = 0;
        for (const auto& r : rows) {
            LONG key[2] = {0, row}, offset[2] = {1, row};
            SafeArrayPutElement(array_, key, const_cast<VARIANT*>(static_cast<const VARIANT*>(&r.first)));
            SafeArrayPutElement(array_, offset, const_cast<VARIANT*>(static_cast<const VARIANT*>(&r.second)));
            ++row;
        }
    }
    ~OffsetTable() { SafeArrayDestroy(array_); }
    SAFEARRAY* Get() const { return array_; }

private:
    SAFEARRAY* array_ = nullptr;
};

TEST(ApplyRouteIndexOffsets, TheNumbersAfterEachBracketRiseByTheFirstMatchingRowsOffset)
{
    OffsetTable nozzles{{CComVariant(u"nozzles"), CComVariant(LONG(10))}};
    OffsetTable any{{CComVariant(u"Trays"), CComVariant(LONG(1))}, {CComVariant(LONG(0)), CComVariant(u"x")},
                    {CComVariant(u""), CComVariant(LONG(5))}};
    OffsetTable huge{{CComVariant(u"A"), CComVariant(LONG(2147483647))}};
    struct Row {
        const OffsetTable* table;
        const char16_t* text;
        HRESULT hr;
        const char16_t* result;
    } rows[] = {
        {&nozzles, u"Nozzles(2)", S_OK, u"Nozzles(12)"},
        {&nozzles, u"Items(1).Nozzles(3)", S_OK, u"Items(11).Nozzles(13)"},
        {&nozzles, u"Items(1)", S_OK, u"Items(1)"},
        {&nozzles, u"Nozzles(", S_OK, u"Nozzles(10"},
        // A key that is no text matches any text: its offset, no number, counts 0.
        {&any, u"A(", S_OK, u"A(0"},
        {&huge, u"A(1)", E_INVALIDARG, nullptr},
        {&huge, u"A(99999999999)", E_INVALIDARG, nullptr},
        {nullptr, u"A(1)", S_OK, u"A(1)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.text));
        CComBSTR result;
        EXPECT_EQ(ApplyRouteIndexOffsets(row.table ? row.table->Get() : nullptr, CComBSTR(row.text), &result), row.hr);
        SetErrorInfo(0, nullptr);
        if (row.result) {
            EXPECT_EQ(ToUtf8(result.View()), ToUtf8(row.result));
        }
    }
}

// ---- Route walks on the stream label's definition

class RouteTest : public FieldsTest {
protected:
    ComPtr<LMQTemplateField> Field(LONG number)
    {
        ComPtr<LMQTemplateField> field;
        StreamNode()->GetFieldDefinition(number, &field);
        return field;
    }
    void Unset(const OLECHAR* name)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(definition), name, attribute);
        UnsetAttributeValue(attribute, 1);
    }
    /// The attribute a field's route reaches for reading, and its value as text.
    std::u16string ReadThroughRoute(LONG number)
    {
        CComVariant qualifier;
        ComPtr<LMAttribute> attribute;
        EXPECT_EQ(GetFieldObject(Obj(definition), Field(number), nullptr, &qualifier, &attribute), S_OK);
        if (!attribute) return u"<no attribute>";
        CComBSTR text;
        EXPECT_EQ(ReadAttributeText(attribute, qualifier, &text, nullptr), S_OK);
        return text ? std::u16string(text.View()) : u"<no value>";
    }
};

TEST_F(RouteTest, AFieldReachesItsAttributeFromTheObjectBoundOnItsLabelInItsCase)
{
    EXPECT_EQ(ReadThroughRoute(1), u"S-1");
    EXPECT_EQ(ReadThroughRoute(2), u"298.15");
    // The label's case comes from its "Cases"; an unset case reaches nothing.
    Build().Set(definition, u"Cases", CComVariant(LONG(2)), 1);
    EXPECT_EQ(ReadThroughRoute(2), u"<no value>");
    Unset(u"Cases");
    EXPECT_EQ(ReadThroughRoute(2), u"<no attribute>");
    // An unbound start node reaches nothing, and is no failure.
    Build().Set(definition, u"Cases", CComVariant(LONG(1)), 1);
    Unset(u"NodeIndices");
    EXPECT_EQ(ReadThroughRoute(1), u"<no attribute>");
}

TEST_F(RouteTest, TheRootObjectIsTheObjectBoundToTheStartNode)
{
    ComPtr<LMObject> root;
    ASSERT_EQ(FieldUtils::GetFieldRootObject(Obj(definition), Field(3), &root), S_OK);
    EXPECT_EQ(Id(root), LONG(connection));
    LONG slot = 7;
    bool set = false;
    EXPECT_EQ(GetFieldCase(Obj(definition), Field(3), &slot, &set), 1);
    EXPECT_EQ(slot, 0);
    EXPECT_TRUE(set);
    // The field has no qualifier slot: its qualifier is -1 and its route that of -1.
    LONG qualifier = 0;
    SAFEARRAY* nodes = nullptr;
    ASSERT_EQ(GetFieldQualifier(Obj(definition), Field(3), &qualifier, &nodes), S_OK);
    EXPECT_EQ(qualifier, -1);
    LONG upper = -1;
    SafeArrayGetUBound(nodes, 1, &upper);
    EXPECT_EQ(upper, 0);
    SafeArrayDestroy(nodes);
}

// ---- Routes through a relation: each nozzle step binds its nozzle where the step says

/// "Nozzles": from an item (node 0) to its first nozzle's mark, bound at node 1 and at node 2.
constexpr char kNozzleTemplate[] = R"xml(<Template Id="Nozzles" Kind="Label">
  <DatasheetNode Position="0" Class="PlantItem" Name="Item"/>
  <Node>
    <NodeRef Position="0"/>
    <Field Name="First" DataType="String" Attribute="NozzleMark"><Route Start="0"><Step Name="Nozzles(1)" Position="1"/></Route></Field>
    <Field Name="Again" DataType="String" Attribute="NozzleMark"><Route Start="0"><Step Name="Nozzles(1)" Position="2"/></Route></Field>
  </Node>
</Template>)xml";

class NozzleRouteTest : public RouteTest {
protected:
    /// The route node of field 2 at a position (its step).
    ComPtr<LMDatasheetNode> NodeOf(LONG position)
    {
        SAFEARRAY* route = nullptr;
        NozzleField(2)->GetRoute(-1, &route);
        LONG index = position == 0 ? 0 : 1;
        ComPtr<IDispatch> element;
        SafeArrayGetElement(route, &index, element.ReleaseAndGetAddressOf());
        SafeArrayDestroy(route);
        return element ? QueryTo<LMDatasheetNode>(element.Get()) : nullptr;
    }
    void SetUp() override
    {
        RouteTest::SetUp();
        std::ofstream(folder / "Nozzles.xml") << kNozzleTemplate;
        objectdb::Builder build = Build();
        item = build.Create(u"Pump");
        for (int n = 0; n < 2; ++n) nozzles.push_back(build.CreateIn(item, u"Nozzles", u"Nozzle"));
        build.SetText(nozzles[0], u"NozzleMark", u"A").SetText(nozzles[1], u"NozzleMark", u"B");
    }
    /// A root of the class (a label or a page) bound to the item at node 0, in case 1.
    objectdb::ObjectId Root(const char16_t* cls)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId root = build.Create(cls);
        build.SetText(root, u"TemplateId", u"Nozzles").Add(root, u"NodeObjects", item);
        build.Set(root, u"NodeIndices", CComVariant(LONG(1)), 1).Set(root, u"Cases", CComVariant(LONG(1)), 1);
        return root;
    }
    ComPtr<LMQTemplateField> NozzleField(LONG number)
    {
        ComPtr<LMQTemplateField> field;
        TemplateNode(u"Nozzles", 1)->GetFieldDefinition(number, &field);
        return field;
    }
    /// The mark a field reaches from the root (read or write form).
    std::u16string Mark(objectdb::ObjectId root, LONG number, bool forWrite = false)
    {
        CComVariant qualifier;
        ComPtr<LMAttribute> attribute;
        HRESULT hr = ResolveFieldRoute(Obj(root), NozzleField(number), 1, forWrite, nullptr, &qualifier, &attribute);
        if (FAILED(hr)) return u"failed " + FirstDesc(TakeThreadDescription());
        if (!attribute) return u"<no attribute>";
        CComBSTR text;
        ReadAttributeText(attribute, qualifier, &text, nullptr);
        return text ? std::u16string(text.View()) : u"<no value>";
    }
    /// The object the root binds at a route position (0: none).
    LONG BoundAt(objectdb::ObjectId root, LONG position)
    {
        std::vector<LONG> indices = Values(root, u"NodeIndices"), objects = Values(root, u"NodeObjects");
        if (position >= static_cast<LONG>(indices.size())) return 0;
        LONG index = indices[static_cast<size_t>(position)];
        return index >= 1 && index <= static_cast<LONG>(objects.size()) ? objects[static_cast<size_t>(index) - 1] : 0;
    }

    objectdb::ObjectId item = 0;
    std::vector<objectdb::ObjectId> nozzles;
};

TEST_F(NozzleRouteTest, AStepBindsWhatItReachesAndLaterWalksFollowTheBindingNotTheStepsText)
{
    objectdb::ObjectId label = Root(u"Label");
    EXPECT_EQ(Mark(label, 1), u"A");
    EXPECT_EQ(BoundAt(label, 1), LONG(nozzles[0]));
    // Bound to the second nozzle, the node keeps it although its step names the first.
    ComPtr<LMAttribute> objects;
    GetAttributeObject(Obj(label), u"NodeObjects", objects);
    SetAttributeObjectAt(objects, 2, Obj(nozzles[1]));
    EXPECT_EQ(Mark(label, 1), u"B");
    // On a label, another node may bind the same nozzle.
    EXPECT_EQ(Mark(label, 2), u"A");
    EXPECT_EQ(BoundAt(label, 2), LONG(nozzles[0]));
}

TEST_F(NozzleRouteTest, OnAPageANozzleAnotherNodeHoldsIsHiddenWhenReadAndANewOneIsTakenWhenWritten)
{
    objectdb::ObjectId page = Root(u"Page");
    EXPECT_EQ(Mark(page, 1), u"A");
    // Read, the second node finds the first one's nozzle: it is marked hidden and left unbound.
    Mark(page, 2);
    EXPECT_EQ(BoundAt(page, 2), 0);
    EXPECT_EQ(Values(page, u"HiddenObjects").at(2), 0);
    EXPECT_TRUE(LMDBDatasheetSvcs::IsNodeObjectHidden(Obj(page), NodeOf(2), false));
    EXPECT_FALSE(LMDBDatasheetSvcs::IsNodeObjectHidden(Obj(page), NodeOf(2), true));
    EXPECT_EQ(Mark(page, 2), u"<no attribute>");
    // Written, it takes a free value of the collection: past the two nozzles, a new one.
    EXPECT_EQ(Mark(page, 2, true), u"<no value>");
    LONG made = BoundAt(page, 2);
    EXPECT_NE(made, 0);
    EXPECT_EQ(Values(item, u"Nozzles"), (std::vector<LONG>{LONG(nozzles[0]), LONG(nozzles[1]), made}));
    EXPECT_FALSE(LMDBDatasheetSvcs::IsNodeObjectHidden(Obj(page), NodeOf(2), false));
}

} // namespace
