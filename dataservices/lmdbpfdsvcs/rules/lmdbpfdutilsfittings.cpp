// Diagram rules the editing requests share: fittings and the parent attribute that holds them,
// a diagram's default case with the labels that follow it, and clearing a numeric value.
#include "attributeaccess.h"
#include "main.h"
#include "privileges/writejudge.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "win/wintext.h"

namespace {

/// Definitions that name an item's structure, never a place for a fitting.
bool IsStructuralAttribute(const CComBSTR& name)
{
    for (const OLECHAR* skipped : {u"Parent", u"BlueprintClones", u"Blueprint"})
        if (_wcsicmp(name, skipped) == 0) return true;
    return false;
}

using lmdbpfdutils::IsKindOf;

} // namespace

HRESULT Main::AddAsFitting(LMObject* fitting, LMObject* parent)
{
    LMTraceScope scope(u"Main::AddAsFitting");
    ThrowIfFailed(scope, CheckForFitting(fitting, parent));
    ComPtr<LMAttribute> slot;
    HRESULT hr = FindParentAttributeSlot(fitting, parent, slot);
    ThrowIfFailed(scope, hr);
    AddObjectToAttribute(slot, fitting); // no slot: E_POINTER
    return hr;
}

HRESULT Main::CheckForFitting(LMObject* fitting, LMObject* parent)
{
    LMTraceScope scope(u"Main::CheckForFitting");
    // Noted, not refused: a modify message hangs connector features this way, and they are not
    // drawing items; the AddFitting request refuses such a fitting or parent before making one.
    if (!fitting || !parent || !ClassMember(fitting, u"DrawingItem") || !ClassMember(parent, u"DrawingItem"))
        LMCETracer::Instance().Write(1, LMCE_MARK_INFO, u"Attempt to add a fitting to non graphical item");
    return S_OK;
}

HRESULT Main::FindParentAttributeSlot(LMObject* fitting, LMObject* parent, ComPtr<LMAttribute>& attribute)
{
    LMTraceScope scope(u"Main::FindParentAttributeSlot");
    attribute.Reset();
    ComPtr<LMClass> fittingClass = GetObjectClass(fitting);
    ComPtr<LMClass> parentClass = GetObjectClass(parent);
    if (!fittingClass || !parentClass) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<LMAttributeDefinitions> definitions;
    ThrowIfFailed(scope, parentClass->GetAttributeDefinitions(&definitions));
    if (!definitions) return S_OK;
    LONG count = 0;
    ThrowIfFailed(scope, definitions->GetCount(&count));

    CComBSTR bestName;
    ComPtr<LMClass> bestClass;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMAttributeDefinition> definition;
        ThrowIfFailed(scope, definitions->GetItem(CComVariant(i), &definition));
        if (!definition) continue;
        CComBSTR name;
        ThrowIfFailed(scope, definition->GetName(&name));
        if (name.IsNull() || IsStructuralAttribute(name)) continue;
        ComPtr<LMClass> valueClass;
        ThrowIfFailed(scope, definition->GetValueClass(&valueClass));
        if (!valueClass || !IsKindOf(scope, fittingClass, valueClass)) continue;
        // The most specific accepting class wins; of two unrelated ones the earlier stays.
        if (!bestClass || IsKindOf(scope, valueClass, bestClass)) {
            bestName = name;
            bestClass = valueClass;
        }
    }
    if (bestClass) GetAttributeObject(parent, bestName, m_currentCase, attribute);
    return S_OK;
}

HRESULT Main::SetDefaultDiagramCase(LMObject* diagram)
{
    LMTraceScope scope(u"Main::SetDefaultDiagramCase");
    if (!diagram) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"No diagram reference passed");
    ComPtr<LMAttribute> defaultCase;
    GetAttributeObject(diagram, u"DefaultCase", defaultCase);
    const LONG old = GetAttributeInteger(defaultCase);
    if (old == m_currentCase) return S_OK;
    SetIntegerAttribute(diagram, u"DefaultCase", LM_CASE_BASE, m_currentCase);

    ComPtr<LMObject> frame;
    DiagramSchematic(frame, diagram, SchematicCurrent);
    if (!frame) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"No active schematic frame found");
    const LONG diagramId = GetObjectId(diagram);

    PointerArray<LMObject> elements;
    GetObjectListAttribute(elements, frame, u"DrawnElements", true);
    for (LONG i = 0; i < elements.Count(); ++i) {
        if (!FrameClass(elements[i], u"LabelSymbol")) continue;
        PointerArray<LMObject> labels;
        GetObjectListAttribute(labels, elements[i], u"Labels", true);
        for (LONG j = 0; j < labels.Count(); ++j) {
            LMObject* label = labels[j];
            if (GetIntegerAttribute(label, u"DiagramId", m_currentCase) != diagramId) continue;
            ComPtr<LMAttribute> cases;
            GetAttributeObject(label, u"Cases", cases);
            if (GetAttributeIntegerAt(cases, 1) != old) continue;
            SetAttributeIntegerAt(cases, 1, m_currentCase);
            ComPtr<LMQTrigger> trigger;
            ThrowIfFailed(scope, label->GetTrigger(CComBSTR(u"Label"), &trigger));
            ThrowIfFailed(scope, ProcessTrigger(trigger, m_pContext));
        }
    }
    return S_OK;
}

void Main::AdoptDiagramCase(LMObject* diagram)
{
    LMTraceScope scope(u"Main::AdoptDiagramCase");
    if (!diagram || m_currentCase >= 0) return;
    ComPtr<LMAttribute> attribute = FindObjectAttribute(diagram, u"DefaultCase", CComVariant(LM_CASE_BASE));
    if (!attribute) return; // no diagram: nothing to take a case from
    bool present = false;
    const LONG caseId = GetAttributeInteger(attribute, &present);
    // Reads at -1 would see no case's values: a change mark or a mark-up flag written at the
    // diagram's case in another process would be missed. A diagram of no case (an earlier
    // build's, at -1) was written at -1 and stays there.
    if (present && caseId >= 0) m_currentCase = caseId;
}

void Main::AdoptCaseOfDrawings(const std::vector<ComPtr<LMObject>>& objects)
{
    if (m_currentCase >= 0) return;
    for (const ComPtr<LMObject>& object : objects) {
        if (!object) continue;
        for (const ComPtr<LMObject>& diagram : Judge().PlaceOf(object.Get()))
            if (diagram) return AdoptDiagramCase(diagram.Get());
    }
    if (m_pObjectStore) m_currentCase = PlantDefaultCase();
}

LONG Main::PlantDefaultCase()
{
    LMTraceScope scope(u"Main::PlantDefaultCase");
    if (!m_pObjectStore) lmdbpfdutils::Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    LONG caseId = 0;
    ThrowIfFailed(scope, m_pObjectStore->GetDefaultCase(&caseId));
    return caseId;
}

HRESULT Main::UnSetNumericValue(LMObject* object, const OLECHAR* attributeName)
{
    LMTraceScope scope(u"Main::UnSetNumericValue");
    if (!object || !attributeName) return S_OK;
    ComPtr<LMAttribute> attribute;
    GetAttributeObject(object, attributeName, m_currentCase, attribute);
    if (IsAttributeValueSet(attribute)) ThrowIfFailed(scope, attribute->UnsetValue(CComVariant()));
    return S_OK;
}
