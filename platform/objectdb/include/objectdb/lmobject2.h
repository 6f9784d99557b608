#pragma once
/// LMObject2: an object with the objects that list it. An interface of its own, as published
/// interfaces stay as they are: every object handle answers QueryInterface for it.

#include "objectdb/lmobject.h"

struct LMObject2 : ComInterface<LMObject, MakeGuid("B1D00014-6C4D-4F62-9A51-3E0B5D7C1014")> {
    /// The objects whose attribute of that name (compared without regard to case) holds this
    /// object, ascending id, each once: a one-dimensional VARIANT array (VT_DISPATCH objects),
    /// null when none. Read from what the database keeps of who lists an object, so it costs
    /// what lists it, not the plant's size.
    virtual HRESULT GetListedBy(BSTR attribute, SAFEARRAY** holders) = 0;
};
