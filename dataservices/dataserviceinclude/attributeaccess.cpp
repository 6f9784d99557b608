/*
 * Turns COM calls on database objects and attributes into typed C++ reads and writes whose
 * failures surface as LMComException. A named accessor first looks up the attribute object through
 * AttributeOf, then passes it to the matching attribute-level function, which goes through
 * ReadValue or WriteValue. Reads come back as a VARIANT and are converted afterwards, so a failed
 * database call and a failed conversion are raised by different helpers. The error object is state
 * shared by the whole thread: a database failure is raised straight after its call, while errors
 * found here clear it first. GetObjectId stands apart and answers 0 instead of raising.
 */
#include "attributeaccess.h"

#include "dataservicemap.h"
#include "dataserviceutils.h"

namespace {

/// A null object or attribute: E_POINTER, described by the system's message alone.
[[noreturn]] void ThrowNullPointer()
{
    // Drops the thread's current error object, which may be left from an earlier call and would
    // otherwise describe the wrong failure.
    SetErrorInfo(0, nullptr);
    LMComException e;
    e.Throw(E_POINTER, nullptr);
}

// Hands the pointer back so the null test can sit inside the call expression, before the method is
// invoked. T is deduced from a raw pointer, which is why a ComPtr has to be passed as Get().
template <class T>
T* Checked(T* p)
{
    if (!p) ThrowNullPointer();
    return p;
}

/// A failed database call, raised with its HRESULT and error object.
void Check(HRESULT hr)
{
    // Has to follow the failed call directly: the error object belongs to the thread, and another
    // COM call in between could replace it.
    LMComException e;
    ThrowIfFailed(e, hr);
}

/// A value that cannot be converted: the conversion's HRESULT with the accessor's message.
[[noreturn]] void ThrowConversion(HRESULT hr, const OLECHAR* message)
{
    SetErrorInfo(0, nullptr);
    LMComException e;
    // A success code such as S_FALSE would make the exception look like no failure, so it is
    // replaced by DISP_E_TYPEMISMATCH.
    e.Throw(LM_LOCATION, FAILED(hr) ? hr : DISP_E_TYPEMISMATCH, u"%ls", message);
}

// Index 0 becomes the number 0, not an empty VARIANT; callers that mean the default value pass
// CComVariant() instead.
CComVariant IndexOf(LONG index)
{
    return CComVariant(index);
}

/// The value at an index VARIANT (empty: the default value); the second index is always empty.
CComVariant ReadValue(LMAttribute* attribute, const VARIANT& index)
{
    // Both start as VT_EMPTY: one receives the result, the other stands for the second index.
    CComVariant value, none;
    Check(Checked(attribute)->GetValue(index, none, &value));
    return value;
}

// The VARIANT type the database receives is settled by the caller's CComVariant constructor;
// nothing is converted here.
void WriteValue(LMAttribute* attribute, const VARIANT& index, const VARIANT& value)
{
    CComVariant none;
    Check(Checked(attribute)->PutValue(index, none, value));
}

/// Reads and converts: absent gives the zero value with present cleared.
template <class V, class Convert>
V ReadConverted(LMAttribute* attribute, const VARIANT& index, bool* present, Convert convert, const OLECHAR* message)
{
    // Cleared before the read, so the flag is also false when the read or the conversion raises;
    // it turns true only after a conversion has succeeded.
    if (present) *present = false;
    CComVariant value = ReadValue(attribute, index);
    if (!VariantUtil::HasValue(value)) return V{};
    V result{};
    if (HRESULT hr = convert(value, &result); FAILED(hr)) ThrowConversion(hr, message);
    if (present) *present = true;
    return result;
}

// Values held by reference go to VariantUtil, others through VariantChangeType, where text such as
// "42" becomes 42. The conversion writes to a second VARIANT, leaving the source as it was, and
// *out is set only on success.
HRESULT ToInteger(const VARIANT& value, LONG* out)
{
    if (value.vt & VT_BYREF) return VariantUtil::GetInteger(value, out, true);
    CComVariant converted;
    HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
    if (SUCCEEDED(hr)) *out = converted.lVal;
    return hr;
}

// Gives the library conversion the shape ReadConverted calls: VARIANT in, pointer out, HRESULT
// back.
HRESULT ToReal(const VARIANT& value, double* out)
{
    return VariantUtil::GetReal(value, out, true);
}

HRESULT ToBoolean(const VARIANT& value, bool* out)
{
    return VariantUtil::GetBoolean(value, out, true);
}

// Shared by the object reads, the view read and the attribute lookup, so a value of the wrong type
// is reported in the same words by each.
constexpr const OLECHAR* kNotAnObject = u"Cannot coerce attribute value into an object";

// Has no HasValue test of its own: an absent value goes to VariantToObject like any other, and
// that call decides how it comes out.
ComPtr<LMObject> ReadObject(LMAttribute* attribute, const VARIANT& index)
{
    CComVariant value = ReadValue(attribute, index);
    ComPtr<LMObject> object;
    if (HRESULT hr = VariantToObject(value, object.ReleaseAndGetAddressOf()); FAILED(hr))
        ThrowConversion(hr, kNotAnObject);
    return object;
}

CComBSTR ReadXMLText(LMAttribute* attribute, const VARIANT& index)
{
    CComVariant value = ReadValue(attribute, index);
    CComBSTR text;
    if (!VariantUtil::HasValue(value)) {
        text = u"";
        return text;
    }
    // The exact comparison leaves out VT_BYREF strings, which the VARIANT does not own and so
    // cannot give away; these and null strings are formatted below.
    if (value.vt == VT_BSTR && value.bstrVal) {
        // Text is its own XML form: the value read is handed on instead of copied once more.
        text.Attach(value.bstrVal);
        // The string now belongs to text. Without this, the destructor of value would free it a
        // second time.
        value.vt = VT_EMPTY;
        return text;
    }
    VariantUtil::FormatForXML(&text, value);
    return text;
}

/// The attribute object for a qualifier VARIANT; a class without the attribute raises E_FAIL.
ComPtr<LMAttribute> AttributeOf(LMObject* object, const OLECHAR* name, const VARIANT& qualifier)
{
    // Keeps the attribute's interface alive until QueryInterface below has taken a reference of
    // its own.
    CComVariant held;
    GetAttributeVariant(object, name, qualifier, held);
    ComPtr<LMAttribute> attribute;
    if (VariantUtil::HasValue(held)) {
        // A plain VARIANT that is never cleared here: it serves as a borrowed look into held and
        // must not outlive it.
        VARIANT view;
        Check(com_detail::ReadThrough(&held, &view));
        if (view.vt != VT_DISPATCH && view.vt != VT_UNKNOWN) ThrowConversion(DISP_E_TYPEMISMATCH, kNotAnObject);
        // punkVal serves VT_DISPATCH as well, because IDispatch derives from IUnknown and both
        // pointers share the union's storage.
        Check(view.punkVal->QueryInterface(attribute.ReleaseAndGetAddressOf()));
    }
    // A lookup that succeeds but yields no value ends here, so callers never receive a null
    // attribute from this function.
    if (!attribute) {
        SetErrorInfo(0, nullptr);
        LMComException e;
        // A null name is printed as empty text, since %ls must not be given a null pointer.
        e.Throw(LM_LOCATION, E_FAIL, u"Attribute %ls not found", name ? name : u"");
    }
    return attribute;
}

// Qualifier 0 is sent as the number 0. To look up without a qualifier, call the VARIANT overload
// with an empty CComVariant.
ComPtr<LMAttribute> AttributeOf(LMObject* object, const OLECHAR* name, LONG qualifier)
{
    return AttributeOf(object, name, CComVariant(qualifier));
}

} // namespace

