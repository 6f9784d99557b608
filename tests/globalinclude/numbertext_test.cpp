/*
 * These tests check the strict reading of numbers from text, first through two functions that
 * answer true or false, then through two attribute readers built for failing with an exception.
 * Tables pair each text with its value or with none for a refusal. The last test also checks that
 * the thrown failure leaves a description naming the attribute and the text.
 */
#include "numbertext.h"

#include <gtest/gtest.h>
#include <optional>
#include "com/errorinfo.h"
#include "win/winlocale.h"
#include "win/winutf.h"

namespace {

// The quotes make blanks visible in a failure message and tell an empty text from a null one.
std::string ShownNumberText(const OLECHAR* text)
{
    return text ? "'" + ToUtf8(text) + "'" : "null";
}

// Blanks around the number, a sign and leading zeros are allowed, and the range is exactly that of
// LONG. 4294967298 is 2^32 + 2, so a reader that cut it to 32 bits would wrongly answer 2.
TEST(NumberText, WholeNumbersAreDecimalDigitsWithinLongAndNothingElse)
{
    const struct {
        const OLECHAR* text;
        std::optional<LONG> value; ///< none: refused
    } rows[] = {
        {u"2", 2},          {u"-37", -37},        {u"+37", 37},         {u"0037", 37},
        {u" 2 ", 2},        {u"\t2\r\n", 2},      {u"-0", 0},           {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},        {u"000000000000002147483647", 2147483647},
        {u"2x", {}},        {u"37abc", {}},       {u"2.0", {}},         {u"2.", {}},
        {u"1e308", {}},     {u"0x2", {}},         {u"", {}},            {u"   ", {}},
        {u"NaN", {}},       {u"-", {}},           {u"+-2", {}},         {u"2 3", {}},
        {u"2147483648", {}}, {u"-2147483649", {}}, {u"4294967298", {}}, {u"99999999999999999999", {}},
        {u"\x0662", {}}, // an Arabic-Indic two: a digit, but not a decimal one requests write
        {u"2\x00A0", {}}, // a no-break space is no blank
        {nullptr, {}},
    };
    for (const auto& row : rows) {
        // No row has this value, so finding it afterwards proves that a refused text leaves the
        // output untouched.
        LONG value = 12345;
        EXPECT_EQ(ReadWholeNumberText(row.text, &value), row.value.has_value()) << ShownNumberText(row.text);
        EXPECT_EQ(value, row.value.value_or(12345)) << ShownNumberText(row.text);
    }
}

// Forms that the C library's strtod would take, such as "inf", "nan" and "0x2", must be refused,
// and so must 1e999, which overflows a double.
TEST(NumberText, FiniteRealsAreDecimalOrExponentFormWithoutTrailingTextWhateverTheLocale)
{
    const struct {
        const OLECHAR* text;
        std::optional<double> value;
    } rows[] = {
        {u"0.1", 0.1},      {u"-2.5", -2.5},     {u"+3", 3.0},          {u".5", 0.5},
        {u"5.", 5.0},       {u"1e3", 1000.0},    {u"-1.5E-2", -0.015},  {u" 7 ", 7.0},
        {u"1e308", 1e308},  {u"0", 0.0},
        {u"0.1x", {}},      {u"0,3", {}},        {u"0.6O", {}},         {u"NaN", {}},
        {u"nan", {}},       {u"inf", {}},        {u"-Infinity", {}},    {u"1e999", {}},
        {u"0x1p3", {}},     {u"0x2", {}},        {u"", {}},             {u".", {}},
        {u"e3", {}},        {u"1e", {}},         {u"1e+", {}},          {u"1.2.3", {}},
        {u"--1", {}},       {u"1 2", {}},        {nullptr, {}},
    };
    // The whole table runs under both separators: "0,3" stays refused and "0.1" stays readable
    // even when the user's decimal sign is a comma.
    for (bool comma : {false, true}) {
        SetUserNumberSeparators(comma ? u',' : u'.', comma ? u'.' : u',');
        for (const auto& row : rows) {
            double value = 12345.0;
            EXPECT_EQ(ReadFiniteRealText(row.text, &value), row.value.has_value()) << ShownNumberText(row.text);
            EXPECT_DOUBLE_EQ(value, row.value.value_or(12345.0)) << ShownNumberText(row.text);
        }
    }
    // The setting outlasts this test, so it is put back for the others.
    SetUserNumberSeparators(u'.', u',');
}

/// The description of the thread's error object, its Desc taken out of the LMError text.
std::u16string NumberFailureDescription()
{
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
    CComBSTR description, desc;
    info->GetDescription(&description);
    // The error object's description is the whole LMError text, and this picks the plain message
    // out of it.
    MergeLMErrorDescription(description, &desc);
    return std::u16string(desc.View());
}

TEST(NumberText, AttributeReadersRefuseWithInvalidArgNamingTheAttributeAndTheText)
{
    LMComException scope(u"test");
    EXPECT_EQ(WholeNumberAttribute(scope, u"DocumentId", u" 37 "), 37);
    EXPECT_DOUBLE_EQ(FiniteRealAttribute(scope, u"dX", u"-1.5e1"), -15.0);
    const struct {
        bool whole;
        const OLECHAR* attribute;
        const OLECHAR* text;
        const char16_t* description;
    } rows[] = {
        {true, u"ServerReference", u"2x", u"The value '2x' of ServerReference is not a whole number"},
        {true, u"Case", u"", u"The value '' of Case is not a whole number"},
        {true, u"Parent", nullptr, u"The value '' of Parent is not a whole number"},
        {false, u"ShiftX", u"0,3", u"The value '0,3' of ShiftX is not a number"},
    };
    for (const auto& row : rows) {
        try {
            if (row.whole) WholeNumberAttribute(scope, row.attribute, row.text);
            else FiniteRealAttribute(scope, row.attribute, row.text);
            // Reached only if the reader returned instead of throwing.
            ADD_FAILURE() << "no failure for " << ShownNumberText(row.text);
        } catch (const LMComException& failure) {
            EXPECT_EQ(failure.hr, E_INVALIDARG);
            // The exception carries the HRESULT, while the wording is read from the thread's error
            // object.
            EXPECT_EQ(NumberFailureDescription(), row.description);
        }
    }
}

} // namespace
