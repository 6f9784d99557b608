// "DwgManagement::CheckDiagram": the second step of the review workflow. A reviewer accepts the
// submitted frame: it becomes the checked frame, with no copy.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"

namespace {

/// The operation code a check announces to the diagram.
constexpr LONG kCheckOperation = 8;

} // namespace

void Main::CheckDiagram(LMObject* diagram, bool force)
{
    LMTraceScope scope(u"Main::CheckDiagram");
    lmmanagement::RunReviewStep(scope, *this, diagram, force, &Main::CanCheckDiagram, [&] {
                                    m_fieldPropagation = 1;
                                    DiagramCheck(diagram);
                                },
                                SchematicChecked, SchematicSubmitted,
                                u"There is currently no submitted state of this diagram to check");
}

void Main::DiagramCheck(LMObject* diagram)
{
    LMTraceScope scope(u"Main::DiagramCheck");
    ThrowIfFailed(scope, LMDBPFDSvcs::CheckIDWFDiscipline(*this, diagram));
    ThrowIfFailed(scope, diagram->NotifyOperation(CComVariant(kCheckOperation), CComVariant()));
    ComPtr<LMObject> submitted;
    DiagramSchematic(submitted, diagram, SchematicSubmitted);
    if (!submitted) {
        // Only noted: the answer tells the client that there was nothing to check.
        scope.Record(LM_LOCATION, S_OK, u"Submitted schematic could not be found");
        return;
    }
    // The frame moves between two parts slots of the diagram: it is no longer the submitted one.
    SetObjectAttribute(diagram, u"CheckedSchematic", submitted);
    SetIntegerAttribute(diagram, u"Status", LM_CASE_BASE, SchematicChecked);
    lmmanagement::RecordReviewActivity(scope, *this, u"Checked diagram ", diagram);
}

HRESULT LMDBPFDSvcs::CheckDiagram(Main& main, BSTR requestText)
{
    return lmmanagement::ServeReviewRequest(main, requestText, u"LMDBPFDSvcs::CheckDiagram", LMDBPFDSvcs::PrivilegeNeed::None,
                                            [&](LMObject* diagram, const lmmanagement::DocumentRequest& request) {
                                                main.CheckDiagram(diagram, request.force);
                                            });
}
