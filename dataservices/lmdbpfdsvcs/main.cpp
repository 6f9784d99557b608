/*
 * Sets up the service's main object, routes the host's database events to their handlers, and
 * answers two listings: the instance ids of a class and the names of the drawing templates.
 * FinalConstruct must succeed before names are read from the table, and the instance listing needs
 * the class library taken from the host context at initialisation. Inside, failures travel as
 * exceptions; OnEvent and ListDrawingTemplates catch them at their end, while GetAllInstanceIds
 * lets them through to its caller.
 */
#include "main.h"

#include <algorithm>
#include <vector>

#include "com/enumvariant.h"
#include "events/queuedmodifyevents.h"
#include "privileges/writejudge.h"
#include "templates/listdrawingtemplates.h"
#include "variantutil.h"

// The list macro is expanded with a picker that keeps the text and drops the identifier, so the
// texts stand in list order. Main::Name indexes by the MainName value, so the enumeration and this
// table must keep the same order.
const OLECHAR* const kMainNameTexts[kMainNameCount] = {
#define LM_MAIN_NAME_TEXT(identifier, text) text,
    LM_MAIN_NAMES(LM_MAIN_NAME_TEXT)
#undef LM_MAIN_NAME_TEXT
};

namespace {

/// The attribute an attribute event names, from the event information the host passes.
ComPtr<LMAttribute> ChangedAttribute(LMComException& scope, const VARIANT& eventInfo)
{
    VARIANT view;
    ComPtr<ILMQEventInfo> info;
    if (SUCCEEDED(com_detail::ReadThrough(&eventInfo, &view)) && (view.vt == VT_UNKNOWN || view.vt == VT_DISPATCH) &&
        view.punkVal)
        view.punkVal->QueryInterface(info.ReleaseAndGetAddressOf());
    // Reached for a variant of another type, a null pointer and an object without the interface
    // alike. The error object is cleared so that the message below is the one reported.
    if (!info) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Could not get expected event interface");
    }
    ComPtr<LMAttribute> attribute;
    ThrowIfFailed(scope, info->GetChangedAttribute(&attribute));
    return attribute;
}

