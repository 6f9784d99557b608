/*
 * Checks conversion between variant types, mainly through one large table of rows. The small
 * helpers build typed values; each Row pairs a source and target type with the expected HRESULT
 * and value, and the loop converts, compares with Same and reports with Describe. Each destination
 * starts with a known text, so a failed conversion that touches it is noticed. Separate tests
 * cover what the table does not: conversion in place, interfaces, arrays and the single-value
 * functions, which follow the same rounding and parsing rules.
 */
#include "com/variant.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include "com/safearray.h"
#include "value_test_objects.h"
#include "bstrview.h"

namespace {

// Serves only the failure messages built by Describe. Characters from 128 up become '?', so the
// output stays plain ASCII.
std::string Narrow(std::u16string_view s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// ---- building and comparing test values ----

CComVariant Typed(VARTYPE vt, double value)
{
    // The member written below must match vt, because the conversions read the payload by type. A
    // double holds any 32-bit integer exactly but not every 64-bit one, so the 64-bit limits go
    // through I8 and UI8 instead.
    CComVariant v;
    v.vt = vt;
    switch (vt) {
    case VT_I1: v.cVal = static_cast<CHAR>(value); break;
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_I4: v.lVal = static_cast<LONG>(value); break;
    case VT_INT: v.intVal = static_cast<INT>(value); break;
    case VT_I8: v.llVal = static_cast<LONGLONG>(value); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(value); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(value); break;
    case VT_UINT: v.uintVal = static_cast<UINT>(value); break;
    case VT_UI8: v.ullVal = static_cast<ULONGLONG>(value); break;
    case VT_R4: v.fltVal = static_cast<float>(value); break;
    case VT_R8: v.dblVal = value; break;
    case VT_DATE: v.date = value; break;
    // Any non-zero value becomes VARIANT_TRUE, which is -1 and not 1.
    case VT_BOOL: v.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    // Error codes such as E_FAIL are 32-bit values and pass through the double unchanged.
    case VT_ERROR: v.scode = static_cast<SCODE>(value); break;
    // Types without a payload here, such as VT_NULL, or VT_VARIANT as a deliberately bad source,
    // get only their vt.
    default: break;
    }
    return v;
}

CComVariant I4(LONG value) { return Typed(VT_I4, value); }
CComVariant R8(double value) { return Typed(VT_R8, value); }
CComVariant Bool(bool value) { return Typed(VT_BOOL, value); }
// A null pointer gives a VT_BSTR with a null text, which Same keeps apart from an empty one.
CComVariant Str(const OLECHAR* text) { return CComVariant(text); }
CComVariant Empty() { return CComVariant(); }
CComVariant Null() { return Typed(VT_NULL, 0); }
// The payload is set directly because a double has 53 significant bits: INT64_MAX passed through
// Typed would first round up to 2^63.
CComVariant I8(LONGLONG value) { CComVariant v; v.vt = VT_I8; v.llVal = value; return v; }
CComVariant UI8(ULONGLONG value) { CComVariant v; v.vt = VT_UI8; v.ullVal = value; return v; }
CComVariant NoValue() { return Typed(VT_ERROR, 0); } // the expected value of a failed row

/// Same type and value; texts by content with null distinct from empty; NaN equals NaN.
bool Same(const VARIANT& a, const VARIANT& b)
{
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_BSTR: return (a.bstrVal == nullptr) == (b.bstrVal == nullptr) && View(a.bstrVal) == View(b.bstrVal);
    case VT_R4: return a.fltVal == b.fltVal;
    // The members share their storage and a date is a double, so dblVal serves both types.
    case VT_R8: case VT_DATE: return a.dblVal == b.dblVal || (std::isnan(a.dblVal) && std::isnan(b.dblVal));
    // Once the types are known to match, equal bits mean equal values, so signed and unsigned
    // integers of one width share a comparison.
    case VT_I1: case VT_UI1: return a.bVal == b.bVal;
    case VT_I2: case VT_UI2: case VT_BOOL: return a.uiVal == b.uiVal;
    case VT_I8: case VT_UI8: return a.ullVal == b.ullVal;
    // What remains in the table is 32 bits wide: VT_I4, VT_UI4, VT_INT, VT_UINT and VT_ERROR. A
    // wider type would need its own case above.
    default: return a.ulVal == b.ulVal;
    }
}

std::string Describe(const VARIANT& v)
{
    std::string s = "vt " + std::to_string(v.vt);
    if (v.vt == VT_BSTR)
        return s + (v.bstrVal ? " \"" + Narrow(View(v.bstrVal)) + "\"" : " null");
    if (v.vt == VT_R8 || v.vt == VT_DATE)
        return s + " " + std::to_string(v.dblVal);
    // The whole 64-bit payload is printed whatever the type is. An I4(-1) whose upper half is zero
    // therefore appears as 4294967295.
    return s + " " + std::to_string(v.llVal);
}

// One conversion and its outcome. The expected value is compared only when hr is S_OK; for other
// rows it is a placeholder. Rows own copies of their variants, including a reference to any
// interface in them.
struct Row {
    int line;
    CComVariant source;
    VARTYPE target;
    USHORT flags;
    HRESULT hr;
    CComVariant expected;
};

constexpr HRESULT MISMATCH = DISP_E_TYPEMISMATCH;
// The trailing underscore keeps the name apart from OVERFLOW, which some math.h headers define as
// a macro.
constexpr HRESULT OVERFLOW_ = DISP_E_OVERFLOW;
// NaN compares false with any limit, so the row that uses it catches a range check that looks only
// for values outside the limits.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// __LINE__ expands where the macro is used, so each row records its own place in the table for the
// failure message.
#define ROW(...) Row{__LINE__, __VA_ARGS__}

// Some expected values need working out. A VT_DATE counts days from 1899-12-30 with the time as a
// fraction, so noon on 2023-03-15 is 45000.5. Before day 0 the fraction still counts forward from
// midnight: 1899-12-29 06:00 is day -1 and a quarter, written -1.25. VARIANT_TRUE is -1 with all
// bits set, so it becomes -1 as a VT_I4 and 255 as a VT_UI1.
TEST(VariantChangeType, ConversionTable)
{
    // By-reference variants hold only addresses, and copying them into rows copies the address.
    // Whatever they point to must therefore live at least as long as the table.
    static LONG refNumber = 7;
    static CComVariant refTarget(u"12");
    static SHORT refShort = -3;
    static CComVariant refToRef;
    refToRef.vt = VT_BYREF | VT_I2;
    refToRef.piVal = &refShort;
    CComVariant byRefI4;
    byRefI4.vt = VT_BYREF | VT_I4;
    byRefI4.plVal = &refNumber;
    CComVariant byRefVariant;
    byRefVariant.vt = VT_BYREF | VT_VARIANT;
    byRefVariant.pvarVal = &refTarget;
    // This source needs two steps: to refToRef, then to refShort, so the conversion to VT_R8 must
    // end at -3.
    CComVariant byRefChain;
    byRefChain.vt = VT_BYREF | VT_VARIANT;
    byRefChain.pvarVal = &refToRef;
    CountingObject object;
    // This variant takes the second reference to the object, next to the test's own.
    const CComVariant dispatch(static_cast<IDispatch*>(&object));

    {
    // Rows made from dispatch hold references of their own, so the enclosing block destroys the
    // table before the final count. Halves go to the even neighbour and only then is the range
    // checked: 2147483647.5 becomes 2147483648 and overflows, while -2147483648.5 becomes
    // -2147483648 and fits. Likewise 254.5 fits a VT_UI1 as 254, but 255.5 becomes 256 and does
    // not.
    const Row rows[] = {
        // text to integer: digits required, blanks around, ',' between digits, exponent
        ROW(Str(u"12"), VT_I4, 0, S_OK, I4(12)),
        ROW(Str(u"  42\t"), VT_I4, 0, S_OK, I4(42)),
        ROW(Str(u"-7"), VT_I4, 0, S_OK, I4(-7)),
        ROW(Str(u"+8"), VT_I4, 0, S_OK, I4(8)),
        ROW(Str(u"1,234,567"), VT_I4, 0, S_OK, I4(1234567)),
        ROW(Str(u"1e3"), VT_I4, 0, S_OK, I4(1000)),
        ROW(Str(u"2.5"), VT_I4, 0, S_OK, I4(2)),
        ROW(Str(u"3.5"), VT_I4, 0, S_OK, I4(4)),
        ROW(Str(u"-2.5"), VT_I4, 0, S_OK, I4(-2)),
        ROW(Str(u"2.51"), VT_I4, 0, S_OK, I4(3)),
        ROW(Str(u"abc"), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u""), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u"   "), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u"1x"), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u"1 2"), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u"1,,2"), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u",1"), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u"1,"), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u"1e"), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u"."), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u"--1"), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(nullptr), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Str(u"2147483647"), VT_I4, 0, S_OK, I4(2147483647)),
        ROW(Str(u"2147483648"), VT_I4, 0, OVERFLOW_, NoValue()),
        ROW(Str(u"-2147483648"), VT_I4, 0, S_OK, I4(-2147483647 - 1)),
        ROW(Str(u"1e400"), VT_I4, 0, OVERFLOW_, NoValue()),
        ROW(Str(u"18446744073709551615"), VT_UI8, 0, S_OK, UI8(18446744073709551615ull)),
        ROW(Str(u"18446744073709551616"), VT_UI8, 0, OVERFLOW_, NoValue()),
        ROW(Str(u"-9223372036854775808"), VT_I8, 0, S_OK, I8(INT64_MIN)),
        ROW(Str(u"-1"), VT_UI4, 0, OVERFLOW_, NoValue()),
        // reals to integers: half to even, range checked after rounding
        ROW(R8(2.5), VT_I4, 0, S_OK, I4(2)),
        ROW(R8(3.5), VT_I4, 0, S_OK, I4(4)),
        ROW(R8(-2.5), VT_I4, 0, S_OK, I4(-2)),
        ROW(R8(-3.5), VT_I4, 0, S_OK, I4(-4)),
        ROW(R8(0.5), VT_I4, 0, S_OK, I4(0)),
        ROW(R8(-0.4), VT_I4, 0, S_OK, I4(0)),
        ROW(R8(2147483647.4), VT_I4, 0, S_OK, I4(2147483647)),
        ROW(R8(2147483647.5), VT_I4, 0, OVERFLOW_, NoValue()),
        ROW(R8(-2147483648.5), VT_I4, 0, S_OK, I4(-2147483647 - 1)),
        ROW(R8(1e10), VT_I4, 0, OVERFLOW_, NoValue()),
        ROW(R8(kNaN), VT_I4, 0, OVERFLOW_, NoValue()),
        ROW(R8(254.5), VT_UI1, 0, S_OK, Typed(VT_UI1, 254)),
        ROW(R8(255.5), VT_UI1, 0, OVERFLOW_, NoValue()),
        ROW(R8(32767.5), VT_I2, 0, OVERFLOW_, NoValue()),
        ROW(Typed(VT_R4, 1.5f), VT_I2, 0, S_OK, Typed(VT_I2, 2)),
        ROW(Typed(VT_DATE, 45000.75), VT_I4, 0, S_OK, I4(45001)),
        // integers to integers
        ROW(I4(-1), VT_UI1, 0, OVERFLOW_, NoValue()),
        ROW(I4(128), VT_I1, 0, OVERFLOW_, NoValue()),
        ROW(I4(-128), VT_I1, 0, S_OK, Typed(VT_I1, -128)),
        ROW(Typed(VT_UI4, 4294967295.0), VT_I4, 0, OVERFLOW_, NoValue()),
        ROW(Typed(VT_UI4, 4294967295.0), VT_I8, 0, S_OK, I8(4294967295)),
        ROW(I8(INT64_MIN), VT_UI8, 0, OVERFLOW_, NoValue()),
        ROW(Typed(VT_I2, -5), VT_INT, 0, S_OK, Typed(VT_INT, -5)),
        // text to reals
        ROW(Str(u"0.1"), VT_R8, 0, S_OK, R8(0.1)),
        ROW(Str(u" 1.5 "), VT_R8, 0, S_OK, R8(1.5)),
        ROW(Str(u"1,000.25"), VT_R8, 0, S_OK, R8(1000.25)),
        ROW(Str(u".5"), VT_R8, 0, S_OK, R8(0.5)),
        ROW(Str(u"5."), VT_R8, 0, S_OK, R8(5)),
        ROW(Str(u"-1.5E+3"), VT_R8, 0, S_OK, R8(-1500)),
        ROW(Str(u"1e400"), VT_R8, 0, OVERFLOW_, NoValue()),
        ROW(Str(u"1e-400"), VT_R8, 0, S_OK, R8(0)),
        ROW(Str(u"1,5"), VT_R8, 0, S_OK, R8(15)), // ',' groups thousands, never a decimal point
        ROW(Str(u"inf"), VT_R8, 0, MISMATCH, NoValue()),
        ROW(Str(u"nan"), VT_R8, 0, MISMATCH, NoValue()),
        ROW(Str(u"0x10"), VT_R8, 0, MISMATCH, NoValue()),
        ROW(Str(u"1e39"), VT_R4, 0, OVERFLOW_, NoValue()),
        ROW(Str(u"0.1"), VT_R4, 0, S_OK, Typed(VT_R4, 0.1f)),
        // reals among themselves
        ROW(R8(1e39), VT_R4, 0, OVERFLOW_, NoValue()),
        ROW(I8(INT64_MAX), VT_R8, 0, S_OK, R8(9223372036854775807.0)),
        ROW(R8(1e7), VT_DATE, 0, OVERFLOW_, NoValue()),
        ROW(R8(-657435), VT_DATE, 0, OVERFLOW_, NoValue()),
        ROW(I4(45000), VT_DATE, 0, S_OK, Typed(VT_DATE, 45000)),
        // text to dates: a day number, or an ISO date and time
        ROW(Str(u"45000.25"), VT_DATE, 0, S_OK, Typed(VT_DATE, 45000.25)),
        ROW(Str(u"2023-03-15"), VT_DATE, 0, S_OK, Typed(VT_DATE, 45000)),
        ROW(Str(u"2023-03-15 12:00"), VT_DATE, 0, S_OK, Typed(VT_DATE, 45000.5)),
        ROW(Str(u"2023-03-15T18:00:00"), VT_DATE, 0, S_OK, Typed(VT_DATE, 45000.75)),
        ROW(Str(u"1899-12-29 06:00"), VT_DATE, 0, S_OK, Typed(VT_DATE, -1.25)),
        ROW(Str(u"2023-02-29"), VT_DATE, 0, MISMATCH, NoValue()),
        ROW(Str(u"2023-03-15"), VT_R8, 0, MISMATCH, NoValue()),
        // numbers to text: integers in decimal, reals in at most 15 digits ("%.15G")
        ROW(I4(-42), VT_BSTR, 0, S_OK, Str(u"-42")),
        ROW(Typed(VT_UI4, 4294967295.0), VT_BSTR, 0, S_OK, Str(u"4294967295")),
        ROW(Typed(VT_I1, -5), VT_BSTR, 0, S_OK, Str(u"-5")),
        ROW(I8(INT64_MIN), VT_BSTR, 0, S_OK, Str(u"-9223372036854775808")),
        ROW(R8(0.1), VT_BSTR, 0, S_OK, Str(u"0.1")),
        ROW(R8(1e20), VT_BSTR, 0, S_OK, Str(u"1E+20")),
        ROW(R8(1.0 / 3), VT_BSTR, 0, S_OK, Str(u"0.333333333333333")),
        ROW(R8(-2.0 / 3), VT_BSTR, 0, S_OK, Str(u"-0.666666666666667")),
        ROW(R8(123456789012345.0), VT_BSTR, 0, S_OK, Str(u"123456789012345")),
        ROW(R8(1234567890123456.0), VT_BSTR, 0, S_OK, Str(u"1.23456789012346E+15")),
        ROW(R8(1e-5), VT_BSTR, 0, S_OK, Str(u"1E-05")),
        ROW(R8(0.0001), VT_BSTR, 0, S_OK, Str(u"0.0001")),
        ROW(R8(100), VT_BSTR, 0, S_OK, Str(u"100")),
        ROW(R8(-0.0), VT_BSTR, 0, S_OK, Str(u"0")),
        ROW(Typed(VT_R4, 0.1f), VT_BSTR, 0, S_OK, Str(u"0.1")), // a float has 7 digits
        ROW(Typed(VT_DATE, 45000.5), VT_BSTR, 0, S_OK, Str(u"45000.5")), // its day number
        // booleans
        ROW(Bool(true), VT_BSTR, 0, S_OK, Str(u"-1")),
        ROW(Bool(false), VT_BSTR, 0, S_OK, Str(u"0")),
        ROW(Bool(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, Str(u"True")),
        ROW(Bool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, Str(u"False")),
        ROW(Bool(true), VT_I4, 0, S_OK, I4(-1)),
        ROW(Bool(false), VT_I4, 0, S_OK, I4(0)),
        ROW(Bool(true), VT_UI1, 0, S_OK, Typed(VT_UI1, 255)),
        ROW(Bool(true), VT_R8, 0, S_OK, R8(-1)),
        ROW(Str(u"True"), VT_BOOL, 0, S_OK, Bool(true)),
        ROW(Str(u"fALSE"), VT_BOOL, 0, S_OK, Bool(false)),
        ROW(Str(u" TRUE "), VT_BOOL, 0, S_OK, Bool(true)),
        ROW(Str(u"1"), VT_BOOL, 0, S_OK, Bool(true)),
        ROW(Str(u"-1"), VT_BOOL, 0, S_OK, Bool(true)),
        ROW(Str(u"0"), VT_BOOL, 0, S_OK, Bool(false)),
        ROW(Str(u"0.5"), VT_BOOL, 0, S_OK, Bool(true)),
        ROW(Str(u"yes"), VT_BOOL, 0, MISMATCH, NoValue()),
        ROW(Str(u"Truex"), VT_BOOL, 0, MISMATCH, NoValue()),
        ROW(Str(u""), VT_BOOL, 0, MISMATCH, NoValue()),
        ROW(I4(5), VT_BOOL, 0, S_OK, Bool(true)),
        ROW(I4(0), VT_BOOL, 0, S_OK, Bool(false)),
        ROW(R8(0.1), VT_BOOL, 0, S_OK, Bool(true)),
        ROW(R8(0), VT_BOOL, 0, S_OK, Bool(false)),
        // empty, null, error
        ROW(Empty(), VT_I4, 0, S_OK, I4(0)),
        ROW(Empty(), VT_R8, 0, S_OK, R8(0)),
        ROW(Empty(), VT_BSTR, 0, S_OK, Str(u"")), // an empty text, not a null one
        ROW(Empty(), VT_BOOL, 0, S_OK, Bool(false)),
        ROW(Empty(), VT_NULL, 0, S_OK, Null()),
        ROW(Empty(), VT_DISPATCH, 0, MISMATCH, NoValue()),
        ROW(Null(), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Null(), VT_BSTR, 0, MISMATCH, NoValue()),
        ROW(Null(), VT_BOOL, 0, MISMATCH, NoValue()),
        ROW(Null(), VT_NULL, 0, S_OK, Null()),
        ROW(Null(), VT_EMPTY, 0, S_OK, Empty()),
        ROW(I4(5), VT_EMPTY, 0, S_OK, Empty()),
        ROW(I4(5), VT_NULL, 0, MISMATCH, NoValue()),
        ROW(Typed(VT_ERROR, E_FAIL), VT_I4, 0, MISMATCH, NoValue()),
        ROW(Typed(VT_ERROR, E_FAIL), VT_BSTR, 0, MISMATCH, NoValue()),
        ROW(Typed(VT_ERROR, E_FAIL), VT_ERROR, 0, S_OK, Typed(VT_ERROR, E_FAIL)),
        ROW(I4(5), VT_ERROR, 0, MISMATCH, NoValue()),
        // interfaces have no default property here
        ROW(dispatch, VT_I4, 0, MISMATCH, NoValue()),
        ROW(dispatch, VT_BSTR, 0, MISMATCH, NoValue()),
        ROW(dispatch, VT_BOOL, 0, MISMATCH, NoValue()),
        ROW(I4(1), VT_DISPATCH, 0, MISMATCH, NoValue()),
        ROW(Str(u"x"), VT_UNKNOWN, 0, MISMATCH, NoValue()),
        // references are followed
        ROW(byRefI4, VT_BSTR, 0, S_OK, Str(u"7")),
        ROW(byRefI4, VT_I4, 0, S_OK, I4(7)),
        ROW(byRefVariant, VT_I4, 0, S_OK, I4(12)),
        ROW(byRefChain, VT_R8, 0, S_OK, R8(-3)),
        // types that are not conversion targets
        ROW(I4(1), VT_VARIANT, 0, DISP_E_BADVARTYPE, NoValue()),
        ROW(I4(1), VT_BYREF | VT_I4, 0, DISP_E_BADVARTYPE, NoValue()),
        ROW(I4(1), 0x7F, 0, DISP_E_BADVARTYPE, NoValue()),
        ROW(Typed(VT_VARIANT, 0), VT_I4, 0, DISP_E_BADVARTYPE, NoValue()),
        ROW(I4(1), VT_CY, 0, MISMATCH, NoValue()),
    };

    for (const Row& row : rows) {
        // The trace is added to any failure inside this pass of the loop, which is how a failed
        // check is matched to its row.
        SCOPED_TRACE("row at line " + std::to_string(row.line) + ": " + Describe(row.source) + " to vt " +
                     std::to_string(row.target));
        // A fresh text for each row serves both outcomes: a success has to replace it and a
        // failure has to leave it intact.
        CComVariant dest(u"untouched");
        EXPECT_EQ(VariantChangeType(&dest, &row.source, row.flags, row.target), row.hr);
        if (row.hr == S_OK)
            EXPECT_TRUE(Same(dest, row.expected)) << "got " << Describe(dest) << ", expected " << Describe(row.expected);
        else
            EXPECT_TRUE(Same(dest, Str(u"untouched"))) << "a failed conversion changed its destination";
    }
    }
    // The references left are the test's own and the one in dispatch, which is still in scope; the
    // rows are gone.
    EXPECT_EQ(object.refs, 2u) << "conversions keep no reference";
}

