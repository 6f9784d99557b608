/*
 * Pins down the conversions between VARIANTs, numbers, booleans and text, and the views over
 * SAFEARRAYs. The text and number helpers come first, then the VariantUtil functions, then the
 * array views with their locking and ownership, and last the UTF-8 append. Tables hold most cases,
 * and number tests repeat under a comma locale because results must not follow the user's
 * separators. Arrays attached with true belong to the view, while the test destroys the others
 * itself once the view has let go. Tests that raise errors clear the thread's error object or read
 * it away.
 */
#include "variantutil.h"

#include <gtest/gtest.h>
#include <cmath>
#include "com/objectbase.h"
#include "lmcomexception.h"
#include "win/winlocale.h"
#include "win/winutf.h"

namespace {

// Adds no methods: the tests need just a live object whose IUnknown pointer is not null.
struct IThing : ComInterface<IUnknown, MakeGuid("6C1E0A5E-0D55-4A43-9B2E-5F1A3C7E9D02")> {};
class Thing : public ComObjectRoot<IThing> {};

/// Runs the test body in the user locale with ',' as decimal point and '.' between thousands.
class CommaLocale {
public:
    CommaLocale() { SetUserNumberSeparators(u',', u'.'); }
    // Sets the fixed default pair, not the pair found on entry, so an inner scope would end the
    // comma setting of an outer one.
    ~CommaLocale() { SetUserNumberSeparators(u'.', u','); }
};

CComVariant Bstr(const OLECHAR* text)
{
    return CComVariant(text);
}

/// A VARIANT of a small integer type holding value.
CComVariant Integer(VARTYPE vt, LONG value)
{
    CComVariant v;
    v.vt = vt;
    switch (vt) {
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(value); break;
    // A value of -1 becomes 4294967295 here, which the overflow test relies on.
    case VT_UI4: v.ulVal = static_cast<ULONG>(value); break;
    // Types without a case of their own are stored as a signed 32-bit value, so pass just types
    // that read lVal.
    default: v.lVal = value; break;
    }
    return v;
}

// Whole words match in either case, with no trimming and no prefixes. This is stricter than
// SAXSchemaValue::FromText, which takes "T" and "f".
TEST(ParseBoolText, Table)
{
    struct Row {
        const OLECHAR* text;
        HRESULT hr;
        bool value;
    } rows[] = {
        {u"1", S_OK, true},      {u"0", S_OK, false},    {u"ON", S_OK, true},      {u"yes", S_OK, true},
        {u"True", S_OK, true},   {u"off", S_OK, false},  {u"No", S_OK, false},     {u"FALSE", S_OK, false},
        {u"10", E_FAIL, false},  {u"t", E_FAIL, false},  {u"yess", E_FAIL, false}, {u"", E_FAIL, false},
        {u" 1", E_FAIL, false},  {nullptr, E_FAIL, false},
    };
    for (const Row& r : rows) {
        // Starting from the opposite of the expected value proves that success writes the result.
        // Failing rows start as true and must stay true.
        bool value = !r.value; // untouched on failure
        EXPECT_EQ(ParseBoolText(r.text, &value), r.hr) << (r.text ? ToUtf8(r.text) : "null");
        if (SUCCEEDED(r.hr)) EXPECT_EQ(value, r.value);
        else EXPECT_EQ(value, !r.value);
    }
}

// Reads the number at the start of the text and ignores the rest: "0.1xyz" gives 0.1, and "1,5"
// gives 1 because the comma ends the number even in the comma locale.
TEST(ParseDoubleText, ReadsWithADotInEveryLocale)
{
    struct Row {
        const OLECHAR* text;
        bool ok;
        double value;
    } rows[] = {
        {u"1.5", true, 1.5}, {u"-2e3", true, -2000}, {u" 42", true, 42}, {u"0.1xyz", true, 0.1},
        {u"1,5", true, 1},   {u"", false, 0},        {u"abc", false, 0}, {nullptr, false, 0},
    };
    for (bool comma : {false, true}) {
        // A null pointer leaves the default separators for the first pass. In the second, the
        // guard restores them when the pass ends.
        std::unique_ptr<CommaLocale> locale(comma ? new CommaLocale : nullptr);
        for (const Row& r : rows) {
            // 7 is no expected result, so a value left unwritten shows up. Unlike ParseBoolText, a
            // failure does write: it stores NaN.
            double value = 7;
            EXPECT_EQ(ParseDoubleText(r.text, &value), r.ok);
            if (r.ok) EXPECT_DOUBLE_EQ(value, r.value);
            else EXPECT_TRUE(std::isnan(value));
        }
    }
}

// Sixteen significant digits keep 0.1 as "0.1"; seventeen would show 0.10000000000000001.
TEST(RealToText, SixteenDigitsWithADotInEveryLocale)
{
    struct Row {
        double value;
        const OLECHAR* text;
    } rows[] = {{1.5, u"1.5"}, {0.1, u"0.1"}, {-1234567.25, u"-1234567.25"}, {1e21, u"1e+21"}, {1.0 / 3, u"0.3333333333333333"}};
    for (bool comma : {false, true}) {
        std::unique_ptr<CommaLocale> locale(comma ? new CommaLocale : nullptr);
        for (const Row& r : rows) {
            OLECHAR buffer[64];
            RealToText(buffer, 64, r.value);
            EXPECT_EQ(std::u16string(buffer), r.text);
        }
    }
    // The array has one unit more than the size passed below, so the last '#' reveals a write past
    // the limit.
    OLECHAR small[5] = {u'#', u'#', u'#', u'#', u'#'};
    RealToText(small, 4, 1234.5); // bounded to size - 1 units and the terminator
    EXPECT_EQ(std::u16string(small), u"123");
    EXPECT_EQ(small[4], u'#');
    // The '1' checked next is left over from "123" of the call before.
    RealToText(small, 0, 1.0); // no room: nothing written
    EXPECT_EQ(small[0], u'1');
}

TEST(FormatWide, BoundedAndTerminated)
{
    OLECHAR buffer[8];
    // The result counts the units written without the terminator: "id=12" is 5.
    EXPECT_EQ(FormatWide(buffer, 8, u"%ls=%ld", u"id", static_cast<LONG>(12)), 5);
    EXPECT_EQ(std::u16string(buffer), u"id=12");
    // The text needs 12 units and the buffer has room for 7 and the terminator. The call reports
    // -1 but still leaves the cut text terminated.
    EXPECT_EQ(FormatWide(buffer, 8, u"%ls", u"far too long"), -1);
    EXPECT_EQ(std::u16string(buffer), u"far too");
    EXPECT_EQ(FormatWide(nullptr, 8, u"x"), -1);
    EXPECT_EQ(FormatWide(buffer, 0, u"x"), -1);

    std::unique_ptr<OLECHAR[]> text;
    FormatToBuffer(text, u"%ls %d", u"first", 1);
    // The second call replaces the text instead of appending, and the pointer must be read again
    // after it, as text.get() does below.
    FormatToBuffer(text, u"%ls %d", u"second", 2);
    EXPECT_EQ(std::u16string(text.get()), u"second 2");
}

TEST(VariantUtil, CanonicalTypeTable)
{
    // The by-reference variants below point at these locals and own nothing, so they are plain
    // VARIANTs that need no clearing.
    BYTE byteValue = 200;
    CComVariant inner(static_cast<LONG>(5));
    VARIANT byRefByte, byRefVariant, nullRef, i8;
    VariantInit(&byRefByte);
    byRefByte.vt = VT_UI1 | VT_BYREF;
    byRefByte.pbVal = &byteValue;
    VariantInit(&byRefVariant);
    byRefVariant.vt = VT_VARIANT | VT_BYREF;
    byRefVariant.pvarVal = &inner;
    VariantInit(&nullRef);
    nullRef.vt = VT_VARIANT | VT_BYREF;
    nullRef.pvarVal = nullptr;
    VariantInit(&i8);
    i8.vt = VT_I8;

    // Integer types up to 32 bits fold into VT_I4, floats into VT_R8, and empty into null;
    // VT_ERROR is the answer for types without a canonical form. VT_UI4 counts as VT_I4 although
    // its upper half does not fit, which shows up later as an overflow in FormatForXML.
    struct Row {
        VARTYPE vt;
        VARTYPE canonical;
    } rows[] = {
        {VT_EMPTY, VT_NULL}, {VT_NULL, VT_NULL}, {VT_I1, VT_I4},     {VT_I2, VT_I4},       {VT_UI2, VT_I4},
        {VT_UI4, VT_I4},     {VT_INT, VT_I4},    {VT_UINT, VT_I4},   {VT_R4, VT_R8},       {VT_R8, VT_R8},
        {VT_DATE, VT_DATE},  {VT_BSTR, VT_BSTR}, {VT_BOOL, VT_BOOL}, {VT_DISPATCH, VT_UNKNOWN},
        {VT_UNKNOWN, VT_UNKNOWN}, {VT_CY, VT_ERROR}, {VT_ERROR, VT_ERROR}, {VT_DECIMAL, VT_ERROR},
        {VT_UI8, VT_ERROR}, {VT_ARRAY | VT_I4, VT_ERROR},
    };
    for (const Row& r : rows) {
        VARIANT v;
        VariantInit(&v);
        // Just the tag is set, so the answer for these rows has to come from vt and not from the
        // payload.
        v.vt = r.vt;
        EXPECT_EQ(VariantUtil::CanonicalType(v), r.canonical) << r.vt;
    }
    EXPECT_EQ(VariantUtil::CanonicalType(i8), VT_ERROR);
    // References are followed to what they point at: the byte gives VT_I4, as does the LONG inside
    // the inner variant. A null reference gives VT_ERROR.
    EXPECT_EQ(VariantUtil::CanonicalType(byRefByte), VT_I4);
    EXPECT_EQ(VariantUtil::CanonicalType(byRefVariant), VT_I4);
    EXPECT_EQ(VariantUtil::CanonicalType(nullRef), VT_ERROR);
}

TEST(VariantUtil, HasValueTable)
{
    IDispatch* nullDispatch = nullptr;
    CComVariant empty;
    VARIANT byRefEmpty, byRefNullDispatch, nullRef, error;
    VariantInit(&byRefEmpty);
    byRefEmpty.vt = VT_VARIANT | VT_BYREF;
    byRefEmpty.pvarVal = &empty;
    // The reference itself is valid but leads to a null interface pointer, so HasValue has to look
    // through both levels.
    VariantInit(&byRefNullDispatch);
    byRefNullDispatch.vt = VT_DISPATCH | VT_BYREF;
    byRefNullDispatch.ppdispVal = &nullDispatch;
    VariantInit(&nullRef);
    nullRef.vt = VT_I4 | VT_BYREF;
    nullRef.plVal = nullptr;
    VariantInit(&error);
    error.vt = VT_ERROR;
    CComVariant null;
    null.vt = VT_NULL;
    auto thing = MakeComObject<Thing>();

    EXPECT_FALSE(VariantUtil::HasValue(empty));
    EXPECT_FALSE(VariantUtil::HasValue(null));
    EXPECT_FALSE(VariantUtil::HasValue(error));
    EXPECT_FALSE(VariantUtil::HasValue(CComVariant(static_cast<IDispatch*>(nullptr))));
    EXPECT_FALSE(VariantUtil::HasValue(byRefEmpty));
    EXPECT_FALSE(VariantUtil::HasValue(byRefNullDispatch));
    EXPECT_FALSE(VariantUtil::HasValue(nullRef)); // never dereferenced
    // Zero and the empty string count as values; having a value is about presence, not about truth
    // or length.
    EXPECT_TRUE(VariantUtil::HasValue(CComVariant(static_cast<LONG>(0))));
    EXPECT_TRUE(VariantUtil::HasValue(Bstr(u"")));
    EXPECT_TRUE(VariantUtil::HasValue(CComVariant(static_cast<IUnknown*>(thing.Get()))));
}

TEST(VariantUtil, TypedGetters)
{
    LONG twelve = 12;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &twelve;

    // The last argument of the getters allows conversion. Without it the canonical type must
    // already match, which still admits a VT_I4 by reference and a VT_UI2.
    LONG integer = -1;
    EXPECT_EQ(VariantUtil::GetInteger(byRef, &integer, false), S_OK);
    EXPECT_EQ(integer, 12);
    EXPECT_EQ(VariantUtil::GetInteger(Integer(VT_UI2, 7), &integer, false), S_OK);
    EXPECT_EQ(integer, 7);
    EXPECT_EQ(VariantUtil::GetInteger(Bstr(u"12"), &integer, false), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantUtil::GetInteger(Bstr(u"34"), &integer, true), S_OK);
    EXPECT_EQ(integer, 34);
    integer = 99;
    EXPECT_EQ(VariantUtil::GetInteger(Bstr(u"none"), &integer, true), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(integer, 99); // untouched on failure

    double real = 0;
    EXPECT_EQ(VariantUtil::GetReal(CComVariant(2.5), &real, false), S_OK);
    EXPECT_EQ(real, 2.5);
    // Even a lossless step from integer 3 to 3.0 is refused unless conversion is allowed.
    EXPECT_EQ(VariantUtil::GetReal(CComVariant(static_cast<LONG>(3)), &real, false), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantUtil::GetReal(CComVariant(static_cast<LONG>(3)), &real, true), S_OK);
    EXPECT_EQ(real, 3.0);
    {
        // The scope ends before the next check, so the comma setting covers just the "0.25" read,
        // where the dot must still count as decimal point.
        CommaLocale locale;
        EXPECT_EQ(VariantUtil::GetReal(Bstr(u"0.25"), &real, true), S_OK);
        EXPECT_EQ(real, 0.25);
    }
    EXPECT_EQ(VariantUtil::GetReal(Bstr(u"x"), &real, true), DISP_E_TYPEMISMATCH);

    bool flag = false;
    EXPECT_EQ(VariantUtil::GetBoolean(CComVariant(true), &flag, false), S_OK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(VariantUtil::GetBoolean(Bstr(u"off"), &flag, false), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantUtil::GetBoolean(Bstr(u"off"), &flag, true), S_OK);
    EXPECT_FALSE(flag);
    // Any number other than zero converts to true, not just 1 or -1.
    EXPECT_EQ(VariantUtil::GetBoolean(CComVariant(static_cast<LONG>(2)), &flag, true), S_OK);
    EXPECT_TRUE(flag);

    CComBSTR text;
    // GetString takes no conversion flag: a number is a type mismatch and is never turned into
    // text.
    EXPECT_EQ(VariantUtil::GetString(Bstr(u"copy"), &text), S_OK);
    EXPECT_EQ(text.View(), u"copy");
    BSTR untouched = nullptr;
    EXPECT_EQ(VariantUtil::GetString(CComVariant(static_cast<LONG>(1)), &untouched), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(untouched, nullptr);
}

/// FormatForXML's text, or the raised HRESULT and the Desc of its description.
std::pair<std::u16string, HRESULT> XMLText(const VARIANT& value, std::u16string* desc = nullptr)
{
    BSTR out = nullptr;
    try {
        VariantUtil::FormatForXML(&out, value);
    } catch (const LMComException& e) {
        // desc keeps its old content when no error object came with the exception.
        if (desc && e.errorInfo) {
            CComBSTR description, merged;
            e.errorInfo->GetDescription(&description);
            MergeLMErrorDescription(description, &merged);
            *desc = merged.View();
        }
        return {u"", e.hr};
    }
    // The marker tells a null BSTR from an empty one. The table expects "" for empty and null
    // variants, so FormatForXML must hand out a real empty string.
    std::u16string text(out ? out : u"<null>");
    // The text was copied above, so the BSTR can be freed before returning.
    SysFreeString(out);
    return {text, S_OK};
}

TEST(VariantUtil, FormatForXMLTable)
{
    CComVariant inner(static_cast<LONG>(5));
    VARIANT byRefVariant;
    VariantInit(&byRefVariant);
    byRefVariant.vt = VT_VARIANT | VT_BYREF;
    byRefVariant.pvarVal = &inner;
    CComVariant null;
    null.vt = VT_NULL;
    CComVariant date(2.25);
    // A date is stored as a double, so changing the tag is enough. The expected text is the plain
    // number 2.25, not a calendar date.
    date.vt = VT_DATE;
    CComVariant single;
    single.vt = VT_R4;
    // 0.5 is exact in binary and survives the widening to double, whereas 0.1f would widen to
    // about 0.1000000015.
    single.fltVal = 0.5f;

    CComVariant empty;
    CComVariant minus(static_cast<LONG>(-42));
    CComVariant half(1.5);
    CComVariant tenth(0.1);
    CComVariant markup(u"a<b & \"c\"");
    CComVariant yes(true), no(false);
    CComVariant small = Integer(VT_I2, 7);
    // The rows hold pointers, so the variants above must outlive the table. Markup comes back
    // unescaped, and true is "1" here where TypedValueToXML gives "-1".
    const std::pair<const VARIANT*, std::u16string> table[] = {
        {&empty, u""},      {&null, u""},   {&minus, u"-42"},         {&small, u"7"},
        {&half, u"1.5"},    {&tenth, u"0.1"}, {&single, u"0.5"},      {&date, u"2.25"},
        {&markup, u"a<b & \"c\""}, {&yes, u"1"}, {&no, u"0"},          {&byRefVariant, u"5"},
    };
    for (bool comma : {false, true}) {
        std::unique_ptr<CommaLocale> locale(comma ? new CommaLocale : nullptr);
        for (const auto& [value, text] : table) {
            auto [got, hr] = XMLText(*value);
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(got, text);
        }
    }
}

TEST(VariantUtil, FormatForXMLRefusesObjectsAndOtherTypes)
{
    auto thing = MakeComObject<Thing>();
    CComVariant object(static_cast<IUnknown*>(thing.Get()));
    VARIANT i8;
    VariantInit(&i8);
    i8.vt = VT_I8;
    CComVariant tooBig = Integer(VT_UI4, -1); // 4294967295 does not fit 32 signed bits

    std::u16string desc;
    // An object is known by its canonical type yet has no text form, so its message differs from
    // the one for VT_I8, which has no canonical type.
    EXPECT_EQ(XMLText(object, &desc).second, E_INVALIDARG);
    EXPECT_EQ(desc, u"Cannot convert a object into an XML string");
    EXPECT_EQ(XMLText(i8, &desc).second, E_INVALIDARG);
    EXPECT_EQ(desc, u"No defined XML format for variant type");
    // CanonicalType accepts VT_UI4 as VT_I4, so this failure depends on the value and not on the
    // type: a small VT_UI4 fits.
    EXPECT_EQ(XMLText(tooBig).second, DISP_E_OVERFLOW);
    SetErrorInfo(0, nullptr);
}

TEST(SafeArrayElementVartype, FromFlagsElseRecordedType)
{
    // SAFEARRAY feature flags mark BSTR and VARIANT elements. VT_I4 has no such flag, so its type
    // must come from the one recorded at creation.
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    SAFEARRAY* integers = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_EQ(SafeArrayElementVartype(texts), VT_BSTR);
    EXPECT_EQ(SafeArrayElementVartype(variants), VT_VARIANT);
    EXPECT_EQ(SafeArrayElementVartype(integers), VT_I4);
    // A null array gives VT_EMPTY instead of an error.
    EXPECT_EQ(SafeArrayElementVartype(nullptr), VT_EMPTY);
    for (SAFEARRAY* a : {texts, variants, integers})
        SafeArrayDestroy(a);
}

TEST(SafeArray1D, AcceptsOneDimensionalArraysOfItsKindsOnly)
{
    // Three elements from lower bound 1, so the array's own indexes run from 1 to 3.
    SAFEARRAY* objects = SafeArrayCreateVector(VT_DISPATCH, 1, 3);
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* square = SafeArrayCreate(VT_VARIANT, 2, bounds);

    SafeArray1D view;
    // Null, the wrong element type and a second dimension are each refused, and the same view can
    // still attach a good array afterwards.
    EXPECT_EQ(view.Attach(nullptr, false), E_POINTER);
    EXPECT_EQ(view.Attach(texts, false), E_INVALIDARG);
    EXPECT_EQ(view.Attach(square, false), E_INVALIDARG);
    ASSERT_EQ(view.Attach(objects, false), S_OK);
    EXPECT_EQ(view.Count(), 3u);
    EXPECT_EQ(view.LowerBound(), 1);
    EXPECT_EQ(view.ElementType(), VT_DISPATCH);
    EXPECT_EQ(SafeArrayDestroy(objects), DISP_E_ARRAYISLOCKED); // locked while viewed
    CComVariant item;
    // GetItem counts from zero whatever the lower bound is: position 2 is the element at index 3,
    // and position 3 is past the end.
    EXPECT_EQ(view.GetItem(2, &item), S_OK);
    EXPECT_EQ(item.vt, VT_DISPATCH);
    EXPECT_EQ(view.GetItem(3, &item), DISP_E_BADINDEX);

    // Releasing unlocks the array without destroying it, because it was attached with false. Until
    // then SafeArrayDestroy refuses it.
    view.Release();
    EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
    SafeArrayDestroy(square);
    SafeArrayDestroy(texts);
}

/// The Desc of the thread's error object ("" when there is none).
std::u16string ThreadErrorDesc()
{
    ComPtr<IErrorInfo> info;
    // GetErrorInfo also takes the object off the thread, so a second call without a new error
    // returns "".
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
    CComBSTR description, merged;
    info->GetDescription(&description);
    MergeLMErrorDescription(description, &merged);
    return merged.Length() ? std::u16string(merged.View()) : u"";
}

TEST(SafeArrayVector, TakesOneDimensionalArraysOfAnyElementType)
{
    // An element of VT_VARIANT is unwrapped, so an unset one reads as VT_EMPTY. The other kinds
    // keep the element type even when the content is null or zero.
    const struct {
        VARTYPE created;
        VARTYPE element;
        VARTYPE item; // of an element never set
    } cases[] = {{VT_BSTR, VT_BSTR, VT_BSTR},          {VT_VARIANT, VT_VARIANT, VT_EMPTY},
                 {VT_DISPATCH, VT_DISPATCH, VT_DISPATCH}, {VT_UNKNOWN, VT_UNKNOWN, VT_UNKNOWN},
                 {VT_I4, VT_I4, VT_I4},                {VT_R8, VT_R8, VT_R8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created);
        // The indexes run from -1 to 1, so position 2 below reads the element at index 1.
        SAFEARRAY* array = SafeArrayCreateVector(c.created, -1, 3);
        SafeArrayVector vector;
        ASSERT_EQ(vector.Attach(array, true), S_OK); // owned: destroyed with the view
        EXPECT_EQ(vector.ElementType(), c.element);
        EXPECT_EQ(vector.Count(), 3u);
        EXPECT_EQ(vector.LowerBound(), -1);
        CComVariant item;
        EXPECT_EQ(vector.GetItem(2, &item), S_OK);
        EXPECT_EQ(item.vt, c.item);
    }

    SAFEARRAY* integers = SafeArrayCreateVector(VT_I4, 0, 2);
    LONG at = 1, value = 42;
    ASSERT_EQ(SafeArrayPutElement(integers, &at, &value), S_OK);
    SafeArrayVector vector;
    ASSERT_EQ(vector.Attach(integers, true), S_OK);
    CComVariant item;
    ASSERT_EQ(vector.GetItem(1, &item), S_OK);
    EXPECT_EQ(item.lVal, 42);
    // Attaching the held array again with false must not destroy it. Ownership returns to the
    // test, so Release just unlocks and the test destroys the array.
    ASSERT_EQ(vector.Attach(integers, false), S_OK); // the array held already stays locked
    EXPECT_EQ(SafeArrayDestroy(integers), DISP_E_ARRAYISLOCKED);
    vector.Release();
    EXPECT_EQ(SafeArrayDestroy(integers), S_OK);
}

TEST(SafeArrayVector, FailureEmptiesTheViewAndDescribesItself)
{
    SAFEARRAY* held = SafeArrayCreateVector(VT_BSTR, 0, 2);
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* square = SafeArrayCreate(VT_VARIANT, 2, bounds);

    SafeArrayVector vector;
    ASSERT_EQ(vector.Attach(held, false), S_OK);
    // A failed Attach does not keep the earlier array: the view ends up empty, and both arrays can
    // be destroyed below.
    EXPECT_EQ(vector.Attach(square, false), E_INVALIDARG);
    EXPECT_EQ(ThreadErrorDesc(), u"Safe array is not a 1-Dimensional vector");
    EXPECT_EQ(vector.Array(), nullptr);
    EXPECT_EQ(vector.Count(), 0u);
    EXPECT_EQ(SafeArrayDestroy(held), S_OK);   // the previous array was let go
    EXPECT_EQ(SafeArrayDestroy(square), S_OK); // the refused one is not left locked

    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 1);
    // The view owns this array, so the test must not destroy it as well.
    ASSERT_EQ(vector.Attach(texts, true), S_OK);
    EXPECT_EQ(vector.Attach(nullptr, false), E_POINTER); // the owned array is destroyed first
    EXPECT_EQ(ThreadErrorDesc(), u"Invalid pointer passed to method SafeArrayVector::Attach");
    EXPECT_EQ(vector.Array(), nullptr);
    SetErrorInfo(0, nullptr);
}

TEST(SafeArray2D, ReadsBothBoundsAndRefusesOtherDimensions)
{
    // Three elements from 0 give the first dimension an upper bound of 0 + 3 - 1 = 2; two from 1
    // give the second 1 + 2 - 1 = 2.
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {2, 1}};
    SAFEARRAY* rows = SafeArrayCreate(VT_VARIANT, 2, bounds);
    LONG at[2] = {2, 2};
    CComVariant value(static_cast<LONG>(77));
    ASSERT_EQ(SafeArrayPutElement(rows, at, &value), S_OK);

    SafeArray2D view;
    view.Attach(rows, true);
    EXPECT_EQ(view.LowerBound(1), 0);
    EXPECT_EQ(view.UpperBound(1), 2);
    EXPECT_EQ(view.LowerBound(2), 1);
    EXPECT_EQ(view.UpperBound(2), 2);
    CComVariant got;
    // Unlike the one-dimensional views, GetItem here takes the array's own indexes. That is why
    // (0, 0) fails below: the second dimension starts at 1.
    ASSERT_EQ(view.GetItem(2, 2, &got), S_OK);
    EXPECT_EQ(got.lVal, 77);
    EXPECT_EQ(view.GetItem(3, 1, &got), DISP_E_BADINDEX);
    EXPECT_EQ(view.GetItem(0, 0, &got), DISP_E_BADINDEX);

    SAFEARRAY* line = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    SafeArray2D other;
    try {
        // SafeArray2D reports a refusal by throwing, where the one-dimensional views return an
        // HRESULT. The refused array stays with the caller, who destroys it below.
        other.Attach(line);
        ADD_FAILURE() << "a one-dimensional array was accepted";
    } catch (const LMComException& e) {
        EXPECT_EQ(e.hr, E_INVALIDARG);
    }
    EXPECT_EQ(SafeArrayDestroy(line), S_OK); // refused arrays are not locked
    SetErrorInfo(0, nullptr);
}

TEST(AppendMultiByteToBSTR, ConvertsUtf8AndAppends)
{
    CComBSTR text(u"abc");
    // The bytes C3 A9 form U+00E9 and E2 82 AC form U+20AC, so five bytes add two units and the
    // length becomes 3 + 2 = 5.
    ASSERT_EQ(AppendMultiByteToBSTR(&text, "\xC3\xA9\xE2\x82\xAC"), S_OK);
    EXPECT_EQ(text.View(), u"abc\u00E9\u20AC");
    // Empty and null sources succeed and add nothing, so the length checked below is still 5.
    ASSERT_EQ(AppendMultiByteToBSTR(&text, ""), S_OK);
    ASSERT_EQ(AppendMultiByteToBSTR(&text, nullptr), S_OK);
    EXPECT_EQ(text.Length(), 5u);
    // A target that holds no string yet is valid and receives a new one; a null pointer to the
    // target is an error.
    CComBSTR none;
    ASSERT_EQ(AppendMultiByteToBSTR(&none, "x"), S_OK);
    EXPECT_EQ(none.View(), u"x");
    EXPECT_EQ(AppendMultiByteToBSTR(nullptr, "x"), E_POINTER);
}

} // namespace
