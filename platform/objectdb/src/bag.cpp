// The property bag handle: an object's named values, kept apart from its attributes.
#include "handles.h"
#include "names.h"

namespace objectdb {

namespace {

class BagHandle : public ComObjectRoot<DispatchStub<LMPropertyBag>> {
public:
    BagHandle(std::shared_ptr<Store> store, ObjectId id) : store_(std::move(store)), id_(id) {}
    HRESULT Read(VARIANT name, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        ObjectRecord* o = store_->Find(id_);
        if (!o) return NoObject();
        std::u16string n;
        if (!NameOf(name, n)) return E_INVALIDARG;
        auto it = o->bag.find(n);
        if (it == o->bag.end()) return S_FALSE;
        return VariantCopy(value, &it->second);
    }
    HRESULT Write(VARIANT name, VARIANT value) override
    {
        ObjectRecord* o = store_->Find(id_);
        if (!o) return NoObject();
        std::u16string n;
        if (!NameOf(name, n)) return E_INVALIDARG;
        CComVariant v;
        HRESULT hr = VariantCopyInd(&v, &value);
        if (FAILED(hr)) return hr;
        if (hr = Keepable(id_, u"bag entry " + n, v); FAILED(hr)) return hr;
        store_->WillChangeBagEntry(id_, n);
        o->bag[n] = v;
        store_->Touched(id_);
        return S_OK;
    }
    HRESULT Remove(VARIANT name) override
    {
        ObjectRecord* o = store_->Find(id_);
        if (!o) return NoObject();
        std::u16string n;
        if (!NameOf(name, n)) return E_INVALIDARG;
        if (!o->bag.count(n)) return S_FALSE;
        store_->WillChangeBagEntry(id_, n);
        o->bag.erase(n);
        store_->Touched(id_);
        return S_OK;
    }
    HRESULT GetCount(LONG* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        ObjectRecord* o = store_->Find(id_);
        if (!o) return NoObject();
        *count = static_cast<LONG>(o->bag.size());
        return S_OK;
    }
    HRESULT Clear() override
    {
        ObjectRecord* o = store_->Find(id_);
        if (!o) return NoObject();
        if (o->bag.empty()) return S_OK; // nothing changes: the object is not written again
        store_->WillChangeBag(id_);
        o->bag.clear();
        store_->Touched(id_);
        return S_OK;
    }

private:
    std::shared_ptr<Store> store_;
    ObjectId id_;
};

} // namespace

ComPtr<LMPropertyBag> MakeBagHandle(std::shared_ptr<Store> store, ObjectId id)
{
    return ComPtr<LMPropertyBag>(MakeComObject<BagHandle>(std::move(store), id).Get());
}

} // namespace objectdb
