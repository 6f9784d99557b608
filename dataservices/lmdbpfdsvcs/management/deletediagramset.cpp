// "DwgManagement::DeleteDiagramSet": deletes a diagram set with every diagram shared into it, but
// only when each of them may be deleted; the first that may not stops it before anything is
// deleted, and the answer says why.
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/documentsetschema.h"
#include "management/withdrawdiagram.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxml.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"

namespace {

/// The diagrams the set's SharedDocuments lists, holes left out (E_POINTER without the attribute).
std::vector<ComPtr<LMObject>> SharedDiagrams(LMComException& scope, LMObject* set)
{
    ComPtr<LMAttribute> shared = FindObjectAttribute(set, u"SharedDocuments", CComVariant());
    if (!shared) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    }
    std::vector<ComPtr<LMObject>> diagrams;
    for (LONG i = 1; i <= GetAttributeValueCount(shared); ++i) {
        if (!IsAttributeValueSetAt(shared, i)) continue;
        ComPtr<LMObject> diagram = GetAttributeObjectAtPtr(shared, i);
        if (diagram) diagrams.push_back(diagram);
    }
    return diagrams;
}

} // namespace

void Main::DeleteDocumentSet(LMObject* set, bool force)
{
    LMTraceScope scope(u"Main::DeleteDocumentSet");
    if (!set) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    }
    const std::vector<ComPtr<LMObject>> diagrams = SharedDiagrams(scope, set);
    // Every diagram it deletes, before any review question; a set without any changes none.
    for (const ComPtr<LMObject>& diagram : diagrams)
        Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram.Get()});
    for (const ComPtr<LMObject>& diagram : diagrams) {
        CurrentDiagramScope current(*this, diagram);
        CComBSTR message;
        LONG code = force ? ReviewForce : ReviewAsk;
        if (CanDeleteDiagram(diagram, message, code)) continue;
        // A refusal stops the deletion on every road: without an answer to carry it, it fails.
        if (!m_pWriter) lmmanagement::RefuseDeletion(scope, *this, diagram, message);
        lmmanagement::AnswerScope answer(scope, m_pWriter.Get());
        LMDBPFDXML xml(this, 1);
        ThrowIfFailed(scope, xml.MakeDocumentSetDeletionXML(m_pWriter.Get(), set, message, code));
        answer.End(scope);
        return;
    }
    for (auto diagram = diagrams.rbegin(); diagram != diagrams.rend(); ++diagram)
        LMDBPFDSvcs::WithdrawDiagramObject(*this, diagram->Get());
    ThrowIfFailed(scope, set->Delete());
}

HRESULT LMDBPFDSvcs::DeleteDiagramSet(Main& main, BSTR requestText)
{
    return lmmanagement::ServeDocumentSetRequest(
        main, requestText, u"LMDBPFDSvcs::DeleteDiagramSet", true,
        [&](LMComException& scope, const lmmanagement::DocumentSetRequest& request) {
            // Fetched whatever the id: 0, a negative one or none is the store's failure, never
            // a deletion answered as done.
            ComPtr<LMObject> set = lmmanagement::GetObjectOfClass(scope, main, request.serverReference,
                                                                  u"DocumentSet", u"diagram set");
            main.DeleteDocumentSet(set, request.force);
        });
}
