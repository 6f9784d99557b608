// "RadAzuDiagram::SetFilteredCategories": keeps the client's category filter with a diagram,
// character for character; the diagram's Document record hands it back as Filtered. Nothing is
// answered, no event is sent, and a failure is answered only, not reported to the host.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "labels/labelrequests.h"
#include "main.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutilsinternal.h"

namespace {

namespace FilteredCategoriesAttribute {
enum : ULONG { DiagramId = 1, Filtered = 2 };
}

/// The root element is named after what it carries, not after the request.
const SAXSchemaRecord kSetFilteredCategoriesSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"FilteredCategories", 0},
    {SAXRecordAttributeInteger, u"DiagramId", FilteredCategoriesAttribute::DiagramId},
    {SAXRecordAttributeString, u"Filtered", FilteredCategoriesAttribute::Filtered},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class SetFilteredCategoriesSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kSetFilteredCategoriesSchema; }
};

/// Keeps DiagramId and a copy of Filtered (null when absent); the entry stores them after the parse.
class SetFilteredCategoriesHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit SetFilteredCategoriesHandler(Main*) noexcept {}
    HRESULT OnElementStart(ULONG elementId) override
    {
        if (elementId != 0) return E_INVALIDARG;
        m_diagramId = 0;
        m_filtered.Empty();
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        switch (attributeId) {
        case FilteredCategoriesAttribute::DiagramId: m_diagramId = value.integer; return S_OK;
        case FilteredCategoriesAttribute::Filtered: return lmmanagement::KeepText(m_filtered, value);
        default: return E_INVALIDARG;
        }
    }

    LONG m_diagramId = 0;
    CComBSTR m_filtered;
};

using SetFilteredCategoriesParser = RootParser<SetFilteredCategoriesSchema, SetFilteredCategoriesHandler>;

} // namespace

HRESULT PFDSvcs::SetFilteredCategories(Main& main, BSTR requestText)
{
    LMTraceScope scope(u"PFDSvcs::SetFilteredCategories");
    try {
        SetFilteredCategoriesParser parser(&main);
        // The parse's failure goes back as it is, its error object unchanged.
        const HRESULT parsed = parser.Parse(requestText);
        if (FAILED(parsed)) return parsed;
        const SetFilteredCategoriesHandler& request = parser.m_handler;
        ComPtr<LMObject> diagram = lmlabels::ObjectById(scope, main, request.m_diagramId);
        // The filter is kept with the diagram, for every client.
        main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram.Get()});
        if (request.m_diagramId < 1) return S_OK;
        if (!diagram) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMAttribute> categories;
        GetAttributeObject(diagram, u"FilteredCategories", categories);
        PutAttributeValueString(categories, request.m_filtered ? static_cast<const OLECHAR*>(request.m_filtered) : u"");
    }
    LM_CATCH_FRAME(scope)
}
