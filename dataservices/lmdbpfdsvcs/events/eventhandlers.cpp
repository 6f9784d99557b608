// The handlers of construct and modify events: a drawn element made, a drawn attribute changed,
// a frame's sheet size changed, a plant item's claim status changed. Each sends one event per
// document and status that shows what changed.
#include <cmath>
#include <string_view>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/handlersinternal.h"
#include "events/pfdconstructevent.h"
#include "events/pfdmodifyevent.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "win/wintext.h"

using lmevents::RunHandler;
using lmevents::SendEvents;
using lmevents::SendToViewers;

namespace {

struct GraphicRow {
    const OLECHAR* className;
    const OLECHAR* attributes; ///< separated by single spaces
};

// The attributes whose change redraws an element of the class; a class is found by its very
// name, never as a subclass of a row's.
const GraphicRow kGraphicAttributes[] = {
    {u"ObjectSymbol", u"AttachIndex AttachParameter AttachX AttachY Represents Display BaseStyle LineWidth LineStyle "
                      u"Colour Annotations LabelSymbols Fittings Leaders X Y Scale Rotation Reflection Category "
                      u"ParameterName ParameterValue"},
    {u"DrawnElement", u"Category BaseStyle LineWidth LineStyle Colour"},
    {u"LabelSymbol", u"LabelledObject X Y Scale LocalScaleFactor Rotation Reflection Category Display BaseStyle "
                     u"LineWidth LineStyle Colour Leaders AttachIndex AttachParameter AttachX AttachY"},
    {u"Connector", u"Start End Represents Annotations LabelSymbols LinkedDrawingConnector DrawingConnector "
                   u"GapStartParameter GapFinishParameter ConnectorPointStatus ConnectorPointX ConnectorPointY "
                   u"Direction BaseStyle LineWidth LineStyle Colour Category Arrows"},
    {u"ConnectorFeature", u"Definition X Y BaseStyle LineWidth LineStyle Colour Category ConnectAngle AttachIndex "
                          u"AttachParameter Orthogonal ObjectSymbol DrawingConnector"},
    // "Connector" is derived from "ConnectorFeature" and never notified: the feature's tie is what
    // changes the drawing connector's page (its part, and the connector it ends).
    {u"DrawingConnector", u"Connector ConnectorFeature X Y Scale Rotation Reflection Display BaseStyle LineWidth "
                          u"LineStyle Colour Category Represents Annotations LabelSymbols LinkedDrawingConnector "
                          u"LinkedDiagram LinkedConnector"},
    {u"Annotation", u"AnnotatedObject X Y Scale Rotation Reflection Display BaseStyle LineWidth LineStyle Category Colour"},
    {u"Point", u"X Y BaseStyle LineWidth LineStyle Colour Category"},
    {u"Line", u"StartX StartY FinishX FinishY BaseStyle LineWidth LineStyle Colour Category"},
    {u"Circle", u"CentreX CentreY Radius BaseStyle LineWidth LineStyle Colour Category"},
    {u"Arc", u"CentreX CentreY StartX StartY FinishX FinishY Orientation BaseStyle LineWidth LineStyle Colour Category"},
    {u"Ellipse", u"CentreX CentreY MajorAxisX MajorAxisY Ratio Orientation BaseStyle LineWidth LineStyle Colour Category"},
    {u"EllipticalArc", u"CentreX CentreY MajorAxisX MajorAxisY Ratio Orientation StartAngle FinishAngle BaseStyle "
                       u"LineWidth LineStyle Colour Category"},
    {u"Rectangle", u"X Y Width Height Angle Orientation BaseStyle LineWidth LineStyle Colour Category"},
    {u"Text", u"String X Y Width WidthLock Height HeightLock Angle Orientation Units Flow Shadow Font FontSize "
              u"FillColour BorderColour BorderLineStyle BorderWidth JustificationHorizontal JustificationVertical "
              u"AlignmentHorizontal AlignmentVertical MarginBottom MarginTop MarginLeft MarginRight Bold Italic "
              u"Underlined BaseStyle LineWidth LineStyle Colour Category"},
    {u"Arrow", u"AttachIndex AttachParameter Orientation X Y Scale Rotation Reflection Display BaseStyle LineWidth "
               u"LineStyle Colour Category"},
    // A plant object that no element's row covers: its drawings show whether it stands on a
    // stream (a drawing connector's IsRepresentedObjConnectable), so they are redrawn with it.
    {u"SheetConnector", u"Connection"},
};

/// Whether the space-separated list holds the name, without regard to case.
bool Lists(std::u16string_view list, std::u16string_view name)
{
    while (!list.empty()) {
        const size_t end = std::min(list.find(u' '), list.size());
        if (end == name.size() && _wcsnicmp(list.data(), name.data(), end) == 0) return true;
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return false;
}

/// Whether the class is the named one or derives from it; false for no class.
bool IsClassKindOf(LMClass* cls, const OLECHAR* className)
{
    LMTraceScope scope(u"IsClassKindOf");
    if (!cls) return false;
    VARIANT_BOOL kind = VARIANT_FALSE;
    ThrowIfFailed(scope, cls->IsKindOf(CComVariant(className), CComVariant(), &kind));
    return kind != VARIANT_FALSE;
}

/// Whether the change is the very write the requesting client's move made: that client drew it
/// already.
bool IsOwnMove(Main& main, LMAttribute* attribute, const CComBSTR& name)
{
    if (main.m_bsMoveAttribute.IsNull() || name.View() != main.m_bsMoveAttribute.View()) return false;
    bool present = false; // an unset value is no value the mover wrote
    const double value = main.m_moveIndex >= 1 ? GetAttributeRealAt(attribute, main.m_moveIndex, &present)
                                                : GetAttributeReal(attribute, &present);
    return present && std::fabs(value - main.m_moveValue) < 1e-7;
}

HRESULT ChangeGraphicAttribute(Main& main, LMObject* object, LMAttribute* attribute, SortedIdSet& visited);

/// A connector end's tie to what it stands on (a symbol, a drawing connector) is drawn by the
/// connector whose end it is (a reference to the feature, or a free point): the change is passed
/// on to that connector as a change of the end.
void ChangeEndOfConnector(LMComException& scope, Main& main, LMObject* feature, const CComBSTR& name, SortedIdSet& visited)
{
    if (!Lists(u"DrawingConnector ObjectSymbol", name.View())) return;
    ComPtr<LMObject> connector = GetObjectFrame(feature);
    if (!connector || !main.FrameClass(connector.Get(), u"Connector")) return;
    ComPtr<LMAttribute> end;
    ThrowIfFailed(scope, feature->GetOwningAttribute(&end));
    if (end) ThrowIfFailed(scope, ChangeGraphicAttribute(main, connector.Get(), end.Get(), visited));
}

/// Passes the change of a plant item on to each drawn element that represents it, as a change
/// of the element's Represents. Each object is visited once per database event, so
/// representations that lead back (a hostile plant) end.
void ChangeRepresentations(LMComException& scope, Main& main, LMObject* item, SortedIdSet& visited)
{
    PointerArray<LMObject> representations;
    GetObjectListAttribute(representations, item, u"Representations", true);
    for (LONG i = 0; i < representations.Count(); ++i) {
        ComPtr<LMAttribute> represents;
        GetAttributeObject(representations[i], u"Represents", represents);
        ThrowIfFailed(scope, ChangeGraphicAttribute(main, representations[i], represents.Get(), visited));
    }
}

HRESULT ChangeGraphicAttribute(Main& main, LMObject* object, LMAttribute* attribute, SortedIdSet& visited)
{
    return RunHandler(main, u"Main::OnChangeGraphicAttribute", [&](LMComException& scope) {
        if (!object || !attribute) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        if (!visited.Insert(GetObjectId(object))) return;
        // A leader line is drawn with the symbol or label that holds it: its points redraw that.
        if (main.FrameClass(object, u"Leader")) {
            ComPtr<LMObject> holder = GetObjectFrame(object);
            ComPtr<LMAttribute> leaders = holder ? FindObjectAttribute(holder.Get(), u"Leaders", CComVariant()) : nullptr;
            if (leaders) ThrowIfFailed(scope, ChangeGraphicAttribute(main, holder.Get(), leaders.Get(), visited));
            return;
        }
        // A frame a diagram's deletion takes goes with its drawings: its viewers hear nothing of it.
        if (lmevents::OnDeletingFrame(main, object)) return;
        CComBSTR name;
        ThrowIfFailed(scope, attribute->GetName(&name));
        ComPtr<LMClass> cls = GetObjectClass(object);
        if (!main.IsGraphicAttribute(cls.Get(), name)) return;
        const bool excludeRequester = IsOwnMove(main, attribute, name);
        // Whatever its drawings present (a plant item, a stream, a sheet connector) is redrawn
        // with each of them.
        VARIANT_BOOL presented = VARIANT_FALSE;
        CComBSTR representations(u"Representations");
        ThrowIfFailed(scope, cls->HasAttribute(representations, &presented));
        if (presented != VARIANT_FALSE) ChangeRepresentations(scope, main, object, visited);
        if (main.FrameClass(object, u"ConnectorFeature")) ChangeEndOfConnector(scope, main, object, name, visited);
        SendToViewers<PFDModifyEvent>(scope, main, object, excludeRequester);
    });
}

} // namespace

bool Main::IsGraphicAttribute(LMClass* cls, BSTR name)
{
    LMTraceScope scope(u"Main::IsGraphicAttribute");
    if (!name || !cls) return false;
    const CComBSTR className = GetClassName(cls);
    const std::u16string_view attribute(name, SysStringLen(name));
    for (const GraphicRow& row : kGraphicAttributes)
        if (!className.IsNull() && _wcsicmp(className, row.className) == 0) return Lists(row.attributes, attribute);
    if (!IsClassKindOf(cls, u"DrawingItem")) return false;
    ComPtr<LMAttributeDefinition> designated;
    ThrowIfFailed(scope, cls->GetDesignatedAttribute(&designated));
    if (!designated) return false;
    CComBSTR designatedName;
    ThrowIfFailed(scope, designated->GetName(&designatedName));
    return !designatedName.IsNull() && _wcsicmp(designatedName, name) == 0;
}

HRESULT Main::OnCreateObject(LMObject* object)
{
    return RunHandler(*this, u"Main::OnCreateObject", [&](LMComException& scope) {
        if (!object) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        // A feature is drawn with the symbol or drawing connector it hangs on, or not at all.
        if (FrameClass(object, u"ConnectorFeature") &&
            (!GetObjectFrame(object) ||
             (!GetHeldObject(object, u"ObjectSymbol") && !GetHeldObject(object, u"DrawingConnector"))))
            return;
        // A leader line is drawn with the symbol or label that holds it, never on its own.
        if (FrameClass(object, u"Leader")) return;
        SendToViewers<PFDConstructEvent>(scope, *this, object, false);
    });
}

HRESULT Main::OnChangeGraphicAttribute(LMObject* object, LMAttribute* attribute)
{
    SortedIdSet visited;
    return ChangeGraphicAttribute(*this, object, attribute, visited);
}

HRESULT Main::OnChangeSheetSize(LMObject* schematic)
{
    return RunHandler(*this, u"Main::OnChangeSheetSize", [&](LMComException& scope) {
        if (!schematic) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        const LONG status = GetGraphicsDocumentStatus(schematic);
        if (status == SchematicNone) return;
        ObjectPtrSet<LMObject> documents;
        FrameDocuments(schematic, documents);
        SortedIdSet statuses;
        statuses.Insert(status);
        SendEvents<PFDModifyEvent>(scope, *this, schematic, documents, statuses, false);
    });
}

HRESULT Main::OnChangeClaimStatus(LMObject* item)
{
    return RunHandler(*this, u"Main::OnChangeClaimStatus", [&](LMComException& scope) {
        if (!item) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        SortedIdSet visited;
        ChangeRepresentations(scope, *this, item, visited);
    });
}
