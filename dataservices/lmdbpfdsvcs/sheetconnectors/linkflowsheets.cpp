// Main::LinkFlowsheets: scripts link two sheet connectors through the very request a client
// sends, so the link passes the same checks and messages. The second sheet connector's
// connection survives a merge.
#include "com/cocreate.h"
#include "dataservicemap.h"
#include "main.h"
#include "msxml/msxml.h"
#include "requests.h"

HRESULT Main::LinkFlowsheets(VARIANT vSheetConnector1Id, VARIANT vDiagram1Id, VARIANT vSheetConnector2Id,
                             VARIANT vDiagram2Id)
{
    LMTraceScope scope(u"LMDiagramServices::LinkFlowsheets");
    try {
        AuthoriseMethod(u"Main::LinkFlowsheets", {vDiagram1Id, vDiagram2Id});
        ComPtr<IXMLDOMDocument2> document;
        ThrowIfFailed(scope, CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document)));
        ComPtr<IXMLDOMNode> documentNode;
        ThrowIfFailed(scope, document.As(&documentNode));
        ComPtr<IXMLDOMElement> element;
        CComBSTR tag(u"LinkSheetConnectors");
        ThrowIfFailed(scope, document->createElement(tag, &element));
        CComVariant keepOriginal(u"False");
        const struct {
            const OLECHAR* name;
            VARIANT value;
        } attributes[] = {
            {u"ThisDocumentId", vDiagram1Id},
            {u"OtherDocumentId", vDiagram2Id},
            {u"ThisSheetConnectorId", vSheetConnector1Id},
            {u"OtherSheetConnectorId", vSheetConnector2Id},
            {u"KeepOriginalConnection", keepOriginal},
        };
        // An attribute that cannot be written is left out: the request reads it as 0.
        for (const auto& attribute : attributes) element->setAttribute(CComBSTR(attribute.name), attribute.value);
        SetErrorInfo(0, nullptr);
        ComPtr<IXMLDOMNode> appended;
        ThrowIfFailed(scope, documentNode->appendChild(element.Get(), &appended));
        CComBSTR text;
        ThrowIfFailed(scope, documentNode->get_xml(&text));
        return LMDBPFDSvcs::LinkSheetConnectors(*this, text);
    }
    LM_CATCH_FRAME(scope)
}
