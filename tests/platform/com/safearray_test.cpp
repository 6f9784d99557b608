/*
 * Exercises the SAFEARRAY functions through their public calls: creation and bounds, element
 * access, locking, copying, resizing and the refusal of bad input. Tests mostly hold the array in
 * Array, whose deleter destroys it at scope end, then put elements in, read them back and compare
 * values, pointers or reference counts. CountingObject supplies those counts, which show whether a
 * put, get, copy or destroy took or dropped a reference. Whatever a call hands out, be it a text,
 * an interface or a copied array, belongs to the caller, so the tests release it themselves.
 */
#include "com/safearray.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "bstrview.h"
#include "value_test_objects.h"

namespace {

/// Destroys the array at the end of a test (unless the test destroyed it itself).
struct ArrayDeleter {
    // unique_ptr calls this only for a non-null pointer. The result is dropped, and a locked array
    // refuses destruction, so a test has to undo its locks before the array leaves scope.
    void operator()(SAFEARRAY* psa) const { SafeArrayDestroy(psa); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

TEST(SafeArray, VectorBoundsAndIndexes)
{
    // The arguments after the type are the lower bound and the element count, so the valid indexes
    // run from 1 to 1 + 3 - 1 = 3.
    Array a(SafeArrayCreateVector(VT_I4, 1, 3));
    ASSERT_TRUE(a);
    EXPECT_EQ(SafeArrayGetDim(a.get()), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(a.get()), 4u);
    LONG lb = 0, ub = 0;
    ASSERT_EQ(SafeArrayGetLBound(a.get(), 1, &lb), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a.get(), 1, &ub), S_OK);
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 3);
    // Dimensions are numbered from 1, so both 0 and 2 are outside this one-dimensional array.
    EXPECT_EQ(SafeArrayGetLBound(a.get(), 0, &lb), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 2, &ub), DISP_E_BADINDEX);

    struct Case {
        LONG index;
        HRESULT expected;
    };
    // The cases are both ends, their neighbours just outside, and the extremes of LONG. The
    // extremes catch an index check that overflows while subtracting the lower bound: -2147483648
    // - 1 does not fit a LONG.
    for (const Case& c : {Case{1, S_OK}, Case{3, S_OK}, Case{0, DISP_E_BADINDEX}, Case{4, DISP_E_BADINDEX},
                          Case{-2147483647 - 1, DISP_E_BADINDEX}, Case{2147483647, DISP_E_BADINDEX}}) {
        // For the valid indexes 1 and 3 this gives 0 and 1, so neither value can be mistaken for
        // the -1 that back starts with.
        LONG value = c.index / 2;
        EXPECT_EQ(SafeArrayPutElement(a.get(), &c.index, &value), c.expected) << c.index;
        LONG back = -1;
        EXPECT_EQ(SafeArrayGetElement(a.get(), &c.index, &back), c.expected) << c.index;
        if (c.expected == S_OK)
            EXPECT_EQ(back, value);
        else
            EXPECT_EQ(back, -1) << "nothing written for a bad index";
    }

    // With no elements the upper bound is 0 + 0 - 1 = -1, one below the lower bound, so even index
    // 0 is refused.
    Array empty(SafeArrayCreateVector(VT_VARIANT, 0, 0));
    ASSERT_TRUE(empty);
    ASSERT_EQ(SafeArrayGetUBound(empty.get(), 1, &ub), S_OK);
    EXPECT_EQ(ub, -1);
    const LONG zero = 0;
    VARIANT v;
    EXPECT_EQ(SafeArrayGetElement(empty.get(), &zero, &v), DISP_E_BADINDEX);
}

