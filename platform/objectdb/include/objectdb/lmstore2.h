#pragma once
/// LMQObjectStore2: an object store that copies several objects as one. An interface of its own,
/// as published interfaces stay as they are: the store the host context hands out answers
/// QueryInterface for it.

#include "objectdb/lmstore.h"

struct LMQObjectStore2 : ComInterface<LMQObjectStore, MakeGuid("B1D0001A-6C4D-4F62-9A51-3E0B5D7C101A")> {
    /// Copies the objects (a one-dimensional array of VARIANTs, each an object as VT_DISPATCH)
    /// together, each as LMObject::Copy copies one: a reference to an object copied in the same
    /// call points at its copy, and a one-to-one tie to an object left out is empty in the copy
    /// (platform/objectdb/README.md). copies: an array of the same bounds, the copy of each
    /// object at its position; an object given twice, or also a marked part of another, is
    /// copied once; null for an empty array. E_INVALIDARG for an array of anything else or an
    /// element that is no object, LM_E_NOOBJECT for a deleted one: nothing is copied then.
    virtual HRESULT CopyObjects(SAFEARRAY* objects, SAFEARRAY** copies) = 0;
};
