// "DwgManagement::SubmitDiagram": the first step of the review workflow. A copy of the diagram's
// current frame becomes its submitted frame, in place of the submitted and checked ones.
#include "management/submitdiagram.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "management/managementinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"

namespace {

/// The operation code a submit announces to the diagram.
constexpr LONG kSubmitOperation = 7;

[[noreturn]] void Refuse(LMComException& scope, const OLECHAR* message)
{
    SetErrorInfo(0, nullptr);
    scope.Throw(LM_LOCATION, E_FAIL, message);
}

/// Deletes the copies listed by the frame that a failed submit made, then the frame. Label
/// copies (and the parts of symbols) belong to what they are attached to, not to the frame, so
/// deleting the frame alone would leave them on the current items.
void DeleteUnfinishedFrame(Main& main, LMObject* submitted) noexcept
{
    try {
        const PointerArray<LMObject> copies = DrawnElementsOf(main, submitted);
        for (LONG i = 0; i < copies.Count(); ++i)
            lmmanagement::DeleteUnfinished({copies[i]});
    } catch (...) {
    }
    lmmanagement::DeleteUnfinished({submitted});
}

/// Holds back Main's events while the copies are made and re-pointed: a copy joins the lists of
/// what it refers to (a label's copy those of its symbol's copy or of a plant item), and a hidden
/// label's copy is deleted from there. None of it changes the current diagram; the copies are
/// announced where they end up when the operation closes.
class CopiesUnannounced {
public:
    explicit CopiesUnannounced(Main& main) : main_(main), previous_(main.m_suppressEvents) { main.m_suppressEvents = 1; }
    ~CopiesUnannounced() { main_.m_suppressEvents = previous_; }
    CopiesUnannounced(const CopiesUnannounced&) = delete;
    CopiesUnannounced& operator=(const CopiesUnannounced&) = delete;

private:
    Main& main_;
    BYTE previous_;
};

} // namespace

LMObject* SubmittedCopies::Find(LONG previousId) const
{
    auto found = byPreviousId.find(previousId);
    return found == byPreviousId.end() ? nullptr : found->second.Get();
}

void Main::SubmitDiagram(LMObject* diagram, bool force)
{
    LMTraceScope scope(u"Main::SubmitDiagram");
    lmmanagement::RunReviewStep(scope, *this, diagram, force, &Main::CanSubmitDiagram, [&] { DiagramSubmit(diagram); },
                                SchematicSubmitted, SchematicCurrent);
}

void Main::DiagramSubmit(LMObject* diagram)
{
    LMTraceScope scope(u"Main::DiagramSubmit");
    ThrowIfFailed(scope, LMDBPFDSvcs::CheckIDWFDiscipline(*this, diagram));
    ThrowIfFailed(scope, diagram->NotifyOperation(CComVariant(kSubmitOperation), CComVariant()));
    ComPtr<LMObject> current;
    DiagramSchematic(current, diagram, SchematicCurrent);
    if (!current) Refuse(scope, u"The current schematic could not be found");
    const LONG diagramId = GetObjectId(diagram);
    RequireLabelTemplates(*this, current, diagramId); // before anything is made

    // The copies are announced when the operation closes, from where they then are: on the
    // submitted frame, to the viewers of the submitted state.
    lmediting::EndOperationGuard operation(m_pContext.Get());
    ComPtr<LMObject> submitted;
    ThrowIfFailed(scope, GetObjectClass(current)->CreateInstance(&submitted));
    if (!submitted) Refuse(scope, u"The submitted schematic could not be created");
    try {
        {
            CopiesUnannounced unannounced(*this);
            CopyCurrentSchematic(current, diagram, submitted);
            MaintainGraphicAssociations(diagram, submitted);
        }
        for (LONG status : {SchematicSubmitted, SchematicChecked}) {
            ComPtr<LMObject> replaced;
            DiagramSchematic(replaced, diagram, status);
            if (replaced) ThrowIfFailed(scope, replaced->Delete());
        }
        const PointerArray<LMObject> elements = DrawnElementsOf(*this, current);
        for (LONG i = 0; i < elements.Count(); ++i)
            ThrowIfFailed(scope, SetUnchanged(elements[i], diagramId));
        SetObjectAttribute(diagram, u"SubmittedSchematic", submitted);
        SetIntegerAttribute(diagram, u"Status", LM_CASE_BASE, SchematicSubmitted);
    } catch (...) {
        DeleteUnfinishedFrame(*this, submitted);
        throw;
    }
    lmmanagement::RecordReviewActivity(scope, *this, u"Submitted diagram ", diagram);
}

HRESULT LMDBPFDSvcs::SubmitDiagram(Main& main, BSTR requestText)
{
    return lmmanagement::ServeReviewRequest(main, requestText, u"LMDBPFDSvcs::SubmitDiagram", LMDBPFDSvcs::PrivilegeNeed::Author,
                                            [&](LMObject* diagram, const lmmanagement::DocumentRequest& request) {
                                                main.SubmitDiagram(diagram, request.force);
                                            });
}
