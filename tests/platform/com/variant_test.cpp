/*
 * Checks how VARIANT values are cleared, copied, moved and converted, and who owns the text,
 * interface or array inside them. Raw makes a variant of a given type with an empty payload; the
 * tests fill in the matching member and follow ownership through CountingObject counts, pointer
 * comparisons and later use of the data. The CComVariant tests check the same rules for the class
 * that clears itself at scope end. A plain VARIANT does not, so those that own something are
 * cleared by hand, and those that only borrow are left alone.
 */
#include "com/variant.h"

#include <gtest/gtest.h>
#include <cstring>
#include "com/safearray.h"
#include "bstrview.h"
#include "value_test_objects.h"

namespace {

// Tests rely on the payload being zero after VariantInit: a null text, array or interface pointer
// can be cleared with nothing to free. Setting vt afterwards changes only the type.
VARIANT Raw(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

TEST(Variant, ClearRejectsTypesAVariantCannotHold)
{
    struct Case {
        VARTYPE vt;
        HRESULT expected;
    };
    const Case cases[] = {
        {VT_I4, S_OK},
        {VT_EMPTY, S_OK},
        {VT_ARRAY | VT_VARIANT, S_OK}, // a null array
        {VT_BYREF | VT_VARIANT, S_OK},
        {VT_VARIANT, DISP_E_BADVARTYPE}, // a VARIANT in a VARIANT only by reference
        {VT_BYREF | VT_EMPTY, DISP_E_BADVARTYPE},
        {VT_ARRAY | VT_NULL, DISP_E_BADVARTYPE},
        {15, DISP_E_BADVARTYPE},
        {VT_VOID, DISP_E_BADVARTYPE},
        {0x8000 | VT_I4, DISP_E_BADVARTYPE},
    };
    for (const Case& c : cases) {
        VARIANT v = Raw(c.vt);
        EXPECT_EQ(VariantClear(&v), c.expected) << "vt " << c.vt;
        // A refused clear must leave the type as it was; only a successful one turns the variant
        // into VT_EMPTY.
        EXPECT_EQ(v.vt, c.expected == S_OK ? VARTYPE{VT_EMPTY} : c.vt) << "vt " << c.vt;
    }
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, ClearFreesWhatItOwns)
{
    CountingObject obj;
    VARIANT v = Raw(VT_DISPATCH);
    // Assigning pdispVal takes no reference, so the one the variant will release is added by hand:
    // 1 + 1 = 2, and back to 1 after the clear.
    obj.AddRef();
    v.pdispVal = &obj;
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(obj.refs, 1u);

    v = Raw(VT_BSTR);
    v.bstrVal = SysAllocString(u"freed by clear"); // LeakSanitizer checks this one
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    v = Raw(VT_ARRAY | VT_UNKNOWN);
    v.parray = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    LONG index = 0;
    ASSERT_EQ(SafeArrayPutElement(v.parray, &index, obj.Unknown()), S_OK);
    // One reference is the test's own and one belongs to the array element.
    EXPECT_EQ(obj.refs, 2u);
    ASSERT_EQ(VariantClear(&v), S_OK); // destroys the array and so its element
    EXPECT_EQ(obj.refs, 1u);
}

TEST(Variant, ByReferenceOwnsNothing)
{
    CountingObject obj;
    IUnknown* unknown = obj.Unknown();
    BSTR text = SysAllocString(u"still mine");
    VARIANT v = Raw(VT_BYREF | VT_UNKNOWN);
    // The payload is the address of a local pointer. Clearing must not follow it, so the count
    // stays at 1.
    v.ppunkVal = &unknown;
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(obj.refs, 1u);
    v = Raw(VT_BYREF | VT_BSTR);
    v.pbstrVal = &text;
    VARIANT copy = Raw(VT_EMPTY);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK); // copies the reference, not the text
    EXPECT_EQ(copy.pbstrVal, &text);
    ASSERT_EQ(VariantClear(&copy), S_OK);
    ASSERT_EQ(VariantClear(&v), S_OK);
    // Had one of the two clears freed the text through the reference, it could no longer be read
    // here.
    EXPECT_EQ(View(text), u"still mine");
    SysFreeString(text);
}

TEST(Variant, ClearLeavesALockedArrayInPlace)
{
    VARIANT v = Raw(VT_ARRAY | VT_I4);
    v.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
    // The variant keeps its type and array after the refusal, so the same clear succeeds once the
    // lock is gone.
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
    ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(Variant, CopyIsDeep)
{
    CountingObject obj;
    VARIANT text = Raw(VT_BSTR);
    // Three bytes are not a whole number of two-byte characters, so a copy that counted characters
    // would keep only 2 of them.
    text.bstrVal = SysAllocStringByteLen("odd", 3);
    VARIANT dest = Raw(VT_UNKNOWN);
    obj.AddRef();
    dest.punkVal = obj.Unknown();

    ASSERT_EQ(VariantCopy(&dest, &text), S_OK);
    EXPECT_EQ(obj.refs, 1u) << "the destination's old value is released";
    EXPECT_NE(dest.bstrVal, text.bstrVal);
    EXPECT_EQ(SysStringByteLen(dest.bstrVal), 3u) << "odd byte lengths survive a copy";
    EXPECT_EQ(std::memcmp(dest.bstrVal, "odd", 3), 0);

    VARIANT unknown = Raw(VT_DISPATCH);
    // This variant borrows the object without adding a reference, so it must not be cleared. The
    // count of 2 below is the test's own plus the one taken by dest.
    unknown.pdispVal = &obj;
    ASSERT_EQ(VariantCopy(&dest, &unknown), S_OK);
    EXPECT_EQ(obj.refs, 2u);
    ASSERT_EQ(VariantCopy(&dest, &dest), S_OK); // copying onto itself changes nothing
    EXPECT_EQ(obj.refs, 2u);
    ASSERT_EQ(VariantClear(&dest), S_OK);
    EXPECT_EQ(obj.refs, 1u);

    VARIANT nullText = Raw(VT_BSTR);
    ASSERT_EQ(VariantCopy(&dest, &nullText), S_OK);
    EXPECT_EQ(dest.vt, VT_BSTR);
    EXPECT_EQ(dest.bstrVal, nullptr);

    VARIANT array = Raw(VT_ARRAY | VT_BSTR);
    array.parray = SafeArrayCreateVector(VT_BSTR, 1, 1);
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(array.parray, &index, text.bstrVal), S_OK);
    ASSERT_EQ(VariantCopy(&dest, &array), S_OK);
    EXPECT_NE(dest.parray, array.parray);
    ASSERT_EQ(VariantClear(&array), S_OK); // the copy survives its source
    BSTR element = nullptr;
    // The odd length has by now passed through a put, an array copy and a get.
    ASSERT_EQ(SafeArrayGetElement(dest.parray, &index, &element), S_OK);
    EXPECT_EQ(SysStringByteLen(element), 3u);
    SysFreeString(element);
    VariantClear(&dest);
    VariantClear(&text);
}

TEST(Variant, FailedCopyLeavesTheDestination)
{
    VARIANT dest = Raw(VT_I4);
    dest.lVal = 7;
    VARIANT bad = Raw(VT_VARIANT);
    // The source's type has to be checked before the destination is cleared, or the 7 would be
    // lost.
    EXPECT_EQ(VariantCopy(&dest, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(dest.vt, VT_I4);
    EXPECT_EQ(dest.lVal, 7);
    EXPECT_EQ(VariantCopy(nullptr, &dest), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&dest, nullptr), E_INVALIDARG);
}

TEST(Variant, CopyIndFollowsReferences)
{
    LONG number = 42;
    BSTR text = SysAllocString(u"shared");
    VARIANT inner = Raw(VT_BSTR);
    // inner shares the text instead of copying it. The text is freed once at the end of the test,
    // so inner is never cleared.
    inner.bstrVal = text;
    VARIANT refInner = Raw(VT_BYREF | VT_I4);
    refInner.plVal = &number;

    VARIANT byNumber = Raw(VT_BYREF | VT_I4);
    byNumber.plVal = &number;
    VARIANT byText = Raw(VT_BYREF | VT_BSTR);
    byText.pbstrVal = &text;
    VARIANT byVariant = Raw(VT_BYREF | VT_VARIANT);
    byVariant.pvarVal = &inner;
    // Here the value is two steps away: through refInner, then to number. The result must be a
    // plain VT_I4, not another reference.
    VARIANT byVariantRef = Raw(VT_BYREF | VT_VARIANT);
    byVariantRef.pvarVal = &refInner;

    VARIANT out = Raw(VT_EMPTY);
    ASSERT_EQ(VariantCopyInd(&out, &byNumber), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 42);
    ASSERT_EQ(VariantCopyInd(&out, &byVariantRef), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 42);
    // The second pass overwrites the text from the first, so the copy also has to free what out
    // held.
    for (VARIANT* src : {&byText, &byVariant}) {
        ASSERT_EQ(VariantCopyInd(&out, src), S_OK);
        EXPECT_EQ(out.vt, VT_BSTR);
        EXPECT_NE(out.bstrVal, text) << "a copy of the text, not the caller's";
        EXPECT_EQ(View(out.bstrVal), u"shared");
    }
    ASSERT_EQ(VariantCopyInd(&byNumber, &byNumber), S_OK); // in place: becomes the value
    EXPECT_EQ(byNumber.vt, VT_I4);
    EXPECT_EQ(byNumber.lVal, 42);

    // Raw leaves plVal null, so there is no value to follow the reference to.
    VARIANT dangling = Raw(VT_BYREF | VT_I4);
    EXPECT_EQ(VariantCopyInd(&out, &dangling), E_POINTER);
    EXPECT_EQ(View(out.bstrVal), u"shared") << "a failed copy leaves the destination";
    VariantClear(&out);
    SysFreeString(text);
}

TEST(CComVariant, HoldsOwnedCopies)
{
    CountingObject obj;
    {
        CComVariant a(static_cast<IDispatch*>(&obj));
        EXPECT_EQ(a.vt, VT_DISPATCH);
        CComVariant b(obj.Unknown());
        EXPECT_EQ(b.vt, VT_UNKNOWN);
        CComVariant c(a);
        // One reference each for the test, a, b and c.
        EXPECT_EQ(obj.refs, 4u);
        // A move hands over the existing reference and empties its source, so the count stays at
        // 4.
        CComVariant d(std::move(c));
        EXPECT_EQ(c.vt, VT_EMPTY);
        EXPECT_EQ(obj.refs, 4u);
        d = CComVariant(u"text"); // releases the interface
        EXPECT_EQ(obj.refs, 3u);
        EXPECT_EQ(View(d.bstrVal), u"text");
        // b gives up its interface for a text of its own, which leaves the references of the test
        // and a.
        b = d;
        EXPECT_EQ(obj.refs, 2u);
        EXPECT_NE(b.bstrVal, d.bstrVal);
    }
    EXPECT_EQ(obj.refs, 1u);

    const CComVariant nullText(static_cast<const OLECHAR*>(nullptr));
    EXPECT_EQ(nullText.vt, VT_BSTR);
    EXPECT_EQ(nullText.bstrVal, nullptr);
    const CComVariant error(LONG{E_FAIL}, VT_ERROR);
    EXPECT_EQ(error.vt, VT_ERROR);
    EXPECT_EQ(error.scode, E_FAIL);
    // A LONG cannot initialise a VT_BSTR. A constructor returns no HRESULT, so the failure is
    // stored in the variant as a VT_ERROR value.
    const CComVariant wrongType(LONG{1}, VT_BSTR);
    EXPECT_EQ(wrongType.vt, VT_ERROR);
    EXPECT_EQ(wrongType.scode, E_INVALIDARG);
    EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
    EXPECT_EQ(CComVariant(2.5).dblVal, 2.5);
}

TEST(CComVariant, AttachAndDetachMoveWithoutCopying)
{
    VARIANT raw = Raw(VT_BSTR);
    raw.bstrVal = SysAllocString(u"moved");
    const BSTR original = raw.bstrVal;
    // The holder starts with a value, so Attach has to replace it rather than fill an empty
    // variant.
    CComVariant holder(LONG{3});
    ASSERT_EQ(holder.Attach(&raw), S_OK);
    // Emptying the source leaves the text with a single owner, so it cannot be freed twice.
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(holder.bstrVal, original);
    VARIANT out = Raw(VT_EMPTY);
    ASSERT_EQ(holder.Detach(&out), S_OK);
    EXPECT_EQ(holder.vt, VT_EMPTY);
    EXPECT_EQ(out.bstrVal, original);
    EXPECT_EQ(holder.Attach(nullptr), E_POINTER);
    EXPECT_EQ(holder.Detach(nullptr), E_POINTER);
    VariantClear(&out);
}

TEST(CComVariant, ChangeTypeConvertsInPlace)
{
    CComVariant v(u"12");
    ASSERT_EQ(v.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 12);
    CComVariant text(u"abc");
    // With a second argument the value comes from that variant instead. The failure must leave the
    // 12 from the earlier conversion in place.
    EXPECT_EQ(v.ChangeType(VT_I4, &text), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(v.lVal, 12);
}

} // namespace
