#pragma once
/// Taking values out of object attributes, and the one comparison of names and direction words
/// that the connection topology code and the subsystems above it share. The removals raise
/// LMComException: a failed host call with its HRESULT and error object, a missing attribute
/// (or a null object or attribute) with E_POINTER.

#include "objectdb/objectdb.h"

/// Takes value out of the object's named object attribute: one object out of a list (a piping
/// system's Terminators), or a single relation cleared before it gets a new value (a segment's
/// PipeReference). The inverse of AddToObjectAttribute; a value the attribute does not hold
/// changes nothing.
void RemoveFromObjectAttribute(LMObject* object, const OLECHAR* attributeName, LMObject* value);

/// Removes the one value at the 1-based index; the values after it move down by one.
void RemoveAttributeValueAt(LMAttribute* attribute, LONG index);

/// Whether two texts are equal without regard to ASCII letter case. An absent (null) text equals
/// only an absent text: an empty text is a text.
bool EqualNoCase(const OLECHAR* a, const OLECHAR* b) noexcept;
