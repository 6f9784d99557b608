// "RadAzuDiagram::CreateTemplate": the request's parser and handlers, and the template made
// from what they kept.
#include "templates/createtemplate.h"

#include <utility>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "reading/valueoperations.h"
#include "requests.h"

namespace {

// Each element's block ends before the next begins, so nesting is told by the SAXRecordChild
// record alone. The last column is the id the parser hands to the handlers, which switch on it. A
// record added here needs a case in SetAttribute of its handler, which answers E_INVALIDARG to an
// id it does not know.
const SAXSchemaRecord kCreateTemplateSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"CreateTemplate", CreateTemplateId::TemplateElement},
    {SAXRecordAttributeString, u"Name", CreateTemplateId::TemplateName},
    {SAXRecordChild, nullptr, CreateTemplateId::ObjectElement},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordElement, u"Object", CreateTemplateId::ObjectElement},
    {SAXRecordAttributeInteger, u"ID", CreateTemplateId::ObjectId},
    {SAXRecordAttributeString, u"Name", CreateTemplateId::ObjectName},
    {SAXRecordAttributeString, u"Core", CreateTemplateId::ObjectCore},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordElement, u"Port", CreateTemplateId::PortElement},
    {SAXRecordAttributeString, u"Name", CreateTemplateId::PortName},
    {SAXRecordAttributeString, u"Item", CreateTemplateId::PortItem},
    {SAXRecordAttributeString, u"Side", CreateTemplateId::PortSide},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

/// Appends an id to a list of ids; E_OUTOFMEMORY when it cannot grow.
HRESULT AppendId(GrowableArray<LONG, 8>& ids, LONG id)
{
    // Inserting at Count() adds one slot at the end, so the new slot is found at the grown Count()
    // - 1: with two ids, InsertAt(2) makes Count() 3 and the id goes to slot 2.
    HRESULT hr = ids.InsertAt(ids.Count());
    if (SUCCEEDED(hr)) *ids.SlotAt(ids.Count() - 1) = id;
    return hr;
}

/// Appends one text to each list, in order; the first failure is answered.
HRESULT AppendTexts(std::initializer_list<std::pair<BufferArray*, const OLECHAR*>> entries)
{
    // A failure part way leaves the earlier lists one entry longer than the later ones. That does
    // no harm only because the failed parse is raised before MakeTemplate reads the lists by a
    // common index.
    for (const auto& [list, text] : entries)
        if (HRESULT hr = list->Add(text); FAILED(hr)) return hr;
    return S_OK;
}

/// An item of the template and its name in it (the request's text).
struct TemplateItem {
    // The name beside it points to text held by the request's handler, so an item must not outlive
    // that handler.
    ComPtr<LMObject> object;
    const OLECHAR* name;
};

/// The template's items, fetched before anything is made: every Object's object (one the store
/// lacks fails the request), those that are no ExpansionTemplateItem left out.
std::vector<TemplateItem> FetchItems(LMComException& scope, Main& main, const CreateTemplateHandler& request)
{
    std::vector<TemplateItem> items;
    // Ids and names share the index i. An Object without ID arrives here as 0 and is looked up
    // like any other id.
    for (LONG i = 0; i < request.m_itemIds.Count(); ++i) {
        ComPtr<LMObject> object;
        HRESULT hr = main.m_pObjectStore->GetObject(*request.m_itemIds.SlotAt(i), &object);
        // An id the store reports gone answers no object: it names nothing either.
        if (SUCCEEDED(hr) && !object) hr = LM_E_NOOBJECT;
        if (FAILED(hr)) scope.Throw(LM_LOCATION, hr, u"Could not find specified object");
        // Skipping an object makes the positions in items differ from those in the request, so the
        // name is taken by i and kept with its object.
        if (IsObjectClassMember(object, u"ExpansionTemplateItem")) items.push_back({object, request.m_itemNames[i]});
    }
    return items;
}

/// A new port of the template with its three texts.
void AddPort(LMComException& scope, Main& main, LMObject* expansionTemplate, const OLECHAR* name,
             const OLECHAR* item, const OLECHAR* side)
{
    CComBSTR className(u"ExpansionTemplatePort");
    ComPtr<LMObject> port;
    HRESULT hr = main.m_pObjectStore->CreateObject(className, &port);
    // Success without an object is turned into a failure, since the next line tests only hr.
    if (SUCCEEDED(hr) && !port) hr = E_FAIL;
    if (FAILED(hr)) scope.Throw(LM_LOCATION, hr, u"Could not create ExpansionTemplatePort");
    // The item text is written as it came; it is not compared with the names of the template's
    // items.
    SetStringAttribute(port, u"Name", name, LM_CASE_BASE);
    SetStringAttribute(port, u"ItemName", item, LM_CASE_BASE);
    SetStringAttribute(port, u"Side", side, LM_CASE_BASE);
    AddToObjectAttribute(expansionTemplate, u"Ports", port);
}

