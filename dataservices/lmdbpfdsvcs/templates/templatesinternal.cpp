// What the template requests share.
#include "templates/templatesinternal.h"

#include "attributeaccess.h"
#include "com/enumvariant.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/valueoperations.h"

namespace lmtemplates {
namespace {

/// The enumerated item as an object: null for a null pointer (and for no pointer at all);
/// E_POINTER for one that is no object.
ComPtr<LMObject> EnumeratedObject(LMComException& scope, const VARIANT& item)
{
    // IDispatch derives from IUnknown and both pointers share one slot of the union, so punkVal
    // reads either type. A VARIANT of another type, VT_EMPTY included, counts as no pointer and is
    // not an error.
    IUnknown* unknown = item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN ? item.punkVal : nullptr;
    if (!unknown) return nullptr;
    ComPtr<LMObject> object = QueryTo<LMObject>(unknown);
    if (!object) {
        // Drops any error object an earlier call left on the thread, so that it is not taken for
        // the description of this failure.
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    }
    return object;
}

} // namespace

void RequireInitialised(LMComException& scope, const void* hostObject)
{
    if (hostObject) return;
    SetErrorInfo(0, nullptr);
    scope.Throw(LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
}

HRESULT StoreText(OwnedWideString& holder, const OLECHAR* text)
{
    LMTraceScope scope(u"StoreText", 0);
    try {
        AssignWString(holder, text);
    }
    LM_CATCH_FRAME(scope)
}

ComPtr<LMClass> TemplateClass(LMComException& scope, Main& main)
{
    ComPtr<LMClass> cls = lmmanagement::FindClass(scope, main, u"ExpansionTemplate");
    if (!cls) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"There is no class named ExpansionTemplate");
    }
    return cls;
}

std::vector<ComPtr<LMObject>> FindTemplates(LMComException& scope, Main& main, const OLECHAR* name)
{
    // Compares the ItemNumber of each instance in turn, so the cost grows with the number of
    // instances. Several instances with the same ItemNumber are all answered; the caller has to
    // choose among them.
    std::vector<ComPtr<LMObject>> found;
    ComPtr<LMInstanceCollection> instances;
    ThrowIfFailed(scope, TemplateClass(scope, main)->GetInstances(&instances));
    ComPtr<IUnknown> enumerator;
    if (instances) ThrowIfFailed(scope, instances->GetEnumerator(&enumerator));
    ComPtr<IEnumVARIANT> items = QueryTo<IEnumVARIANT>(enumerator.Get());
    if (!items) return found;
    CComBSTR wanted(name);
    for (;;) {
        // Declared inside the loop so that each round starts with an empty VARIANT and the item of
        // the round before is released. Next does not clear what its output held.
        CComVariant item;
        // One item is asked for at a time, so S_OK means that item holds it; S_FALSE is the end of
        // the enumeration.
        if (items->Next(1, &item, nullptr) != S_OK) break;
        ComPtr<LMObject> expansionTemplate = EnumeratedObject(scope, item);
        if (!expansionTemplate) continue;
        CComBSTR itemNumber;
        GetNamedAttributeXMLText(expansionTemplate, u"ItemNumber", LM_CASE_BASE, itemNumber);
        // VarBstrCmp takes a null BSTR as the empty text, and the zero flags keep the comparison
        // case-sensitive, under the rules of the user's locale.
        if (VarBstrCmp(itemNumber, wanted, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) found.push_back(expansionTemplate);
    }
    return found;
}

HRESULT TextRequestHandler::OnElementStart(ULONG elementId)
{
    if (elementId != 0) return E_INVALIDARG;
    // Clears a text kept from an earlier element; without this, an element lacking the attribute
    // would seem to carry the old one.
    m_text.reset();
    return S_OK;
}

HRESULT TextRequestHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    if (attributeId != 1) return E_INVALIDARG;
    return StoreText(m_text, value.text);
}

} // namespace lmtemplates
