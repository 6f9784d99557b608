/*
 * Every LMObject call overridden here returns the template's constant at once, without reading its
 * arguments, writing through an out pointer or keeping any state. Calls can therefore come in any
 * order, and a null out pointer gets the same answer as a good one. A derived class replaces
 * single calls and inherits the constant for the others; IUnknown and IDispatch calls are left to
 * the bases.
 */
#pragma once
/// An object handle that answers one result to every call of its own: the base of a handle that
/// stands in for an object (a test's stub, the handle of an object a call deleted), which
/// overrides the calls it answers otherwise.

#include "com/dispatch.h"
#include "com/objectbase.h"
#include "objectdb/lmclass.h"
#include "objectdb/lmobject.h"

// The answer is fixed at compile time, so each code makes a distinct class:
// AnsweringObject<LM_E_NOOBJECT> answers as a handle to a deleted object does.
template <HRESULT kAnswer>
class AnsweringObject : public ComObjectRoot<DispatchStub<LMObject>> {
public:
    // The id is not written, so a caller that passes a LONG holding 0 still has 0 afterwards. With
    // a succeeding kAnswer such as S_OK or S_FALSE, a derived class must override the calls whose
    // results are read.
    HRESULT GetId(LONG*) override { return kAnswer; }
    HRESULT GetClass(LMClass**) override { return kAnswer; }
    HRESULT GetName(VARIANT, BSTR*) override { return kAnswer; }
    HRESULT PutName(VARIANT, BSTR) override { return kAnswer; }
    HRESULT GetFrame(LMObject**) override { return kAnswer; }
    HRESULT GetOwningAttribute(LMAttribute**) override { return kAnswer; }
    HRESULT IsMemberOf(VARIANT, VARIANT_BOOL*) override { return kAnswer; }
    HRESULT GetAttribute(BSTR, VARIANT, VARIANT*) override { return kAnswer; }
    HRESULT GetValue(VARIANT, VARIANT*) override { return kAnswer; }
    HRESULT IsEditable(VARIANT_BOOL*) override { return kAnswer; }
    HRESULT CheckEditable(BSTR*) override { return kAnswer; }
    HRESULT IsAvailable(VARIANT_BOOL*) override { return kAnswer; }
    HRESULT IsClaimed(VARIANT_BOOL, LONG*) override { return kAnswer; }
    HRESULT GetPrivileges(SAFEARRAY**) override { return kAnswer; }
    HRESULT CheckPrivilegeAlong(BSTR, BSTR, BSTR*, VARIANT_BOOL*) override { return kAnswer; }
    HRESULT AddUser(LONG, VARIANT) override { return kAnswer; }
    HRESULT RemoveUser(VARIANT) override { return kAnswer; }
    HRESULT GetUsers(SAFEARRAY**) override { return kAnswer; }
    HRESULT GetPropertyBag(LMPropertyBag**) override { return kAnswer; }
    HRESULT ClearPropertyBag() override { return kAnswer; }
    HRESULT HasDependents(VARIANT_BOOL*) override { return kAnswer; }
    HRESULT GetDependents(SAFEARRAY**) override { return kAnswer; }
    // Nothing is detached or deleted here, whatever kAnswer reports.
    HRESULT Detach() override { return kAnswer; }
    HRESULT Delete() override { return kAnswer; }
    HRESULT Copy(LMObject**) override { return kAnswer; }
    HRESULT Clone(LMObject**) override { return kAnswer; }
    HRESULT EvaluateRule(BSTR, VARIANT*) override { return kAnswer; }
    HRESULT ApplyRules(VARIANT) override { return kAnswer; }
    HRESULT GetTrigger(BSTR, LMQTrigger**) override { return kAnswer; }
    HRESULT GetNamedObject(BSTR, IDispatch**) override { return kAnswer; }
    HRESULT AsClass(LMClass*, LMObject**) override { return kAnswer; }
    HRESULT InvokeMethod(BSTR, SAFEARRAY*, VARIANT*) override { return kAnswer; }
    HRESULT NotifyOperation(VARIANT, VARIANT) override { return kAnswer; }
    HRESULT GetViewObject(VARIANT, IDispatch**) override { return kAnswer; }
};
