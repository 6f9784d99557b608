#include "com/safearray.h"

#include <cstdlib>
#include <cstring>
#include "com/dispatch.h"

// One block holds a hidden header (a mark, element type and interface identity), the descriptor
// and its cDims bounds; the elements live in a second block. The bounds are stored last dimension
// first, as on the platform, and elements are laid out with the first index varying fastest,
// so the last dimension is the one that can grow or shrink without moving elements.

namespace {

struct alignas(16) Hidden {
    GUID iid;
    VARTYPE vt;
    uint32_t magic; ///< kMagic while the array lives: a descriptor made elsewhere lacks it
};

constexpr uint32_t kMagic = 0x53414652; // "SAFR"

constexpr ULONG kMaxLocks = 0xFFFF;
// Sizes are 32-bit on the platform; refusing larger arrays keeps every offset in range.
constexpr uint64_t kMaxDataBytes = 0x7FFFFFFF;

Hidden* HiddenOf(SAFEARRAY* psa)
{
    return reinterpret_cast<Hidden*>(reinterpret_cast<char*>(psa) - sizeof(Hidden));
}

/// Whether these functions made the array: one built by hand, or a copy of a descriptor,
/// has no header of ours to read or free.
bool Ours(SAFEARRAY* psa)
{
    return HiddenOf(psa)->magic == kMagic;
}

/// Bound of dimension dim counted from 0 in the caller's order (first dimension first).
SAFEARRAYBOUND& BoundOf(SAFEARRAY* psa, UINT dim)
{
    return psa->rgsabound[psa->cDims - 1 - dim];
}

uint64_t ElementCount(SAFEARRAY* psa)
{
    uint64_t n = 1;
    for (UINT d = 0; d < psa->cDims; ++d)
        n *= psa->rgsabound[d].cElements;
    return n;
}

USHORT FeaturesFor(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR: return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_VARIANT: return FADF_VARIANT | FADF_HAVEVARTYPE;
    case VT_UNKNOWN: return FADF_UNKNOWN | FADF_HAVEIID;
    case VT_DISPATCH: return FADF_DISPATCH | FADF_HAVEIID;
    default: return FADF_HAVEVARTYPE;
    }
}

/// True when a bound's indexes all fit in a LONG.
bool BoundFits(const SAFEARRAYBOUND& b)
{
    return int64_t{b.lLbound} + b.cElements - 1 <= INT32_MAX;
}

/// Allocates the descriptor and zeroed data; `bounds` are in the stored order (last dimension first).
SAFEARRAY* Allocate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds, bool reversed)
{
    const UINT size = (vt == VT_EMPTY || vt == VT_NULL) ? 0 : com_detail::ValueSize(vt);
    if (size == 0 || cDims == 0 || cDims > 0xFFFF || !bounds)
        return nullptr;
    uint64_t count = 1;
    for (UINT d = 0; d < cDims; ++d) {
        if (!BoundFits(bounds[d]))
            return nullptr;
        count *= bounds[d].cElements;
        if (count * size > kMaxDataBytes)
            return nullptr;
    }
    const size_t descriptor = offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND);
    char* block = static_cast<char*>(std::calloc(1, sizeof(Hidden) + descriptor));
    if (!block)
        return nullptr;
    void* data = nullptr;
    if (count) {
        data = std::calloc(static_cast<size_t>(count), size);
        if (!data) {
            std::free(block);
            return nullptr;
        }
    }
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + sizeof(Hidden));
    Hidden* hidden = HiddenOf(psa);
    hidden->magic = kMagic;
    hidden->vt = vt;
    if (vt == VT_DISPATCH)
        hidden->iid = IDispatch::iid;
    else if (vt == VT_UNKNOWN)
        hidden->iid = IUnknown::iid;
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = FeaturesFor(vt);
    psa->cbElements = size;
    psa->pvData = data;
    for (UINT d = 0; d < cDims; ++d)
        psa->rgsabound[d] = bounds[reversed ? cDims - 1 - d : d];
    return psa;
}

/// Frees what elements [first, last) own, by the array's feature flags.
void FreeElements(SAFEARRAY* psa, uint64_t first, uint64_t last)
{
    char* data = static_cast<char*>(psa->pvData);
    for (uint64_t i = first; i < last; ++i) {
        void* slot = data + i * psa->cbElements;
        if (psa->fFeatures & FADF_BSTR) {
            SysFreeString(*static_cast<BSTR*>(slot));
        } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            if (auto* p = *static_cast<IUnknown**>(slot))
                p->Release();
        } else if (psa->fFeatures & FADF_VARIANT) {
            VariantClear(static_cast<VARIANT*>(slot));
        }
    }
}

/// Stores an owned copy of value into slot, freeing what the slot held. For BSTR and interface
/// arrays `value` is the element itself (the BSTR, the pointer); otherwise it points at it.
HRESULT StoreCopy(SAFEARRAY* psa, void* slot, const void* value)
{
    if (psa->fFeatures & FADF_BSTR) {
        auto text = static_cast<BSTR>(const_cast<void*>(value));
        BSTR copy = nullptr;
        if (text) {
            copy = SysAllocStringByteLen(static_cast<LPCSTR>(value), SysStringByteLen(text));
            if (!copy)
                return E_OUTOFMEMORY;
        }
        SysFreeString(*static_cast<BSTR*>(slot));
        *static_cast<BSTR*>(slot) = copy;
        return S_OK;
    }
    if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* p = static_cast<IUnknown*>(const_cast<void*>(value));
        if (p)
            p->AddRef();
        if (auto* old = *static_cast<IUnknown**>(slot))
            old->Release();
        *static_cast<IUnknown**>(slot) = p;
        return S_OK;
    }
    if (!value)
        return E_INVALIDARG;
    if (psa->fFeatures & FADF_VARIANT)
        return VariantCopy(static_cast<VARIANT*>(slot), static_cast<const VARIANT*>(value));
    std::memcpy(slot, value, psa->cbElements);
    return S_OK;
}

