#pragma once
// The fixed lists the database hands out (a class's attribute definitions and instances, a
// view's attributes, a view object's attributes, a query's class views): one handle template
// and one index rule.

#include <functional>
#include <type_traits>
#include <vector>
#include "handles.h"

namespace objectdb {

/// The position in a list of `size` items of the 1-based index VARIANT; DISP_E_BADINDEX for one
/// that does not read as an integer from 1 to size. (Value lists read indexes by IndexOf.)
inline HRESULT ListIndex(const VARIANT& index, size_t size, size_t& at)
{
    CComVariant i;
    if (FAILED(VariantChangeType(&i, &index, 0, VT_I4)) || i.lVal < 1 || static_cast<size_t>(i.lVal) > size)
        return DISP_E_BADINDEX;
    at = static_cast<size_t>(i.lVal) - 1;
    return S_OK;
}

/// A fixed list answered by index. It keeps the items themselves, or entries the items are
/// made from when asked (ids, definitions), so a long list costs no handle per item it holds.
template <class Iface, class Item, class Entry = ComPtr<Item>>
class ListHandle : public ComObjectRoot<DispatchStub<Iface>> {
public:
    /// Makes the item of an entry.
    using Maker = std::function<HRESULT(const Entry& entry, Item** item)>;

    explicit ListHandle(std::vector<Entry> items)
        requires std::is_same_v<Entry, ComPtr<Item>>
        : entries_(std::move(items)), make_([](const Entry& entry, Item** item) {
              *item = ComPtr<Item>(entry).Detach();
              return S_OK;
          })
    {
    }
    ListHandle(std::vector<Entry> entries, Maker make) : entries_(std::move(entries)), make_(std::move(make)) {}

    HRESULT GetCount(LONG* count) override
    {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(entries_.size());
        return S_OK;
    }
    HRESULT GetItem(VARIANT index, Item** item) override
    {
        if (!item) return E_POINTER;
        *item = nullptr;
        size_t at;
        HRESULT hr = ListIndex(index, entries_.size(), at);
        return FAILED(hr) ? hr : make_(entries_[at], item);
    }

protected:
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    Maker make_;
};

} // namespace objectdb