TEST(SafeArray, TwoDimensionsLayTheFirstIndexFastest)
{
    // Dimension 1 has 3 elements from 0, dimension 2 has 2 from 10.
    const SAFEARRAYBOUND bounds[] = {{3, 0}, {2, 10}};
    // The bounds argument lists dimension 1 first, the reverse of the order found in rgsabound
    // below.
    Array a(SafeArrayCreate(VT_I4, 2, bounds));
    ASSERT_TRUE(a);
    EXPECT_EQ(SafeArrayGetDim(a.get()), 2u);
    // Stored as the platform stores them: the last dimension first.
    const SAFEARRAYBOUND* stored = a->rgsabound;
    EXPECT_EQ(stored[0].cElements, 2u);
    EXPECT_EQ(stored[0].lLbound, 10);
    EXPECT_EQ(stored[1].cElements, 3u);
    EXPECT_EQ(stored[1].lLbound, 0);

    struct BoundCase {
        UINT dim;
        LONG lb, ub;
    };
    // Each upper bound is lower bound + count - 1: 0 + 3 - 1 = 2 and 10 + 2 - 1 = 11.
    for (const BoundCase& c : {BoundCase{1, 0, 2}, BoundCase{2, 10, 11}}) {
        LONG lb = -1, ub = -1;
        ASSERT_EQ(SafeArrayGetLBound(a.get(), c.dim, &lb), S_OK);
        ASSERT_EQ(SafeArrayGetUBound(a.get(), c.dim, &ub), S_OK);
        EXPECT_EQ(lb, c.lb) << c.dim;
        EXPECT_EQ(ub, c.ub) << c.dim;
    }
    // Both the dimension and the output pointer are bad here, and the null pointer is what gets
    // reported. With a valid pointer the next call reports the dimension.
    EXPECT_EQ(SafeArrayGetLBound(a.get(), 3, nullptr), E_INVALIDARG);
    LONG lb;
    EXPECT_EQ(SafeArrayGetLBound(a.get(), 3, &lb), DISP_E_BADINDEX);

    for (LONG j = 10; j <= 11; ++j)
        for (LONG i = 0; i <= 2; ++i) {
            // Index arrays follow the order of the creation bounds: dimension 1 first.
            const LONG idx[] = {i, j};
            // The value carries both indexes, for example 211 for i = 2, j = 11, so swapped
            // indexes would show in the flat comparison below.
            LONG value = i * 100 + j;
            ASSERT_EQ(SafeArrayPutElement(a.get(), idx, &value), S_OK);
        }
    LONG* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a.get(), reinterpret_cast<void**>(&data)), S_OK);
    // An element lies at position i + 3 * (j - 10). Index (1, 11) is at 1 + 3 = 4, where 111 is
    // expected.
    const LONG expected[] = {10, 110, 210, 11, 111, 211};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(data[k], expected[k]) << k;
    // SafeArrayAccessData took a lock, which must be given back or the deleter could not destroy
    // the array.
    ASSERT_EQ(SafeArrayUnaccessData(a.get()), S_OK);

    struct IndexCase {
        LONG i, j;
        HRESULT expected;
    };
    // Each failing case puts just one index out of range, by a single step, so both ends of both
    // dimensions are checked separately.
    for (const IndexCase& c : {IndexCase{2, 11, S_OK}, IndexCase{3, 10, DISP_E_BADINDEX},
                               IndexCase{-1, 10, DISP_E_BADINDEX}, IndexCase{0, 9, DISP_E_BADINDEX},
                               IndexCase{0, 12, DISP_E_BADINDEX}}) {
        const LONG idx[] = {c.i, c.j};
        void* p = nullptr;
        EXPECT_EQ(SafeArrayPtrOfIndex(a.get(), idx, &p), c.expected) << c.i << "," << c.j;
    }
}

TEST(SafeArray, ManyDimensionsWork)
{
    // 2 * 3 * 4 = 24 one-byte elements, so a byte offset equals an element position.
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, 1}, {4, 1}};
    Array a(SafeArrayCreate(VT_UI1, 3, bounds));
    ASSERT_TRUE(a);
    const LONG last[] = {2, 3, 4};
    void* p = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(a.get(), last, &p), S_OK);
    // From the lower bounds of 1, the last element lies at (2 - 1) + (3 - 1) * 2 + (4 - 1) * 2 * 3
    // = 1 + 4 + 18 = 23.
    EXPECT_EQ(static_cast<BYTE*>(p) - static_cast<BYTE*>(a->pvData), 23);
    LONG ub = 0;
    ASSERT_EQ(SafeArrayGetUBound(a.get(), 3, &ub), S_OK);
    EXPECT_EQ(ub, 4);
}

