// Package imports: the importer tells the service when it starts and ends filling a diagram. A
// fast import is sent to that diagram's viewers as one incremental event at its end instead of
// an event per object, and ends with its client's session if the client never ends it; on
// request the new symbols and connectors are listed for the clients to reuse, apart for each
// importing client, and forgotten with its session.
#include <algorithm>
#include <optional>
#include <vector>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "events/pfdmodifyevent.h"
#include "host/context.h"
#include "main.h"
#include "privileges/requestprivileges.h"
#include "reading/postprocess.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace {

/// Queues a modify event of the frame for the document at the status, listing the objects the
/// client's imports reused.
void QueueFrameEvent(LMComException& scope, Main& main, LMObject* document, LMObject* frame, LONG status,
                     LONG updateKind, const std::u16string& client)
{
    ComPtr<CComObject<PFDModifyEvent>> event;
    if (FAILED(CreateApplicationEvent(event))) lmevents::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    event->Owner = &main;
    event->Status = status;
    event->DocumentId = GetObjectId(document);
    event->ObjectId = GetObjectId(frame);
    event->UpdateKind = updateKind;
    event->Reused = main.ReusedObjectIds(client);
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

/// A fast import of the frame begins: the events of its documents at its status are held back
/// until it ends (a second start of the same frame begins it anew). Those of every other
/// diagram still reach their viewers.
void BeginFastImport(LMComException& scope, Main& main, LMObject* schematic)
{
    Main::FastImport import;
    import.frameId = GetObjectId(schematic);
    import.status = main.GetGraphicsDocumentStatus(schematic);
    ObjectPtrSet<LMObject> documents;
    main.FrameDocuments(schematic, documents);
    for (LONG d = 0; d < documents.Count(); ++d) import.documents.push_back(GetObjectId(documents[d]));
    const CComBSTR client = lmevents::CurrentClientId(scope, main);
    if (client) import.client = client.View();
    std::erase_if(main.m_fastImports, [&](const Main::FastImport& f) { return f.frameId == import.frameId; });
    main.m_fastImports.push_back(std::move(import));
}

/// The fast import of the frame, now ended; none when none was under way.
std::optional<Main::FastImport> EndFastImport(Main& main, LMObject* schematic)
{
    const LONG frameId = GetObjectId(schematic);
    auto found = std::ranges::find(main.m_fastImports, frameId, &Main::FastImport::frameId);
    if (found == main.m_fastImports.end()) return std::nullopt;
    Main::FastImport ended = std::move(*found);
    main.m_fastImports.erase(found);
    return ended;
}

/// The client stops collecting the objects its import reuses; what it collected stays.
void StopCollecting(Main& main, const std::u16string& client)
{
    if (auto found = main.m_reusedObjects.find(client); found != main.m_reusedObjects.end()) found->second.collecting = false;
}

/// Whether the client's session is over: a host without LMQClientSessions never says so, and
/// the host's own imports (no client) end only when it ends them.
bool SessionEnded(Main& main, const std::u16string& client)
{
    ComPtr<LMQClientSessions> sessions;
    if (client.empty() || !main.m_pContext || FAILED(main.m_pContext->QueryInterface(IID_PPV_ARGS(&sessions))) || !sessions) {
        SetErrorInfo(0, nullptr);
        return false;
    }
    VARIANT_BOOL open = VARIANT_TRUE;
    CComBSTR id(client.c_str());
    if (FAILED(sessions->IsSessionOpen(id, &open))) {
        SetErrorInfo(0, nullptr);
        return false;
    }
    return open == VARIANT_FALSE;
}

/// Ends the fast imports whose client's session has ended, each as its client would have: the
/// viewers of its frame are sent the import's incremental event. A failure of that event is
/// reported to the host by OnPackageImport and stops nothing else.
void EndImportsOfEndedSessions(LMComException& scope, Main& main)
{
    std::vector<Main::FastImport> ended;
    std::erase_if(main.m_fastImports, [&](Main::FastImport& f) {
        const bool gone = SessionEnded(main, f.client);
        if (gone) ended.push_back(std::move(f));
        return gone;
    });
    for (const Main::FastImport& f : ended) {
        ComPtr<LMObject> frame = lmevents::LiveObject(scope, main.m_pObjectStore.Get(), f.frameId);
        if (frame && FAILED(main.OnPackageImport(frame.Get(), f.client))) SetErrorInfo(0, nullptr);
    }
}

} // namespace

