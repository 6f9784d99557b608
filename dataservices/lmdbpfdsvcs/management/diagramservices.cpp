// The services objects the host asks Main for: LMDiagramServices for a diagram (kind 7) and
// LMDocumentSetServices for a diagram set (kind 8, documentsetservices.cpp).
#include "management/diagramservices.h"

#include <memory>

#include "attributeaccess.h"
#include "dataserviceutils.h"
#include "main.h"
#include "management/documentsetservices.h"
#include "management/managementinternal.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace {

/// The object services of the two kinds Main registers.
constexpr LONG kDiagramServices = 7;
constexpr LONG kDocumentSetServices = 8;

// The third field decides what happens without an item: false lets the call end with nothing done,
// as the review steps need, while true in kNamedItem makes it fail with E_FAIL. Choose the rule by
// that when adding a method.
constexpr lmmanagement::ServicesItemRule kReviewItem{u"Diagram", u"diagram", false, true};
constexpr lmmanagement::ServicesItemRule kNamedItem{u"Diagram", u"diagram", true, true};

/// An optional real argument: its value coerced, or the default when absent or not convertible.
double RealOr(const VARIANT& argument, double absent)
{
    double value = absent;
    // The default is put back after a failed conversion, so whatever GetReal may have left in
    // value is not used. The caller hears nothing of the failure: a vScale that does not convert
    // simply gives 1.0.
    if (VariantUtil::HasValue(argument) && FAILED(VariantUtil::GetReal(argument, &value, true))) value = absent;
    return value;
}

/// An optional text argument: only a text converts; absent gives `absent`, another type `other`.
CComBSTR TextOr(LMComException& scope, const VARIANT& argument, const OLECHAR* absent, const OLECHAR* other)
{
    CComBSTR text;
    if (!VariantUtil::HasValue(argument)) {
        text = absent;
    } else if (FAILED(VariantUtil::GetString(argument, &text))) {
        text = other;
    }
    // A null text counts as out of memory only when `other` is a real text. With a null `other`,
    // null is a valid answer meaning "given, but not a text", and the caller must be ready for it.
    if (text.IsNull() && other) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
    }
    return text;
}

} // namespace

// The kind alone selects the class to create, and the unnamed VARIANT is ignored. Any kind but 7
// and 8 leaves hr at E_UNEXPECTED, which is raised like a failed Create. A null services pointer
// is refused before either Create can write through it.
HRESULT Main::GetObjectServices(LONG kind, VARIANT, IDispatch* item, LMQContext* context, IDispatch** services)
{
    LMTraceScope scope(u"Main::GetObjectServices");
    try {
        // Clears the thread's error object first, so that one left by an earlier call cannot be
        // taken for this call's error.
        SetErrorInfo(0, nullptr);
        CheckPointerArgument(services, u"Main::GetObjectServices", LM_LOCATION);
        HRESULT hr = E_UNEXPECTED;
        if (kind == kDiagramServices) hr = LMDiagramServices::Create(context, item, this, services);
        else if (kind == kDocumentSetServices) hr = LMDocumentSetServices::Create(context, item, this, services);
        ThrowIfFailed(scope, hr);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDiagramServices::Create(LMQContext* context, IDispatch* item, Main* owner, IDispatch** out)
{
    // The guard must stay a named local: it has to live until CreateServicesObject has returned,
    // for the item to be the current diagram throughout the creation.
    lmmanagement::HostCurrentDiagram current(context, item);
    return CreateServicesObject<LMDiagramServices>({context, item, static_cast<ILMDBPFDSvcsMain*>(owner), owner}, out);
}

HRESULT LMDiagramServices::SubmitDiagram()
{
    return lmmanagement::ServeServicesItem(*m_target.owner, u"LMDiagramServices::SubmitDiagram", m_target.item.Get(), kReviewItem,
                                           [&](LMComException&, LMObject* diagram) {
                                               // Authorise reports a refusal by throwing, so it has
                                               // to come before the worker: a refused user then
                                               // changes nothing.
                                               m_target.owner->Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram});
                                               m_target.owner->SubmitDiagram(diagram, true);
                                           });
}

