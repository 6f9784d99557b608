#pragma once
/// LMAttribute: the values of one attribute of one object, addressed with one qualifier.
/// Indexes are VARIANTs: VT_I4 1-based, or empty (or 0) for the first value. Every call on an
/// attribute of a deleted object fails with LM_E_NOOBJECT.

#include "com/dispatch.h"
#include "objectdb/codes.h"
#include "objectdb/lmview.h"

struct LMObject;
struct LMClass;

/// The definition of an attribute in the class library.
struct LMAttributeDefinition : ComInterface<IDispatch, MakeGuid("B1D00002-6C4D-4F62-9A51-3E0B5D7C1002")> {
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetValueType(LONG* type) = 0;
    /// LM_KIND_RELATION for object values, LM_KIND_VALUE otherwise.
    virtual HRESULT GetKind(LONG* kind) = 0;
    virtual HRESULT IsCollection(VARIANT_BOOL* many) = 0;
    /// The class of object values; null (S_FALSE) when none is declared.
    virtual HRESULT GetValueClass(LMClass** cls) = 0;
    virtual HRESULT GetDocumentation(BSTR* text) = 0;
    virtual HRESULT GetUnitFamily(BSTR* family) = 0;
    /// The stored unit of the family, whatever the unit set (units are kept in SI).
    virtual HRESULT GetUnit(VARIANT unitSet, BSTR* unit) = 0;
    virtual HRESULT IsCaseDependent(VARIANT_BOOL* dependent) = 0;
    /// The unit family as an object (the property's "unit class"); S_FALSE and null when the
    /// attribute has no units.
    virtual HRESULT GetUnitClass(LMUnitClass** unitClass) = 0;
    /// A unit the attribute always shows its values in; empty when its unit class decides
    /// (this database declares none, so callers ask the unit class for the unit set's unit).
    virtual HRESULT GetUnitText(BSTR* unit) = 0;
};

/// A class's attribute definitions, 1-based.
struct LMAttributeDefinitions : ComInterface<IDispatch, MakeGuid("B1D00003-6C4D-4F62-9A51-3E0B5D7C1003")> {
    virtual HRESULT GetCount(LONG* count) = 0;
    virtual HRESULT GetItem(VARIANT index, LMAttributeDefinition** definition) = 0;
};

struct LMAttribute : ComInterface<IDispatch, MakeGuid("B1D00004-6C4D-4F62-9A51-3E0B5D7C1004")> {
    virtual HRESULT GetName(BSTR* name) = 0;
    /// The value at the index; VT_EMPTY (S_OK) when unset or past the end. `format` is a format
    /// ("Base64" for binary) or a unit text; empty for the value as stored.
    virtual HRESULT GetValue(VARIANT index, VARIANT format, VARIANT* value) = 0;
    /// Stores a value; on a many-valued attribute count+1 appends and beyond leaves holes.
    /// VT_DISPATCH puts an object; VT_NULL counts as set; VT_EMPTY unsets.
    virtual HRESULT PutValue(VARIANT index, VARIANT format, VARIANT value) = 0;
    /// The value as text: S_OK when a value is present, S_FALSE and null otherwise.
    virtual HRESULT GetText(VARIANT index, BSTR* text) = 0;
    /// VARIANT_FALSE, without failing, for an index past the end.
    virtual HRESULT IsValueSet(VARIANT index, VARIANT_BOOL* set) = 0;
    /// Clears the value only (metadata stays); a many-valued list keeps a hole.
    virtual HRESULT UnsetValue(VARIANT index) = 0;
    /// The number of positions, holes included.
    virtual HRESULT GetValueCount(LONG* count) = 0;
    virtual HRESULT GetValueType(LONG* type) = 0;
    /// Also called IsMultiValued.
    virtual HRESULT IsCollection(VARIANT_BOOL* many) = 0;
    /// The value under a key: empty key the first value, VT_I4 an index, text the first object
    /// value whose name is that text.
    virtual HRESULT GetItem(VARIANT key, VARIANT reserved, VARIANT* value) = 0;
    /// Appends an object (VT_DISPATCH); on a single-valued attribute sets it. `flag` and
    /// `reserved` are accepted and ignored; `result` may be null.
    virtual HRESULT AddObjectValue(VARIANT object, VARIANT flag, VARIANT reserved, VARIANT* result) = 0;
    /// Takes the object out (the gap closes); absent: S_OK, nothing happens.
    virtual HRESULT RemoveObjectValue(VARIANT object, VARIANT index) = 0;
    /// Single-valued: sets the object. Many-valued: takes that object out of the list.
    virtual HRESULT PutObjectValue(VARIANT object, VARIANT index) = 0;
    /// Removes `count` values from the index; later values shift down.
    virtual HRESULT RemoveValue(VARIANT index, LONG count) = 0;
    /// The object that holds this attribute.
    virtual HRESULT GetObject(LMObject** object) = 0;
    /// The qualifier this attribute handle addresses (VT_I4 case, -1, or empty).
    virtual HRESULT GetQualifier(VARIANT* qualifier) = 0;
    virtual HRESULT GetDefinition(LMAttributeDefinition** definition) = 0;

