// The submitted copy of a current frame: one database copy per drawn element, each naming its
// source in PreviousId, with the same mark-up and sheet size.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/submitdiagram.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"

namespace {

/// The copy of a connector holds copies of its end objects: each names its source end.
void MarkCopiedEnds(Main& main, LMObject* connector, LMObject* copy)
{
    for (const OLECHAR* end : {u"Start", u"End"}) {
        const LONG sourceEnd = GetObjectId(GetHeldObject(connector, end));
        ComPtr<LMObject> copiedEnd = GetHeldObject(copy, end, CComVariant(LM_CASE_BASE));
        if (sourceEnd > 0 && copiedEnd) SetIntegerAttribute(copiedEnd, u"PreviousId", main.m_currentCase, sourceEnd);
    }
}

/// The same mark-up objects, not copies: both frames show them.
void ShareMarkUp(LMComException& scope, LMObject* current, LMObject* submitted)
{
    PointerArray<LMObject> markUp;
    GetObjectListAttribute(markUp, current, u"MarkUp", true);
    ComPtr<LMAttribute> target = FindObjectAttribute(submitted, u"MarkUp", CComVariant());
    if (!target) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    }
    for (LONG i = 0; i < markUp.Count(); ++i) {
        CComVariant item(static_cast<IDispatch*>(markUp[i]));
        CComVariant result;
        ThrowIfFailed(scope, target->AddObjectValue(item, CComVariant(true), CComVariant(), &result));
    }
}

/// The sheet's height and width when above 0, its size option when not empty.
void CopySheetSize(Main& main, LMObject* current, LMObject* submitted)
{
    for (const OLECHAR* size : {u"SheetHeight", u"SheetWidth"}) {
        const double value = GetRealAttribute(current, size, main.m_currentCase);
        if (value > 0.0) SetRealAttribute(submitted, size, main.m_currentCase, value);
    }
    CComBSTR option;
    GetNamedAttributeXMLText(current, u"SheetSize", main.m_currentCase, option);
    if (option.Length() > 0) SetStringAttribute(submitted, u"SheetSize", option, main.m_currentCase);
}

} // namespace

void Main::CopyCurrentSchematic(LMObject* current, LMObject* diagram, LMObject* submitted)
{
    LMTraceScope scope(u"Main::CopyCurrentSchematic");
    const CComVariant atCase(m_currentCase);
    if (!FindObjectAttribute(current, u"DrawnElements", atCase)) return;
    const PointerArray<LMObject> elements = DrawnElementsOf(*this, current);
    const LONG diagramId = GetObjectId(diagram);
    for (LONG i = 0; i < elements.Count(); ++i) {
        LMObject* element = elements[i];
        ComPtr<LMObject> copy;
        ThrowIfFailed(scope, element->Copy(&copy));
        if (!copy) {
            // Stopping here with a success would freeze half a diagram.
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_FAIL, u"The submitted schematic could not be created");
        }
        // Listed first, so that a failure below leaves no copy the frame does not know of.
        AddToObjectAttribute(submitted, u"DrawnElements", copy);
        SetIntegerAttribute(copy, u"PreviousId", m_currentCase, GetObjectId(element));
        if (FrameClass(element, u"Connector")) MarkCopiedEnds(*this, element, copy);
        if (HasChanged(element, diagramId)) ThrowIfFailed(scope, SetChanged(copy, diagramId));
    }
    ShareMarkUp(scope, current, submitted);
    CopySheetSize(*this, current, submitted);
}