HRESULT LMDiagramServices::CheckDiagram()
{
    return lmmanagement::ServeServicesItem(*m_target.owner, u"LMDiagramServices::CheckDiagram", m_target.item.Get(), kReviewItem,
                                           [&](LMComException&, LMObject* diagram) { m_target.owner->CheckDiagram(diagram, true); });
}

HRESULT LMDiagramServices::IssueDiagram(BSTR strRevisionLevel, BSTR strIssueReason)
{
    return lmmanagement::ServeServicesItem(*m_target.owner, u"LMDiagramServices::IssueDiagram", m_target.item.Get(), kReviewItem,
                                           [&](LMComException&, LMObject* diagram) {
                                               // A script gives no minor level. Main::DiagramIssue
                                               // reads the null as an empty text, so level "B" is
                                               // stored as "B" in both LastRevisionLevel and
                                               // LastMajorRevisionLevel, with
                                               // LastMinorRevisionLevel empty. No privilege is
                                               // asked for here, just as the request passes
                                               // PrivilegeNeed::None: Main::IssueDiagram hands
                                               // CanIssueDiagram to the review step.
                                               m_target.owner->IssueDiagram(diagram, strRevisionLevel, nullptr, strIssueReason, true);
                                           });
}

HRESULT LMDiagramServices::RenameDiagram(BSTR strName)
{
    return lmmanagement::ServeServicesItem(*m_target.owner, u"LMDiagramServices::RenameDiagram", m_target.item.Get(), kNamedItem,
                                           [&](LMComException&, LMObject* diagram) {
                                               m_target.owner->Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram});
                                               m_target.owner->RenameDiagram(diagram, strName);
                                           });
}

HRESULT LMDiagramServices::DeleteDiagram(VARIANT vStatus)
{
    return lmmanagement::ServeServicesItem(*m_target.owner, u"LMDiagramServices::DeleteDiagram", m_target.item.Get(), kNamedItem,
                                           [&](LMComException& scope, LMObject* diagram) {
                                               m_target.owner->Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram});
                                               LONG status = SchematicCurrent;
                                               // A status that is given but does not convert fails
                                               // the call. Falling back to the default, as
                                               // CreateLabelSymbol does for its optional arguments,
                                               // would withdraw the diagram itself when the script
                                               // meant something else.
                                               if (VariantUtil::HasValue(vStatus))
                                                   ThrowIfFailed(scope, VariantUtil::GetInteger(vStatus, &status, true));
                                               m_target.owner->WithdrawDiagram(diagram, status, true);
                                           });
}

HRESULT LMDiagramServices::CreateLabelSymbol(BSTR strSymbolName, VARIANT vCaseId, double dX, double dY,
                                             VARIANT vScale, VARIANT vRotation, VARIANT vReflection,
                                             VARIANT vCategory, VARIANT vLabelledItem, VARIANT vAttachX,
                                             VARIANT vAttachY, VARIANT vAttachIndex, VARIANT vAttachParameter,
                                             VARIANT vThisDocumentOnly)
{
    Main& main = *m_target.owner;
    return lmmanagement::ServeServicesItem(
        main, u"LMDiagramServices::CreateLabelSymbol", m_target.item.Get(), kNamedItem,
        [&](LMComException& scope, LMObject* diagram) {
            main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram});
            // SysStringLen is 0 for a null BSTR as well as for an empty one, so this one test
            // refuses both.
            if (SysStringLen(strSymbolName) == 0)
                scope.Throw(LM_LOCATION, E_FAIL, u"A labelsymbol template name must be supplied");
            // The case is passed through Main's state, not as an argument, so it must be set
            // before main.CreateLabelSymbol runs, and it stays set afterwards. A vCaseId that
            // converts becomes the current case, one that does not convert leaves the current case
            // as it was, and an absent one selects the diagram's DefaultCase.
            if (VariantUtil::HasValue(vCaseId)) {
                LONG caseId = 0;
                if (SUCCEEDED(VariantUtil::GetInteger(vCaseId, &caseId, true))) main.m_currentCase = caseId;
            } else {
                main.m_currentCase = GetIntegerAttribute(diagram, u"DefaultCase", LM_CASE_BASE);
            }
            // An absent category becomes "Label", but one of another type, such as a number, is
            // passed on as null. The reflection below differs: both cases give "false", and it
            // travels as a text, not as a boolean.
            CComBSTR category = TextOr(scope, vCategory, u"Label", nullptr);
            ComPtr<LMObject> labelledItem;
            // The local ComPtr holds the labelled item until the worker has returned, since the
            // worker receives just the raw pointer.
            CoerceToObject(labelledItem, vLabelledItem, main.m_pObjectStore.Get());
            CComBSTR reflection = TextOr(scope, vReflection, u"false", u"false");
            LONG attachIndex = 0;
            if (VariantUtil::HasValue(vAttachIndex) && FAILED(VariantUtil::GetInteger(vAttachIndex, &attachIndex, true)))
                attachIndex = 0;
            bool thisDocumentOnly = false;
            if (VariantUtil::HasValue(vThisDocumentOnly) &&
                FAILED(VariantUtil::GetBoolean(vThisDocumentOnly, &thisDocumentOnly, true)))
                thisDocumentOnly = false;
            // Absent or unusable numbers mean full scale (1.0), no rotation and attachment values
            // of 0. The bool is mapped by hand because VARIANT_TRUE is -1, not 1. Unlike the
            // optional arguments, a failure of the worker itself is raised.
            ThrowIfFailed(scope, main.CreateLabelSymbol(diagram, strSymbolName, dX, dY, RealOr(vScale, 1.0),
                                                        RealOr(vRotation, 0.0), reflection, category, labelledItem.Get(),
                                                        RealOr(vAttachX, 0.0), RealOr(vAttachY, 0.0), attachIndex,
                                                        RealOr(vAttachParameter, 0.0),
                                                        thisDocumentOnly ? VARIANT_TRUE : VARIANT_FALSE));
        });
}

