// Arrows and drawing connectors: a flow arrow drawn on its owner, a sheet connector's symbol,
// and the connector feature a drawing connector stands for.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"

using namespace lmediting;

namespace {

/// Whether the many-valued object attribute lists the object.
bool Lists(LMObject* owner, const OLECHAR* name, LMObject* object)
{
    PointerArray<LMObject> values;
    GetObjectListAttribute(values, owner, name, true);
    for (LONG i = 0; i < values.Count(); ++i)
        if (IsSameObject(values[i], object)) return true;
    return false;
}

} // namespace

void ModifyDiagram::MatchArrowSymbol(IXMLDOMElement* element, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchArrowSymbol");
    ComPtr<IXMLDOMElement> assembly = ChildElement(element, main.Name(MainName::AssemblyReference));
    ComPtr<IXMLDOMElement> primitive = ChildElement(element, main.Name(MainName::Primitive));
    ComPtr<IXMLDOMElement> subClass = ChildElement(element, main.Name(MainName::SubClass));
    ComPtr<IXMLDOMElement> arrow = ChildElement(subClass.Get(), main.Name(MainName::Arrow));
    // The owner is found before anything is written: a reference to nothing drawn here refuses.
    ComPtr<LMObject> owner = arrow && assembly && primitive ? GetDrawnReference(assembly.Get()) : nullptr;
    // An arrow lies on the connector that holds it, and no frame lists it: a new one that names
    // no connector would lie on no diagram, drawn nowhere and deleted with nothing.
    if (!owner && !GetObjectFrame(frame))
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The arrow '%ls' names no connector drawn on this diagram that it lies on",
             ElementName(scope, main, element).m_str);
    if (!assembly || !primitive) return;
    if (ComPtr<IXMLDOMElement> symbol = ChildElement(primitive.Get(), main.Name(MainName::SymbolInstance))) {
        TransferXMLAttribute(symbol.Get(), frame, main.Name(MainName::SymbolReference), u"Display", Kind::String);
        if (ComPtr<IXMLDOMElement> transform = ChildElement(symbol.Get(), main.Name(MainName::Transform)))
            MatchTransform(transform.Get(), frame);
    }
    if (ComPtr<IXMLDOMElement> style = ChildElement(primitive.Get(), main.Name(MainName::Style)))
        MatchStyle(style.Get(), frame);
    if (owner) {
        // The store appends every time: an arrow listed twice would be drawn twice.
        if (!Lists(owner.Get(), u"Arrows", frame)) {
            ComPtr<LMAttribute> arrows;
            GetAttributeObject(owner.Get(), u"Arrows", arrows);
            CComVariant added;
            ThrowIfFailed(scope, arrows->AddObjectValue(CComVariant(static_cast<IDispatch*>(frame)), CComVariant(true),
                                                        CComVariant(), &added));
        }
        TransferXMLAttribute(arrow.Get(), frame, main.Name(MainName::Orientation), u"Orientation", Kind::String);
    }
    MatchAttach(assembly.Get(), frame);
}

void ModifyDiagram::MatchDrawingConnectorSymbol(IXMLDOMElement* element, LMObject* frame, bool construct)
{
    LMTraceScope scope(u"ModifyDiagram::MatchDrawingConnectorSymbol");
    // First, before anything of it is written: a drawing connector presents a sheet connector
    // alone, or the sheet connector it drew would stay on its stream with nothing drawing it.
    ComPtr<LMObject> presented = MatchPresentedObject(element, frame, Drawing::DrawingConnector);
    // A new one draws a sheet connector from the first: presenting none (no reference, or one to
    // an object deleted), no link, list or page could follow it to one.
    if (!presented && construct)
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The drawing connector '%ls' presents no sheet connector",
             ElementName(scope, main, element).m_str);
    if (!presented) return;
    ComPtr<IXMLDOMElement> primitive = ChildElement(element, main.Name(MainName::Primitive));
    ComPtr<IXMLDOMElement> symbol = ChildElement(primitive.Get(), main.Name(MainName::SymbolInstance));
    if (!symbol) return;
    BSTR symbolReference = main.Name(MainName::SymbolReference);
    TransferXMLAttribute(symbol.Get(), frame, symbolReference, u"Display", Kind::String);
    TransferXMLAttribute(symbol.Get(), presented.Get(), symbolReference, u"DefaultSymbol", Kind::String);
    if (ComPtr<IXMLDOMElement> style = ChildElement(primitive.Get(), main.Name(MainName::Style)))
        MatchStyle(style.Get(), frame);
    if (ComPtr<IXMLDOMElement> transform = ChildElement(symbol.Get(), main.Name(MainName::Transform)))
        MatchTransform(transform.Get(), frame);
    if (ComPtr<IXMLDOMElement> parts = ChildElement(element, main.Name(MainName::Parts)))
        ProcessXMLParts(parts.Get(), construct);
}

void ModifyDiagram::MatchDrawingConnectorFrame(LMObject* feature, LMObject* drawingConnector)
{
    LMTraceScope scope(u"ModifyDiagram::MatchDrawingConnectorFrame");
    ComPtr<LMObject> current = GetHeldObject(drawingConnector, u"ConnectorFeature", CComVariant(LONG{-1}));
    if (current && !IsSameObject(current.Get(), feature)) {
        // The feature it has stands while its connector still answers. One that ends no connector
        // (drawn earlier in the message, alone) gives way and stays drawn, standing on nothing:
        // kept, it would leave the end drawn here untied, and the sheet connector on no stream
        // while a line ends on it.
        if (ComPtr<LMObject> connector = GetHeldObject(drawingConnector, u"Connector", CComVariant(LONG{-1}))) {
            CComBSTR name;
            if (SUCCEEDED(connector->GetName(CComVariant(), &name))) return;
            SetErrorInfo(0, nullptr);
            ThrowIfFailed(scope, current->Delete());
        }
    }
    // The object model ties the rest: the drawing connector names the feature and the connector
    // whose end it is, and the sheet connector goes on that connector's stream.
    if (!IsSameObject(GetHeldObject(feature, u"DrawingConnector", CComVariant(LONG{-1})).Get(), drawingConnector))
        SetObjectAttribute(feature, u"DrawingConnector", drawingConnector);
    tiedFeatures_.push_back(GetObjectId(feature));
}

void ModifyDiagram::UntieLooseFeatures()
{
    LMTraceScope scope(u"ModifyDiagram::UntieLooseFeatures");
    for (LONG id : tiedFeatures_) {
        ComPtr<LMObject> feature = LMDBPFDSvcs::ObjectWithId(main, id);
        ComPtr<LMObject> drawingConnector = feature ? GetHeldObject(feature, u"DrawingConnector", CComVariant(LONG{-1})) : nullptr;
        // The drawing connector's connector is the one whose end its feature is.
        if (!drawingConnector || GetHeldObject(drawingConnector, u"Connector", CComVariant(LONG{-1}))) continue;
        if (ComPtr<LMAttribute> standing = FindObjectAttribute(feature, u"DrawingConnector", CComVariant(LONG{-1})))
            UnsetAttributeValue(standing, 0);
    }
    tiedFeatures_.clear();
}
