// "RadAzuDiagram::ListTemplateIdentifiers": the template item names a class view's routes
// address, written as the answer's Identifiers group.
#include "templates/listtemplateidentifiers.h"

#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "requests.h"
#include "win/wintext.h"

namespace {

const SAXSchemaRecord kListTemplateIdentifiersSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"ListTemplateIdentifiers", 0},
    {SAXRecordAttributeString, u"ClassView", 1},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

constexpr std::u16string_view kItemsPrefix = u"Items[TemplateItemName=";
/// How many characters after the opening quote are searched for the closing one.
constexpr size_t kIdentifierWindow = 79;

/// The class view the library names so; E_INVALIDARG naming the text when it names none, or
/// something that is no view (the unbound "Connection" class).
ComPtr<LMView> FindClassView(LMComException& scope, Main& main, const OLECHAR* name)
{
    lmtemplates::RequireInitialised(scope, main.m_pClassLibrary.Get());
    CComBSTR viewName(name);
    ComPtr<IDispatch> named;
    ThrowIfFailed(scope, main.m_pClassLibrary->GetNamedObject(viewName, &named));
    ComPtr<LMView> view = QueryTo<LMView>(named.Get());
    if (!view) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"There is no class view named %ls", name ? name : u"");
    }
    return view;
}

/// The route of a view attribute definition; null when its name or route cannot be read.
CComBSTR AttributeRoute(LMView* view, LMViewAttributeDefinition* definition)
{
    CComBSTR name, route;
    definition->GetName(&name);
    view->GetAttributeRoute(name, 1, &route);
    return route;
}

/// Adds one Identifier element with the field Name.
void WriteIdentifier(LMComException& scope, ResponseWriter* writer, ResponseRecord* record, std::u16string_view identifier)
{
    CComBSTR element(u"Identifier"), field(u"Name");
    ThrowIfFailed(scope, record->Clear());
    CComVariant value{CComBSTR(identifier)};
    ThrowIfFailed(scope, record->SetField(field, value));
    ThrowIfFailed(scope, writer->AddElement(element, record, nullptr));
}

/// Writes the identifiers of the view's attributes, in the view's order.
void WriteIdentifiers(LMComException& scope, ResponseWriter* writer, ResponseRecord* record, LMView* view)
{
    ComPtr<LMViewAttributeDefinitions> attributes;
    ThrowIfFailed(scope, view->GetViewAttributes(&attributes));
    if (!attributes) return;
    LONG count = 0;
    ThrowIfFailed(scope, attributes->GetCount(&count));
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMViewAttributeDefinition> definition;
        ThrowIfFailed(scope, attributes->GetItem(CComVariant(i), &definition));
        if (!definition) continue;
        CComBSTR route = AttributeRoute(view, definition);
        if (auto identifier = TemplateIdentifier(route.View())) WriteIdentifier(scope, writer, record, *identifier);
    }
}

} // namespace

std::optional<std::u16string_view> TemplateIdentifier(std::u16string_view route)
{
    if (route.size() < kItemsPrefix.size() ||
        _wcsnicmp(route.data(), kItemsPrefix.data(), kItemsPrefix.size()) != 0)
        return std::nullopt;
    const size_t start = kItemsPrefix.size() + 1; // past the opening quote
    if (start >= route.size()) return std::nullopt;
    const std::u16string_view window = route.substr(start, kIdentifierWindow);
    const size_t quote = window.find(u'"');
    if (quote == std::u16string_view::npos) return std::nullopt;
    return window.substr(0, quote);
}

const SAXSchemaRecord* ListTemplateIdentifiersSchema::GetSchemaTable()
{
    return kListTemplateIdentifiersSchema;
}

HRESULT PFDSvcs::ListTemplateIdentifiers(Main& main, BSTR requestText)
{
    LMTraceScope scope(u"PFDSvcs::ListTemplateIdentifiers");
    try {
        ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
        ComPtr<ResponseRecord> record;
        ThrowIfFailed(scope, writer->NewRecord(&record));
        if (!record) scope.Throw(LM_LOCATION, E_FAIL, u"Cannot access the LMQResponse object to write to it");
        ThrowIfFailed(scope, writer->Begin());
        CComBSTR group(u"Identifiers");
        ThrowIfFailed(scope, writer->OpenGroup(group, nullptr));

        ListTemplateIdentifiersParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        ComPtr<LMView> view = FindClassView(scope, main, parser.m_handler.m_text.get());
        WriteIdentifiers(scope, writer, record, view);

        CComBSTR any(u"");
        ThrowIfFailed(scope, writer->CloseGroup(any));
        ThrowIfFailed(scope, writer->End());
    }
    LM_CATCH_FRAME(scope)
}
