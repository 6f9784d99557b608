// Package imports: the importer tells the service when it starts and ends filling a diagram. A
// fast import is sent to viewers as one incremental event at its end instead of an event per
// object; on request the new symbols and connectors are listed for the clients to reuse.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "events/pfdmodifyevent.h"
#include "main.h"
#include "reading/postprocess.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace {

/// Queues a modify event of the frame for the document at the status.
void QueueFrameEvent(LMComException& scope, Main& main, LMObject* document, LMObject* frame, LONG status,
                     LONG updateKind)
{
    ComPtr<CComObject<PFDModifyEvent>> event;
    if (FAILED(CreateApplicationEvent(event))) lmevents::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    event->Owner = &main;
    event->Status = status;
    event->DocumentId = GetObjectId(document);
    event->ObjectId = GetObjectId(frame);
    event->UpdateKind = updateKind;
    ThrowIfFailed(scope, main.QueueEvent(event.Get(), document, frame, status, false));
}

/// Stores in the diagram's bag how many elements its current frame held as the import started;
/// nothing for none. The failure is answered, not raised: the import starts all the same.
HRESULT StoreInitialCount(LMObject* diagram, LONG count)
{
    if (count == 0) return S_OK;
    ComPtr<LMPropertyBag> bag;
    HRESULT hr = diagram->GetPropertyBag(&bag);
    if (SUCCEEDED(hr) && bag) hr = bag->Write(CComVariant(u"InitialCount"), CComVariant(count));
    return hr;
}

constexpr LONG kIncremental = 1;
constexpr LONG kUseExisting = 2;

} // namespace

HRESULT Main::PackageImport(VARIANT_BOOL bStarted, VARIANT vDiagramId, VARIANT_BOOL bUseExisting,
                            VARIANT_BOOL bFastImport)
{
    LMComException scope(u"Main::PackageImport");
    try {
        LONG diagramId = 0;
        if (FAILED(VariantUtil::GetInteger(vDiagramId, &diagramId, true)))
            lmevents::Raise(scope, LM_LOCATION, DISP_E_TYPEMISMATCH);
        if (diagramId == 0 && bStarted == 0) {
            LMDBPFDSvcs::PostprocessPipes(*this);
            SetErrorInfo(0, nullptr);
            return S_OK;
        }
        ComPtr<LMQObjectStore> store = lmevents::StoreOf(scope, this);
        if (!store) lmevents::Raise(scope, LM_LOCATION, E_UNEXPECTED);
        ComPtr<LMObject> diagram;
        ThrowIfFailed(scope, store->GetObject(diagramId, &diagram));
        if (!diagram || !IsObjectClassMember(diagram.Get(), u"Diagram")) {
            if (bStarted == 0) {
                LMDBPFDSvcs::PostprocessPipes(*this);
                SetErrorInfo(0, nullptr);
            }
            return S_OK;
        }
        ComPtr<LMObject> schematic;
        DiagramSchematic(schematic, diagram.Get(), SchematicCurrent);
        if (!schematic) return S_OK;

        if (bStarted == VARIANT_TRUE && bFastImport != 0) {
            ComPtr<LMAttribute> drawn;
            GetAttributeObject(schematic.Get(), u"DrawnElements", m_currentCase, drawn);
            if (bUseExisting == VARIANT_TRUE) {
                m_useExisting = 1;
                m_ids.RemoveAll();
            }
            const HRESULT stored = StoreInitialCount(diagram.Get(), GetAttributeValueCount(drawn.Get()));
            m_suppressEvents = 1;
            return stored;
        }
        m_useExisting = 0;
        if (m_suppressEvents) {
            m_suppressEvents = 0;
            return OnPackageImport(schematic.Get());
        }
        if (bUseExisting == VARIANT_TRUE)
            QueueFrameEvent(scope, *this, diagram.Get(), schematic.Get(), SchematicCurrent, kUseExisting);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Main::OnPackageImport(LMObject* schematic)
{
    const HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(u"Main::OnPackageImport");
        try {
            const LONG status = GetGraphicsDocumentStatus(schematic);
            if (status == 0) return S_OK;
            ObjectPtrSet<LMObject> documents;
            FrameDocuments(schematic, documents);
            for (LONG d = 0; d < documents.Count(); ++d)
                QueueFrameEvent(scope, *this, documents[d], schematic, status, kIncremental);
        }
        LM_CATCH_FRAME(scope)
    }();
    return lmevents::ReportFailureToHost(this, hr);
}
