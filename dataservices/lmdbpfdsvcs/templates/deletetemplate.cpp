// "RadAzuDiagram::DeleteTemplate": the templates whose ItemNumber is the request's Name are
// found first, then deleted (each takes its ports along; its items stay).
#include "templates/deletetemplate.h"

#include <vector>
#include "attributeaccess.h"
#include "com/enumvariant.h"
#include "dataservicemap.h"
#include "main.h"
#include "requests.h"

namespace {

const SAXSchemaRecord kDeleteTemplateSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"DeleteTemplate", 0},
    {SAXRecordAttributeString, u"Name", 1},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

/// The enumerated item as an object: null for a null pointer (and for no pointer at all);
/// E_POINTER for one that is no object.
ComPtr<LMObject> EnumeratedObject(LMComException& scope, const VARIANT& item)
{
    IUnknown* unknown = item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN ? item.punkVal : nullptr;
    if (!unknown) return nullptr;
    ComPtr<LMObject> object = QueryTo<LMObject>(unknown);
    if (!object) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    }
    return object;
}

/// The templates whose ItemNumber text equals name, with case; a null name equals the empty text.
std::vector<ComPtr<LMObject>> FindTemplates(LMComException& scope, Main& main, const OLECHAR* name)
{
    std::vector<ComPtr<LMObject>> found;
    ComPtr<LMInstanceCollection> instances;
    ThrowIfFailed(scope, lmtemplates::TemplateClass(scope, main)->GetInstances(&instances));
    ComPtr<IUnknown> enumerator;
    if (instances) ThrowIfFailed(scope, instances->GetEnumerator(&enumerator));
    ComPtr<IEnumVARIANT> items = QueryTo<IEnumVARIANT>(enumerator.Get());
    if (!items) return found;
    CComBSTR wanted(name);
    for (;;) {
        CComVariant item;
        if (items->Next(1, &item, nullptr) != S_OK) break;
        ComPtr<LMObject> expansionTemplate = EnumeratedObject(scope, item);
        if (!expansionTemplate) continue;
        CComBSTR itemNumber;
        GetNamedAttributeXMLText(expansionTemplate, u"ItemNumber", LM_CASE_BASE, itemNumber);
        if (VarBstrCmp(itemNumber, wanted, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) found.push_back(expansionTemplate);
    }
    return found;
}

} // namespace

const SAXSchemaRecord* DeleteTemplateSchema::GetSchemaTable()
{
    return kDeleteTemplateSchema;
}

HRESULT PFDSvcs::DeleteTemplate(Main& main, BSTR requestText)
{
    LMTraceScope scope(u"PFDSvcs::DeleteTemplate");
    try {
        DeleteTemplateParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        for (const ComPtr<LMObject>& expansionTemplate : FindTemplates(scope, main, parser.m_handler.m_text.get()))
            ThrowIfFailed(scope, expansionTemplate->Delete());
    }
    LM_CATCH_FRAME(scope)
}
