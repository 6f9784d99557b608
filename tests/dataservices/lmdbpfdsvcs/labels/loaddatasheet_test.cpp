// The field loaders: a field's stored data with the model's value (mode 1), its state bits, and
// the comparison with the issued data.
#include "labels/loaddatasheet.h"

#include <string>

#include "labels/labelsfixture.h"
#include "win/winutf.h"

namespace {

LMFieldData Parsed(const char16_t* text)
{
    LMFieldData record;
    EXPECT_EQ(record.Parse(text ? CComBSTR(text) : CComBSTR()), S_OK);
    return record;
}

TEST(CompareFieldData, RecordsAreComparedByTheFirstOnesKind)
{
    struct Row {
        const char16_t* a;
        const char16_t* b;
        bool emptyDiffers;
        int expected;
    } rows[] = {
        {uR"(<String Value="x"/>)", uR"(<String Value="x" State="4"/>)", true, 0},
        {uR"(<String Value="x"/>)", uR"(<String Value="y"/>)", true, 1},
        {uR"(<String Value=""/>)", uR"(<String Value=""/>)", true, 1},
        {uR"(<String Value=""/>)", uR"(<String Value=""/>)", false, 0},
        {uR"(<Real Value="1" Format="K"/>)", uR"(<Real Value="1" Format="degC"/>)", true, 1},
        {uR"(<Real Prefix="~" Format="K"/>)", uR"(<Real Prefix="~" Format="K"/>)", true, 0},
        {uR"(<Real Value="1" Prefix="~"/>)", uR"(<Real Value="1"/>)", true, 1},
        {uR"(<Real/>)", uR"(<Real/>)", false, 0},
        {uR"(<Bool Value="1" Format="a"/>)", uR"(<Bool Value="1" Format="b"/>)", true, 1},
        {uR"(<Date Value="2" Format="a"/>)", uR"(<Date Value="2" Format="a"/>)", true, 0},
        {uR"(<Annotation Value="n" X="1"/>)", uR"(<Annotation Value="n" X="2"/>)", true, 1},
        {uR"(<Sketch Value="s" BRX="1"/>)", uR"(<Sketch Value="s" BRX="1"/>)", true, 0},
        // A check box against data without a value differs only when checked.
        {uR"(<Check Value="1"/>)", uR"(<Check/>)", true, 1},
        {uR"(<Check Value="0"/>)", uR"(<Check/>)", true, 0},
        {uR"(<Check/>)", uR"(<Check Value="0"/>)", true, 1},
        // A radio field against data without a value is the same only when nothing is chosen.
        {uR"(<Radio Value="-1"/>)", uR"(<Radio/>)", true, 0},
        {uR"(<Radio Value="2"/>)", uR"(<Radio/>)", true, 1},
        {uR"(<Radio Value="2"/>)", uR"(<Radio Value="2"/>)", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.a) + " / " + ToUtf8(row.b));
        EXPECT_EQ(CompareFieldData(Parsed(row.a), Parsed(row.b), row.emptyDiffers), row.expected);
    }
}

class LoaderTest : public FieldsTest {
protected:
    ComPtr<LMQTemplateField> Field(LONG number)
    {
        ComPtr<LMQTemplateField> field;
        StreamNode()->GetFieldDefinition(number, &field);
        return field;
    }
    /// The record a loader fills for field `number`, in the mode, as its submitted text.
    std::string Loaded(FieldLoader* loader, LONG number, LONG mode, const char16_t* stored, const char16_t* issued)
    {
        LMFieldData record;
        HRESULT result = loader(nullptr, Obj(definition), Field(number), mode, stored ? CComBSTR(stored) : CComBSTR(),
                                issued ? CComBSTR(issued) : CComBSTR(), record);
        if (FAILED(result)) return "failed " + ToUtf8(TakeThreadDescription());
        CComBSTR text;
        record.WriteXML(&text, 1);
        return ToUtf8(text.View());
    }
};

TEST_F(LoaderTest, EachModeTakesTheStoredOrTheCurrentValueAndMarksADifferenceFromTheIssuedOne)
{
    struct Row {
        FieldLoader* loader;
        LONG field;
        LONG mode;
        const char16_t* stored;
        const char16_t* issued;
        const char* loaded;
    } rows[] = {
        // Mode 1: the model's value in the label's unit, the definition's state and alignment.
        {LoadRealFieldData, 2, 1, uR"(<Real FieldId="2" Value="1" State="1"/>)", uR"(<Real Value="298.15"/>)",
         R"(<Real FieldId="2" Alignment="0" State="0" Value="298.15"/>)"},
        {LoadRealFieldData, 3, 1, uR"(<Real Format="x"/>)", nullptr,
         R"(<Real Format="x" Alignment="0" State="256" Value="250"/>)"},
        {LoadStringFieldData, 5, 1, nullptr, uR"(<String Value="Liquid"/>)",
         R"(<String Alignment="0" State="512" Value="Liquid"/>)"},
        {LoadStringFieldData, 1, 1, uR"(<String Alignment="0"/>)", nullptr,
         R"(<String Alignment="0" State="256" Value="S-1"/>)"},
        {LoadStringFieldData, 1, 1, uR"(<String/>)", nullptr, R"(<String Alignment="2" State="256" Value="S-1"/>)"},
        // Other modes keep the stored value and state; mode 4 never marks a difference.
        {LoadRealFieldData, 2, 2, uR"(<Real Value="1" State="1"/>)", uR"(<Real Value="2"/>)",
         R"(<Real Alignment="0" State="257" Value="1"/>)"},
        {LoadRealFieldData, 2, 4, uR"(<Real Value="1" State="1"/>)", uR"(<Real Value="2"/>)",
         R"(<Real Alignment="0" State="1" Value="1"/>)"},
        // A radio field keeps the option's number; none chosen is -1.
        {LoadFieldDataType8, 5, 1, nullptr, nullptr, R"(<Radio State="256" Value="0"/>)"},
        {LoadFieldDataType8, 5, 2, nullptr, nullptr, R"(<Radio State="0" Value="-1"/>)"},
        // A stored text that is no field data fails the field.
        {LoadStringFieldData, 1, 1, u"S-1", nullptr, "failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(&row - rows));
        std::string loaded = Loaded(row.loader, row.field, row.mode, row.stored, row.issued);
        if (std::string(row.loaded) == "failed")
            EXPECT_EQ(loaded.substr(0, 6), "failed");
        else
            EXPECT_EQ(loaded, row.loaded);
    }
}

TEST_F(LoaderTest, AFieldWhoseValueMayNotBeEditedIsReadOnly)
{
    host->Database().GetStore().Find(connection)->editable = false;
    EXPECT_EQ(Loaded(LoadStringFieldData, 1, 1, nullptr, nullptr), R"(<String Alignment="2" State="2304" Value="S-1"/>)");
    // Without a case the field reaches no value: it keeps the stored one, read-only as the last
    // object its route has bound.
    ComPtr<LMAttribute> cases;
    GetAttributeObject(Obj(definition), u"Cases", cases);
    UnsetAttributeValue(cases, 1);
    EXPECT_EQ(Loaded(LoadStringFieldData, 1, 1, uR"(<String Value="kept"/>)", nullptr),
              R"(<String Alignment="2" State="2304" Value="kept"/>)");
}

} // namespace
