// Unit families as objects, and the lists the database derives instead of storing.
#include <algorithm>
#include "handles.h"
#include "objectdb/views.h"
#include "win/wintext.h"

namespace objectdb {

namespace {

/// A unit family: declared in the library, or known only from an attribute's family name and
/// stored unit (then every unit set shows the stored unit).
class UnitClassHandle : public ComObjectRoot<DispatchStub<LMUnitClass>> {
public:
    UnitClassHandle(std::u16string name, std::u16string stored, const UnitFamilyDef* family)
        : name_(std::move(name)), stored_(std::move(stored)), family_(family)
    {
    }
    HRESULT GetName(BSTR* name) override { return OutText(name_, name); }
    HRESULT GetStoredUnit(BSTR* unit) override { return OutText(stored_, unit); }
    HRESULT GetUnit(VARIANT unitSet, BSTR* unit) override
    {
        if (!unit) return E_POINTER;
        *unit = nullptr;
        VARIANT item;
        HRESULT hr = com_detail::ReadThrough(&unitSet, &item);
        if (FAILED(hr)) return hr;
        std::u16string set = item.vt == VT_BSTR && item.bstrVal ? std::u16string(item.bstrVal, SysStringLen(item.bstrVal)) : u"";
        if (family_ && !set.empty())
            for (const auto& [name, text] : family_->units)
                if (FoldName(name) == FoldName(set)) return OutText(text, unit);
        return OutText(stored_, unit);
    }

private:
    std::u16string name_;
    std::u16string stored_;
    const UnitFamilyDef* family_;
};

/// The first object of a single-valued attribute of the record, or 0.
ObjectId FirstObject(Store& store, const ObjectRecord& o, std::u16string_view attribute)
{
    LONG slot = o.cls->FindSlot(attribute);
    if (slot < 0) return 0;
    const ValueList* list = store.ReadList(o, slot, LM_CASE_BASE, 1);
    if (!list || list->empty() || (*list)[0].state != Slot::State::Object) return 0;
    return store.Find((*list)[0].object) ? (*list)[0].object : 0;
}

} // namespace

ComPtr<LMUnitClass> MakeUnitClass(const ClassLibrary& library, const AttributeDef& def)
{
    if (def.unitFamily.empty()) return nullptr;
    const ViewTable* table = library.Views();
    const UnitFamilyDef* family = table ? table->FindFamily(def.unitFamily) : nullptr;
    std::u16string stored = family && !family->stored.empty() ? family->stored : def.unit;
    return ComPtr<LMUnitClass>(MakeComObject<UnitClassHandle>(def.unitFamily, stored, family).Get());
}

bool DerivedLinkItems(Store& store, const ObjectRecord& object, const AttributeDef& def, std::vector<LONG>& items)
{
    const ViewTable* table = store.Library().Views();
    if (!table || std::find(table->linkDerived.begin(), table->linkDerived.end(), &def) == table->linkDerived.end())
        return false;
    items.clear();
    for (const char16_t* link : {u"StartLink", u"EndLink"}) {
        ObjectId l = FirstObject(store, object, link);
        ObjectRecord* rec = l ? store.Find(l) : nullptr;
        ObjectId item = rec ? FirstObject(store, *rec, u"Item") : 0;
        if (item) items.push_back(item);
    }
    return true;
}

} // namespace objectdb