LONG GetAttributeIntegerAt(LMAttribute* attribute, LONG index, bool* present)
{
    return ReadConverted<LONG>(attribute, IndexOf(index), present, ToInteger, u"Cannot coerce attribute to an integer");
}

LONG GetAttributeInteger(LMAttribute* attribute, bool* present)
{
    return ReadConverted<LONG>(attribute, CComVariant(), present, ToInteger, u"Cannot coerce attribute to an integer");
}

double GetAttributeRealAt(LMAttribute* attribute, LONG index, bool* present)
{
    return ReadConverted<double>(attribute, IndexOf(index), present, ToReal, u"Cannot coerce attribute to a Real");
}

double GetAttributeReal(LMAttribute* attribute, bool* present)
{
    return ReadConverted<double>(attribute, CComVariant(), present, ToReal, u"Cannot coerce attribute to a real");
}

bool GetAttributeBoolean(LMAttribute* attribute, bool* present)
{
    return ReadConverted<bool>(attribute, CComVariant(), present, ToBoolean, u"Cannot coerce attribute to a Boolean");
}

// The caller's pointer is replaced only after the read has succeeded; if it raises, object keeps
// what it held. GetAttributeViewAt differs and resets its result first.
void GetAttributeObjectAt(LMAttribute* attribute, LONG index, ComPtr<LMObject>& object)
{
    object = ReadObject(attribute, IndexOf(index));
}

