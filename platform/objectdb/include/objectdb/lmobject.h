#pragma once
/// LMObject: one object of the database, reached through a handle. Every call through a handle
/// to a deleted object fails with LM_E_NOOBJECT. The interfaces derive from IDispatch so they
/// travel inside VARIANTs (VT_DISPATCH); they are not invoked by name.

#include "com/dispatch.h"
#include "com/safearray.h"
#include "objectdb/codes.h"

struct LMAttribute;
struct LMClass;
struct LMPropertyBag;
struct LMQTrigger;

struct LMObject : ComInterface<IDispatch, MakeGuid("B1D00001-6C4D-4F62-9A51-3E0B5D7C1001")> {
    /// The id: positive, issued ascending, never reused.
    virtual HRESULT GetId(LONG* id) = 0;
    virtual HRESULT GetClass(LMClass** cls) = 0;
    /// The object's name. `flag` (VT_BOOL, or empty) is accepted and does not change the answer.
    virtual HRESULT GetName(VARIANT flag, BSTR* name) = 0;
    virtual HRESULT PutName(VARIANT qualifier, BSTR name) = 0;
    /// The owning object, or null (S_FALSE) when the object has no owner.
    virtual HRESULT GetFrame(LMObject** frame) = 0;
    /// The owner's attribute that holds this object (its "role name"), or null (S_FALSE).
    virtual HRESULT GetOwningAttribute(LMAttribute** attribute) = 0;
    /// VARIANT_TRUE (-1) when the class is the named class (VT_BSTR) or derives from it.
    virtual HRESULT IsMemberOf(VARIANT className, VARIANT_BOOL* member) = 0;
    /// The attribute as VT_DISPATCH (LMAttribute) addressed with the qualifier (empty, VT_I4 -1
    /// or a case); VT_EMPTY and S_FALSE when the class has no attribute of that name.
    virtual HRESULT GetAttribute(BSTR name, VARIANT qualifier, VARIANT* attribute) = 0;
    /// Reads a referenced value (VT_BSTR attribute name, or VT_DISPATCH LMAttribute): its first
    /// value. Used to record trigger dependencies.
    virtual HRESULT GetValue(VARIANT reference, VARIANT* value) = 0;
    virtual HRESULT IsEditable(VARIANT_BOOL* editable) = 0;
    /// S_OK when editable, else S_FALSE with the reason.
    virtual HRESULT CheckEditable(BSTR* reason) = 0;
    virtual HRESULT IsAvailable(VARIANT_BOOL* available) = 0;
    /// The claim status (0: not claimed). `flag` is accepted and ignored.
    virtual HRESULT IsClaimed(VARIANT_BOOL flag, LONG* status) = 0;
    /// Two-dimensional VARIANT array, rows in the second dimension; in the first, the name at
    /// lower bound + 1 and the -1/0 value at lower bound + 2. No rows: an array of no rows
    /// ([3 x 0]), never null.
    virtual HRESULT GetPrivileges(SAFEARRAY** rows) = 0;
    /// Walks the relation ("Owner": the object and its owners up to the top) for a row denying
    /// the privilege; `allowed` false and `denyingObject` the name of the object holding the deny.
    virtual HRESULT CheckPrivilegeAlong(BSTR relation, BSTR privilege, BSTR* denyingObject, VARIANT_BOOL* allowed) = 0;
    /// Registers the current client with a status; idempotent per client and status.
    virtual HRESULT AddUser(LONG kind, VARIANT status) = 0;
    virtual HRESULT RemoveUser(VARIANT status) = 0;
    /// Two-dimensional VARIANT array, lower bounds 0, rows in the second dimension: (0, j) the
    /// client, the object the host's resolver gives for its id (the id as text without one),
    /// (1, j) the status. No users: an array of no rows ([2 x 0]), never null.
    virtual HRESULT GetUsers(SAFEARRAY** users) = 0;
    virtual HRESULT GetPropertyBag(LMPropertyBag** bag) = 0;
    virtual HRESULT ClearPropertyBag() = 0;
    /// Dependents are the parts the object owns (what Delete takes with it).
    virtual HRESULT HasDependents(VARIANT_BOOL* has) = 0;
    /// One-dimensional VARIANT array (VT_DISPATCH objects), null when none.
    virtual HRESULT GetDependents(SAFEARRAY** dependents) = 0;
    /// Takes the object out of its owner's owning attribute (the gap closes); it keeps no owner.
    virtual HRESULT Detach() = 0;
    /// Deletes the object and its owned parts. Again on an object being deleted: S_OK.
    virtual HRESULT Delete() = 0;
    /// A new object with this one's values (marked parts copied as new objects). Also "Clone".
    virtual HRESULT Copy(LMObject** copy) = 0;
    virtual HRESULT Clone(LMObject** clone) = 0;
    /// Runs the named rule (the model's own, LM_RULE_FRAME, else a registered native method) and
    /// answers its result.
    virtual HRESULT EvaluateRule(BSTR rule, VARIANT* result) = 0;
    /// Runs the class's "ApplyRules" method when registered; S_OK otherwise.
    virtual HRESULT ApplyRules(VARIANT force) = 0;
    /// The object's field trigger of that name ("Label"), made on first use.
    virtual HRESULT GetTrigger(BSTR name, LMQTrigger** trigger) = 0;
    /// A named object bound to this one ("Connection" on a connection; "Label", its trigger, and
    /// "Dataview" on a label definition); S_FALSE and null when there is none. Also called
    /// GetNamedAttribute.
    virtual HRESULT GetNamedObject(BSTR name, IDispatch** object) = 0;
    /// The object seen as another class it belongs to (the same object when it is a member).
    virtual HRESULT AsClass(LMClass* cls, LMObject** object) = 0;
    /// Runs a registered native method of the object's class (args may be null).
    virtual HRESULT InvokeMethod(BSTR name, SAFEARRAY* args, VARIANT* result) = 0;
    /// Tells the object about a document operation (7 submit, 8 check, 9 issue, 10 withdraw):
    /// runs the class's "NotifyOperation" method when registered, with (code, arg); S_OK otherwise.
    virtual HRESULT NotifyOperation(VARIANT code, VARIANT arg) = 0;
    /// The object seen through a class view (VT_DISPATCH LMView, or VT_BSTR a view's name, also
    /// by reference) as an LMViewObject; S_FALSE and null when the view is not of the object's
    /// class or an ancestor; E_INVALIDARG for an argument that is no view.
    virtual HRESULT GetViewObject(VARIANT view, IDispatch** viewObject) = 0;

    /// Other names callers use for GetNamedObject.
    HRESULT GetNamedAttribute(BSTR name, IDispatch** object) { return GetNamedObject(name, object); }
};