/// Whether the attribute is named exactly "SheetSize".
bool IsSheetSize(LMAttribute* attribute)
{
    CComBSTR name;
    // An attribute whose name cannot be read counts as some other attribute, so event code 3 then
    // does nothing instead of failing.
    if (!attribute || FAILED(attribute->GetName(&name))) return false;
    CComBSTR sheetSize(u"SheetSize");
    return VarBstrCmp(name, sheetSize, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

} // namespace

// The queue index exists from construction on, which lets Terminate clear it without a null test.
Main::Main() : m_queuedModifyEvents(std::make_unique<QueuedModifyEvents>()) {}
Main::~Main() = default;

HRESULT Main::Terminate()
{
    // The session ends: the queue it followed is the host's no more.
    m_queuedModifyEvents->Clear();
    return ILMQDataServiceImpl<Main>::Terminate();
}

HRESULT Main::FinalConstruct()
{
    // Attach hands the new BSTR to the member, so after an early E_OUTOFMEMORY the texts already
    // made are freed with the object.
    m_bsEmpty.Attach(SysAllocString(u""));
    if (!m_bsEmpty.m_str) return E_OUTOFMEMORY;
    for (size_t i = 0; i < kMainNameCount; ++i) {
        m_names[i].Attach(SysAllocString(kMainNameTexts[i]));
        if (!m_names[i].m_str) return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT Main::OnEvent(LONG code, LMObject* object, VARIANT eventInfo)
{
    LMTraceScope scope(u"Main::OnEvent");
    try {
        ComPtr<LMObject> held(object); // the handlers may drop the host's last reference
        HRESULT hr = S_OK;
        switch (code) {
        case 1:
            hr = OnCreateObject(object);
            break;
        case 2:
            hr = OnChangeGraphicAttribute(object, ChangedAttribute(scope, eventInfo));
            break;
        case 3:
            if (IsSheetSize(ChangedAttribute(scope, eventInfo))) hr = OnChangeSheetSize(object);
            break;
        case 4:
            hr = LMDBPFDSvcs::OnDeleteGraphicObject(*this, object);
            break;
        case 5:
            hr = LMDBPFDSvcs::OnDeleteItemsWithClientIds(*this, object);
            break;
        case 6:
            hr = OnDeleteDiagrams(object);
            break;
        case 9:
            hr = OnChangeClaimStatus(object);
            break;
        default: // 7, 8 and codes nobody subscribed: nothing to do
            break;
        }
        // Turns a handler's failure code into an exception, so that it leaves by the same way as
        // one thrown by ChangedAttribute. The thread's error object is not cleared here, since it
        // may describe the handler's failure.
        if (FAILED(hr)) {
            scope.Assign(hr);
            scope.Throw(LM_LOCATION, static_cast<const OLECHAR*>(nullptr));
        }
    }
    LM_CATCH_FRAME(scope)
}

void Main::GetAllInstanceIds(const OLECHAR* className, SortedIdSet* ids, Instances which)
{
    LMTraceScope scope(u"Main::GetAllInstanceIds");
    CheckPointerArgument(ids, u"Main::GetAllInstanceIds", LM_LOCATION);
    if (!m_pClassLibrary) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    }
    CComBSTR name(className);
    ComPtr<LMClass> cls;
    ThrowIfFailed(scope, m_pClassLibrary->GetClass(name, &cls));
    // A lookup can succeed and still give no class; that is raised as an invalid argument, with a
    // null name shown as empty text.
    if (!cls) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"There is no class named %ls", className ? className : u"");
    }
    ComPtr<LMInstanceCollection> instances;
    ThrowIfFailed(scope, which == Instances::All ? cls->GetInstances(&instances)
                                                 : cls->GetInstancesWithPropertyBag(&instances));
    ComPtr<IUnknown> enumerator;
    ThrowIfFailed(scope, instances->GetEnumerator(&enumerator));
    ComPtr<IEnumVARIANT> items;
    ThrowIfFailed(scope, enumerator.As(&items));
    // Gathered, sorted and merged in one pass: inserted one by one, a second class's ids would
    // each shift the first's.
    std::vector<LONG> found;
    for (;;) {
        CComVariant item;
        ULONG fetched = 0;
        if (items->Next(1, &item, &fetched) != S_OK) break;
        ComPtr<LMObject> instance;
        if (FAILED(VariantToObject(item, &instance)) || !instance) break; // the list ends at a non-object
        LONG id = 0;
        ThrowIfFailed(scope, instance->GetId(&id));
        if (id > 0) found.push_back(id);
    }
    // InsertAscending needs its input in ascending order, and the enumerator promises none: ids
    // read as 7, 0, 3 are kept as 7, 3 and handed over as 3, 7.
    std::sort(found.begin(), found.end());
    if (!ids->InsertAscending(found.data(), static_cast<ULONG>(found.size()))) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, u"Out of memory while listing the instances of %ls", className);
    }
}

HRESULT Main::ListDrawingTemplates(BSTR* strTemplateDoc)
{
    LMTraceScope scope(u"LMDiagramServices::ListDrawingTemplates");
    try {
        // The pointer is tested before it is written through; the result is then set to null, so a
        // later failure leaves the caller no stale string to free.
        CheckPointerArgument(strTemplateDoc, u"Main::ListDrawingTemplates", LM_LOCATION);
        *strTemplateDoc = nullptr;
        ComPtr<IXMLDOMDocument2> document = NewListingDocument(scope);
        ThrowIfFailed(scope, LMDBPFDSvcs::EnumDrawingTemplates(*this, document.Get()));
        ComPtr<IXMLDOMElement> root;
        ThrowIfFailed(scope, document->get_documentElement(&root));
        ComPtr<IXMLDOMNodeList> templates;
        if (root) ThrowIfFailed(scope, root->selectNodes(CComBSTR(u"Template"), &templates));
        LONG count = 0;
        if (templates) ThrowIfFailed(scope, templates->get_length(&count));
        // Starts as an empty string, not null, so a listing without templates answers "".
        CComBSTR names(u"");
        const CComBSTR nameAttribute(u"Name");
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IXMLDOMNode> node;
            // nextNode moves the list's own cursor, which starts before the first node; i only
            // counts the steps and decides on the separator.
            ThrowIfFailed(scope, templates->nextNode(&node));
            ComPtr<IXMLDOMElement> element = QueryTo<IXMLDOMElement>(node.Get());
            CComVariant name;
            if (element) ThrowIfFailed(scope, element->getAttribute(nameAttribute, &name));
            // The separator depends on the position and not on the name, so a template without a
            // Name keeps its place: A, nameless, C gives "A;;C".
            if (i > 0) names.Append(u";");
            if (name.vt == VT_BSTR) names.Append(name.bstrVal);
        }
        *strTemplateDoc = names.Detach();
    }
    LM_CATCH_FRAME(scope)
}
