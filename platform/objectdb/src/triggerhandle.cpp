// The trigger handle: one named field trigger of an object, as its handler and its owner see it.
#include "handles.h"
#include "names.h"

namespace objectdb {

namespace {

// A handle shares ownership of the store but knows its object only by id, so the object may be
// deleted while the handle lives, and the calls go back to the store instead of keeping a record.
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
        // A copy of the keys being delivered to this trigger; outside its handler's call the list
        // is empty and the caller gets an array of no elements, not null.
        auto fired = store_->FiredKeys(owner_, name_);
        SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(fired.size()));
        if (!sa) return E_OUTOFMEMORY;
        for (size_t i = 0; i < fired.size(); ++i) {
            CComBSTR k(fired[i]);
            LONG at = static_cast<LONG>(i);
            // The array stores its own copy of the string, so k may free its text at the end of
            // the round.
            SafeArrayPutElement(sa, &at, k.m_str);
        }
        *keys = sa;
        return S_OK;
    }
    HRESULT GetObject(LMObject** object) override
    {
        if (!object) return E_POINTER;
        *object = store_->Handle(owner_).Detach();
        // The detached reference now belongs to the caller.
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
        return store_->SetTriggerMode(owner_, name_, mode);
    }
    HRESULT SetService(BSTR service) override
    {
        // A null BSTR has length 0, so null and empty both set an empty service name.
        return store_->SetTriggerService(owner_, name_, std::u16string(service ? service : u"", SysStringLen(service)));
    }

private:
    std::shared_ptr<Store> store_;
    ObjectId owner_;
    std::u16string name_;
};

} // namespace

ComPtr<LMQTrigger> MakeTriggerHandle(std::shared_ptr<Store> store, ObjectId owner, std::u16string name)
{
    return ComPtr<LMQTrigger>(MakeComObject<TriggerHandle>(std::move(store), owner, std::move(name)).Get());
}

} // namespace objectdb