TEST(SafeArray, DescriptorsMadeElsewhereAreRefused)
{
    // Readable bytes where our header would be, as before a descriptor inside a larger block.
    struct Foreign {
        alignas(16) unsigned char before[32] = {};
        SAFEARRAY sa = {};
    };
    LONG data[3] = {1, 2, 3};
    Foreign built;  // by hand, as code written for another implementation might
    // The flags claim a stored type and interface id, so the getters cannot refuse this descriptor
    // merely because a flag is missing.
    built.sa = {1, FADF_HAVEVARTYPE | FADF_HAVEIID, sizeof(LONG), 0, data, {{3, 0}}};
    Array real(SafeArrayCreateVector(VT_I4, 0, 3));
    Foreign stray;  // a copy of a real descriptor, elements shared
    // sizeof(SAFEARRAY) includes one bound, enough for a vector. The copy also takes over the
    // pvData pointer, so destroying stray would free elements that real still owns.
    std::memcpy(&stray.sa, real.get(), sizeof(SAFEARRAY));
    for (SAFEARRAY* psa : {&built.sa, &stray.sa}) {
        // Starting from a non-null pointer shows that a refused copy resets its output to null.
        // The pointer is only borrowed; real keeps ownership.
        SAFEARRAY* copy = real.get();
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(E_INVALIDARG, SafeArrayCopy(psa, &copy));
        EXPECT_EQ(nullptr, copy);
        EXPECT_EQ(E_INVALIDARG, SafeArrayGetVartype(psa, &vt));
        EXPECT_EQ(E_INVALIDARG, SafeArrayDestroy(psa));
        // No VariantInit is needed because both the type and the array pointer are set here.
        // VariantClear has to pass on the refusal from the array.
        VARIANT v;
        v.vt = VT_ARRAY | VT_I4;
        v.parray = psa;
        EXPECT_EQ(E_INVALIDARG, VariantClear(&v));
    }
    GUID iid{};
    EXPECT_EQ(E_INVALIDARG, SafeArrayGetIID(&built.sa, &iid));
    VARTYPE vt = VT_EMPTY;
    // real holds the same descriptor contents as stray yet is accepted, so the contents alone do
    // not decide the refusal.
    EXPECT_EQ(S_OK, SafeArrayGetVartype(real.get(), &vt));
    EXPECT_EQ(VT_I4, vt);
}

TEST(SafeArray, RefusesWhatItCannotHold)
{
    const SAFEARRAYBOUND one{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    for (VARTYPE vt : {VARTYPE{VT_EMPTY}, VARTYPE{VT_NULL}, VARTYPE(VT_BYREF | VT_I4), VARTYPE{0x7F}, VARTYPE{VT_VOID}})
        EXPECT_EQ(SafeArrayCreate(vt, 1, &one), nullptr) << vt;
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 0xFFFFFFFFu), nullptr) << "16 GB of elements";
    // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32-bit arithmetic, so a narrow product would
    // make this look like an empty array.
    const SAFEARRAYBOUND huge[] = {{0x10000, 0}, {0x10000, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, huge), nullptr);
    // The last index would be 0x7FFFFFFF + 2 - 1 = 0x80000000, one more than a LONG can hold.
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0x7FFFFFFF, 2), nullptr) << "upper bound beyond a LONG";

    // The two getters that return a plain number have no way to report an error and give 0 for
    // null. Destroying null counts as success, while the other calls below refuse it.
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
    VARTYPE vt;
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
    const LONG zero = 0;
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(nullptr, &zero, &value), E_INVALIDARG);
    Array a(SafeArrayCreateVector(VT_I4, 0, 1));
    EXPECT_EQ(SafeArrayPutElement(a.get(), nullptr, &value), E_INVALIDARG);
    // A null element is an error for a number. In a VT_BSTR array the same argument is the text
    // itself, and null is a value that can be stored.
    EXPECT_EQ(SafeArrayPutElement(a.get(), &zero, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(a.get(), &zero, nullptr), E_INVALIDARG);
}