/// The element as StoreCopy expects its value: the BSTR or pointer itself, else its address.
const void* ValueOf(SAFEARRAY* psa, const void* slot)
{
    if (psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH))
        return *static_cast<void* const*>(slot);
    return slot;
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds)
{
    return Allocate(vt, cDims, bounds, true);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    const SAFEARRAYBOUND bound{cElements, lLbound};
    return Allocate(vt, 1, &bound, false);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (!psa)
        return S_OK;
    if (!Ours(psa))
        return E_INVALIDARG;
    if (psa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    if (psa->pvData)
        FreeElements(psa, 0, ElementCount(psa));
    std::free(psa->pvData);
    HiddenOf(psa)->magic = 0;
    std::free(HiddenOf(psa));
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!psa)
        return S_OK;
    if (!Ours(psa))
        return E_INVALIDARG;
    SAFEARRAY* copy = Allocate(HiddenOf(psa)->vt, psa->cDims, psa->rgsabound, false);
    if (!copy)
        return E_OUTOFMEMORY;
    const uint64_t count = ElementCount(psa);
    for (uint64_t i = 0; i < count; ++i) {
        const void* from = static_cast<char*>(psa->pvData) + i * psa->cbElements;
        void* to = static_cast<char*>(copy->pvData) + i * psa->cbElements;
        const HRESULT hr = StoreCopy(copy, to, ValueOf(psa, from));
        if (FAILED(hr)) {
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *out = copy;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa)
{
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa)
{
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound)
{
    if (!psa || !plLbound)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *plLbound = BoundOf(psa, nDim - 1).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound)
{
    if (!psa || !plUbound)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = BoundOf(psa, nDim - 1);
    *plUbound = static_cast<LONG>(int64_t{b.lLbound} + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt)
{
    if (!psa || !pvt)
        return E_INVALIDARG;
    if (psa->fFeatures & FADF_HAVEVARTYPE) {
        if (!Ours(psa))
            return E_INVALIDARG;
        *pvt = HiddenOf(psa)->vt;
    } else if (psa->fFeatures & FADF_BSTR)
        *pvt = VT_BSTR;
    else if (psa->fFeatures & FADF_DISPATCH)
        *pvt = VT_DISPATCH;
    else if (psa->fFeatures & FADF_UNKNOWN)
        *pvt = VT_UNKNOWN;
    else if (psa->fFeatures & FADF_VARIANT)
        *pvt = VT_VARIANT;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid)
{
    if (!psa || !pguid || !(psa->fFeatures & FADF_HAVEIID) || !Ours(psa))
        return E_INVALIDARG;
    *pguid = HiddenOf(psa)->iid;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks >= kMaxLocks)
        return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks == 0)
        return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData)
{
    if (!psa || !ppvData)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr))
        return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa)
{
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** ppv)
{
    if (!psa || !indices || !ppv)
        return E_INVALIDARG;
    uint64_t offset = 0;
    uint64_t stride = 1;
    for (UINT d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = BoundOf(psa, d);
        const int64_t rel = int64_t{indices[d]} - b.lLbound;
        if (rel < 0 || rel >= int64_t{b.cElements})
            return DISP_E_BADINDEX;
        offset += static_cast<uint64_t>(rel) * stride;
        stride *= b.cElements;
    }
    *ppv = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* pv)
{
    if (!pv)
        return E_INVALIDARG;
    void* slot = nullptr;
    const HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &slot);
    if (FAILED(hr))
        return hr;
    // The out slot is a fresh one: zero it so StoreCopy has nothing to free.
    std::memset(pv, 0, psa->cbElements);
    return StoreCopy(psa, pv, ValueOf(psa, slot));
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, void* pv)
{
    void* slot = nullptr;
    const HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &slot);
    if (FAILED(hr))
        return hr;
    return StoreCopy(psa, slot, pv);
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* newBound)
{
    if (!psa || !newBound || !BoundFits(*newBound))
        return E_INVALIDARG;
    if (psa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    if (psa->fFeatures & FADF_FIXEDSIZE)
        return E_INVALIDARG;
    const uint64_t oldCount = ElementCount(psa);
    uint64_t inner = 1; // elements per index of the last dimension
    for (UINT d = 1; d < psa->cDims; ++d)
        inner *= psa->rgsabound[d].cElements;
    const uint64_t newCount = inner * newBound->cElements;
    if (newCount * psa->cbElements > kMaxDataBytes)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    if (newCount) {
        data = std::calloc(static_cast<size_t>(newCount), psa->cbElements);
        if (!data)
            return E_OUTOFMEMORY;
    }
    const uint64_t kept = oldCount < newCount ? oldCount : newCount;
    if (kept)
        std::memcpy(data, psa->pvData, static_cast<size_t>(kept * psa->cbElements));
    if (psa->pvData)
        FreeElements(psa, kept, oldCount);
    std::free(psa->pvData);
    psa->pvData = data;
    psa->rgsabound[0] = *newBound;
    return S_OK;
}