/// The template the request describes; a request without Object makes nothing. One without
/// Name makes the unnamed template (null TemplateName and ItemNumber), which DeleteTemplate
/// without Name deletes.
void MakeTemplate(LMComException& scope, Main& main, const CreateTemplateHandler& request)
{
    // This counts the request's Object elements, not the usable items: ports alone make nothing,
    // while Objects that are all of another class still make a template without items.
    if (request.m_itemIds.Count() == 0) return;
    // The class, the store and the items are all checked before CreateInstance, so a request
    // refused for one of them has written nothing. The store check must precede FetchItems, which
    // calls the store through its pointer.
    ComPtr<LMClass> cls = lmtemplates::TemplateClass(scope, main);
    lmtemplates::RequireInitialised(scope, main.m_pObjectStore.Get());
    const std::vector<TemplateItem> items = FetchItems(scope, main, request);

    ComPtr<LMObject> expansionTemplate;
    ThrowIfFailed(scope, cls->CreateInstance(&expansionTemplate));
    if (!expansionTemplate) scope.Throw(LM_LOCATION, E_FAIL, u"Could not create ExpansionTemplate");
    const OLECHAR* name = request.m_templateName.get();
    SetStringAttribute(expansionTemplate, u"TemplateName", name, LM_CASE_BASE);
    SetStringAttribute(expansionTemplate, u"ItemNumber", name, LM_CASE_BASE);
    // An Object that carries Core but has no name, or an empty one, leaves CoreItem unset.
    if (const OLECHAR* core = request.m_coreItemName.get(); core && *core)
        SetStringAttribute(expansionTemplate, u"CoreItem", core, LM_CASE_BASE);
    for (const TemplateItem& item : items) {
        SetStringAttribute(item.object, u"TemplateItemName", item.name, LM_CASE_BASE);
        AddToObjectAttribute(expansionTemplate, u"Items", item.object);
    }
    // The count of m_portNames serves for all three lists, because OnChildEnd adds one entry to
    // each for every Port.
    for (LONG i = 0; i < request.m_portNames.Count(); ++i)
        AddPort(scope, main, expansionTemplate, request.m_portNames[i], request.m_portItems[i], request.m_portSides[i]);
}

} // namespace

const SAXSchemaRecord* CreateTemplateSchema::GetSchemaTable()
{
    return kCreateTemplateSchema;
}

// One handler serves all Object elements in turn, so each start must wipe the last one's values.
// In a request with Motor (Core) followed by SealPot (no Core), a flag left true would make
// SealPot the core item.
HRESULT ObjElemHandler::OnElementStart(ULONG)
{
    m_id = 0;
    m_core = false;
    m_name.reset();
    return S_OK;
}

HRESULT ObjElemHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    switch (attributeId) {
    case CreateTemplateId::ObjectId: m_id = value.isNull ? 0 : value.integer; return S_OK;
    case CreateTemplateId::ObjectName: return lmtemplates::StoreText(m_name, value.text);
    case CreateTemplateId::ObjectCore: m_core = true; return S_OK; // its text is never read
    default: return E_INVALIDARG;
    }
}

// The same handler reads every Port; without the reset a Port lacking Side would take the side of
// the one before it.
HRESULT ObjPortHandler::OnElementStart(ULONG)
{
    m_item.reset();
    m_name.reset();
    m_side.reset();
    return S_OK;
}

HRESULT ObjPortHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    switch (attributeId) {
    case CreateTemplateId::PortName: return lmtemplates::StoreText(m_name, value.text);
    case CreateTemplateId::PortItem: return lmtemplates::StoreText(m_item, value.text);
    case CreateTemplateId::PortSide: return lmtemplates::StoreText(m_side, value.text);
    default: return E_INVALIDARG;
    }
}

HRESULT CreateTemplateHandler::OnElementStart(ULONG elementId)
{
    // The id and text lists are not cleared here, so a handler serves one parse; CreateTemplate
    // builds a new parser for each call.
    if (elementId != CreateTemplateId::TemplateElement) return E_INVALIDARG;
    m_templateName.reset();
    m_coreItemName.reset();
    return S_OK;
}

HRESULT CreateTemplateHandler::GetChildHandler(ULONG childId, SAXSchemaElementHandler** handler)
{
    if (!handler) return E_POINTER;
    switch (childId) {
    // The answered handlers are members of this object: the caller must not free them, and their
    // values last only until the next element of the same kind starts.
    case CreateTemplateId::ObjectElement: *handler = &m_object; return S_OK;
    case CreateTemplateId::PortElement: *handler = &m_port; return S_OK;
    default: return E_INVALIDARG;
    }
}

HRESULT CreateTemplateHandler::OnChildEnd(ULONG childId, SAXSchemaElementHandler*)
{
    switch (childId) {
    case CreateTemplateId::ObjectElement:
        // Id and name are appended together, a missing name included, so that index i means the
        // same Object in both lists.
        if (HRESULT hr = AppendId(m_itemIds, m_object.m_id); FAILED(hr)) return hr;
        if (HRESULT hr = AppendTexts({{&m_itemNames, m_object.m_name.get()}}); FAILED(hr)) return hr;
        return m_object.m_core ? lmtemplates::StoreText(m_coreItemName, m_object.m_name.get()) : S_OK;
    case CreateTemplateId::PortElement:
        return AppendTexts({{&m_portItems, m_port.m_item.get()},
                            {&m_portNames, m_port.m_name.get()},
                            {&m_portSides, m_port.m_side.get()}});
    default: return S_OK;
    }
}

HRESULT CreateTemplateHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    if (attributeId != CreateTemplateId::TemplateName) return E_INVALIDARG;
    return lmtemplates::StoreText(m_templateName, value.text);
}

HRESULT PFDSvcs::CreateTemplate(Main& main, BSTR requestText)
{
    LMTraceScope scope(u"PFDSvcs::CreateTemplate");
    try {
        CreateTemplateParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        // Reached only after the whole text has been parsed, so an error in its last element still
        // leaves the plant untouched.
        MakeTemplate(scope, main, parser.m_handler);
    }
    LM_CATCH_FRAME(scope)
}
