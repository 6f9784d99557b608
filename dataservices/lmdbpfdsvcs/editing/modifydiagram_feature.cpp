// Connector features and fitting parents: a connector's end attached to the symbol or drawing
// connector it sits on, and a plant item made a fitting of the item its symbol is placed on.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"

using namespace lmediting;

void ModifyDiagram::MatchConnectorFeature(IXMLDOMElement* element, LMObject* feature)
{
    LMTraceScope scope(u"ModifyDiagram::MatchConnectorFeature");
    ComPtr<IXMLDOMElement> assembly = ChildElement(element, main.Name(MainName::AssemblyReference));
    if (!assembly) return;
    ComPtr<LMObject> referenced = GetDrawnReference(assembly.Get());
    if (!referenced) return;
    Main::FrameClassName cls = main.GetFrameClass(referenced.Get());
    if (cls.Is(u"ObjectSymbol")) {
        // An end stands on one thing: it leaves a drawing connector it stood on (the object model
        // unties the drawing connector and its sheet connector with it).
        if (ComPtr<LMAttribute> standing = FindObjectAttribute(feature, u"DrawingConnector", CComVariant(LONG{-1})))
            if (IsAttributeValueSet(standing)) UnsetAttributeValue(standing, 0);
        if (!IsSameObject(GetHeldObject(feature, u"ObjectSymbol", CComVariant(LONG{-1})).Get(), referenced.Get()))
            SetObjectAttribute(feature, u"ObjectSymbol", referenced.Get());
    } else if (cls.Is(u"DrawingConnector")) {
        MatchDrawingConnectorFrame(feature, referenced.Get());
    }
    MatchAttach(assembly.Get(), feature);
    if (ComPtr<IXMLDOMElement> primitive = ChildElement(element, main.Name(MainName::Primitive))) {
        if (ComPtr<IXMLDOMElement> style = ChildElement(primitive.Get(), main.Name(MainName::Style)))
            MatchStyle(style.Get(), feature);
        if (ComPtr<IXMLDOMElement> point = ChildElement(primitive.Get(), main.Name(MainName::Point2d)))
            MatchPoint(point.Get(), feature);
    }
    ComPtr<IXMLDOMElement> subClass = ChildElement(element, main.Name(MainName::SubClass));
    if (ComPtr<IXMLDOMElement> kind = ChildElement(subClass.Get(), main.Name(MainName::ConnectorFeature)))
        TransferXMLAttribute(kind.Get(), feature, main.Name(MainName::Definition), u"Definition", Kind::String);
}

namespace {

/// Tells the user why the fitting cannot be placed, and fails with the same text.
[[noreturn]] void RefuseFitting(LMComException& scope, Main& main, const CComBSTR& message)
{
    if (main.m_pContext) main.m_messages.ReportMessage(message);
    Fail(scope, LM_LOCATION, E_FAIL, u"%ls", static_cast<const OLECHAR*>(message));
}

} // namespace

void ModifyDiagram::MatchFittingParents(LMObject* fitting, LMObject* parent)
{
    LMTraceScope scope(u"ModifyDiagram::MatchFittingParents");
    ComPtr<LMObject> owner = GetObjectFrame(fitting);
    if (owner) {
        for (ComPtr<LMObject> link = owner; link; link = GetObjectFrame(link))
            if (IsSameObject(link.Get(), parent)) return;
        CComBSTR message(u"This fitting is already part of ");
        message.Append(GetObjectName(owner));
        RefuseFitting(scope, main, message);
    }
    HRESULT placed = E_FAIL;
    try {
        placed = main.AddAsFitting(fitting, parent);
    } catch (const LMComException&) {
        // no slot takes it: the refusal below says so
    }
    if (SUCCEEDED(placed)) return;
    SetErrorInfo(0, nullptr); // the slot search's own failure gives way to the refusal
    ThrowIfFailed(scope, fitting->Delete());
    RefuseFitting(scope, main, CComBSTR(u"Failed to find a slot to accept the fitting"));
}