ComPtr<LMObject> GetAttributeObjectAtPtr(LMAttribute* attribute, LONG index)
{
    return ReadObject(attribute, IndexOf(index));
}

void GetAttributeValueObject(LMAttribute* attribute, ComPtr<LMObject>& object)
{
    object = ReadObject(attribute, CComVariant());
}

void GetAttributeViewAt(LMAttribute* attribute, LONG index, ComPtr<LMView>& view)
{
    // Reset up front, so view is null both when the value is absent and when a later step raises.
    view.Reset();
    CComVariant value = ReadValue(attribute, IndexOf(index));
    if (!VariantUtil::HasValue(value)) return;
    VARIANT item;
    // The type test and QueryInterface run only if this succeeds, so the single FAILED test below
    // covers a failed read-through, a wrong type and an object without the view interface.
    HRESULT hr = com_detail::ReadThrough(&value, &item);
    if (SUCCEEDED(hr))
        hr = (item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN)
                 ? item.punkVal->QueryInterface(view.ReleaseAndGetAddressOf())
                 : DISP_E_TYPEMISMATCH;
    if (FAILED(hr)) ThrowConversion(hr, kNotAnObject);
}

void GetAttributeXMLTextAt(LMAttribute* attribute, LONG index, CComBSTR& text)
{
    text = ReadXMLText(attribute, IndexOf(index));
}

CComBSTR GetAttributeXMLTextAtBSTR(LMAttribute* attribute, LONG index)
{
    return ReadXMLText(attribute, IndexOf(index));
}

void GetAttributeXMLText(LMAttribute* attribute, CComBSTR& text)
{
    text = ReadXMLText(attribute, CComVariant());
}

CComBSTR GetAttributeXMLTextBSTR(LMAttribute* attribute)
{
    return ReadXMLText(attribute, CComVariant());
}

void SetAttributeIntegerAt(LMAttribute* attribute, LONG index, LONG value)
{
    WriteValue(attribute, IndexOf(index), CComVariant(value));
}

// The cast picks the IDispatch constructor of CComVariant, so the object travels as VT_DISPATCH.
void SetAttributeObjectAt(LMAttribute* attribute, LONG index, LMObject* object)
{
    WriteValue(attribute, IndexOf(index), CComVariant(static_cast<IDispatch*>(object)));
}

// CComVariant copies the text into a BSTR of its own, so the caller's buffer need only last for
// this call.
void PutAttributeValueString(LMAttribute* attribute, const OLECHAR* value)
{
    WriteValue(attribute, CComVariant(), CComVariant(value));
}

void PutAttributeValueIndexedString(LMAttribute* attribute, LONG index, const OLECHAR* value)
{
    WriteValue(attribute, IndexOf(index), CComVariant(value));
}

void PutAttributeValueIndexedReal(LMAttribute* attribute, LONG index, double value)
{
    WriteValue(attribute, IndexOf(index), CComVariant(value));
}

void PutAttributeValueObject(LMAttribute* attribute, LMObject* value)
{
    // The object-value put: a single value becomes the object, a list loses it.
    Check(Checked(attribute)->PutObjectValue(CComVariant(static_cast<IDispatch*>(value)), CComVariant()));
}

// The bool constructor stores VT_BOOL, where true is VARIANT_TRUE (-1) and not 1.
void PutAttributeValueBool(LMAttribute* attribute, bool value)
{
    WriteValue(attribute, CComVariant(), CComVariant(value));
}

void UnsetAttributeValue(LMAttribute* attribute, LONG index)
{
    // Index 0 gives an empty VARIANT and 3 gives the number 3. The indexed setters make no such
    // exception and would send 0 as a number.
    Check(Checked(attribute)->UnsetValue(index == 0 ? CComVariant() : IndexOf(index)));
}

LONG GetAttributeValueCount(LMAttribute* attribute)
{
    LONG count = 0;
    Check(Checked(attribute)->GetValueCount(&count));
    return count;
}

void GetAttributeObjectItem(LMAttribute* attribute, const OLECHAR* key, ComPtr<LMObject>& object)
{
    CComVariant value, none;
    // A null key is sent as an empty VARIANT, not as a string.
    Check(Checked(attribute)->GetItem(key ? CComVariant(key) : CComVariant(), none, &value));
    CoerceToObject(object, value, nullptr);
}

