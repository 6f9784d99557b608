// "RadAzuDiagram::Close": the user lets go of a diagram, and the id lists stored for its pages go.
#include "dataservicemap.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/opendiagram.h"
#include "reading/rootparser.h"
#include "requests.h"

namespace {

/// Keeps ServerReference and Status and refuses every other attribute of the document schema.
class CloseDiagramHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit CloseDiagramHandler(Main* main) noexcept : m_pMain(main) {}

    HRESULT OnElementStart(ULONG) override
    {
        m_serverReference = 0;
        // The reading requests register the user at status 1 when they name none; so is it
        // unregistered here, or the entry would stay and keep the diagram "in use".
        m_status = 1;
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        LONG integer = value.type == SAXValueInteger && !value.isNull ? value.integer : 0;
        if (attributeId == DocumentAttribute::ServerReference)
            m_serverReference = integer;
        else if (attributeId == DocumentAttribute::Status)
            m_status = integer;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override;

private:
    Main* m_pMain;
    LONG m_serverReference = 0;
    LONG m_status = 1;
};

using CloseDiagramParser = RootParser<DocumentSchema, CloseDiagramHandler>;

HRESULT CloseDiagramHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"CloseDiagramHandler::OnElementEnd");
    try {
        if (m_serverReference < 1) return S_OK;
        Main& main = *m_pMain;
        ComPtr<LMObject> document = lmdbpfdxml::GetObjectById(scope, main, m_serverReference);
        if (!document) return S_OK;
        CurrentDiagramScope current(main, document);
        ThrowIfFailed(scope, main.RemoveDiagramUser(document, m_status));
        // The bag a client sees of a diagram is its own working state (its page lists, its copy
        // marker): the closing client's goes, the other viewers' stay. The clear's result is the
        // answer: a failure comes back with its error object.
        scope.Assign(document->ClearPropertyBag());
    }
    LM_CATCH_FRAME(scope)
}

} // namespace

HRESULT LMDBPFDSvcs::CloseDiagram(Main& main, BSTR requestText)
{
    CloseDiagramParser parser(&main);
    return ServeDocumentRequest(main, requestText, u"LMDBPFDSvcs::CloseDiagram", parser);
}
