// "DwgManagement::WithdrawDiagram": takes back the diagram's latest review state. A submitted or
// checked state is withdrawn (its frame deleted); a diagram only current or issued is deleted,
// as "DwgManagement::DeleteDiagram" does.
#include "management/withdrawdiagram.h"

#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "management/managementinternal.h"
#include "management/submitdiagram.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"

namespace {

/// The operation code a withdrawal of a submitted or checked state announces to the diagram.
constexpr LONG kWithdrawOperation = 10;
/// The status the answer of a withdrawal carries.
constexpr LONG kWithdrawnStatus = 5;

/// Whether the store still holds an object of that id (a deleted one is gone).
bool StillExists(Main& main, LONG id)
{
    VARIANT_BOOL exists = VARIANT_FALSE;
    return id > 0 && SUCCEEDED(main.m_pObjectStore->ObjectExists(id, &exists)) && exists != VARIANT_FALSE;
}

/// The current elements the frame's copies were made from, those still there: an element
/// deleted since the submit has nothing left to mark.
std::vector<ComPtr<LMObject>> SubmittedSources(LMComException& scope, Main& main, LMObject* frame)
{
    std::vector<ComPtr<LMObject>> sources;
    const PointerArray<LMObject> copies = DrawnElementsOf(main, frame);
    for (LONG i = 0; i < copies.Count(); ++i) {
        const LONG previousId = GetIntegerAttribute(copies[i], u"PreviousId", main.m_currentCase);
        if (!StillExists(main, previousId)) continue;
        ComPtr<LMObject> source;
        ThrowIfFailed(scope, main.m_pObjectStore->GetObject(previousId, &source));
        if (source) sources.push_back(source);
    }
    return sources;
}

/// The diagrams still on the frame's Documents: one deleted in this request leaves a hole there
/// until the request ends.
LONG SharingDocuments(LMObject* frame)
{
    ComPtr<LMAttribute> documents;
    GetAttributeObject(frame, u"Documents", documents);
    LONG sharing = 0;
    for (LONG i = 1; i <= GetAttributeValueCount(documents); ++i)
        if (IsAttributeValueSetAt(documents, i)) ++sharing;
    return sharing;
}

} // namespace

void LMDBPFDSvcs::WithdrawDiagramInRevision(Main& main, LMObject* diagram, LONG status)
{
    LMTraceScope scope(u"LMDBPFDSvcs::WithdrawDiagramInRevision");
    ComPtr<LMObject> frame;
    main.DiagramSchematic(frame, diagram, status);
    if (!frame) return;
    std::vector<ComPtr<LMObject>> sources;
    if (status == SchematicSubmitted) sources = SubmittedSources(scope, main, frame);
    ThrowIfFailed(scope, diagram->NotifyOperation(CComVariant(kWithdrawOperation), CComVariant()));
    // Every source is marked, changed since the submit or not: nothing is submitted any more.
    const LONG diagramId = GetObjectId(diagram);
    for (const ComPtr<LMObject>& source : sources)
        ThrowIfFailed(scope, main.SetChanged(source.Get(), diagramId));
    ThrowIfFailed(scope, frame->Delete());
    lmmanagement::RecordReviewActivity(scope, main, u"Withdrew diagram ", diagram);
}

void LMDBPFDSvcs::WithdrawDiagramObject(Main& main, LMObject* diagram)
{
    LMTraceScope scope(u"LMDBPFDSvcs::WithdrawDiagramObject");
    ComPtr<LMObject> current;
    main.DiagramSchematic(current, diagram, SchematicCurrent);
    if (!current) return;
    const LONG sharing = SharingDocuments(current);
    const LONG currentId = GetObjectId(current);
    ThrowIfFailed(scope, diagram->Delete());
    // The database's own upkeep may already have taken an unshared frame with its diagram.
    if (sharing == 1 && StillExists(main, currentId)) ThrowIfFailed(scope, current->Delete());
}

namespace lmmanagement {

void RefuseDeletion(LMComException& scope, Main& main, LMObject* diagram, const CComBSTR& question)
{
    CComBSTR name;
    main.DiagramName(name, diagram);
    SetErrorInfo(0, nullptr);
    if (question.Length() > 0) scope.Throw(LM_LOCATION, E_FAIL, u"%ls", static_cast<const OLECHAR*>(question));
    if (main.DiagramUsers(diagram)) scope.Throw(LM_LOCATION, E_FAIL, u"Diagram %ls is currently in use", name.m_str);
    scope.Throw(LM_LOCATION, E_FAIL, u"The current schematic could not be found");
}

} // namespace lmmanagement

void Main::WithdrawDiagram(LMObject* diagram, LONG status, bool force)
{
    LMTraceScope scope(u"Main::WithdrawDiagram");
    lmediting::EndOperationGuard operation(m_pContext.Get());
    if (!ValidateDiagramStatus(diagram, status)) return;
    if (status == SchematicSubmitted || status == SchematicChecked) {
        LMDBPFDSvcs::WithdrawDiagramInRevision(*this, diagram, status);
        lmmanagement::AnswerReview(scope, *this, diagram, kWithdrawnStatus, nullptr, 0);
        return;
    }
    CComBSTR question;
    LONG outcome = force ? ReviewForce : ReviewAsk;
    if (CanDeleteDiagram(diagram, question, outcome)) {
        LMDBPFDSvcs::WithdrawDiagramObject(*this, diagram); // nothing is answered after a deletion
        return;
    }
    if (!m_pWriter) lmmanagement::RefuseDeletion(scope, *this, diagram, question);
    lmmanagement::AnswerReview(scope, *this, diagram, status, question, outcome);
}

HRESULT LMDBPFDSvcs::WithdrawDiagram(Main& main, BSTR requestText)
{
    return lmmanagement::ServeReviewRequest(main, requestText, u"LMDBPFDSvcs::WithdrawDiagram", LMDBPFDSvcs::PrivilegeNeed::Author,
                                            [&](LMObject* diagram, const lmmanagement::DocumentRequest& request) {
                                                main.WithdrawDiagram(diagram, main.GetDiagramStatus(diagram),
                                                                     request.force);
                                            });
}
