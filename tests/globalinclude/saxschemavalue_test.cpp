#include "saxschemavalue.h"

#include <gtest/gtest.h>
#include <cmath>
#include "com/errorinfo.h"
#include "lmcomexception.h"
#include "win/winlocale.h"
#include "win/winutf.h"

namespace {

TEST(SAXSchemaValue, FromTextTable)
{
    struct Row {
        LONG type;
        const OLECHAR* text;
        bool isNull;
        double number; // real or integer; booleans as 0/1
    } rows[] = {
        {SAXValueReal, u"1.5", false, 1.5},      {SAXValueReal, u"-0.25e2", false, -25},
        {SAXValueReal, u"", true, NAN},           {SAXValueReal, nullptr, true, NAN},
        {SAXValueReal, u"abc", true, NAN},        {SAXValueInteger, u"42", false, 42},
        {SAXValueInteger, u"-7x", false, -7},     {SAXValueInteger, u"x", false, 0},
        {SAXValueInteger, u"", true, 0},          {SAXValueInteger, nullptr, true, 0},
        {SAXValueBoolean, u"yes", false, 1},      {SAXValueBoolean, u"T", false, 1},
        {SAXValueBoolean, u"On", false, 1},       {SAXValueBoolean, u"1", false, 1},
        {SAXValueBoolean, u"f", false, 0},        {SAXValueBoolean, u"NO", false, 0},
        {SAXValueBoolean, u"maybe", true, 0},     {SAXValueBoolean, u"", true, 0},
    };
    for (bool comma : {false, true}) {
        SetUserNumberSeparators(comma ? u',' : u'.', comma ? u'.' : u',');
        for (const Row& r : rows) {
            SAXSchemaValue value;
            ASSERT_EQ(SAXSchemaValue::FromText(&value, r.type, r.text), S_OK);
            std::string what = r.text ? ToUtf8(r.text) : "null";
            EXPECT_EQ(value.type, r.type);
            EXPECT_EQ(value.isNull, r.isNull) << what;
            if (r.type == SAXValueReal && std::isnan(r.number))
                EXPECT_TRUE(std::isnan(value.real)) << what;
            else if (r.type == SAXValueReal)
                EXPECT_DOUBLE_EQ(value.real, r.number) << what;
            else if (r.type == SAXValueInteger)
                EXPECT_EQ(value.integer, static_cast<LONG>(r.number)) << what;
            else
                EXPECT_EQ(value.boolean, r.number != 0) << what;
        }
    }
    SetUserNumberSeparators(u'.', u',');
}

TEST(SAXSchemaValue, StringsKeepTheirTextAndUnknownTypesFail)
{
    const OLECHAR* text = u"DocumentName";
    SAXSchemaValue value;
    ASSERT_EQ(SAXSchemaValue::FromText(&value, SAXValueString, text), S_OK);
    EXPECT_EQ(value.text, text); // not copied
    EXPECT_FALSE(value.isNull);

    SetErrorInfo(0, nullptr);
    EXPECT_EQ(SAXSchemaValue::FromText(&value, 4, u"x"), E_FAIL);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    CComBSTR description, desc;
    info->GetDescription(&description);
    MergeLMErrorDescription(description, &desc);
    EXPECT_EQ(desc.View(), u"Unknown data type specified for conversion");
}

TEST(TypedValueToXML, ConvertsThroughVariantText)
{
    SAXSchemaValue value;
    SAXSchemaValue::FromText(&value, SAXValueString, u"a&b");
    EXPECT_EQ(TypedValueToXML(value).View(), u"a&b");
    SAXSchemaValue::FromText(&value, SAXValueInteger, u"-12");
    EXPECT_EQ(TypedValueToXML(value).View(), u"-12");
    SAXSchemaValue::FromText(&value, SAXValueReal, u"2.5");
    EXPECT_EQ(TypedValueToXML(value).View(), u"2.5");
    SAXSchemaValue::FromText(&value, SAXValueBoolean, u"true");
    EXPECT_EQ(TypedValueToXML(value).View(), u"-1"); // OLE Automation's text of true
    value.type = 9;
    EXPECT_THROW(TypedValueToXML(value), LMComException);
    SetErrorInfo(0, nullptr);
}

} // namespace
