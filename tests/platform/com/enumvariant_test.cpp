/*
 * Exercises an enumerator over a fixed list of three variants: 1, "two" and 3. Its position moves
 * with Next and Skip and returns to the start with Reset, and a clone carries its own position.
 * Values handed out are copies that the caller must clear. S_FALSE means fewer items were
 * available than asked for.
 */
#include "com/enumvariant.h"

#include <gtest/gtest.h>

#include "com/objectbase.h"

namespace {

ComPtr<IEnumVARIANT> MakeEnum()
{
    ComPtr<IEnumVARIANT> e;
    EXPECT_EQ(CreateVariantEnumerator({CComVariant(1), CComVariant(u"two"), CComVariant(3)}, &e), S_OK);
    return e;
}

/// The next value alone, as the service walks collections: Next(1) until it is not S_OK.
HRESULT NextOne(IEnumVARIANT* e, CComVariant& v)
{
    // Next writes over its output without freeing it, so the previous value must be cleared first.
    v.Clear();
    // A value no correct call returns, so the check below fails if the count is left unwritten.
    ULONG fetched = 99;
    HRESULT hr = e->Next(1, &v, &fetched);
    EXPECT_EQ(fetched, hr == S_OK ? 1u : 0u);
    return hr;
}

TEST(EnumVariant, NextOneAtATimeUntilNotOk)
{
    ComPtr<IEnumVARIANT> e = MakeEnum();
    CComVariant v;
    ASSERT_EQ(NextOne(e, v), S_OK);
    EXPECT_EQ(v.lVal, 1);
    ASSERT_EQ(NextOne(e, v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(CComBSTR(v.bstrVal), u"two");
    ASSERT_EQ(NextOne(e, v), S_OK);
    EXPECT_EQ(NextOne(e, v), S_FALSE);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // Without a count slot one value may be asked for.
    ASSERT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Next(1, &v, nullptr), S_OK);
}

TEST(EnumVariant, NextManySkipResetAndArguments)
{
    ComPtr<IEnumVARIANT> e = MakeEnum();
    VARIANT out[4];
    ULONG fetched = 0;
    // With two values asked for and no count slot, the caller could not learn how many were filled
    // in.
    EXPECT_EQ(e->Next(2, out, nullptr), E_INVALIDARG);
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_INVALIDARG);
    ASSERT_EQ(e->Skip(1), S_OK);
    // After one item is skipped two remain, so asking for four fills two and returns S_FALSE. The
    // elements past fetched are never read here, as out starts uninitialised.
    EXPECT_EQ(e->Next(4, out, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(out[1].lVal, 3);
    for (ULONG i = 0; i < fetched; ++i)
        VariantClear(&out[i]);
    EXPECT_EQ(e->Skip(1), S_FALSE);
    ASSERT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(3), S_OK);
    EXPECT_EQ(e->Skip(1), S_FALSE);
    // Asking for nothing succeeds even at the end, and needs no array.
    EXPECT_EQ(e->Next(0, nullptr, &fetched), S_OK);
}

TEST(EnumVariant, EachValueHandedOutIsAFreshCopy)
{
    ComPtr<IEnumVARIANT> e = MakeEnum();
    CComVariant first, second;
    e->Skip(1);
    ASSERT_EQ(NextOne(e, first), S_OK);
    e->Reset();
    e->Skip(1);
    ASSERT_EQ(NextOne(e, second), S_OK);
    // Different pointers with equal text: each caller can free its string without harming the list
    // or the other caller.
    EXPECT_NE(first.bstrVal, second.bstrVal);
    EXPECT_EQ(CComBSTR(first.bstrVal), CComBSTR(second.bstrVal));
}

TEST(EnumVariant, CloneKeepsThePositionAndMovesApart)
{
    ComPtr<IEnumVARIANT> e = MakeEnum();
    e->Skip(2);
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    CComVariant v;
    ASSERT_EQ(NextOne(clone, v), S_OK);
    EXPECT_EQ(v.lVal, 3);
    EXPECT_EQ(NextOne(clone, v), S_FALSE);
    ASSERT_EQ(NextOne(e, v), S_OK); // the original did not move
    EXPECT_EQ(v.lVal, 3);
    EXPECT_EQ(e->Clone(nullptr), E_POINTER);
}

TEST(EnumVariant, EnumeratorsHoldTheModuleWhileAlive)
{
    LONG before = ComModule::GetLockCount();
    {
        ComPtr<IEnumVARIANT> e = MakeEnum();
        // The module count rises by exactly one, so the library can't be unloaded beneath a live
        // enumerator.
        EXPECT_EQ(ComModule::GetLockCount(), before + 1);
    }
    EXPECT_EQ(ComModule::GetLockCount(), before);
    EXPECT_EQ(CreateVariantEnumerator({}, nullptr), E_POINTER);
}

} // namespace
