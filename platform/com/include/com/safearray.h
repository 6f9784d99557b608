#pragma once
/// SAFEARRAY of any number of dimensions, with bounds, locks, feature flags and element types.
/// Indexes are checked: an index outside the bounds gives DISP_E_BADINDEX, never a stray read.
/// Elements lie with the first index varying fastest (column order, as on the platform).
/// Only arrays made by these functions are accepted: a hidden header before the descriptor
/// keeps the element type and interface identity, and a mark by which Destroy, Copy, GetIID
/// and GetVartype refuse any other descriptor with E_INVALIDARG.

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
/// VT_UNKNOWN, VT_VARIANT, VT_UI1, VT_I1, VT_UI2, VT_UI4, VT_INT, VT_UINT, VT_DATE, VT_ERROR,
/// VT_I8, VT_UI8, VT_CY, VT_DECIMAL); bounds[0] is the first dimension (stored reversed).
/// Zeroed elements. Null for another type, no dimensions, an upper bound beyond a LONG,
/// more than 2 GB of elements, or no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds);
/// One-dimensional array of cElements from lLbound.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
/// Frees the elements (BSTRs, references, VARIANTs) and the array; DISP_E_ARRAYISLOCKED when
/// locked (nothing is freed then); S_OK for null.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
/// Deep copy (new BSTRs, AddRef'd interfaces, copied VARIANTs), unlocked; null copies to null.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);
/// Number of dimensions; 0 for null.
UINT SafeArrayGetDim(SAFEARRAY* psa);
/// Bytes per element; 0 for null.
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
/// Dimension nDim counts from 1; DISP_E_BADINDEX outside 1..cDims.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
/// Element type: the recorded one under FADF_HAVEVARTYPE, else from FADF_BSTR, FADF_DISPATCH,
/// FADF_UNKNOWN, FADF_VARIANT; E_INVALIDARG when none says.
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
/// Interface identity of a VT_UNKNOWN or VT_DISPATCH array (FADF_HAVEIID); E_INVALIDARG otherwise.
HRESULT SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid);
/// A locked array cannot be destroyed or resized; E_UNEXPECTED past 65535 locks.
HRESULT SafeArrayLock(SAFEARRAY* psa);
/// E_UNEXPECTED when the array is not locked.
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
/// Locks the array and gives its element block (null when it has no elements).
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
/// indices holds one index per dimension, the first dimension first.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** ppv);
/// Copies the element out into a fresh slot (not freed first): a new BSTR, an AddRef'd
/// interface, a copied VARIANT.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* pv);
/// Copies the value in (for VT_BSTR pass the BSTR itself, for interfaces the pointer,
/// for VT_VARIANT a VARIANT*), freeing the element it replaces.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, void* pv);
/// Changes the bounds of the LAST dimension (the only one of a vector), as the platform does:
/// elements keep their places, new ones are zeroed, dropped ones freed.
/// DISP_E_ARRAYISLOCKED when locked, E_OUTOFMEMORY when the block cannot grow (array unchanged).
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* newBound);
