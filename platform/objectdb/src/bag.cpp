// The property bag handle: an object's named values, kept apart from its attributes. The entries
// it reads and writes are those the current client sees (Store::BagOf): a working bag is the
// client's own and no change of the plant, so it marks nothing for a save. A Write may reach the
// working bags of the object's viewers too (Store::BagWriteClients); a WriteOwn, a removal and a
// clear are the caller's own.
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
        const BagEntries& bag = store_->BagOf(*o);
        auto it = bag.find(n);
        if (it == bag.end()) return S_FALSE;
        return VariantCopy(value, &it->second);
    }
    HRESULT Write(VARIANT name, VARIANT value) override { return WriteFor(name, value, true); }
    HRESULT WriteOwn(VARIANT name, VARIANT value) override { return WriteFor(name, value, false); }
    HRESULT Remove(VARIANT name) override
    {
        ObjectRecord* o = store_->Find(id_);
        if (!o) return NoObject();
        std::u16string n;
        if (!NameOf(name, n)) return E_INVALIDARG;
        if (!store_->BagOf(*o).count(n)) return S_FALSE;
        store_->WillChangeBagEntry(id_, n, store_->CurrentClient());
        store_->BagOf(*o).erase(n);
        store_->TouchedBag(id_);
        return S_OK;
    }
    HRESULT GetCount(LONG* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        ObjectRecord* o = store_->Find(id_);
        if (!o) return NoObject();
        *count = static_cast<LONG>(store_->BagOf(*o).size());
        return S_OK;
    }
    HRESULT Clear() override
    {
        return store_->ClearBag(id_) ? S_OK : NoObject();
    }

private:
    /// Writes the entry to the caller's bag and, when `viewers`, to those Store::BagWriteClients
    /// adds for a writer that does not view the object.
    HRESULT WriteFor(VARIANT name, VARIANT value, bool viewers)
    {
        ObjectRecord* o = store_->Find(id_);
        if (!o) return NoObject();
        std::u16string n;
        if (!NameOf(name, n)) return E_INVALIDARG;
        CComVariant v;
        HRESULT hr = VariantCopyInd(&v, &value);
        if (FAILED(hr)) return hr;
        if (hr = Keepable(id_, u"bag entry " + n, v); FAILED(hr)) return hr;
        const std::vector<std::u16string> clients =
            viewers ? store_->BagWriteClients(*o) : std::vector<std::u16string>{store_->CurrentClient()};
        for (const std::u16string& client : clients) {
            store_->WillChangeBagEntry(id_, n, client);
            store_->BagOf(*o, client)[n] = v;
        }
        store_->TouchedBag(id_);
        return S_OK;
    }

    std::shared_ptr<Store> store_;
    ObjectId id_;
};

} // namespace

ComPtr<LMPropertyBag> MakeBagHandle(std::shared_ptr<Store> store, ObjectId id)
{
    return ComPtr<LMPropertyBag>(MakeComObject<BagHandle>(std::move(store), id).Get());
}

} // namespace objectdb