    // Slot metadata (value or not). Texts are kept for every type; the callers use them for
    // reals and integers.
    virtual HRESULT GetPrefix(VARIANT index, BSTR* text) = 0;
    virtual HRESULT PutPrefix(VARIANT index, BSTR text) = 0;
    virtual HRESULT GetSuffix(VARIANT index, BSTR* text) = 0;
    virtual HRESULT PutSuffix(VARIANT index, BSTR text) = 0;
    virtual HRESULT GetSubstitution(VARIANT index, BSTR* text) = 0;
    virtual HRESULT PutSubstitution(VARIANT index, BSTR text) = 0;
    /// LM_SLOT_* bits of the slot.
    virtual HRESULT GetFlags(VARIANT index, LONG* flags) = 0;
    /// Sets the bits of `mask` to those of `flags`.
    virtual HRESULT PutFlags(VARIANT index, LONG mask, LONG flags) = 0;
    /// VARIANT_TRUE when the LM_SLOT_* bit is set.
    virtual HRESULT TestFlag(VARIANT index, LONG flag, VARIANT_BOOL* set) = 0;
    /// Whether the value at the index may be edited: its object is editable, or the slot is
    /// marked LM_SLOT_EDITABLE (a value open to edits on an object that is not).
    virtual HRESULT IsValueEditable(VARIANT index, VARIANT_BOOL* editable) = 0;
    /// Holds the value with a hold object (sets LM_SLOT_HELD).
    virtual HRESULT PutHold(VARIANT index, VARIANT holdObject) = 0;
    virtual HRESULT ReleaseHold(VARIANT index) = 0;
    /// The hold object, or null (S_FALSE).
    virtual HRESULT GetHoldObject(VARIANT index, LMObject** hold) = 0;

    // Values seen as views.
    /// The object value at the index seen in its class's own view; S_FALSE and null when the
    /// position holds no object; DISP_E_TYPEMISMATCH on an attribute of plain values.
    virtual HRESULT GetValueAsView(VARIANT index, LMView** view) = 0;
    /// As GetValueAsView, for writing: an empty position (a hole, or count+1 on a many-valued
    /// attribute) first gets a new object of the attribute's value class.
    virtual HRESULT GetValueForUpdate(VARIANT index, LMView** view) = 0;
    /// The value type when the attribute holds a value (reserved: empty), else 0.
    virtual HRESULT GetValueType(VARIANT reserved, LONG* type) = 0;

    HRESULT IsMultiValued(VARIANT_BOOL* many) { return IsCollection(many); }
    HRESULT GetItemCount(LONG* count) { return GetValueCount(count); }
    /// The definition, which callers also call the attribute's property object.
    HRESULT GetPropertyObject(LMAttributeDefinition** property) { return GetDefinition(property); }
    /// LM_KIND_RELATION for object values, LM_KIND_VALUE otherwise.
    HRESULT GetKind(LONG* kind)
    {
        LONG type = 0;
        HRESULT hr = kind ? GetValueType(&type) : E_POINTER;
        if (SUCCEEDED(hr)) *kind = type == LM_VALUE_OBJECT ? LM_KIND_RELATION : LM_KIND_VALUE;
        return hr;
    }
    /// The list that holds value `index` and those after it: the attribute itself (values
    /// 2..count are read and written on it by index).
    HRESULT GetValueList(VARIANT, LMAttribute** list)
    {
        if (!list) return E_POINTER;
        AddRef();
        *list = this;
        return S_OK;
    }
    HRESULT Lock(VARIANT index) { return PutFlags(index, LM_SLOT_LOCKED, LM_SLOT_LOCKED); }
    HRESULT Unlock(VARIANT index) { return PutFlags(index, LM_SLOT_LOCKED, 0); }
    HRESULT SetSecure(VARIANT index) { return PutFlags(index, LM_SLOT_SECURE, LM_SLOT_SECURE); }
    HRESULT ClearSecure(VARIANT index) { return PutFlags(index, LM_SLOT_SECURE, 0); }
    HRESULT IsLocked(VARIANT index, VARIANT_BOOL* b) { return TestFlag(index, LM_SLOT_LOCKED, b); }
    HRESULT IsSecure(VARIANT index, VARIANT_BOOL* b) { return TestFlag(index, LM_SLOT_SECURE, b); }
    HRESULT IsHeld(VARIANT index, VARIANT_BOOL* b) { return TestFlag(index, LM_SLOT_HELD, b); }
    HRESULT IsDerived(VARIANT index, VARIANT_BOOL* b) { return TestFlag(index, LM_SLOT_DERIVED, b); }
};