TEST(VariantChangeType, ConvertsInPlace)
{
    // Blanks around the number and the ',' between its digits are dropped, which gives 1234.5.
    CComVariant v(u"  1,234.5 ");
    // Source and destination are one variant, so the result has to be complete before the old text
    // is released.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_R8), S_OK); // frees the text it read
    EXPECT_EQ(v.dblVal, 1234.5);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(View(v.bstrVal), u"1234.5");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK); // to its own type: a copy
    EXPECT_EQ(View(v.bstrVal), u"1234.5");
    // A text has no interface to give. In place, a failure must also keep the source, since the
    // two are the same.
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(View(v.bstrVal), u"1234.5");
    EXPECT_EQ(VariantChangeType(nullptr, &v, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&v, nullptr, 0, VT_I4), E_INVALIDARG);
}

TEST(VariantChangeType, InterfacesConvertByQueryInterface)
{
    CountingObject dispatchable;
    // This object answers only for IUnknown, so asking it for IDispatch gives E_NOINTERFACE.
    CountingObject plain(false);
    {
        CComVariant unknown(dispatchable.Unknown());
        CComVariant out;
        ASSERT_EQ(VariantChangeType(&out, &unknown, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(out.vt, VT_DISPATCH);
        EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(&dispatchable));
        // One reference each for the test, unknown and out.
        EXPECT_EQ(dispatchable.refs, 3u);
        // The conversion gains a reference to the new interface and drops the one to the old, so
        // the count stays at 3.
        ASSERT_EQ(VariantChangeType(&out, &out, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(out.vt, VT_UNKNOWN);
        EXPECT_EQ(dispatchable.refs, 3u);

        CComVariant noDispatch(plain.Unknown());
        // The E_NOINTERFACE from the object is reported as a type mismatch, and out keeps the
        // interface it held.
        EXPECT_EQ(VariantChangeType(&out, &noDispatch, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(out.vt, VT_UNKNOWN);
        EXPECT_EQ(plain.refs, 2u);

        // A null interface has nothing to query, so it becomes a null pointer of the target type.
        // Storing it in out releases the reference to dispatchable, which leaves 2.
        CComVariant none(static_cast<IUnknown*>(nullptr));
        ASSERT_EQ(VariantChangeType(&out, &none, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(out.vt, VT_DISPATCH);
        EXPECT_EQ(out.pdispVal, nullptr);
        EXPECT_EQ(dispatchable.refs, 2u);
    }
    EXPECT_EQ(dispatchable.refs, 1u);
    EXPECT_EQ(plain.refs, 1u);
}

TEST(VariantChangeType, ArraysConvertOnlyToTheirOwnType)
{
    CComVariant array;
    array.vt = VT_ARRAY | VT_BSTR;
    // From here the variant owns the array and destroys it at scope end, so the test makes no
    // SafeArrayDestroy call.
    array.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG index = 0;
    CComBSTR text(u"element");
    ASSERT_EQ(SafeArrayPutElement(array.parray, &index, text.m_str), S_OK);

    CComVariant copy;
    ASSERT_EQ(VariantChangeType(&copy, &array, 0, VT_ARRAY | VT_BSTR), S_OK);
    EXPECT_NE(copy.parray, array.parray);
    // The holder owns the text that SafeArrayGetElement hands out and frees it at scope end.
    CComBSTR element;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &index, &element), S_OK);
    EXPECT_EQ(element, u"element");
    // Elements are not converted one by one: texts could each become a VARIANT, but the array as a
    // whole is refused.
    EXPECT_EQ(VariantChangeType(&copy, &array, 0, VT_ARRAY | VT_VARIANT), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&copy, &array, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    // The reverse is refused as well: a single text does not become an array of one element.
    const CComVariant scalar(text);
    EXPECT_EQ(VariantChangeType(&copy, &scalar, 0, VT_ARRAY | VT_BSTR), DISP_E_TYPEMISMATCH);
    // VT_EMPTY accepts an array because it only discards the value. copy still held its array
    // after the refusals above, and that array is freed here.
    ASSERT_EQ(VariantChangeType(&copy, &array, 0, VT_EMPTY), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
}

TEST(VarConversions, SingleConversionsFollowTheSameRules)
{
    double real = -1;
    EXPECT_EQ(VarR8FromStr(u"1,000.5", LOCALE_USER_DEFAULT, 0, &real), S_OK);
    EXPECT_EQ(real, 1000.5);
    EXPECT_EQ(VarR8FromStr(u"x", LOCALE_USER_DEFAULT, 0, &real), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VarR8FromStr(nullptr, LOCALE_USER_DEFAULT, 0, &real), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(real, 1000.5) << "unchanged on failure";

    LONG number = -1;
    // Halves go to the even neighbour here too: 3.5 becomes 4, and -2.5 below becomes -2.
    EXPECT_EQ(VarI4FromStr(u"3.5", LOCALE_USER_DEFAULT, 0, &number), S_OK);
    EXPECT_EQ(number, 4);
    // An empty text holds no digits and is a mismatch, unlike a VT_EMPTY variant, which the table
    // converts to 0.
    EXPECT_EQ(VarI4FromStr(u"", LOCALE_USER_DEFAULT, 0, &number), DISP_E_TYPEMISMATCH);
    // The text is a well-formed number but lies above 2147483647, so the error is an overflow and
    // not a mismatch.
    EXPECT_EQ(VarI4FromStr(u"3e9", LOCALE_USER_DEFAULT, 0, &number), DISP_E_OVERFLOW);
    EXPECT_EQ(VarI4FromR8(-2.5, &number), S_OK);
    EXPECT_EQ(number, -2);
    EXPECT_EQ(VarI4FromR8(3e9, &number), DISP_E_OVERFLOW);
    EXPECT_EQ(number, -2);
    EXPECT_EQ(VarI4FromR8(1, nullptr), E_INVALIDARG);

    CComBSTR text;
    EXPECT_EQ(VarBstrFromR8(1e20, LOCALE_USER_DEFAULT, 0, &text), S_OK);
    EXPECT_EQ(text, u"1E+20");
    // The next call writes a new text through the holder's address, so the previous one is freed
    // first.
    text.Empty();
    EXPECT_EQ(VarBstrFromI4(-12, LOCALE_USER_DEFAULT, 0, &text), S_OK);
    EXPECT_EQ(text, u"-12");
    text.Empty();
    // Through VariantChangeType the words appear only with VARIANT_ALPHABOOL; without it the text
    // is "-1".
    EXPECT_EQ(VarBstrFromBool(VARIANT_TRUE, LOCALE_USER_DEFAULT, 0, &text), S_OK);
    EXPECT_EQ(text, u"True") << "the function itself always writes the words";
    EXPECT_EQ(VarBstrFromI4(1, LOCALE_USER_DEFAULT, 0, nullptr), E_INVALIDARG);

    // The flag starts as true, so reading "false" has to change it.
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(VarBoolFromStr(u"false", LOCALE_USER_DEFAULT, 0, &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    // Any non-zero number counts as true and is stored as VARIANT_TRUE, not as the 2 that was
    // read.
    EXPECT_EQ(VarBoolFromStr(u"2", LOCALE_USER_DEFAULT, 0, &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(VarBoolFromStr(u"maybe", LOCALE_USER_DEFAULT, 0, &flag), DISP_E_TYPEMISMATCH);
}

} // namespace