// Collects the objects into a local array and hands it over at the very end, so that after any
// failure past the pointer check the caller holds null and not a half-filled array.
HRESULT LMDiagramServices::DiagramObjects(SAFEARRAY** psaObjects)
{
    LMTraceScope scope(u"LMDiagramServices::DiagramObjects");
    try {
        SetErrorInfo(0, nullptr);
        CheckPointerArgument(psaObjects, u"LMDiagramServices::DiagramObjects", LM_LOCATION);
        *psaObjects = nullptr;
        // Without an item the diagram stays null, and that null goes on to both the privilege
        // check and GetDiagramObjects.
        ComPtr<LMObject> diagram = m_target.item ? QueryTo<LMObject>(m_target.item.Get()) : ComPtr<LMObject>();
        m_target.owner->Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {diagram.Get()});
        PointerArray<LMObject> objects;
        ThrowIfFailed(scope, m_target.owner->GetDiagramObjects(diagram.Get(), objects));
        // The unique_ptr destroys the array if a later step throws; release() then passes
        // ownership to the caller. With no objects the answer is an array of zero elements, not
        // null.
        std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> answer(
            SafeArrayCreateVector(VT_VARIANT, 1, static_cast<ULONG>(objects.Count())), SafeArrayDestroy);
        if (!answer) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
        }
        for (LONG i = 0; i < objects.Count(); ++i) {
            // Skipping keeps the positions: with three entries of which the second is null,
            // elements 1 and 3 are filled and element 2 stays VT_EMPTY.
            if (!objects[i]) continue;
            CComVariant element(static_cast<IDispatch*>(objects[i]));
            LONG index = i + 1;
            // SafeArrayPutElement stores a copy with its own reference, so element may release its
            // reference at the end of each turn.
            ThrowIfFailed(scope, SafeArrayPutElement(answer.get(), &index, &element));
        }
        *psaObjects = answer.release();
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDiagramServices::GetRealFieldsWithUOM(BSTR* vXml)
{
    LMTraceScope scope(u"DatasheetServices::GetRealFieldsWithUOM");
    ComPtr<LMObject> diagram = m_target.item ? QueryTo<LMObject>(m_target.item.Get()) : ComPtr<LMObject>();
    try {
        // The privilege is checked here, ahead of the shared worker. A refusal is turned into its
        // HRESULT on the spot and the out text is set to null, if there is one to set.
        m_target.owner->Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {diagram.Get()});
    } catch (const LMComException& refused) {
        if (vXml) *vXml = nullptr;
        return refused.ReturnHRESULT();
    }
    return LMDBPFDSvcs::GetRealFieldsWithUOM(*m_target.owner, diagram.Get(), vXml);
}
