// Connector terminators: one end of a drawn connector made free at a point or pointed at the
// terminator a reference names, and the presented connection told what that end now meets
// (nothing, where the end lies in the middle of a connection across linked sheets).
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "topology/drawingconnectorties.h"

using namespace lmediting;

namespace {

/// What an end that leaves its symbol or drawing connector no longer has, in clearing order.
const OLECHAR* const kAttachment[] = {u"ObjectSymbol", u"DrawingConnector", u"AttachIndex", u"AttachParameter",
                                      u"Definition"};

ComPtr<LMObject> HeldAt(LMObject* object, const OLECHAR* name)
{
    return GetHeldObject(object, name, CComVariant(LONG{-1}));
}

/// A new, free terminator; null when the library makes none.
ComPtr<LMObject> NewTerminator(LMComException& scope, Main& main)
{
    CComBSTR className(u"ConnectorFeature");
    ComPtr<LMClass> cls;
    if (!main.m_pClassLibrary) Fail(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(className, &cls));
    ComPtr<LMObject> terminator;
    if (cls) ThrowIfFailed(scope, cls->CreateInstance(&terminator));
    return terminator;
}

/// The terminator a ConnectorPointRef names must be a connector feature that ends no other
/// connector end: the end slot owns its terminator, so taking one that ends another would leave
/// that end without one.
void CheckNamedTerminator(LMComException& scope, Main& main, LMObject* named, LMObject* current)
{
    if (IsSameObject(named, current)) return;
    if (!main.FrameClass(named, u"ConnectorFeature"))
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The object with id %ld is not a connector feature", GetObjectId(named));
    ComPtr<LMObject> owner = GetObjectFrame(named);
    if (owner && IsObjectClassMember(owner, u"Connector"))
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The connector feature with id %ld already ends a connector",
             GetObjectId(named));
}

/// The terminator keeps only its position. Taking its "DrawingConnector" takes it off the
/// drawing connector it stood on; the object model unties the drawing connector and takes its
/// sheet connector off the stream with it.
void ClearAttachment(Main& main, LMObject* terminator)
{
    for (const OLECHAR* name : kAttachment) {
        ComPtr<LMAttribute> attribute = FindObjectAttribute(terminator, name, CComVariant(main.m_currentCase));
        if (attribute && IsAttributeValueSet(attribute)) UnsetAttributeValue(attribute, 0);
    }
}

/// Frees an attached terminator: one whose "AttachIndex" is set, or that stands on a symbol or a
/// drawing connector without one (as the sample's ends do), which would stay tied to it while
/// drawn at a point of its own.
void DetachTerminator(Main& main, LMObject* terminator)
{
    for (const OLECHAR* name : {u"AttachIndex", u"ObjectSymbol", u"DrawingConnector"}) {
        ComPtr<LMAttribute> attached = FindObjectAttribute(terminator, name, CComVariant(main.m_currentCase));
        if (attached && IsAttributeValueSet(attached)) return ClearAttachment(main, terminator);
    }
}

} // namespace

