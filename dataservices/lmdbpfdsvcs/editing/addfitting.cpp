// "RadAzuDiagram::AddFitting": the parent and the fitting's class are found first; the fitting
// is made only when the parent's class leaves the job to the service, and deleted again when no
// attribute of the parent takes it.
#include "editing/addfitting.h"

#include <memory>
#include <string>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "privileges/requestprivileges.h"
#include "management/managementinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "variantutil.h"

namespace {

using lmediting::Fail;

const SAXSchemaRecord kAddFittingSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"AddFitting", 0},
    {SAXRecordAttributeInteger, u"Parent", 1},
    {SAXRecordAttributeString, u"Type", 2},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

/// The method by which a parent's class adds its fittings itself.
constexpr const OLECHAR* kAddFittingMethod = u"LMRadAzu__AddFitting";
constexpr const OLECHAR* kNoSlot = u"Failed to find a slot to accept the fitting";
constexpr const OLECHAR* kNonGraphical = u"Attempt to add a fitting to non graphical item";

using SafeArrayHolder = std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)>;

/// The element at the index as a class; null when it is none.
ComPtr<LMClass> ClassAt(SAFEARRAY* classes, VARTYPE elementType, LONG index)
{
    CComVariant element;
    if (FAILED(SafeArrayElementToVariant(classes, elementType, &index, &element))) return nullptr;
    const CComVariant* value = &element;
    if (element.vt == (VT_BYREF | VT_VARIANT) && element.pvarVal) value = static_cast<const CComVariant*>(element.pvarVal);
    if ((value->vt != VT_DISPATCH && value->vt != VT_UNKNOWN) || !value->punkVal) return nullptr;
    return QueryTo<LMClass>(value->punkVal);
}

/// Writes bare text as the answer; E_FAIL when the request has no writer.
void AnswerText(LMComException& scope, Main& main, const OLECHAR* text)
{
    ThrowIfFailed(scope, lmmanagement::RequestWriter(scope, main)->WriteText(CComBSTR(text)));
}

/// The parent object: 0x8004B001 "Unable to find a parent object matching this Id" when the
/// store has no object of the id; another failure of the store is raised as it is.
ComPtr<LMObject> FindParent(LMComException& scope, Main& main, LONG parentId)
{
    ComPtr<LMObject> parent;
    const HRESULT hr = main.m_pObjectStore ? main.m_pObjectStore->GetObject(parentId, &parent) : E_UNEXPECTED;
    if (hr == LM_E_NOOBJECT || (SUCCEEDED(hr) && !parent))
        Fail(scope, LM_LOCATION, LM_E_NOOBJECT, u"Unable to find a parent object matching this Id");
    ThrowIfFailed(scope, hr);
    return parent;
}

/// The class of the name: E_FAIL "Unable to find a fitting of this class in the class library"
/// when there is none.
ComPtr<LMClass> FindFittingClass(LMComException& scope, Main& main, const OLECHAR* type)
{
    ComPtr<LMClass> cls = lmmanagement::FindClass(scope, main, type);
    if (!cls) Fail(scope, LM_LOCATION, E_FAIL, u"Unable to find a fitting of this class in the class library");
    return cls;
}

/// Hangs the fitting into the parent; when no attribute takes it, the fitting is deleted, the
/// user told and E_FAIL raised with the same text.
void HangFitting(LMComException& scope, Main& main, LMObject* fitting, LMObject* parent)
{
    try {
        ThrowIfFailed(scope, main.AddAsFitting(fitting, parent));
        return;
    } catch (const LMComException&) {
        // The slot search's own failure is replaced by the refusal below.
    }
    ThrowIfFailed(scope, fitting->Delete());
    if (main.m_pContext) main.m_messages.ReportMessage(CComBSTR(kNoSlot));
    Fail(scope, LM_LOCATION, E_FAIL, kNoSlot);
}

