// The unit table: the library's unit families, as unit class objects (each unit set's unit, the
// family's units and their spelling) and as the conversions of GetValue/PutValue formats.
#include <algorithm>
#include "handles.h"
#include "names.h"
#include "objectdb/views.h"
#include "win/wintext.h"

namespace objectdb {

namespace {

/// Whether the unit is named by the folded text: its own text or one of its spellings.
bool Names(const UnitDef& unit, const std::u16string& folded)
{
    // Only the unit's own text is folded here. Its spellings are compared as they stand, so they
    // match only if they are stored folded, and the caller must fold its text first.
    return FoldName(unit.text) == folded ||
           std::find(unit.spellings.begin(), unit.spellings.end(), folded) != unit.spellings.end();
}

/// A unit family: declared in the library, or known only from an attribute's family name and
/// stored unit (then every unit set shows the stored unit).
class UnitClassHandle : public ComObjectRoot<DispatchStub<LMUnitClass>> {
public:
    // The family is a bare pointer into the library's view table, so the table has to outlive this
    // object. Null is valid and leaves only the stored unit to answer with.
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
        // A value that is not a string, or a null string, counts as an empty set name and ends in
        // the stored unit, not in an error.
        std::u16string set = item.vt == VT_BSTR && item.bstrVal ? std::u16string(item.bstrVal, SysStringLen(item.bstrVal)) : u"";
        // The first unit declared for the set wins. An empty name skips the search, so it cannot
        // match a unit declared without a set.
        if (family_ && !set.empty())
            for (const UnitDef& u : family_->units)
                if (FoldName(u.set) == FoldName(set)) return OutText(u.text, unit);
        return OutText(stored_, unit);
    }
    HRESULT GetUnits(SAFEARRAY** units) override
    {
        if (!units) return E_POINTER;
        // The stored unit comes first and is not repeated: stored "mm" with declared "in" and "mm"
        // gives "mm", "in".
        std::vector<std::u16string> texts{stored_};
        for (const UnitDef* u : Declared())
            if (FoldName(u->text) != FoldName(stored_)) texts.push_back(u->text);
        *units = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
        if (!*units) return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
            CComBSTR text(texts[static_cast<size_t>(i)].c_str());
            // The array takes its own copy of the string, so the temporary may free its text at
            // the end of each pass.
            HRESULT hr = SafeArrayPutElement(*units, &i, static_cast<BSTR>(text));
            if (FAILED(hr)) {
                // Destroying the array also frees the strings already put in it; the pointer is
                // then cleared so the caller does not free it again.
                SafeArrayDestroy(*units);
                *units = nullptr;
                return hr;
            }
        }
        return S_OK;
    }
    HRESULT GetDisplayForm(BSTR text, BSTR* unit) override
    {
        if (!unit) return E_POINTER;
        *unit = nullptr;
        const std::u16string folded = FoldName(View(text));
        // The stored unit is tried before the declared ones, and empty text does not match it even
        // when it is empty too.
        if (!folded.empty() && folded == FoldName(stored_)) return OutText(stored_, unit);
        for (const UnitDef* u : Declared())
            if (Names(*u, folded)) return OutText(u->text, unit);
        // Unknown text is a success code with a null unit, so a caller testing only for failure
        // has to check the pointer as well.
        return S_FALSE;
    }

private:
    std::vector<const UnitDef*> Declared() const
    {
        std::vector<const UnitDef*> units;
        if (family_)
            for (const UnitDef& u : family_->units) units.push_back(&u);
        return units;
    }

    std::u16string name_;
    std::u16string stored_;
    const UnitFamilyDef* family_;
};

ComPtr<LMUnitClass> MakeFamily(std::u16string name, std::u16string stored, const UnitFamilyDef* family)
{
    return ComPtr<LMUnitClass>(MakeComObject<UnitClassHandle>(std::move(name), std::move(stored), family).Get());
}

} // namespace

ComPtr<LMUnitClass> MakeUnitClass(const ClassLibrary& library, const AttributeDef& def)
{
    if (def.unitFamily.empty()) return nullptr;
    const ViewTable* table = library.Views();
    const UnitFamilyDef* family = table ? table->FindFamily(def.unitFamily) : nullptr;
    // A declared family's stored unit overrides the attribute's: "mm" in the family and "in" on
    // the attribute gives "mm". Without a declared one, "in" is used.
    std::u16string stored = family && !family->stored.empty() ? family->stored : def.unit;
    return MakeFamily(def.unitFamily, stored, family);
}

ComPtr<LMUnitClass> MakeUnitClass(const ClassLibrary& library, std::u16string_view name)
{
    const ViewTable* table = library.Views();
    const UnitFamilyDef* family = table && !name.empty() ? table->FindFamily(name) : nullptr;
    // With no attribute to supply a stored unit, an undeclared family gives null here, unlike in
    // the overload above.
    if (!family) return nullptr;
    return MakeFamily(family->name, family->stored, family);
}

const UnitDef* FindUnit(const ClassLibrary& library, std::u16string_view unit, const UnitFamilyDef** family)
{
    const ViewTable* table = library.Views();
    // Cleared before any return, so a failed search leaves no stale family behind.
    if (family) *family = nullptr;
    if (!table || unit.empty()) return nullptr;
    const std::u16string folded = FoldName(unit);
    for (const auto& f : table->families)
        for (const UnitDef& u : f->units)
            if (Names(u, folded)) {
                // Families are searched in table order, so a spelling shared by two of them
                // resolves to the earlier. Both results point into the table and are not the
                // caller's to free.
                if (family) *family = f.get();
                return &u;
            }
    return nullptr;
}

} // namespace objectdb
