/*
 * Wraps a vector of variants in an IEnumVARIANT. CreateVariantEnumerator moves the vector into a
 * shared constant block, and Make builds the enumerators, for it and for Clone alike, setting
 * values and start before the object is handed out. Next, Skip and Reset then move only the
 * position, which stays between zero and the number of values.
 */
#include "com/enumvariant.h"

#include <memory>

#include "com/objectbase.h"

namespace {

using Values = std::shared_ptr<const std::vector<CComVariant>>;

/// Hands out copies of values taken at creation; clones share the values, not the position.
class VariantEnumerator : public ComObjectRoot<IEnumVARIANT> {
public:
    void Init(Values values, size_t position)
    {
        values_ = std::move(values);
        position_ = position;
    }

    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override
    {
        if (pCeltFetched) *pCeltFetched = 0;
        // Without pCeltFetched a caller could not tell how many of several elements arrived, so it
        // is optional only for one.
        if ((celt && !rgVar) || (celt > 1 && !pCeltFetched)) return E_INVALIDARG;
        ULONG fetched = 0;
        for (; fetched < celt && position_ < values_->size(); ++fetched, ++position_) {
            VariantInit(&rgVar[fetched]);
            HRESULT hr = VariantCopy(&rgVar[fetched], &(*values_)[position_]);
            if (FAILED(hr)) {
                // All or nothing: the copies made so far are cleared and the position returns to
                // where the call began.
                for (ULONG k = 0; k < fetched; ++k)
                    VariantClear(&rgVar[k]);
                position_ -= fetched;
                return hr;
            }
        }
        if (pCeltFetched) *pCeltFetched = fetched;
        return fetched == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override
    {
        size_t left = values_->size() - position_;
        // Clamped to the end: with 5 values and position 3, Skip(4) moves by 2 and answers
        // S_FALSE.
        position_ += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** ppEnum) override { return Make(values_, position_, ppEnum); }

    static HRESULT Make(Values values, size_t position, IEnumVARIANT** ppEnum)
    {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        CComObject<VariantEnumerator>* object = nullptr;
        HRESULT hr = CComObject<VariantEnumerator>::CreateInstance(&object);
        if (FAILED(hr)) return hr;
        object->Init(std::move(values), position);
        object->AddRef();
        *ppEnum = object;
        return S_OK;
    }

private:
    Values values_;
    size_t position_ = 0;
};

} // namespace

HRESULT CreateVariantEnumerator(std::vector<CComVariant> values, IEnumVARIANT** ppEnum)
{
    Values shared;
    try {
        shared = std::make_shared<const std::vector<CComVariant>>(std::move(values));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return VariantEnumerator::Make(std::move(shared), 0, ppEnum);
}
