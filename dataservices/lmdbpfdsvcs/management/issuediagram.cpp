// "DwgManagement::IssueDiagram": the last step of the review workflow. The checked frame becomes
// the issued one, the revision texts the client chose are stored on the diagram and the review's
// mark-up is destroyed.
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/destroyannotation.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/valueoperations.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"

namespace {

/// The operation code an issue announces to the diagram.
constexpr LONG kIssueOperation = 9;

/// The notification's argument: the texts as elements 1, 2, ... of a VARIANT array.
CComVariant TextArray(LMComException& scope, std::initializer_list<const OLECHAR*> texts)
{
    CComVariant argument;
    argument.parray = SafeArrayCreateVector(VT_VARIANT, 1, static_cast<ULONG>(texts.size()));
    if (!argument.parray) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
    }
    argument.vt = VT_ARRAY | VT_VARIANT;
    LONG index = 1;
    for (const OLECHAR* text : texts) {
        CComVariant element(text);
        if (!element.bstrVal) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
        }
        ThrowIfFailed(scope, SafeArrayPutElement(argument.parray, &index, &element));
        ++index;
    }
    return argument;
}

/// The mark-up items the frame's MarkUp lists, last first (E_POINTER when the frame has no such
/// attribute); items that are no mark-up stay on the diagram.
std::vector<ComPtr<LMObject>> MarkUpToDestroy(LMComException& scope, Main& main, LMObject* frame)
{
    ComPtr<LMAttribute> markUp = FindObjectAttribute(frame, u"MarkUp", CComVariant());
    if (!markUp) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    }
    std::vector<ComPtr<LMObject>> items;
    for (LONG i = GetAttributeValueCount(markUp); i >= 1; --i) {
        if (!IsAttributeValueSetAt(markUp, i)) continue;
        ComPtr<LMObject> item = GetAttributeObjectAtPtr(markUp, i);
        if (item && main.IsMarkUp(item)) items.push_back(item);
    }
    return items;
}

/// Runs the diagram class's "PostIssueDocument" method, when it has one.
void PostIssueDocument(LMComException& scope, LMObject* diagram)
{
    CComBSTR method(u"PostIssueDocument");
    VARIANT_BOOL has = VARIANT_FALSE;
    ThrowIfFailed(scope, GetObjectClass(diagram)->HasMethod(method, &has));
    if (has == VARIANT_FALSE) return;
    CComVariant result;
    ThrowIfFailed(scope, diagram->InvokeMethod(method, nullptr, &result));
}

} // namespace

void Main::IssueDiagram(LMObject* diagram, const OLECHAR* revisionLevel, const OLECHAR* minorRevisionLevel,
                        const OLECHAR* reason, bool force)
{
    LMTraceScope scope(u"Main::IssueDiagram");
    lmmanagement::RunReviewStep(
        scope, *this, diagram, force, &Main::CanIssueDiagram,
        [&] {
            m_fieldPropagation = 1;
            DiagramIssue(diagram, revisionLevel, minorRevisionLevel, reason);
        },
        SchematicIssued, SchematicChecked);
}

void Main::DiagramIssue(LMObject* diagram, const OLECHAR* revisionLevel, const OLECHAR* minorRevisionLevel,
                        const OLECHAR* reason)
{
    LMTraceScope scope(u"Main::DiagramIssue");
    const OLECHAR* level = revisionLevel ? revisionLevel : u"";
    const OLECHAR* minor = minorRevisionLevel ? minorRevisionLevel : u"";
    const OLECHAR* why = reason ? reason : u"";
    ComPtr<LMObject> checked;
    DiagramSchematic(checked, diagram, SchematicChecked);
    if (!checked) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Checked schematic could not be found");
    }
    ThrowIfFailed(scope, LMDBPFDSvcs::CheckIDWFDiscipline(*this, diagram));
    const std::vector<ComPtr<LMObject>> markUp = MarkUpToDestroy(scope, *this, checked);
    ComPtr<LMObject> replaced;
    DiagramSchematic(replaced, diagram, SchematicIssued);
    CComBSTR fullLevel(level);
    if (fullLevel.IsNull() || FAILED(fullLevel.Append(minor))) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
    }

    // The host hears of the issue, with its texts, before anything is written: a veto leaves the
    // diagram as it was.
    ThrowIfFailed(scope, diagram->NotifyOperation(CComVariant(kIssueOperation), TextArray(scope, {level, minor, why})));
    SetStringAttribute(diagram, u"LastRevisionLevel", fullLevel, LM_CASE_BASE);
    SetStringAttribute(diagram, u"LastMajorRevisionLevel", level, LM_CASE_BASE);
    SetStringAttribute(diagram, u"LastMinorRevisionLevel", minor, LM_CASE_BASE);
    SetStringAttribute(diagram, u"LastIssueReason", why, LM_CASE_BASE);
    // The mark-up is shared with the current frame: destroyed here, it leaves the diagram.
    for (const ComPtr<LMObject>& item : markUp)
        ThrowIfFailed(scope, ModifyDiagram::DestroyAnnotation(*this, item.Get()));
    if (replaced) ThrowIfFailed(scope, replaced->Delete());
    // The frame moves between two parts slots of the diagram: it is no longer the checked one.
    SetObjectAttribute(diagram, u"IssuedSchematic", checked);
    SetIntegerAttribute(diagram, u"Status", LM_CASE_BASE, SchematicIssued);
    lmmanagement::RecordReviewActivity(scope, *this, u"Issued diagram ", diagram);
    PostIssueDocument(scope, diagram);
}

HRESULT LMDBPFDSvcs::IssueDiagram(Main& main, BSTR requestText)
{
    return lmmanagement::ServeReviewRequest(main, requestText, u"LMDBPFDSvcs::IssueDiagram", LMDBPFDSvcs::PrivilegeNeed::None,
                                            [&](LMObject* diagram, const lmmanagement::DocumentRequest& request) {
                                                main.IssueDiagram(diagram, request.revisionLevel,
                                                                  request.minorRevisionLevel, request.reason,
                                                                  request.force);
                                            });
}