void ModifyDiagram::MatchConnectorTerminator(IXMLDOMElement* end, LMObject* frame, LMObject* connection,
                                             const OLECHAR* endName)
{
    LMTraceScope scope(u"ModifyDiagram::MatchConnectorTerminator");
    ComPtr<LMObject> terminator = HeldAt(frame, endName);
    if (ComPtr<IXMLDOMElement> point = ChildElement(end, main.Name(MainName::Point2d))) {
        if (terminator) {
            DetachTerminator(main, terminator.Get());
            MatchPoint(point.Get(), terminator.Get());
        } else {
            terminator = NewTerminator(scope, main);
            if (!terminator) return;
            MatchPoint(point.Get(), terminator.Get());
            SetObjectAttribute(frame, endName, terminator.Get());
        }
    } else if (ComPtr<IXMLDOMElement> reference = ChildElement(end, main.Name(MainName::ConnectorPointRef))) {
        ComPtr<LMObject> named = GetDrawnReference(reference.Get());
        if (!named) return;
        CheckNamedTerminator(scope, main, named.Get(), terminator.Get());
        if (!IsSameObject(named.Get(), terminator.Get())) {
            // A terminator the end leaves that stays drawn (its frame lists it; else the end's
            // slot deleted it) ends nothing: it stands on nothing either, or a drawing connector
            // would go on naming it.
            ComPtr<LMObject> left = terminator;
            SetObjectAttribute(frame, endName, named.Get());
            ComPtr<LMObject> leftFrame;
            if (left && SUCCEEDED(left->GetFrame(&leftFrame))) ClearAttachment(main, left.Get());
            else SetErrorInfo(0, nullptr);
        }
        terminator = named;
        MatchPoint(reference.Get(), terminator.Get());
    } else {
        return;
    }
    TransferXMLAttribute(end, terminator.Get(), main.Name(MainName::ConnectAngle), u"ConnectAngle", Kind::Real);
    TransferXMLAttribute(end, terminator.Get(), main.Name(MainName::Orthogonal), u"Orthogonal", Kind::String);

    CComBSTR definition;
    GetNamedAttributeXMLText(terminator.Get(), u"Definition", main.m_currentCase, definition);
    if (!definition) definition = u"";
    ComPtr<LMObject> attached = HeldAt(terminator.Get(), u"ObjectSymbol");
    bool throughDrawingConnector = false;
    bool midConnection = false;
    if (!attached) {
        attached = HeldAt(terminator.Get(), u"DrawingConnector");
        ComPtr<LMAttribute> linked;
        if (attached) GetAttributeObject(frame, u"DrawingConnector", linked);
        const bool linkedAt = attached && HeldAt(attached.Get(), u"DrawingConnectorLink");
        // An end in the middle of one connection across the sheets is drawn alone: its start and
        // end links name the items on the sheets' far sides, and there is nothing to join.
        midConnection = linkedAt && lmtopology::DrawsConnectionBeyond(frame, attached.Get());
        // The first end met at a linked drawing connector joins the connection across the sheets.
        if (linkedAt && !midConnection && GetAttributeValueCount(linked) == 0) {
            AddObjectToAttribute(linked, attached.Get());
            throughDrawingConnector = true;
        }
    }
    ComPtr<LMObject> item = attached ? HeldAt(attached.Get(), u"Represents") : nullptr;
    if (item && IsObjectClassMember(item, u"ConnectableAnnotation")) item = GetObjectFrame(item);
    // The object model refuses a unit operation on a connection of another kind; the end is
    // drawn all the same.
    bool tolerated = item && IsObjectClassMember(item, u"ProcessUnitOperation") &&
                     !IsObjectClassMember(connection, u"UOConnection");
    ComPtr<LMConnectionClass> links;
    GetConnectionClass(main.m_pClassLibrary.Get(), u"Connection", links);
    if (throughDrawingConnector) {
        EndOperationGuard operation(main.m_pContext.Get());
        ThrowIfFailed(scope, main.AttachConnectorToDConnector(frame, attached.Get()));
    } else if (!midConnection) {
        VARIANT_BOOL subflowsheet = item && IsObjectClassMember(item, u"Subflowsheet") ? VARIANT_TRUE : VARIANT_FALSE;
        CComVariant attachedFrame;
        if (attached) attachedFrame = static_cast<IDispatch*>(attached.Get());
        CComVariant connector(static_cast<IDispatch*>(frame));
        HRESULT hr = _wcsicmp(endName, u"Start") == 0
                         ? links->UpdateStartLink(item.Get(), definition, subflowsheet, attachedFrame, connector)
                         : links->UpdateEndLink(item.Get(), definition, subflowsheet, attachedFrame, connector);
        if (FAILED(hr) && !tolerated) ThrowIfFailed(scope, hr);
        if (FAILED(hr)) SetErrorInfo(0, nullptr);
    }
    ThrowIfFailed(scope, main.SetNewChanged(frame));
    if (item) ThrowIfFailed(scope, main.SetNewChanged(item.Get()));
}
