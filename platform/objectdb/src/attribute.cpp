/*
 * Gives a client a handle on one attribute of one stored object, addressed for one case, and turns
 * LMAttribute calls into reads and writes of the store. The handle holds an object id and a slot
 * number rather than a record, so the record is looked up again as calls come in, and a deleted
 * object shows up as a failed call. Reads go through Read, or through ReadValue where the class's
 * default should count, and end on a stored slot, an owner or link the database derives, or that
 * default. Writes check the object and the index, convert units where a format names one, and
 * leave the change itself to the store. Values are kept in the stored unit, so ConvertIn and
 * ConvertOut mirror each other around PutValue and GetValue.
 */
#include "handles.h"
#include "objectdb/views.h"
#include "win/wintext.h"

namespace objectdb {

namespace {

/// The format argument as text ("" when empty or not text).
std::u16string FormatText(const VARIANT& format)
{
    if (format.vt != VT_BSTR || !format.bstrVal) return {};
    return std::u16string(format.bstrVal, SysStringLen(format.bstrVal));
}

class AttributeHandle : public ComObjectRoot<DispatchStub<LMAttribute>> {
public:
    // The qualifier is kept twice: raw_ as the caller gave it, case_ as the store is addressed. A
    // qualifier of -1 gives raw_ -1 and case_ LM_CASE_BASE; a qualifier of 3 gives 3 for both.
    AttributeHandle(std::shared_ptr<Store> store, ObjectId id, LONG slot, LONG rawQualifier)
        : store_(std::move(store)), id_(id), slot_(slot), raw_(rawQualifier),
          case_(rawQualifier == kEmptyQualifier || rawQualifier < 0 ? LM_CASE_BASE : rawQualifier)
    {
    }

