#pragma once
/// Field routes and field values. A data field of a label (or datasheet page: the root) shows one
/// value of one attribute of some object; its definition in the label template describes the way
/// there as a route of datasheet nodes from an object bound on the root. These functions find a
/// field's case and qualifier, walk the route (binding the objects found on the root, so later
/// walks reuse them), find a field's definition, and read and write one attribute value as text
/// with its state bits.
///
/// Every function answers an HRESULT with the thread's error object set on failure; a route that
/// ends early is no failure: it gives no attribute, which the callers take as a field without a
/// value.

#include "com/bstr.h"
#include "com/safearray.h"
#include "host/templates.h"
#include "objectdb/objectdb.h"

/// What the datasheet field loaders evaluate a field with: the caller's table of index offsets
/// (rows of a key text and an offset added to the numbers of the route texts that hold the key).
struct FieldEvaluationContext {
    SAFEARRAY* indexOffsets = nullptr; ///< two-dimensional; null: no offsets
};

/// Field state bits of a field's data (LMFieldData::m_state) and of a field definition's flag word.
enum FieldState : ULONG {
    FieldStateLocked = 0x1,
    FieldStateSecure = 0x2,
    FieldStateHeld = 0x4,
    FieldStateDerived = 0x8,
    FieldStateChanged = 0x100, ///< differs from the issued value
    FieldStateOptions = 0x200,
    FieldStateForced = 0x400,
    FieldStateReadOnly = 0x800,
};

// ---- Routes

/// The attribute that holds the field's value for reading, and its qualifier. No attribute
/// (S_OK) when the field has no case, the case is unset, or the route ends early.
HRESULT GetFieldObject(LMObject* root, LMQTemplateField* definition, SAFEARRAY* indexOffsets, VARIANT* qualifier,
                       LMAttribute** attribute);
/// Walks the field's route for the case (reading, or writing: related objects are made and the
/// nodes bound). The qualifier the attribute route gives replaces *qualifier.
HRESULT ResolveFieldRoute(LMObject* root, LMQTemplateField* definition, LONG caseNumber, bool forWrite,
                          SAFEARRAY* indexOffsets, VARIANT* qualifier, LMAttribute** attribute);
/// The root's "Cases" value for the field's case slot; -1 (slot -1, not set) for a field without one.
LONG GetFieldCase(LMObject* root, LMQTemplateField* definition, LONG* caseSlot, bool* set);
/// The field's qualifier (-1: none) and its route nodes for it (a new array the caller destroys).
/// E_FAIL "Qualifier for field is not set" when the root's value for the slot is negative.
HRESULT GetFieldQualifier(LMObject* root, LMQTemplateField* definition, LONG* qualifier, SAFEARRAY** nodes);
/// The route's first node; none (S_OK) for a definition without route nodes.
HRESULT GetFieldRouteNode(LMObject* root, LMQTemplateField* definition, LMDatasheetNode** node);
/// A text with the numbers after each "(" raised by the offset of the first row whose key it
/// holds (without regard to case). E_INVALIDARG for a number that leaves 32 bits.
HRESULT ApplyRouteIndexOffsets(SAFEARRAY* table, BSTR text, BSTR* result);

namespace FieldUtils {
/// The object bound to the start node of the field's route; none when it has no route nodes.
HRESULT GetFieldRootObject(LMObject* root, LMQTemplateField* definition, LMObject** object);
} // namespace FieldUtils

namespace LMDBDatasheetSvcs {
/// Whether the root's "HiddenObjects" marks the node hidden (only -1 when onlyExplicit).
bool IsNodeObjectHidden(LMObject* root, LMDatasheetNode* node, bool onlyExplicit);
/// The prefix, suffix and substitution of a real or integer value (other types leave them).
HRESULT ReadViewNumberTexts(LMAttribute* attribute, VARIANT index, BSTR* prefix, BSTR* suffix, BSTR* substitution);
/// Puts the three texts of a real or integer value (null clears one).
HRESULT WriteViewNumberTexts(LMAttribute* attribute, VARIANT index, BSTR prefix, BSTR suffix, BSTR substitution);
} // namespace LMDBDatasheetSvcs

// ---- Definitions and values

/// The field definition: by the FieldId of the stored text when it has one of 0 or more, else
/// the field at the 1-based index. None (S_OK) when the template has no such field.
HRESULT LoadFieldData(LMQTemplateNode* labelTemplate, BSTR fieldText, LONG fieldIndex, LMQTemplateField** definition);
/// The value at the index as text (null when absent); format: a unit or format, or none.
HRESULT ReadAttributeText(LMAttribute* attribute, VARIANT index, BSTR* text, const OLECHAR* format);
/// Stores a text by the attribute's type (no text or an empty one clears the value).
HRESULT WriteAttributeText(LMAttribute* attribute, VARIANT index, const OLECHAR* text, const OLECHAR* format);
/// A text as a value of the type: VT_NULL for an empty text or a real that does not read.
/// DISP_E_OVERFLOW for an integer beyond 32 bits; a boolean ParseBoolText refuses fails with its
/// HRESULT; E_FAIL "No defined XML format for given type" for other types.
HRESULT TextToTypedVariant(const OLECHAR* text, VARTYPE type, VARIANT* value);
/// Adds the value's locked, secure, held and derived bits, and read-only when it may not be edited.
HRESULT ReadValueStateFlags(LMAttribute* attribute, VARIANT index, ULONG* state);
/// For a field whose route gave no attribute: read-only when the last bound object may not be edited.
HRESULT ReadUnboundFieldState(LMObject* root, LMQTemplateField* definition, ULONG* state);
/// The object that owns the field's value (whose class chooses the options), and the route's
/// start object; each none when the route does not reach it.
HRESULT GetFieldOwnerObject(LMObject** owner, LMObject* root, LMQTemplateField* definition, LMObject** start);
