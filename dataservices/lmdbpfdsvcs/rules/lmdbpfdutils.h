#pragma once
/// Object-model helpers of the diagram rules (the rules themselves are members of Main, in
/// main.h): walking object lists, testing value slots, following single object values, and
/// the two drawing-connector helpers that are not members. Every helper raises LMComException
/// on a failed database call, with that call's HRESULT and error object, unless it says
/// otherwise.

#include "com/safearray.h"
#include "com/variant.h"
#include "containers.h"
#include "objectdb/objectdb.h"

class Main;

/// Diagram schematic status: the code of a review state, and of the frame that holds it.
enum SchematicStatus : LONG {
    SchematicNone = 0,      ///< no frame at all (only Main::GetDiagramStatus answers it)
    SchematicCurrent = 1,
    SchematicSubmitted = 2,
    SchematicChecked = 3,
    SchematicIssued = 4,
};

/// Fills objects with the object values of the attribute (read with no qualifier), index 1 to
/// its count; a slot without a value gives null, which skipEmpty leaves out. A value that is
/// not an object raises "Cannot coerce attribute value into an object". The array is a
/// snapshot: callers that delete or detach while walking it never skip an element.
void GetObjectListAttribute(PointerArray<LMObject>& objects, LMObject* object, const OLECHAR* name, bool skipEmpty);
/// As GetObjectListAttribute, read with the given qualifier.
void GetObjectListAttributeQualified(PointerArray<LMObject>& objects, LMObject* object, const OLECHAR* name,
                                     const VARIANT& qualifier, bool skipEmpty);

/// Whether a value is set at the 1-based index (IsValueSet with VT_I4); E_POINTER for null.
bool IsAttributeValueSetAt(LMAttribute* attribute, LONG index);
/// Whether the attribute's default value is set (IsValueSet with an empty index).
bool IsAttributeValueSet(LMAttribute* attribute);

/// The attribute object for the qualifier, or null when the object's class has no attribute of
/// that name. E_POINTER for a null object.
ComPtr<LMAttribute> FindObjectAttribute(LMObject* object, const OLECHAR* name, const VARIANT& qualifier);
/// The object the attribute holds as its default value; null when it holds none or the class
/// has no such attribute. E_POINTER for a null object.
ComPtr<LMObject> GetHeldObject(LMObject* object, const OLECHAR* name, const VARIANT& qualifier = CComVariant());
/// GetHeldObject at the base case (qualifier -1): the value as stored, not a case's.
ComPtr<LMObject> HeldObject(LMObject* object, const OLECHAR* name);
/// Whether any value of the attribute is set (none when the class lacks it).
bool HoldsValue(LMObject* object, const OLECHAR* name);
/// The first object value of a list attribute (read without a qualifier), or null when the list is empty or
/// the class has no such list.
ComPtr<LMObject> FirstListed(LMObject* object, const OLECHAR* name);
/// A real as stored at the base case; 0 when unset, when the class has no such attribute, or for
/// no object.
double StoredReal(LMObject* object, const OLECHAR* name);
/// Whether two handles name the same database object: the same pointer, or the same id. The
/// database may hand out a new handle for every read, so pointers alone do not tell.
bool IsSameObject(LMObject* a, LMObject* b) noexcept;

/// The value, when it is a finite number, for storing as the named coordinate, size, angle or
/// scale (of the object with the id, when above 0); otherwise raises E_INVALIDARG naming the
/// value and what it is. A stored inf or NaN would be paged as "inf" or "nan", which no reader
/// takes back, and would spread to every value computed from it. Callers check each value
/// before they write the first, or leave the rest to the request's transaction.
double FiniteReal(double value, const OLECHAR* name, LONG objectId = 0);

/// Reads element indices of a SAFEARRAY whose elements are of type vt (VT_I2, VT_I4, VT_R4,
/// VT_R8, VT_BSTR, VT_DISPATCH, VT_BOOL, VT_UNKNOWN or VT_VARIANT) into *value. Another type,
/// or one that is not the array's own element type, gives E_INVALIDARG; on any failure *value
/// is VT_ERROR holding the HRESULT, which is answered. *value is overwritten, not cleared.
HRESULT SafeArrayElementToVariant(SAFEARRAY* array, VARTYPE vt, const LONG* indices, VARIANT* value);

namespace LMDBPFDSvcs {
/// The name of the connector attribute ("Start" or "End") that holds the drawing connector's
/// ConnectorFeature; null when it has no feature or the feature no owner.
CComBSTR GetDrawingConnectorEnd(LMObject* drawingConnector);
/// The object of the id, when the store holds one; null for any other id, below 1 included:
/// what a request does with it says why. Nothing is raised.
ComPtr<LMObject> ObjectWithId(Main& main, LONG id);

/// The element of the current schematic that the element of a submitted, checked or issued
/// copy was copied from (its PreviousId); null when PreviousId is unset or not above 0, and
/// when that element has been deleted since (the store has no object of the id): such a copy
/// shows nothing. Any other failure of the store is raised.
ComPtr<LMObject> GetRepresentsFromCurrentSchematic(Main& main, LMObject* object);
} // namespace LMDBPFDSvcs