std::vector<LONG> Main::ReusedObjectIds(const std::u16string& client) const
{
    auto found = m_reusedObjects.find(client);
    if (found == m_reusedObjects.end()) return {};
    return std::vector<LONG>(found->second.ids.begin(), found->second.ids.end());
}

void Main::DropReusedObjectsOfEndedSessions()
{
    std::erase_if(m_reusedObjects, [&](const auto& reused) { return SessionEnded(*this, reused.first); });
}

bool Main::HeldBackByImport(LONG documentId, LONG status)
{
    // Asked for every event: what clients gone since the last one reused goes here, their
    // unfinished imports first, whose events still list it.
    if (!m_fastImports.empty()) {
        LMComException scope(u"Main::HeldBackByImport");
        EndImportsOfEndedSessions(scope, *this);
    }
    if (!m_reusedObjects.empty()) DropReusedObjectsOfEndedSessions();
    if (m_fastImports.empty()) return false;
    return std::ranges::any_of(m_fastImports, [&](const FastImport& f) {
        return f.status == status && std::ranges::find(f.documents, documentId) != f.documents.end();
    });
}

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
        // The import fills the diagram; one that names no diagram only post-processes the
        // pipes of the whole plant at its end, which the judge weighs.
        const bool isDiagram = diagram && IsObjectClassMember(diagram.Get(), u"Diagram");
        if (isDiagram) Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram.Get()});
        if (!isDiagram) {
            if (bStarted == 0) {
                LMDBPFDSvcs::PostprocessPipes(*this);
                SetErrorInfo(0, nullptr);
            }
            return S_OK;
        }
        ComPtr<LMObject> schematic;
        DiagramSchematic(schematic, diagram.Get(), SchematicCurrent);
        if (!schematic) return S_OK;

        DropReusedObjectsOfEndedSessions();
        const std::u16string client = CurrentClient();
        if (bStarted == VARIANT_TRUE && bFastImport != 0) {
            ComPtr<LMAttribute> drawn;
            GetAttributeObject(schematic.Get(), u"DrawnElements", m_currentCase, drawn);
            if (bUseExisting == VARIANT_TRUE) {
                ReusedObjects& reused = m_reusedObjects[client];
                reused.collecting = true;
                reused.ids.RemoveAll();
            }
            const HRESULT stored = StoreInitialCount(diagram.Get(), GetAttributeValueCount(drawn.Get()));
            BeginFastImport(scope, *this, schematic.Get());
            return stored;
        }
        StopCollecting(*this, client);
        if (std::optional<FastImport> ended = EndFastImport(*this, schematic.Get())) {
            // Ended by another client, the import stops collecting for the client that began it.
            StopCollecting(*this, ended->client);
            return OnPackageImport(schematic.Get(), ended->client);
        }
        if (bUseExisting == VARIANT_TRUE)
            QueueFrameEvent(scope, *this, diagram.Get(), schematic.Get(), SchematicCurrent, kUseExisting, client);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Main::OnPackageImport(LMObject* schematic, const std::u16string& client)
{
    const HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(u"Main::OnPackageImport");
        try {
            const LONG status = GetGraphicsDocumentStatus(schematic);
            if (status == 0) return S_OK;
            ObjectPtrSet<LMObject> documents;
            FrameDocuments(schematic, documents);
            for (LONG d = 0; d < documents.Count(); ++d)
                QueueFrameEvent(scope, *this, documents[d], schematic, status, kIncremental, client);
        }
        LM_CATCH_FRAME(scope)
    }();
    return lmevents::ReportFailureToHost(this, hr);
}
