#pragma once
/// Typed attribute accessors: the one family through which rules, readers and writers read and
/// write object-database attributes. An attribute object (LMAttribute) holds the values of one
/// attribute of one object; the ...At forms address a 1-based value index, the others the
/// attribute's default value. Every accessor raises LMComException on failure: a null object
/// or attribute with E_POINTER, a failed database call with its own HRESULT and error object,
/// a value that cannot be converted with the conversion's HRESULT and the accessor's message.
/// An absent value (VariantUtil::HasValue false) is no error: getters answer 0, false, null or
/// empty text and clear the present flag.

#include "com/comerror.h"
#include "com/variant.h"
#include "objectdb/objectdb.h"

// ---- Values of an attribute object

LONG GetAttributeIntegerAt(LMAttribute* attribute, LONG index, bool* present = nullptr);
LONG GetAttributeInteger(LMAttribute* attribute, bool* present = nullptr);
double GetAttributeRealAt(LMAttribute* attribute, LONG index, bool* present = nullptr);
double GetAttributeReal(LMAttribute* attribute, bool* present = nullptr);
bool GetAttributeBoolean(LMAttribute* attribute, bool* present = nullptr);
/// The object value at index (null when absent).
void GetAttributeObjectAt(LMAttribute* attribute, LONG index, ComPtr<LMObject>& object);
ComPtr<LMObject> GetAttributeObjectAtPtr(LMAttribute* attribute, LONG index);
void GetAttributeValueObject(LMAttribute* attribute, ComPtr<LMObject>& object);
/// The view interface of the object value at index (null when absent).
void GetAttributeViewAt(LMAttribute* attribute, LONG index, ComPtr<LMView>& view);
/// The value as XML text (VariantUtil::FormatForXML); empty text when absent.
void GetAttributeXMLTextAt(LMAttribute* attribute, LONG index, CComBSTR& text);
CComBSTR GetAttributeXMLTextAtBSTR(LMAttribute* attribute, LONG index);
void GetAttributeXMLText(LMAttribute* attribute, CComBSTR& text);
CComBSTR GetAttributeXMLTextBSTR(LMAttribute* attribute);

void SetAttributeIntegerAt(LMAttribute* attribute, LONG index, LONG value);
/// Puts the object (VT_DISPATCH) at the 1-based index of a many-valued object attribute.
void SetAttributeObjectAt(LMAttribute* attribute, LONG index, LMObject* object);
void PutAttributeValueString(LMAttribute* attribute, const OLECHAR* value);
void PutAttributeValueIndexedString(LMAttribute* attribute, LONG index, const OLECHAR* value);
void PutAttributeValueIndexedReal(LMAttribute* attribute, LONG index, double value);
/// The object-value put (no index): a single-valued attribute holds the object afterwards, a
/// many-valued one no longer lists it.
void PutAttributeValueObject(LMAttribute* attribute, LMObject* value);
void PutAttributeValueBool(LMAttribute* attribute, bool value);
/// Clears the value at index; index 0 addresses the default value (an empty index).
void UnsetAttributeValue(LMAttribute* attribute, LONG index);
/// The number of values (holes included); callers walk 1..count.
LONG GetAttributeValueCount(LMAttribute* attribute);
/// The object stored under a key (null key: the first value), coerced to an object.
void GetAttributeObjectItem(LMAttribute* attribute, const OLECHAR* key, ComPtr<LMObject>& object);
/// Appends an object to a many-valued object attribute (sets it on a single-valued one).
void AddObjectToAttribute(LMAttribute* attribute, LMObject* object);

// ---- Attribute objects and values of an object

/// The attribute as the database hands it out (VT_DISPATCH; VT_EMPTY when the class lacks it).
void GetAttributeVariant(LMObject* object, const OLECHAR* name, const VARIANT& qualifier, CComVariant& attribute);
/// The attribute object for the qualifier (VT_I4), for none, or for a qualifier VARIANT.
/// Raises E_FAIL "Attribute %ls not found" when the class has no attribute of that name.
void GetAttributeObject(LMObject* object, const OLECHAR* name, LONG qualifier, ComPtr<LMAttribute>& attribute);
void GetAttributeObject(LMObject* object, const OLECHAR* name, ComPtr<LMAttribute>& attribute);
void GetAttributeObject(LMObject* object, const OLECHAR* name, const VARIANT& qualifier,
                        ComPtr<LMAttribute>& attribute);
/// GetAttributeObject, then its value count.
LONG GetAttributeObjectWithCount(LMObject* object, const OLECHAR* name, LONG qualifier, ComPtr<LMAttribute>& attribute);

LONG GetIntegerAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, bool* present = nullptr);
double GetRealAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, bool* present = nullptr);
void GetObjectAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, ComPtr<LMObject>& value);
void GetNamedAttributeXMLText(LMObject* object, const OLECHAR* name, LONG qualifier, CComBSTR& text);
/// An object-valued attribute's value; a value that is not an object raises E_FAIL "Attribute
/// %ls is not an object attribute"; an integer is not looked up (CoerceToObject without a store).
void GetCheckedObjectAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, ComPtr<LMObject>& value);
void SetIntegerAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, LONG value);
void SetRealAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, double value);
void SetObjectAttribute(LMObject* object, const OLECHAR* name, LMObject* value);

// ---- Objects, classes and views

/// The object's id; 0 for a null object or a failed call (never raises).
LONG GetObjectId(LMObject* object) noexcept;
CComBSTR GetObjectName(LMObject* object);
/// LMObject::GetName with the flag as VT_BOOL (the rules that pass one).
CComBSTR GetObjectName(LMObject* object, bool flag);
/// The owning frame (null when the object has none).
ComPtr<LMObject> GetObjectFrame(LMObject* object);
ComPtr<LMClass> GetObjectClass(LMObject* object);
CComBSTR GetClassName(LMClass* cls);
CComBSTR GetClassDisplayName(LMClass* cls);
/// Whether the object's class is the named class or derives from it.
bool IsObjectClassMember(LMObject* object, const OLECHAR* className);
bool ObjectHasAttribute(LMObject* object, const OLECHAR* name);
/// The view interface of the VARIANT's object; E_FAIL "Unable to coerce argument to an LMView".
ComPtr<LMView> CoerceToLMView(const VARIANT& value);
ComPtr<LMClass> GetViewClass(LMView* view);
/// A datasheet's page-list attribute for a schematic status, read with no qualifier: 1
/// "CurrentPages", 2 "SubmittedPages", 3 "CheckedPages", 4 "IssuedPages"; another status raises
/// E_INVALIDARG "Invalid status".
void GetDatasheetPageList(LMObject* datasheet, LONG status, ComPtr<LMAttribute>& attribute);

// ---- Failed OLE Automation calls

/// The description of the failure's error object, else of the thread's, else (for a failure)
/// the system's message of its HRESULT.
void ComErrorDescription(const _com_error& error, CComBSTR& description);
CComBSTR GetComErrorDescription(const _com_error& error);
