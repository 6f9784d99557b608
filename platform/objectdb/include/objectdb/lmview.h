#pragma once
/// Class views and the objects seen through them, and unit classes.
///
/// A class view presents a class through named view attributes, each a route from the viewed
/// object to an attribute (`Nozzles`, `Items[TemplateItemName="P1"].Capacity`). Every class is
/// also its own view (each of its attributes under its own name). An object seen through a view
/// is a view object: it implements LMView (answering for its view) and LMViewObject. Every
/// LMObject answers QueryInterface for LMView and LMViewObject with itself seen in its class's own
/// view, so a relation value can be taken "as a view". Views are told apart by name (unique:
/// a declared view may not take a class's name).
///
/// Route texts: steps joined by "."; a step is an attribute name (or, from a view, a view
/// attribute name), optionally followed by "(n)" (the 1-based value n) or `[Attr="text"]` (the
/// first object value whose Attr reads text). A step without either takes the first value.

#include "com/dispatch.h"
#include "com/safearray.h"
#include "objectdb/codes.h"

struct LMObject;
struct LMClass;
struct LMAttribute;
struct LMViewAttributeDefinition;
struct LMViewAttributeDefinitions;
struct LMViewObjectAttributes;

struct LMView : ComInterface<IDispatch, MakeGuid("B1D00007-6C4D-4F62-9A51-3E0B5D7C1007")> {
    /// The class the view shows.
    virtual HRESULT GetClass(LMClass** cls) = 0;
    /// The object a view object shows (what callers read as the view's "class" object);
    /// S_FALSE and null for a class view.
    virtual HRESULT GetClass(LMObject** object) = 0;
    virtual HRESULT GetClassName(BSTR* name) = 0;
    /// The view's name (a class's own view: the class name).
    virtual HRESULT GetName(BSTR* name) = 0;
    /// The view's category ("Equipment"); empty when it has none.
    virtual HRESULT GetCategory(BSTR* category) = 0;
    /// The view attributes, in declaration order.
    virtual HRESULT GetViewAttributes(LMViewAttributeDefinitions** attributes) = 0;
    /// The route of the named view attribute (`form` 1: the text as declared); S_FALSE and null
    /// when the view has no attribute of that name.
    virtual HRESULT GetAttributeRoute(BSTR name, LONG form, BSTR* route) = 0;
    /// The named view attribute's definition; S_FALSE and null when the view has none.
    virtual HRESULT GetAttributeDefinition(BSTR name, LMViewAttributeDefinition** definition) = 0;
};

/// One attribute of a class view.
struct LMViewAttributeDefinition : ComInterface<IDispatch, MakeGuid("B1D0000D-6C4D-4F62-9A51-3E0B5D7C100D")> {
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetRoute(BSTR* route) = 0;
    /// LM_KIND_RELATION when the route ends on object values, LM_KIND_VALUE otherwise.
    virtual HRESULT GetKind(LONG* kind) = 0;
    /// The view through which a relation's objects are seen; S_FALSE and null for a value.
    virtual HRESULT GetInternalView(LMView** view) = 0;
};

/// A view's attribute definitions, 1-based.
struct LMViewAttributeDefinitions : ComInterface<IDispatch, MakeGuid("B1D0000E-6C4D-4F62-9A51-3E0B5D7C100E")> {
    virtual HRESULT GetCount(LONG* count) = 0;
    /// DISP_E_BADINDEX outside 1..count.
    virtual HRESULT GetItem(VARIANT index, LMViewAttributeDefinition** definition) = 0;
};

/// A view object's attributes, 1-based.
struct LMViewObjectAttributes : ComInterface<IDispatch, MakeGuid("B1D0000F-6C4D-4F62-9A51-3E0B5D7C100F")> {
    virtual HRESULT GetCount(LONG* count) = 0;
    /// DISP_E_BADINDEX outside 1..count.
    virtual HRESULT GetItem(VARIANT index, LMAttribute** attribute) = 0;
};

/// An object seen through a class view ("ViewObject"). Its attributes are the view's attributes
/// under their view names; each reads and writes the attribute its route reaches (a route that
/// reaches none reads as no value, value type 0, and refuses writes).
struct LMViewObject : ComInterface<IDispatch, MakeGuid("B1D00010-6C4D-4F62-9A51-3E0B5D7C1010")> {
    /// A view attribute by name, or a dotted route through view attributes and relations.
    /// `qualifier`: a case (VT_I4 >= 0) or anything else for the base values; `reserved` empty.
    /// S_FALSE and null when the name is not the view's and the route reaches no attribute.
    virtual HRESULT GetAttribute(VARIANT nameOrRoute, VARIANT qualifier, VARIANT reserved, LMAttribute** attribute) = 0;
    /// The lookup by name as LMObject::GetAttribute does it (VT_DISPATCH LMAttribute), except
    /// that a name the view does not have fails with DISP_E_MEMBERNOTFOUND.
    virtual HRESULT GetAttribute(BSTR name, VARIANT qualifier, VARIANT* attribute) = 0;
    /// All view attributes, in the view's order.
    virtual HRESULT GetAttributes(VARIANT qualifier, LMViewObjectAttributes** attributes) = 0;
    virtual HRESULT GetView(LMView** view) = 0;
    virtual HRESULT GetObject(LMObject** object) = 0;
    /// Evaluates a route for reading: the attribute its last step names (of the object the
    /// steps before it reach) and in `qualifier` the value index of its last step (VT_I4 n for
    /// "(n)", else VT_EMPTY). `caseId` VT_I4 addresses that case. A related object that is not
    /// there gives S_FALSE and no attribute; a name that is not there or a bad text fails (E_FAIL).
    virtual HRESULT EvaluateRoute(BSTR route, VARIANT caseId, LMAttribute** attribute, VARIANT* qualifier) = 0;
    /// As EvaluateRoute, for writing: a related object that is not there is made (of the
    /// relation's value class; a `[Attr="text"]` step sets Attr) and put where the step points.
    virtual HRESULT EvaluateRouteForUpdate(BSTR route, VARIANT caseId, LMAttribute** attribute, VARIANT* qualifier) = 0;
};

/// The class views a query of the class library answers, 1-based.
struct LMClassViews : ComInterface<IDispatch, MakeGuid("B1D00011-6C4D-4F62-9A51-3E0B5D7C1011")> {
    virtual HRESULT GetCount(LONG* count) = 0;
    /// DISP_E_BADINDEX outside 1..count.
    virtual HRESULT GetItem(VARIANT index, LMView** view) = 0;
};

/// A unit family ("Length"): the unit each unit set shows its values in.
struct LMUnitClass : ComInterface<IDispatch, MakeGuid("B1D00012-6C4D-4F62-9A51-3E0B5D7C1012")> {
    virtual HRESULT GetName(BSTR* name) = 0;
    /// The unit of the unit set (VT_BSTR name, matched without regard to case); the stored unit
    /// for an empty or unknown set.
    virtual HRESULT GetUnit(VARIANT unitSet, BSTR* unit) = 0;
    /// The stored (SI) unit of the family.
    virtual HRESULT GetStoredUnit(BSTR* unit) = 0;
    /// The family's units: a one-dimensional VT_BSTR array (lower bound 0), the stored unit first,
    /// then the others in the order declared.
    virtual HRESULT GetUnits(SAFEARRAY** units) = 0;
    /// The family's own spelling of a unit text given in any case ("DEGC": "degC"); S_FALSE and
    /// null for a text that is no unit of the family.
    virtual HRESULT GetDisplayForm(BSTR text, BSTR* unit) = 0;
};
