#pragma once
/// LMAttributeDefinition2: an attribute definition with the value it reads while it holds none.
/// A definition of its own, as published interfaces stay as they are: every attribute
/// definition answers QueryInterface for it.

#include "objectdb/lmattribute.h"

struct LMAttributeDefinition2 : ComInterface<LMAttributeDefinition, MakeGuid("B1D00013-6C4D-4F62-9A51-3E0B5D7C1013")> {
    /// The value the attribute reads on an instance of the class the definition was read from
    /// while it holds none (a new instance's, say): S_OK with it, or S_FALSE and VT_EMPTY when
    /// there is none.
    /// Reads the class library only, so it spends no id and changes no object.
    virtual HRESULT GetDefaultValue(VARIANT* value) = 0;
};
