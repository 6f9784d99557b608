// The unit table: the library's unit families, as unit class objects (each unit set's unit) and
// as the conversions of GetValue/PutValue formats.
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
            for (const UnitDef& u : family_->units)
                if (FoldName(u.set) == FoldName(set)) return OutText(u.text, unit);
        return OutText(stored_, unit);
    }

private:
    std::u16string name_;
    std::u16string stored_;
    const UnitFamilyDef* family_;
};

} // namespace

ComPtr<LMUnitClass> MakeUnitClass(const ClassLibrary& library, const AttributeDef& def)
{
    if (def.unitFamily.empty()) return nullptr;
    const ViewTable* table = library.Views();
    const UnitFamilyDef* family = table ? table->FindFamily(def.unitFamily) : nullptr;
    std::u16string stored = family && !family->stored.empty() ? family->stored : def.unit;
    return ComPtr<LMUnitClass>(MakeComObject<UnitClassHandle>(def.unitFamily, stored, family).Get());
}

double UnitFactor(const ClassLibrary& library, std::u16string_view unit)
{
    const ViewTable* table = library.Views();
    if (!table || unit.empty()) return 0.0;
    std::u16string text(unit);
    for (const auto& family : table->families)
        for (const UnitDef& u : family->units)
            if (u.factor > 0.0 && _wcsicmp(text.c_str(), u.text.c_str()) == 0) return u.factor;
    return 0.0;
}

} // namespace objectdb