TEST(SafeArray, LocksGuardDestructionAndResizing)
{
    // A plain pointer is used because the test destroys the array itself and checks the result.
    SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(a, nullptr);
    // With no lock held the count is 0, and an unlock must fail rather than take it below that.
    EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
    ASSERT_EQ(SafeArrayLock(a), S_OK);
    void* data = nullptr;
    // SafeArrayAccessData locks as well, so together with the explicit lock the count becomes 2.
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    EXPECT_EQ(data, a->pvData);
    EXPECT_EQ(a->cLocks, 2u);
    // While a lock is held the data pointer handed out must stay valid, so both destruction and
    // resizing are refused.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    const SAFEARRAYBOUND bigger{4, 0};
    EXPECT_EQ(SafeArrayRedim(a, &bigger), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
    ASSERT_EQ(SafeArrayUnlock(a), S_OK);
    // The two locks were undone by one SafeArrayUnaccessData and one SafeArrayUnlock, so this
    // further unlock has nothing to match.
    EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, ElementTypesAndFeatureFlags)
{
    struct Case {
        VARTYPE vt;
        UINT size;
        USHORT features;
    };
    // Plain values carry only FADF_HAVEVARTYPE, while texts and variants add a flag for their
    // kind. Interfaces carry FADF_HAVEIID in place of FADF_HAVEVARTYPE, yet SafeArrayGetVartype
    // must still name their type.
    const Case cases[] = {
        {VT_I1, 1, FADF_HAVEVARTYPE},       {VT_UI1, 1, FADF_HAVEVARTYPE},
        {VT_I2, 2, FADF_HAVEVARTYPE},       {VT_UI2, 2, FADF_HAVEVARTYPE},
        {VT_BOOL, 2, FADF_HAVEVARTYPE},     {VT_I4, 4, FADF_HAVEVARTYPE},
        {VT_UI4, 4, FADF_HAVEVARTYPE},      {VT_INT, 4, FADF_HAVEVARTYPE},
        {VT_UINT, 4, FADF_HAVEVARTYPE},     {VT_R4, 4, FADF_HAVEVARTYPE},
        {VT_ERROR, 4, FADF_HAVEVARTYPE},    {VT_R8, 8, FADF_HAVEVARTYPE},
        {VT_DATE, 8, FADF_HAVEVARTYPE},     {VT_I8, 8, FADF_HAVEVARTYPE},
        {VT_UI8, 8, FADF_HAVEVARTYPE},      {VT_CY, 8, FADF_HAVEVARTYPE},
        {VT_DECIMAL, 16, FADF_HAVEVARTYPE},
        {VT_BSTR, sizeof(BSTR), FADF_BSTR | FADF_HAVEVARTYPE},
        {VT_VARIANT, sizeof(VARIANT), FADF_VARIANT | FADF_HAVEVARTYPE},
        {VT_UNKNOWN, sizeof(void*), FADF_UNKNOWN | FADF_HAVEIID},
        {VT_DISPATCH, sizeof(void*), FADF_DISPATCH | FADF_HAVEIID},
    };
    for (const Case& c : cases) {
        Array a(SafeArrayCreateVector(c.vt, 0, 2));
        ASSERT_TRUE(a) << c.vt;
        // The whole flag word is compared, so an additional flag fails the test just as a missing
        // one does.
        EXPECT_EQ(a->fFeatures, c.features) << c.vt;
        EXPECT_EQ(SafeArrayGetElemsize(a.get()), c.size) << c.vt;
        VARTYPE vt = 0;
        ASSERT_EQ(SafeArrayGetVartype(a.get(), &vt), S_OK) << c.vt;
        EXPECT_EQ(vt, c.vt);
        GUID iid{};
        EXPECT_EQ(SafeArrayGetIID(a.get(), &iid), (c.features & FADF_HAVEIID) ? S_OK : E_INVALIDARG);
        if (c.features & FADF_HAVEIID) {
            EXPECT_EQ(iid, c.vt == VT_DISPATCH ? IDispatch::iid : IUnknown::iid);
        }
    }
}

TEST(SafeArray, BstrElementsAreCopiedInAndOut)
{
    Array a(SafeArrayCreateVector(VT_BSTR, 1, 2));
    const LONG first = 1, second = 2;
    {
        CComBSTR text(u"first");
        // For texts and interfaces SafeArrayPutElement takes the pointer itself, not its address
        // as it does for numbers and variants. SafeArrayGetElement takes the address of a variable
        // for all of them.
        ASSERT_EQ(SafeArrayPutElement(a.get(), &first, text.m_str), S_OK);
    } // the caller's text is gone; the element is a copy
    CComBSTR replaced(u"old");
    ASSERT_EQ(SafeArrayPutElement(a.get(), &second, replaced.m_str), S_OK);
    ASSERT_EQ(SafeArrayPutElement(a.get(), &second, nullptr), S_OK); // frees "old", stores null
    // The junk value proves that reading a null element really writes null. It is never followed
    // or freed.
    BSTR out = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(SafeArrayGetElement(a.get(), &second, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(SafeArrayGetElement(a.get(), &first, &out), S_OK);
    EXPECT_EQ(View(out), u"first");
    void* slot = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(a.get(), &first, &slot), S_OK);
    EXPECT_NE(out, *static_cast<BSTR*>(slot)) << "the caller gets its own copy";
    // Putting an element's own text back frees nothing it still needs.
    ASSERT_EQ(SafeArrayPutElement(a.get(), &first, *static_cast<BSTR*>(slot)), S_OK);
    // The put may have replaced the string in the slot, so the text is read through the slot
    // again.
    ASSERT_EQ(SafeArrayPtrOfIndex(a.get(), &first, &slot), S_OK);
    EXPECT_EQ(View(*static_cast<BSTR*>(slot)), u"first");
    SysFreeString(out);
}

TEST(SafeArray, InterfaceElementsHoldReferences)
{
    // Both objects are declared outside the block because the array calls Release on its element
    // when it is destroyed, and they must still exist then.
    CountingObject one, two;
    {
        Array a(SafeArrayCreateVector(VT_DISPATCH, 0, 2));
        const LONG i = 0;
        ASSERT_EQ(SafeArrayPutElement(a.get(), &i, static_cast<IDispatch*>(&one)), S_OK);
        EXPECT_EQ(one.refs, 2u);
        ASSERT_EQ(SafeArrayPutElement(a.get(), &i, static_cast<IDispatch*>(&two)), S_OK);
        EXPECT_EQ(one.refs, 1u) << "the replaced element is released";
        EXPECT_EQ(two.refs, 2u);
        IDispatch* out = nullptr;
        ASSERT_EQ(SafeArrayGetElement(a.get(), &i, &out), S_OK);
        EXPECT_EQ(out, static_cast<IDispatch*>(&two));
        // The three references are the test's own, the array's and the one given to out.
        EXPECT_EQ(two.refs, 3u);
        // Dropping this reference first means that the next count of 3 can only come from the
        // copied array.
        out->Release();
        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(a.get(), &copy), S_OK);
        EXPECT_EQ(two.refs, 3u);
        EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
        EXPECT_EQ(two.refs, 2u);
    }
    EXPECT_EQ(two.refs, 1u) << "destroying the array releases its elements";
}

TEST(SafeArray, VariantElementsAreDeepCopies)
{
    CountingObject obj;
    {
        Array a(SafeArrayCreateVector(VT_VARIANT, 1, 2));
        const LONG i = 1, j = 2;
        CComVariant text(u"value");
        CComVariant object(static_cast<IDispatch*>(&obj));
        ASSERT_EQ(SafeArrayPutElement(a.get(), &i, &text), S_OK);
        ASSERT_EQ(SafeArrayPutElement(a.get(), &j, &object), S_OK);
        // One reference each for the test, the object variant and the array element.
        EXPECT_EQ(obj.refs, 3u);
        // The variant is deliberately handed over uninitialised in this test, so
        // SafeArrayGetElement must fill it without clearing any earlier content.
        VARIANT out;
        ASSERT_EQ(SafeArrayGetElement(a.get(), &i, &out), S_OK);
        EXPECT_EQ(out.vt, VT_BSTR);
        EXPECT_NE(out.bstrVal, text.bstrVal);
        EXPECT_EQ(View(out.bstrVal), u"value");
        VariantClear(&out);

        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(a.get(), &copy), S_OK);
        EXPECT_EQ(obj.refs, 4u);
        VARTYPE vt = 0;
        ASSERT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
        EXPECT_EQ(vt, VT_VARIANT);
        LONG lb = 0;
        ASSERT_EQ(SafeArrayGetLBound(copy, 1, &lb), S_OK);
        EXPECT_EQ(lb, 1);
        ASSERT_EQ(SafeArrayDestroy(copy), S_OK);
        EXPECT_EQ(obj.refs, 3u);
    }
    EXPECT_EQ(obj.refs, 1u);
    // The junk pointer shows that copying a null array succeeds and writes null. Only a missing
    // output pointer is an error.
    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(SafeArrayCopy(nullptr, nullptr), E_INVALIDARG);
}

