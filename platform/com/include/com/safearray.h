#pragma once
/// SAFEARRAY in one and two dimensions, with bounds, locks, feature flags and element types.
/// Indexes are checked: an index outside the bounds gives DISP_E_BADINDEX, never a stray read.

#include "com/variant.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1]; ///< cDims bounds follow, the last dimension first, as on the platform
};
using LPSAFEARRAY = SAFEARRAY*;

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_RECORD = 0x0020;
inline constexpr USHORT FADF_HAVEIID = 0x0040;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

/// New array of vt elements (VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_BOOL, VT_DISPATCH,
/// VT_UNKNOWN, VT_VARIANT, VT_UI1, VT_I1, VT_UI2, VT_UI4, VT_INT, VT_UINT, VT_DATE, VT_ERROR);
/// bounds as given (rgsabound[0] is the first dimension). Null for another type or no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
/// Frees the elements (BSTRs, references, VARIANTs) and the array; DISP_E_ARRAYISLOCKED when locked.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
/// Dimension nDim counts from 1; DISP_E_BADINDEX outside 1..cDims.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
/// indices holds one index per dimension, the first dimension first.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** ppv);
/// Copies the element out: a new BSTR, an AddRef'd interface, a copied VARIANT.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* pv);
/// Copies the value in (for VT_BSTR pass the BSTR itself, for interfaces the pointer,
/// for VT_VARIANT a VARIANT*), freeing the element it replaces.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, void* pv);
/// Changes the bounds of the first dimension (the array must not be locked).
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* newBound);
