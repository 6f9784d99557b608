#pragma once
/// Result codes and constants of the host's object database, as its type library declares them.

#include "com/hresult.h"

/// No object has this id (never issued, or deleted). Also answered by every call through a
/// handle to a deleted object, and by every attribute handle taken from one.
inline constexpr HRESULT LM_E_NOOBJECT = static_cast<HRESULT>(0x8004B001u);

/// Value type codes (LMAttribute::GetValueType, attribute definitions).
inline constexpr LONG LM_VALUE_NONE = 0;
inline constexpr LONG LM_VALUE_TEXT = 1;
inline constexpr LONG LM_VALUE_REAL = 2;
inline constexpr LONG LM_VALUE_OBJECT = 3;
inline constexpr LONG LM_VALUE_TEXT2 = 4;
inline constexpr LONG LM_VALUE_INTEGER = 5;
inline constexpr LONG LM_VALUE_DATE = 6;
inline constexpr LONG LM_VALUE_BOOLEAN = 7;
inline constexpr LONG LM_VALUE_BINARY = 8;

/// Attribute definition kinds (LMAttributeDefinition::GetKind).
inline constexpr LONG LM_KIND_VALUE = 1;
inline constexpr LONG LM_KIND_RELATION = 3;

/// Flag bits of a value slot's metadata.
inline constexpr LONG LM_SLOT_LOCKED = 0x1;
inline constexpr LONG LM_SLOT_SECURE = 0x2;
inline constexpr LONG LM_SLOT_HELD = 0x4;
inline constexpr LONG LM_SLOT_DERIVED = 0x8;
inline constexpr LONG LM_SLOT_EDITABLE = 0x10; ///< set: the value may be edited despite the object's state

/// The object model's own rule (LMObject::EvaluateRule) answering the frame a drawn element lies
/// on: the schematic that owns it, directly or through the drawn elements that own it (S_FALSE and
/// VT_EMPTY for none).
inline constexpr const char16_t* LM_RULE_FRAME = u"Frame";

/// The qualifier of the base (case-independent) values of a case-dependent attribute.
inline constexpr LONG LM_CASE_BASE = -1;