TEST(SafeArray, RedimResizesTheLastDimension)
{
    Array v(SafeArrayCreateVector(VT_BSTR, 0, 3));
    for (LONG i = 0; i < 3; ++i) {
        const OLECHAR text[] = {static_cast<OLECHAR>(u'a' + i), 0};
        CComBSTR b(text);
        ASSERT_EQ(SafeArrayPutElement(v.get(), &i, b.m_str), S_OK);
    }
    const SAFEARRAYBOUND shorter{1, 0};
    ASSERT_EQ(SafeArrayRedim(v.get(), &shorter), S_OK); // frees "b" and "c"
    // The new lower bound moves the surviving element: "a" goes from index 0 to index 5, and the
    // last index becomes 5 + 4 - 1 = 8.
    const SAFEARRAYBOUND longer{4, 5};
    ASSERT_EQ(SafeArrayRedim(v.get(), &longer), S_OK);
    LONG lb = 0, ub = 0;
    SafeArrayGetLBound(v.get(), 1, &lb);
    SafeArrayGetUBound(v.get(), 1, &ub);
    EXPECT_EQ(lb, 5);
    EXPECT_EQ(ub, 8);
    CComBSTR kept, added;
    const LONG at5 = 5, at8 = 8;
    ASSERT_EQ(SafeArrayGetElement(v.get(), &at5, &kept), S_OK);
    ASSERT_EQ(SafeArrayGetElement(v.get(), &at8, &added), S_OK);
    EXPECT_EQ(kept, u"a");
    EXPECT_TRUE(added.IsNull()) << "new elements start empty";

    const SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 0}};
    Array m(SafeArrayCreate(VT_I4, 2, bounds));
    const LONG idx[] = {1, 1};
    LONG value = 11;
    ASSERT_EQ(SafeArrayPutElement(m.get(), idx, &value), S_OK);
    // Only the last dimension grows, from 2 to 3. Element (1, 1) stays at position 1 + 2 * 1 = 3
    // because the size of the first dimension does not change.
    const SAFEARRAYBOUND three{3, 0};
    ASSERT_EQ(SafeArrayRedim(m.get(), &three), S_OK);
    LONG back = 0;
    ASSERT_EQ(SafeArrayGetElement(m.get(), idx, &back), S_OK);
    EXPECT_EQ(back, 11) << "elements keep their indexes";
    ASSERT_EQ(SafeArrayGetUBound(m.get(), 2, &ub), S_OK);
    EXPECT_EQ(ub, 2);
    ASSERT_EQ(SafeArrayGetUBound(m.get(), 1, &ub), S_OK);
    EXPECT_EQ(ub, 1);
    // Zero elements in one dimension leave zero in total, so the data goes away while the
    // descriptor remains for the deleter to destroy.
    const SAFEARRAYBOUND none{0, 0};
    ASSERT_EQ(SafeArrayRedim(m.get(), &none), S_OK);
    EXPECT_EQ(m->pvData, nullptr);
    EXPECT_EQ(SafeArrayRedim(m.get(), nullptr), E_INVALIDARG);
}

} // namespace
