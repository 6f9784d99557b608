// "DwgManagement::ModifyDiagram": a diagram's information - its name, sheet size option, sheet
// height and width - written under a case that then becomes the diagram's default case, answered
// with the diagram's updated record. Every request writes all four values: one it leaves out is
// emptied or cleared.
#include <cmath>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/currentdiagramscope.h"
#include "reading/documentschema.h"
#include "reading/lmdbpfdxml.h"
#include "reading/rootparser.h"
#include "reading/valueoperations.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"

namespace {

/// The handler of the request's Document: keeps what it carries and does the work at its end.
class ModifyDiagramHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit ModifyDiagramHandler(Main* main) noexcept : m_main(*main) {}

    HRESULT OnElementStart(ULONG) override
    {
        Name.Empty();
        SheetSizeOption.Empty();
        ServerReference = 0;
        m_notANumber = nullptr;
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        switch (attributeId) {
        case DocumentAttribute::Name: return lmmanagement::KeepText(Name, value);
        case DocumentAttribute::ServerReference: ServerReference = value.integer; break;
        case DocumentAttribute::SheetSizeOption: return lmmanagement::KeepText(SheetSizeOption, value);
        case DocumentAttribute::SheetHeight: KeepReal(SheetHeight, u"SheetHeight", value); break;
        case DocumentAttribute::SheetWidth: KeepReal(SheetWidth, u"SheetWidth", value); break;
        case DocumentAttribute::Case:
            // The case holds from here on, for this request and the later ones.
            if (!value.isNull) m_main.m_currentCase = value.integer;
            break;
        default: break;
        }
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override;

private:
    /// A size that is no finite number would clear (NaN) or store nonsense (infinity): it is
    /// refused before anything is written.
    void KeepReal(double& field, const OLECHAR* name, const SAXSchemaValue& value)
    {
        field = value.real;
        if (value.isNull || !std::isfinite(value.real)) m_notANumber = name;
    }
    /// A positive size is stored at the current case; any other clears the value.
    void SetSheetDimension(LMObject* frame, const OLECHAR* name, double size)
    {
        if (size > 0.0) {
            SetRealAttribute(frame, name, m_main.m_currentCase, size);
            return;
        }
        LMTraceScope scope(u"ModifyDiagramHandler::SetSheetDimension");
        ThrowIfFailed(scope, m_main.UnSetNumericValue(frame, name));
    }

    Main& m_main;
    CComBSTR Name;
    LONG ServerReference = 0;
    CComBSTR SheetSizeOption;
    double SheetHeight = 0.0;
    double SheetWidth = 0.0;
    const OLECHAR* m_notANumber = nullptr; ///< the size attribute whose text is no number
};

using ModifyDiagramParser = RootParser<DocumentSchema, ModifyDiagramHandler>;

HRESULT ModifyDiagramHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"ModifyDiagramHandler::OnElementEnd");
    try {
        if (m_notANumber) scope.Throw(LM_LOCATION, E_INVALIDARG, u"The %ls of the diagram is not a number", m_notANumber);
        ResponseWriter* writer = lmmanagement::RequestWriter(scope, m_main);
        LMQContext* context = lmmanagement::HostContext(scope, m_main);
        ComPtr<LMObject> diagram;
        if (ServerReference >= 1) diagram = lmmanagement::GetObjectOfClass(scope, m_main, ServerReference, u"Diagram", u"diagram");
        m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram.Get()});
        ThrowIfFailed(scope, context->BeginOperation());
        lmediting::EndOperationGuard endOperation(context);
        lmmanagement::AnswerScope answer(scope, writer);
        if (diagram) {
            CurrentDiagramScope current(m_main, diagram);
            ComPtr<LMObject> frame;
            m_main.DiagramSchematic(frame, diagram, SchematicCurrent);
            if (!frame) scope.Throw(LM_LOCATION, E_FAIL, u"Schematic frame was not found");
            SetStringAttribute(frame, u"SheetSize", SheetSizeOption ? SheetSizeOption.m_str : u"", m_main.m_currentCase);
            SetSheetDimension(frame, u"SheetHeight", SheetHeight);
            SetSheetDimension(frame, u"SheetWidth", SheetWidth);
            SetStringAttribute(diagram, u"DocumentName", Name ? Name.m_str : u"", m_main.m_currentCase);
            ThrowIfFailed(scope, m_main.SetDefaultDiagramCase(diagram));
            LMDBPFDXML xml(&m_main, 1);
            ThrowIfFailed(scope, xml.MakeDocumentXML(writer, diagram, frame, SchematicCurrent, -1, 0, 0, 0, 0));
        }
        answer.End(scope);
    }
    LM_CATCH_FRAME(scope)
}

} // namespace

HRESULT LMDBPFDSvcs::ModifyDiagramInformation(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ModifyDiagramInformation", [&](LMComException& scope) {
        ModifyDiagramParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    });
}
