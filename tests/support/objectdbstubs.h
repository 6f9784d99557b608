#pragma once
// Objects of the database that answer E_NOTIMPL to every call of their own: a test overrides
// the calls the code under test makes, to hand it answers the object database never gives.

#include "com/dispatch.h"
#include "com/objectbase.h"
#include "objectdb/lmclass.h"
#include "objectdb/lmobject.h"

/// An object that answers E_NOTIMPL to every call of its own.
class StubObject : public ComObjectRoot<DispatchStub<LMObject>> {
public:
    HRESULT GetId(LONG*) override { return E_NOTIMPL; }
    HRESULT GetClass(LMClass**) override { return E_NOTIMPL; }
    HRESULT GetName(VARIANT, BSTR*) override { return E_NOTIMPL; }
    HRESULT PutName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT GetFrame(LMObject**) override { return E_NOTIMPL; }
    HRESULT GetOwningAttribute(LMAttribute**) override { return E_NOTIMPL; }
    HRESULT IsMemberOf(VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetAttribute(BSTR, VARIANT, VARIANT*) override { return E_NOTIMPL; }
    HRESULT GetValue(VARIANT, VARIANT*) override { return E_NOTIMPL; }
    HRESULT IsEditable(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT CheckEditable(BSTR*) override { return E_NOTIMPL; }
    HRESULT IsAvailable(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsClaimed(VARIANT_BOOL, LONG*) override { return E_NOTIMPL; }
    HRESULT GetPrivileges(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT CheckPrivilegeAlong(BSTR, BSTR, BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT AddUser(LONG, VARIANT) override { return E_NOTIMPL; }
    HRESULT RemoveUser(VARIANT) override { return E_NOTIMPL; }
    HRESULT GetUsers(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT GetPropertyBag(LMPropertyBag**) override { return E_NOTIMPL; }
    HRESULT ClearPropertyBag() override { return E_NOTIMPL; }
    HRESULT HasDependents(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetDependents(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT Detach() override { return E_NOTIMPL; }
    HRESULT Delete() override { return E_NOTIMPL; }
    HRESULT Copy(LMObject**) override { return E_NOTIMPL; }
    HRESULT Clone(LMObject**) override { return E_NOTIMPL; }
    HRESULT EvaluateRule(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT ApplyRules(VARIANT) override { return E_NOTIMPL; }
    HRESULT GetTrigger(BSTR, LMQTrigger**) override { return E_NOTIMPL; }
    HRESULT GetNamedObject(BSTR, IDispatch**) override { return E_NOTIMPL; }
    HRESULT AsClass(LMClass*, LMObject**) override { return E_NOTIMPL; }
    HRESULT InvokeMethod(BSTR, SAFEARRAY*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT NotifyOperation(VARIANT, VARIANT) override { return E_NOTIMPL; }
    HRESULT GetViewObject(VARIANT, IDispatch**) override { return E_NOTIMPL; }
};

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
