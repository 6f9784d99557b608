#pragma once
// Template expansion: the symbol swap, by which one plant object takes over the drawn and
// connected role of another.

#include "objectdb/objectdb.h"

/// The replacing object takes the replaced object's symbol place: the replaced object's first
/// symbol and the replacing object's first symbol on the same parent (compared by id; none
/// matches none) change owners, the replaced object's connection links end at the replacing
/// object, and its terminated pipe segments and graphical fittings are added to the replacing
/// object's lists (those listed there already are not added again); nothing is taken out of the
/// replaced object's lists. No symbol matching: the symbols stay, the rest moves all the same.
/// E_POINTER: a null object, a missing attribute, no symbol at 1 or an empty value in a walked
/// list; a value that is no object "Cannot coerce attribute value into an object"; an object
/// with itself E_INVALIDARG, nothing changed. What was changed before a failure stays changed.
HRESULT SwapSymbol(LMObject* replacing, LMObject* replaced);