    HRESULT GetName(BSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = nullptr;
        // Def() dereferences the record, so Rec() has to be tested first; the same order holds
        // throughout the class.
        return Rec() ? OutText(Def()->name, name) : NoObject();
    }
    HRESULT GetValue(VARIANT index, VARIANT format, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        const Slot* s;
        HRESULT hr = ReadValue(index, &s);
        if (hr != S_OK) return hr;
        // No value is not a failure: an index past the end, or a slot that holds nothing and has
        // no default, answers S_OK with VT_EMPTY.
        if (!s || !s->IsSet()) return S_OK;
        if (s->state == Slot::State::Object) {
            ComPtr<LMObject> o = store_->Handle(s->object);
            // When the store has no handle for the referenced object, the value reads as empty
            // instead of failing.
            if (o) {
                value->vt = VT_DISPATCH;
                value->pdispVal = o.Detach();
            }
            return S_OK;
        }
        // The conversion below works in place, so it is done on the caller's copy and the stored
        // value keeps its unit and type.
        hr = VariantCopy(value, &s->value);
        if (FAILED(hr)) return hr;
        hr = ConvertOut(format, value);
        // A refused format leaves VT_EMPTY behind, so the caller never receives an unconverted
        // number next to a failure code.
        if (FAILED(hr)) VariantClear(value);
        return hr;
    }
    HRESULT PutValue(VARIANT index, VARIANT format, VARIANT value) override
    {
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        LONG i = IndexOf(index);
        if (i < 0) return Fail(DISP_E_BADINDEX, u"Invalid index");
        // Tested before the value is looked at, so writing VT_EMPTY to a link-derived list is
        // refused as well.
        if (LinkDerived(*o)) return RefuseDerived();
        // One level of by-reference VARIANT is unwrapped, so that the type tests below see the
        // value itself.
        const VARIANT& v = value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
        if (v.vt == VT_EMPTY) return store_->UnsetValue(id_, slot_, case_, i);
        if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
            // ObjectIdOf answers in three ways here: a negative id is reported as a missing
            // object, 0 means the value is no object of this database, and a positive id is the
            // target to store.
            ObjectId target = ObjectIdOf(v);
            if (target < 0) return NoObject();
            if (target == 0) {
                // A null interface pointer also arrives as id 0, but it means "no object" and
                // clears the value; only a non-null foreign object is a type mismatch.
                if ((v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal) == nullptr)
                    return store_->UnsetValue(id_, slot_, case_, i);
                return Fail(DISP_E_TYPEMISMATCH, u"The value is not an object of this database");
            }
            return store_->PutValue(id_, slot_, case_, i, Slot::Object(target));
        }
        Slot s = Slot::Of(v);
        if (!s.IsSet()) { // not even copied: a type no VARIANT holds, or no memory
            // Keepable is asked for the precise failure; if it finds nothing wrong with the value,
            // lack of memory is the remaining reason.
            HRESULT hr = Keepable(id_, u"attribute " + Def()->name, v);
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        }
        // Converts the slot's own value before the store is touched, so a value that is not a
        // number, or a wrong unit, leaves the attribute as it was.
        HRESULT hr = ConvertIn(format, s.value);
        if (FAILED(hr)) return hr;
        return store_->PutValue(id_, slot_, case_, i, std::move(s));
    }
    HRESULT GetText(VARIANT index, BSTR* text) override
    {
        if (!text) return E_POINTER;
        *text = nullptr;
        CComVariant value, format;
        // The format is empty, so a number is given as text in the stored unit.
        HRESULT hr = GetValue(index, format, &value);
        if (FAILED(hr)) return hr;
        if (value.vt == VT_EMPTY || value.vt == VT_NULL) return S_FALSE;
        if (value.vt == VT_DISPATCH) {
            // An object value reads as the object's name; one that does not answer for LMObject
            // gives S_FALSE and no text.
            ComPtr<LMObject> o = QueryTo<LMObject>(value.pdispVal);
            CComVariant flag;
            return o ? o->GetName(flag, text) : S_FALSE;
        }
        CComVariant t;
        hr = VariantChangeType(&t, &value, 0, VT_BSTR);
        if (FAILED(hr)) return hr;
        *text = t.bstrVal;
        // The string now belongs to the caller. Without this reset the destructor of t would free
        // it as well.
        t.vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT IsValueSet(VARIANT index, VARIANT_BOOL* set) override
    {
        if (!set) return E_POINTER;
        *set = VARIANT_FALSE;
        const Slot* s;
        // Goes through ReadValue, so a value that is only the class's default counts as set.
        HRESULT hr = ReadValue(index, &s);
        if (hr != S_OK) return hr;
        *set = s && s->IsSet() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT UnsetValue(VARIANT index) override
    {
        if (!Rec()) return NoObject();
        LONG i = IndexOf(index);
        if (i < 0) return Fail(DISP_E_BADINDEX, u"Invalid index");
        return store_->UnsetValue(id_, slot_, case_, i);
    }
    HRESULT GetValueCount(LONG* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        // LinkDerived also refills links_, which is why the count can be taken from it straight
        // afterwards.
        if (LinkDerived(*o)) {
            *count = static_cast<LONG>(links_.size());
            return S_OK;
        }
        if (Def()->ownerDerived) {
            *count = store_->DerivedOwner(*o, *Def()) ? 1 : 0;
            return S_OK;
        }
        const ValueList* list = store_->ReadList(*o, slot_, case_, 0);
        // A collection counts its slots, whether or not each one holds a value.
        if (Def()->many) {
            *count = list ? static_cast<LONG>(list->size()) : 0;
            return S_OK;
        }
        // A single value that holds none still reads its default (ReadValue).
        const bool held = list && !list->empty() && (*list)[0].IsSet();
        *count = held || Def()->defaultValue.vt != VT_EMPTY ? 1 : 0;
        return S_OK;
    }
    HRESULT GetValueType(LONG* type) override
    {
        if (!type) return E_POINTER;
        *type = 0;
        if (!Rec()) return NoObject();
        *type = Def()->valueType;
        return S_OK;
    }
    HRESULT IsCollection(VARIANT_BOOL* many) override
    {
        if (!many) return E_POINTER;
        *many = VARIANT_FALSE;
        if (!Rec()) return NoObject();
        *many = Def()->many ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetItem(VARIANT key, VARIANT, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        CComVariant format;
        // A key that is not text is taken as an index and read like any other value, without a
        // format.
        if (key.vt != VT_BSTR) return GetValue(key, format, value);
        // SysStringLen gives 0 for a null BSTR, so a null key looks for the empty name.
        std::u16string wanted(key.bstrVal ? key.bstrVal : u"", SysStringLen(key.bstrVal));
        const ValueList* list = store_->ReadList(*o, slot_, case_, 0);
        if (!list) return S_OK;
        for (const Slot& s : *list) {
            ObjectRecord* target = s.state == Slot::State::Object ? store_->Find(s.object) : nullptr;
            // The comparison is exact, including case, and the first match in list order wins.
            // Values that are not objects, or whose object is no longer found, are passed over; no
            // match answers S_OK with VT_EMPTY.
            if (target && target->name == wanted) {
                value->vt = VT_DISPATCH;
                value->pdispVal = store_->Handle(s.object).Detach();
                return S_OK;
            }
        }
        return S_OK;
    }
    HRESULT AddObjectValue(VARIANT object, VARIANT, VARIANT, VARIANT* result) override
    {
        // The result is set to empty and stays so; success is told by the return code alone.
        if (result) VariantInit(result);
        if (!Rec()) return NoObject();
        if (LinkDerived(*Rec())) return RefuseDerived();
        ObjectId target = ObjectIdOf(object);
        if (target < 0) return NoObject();
        if (target == 0) return Fail(E_INVALIDARG, u"AddObjectValue needs an object");
        return store_->AddObjectValue(id_, slot_, case_, target);
    }
    HRESULT RemoveObjectValue(VARIANT object, VARIANT) override
    {
        if (!Rec()) return NoObject();
        ObjectId target = ObjectIdOf(object);
        if (target < 0) return NoObject();
        if (target == 0) return Fail(E_INVALIDARG, u"RemoveObjectValue needs an object");
        return store_->RemoveObjectValue(id_, slot_, case_, target);
    }
    HRESULT PutObjectValue(VARIANT object, VARIANT index) override
    {
        if (!Rec()) return NoObject();
        if (!Def()->many) {
            CComVariant format;
            return PutValue(index, format, object);
        }
        CComVariant none;
        return RemoveObjectValue(object, none);
    }
    HRESULT RemoveValue(VARIANT index, LONG count) override
    {
        if (!Rec()) return NoObject();
        LONG i = IndexOf(index);
        if (i < 0) return Fail(DISP_E_BADINDEX, u"Invalid index");
        return store_->RemoveValues(id_, slot_, case_, i, count);
    }
    HRESULT GetObject(LMObject** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!Rec()) return NoObject();
        *object = store_->Handle(id_).Detach();
        return S_OK;
    }
    HRESULT GetQualifier(VARIANT* qualifier) override
    {
        if (!qualifier) return E_POINTER;
        VariantInit(qualifier);
        if (!Rec()) return NoObject();
        // Answers the qualifier as given, not the case used: -1 comes back as VT_I4 -1, and an
        // empty qualifier as VT_EMPTY.
        if (raw_ != kEmptyQualifier) {
            qualifier->vt = VT_I4;
            qualifier->lVal = raw_;
        }
        return S_OK;
    }
    HRESULT GetDefinition(LMAttributeDefinition** definition) override
    {
        if (!definition) return E_POINTER;
        *definition = nullptr;
        if (!Rec()) return NoObject();
        *definition = MakeDefinitionHandle(store_, Def()).Detach();
        return S_OK;
    }
    // Prefix, suffix and substitution share MetaText and PutMetaText; the member pointer picks the
    // field of the slot's metadata.
    HRESULT GetPrefix(VARIANT index, BSTR* text) override { return MetaText(index, text, &SlotMeta::prefix); }
    HRESULT PutPrefix(VARIANT index, BSTR text) override { return PutMetaText(index, text, &SlotMeta::prefix); }
    HRESULT GetSuffix(VARIANT index, BSTR* text) override { return MetaText(index, text, &SlotMeta::suffix); }
    HRESULT PutSuffix(VARIANT index, BSTR text) override { return PutMetaText(index, text, &SlotMeta::suffix); }
    HRESULT GetSubstitution(VARIANT index, BSTR* text) override { return MetaText(index, text, &SlotMeta::substitution); }
    HRESULT PutSubstitution(VARIANT index, BSTR text) override
    {
        return PutMetaText(index, text, &SlotMeta::substitution);
    }
    HRESULT GetFlags(VARIANT index, LONG* flags) override
    {
        if (!flags) return E_POINTER;
        *flags = 0;
        const Slot* s;
        // Uses Read and not ReadValue, since flags belong to the stored slot and not to a default.
        // A slot without metadata has flags 0.
        HRESULT hr = Read(index, &s);
        if (hr != S_OK) return hr;
        if (s && s->meta) *flags = s->meta->flags;
        return S_OK;
    }
    HRESULT PutFlags(VARIANT index, LONG mask, LONG flags) override
    {
        // Bits inside the mask are replaced and the others kept: flags 5 with mask 3 and new flags
        // 2 become (5 & ~3) | 2 = 6.
        return Update(index, [=](SlotMeta& m) { m.flags = (m.flags & ~mask) | (flags & mask); });
    }
    // With several bits in `flag`, one of them being set is enough for VARIANT_TRUE.
    HRESULT TestFlag(VARIANT index, LONG flag, VARIANT_BOOL* set) override
    {
        if (!set) return E_POINTER;
        *set = VARIANT_FALSE;
        LONG flags = 0;
        HRESULT hr = GetFlags(index, &flags);
        if (FAILED(hr)) return hr;
        *set = (flags & flag) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT IsValueEditable(VARIANT index, VARIANT_BOOL* editable) override
    {
        HRESULT hr = TestFlag(index, LM_SLOT_EDITABLE, editable);
        // The slot's own flag can make a value editable on an object that is not; without the
        // flag, the object decides. Rec() needs no test after this line, because TestFlag has
        // already failed for a deleted object.
        if (FAILED(hr) || *editable == VARIANT_TRUE) return hr;
        *editable = Rec()->editable ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT PutHold(VARIANT index, VARIANT holdObject) override
    {
        // An id of 0 is let through: the value is then marked held with no holder, and
        // GetHoldObject answers S_FALSE.
        ObjectId hold = ObjectIdOf(holdObject);
        if (hold < 0) return NoObject();
        return Update(index, [=](SlotMeta& m) {
            m.hold = hold;
            m.flags |= LM_SLOT_HELD;
        });
    }
    HRESULT ReleaseHold(VARIANT index) override
    {
        // Holder and flag are cleared together, as PutHold sets them together; the other flags
        // stay.
        return Update(index, [](SlotMeta& m) {
            m.hold = 0;
            m.flags &= ~LM_SLOT_HELD;
        });
    }
    HRESULT GetValueAsView(VARIANT index, LMView** view) override
    {
        // The boolean is the one difference from GetValueForUpdate, which passes true to the same
        // helper.
        return Rec() ? AttributeValueAsView(store_, this, index, false, view) : NoObject();
    }
    HRESULT GetValueForUpdate(VARIANT index, LMView** view) override
    {
        return Rec() ? AttributeValueAsView(store_, this, index, true, view) : NoObject();
    }
    // The index is ignored. The other overload answers the type the definition declares, while
    // this one asks HeldValueType about this handle.
    HRESULT GetValueType(VARIANT, LONG* type) override { return HeldValueType(this, type); }
    HRESULT GetHoldObject(VARIANT index, LMObject** hold) override
    {
        if (!hold) return E_POINTER;
        *hold = nullptr;
        const Slot* s;
        HRESULT hr = Read(index, &s);
        if (hr != S_OK) return hr;
        // No slot, no metadata and no recorded holder all read alike: null and S_FALSE.
        if (!s || !s->meta || !s->meta->hold) return S_FALSE;
        *hold = store_->Handle(s->meta->hold).Detach();
        return *hold ? S_OK : S_FALSE;
    }

private:
    ObjectRecord* Rec() const { return store_->Find(id_); }
    // Needs a live object: the result of Rec() is dereferenced unchecked, so callers test Rec()
    // first.
    const AttributeDef* Def() const { return Rec()->cls->slots[static_cast<size_t>(slot_)]; }

    /// The slot a read addresses (null past the end); S_OK, or the failure for a dead handle or
    /// an unusable index. An owner-derived attribute answers the owner.
    HRESULT Read(const VARIANT& index, const Slot** out)
    {
        *out = nullptr;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        LONG i = IndexOf(index);
        if (i < 0) return Fail(DISP_E_BADINDEX, u"Invalid index");
        if (LinkDerived(*o)) {
            // Indexes are 1-based: with three links, index 3 reads links_[2] and index 4 gives
            // null. The slot is built in derived_, so the pointer handed out is good only until
            // the next read through this handle replaces it.
            derived_ = static_cast<size_t>(i) <= links_.size() ? Slot::Object(links_[static_cast<size_t>(i) - 1]) : Slot();
            *out = derived_.IsSet() ? &derived_ : nullptr;
            return S_OK;
        }
        // The owner is the single value, at index 1. With no owner the pointer is still non-null
        // but refers to an unset slot, so callers must test IsSet() as well as null.
        if (Def()->ownerDerived) {
            const ObjectId owner = store_->DerivedOwner(*o, *Def());
            derived_ = owner ? Slot::Object(owner) : Slot();
            *out = i == 1 ? &derived_ : nullptr;
            return S_OK;
        }
        const ValueList* list = store_->ReadList(*o, slot_, case_, Def()->many ? i : 1);
        // A single-valued attribute answers index 1 alone; higher indexes read as past the end,
        // not as an error.
        if (list && static_cast<size_t>(i) <= list->size() && (Def()->many || i == 1)) *out = &(*list)[static_cast<size_t>(i) - 1];
        return S_OK;
    }

    /// The slot a read of the value addresses: as Read, but a single value that holds none
    /// reads its class's default, so an object made or saved before the default (or by the
    /// fixture builder, which writes only what it holds) reads what a new one does.
    HRESULT ReadValue(const VARIANT& index, const Slot** out)
    {
        HRESULT hr = Read(index, out);
        if (hr != S_OK || (*out && (*out)->IsSet())) return hr;
        const CComVariant& fallback = Def()->defaultValue;
        // The default stands in for the first value only; index 2 and up stay without one.
        if (fallback.vt == VT_EMPTY || IndexOf(index) != 1) return hr;
        // The default is wrapped in a member because the caller gets a pointer that must outlive
        // this call.
        defaulted_ = Slot::Of(fallback);
        *out = &defaulted_;
        return hr;
    }

    /// Whether the attribute is a list the database derives from the object's links; when it
    /// is, links_ holds the list as it reads now.
    bool LinkDerived(const ObjectRecord& o) { return DerivedLinkItems(*store_, o, *Def(), links_); }
    HRESULT RefuseDerived() const
    {
        return Fail(E_ACCESSDENIED, u"The attribute " + store_->Find(id_)->cls->slots[static_cast<size_t>(slot_)]->name +
                                        u" is derived from the links and cannot be written");
    }

    HRESULT MetaText(const VARIANT& index, BSTR* text, std::u16string SlotMeta::*field)
    {
        if (!text) return E_POINTER;
        *text = nullptr;
        const Slot* s;
        HRESULT hr = Read(index, &s);
        if (hr != S_OK) return hr;
        // No text is null, as a client that compares the texts of two values expects.
        if (!s || !s->meta || ((*s->meta).*field).empty()) return S_OK;
        return OutText((*s->meta).*field, text);
    }
    HRESULT PutMetaText(const VARIANT& index, BSTR text, std::u16string SlotMeta::*field)
    {
        std::u16string t(text ? text : u"", SysStringLen(text));
        return Update(index, [&](SlotMeta& m) { m.*field = t; });
    }
    // The common path of the metadata setters: it checks the object and the index, then has the
    // store apply f to the metadata of the addressed slot.
    HRESULT Update(const VARIANT& index, const std::function<void(SlotMeta&)>& f)
    {
        if (!Rec()) return NoObject();
        LONG i = IndexOf(index);
        if (i < 0) return Fail(DISP_E_BADINDEX, u"Invalid index");
        return store_->UpdateMeta(id_, slot_, case_, i, f);
    }

    /// The unit a format argument names for this attribute: none for an empty format, "Base64"
    /// or a text that names no unit of any family on an attribute without units. A unit outside
    /// the attribute's family (or any text on an attribute with units but the stored unit of an
    /// undeclared family) is E_INVALIDARG: converting it wrongly, or storing the number as given,
    /// would change the plant's value under the user's eyes.
    HRESULT UnitOf(const VARIANT& format, const UnitDef** unit)
    {
        *unit = nullptr;
        // A format that is not text counts as empty here, so it asks for no conversion.
        std::u16string f = FormatText(format);
        if (f.empty() || _wcsicmp(f.c_str(), u"Base64") == 0) return S_OK;
        const AttributeDef* def = Def();
        const UnitFamilyDef* family = nullptr;
        const UnitDef* found = FindUnit(store_->Library(), f, &family);
        if (def->unitFamily.empty()) {
            // Lets a format that is no unit at all pass on an attribute without units, while a
            // known unit is refused below.
            if (!found) return S_OK; // a format of another kind
            return Fail(E_INVALIDARG, u"The attribute " + def->name + u" has no units, and " + f + u" is a unit");
        }
        // Family names are compared folded. A unit whose factor is not above zero is accepted but
        // hands back no unit, so the number passes unconverted.
        if (found && FoldName(family->name) == FoldName(def->unitFamily)) {
            *unit = found->factor > 0.0 ? found : nullptr;
            return S_OK;
        }
        if (!found && FoldName(f) == FoldName(def->unit)) return S_OK; // an undeclared family's stored unit
        return Fail(E_INVALIDARG, f + u" is not a unit of " + def->unitFamily + u", the family of " + def->name);
    }
    HRESULT ConvertIn(const VARIANT& format, CComVariant& value)
    {
        const UnitDef* unit = nullptr;
        HRESULT hr = UnitOf(format, &unit);
        // Without a unit the value keeps its type, so text stays text; with one it becomes VT_R8,
        // and the text "12" is converted as the number 12.
        if (FAILED(hr) || !unit) return hr;
        hr = value.ChangeType(VT_R8);
        if (FAILED(hr)) return Fail(hr, u"The value is not a number in " + unit->text);
        value.dblVal = unit->ToStored(value.dblVal);
        return S_OK;
    }
    HRESULT ConvertOut(const VARIANT& format, VARIANT* value)
    {
        const UnitDef* unit = nullptr;
        HRESULT hr = UnitOf(format, &unit);
        if (FAILED(hr) || !unit) return hr;
        // Source and destination are the same VARIANT, which VariantChangeType allows; a value
        // that cannot be read as a number fails here, and GetValue then clears it.
        hr = VariantChangeType(value, value, 0, VT_R8);
        if (FAILED(hr)) return hr;
        value->dblVal = unit->FromStored(value->dblVal);
        return S_OK;
    }

    // Shared ownership keeps the store alive for as long as a client holds the handle.
    std::shared_ptr<Store> store_;
    ObjectId id_;
    LONG slot_;
    LONG raw_;
    LONG case_;
    // Backs the pointer Read returns for link-derived and owner-derived values, which have no slot
    // in the store to point to.
    Slot derived_;
    Slot defaulted_; ///< the default a value that holds none reads (ReadValue)
    // The derived list as of the latest LinkDerived call; refresh it through that method before
    // use, since links may change between calls.
    std::vector<LONG> links_;
};

} // namespace

// Neither the id nor the slot is checked here. A missing object is reported by the handle's
// methods, but the slot must be a valid position in the slots of the object's class, because Def()
// indexes with it directly.
ComPtr<LMAttribute> MakeAttributeHandle(std::shared_ptr<Store> store, ObjectId id, LONG slot, LONG rawQualifier)
{
    return ComPtr<LMAttribute>(MakeComObject<AttributeHandle>(std::move(store), id, slot, rawQualifier).Get());
}

} // namespace objectdb