void AddFitting(LMComException& scope, Main& main, LONG parentId, const OLECHAR* type)
{
    if (parentId < 1) return; // no parent: nothing is added
    ComPtr<LMObject> parent = FindParent(scope, main, parentId);
    ComPtr<LMClass> parentClass = GetObjectClass(parent.Get());
    ComPtr<LMClass> fittingClass = FindFittingClass(scope, main, type);
    // Fittings hang in drawn plant items: a frame, a diagram, a segment or a text takes none,
    // and nothing is made for them.
    ComPtr<LMClass> drawingItem = lmmanagement::FindClass(scope, main, u"DrawingItem");
    if (!drawingItem || !lmdbpfdutils::IsKindOf(scope, parentClass.Get(), drawingItem.Get()) ||
        !lmdbpfdutils::IsKindOf(scope, fittingClass.Get(), drawingItem.Get()))
        Fail(scope, LM_LOCATION, E_INVALIDARG, kNonGraphical);
    // The fitting's values are written in the case of a diagram that draws the parent.
    main.AdoptCaseOfDrawings({parent});
    VARIANT_BOOL found = VARIANT_FALSE;
    ThrowIfFailed(scope, AddFittingHandler::FindFittingMethod(parentClass.Get(), kAddFittingMethod, &found));
    if (found != VARIANT_FALSE) {
        AnswerText(scope, main, kAddFittingMethod);
        return;
    }
    ComPtr<LMObject> fitting;
    if (FAILED(fittingClass->CreateInstance(&fitting)) || !fitting)
        Fail(scope, LM_LOCATION, E_FAIL, u"Unable to create a fitting of this class");
    HangFitting(scope, main, fitting.Get(), parent.Get());
    const std::string id = std::to_string(GetObjectId(fitting.Get()));
    AnswerText(scope, main, CComBSTR(std::u16string(id.begin(), id.end()).c_str()));
}

} // namespace

const SAXSchemaRecord* AddFittingSchema::GetSchemaTable()
{
    return kAddFittingSchema;
}

HRESULT AddFittingHandler::OnElementStart(ULONG)
{
    m_type.reset();
    m_parentId = 0;
    return S_OK;
}

HRESULT AddFittingHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    if (attributeId == 1) m_parentId = value.integer;
    if (attributeId == 2 && value.text != m_type.get()) m_type = DuplicateWideString(value.text);
    return S_OK;
}

HRESULT AddFittingHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"AddFittingHandler::OnElementEnd");
    try {
        AddFitting(scope, *m_pMain, m_parentId, m_type.get());
    }
    LM_CATCH_FRAME(scope)
}

HRESULT AddFittingHandler::FindFittingMethod(LMClass* parentClass, const OLECHAR* methodName, VARIANT_BOOL* found)
{
    LMTraceScope scope(u"AddFittingHandler::FindFittingMethod");
    try {
        if (!parentClass || !found) Fail(scope, LM_LOCATION, E_POINTER, u"No class to look a method up in");
        *found = VARIANT_FALSE;
        CComBSTR name(methodName);
        ThrowIfFailed(scope, parentClass->HasMethod(name, found));
        if (*found != VARIANT_FALSE) return S_OK;
        SAFEARRAY* raw = nullptr;
        ThrowIfFailed(scope, parentClass->GetClassList(&raw));
        SafeArrayHolder classes(raw, SafeArrayDestroy);
        if (!classes || SafeArrayGetDim(classes.get()) != 1) return S_OK;
        const VARTYPE elementType = SafeArrayElementVartype(classes.get());
        LONG lower = 0, upper = -1;
        ThrowIfFailed(scope, SafeArrayGetLBound(classes.get(), 1, &lower));
        ThrowIfFailed(scope, SafeArrayGetUBound(classes.get(), 1, &upper));
        for (LONG i = lower; i <= upper && *found == VARIANT_FALSE; ++i)
            if (ComPtr<LMClass> cls = ClassAt(classes.get(), elementType, i)) ThrowIfFailed(scope, cls->HasMethod(name, found));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT RadAzuDiagram::AddFitting(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"RadAzuDiagram::AddFitting", [&](LMComException& scope) {
        AddFittingParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    });
}

