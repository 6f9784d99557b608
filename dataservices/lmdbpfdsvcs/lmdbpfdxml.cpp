// The diagram XML writer: annotation elements, the attribute copier and the helpers its files share.
#include "lmdbpfdxml.h"

#include <cmath>
#include "com/cocreate.h"
#include "attributeaccess.h"
#include "lmdbpfdutils.h"
#include "lmdbpfdxmlinternal.h"
#include "main.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace lmdbpfdxml {

void Raise(LMComException& scope, const ErrorLocation& where, HRESULT hr, const OLECHAR* message)
{
    // Drops the error object an earlier failure left on the thread, so its description cannot be
    // taken for that of the new failure.
    SetErrorInfo(0, nullptr);
    // The message is an argument of "%ls", so a percent sign in it is shown as it stands and not
    // read as a format.
    if (message) scope.Throw(where, hr, u"%ls", message);
    scope.Throw(where, hr, static_cast<const OLECHAR*>(nullptr));
}

// A failed lookup is raised with the store's HRESULT and does not come back as null, so do not use
// this to test whether an id exists.
ComPtr<LMObject> GetObjectById(LMComException& scope, Main& main, LONG id)
{
    if (!main.m_pObjectStore) Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, main.m_pObjectStore->GetObject(id, &object));
    return object;
}

void SetField(LMComException& scope, ResponseRecord* record, BSTR name, const VARIANT& value)
{
    ThrowIfFailed(scope, record->SetField(name, value));
}

// Wraps the literal in a temporary BSTR for the other overload; it is freed on return and also
// when the call throws.
void SetField(LMComException& scope, ResponseRecord* record, const OLECHAR* literalName, const VARIANT& value)
{
    CComBSTR name(literalName);
    SetField(scope, record, name, value);
}

ComPtr<IXMLDOMDocument2> NewDocument(LMComException& scope)
{
    ComPtr<IXMLDOMDocument2> document;
    ThrowIfFailed(scope, CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document)));
    // Covers a success code that came with no object, so callers may use the result without a null
    // test.
    if (!document) Raise(scope, LM_LOCATION, E_FAIL);
    return document;
}

void SetAttribute(LMComException& scope, IXMLDOMElement* element, BSTR name, const VARIANT& value)
{
    ThrowIfFailed(scope, element->setAttribute(name, value));
}

ULONG DocumentPrivilegeBits(Main& main, LMObject* document)
{
    return main.DocumentPrivileges(document);
}

CComBSTR FilteredCategories(Main& main, LMObject* document)
{
    CComBSTR text;
    main.Filteredcategories(text, document);
    // A null BSTR gives way to an empty one, so callers get a real string also when no categories
    // are set.
    if (text.IsNull()) text = u"";
    return text;
}

} // namespace lmdbpfdxml

// Writes one attribute in the form its value type asks for. Text and real values are read at
// Main's current case; a value of another type writes nothing and raises nothing. A null argument
// or an attribute the object lacks is S_OK, so callers can offer names without testing them first.
HRESULT LMDBPFDXML::AddAttributeToElement(IXMLDOMElement* element, LMObject* object, const OLECHAR* attributeName,
                                          BSTR xmlName, BYTE report)
{
    LMTraceScope scope(u"LMDBPFDXML::AddAttributeToElement", 0, LMCE_MARK_INFO);
    (void)report; // a missing attribute is no failure, reported or not
    try {
        if (!element || !object || !attributeName || !xmlName) return S_OK;
        if (!ObjectHasAttribute(object, attributeName)) return S_OK;
        CComVariant held;
        GetAttributeVariant(object, attributeName, CComVariant(), held);
        ComPtr<LMAttribute> attribute;
        // IDispatch derives from IUnknown, so punkVal can be read for either type. A null pointer
        // or a failed query leaves attribute null, which is raised as E_POINTER below.
        if ((held.vt == VT_DISPATCH || held.vt == VT_UNKNOWN) && held.punkVal)
            held.punkVal->QueryInterface(attribute.ReleaseAndGetAddressOf());
        if (!attribute) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        LONG type = LM_VALUE_NONE;
        ThrowIfFailed(scope, attribute->GetValueType(&type));
        Main& main = *m_pMain;
        if (type == LM_VALUE_TEXT) {
            CComBSTR text;
            GetNamedAttributeXMLText(object, attributeName, main.m_currentCase, text);
            lmdbpfdxml::SetAttribute(scope, element, xmlName, CComVariant(text.IsNull() ? u"" : static_cast<const OLECHAR*>(text)));
        } else if (type == LM_VALUE_REAL) {
            double real = GetRealAttribute(object, attributeName, main.m_currentCase);
            CComBSTR text;
            VariantUtil::FormatForXML(&text, CComVariant(real));
            lmdbpfdxml::SetAttribute(scope, element, xmlName, CComVariant(text));
            if (_wcsicmp(attributeName, u"Scale") == 0 && IsObjectClassMember(object, u"LabelSymbol")) {
                // A label keeps its own scale factor in step with the scale it is drawn with. A
                // label without a factor has nothing to keep in step: writing 0 there on every
                // read would change the plant, and a reader that may not write must still page.
                bool present = false;
                double factor = GetRealAttribute(object, u"LocalScaleFactor", main.m_currentCase, &present);
                if (present && factor != real) {
                    try {
                        SetRealAttribute(object, u"LocalScaleFactor", main.m_currentCase, std::fabs(factor) * real);
                    } catch (const LMComException&) {
                        SetErrorInfo(0, nullptr); // the element is written all the same
                    }
                }
            }
        }
    }
    LM_CATCH_FRAME(scope)
}

// Tests for the attribute first, so one the object lacks answers false just as one unset at the
// current case does. Nothing is caught here: a failure raised by the helpers reaches the caller.
bool LMDBPFDXML::HasCaseValue(LMObject* object, const OLECHAR* attributeName)
{
    if (!ObjectHasAttribute(object, attributeName)) return false;
    ComPtr<LMAttribute> attribute;
    GetAttributeObject(object, attributeName, m_pMain->m_currentCase, attribute);
    return IsAttributeValueSet(attribute);
}
