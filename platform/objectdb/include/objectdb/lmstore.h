#pragma once
/// The host's object store and class library, as the host context hands them to the service.

#include "com/dispatch.h"
#include "com/safearray.h"
#include "objectdb/codes.h"
#include "objectdb/lmview.h"

struct LMObject;
struct LMClass;

struct LMQObjectStore : ComInterface<IDispatch, MakeGuid("B1D0000B-6C4D-4F62-9A51-3E0B5D7C100B")> {
    /// The object with the id; LM_E_NOOBJECT when none has it (never issued or deleted);
    /// S_OK and null for an id a fixture marked "gone".
    virtual HRESULT GetObject(LONG id, LMObject** object) = 0;
    /// S_OK and VARIANT_TRUE for a live object; LM_E_NOOBJECT (and VARIANT_FALSE) otherwise.
    virtual HRESULT ObjectExists(LONG id, VARIANT_BOOL* exists) = 0;
    /// The case's name; LM_E_NOOBJECT for an unknown case.
    virtual HRESULT GetCaseName(LONG caseId, BSTR* name) = 0;
    /// The plant's default case: the lowest-numbered case the plant names (0 or above); S_FALSE
    /// and 0 when it names none.
    virtual HRESULT GetDefaultCase(LONG* caseId) = 0;
    /// A new instance of the named class; E_INVALIDARG for an unknown class.
    virtual HRESULT CreateObject(BSTR className, LMObject** object) = 0;
    /// Runs a registered command; E_INVALIDARG for an unknown one.
    virtual HRESULT RunCommand(BSTR name, SAFEARRAY* args, VARIANT* result) = 0;
};

struct LMQClassLibrary : ComInterface<IDispatch, MakeGuid("B1D0000C-6C4D-4F62-9A51-3E0B5D7C100C")> {
    /// The class by name (any case); S_FALSE and null for an unknown name.
    virtual HRESULT GetClass(BSTR name, LMClass** cls) = 0;
    /// A registered named object ("Connection": the unbound connection class), else the class
    /// view of that name (LMView: a declared view, else a class's own view); S_FALSE and null
    /// otherwise.
    virtual HRESULT GetNamedObject(BSTR name, IDispatch** object) = 0;
    /// S_OK and an object when a command of that name is registered, S_FALSE and null otherwise.
    virtual HRESULT GetCommand(BSTR name, IDispatch** command) = 0;
    /// The declared class views that meet every condition of the query, in declaration order.
    /// The query is conditions joined by "and" (any case), each `Name = Value` (value quoted or
    /// not): "Class = X" (views of class X or of a class X derives from), "Category = C",
    /// "Name = N". E_INVALIDARG (with a description) for a query it cannot read or another key.
    virtual HRESULT QueryClassViews(BSTR query, LMClassViews** views) = 0;
    /// The unit family of that name (any case); S_FALSE and null when the library declares none.
    virtual HRESULT GetUnitClass(BSTR family, LMUnitClass** unitClass) = 0;
};
