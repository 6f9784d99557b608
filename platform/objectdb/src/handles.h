#pragma once
// Handles: the COM objects that stand for objects, attributes, classes and triggers. Each one
// holds an id (or class) and the store; the record is looked up on every call, so a handle to
// a deleted object answers LM_E_NOOBJECT.

#include <memory>
#include "com/enumvariant.h"
#include "com/errorinfo.h"
#include "com/objectbase.h"
#include "objectdb/objectdb.h"
#include "objectdb/store.h"

namespace objectdb {

/// Sets the thread's error object and answers hr.
HRESULT Fail(HRESULT hr, std::u16string_view description);
/// S_OK for a value a plant file can keep; else DISP_E_TYPEMISMATCH with an error object naming
/// the object, `what` (the attribute or entry) and the value's type. A value the file cannot keep
/// is refused at the write: taken in, it would fail every later save of the session.
HRESULT Keepable(ObjectId id, std::u16string_view what, const VARIANT& value);
/// LM_E_NOOBJECT with its description.
HRESULT NoObject();
/// A new object of the class in *object; E_OUTOFMEMORY with an error object once no id is left.
HRESULT NewObject(const std::shared_ptr<Store>& store, const ClassDef& cls, LMObject** object);

/// Marker qualifier: the handle was asked with an empty qualifier.
inline constexpr LONG kEmptyQualifier = INT32_MIN;
/// The qualifier VARIANT as a case (LM_CASE_BASE for empty, -1 or anything not an integer).
LONG CaseOf(const VARIANT& qualifier, LONG* raw = nullptr);
/// The 1-based index of an index VARIANT: empty (or 0) gives 1; -1 for an unusable one.
LONG IndexOf(const VARIANT& index);
/// The object id of a VT_DISPATCH / VT_UNKNOWN VARIANT holding an LMObject; 0 for none.
ObjectId ObjectIdOf(const VARIANT& v);

ComPtr<LMObject> MakeObjectHandle(std::shared_ptr<Store> store, ObjectId id);
ComPtr<LMAttribute> MakeAttributeHandle(std::shared_ptr<Store> store, ObjectId id, LONG slot, LONG rawQualifier);
ComPtr<LMClass> MakeClassHandle(std::shared_ptr<Store> store, const ClassDef* cls);
ComPtr<LMAttributeDefinition> MakeDefinitionHandle(std::shared_ptr<Store> store, const AttributeDef* def);
ComPtr<LMQTrigger> MakeTriggerHandle(std::shared_ptr<Store> store, ObjectId owner, std::u16string name);
ComPtr<LMPropertyBag> MakeBagHandle(std::shared_ptr<Store> store, ObjectId id);

/// IDispatch answered minimally: no type information, nothing invocable by name.
using ::DispatchStub;

/// Hands a new BSTR copy of the text to *out (E_POINTER for null).
HRESULT OutText(std::u16string_view text, BSTR* out);
/// A one-dimensional VARIANT array (lower bound 0) of the values; null for none.
SAFEARRAY* VariantVector(const std::vector<CComVariant>& values, LONG lowerBound = 0);

} // namespace objectdb
