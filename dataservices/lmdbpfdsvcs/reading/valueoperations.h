#pragma once
/// Small operations on object-model values that request handlers of every subsystem share:
/// an owned wide-text field, appending an object to a many-valued attribute, setting a text
/// attribute, and coercing automation arguments to a class or a view. Unless said otherwise
/// they raise LMComException: a failed host call with its HRESULT and error object.

#include "containers.h"
#include "objectdb/objectdb.h"
#include "topology/topology.h"

/// Replaces the holder's text with a copy of text (null empties it); the very pointer held
/// already changes nothing. Raises E_OUTOFMEMORY (the holder then empty).
void AssignWString(OwnedWideString& holder, const OLECHAR* text);

/// Appends value to the object's many-valued object attribute (add-object-value with the value
/// as VT_DISPATCH and VT_BOOL true). E_POINTER, without a message, when the class has no such
/// attribute.
void AddToObjectAttribute(LMObject* object, const OLECHAR* attributeName, LMObject* value);

/// Sets the attribute's single value, at the case (-1: the value that no case qualifies), to a
/// copy of text as VT_BSTR (null text: a null BSTR). E_POINTER, without a message, when the class
/// has no such attribute.
void SetStringAttribute(LMObject* object, const OLECHAR* attributeName, const OLECHAR* text, LONG caseQualifier);

/// The class an automation argument names: an LMClass object, or a class name asked of the class
/// library (required then). Empty, null and a missing optional argument give none; any other type
/// E_INVALIDARG. Failures raise "Could not coerce argument to an LMClass"; result is replaced.
void CoerceToLMClass(ComPtr<LMClass>& result, const VARIANT& argument, LMQClassLibrary* library);

/// The view of an argument (never raises): empty, null and a missing argument give S_OK and no
/// view; an object is asked for LMView; any other type DISP_E_TYPEMISMATCH. *view is cleared first.
HRESULT VariantToView(const VARIANT& argument, LMView** view);

/// The class library's named object name (callers pass "Connection") as its connection class.
/// Raises the failure of either call, with the host's error object, and E_NOINTERFACE when the
/// library has no object of that name; result is replaced.
void GetConnectionClass(LMQClassLibrary* library, const OLECHAR* name, ComPtr<LMConnectionClass>& result);
