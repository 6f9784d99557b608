#include "handles.h"

namespace objectdb {

namespace {

/// The bag's name argument as text; false when it cannot be one.
bool NameOf(const VARIANT& name, std::u16string& out)
{
    CComVariant t;
    if (FAILED(VariantChangeType(&t, &name, 0, VT_BSTR))) return false;
    out.assign(t.bstrVal ? t.bstrVal : u"", SysStringLen(t.bstrVal));
    return true;
}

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
        if (o->bag.erase(n) == 0) return S_FALSE;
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
        o->bag.clear();
        store_->Touched(id_);
        return S_OK;
    }

private:
    std::shared_ptr<Store> store_;
    ObjectId id_;
};

class TriggerHandle : public ComObjectRoot<DispatchStub<LMQTrigger>> {
public:
    TriggerHandle(std::shared_ptr<Store> store, ObjectId owner, std::u16string name)
        : store_(std::move(store)), owner_(owner), name_(std::move(name))
    {
    }
    HRESULT GetFieldKeys(SAFEARRAY** keys) override
    {
        if (!keys) return E_POINTER;
        *keys = nullptr;
        if (!store_->Find(owner_)) return NoObject();
        auto fired = store_->FiredKeys(owner_, name_);
        SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(fired.size()));
        if (!sa) return E_OUTOFMEMORY;
        for (size_t i = 0; i < fired.size(); ++i) {
            CComBSTR k(fired[i]);
            LONG at = static_cast<LONG>(i);
            SafeArrayPutElement(sa, &at, k.m_str);
        }
        *keys = sa;
        return S_OK;
    }
    HRESULT GetObject(LMObject** object) override
    {
        if (!object) return E_POINTER;
        *object = store_->Handle(owner_).Detach();
        return *object ? S_OK : NoObject();
    }
    HRESULT BeginKey(VARIANT key) override
    {
        std::u16string k;
        if (!NameOf(key, k)) return E_INVALIDARG;
        return store_->BeginKey(owner_, name_, k);
    }
    HRESULT EndKey() override { return store_->EndKey(owner_, name_); }
    HRESULT ClearKey(VARIANT key) override
    {
        std::u16string k;
        if (!NameOf(key, k)) return E_INVALIDARG;
        return store_->ClearKey(owner_, name_, k);
    }
    HRESULT SetMode(LONG mode) override
    {
        if (!store_->Find(owner_)) return NoObject();
        store_->Trigger(owner_, name_).mode = mode;
        store_->Touched(owner_);
        return S_OK;
    }
    HRESULT SetService(BSTR service) override
    {
        if (!store_->Find(owner_)) return NoObject();
        store_->Trigger(owner_, name_).service.assign(service ? service : u"", SysStringLen(service));
        store_->Touched(owner_);
        return S_OK;
    }

private:
    std::shared_ptr<Store> store_;
    ObjectId owner_;
    std::u16string name_;
};

} // namespace

ComPtr<LMPropertyBag> MakeBagHandle(std::shared_ptr<Store> store, ObjectId id)
{
    return ComPtr<LMPropertyBag>(MakeComObject<BagHandle>(std::move(store), id).Get());
}

ComPtr<LMQTrigger> MakeTriggerHandle(std::shared_ptr<Store> store, ObjectId owner, std::u16string name)
{
    return ComPtr<LMQTrigger>(MakeComObject<TriggerHandle>(std::move(store), owner, std::move(name)).Get());
}

} // namespace objectdb
