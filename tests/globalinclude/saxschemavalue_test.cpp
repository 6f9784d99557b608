/*
 * Checks how text with a schema type becomes a SAXSchemaValue and how such a value turns back into
 * XML text. One table drives FromText for reals, integers and booleans, and runs under two
 * settings of the user's number separators. The other tests cover strings, an unknown type and the
 * way back through TypedValueToXML. Separators and the thread's error object outlive a test, so
 * the tests that change them reset them at their end.
 */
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
        HRESULT hr;
        // Set for null text, and also for boolean text that is not recognised: "maybe" succeeds as
        // null, while "abc" as a real fails.
        bool isNull;
        double number; // real or integer; booleans as 0/1
    } rows[] = {
        {SAXValueReal, u"1.5", S_OK, false, 1.5},          {SAXValueReal, u"-0.25e2", S_OK, false, -25},
        {SAXValueReal, nullptr, S_OK, true, NAN},           {SAXValueInteger, u"42", S_OK, false, 42},
        {SAXValueInteger, u" -7 ", S_OK, false, -7},        {SAXValueInteger, nullptr, S_OK, true, 0},
        // Present text that is no number is refused, never read as what it begins with.
        {SAXValueReal, u"", E_INVALIDARG, false, NAN},      {SAXValueReal, u"abc", E_INVALIDARG, false, NAN},
        {SAXValueReal, u"0.1x", E_INVALIDARG, false, NAN},  {SAXValueReal, u"1e999", E_INVALIDARG, false, NAN},
        {SAXValueInteger, u"-7x", E_INVALIDARG, false, 0},  {SAXValueInteger, u"x", E_INVALIDARG, false, 0},
        {SAXValueInteger, u"", E_INVALIDARG, false, 0},     {SAXValueInteger, u"2.0", E_INVALIDARG, false, 0},
        {SAXValueBoolean, u"yes", S_OK, false, 1},          {SAXValueBoolean, u"T", S_OK, false, 1},
        {SAXValueBoolean, u"On", S_OK, false, 1},           {SAXValueBoolean, u"1", S_OK, false, 1},
        {SAXValueBoolean, u"f", S_OK, false, 0},            {SAXValueBoolean, u"NO", S_OK, false, 0},
        {SAXValueBoolean, u"maybe", S_OK, true, 0},         {SAXValueBoolean, u"", S_OK, true, 0},
    };
    // The second pass swaps comma and dot. "1.5" must still give 1.5, so the parser may not follow
    // the user's separators.
    for (bool comma : {false, true}) {
        SetUserNumberSeparators(comma ? u',' : u'.', comma ? u'.' : u',');
        for (const Row& r : rows) {
            SAXSchemaValue value;
            std::string what = r.text ? ToUtf8(r.text) : "null";
            ASSERT_EQ(SAXSchemaValue::FromText(&value, r.type, r.text), r.hr) << what;
            // The fields are checked for refused rows too: a failed real must hold NaN and a
            // failed integer 0, with isNull false.
            EXPECT_EQ(value.type, r.type);
            EXPECT_EQ(value.isNull, r.isNull) << what;
            // NaN never equals itself, so rows that expect it need isnan instead of a comparison.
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
    // Compares pointers, so the caller's text has to outlive the value.
    EXPECT_EQ(value.text, text); // not copied
    EXPECT_FALSE(value.isNull);

    // Clears the thread's error object first, so that the description read below comes from this
    // FromText call.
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
    // Changes the tag by hand to reach the unknown type. TypedValueToXML returns its text directly
    // and reports this failure by throwing.
    value.type = 9;
    EXPECT_THROW(TypedValueToXML(value), LMComException);
    SetErrorInfo(0, nullptr);
}

} // namespace
