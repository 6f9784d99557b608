#pragma once
/// IEnumVARIANT and an enumerator over a list of values taken at creation.

#include <vector>
#include "com/comptr.h"
#include "com/variant.h"

struct IEnumVARIANT : ComInterface<IUnknown, MakeGuid("00020404-0000-0000-C000-000000000046")> {
    /// Hands out up to celt values; S_OK when celt were fetched, S_FALSE when fewer.
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};

/// A new enumerator over copies of the values.
HRESULT CreateVariantEnumerator(std::vector<CComVariant> values, IEnumVARIANT** ppEnum);