void AddObjectToAttribute(LMAttribute* attribute, LMObject* object)
{
    // The call hands back a VARIANT nobody needs; it is still received so that its destructor
    // releases whatever it holds.
    CComVariant value(static_cast<IDispatch*>(object)), flag(true), none, unused;
    Check(Checked(attribute)->AddObjectValue(value, flag, none, &unused));
}

void GetAttributeVariant(LMObject* object, const OLECHAR* name, const VARIANT& qualifier, CComVariant& attribute)
{
    // The call below writes over the VARIANT without freeing it, so an interface left inside would
    // leak. The qualifier must therefore not be the same VARIANT as attribute, or it would be
    // emptied before use.
    attribute.Clear();
    CInBSTR text(name); // read only: no heap copy of the name for each of the many lookups
    Check(Checked(object)->GetAttribute(text, qualifier, &attribute));
}

void GetAttributeObject(LMObject* object, const OLECHAR* name, LONG qualifier, ComPtr<LMAttribute>& attribute)
{
    attribute = AttributeOf(object, name, qualifier);
}

void GetAttributeObject(LMObject* object, const OLECHAR* name, ComPtr<LMAttribute>& attribute)
{
    attribute = AttributeOf(object, name, CComVariant());
}

void GetAttributeObject(LMObject* object, const OLECHAR* name, const VARIANT& qualifier, ComPtr<LMAttribute>& attribute)
{
    attribute = AttributeOf(object, name, qualifier);
}

LONG GetAttributeObjectWithCount(LMObject* object, const OLECHAR* name, LONG qualifier, ComPtr<LMAttribute>& attribute)
{
    // Assigned before the count is read: if counting raises, the caller already holds the new
    // attribute.
    attribute = AttributeOf(object, name, qualifier);
    return GetAttributeValueCount(attribute);
}

// The temporary ComPtr from AttributeOf lives until the whole expression ends, so the raw pointer
// stays valid during the read. If the lookup itself raises, GetAttributeInteger never runs and
// *present is not written.
LONG GetIntegerAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, bool* present)
{
    return GetAttributeInteger(AttributeOf(object, name, qualifier), present);
}

double GetRealAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, bool* present)
{
    return GetAttributeReal(AttributeOf(object, name, qualifier), present);
}

void GetObjectAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, ComPtr<LMObject>& value)
{
    GetAttributeValueObject(AttributeOf(object, name, qualifier), value);
}

void GetNamedAttributeXMLText(LMObject* object, const OLECHAR* name, LONG qualifier, CComBSTR& text)
{
    GetAttributeXMLText(AttributeOf(object, name, qualifier), text);
}

void GetCheckedObjectAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, ComPtr<LMObject>& value)
{
    CComVariant stored = ReadValue(AttributeOf(object, name, qualifier), CComVariant());
    VARTYPE type = VariantUtil::CanonicalType(stored);
    // VT_NULL passes so that a missing value is no error. The test relies on CanonicalType
    // answering VT_UNKNOWN for an object, although objects are written here as VT_DISPATCH.
    if (type != VT_NULL && type != VT_UNKNOWN) {
        SetErrorInfo(0, nullptr);
        LMComException e;
        e.Throw(LM_LOCATION, E_FAIL, u"Attribute %ls is not an object attribute", name ? name : u"");
    }
    CoerceToObject(value, stored, nullptr);
}

void SetIntegerAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, LONG value)
{
    WriteValue(AttributeOf(object, name, qualifier), CComVariant(), CComVariant(value));
}

void SetRealAttribute(LMObject* object, const OLECHAR* name, LONG qualifier, double value)
{
    WriteValue(AttributeOf(object, name, qualifier), CComVariant(), CComVariant(value));
}

// Looks the attribute up without a qualifier, unlike the integer and real setters, which take one.
void SetObjectAttribute(LMObject* object, const OLECHAR* name, LMObject* value)
{
    WriteValue(AttributeOf(object, name, CComVariant()), CComVariant(), CComVariant(static_cast<IDispatch*>(value)));
}

// Tests the pointer and the HRESULT by hand instead of using Checked and Check: an exception
// leaving a noexcept function would end the program.
LONG GetObjectId(LMObject* object) noexcept
{
    LONG id = 0;
    if (!object || FAILED(object->GetId(&id))) return 0;
    return id;
}

CComBSTR GetObjectName(LMObject* object)
{
    CComBSTR name;
    // Left empty, so GetName sees a flag that was not given, which is distinct from the false the
    // other overload can send.
    CComVariant flag;
    Check(Checked(object)->GetName(flag, &name));
    return name;
}

