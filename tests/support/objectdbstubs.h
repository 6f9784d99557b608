#pragma once
// Objects of the database that answer E_NOTIMPL to every call of their own: a test overrides
// the calls the code under test makes, to hand it answers the object database never gives.

#include "com/dispatch.h"
#include "com/objectbase.h"
#include "objectdb/answeringobject.h"
#include "objectdb/lmclass.h"
#include "objectdb/lmobject.h"

/// An object that answers E_NOTIMPL to every call of its own.
class StubObject : public AnsweringObject<E_NOTIMPL> {};

/// A class that answers E_NOTIMPL to every call of its own.
class StubClass : public ComObjectRoot<DispatchStub<LMClass>> {
public:
    HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetDisplayName(BSTR*) override { return E_NOTIMPL; }
    HRESULT HasAttribute(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT HasMethod(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsKindOf(VARIANT, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT CreateInstance(LMObject**) override { return E_NOTIMPL; }
    HRESULT GetInstances(LMInstanceCollection**) override { return E_NOTIMPL; }
    HRESULT GetInstancesWithPropertyBag(LMInstanceCollection**) override { return E_NOTIMPL; }
    HRESULT GetSubClasses(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT GetClassList(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT GetAttributeDefinitions(LMAttributeDefinitions**) override { return E_NOTIMPL; }
    HRESULT GetDesignatedAttribute(LMAttributeDefinition**) override { return E_NOTIMPL; }
};
