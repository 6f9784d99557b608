// The submitted copy of a current frame: a database copy of each drawn element, each naming its
// source in PreviousId, with the same mark-up and sheet size. The elements are copied as one
// copy, so that the copies refer to one another where their sources did and to nothing of the
// current frame: a later edit there never changes what the review state shows.
#include <algorithm>
#include <memory>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/submitdiagram.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace {

/// A copy of each element at its position, made as one copy by the store: an element that is
/// also a part of another copied element (a client's connector end, listed as drawn) is copied
/// once.
std::vector<ComPtr<LMObject>> CopyTogether(LMComException& scope, Main& main, const PointerArray<LMObject>& elements)
{
    std::vector<ComPtr<LMObject>> copies;
    const LONG count = elements.Count();
    copies.reserve(static_cast<size_t>(count));
    if (count == 0) return copies;
    // Copied one by one, the copies would share the current frame's ends and ties.
    ComPtr<LMQObjectStore2> store;
    if (!main.m_pObjectStore) scope.Throw(LM_LOCATION, E_POINTER, u"No object store");
    ThrowIfFailed(scope, main.m_pObjectStore.As(&store));
    std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> sources(
        SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count)), SafeArrayDestroy);
    if (!sources) scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
    for (LONG i = 0; i < count; ++i) {
        CComVariant element(static_cast<IDispatch*>(elements[i]));
        ThrowIfFailed(scope, SafeArrayPutElement(sources.get(), &i, &element));
    }
    SAFEARRAY* made = nullptr;
    ThrowIfFailed(scope, store->CopyObjects(sources.get(), &made));
    SafeArrayVector view;
    ThrowIfFailed(scope, view.Attach(made, true));
    for (ULONG i = 0; i < view.Count(); ++i) {
        CComVariant item;
        ThrowIfFailed(scope, view.GetItem(i, &item));
        ComPtr<LMObject> copy;
        ThrowIfFailed(scope, VariantToObject(item, &copy));
        copies.push_back(copy);
    }
    return copies;
}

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
    const std::vector<ComPtr<LMObject>> copies = CopyTogether(scope, *this, elements);
    if (copies.size() != static_cast<size_t>(elements.Count()) ||
        std::any_of(copies.begin(), copies.end(), [](const ComPtr<LMObject>& copy) { return !copy; })) {
        // Stopping here with a success would freeze half a diagram.
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"The submitted schematic could not be created");
    }
    // All listed first, so that a failure below leaves no copy the frame does not know of.
    for (const ComPtr<LMObject>& copy : copies)
        AddToObjectAttribute(submitted, u"DrawnElements", copy.Get());
    const LONG diagramId = GetObjectId(diagram);
    for (LONG i = 0; i < elements.Count(); ++i) {
        LMObject* element = elements[i];
        LMObject* copy = copies[static_cast<size_t>(i)].Get();
        SetIntegerAttribute(copy, u"PreviousId", m_currentCase, GetObjectId(element));
        if (FrameClass(element, u"Connector")) MarkCopiedEnds(*this, element, copy);
        if (HasChanged(element, diagramId)) ThrowIfFailed(scope, SetChanged(copy, diagramId));
    }
    ShareMarkUp(scope, current, submitted);
    CopySheetSize(*this, current, submitted);
}