CComBSTR GetObjectName(LMObject* object, bool flag)
{
    CComBSTR name;
    Check(Checked(object)->GetName(CComVariant(flag), &name));
    return name;
}

ComPtr<LMObject> GetObjectFrame(LMObject* object)
{
    ComPtr<LMObject> frame;
    Check(Checked(object)->GetFrame(&frame));
    return frame;
}

ComPtr<LMClass> GetObjectClass(LMObject* object)
{
    ComPtr<LMClass> cls;
    Check(Checked(object)->GetClass(&cls));
    return cls;
}

CComBSTR GetClassName(LMClass* cls)
{
    CComBSTR name;
    Check(Checked(cls)->GetName(&name));
    return name;
}

CComBSTR GetClassDisplayName(LMClass* cls)
{
    CComBSTR name;
    Check(Checked(cls)->GetDisplayName(&name));
    return name;
}

bool IsObjectClassMember(LMObject* object, const OLECHAR* className)
{
    VARIANT_BOOL member = VARIANT_FALSE;
    CInBSTR name(className); // lent for the call: no heap copy of the class name per test
    Check(Checked(object)->IsMemberOf(InBstrVariant(name), &member));
    // Compared with VARIANT_FALSE, so any nonzero answer counts as true, not just VARIANT_TRUE.
    return member != VARIANT_FALSE;
}

// Asks the object's class, so a missing attribute answers false where GetAttributeObject would
// raise.
bool ObjectHasAttribute(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMClass> cls = GetObjectClass(object);
    VARIANT_BOOL has = VARIANT_FALSE;
    CInBSTR text(name);
    Check(Checked(cls.Get())->HasAttribute(text, &has));
    return has != VARIANT_FALSE;
}

// Stricter than GetAttributeViewAt: a null object is a failure here. A wrong type or a null object
// raises E_FAIL, while a failed QueryInterface keeps its own HRESULT.
ComPtr<LMView> CoerceToLMView(const VARIANT& value)
{
    VARIANT item;
    ComPtr<LMView> view;
    HRESULT hr = com_detail::ReadThrough(&value, &item);
    if (SUCCEEDED(hr))
        hr = (item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal
                 ? item.punkVal->QueryInterface(view.ReleaseAndGetAddressOf())
                 : E_FAIL;
    if (FAILED(hr)) {
        SetErrorInfo(0, nullptr);
        LMComException e;
        e.Throw(LM_LOCATION, hr, u"Unable to coerce argument to an LMView");
    }
    return view;
}

ComPtr<LMClass> GetViewClass(LMView* view)
{
    ComPtr<LMClass> cls;
    Check(Checked(view)->GetClass(&cls));
    return cls;
}

void GetDatasheetPageList(LMObject* datasheet, LONG status, ComPtr<LMAttribute>& attribute)
{
    static constexpr const OLECHAR* kLists[] = {u"CurrentPages", u"SubmittedPages", u"CheckedPages", u"IssuedPages"};
    attribute.Reset();
    // Has to precede the table access below: status counts from 1 and the table from 0, so status
    // 3 reads kLists[2], "CheckedPages".
    if (status < 1 || status > 4) {
        SetErrorInfo(0, nullptr);
        LMComException e;
        e.Throw(LM_LOCATION, E_INVALIDARG, u"Invalid status");
    }
    attribute = AttributeOf(datasheet, kLists[status - 1], CComVariant());
}

void ComErrorDescription(const _com_error& error, CComBSTR& description)
{
    description = error.Description();
    if (description.Length() == 0) {
        ComPtr<IErrorInfo> current;
        // GetErrorInfo answers S_FALSE, also a success code, when there is no error object, hence
        // the comparison with S_OK.
        if (GetErrorInfo(0, &current) == S_OK && current) {
            // GetErrorInfo takes the error object off the thread; it is put back so that a later
            // handler can still read it.
            SetErrorInfo(0, current);
            // Even zero-length text may own an allocation, which the out parameter below would
            // overwrite and leak.
            description.Empty();
            current->GetDescription(&description);
        }
    }
    // The last resort applies to failures only: a success code without a description leaves the
    // text empty.
    if (description.Length() == 0 && FAILED(error.Error())) description = FormatSystemMessage(error.Error());
}

CComBSTR GetComErrorDescription(const _com_error& error)
{
    CComBSTR description;
    ComErrorDescription(error, description);
    return description;
}
