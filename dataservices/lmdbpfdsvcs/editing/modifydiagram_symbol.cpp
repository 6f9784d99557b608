// Symbol matching: a symbol frame and the plant object it presents brought in line with the
// client's AnnotationElement (symbol file, transform, parameters, style), and its style and colour.
#include <memory>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"

using namespace lmediting;

// Both tests must pass, or the object is refused with E_INVALIDARG. Representations is needed
// besides the class because it is the list an object's drawings are found through, as
// GetConnectorConnectionState does when it splits a connector.
void lmediting::CheckPresentable(LMComException& scope, LMObject* object)
{
    if (!IsObjectClassMember(object, u"PlantObject") || !ObjectHasAttribute(object, u"Representations"))
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The object with id %ld is no plant object a drawn item can present",
             GetObjectId(object));
}

namespace {

// One row serves three uses: recognising a drawn item by its class, naming that class to the
// object store, and wording a refusal.
struct DrawingKind {
    Drawing drawing;
    const OLECHAR* cls;  ///< the class of the drawn item, whose declaration the object model keeps
    const OLECHAR* word; ///< how a message names it
};

// A Drawing value without a row, such as Other, is not an error: PresentsItsKind then allows the
// object and RefusePresented speaks of a "drawn item". DrawingOf takes the first row that fits, so
// the order counts if an object belongs to more than one of these classes.
const DrawingKind kDrawingKinds[] = {
    {Drawing::Connector, u"Connector", u"connector"},
    {Drawing::DrawingConnector, u"DrawingConnector", u"drawing connector"},
    {Drawing::Symbol, u"ObjectSymbol", u"symbol"},
};

// Returns null for a kind without a row, which callers must check before using it.
const DrawingKind* KindOf(Drawing drawing)
{
    for (const DrawingKind& kind : kDrawingKinds)
        if (kind.drawing == drawing) return &kind;
    return nullptr;
}

} // namespace

// A null object, or one of a class not in the table, gives Other.
Drawing lmediting::DrawingOf(LMObject* drawing)
{
    for (const DrawingKind& kind : kDrawingKinds)
        if (drawing && IsObjectClassMember(drawing, kind.cls)) return kind.drawing;
    return Drawing::Other;
}

// Asks the object store whether this class of drawing may present the object. The rule lives in
// the object model, not here, and whatever prevents an answer counts as yes: no store, no row for
// the kind, or no argument array.
bool lmediting::PresentsItsKind(LMQObjectStore* store, Drawing drawing, LMObject* presented)
{
    const DrawingKind* kind = KindOf(drawing);
    if (!kind || !store) return true;
    // The command takes a zero-based array of two variants, the class name at 0 and the object at
    // 1. SafeArrayPutElement copies each variant, so the locals still own theirs, and the smart
    // pointer destroys the array on each way out.
    std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> args(SafeArrayCreateVector(VT_VARIANT, 0, 2), SafeArrayDestroy);
    if (!args) return true;
    CComVariant cls(kind->cls), object(static_cast<IDispatch*>(presented));
    LONG at = 0;
    SafeArrayPutElement(args.get(), &at, &cls);
    at = 1;
    SafeArrayPutElement(args.get(), &at, &object);
    CComVariant may;
    // A host whose object model has no such command declares nothing a drawing may not present.
    const HRESULT hr = store->RunCommand(CComBSTR(u"MayPresent"), args.get(), &may);
    // A failed command may leave an error object on the thread. It is cleared so that a later,
    // unrelated failure is not reported with its text.
    SetErrorInfo(0, nullptr);
    // Only a successful call that returns a Boolean false refuses. An empty or numeric result is
    // taken as permission.
    return FAILED(hr) || may.vt != VT_BOOL || may.boolVal != VARIANT_FALSE;
}

// Builds the refusal from what can be found out. For a symbol named S1 and an object with id 17
// whose class cannot be read, it says "The symbol S1 cannot present the object with id 17".
void lmediting::RefusePresented(LMComException& scope, Drawing drawing, const std::u16string& name, LMObject* presented)
{
    const DrawingKind* kind = KindOf(drawing);
    ComPtr<LMClass> cls;
    CComBSTR className;
    // A failure to read the class is not thrown, since it would replace the refusal the user needs
    // to see.
    if (presented && SUCCEEDED(presented->GetClass(&cls)) && cls) className = GetClassName(cls.Get());
    Fail(scope, LM_LOCATION, E_INVALIDARG, u"The %ls %ls cannot present the %ls with id %ld", kind ? kind->word : u"drawn item",
         name.c_str(), className.IsNull() ? u"object" : className.m_str, GetObjectId(presented));
}

// Returns null, with Represents untouched, when the element has no reference or the reference
// leads to no object. The caller decides what that means: MatchSymbol treats it as a failure.
ComPtr<LMObject> ModifyDiagram::MatchPresentedObject(IXMLDOMElement* element, LMObject* frame, Drawing drawing)
{
    LMTraceScope scope(u"ModifyDiagram::MatchPresentedObject");
    ComPtr<IXMLDOMElement> reference = ChildElement(element, main.Name(MainName::PresentedObjectReference));
    if (!reference) return nullptr;
    ComPtr<LMObject> presented = GetReferencedFrame(reference.Get(), true, false);
    if (!presented) return nullptr;
    // A connector, diagram, set, schematic, pipe segment or the frame itself made its Represents
    // would draw nothing and tie the frame to what it cannot show; an object of another kind
    // than the frame's would be read as what it is not.
    CheckPresents(scope, main.m_pObjectStore.Get(), drawing, presented.Get(), [&] { return QuotedElementName(scope, main, element); });
    // The link is written only when it would change, so sending the same symbol again does not
    // write it.
    if (!IsSameObject(GetHeldObject(frame, u"Represents", CComVariant(LONG{-1})).Get(), presented.Get()))
        SetObjectAttribute(frame, u"Represents", presented);
    return presented;
}

// The presented object is settled first because later steps write to it as well as to the frame.
// Without a SymbolInstance the work ends there, and placement, parameters and parts stay as they
// are. The construct flag is handed on to the parts and skips the clean-up of old connector
// features.
void ModifyDiagram::MatchSymbol(IXMLDOMElement* element, LMObject* frame, bool construct)
{
    LMTraceScope scope(u"ModifyDiagram::MatchSymbol");
    ComPtr<LMObject> presented = MatchPresentedObject(element, frame, Drawing::Symbol);
    if (!presented) Fail(scope, LM_LOCATION, E_FAIL, u"The symbol names no plant object it presents");
    ComPtr<IXMLDOMElement> primitive = ChildElement(element, main.Name(MainName::Primitive));
    ComPtr<IXMLDOMElement> symbol = ChildElement(primitive.Get(), main.Name(MainName::SymbolInstance));
    if (!symbol) return;
    // The frame the symbol is placed on is found before anything of this one is written.
    ComPtr<IXMLDOMElement> assembly = ChildElement(element, main.Name(MainName::AssemblyReference));
    ComPtr<LMObject> parentFrame = assembly ? GetDrawnReference(assembly.Get()) : nullptr;
    BSTR symbolReference = main.Name(MainName::SymbolReference);
    TransferXMLAttribute(symbol.Get(), frame, symbolReference, u"Display", Kind::String);
    // The symbol reference goes to two places: the frame's Display and the plant object's
    // DefaultSymbol. Changing the symbol on one drawing therefore changes the default of the
    // object it presents.
    TransferXMLAttribute(symbol.Get(), presented.Get(), symbolReference, u"DefaultSymbol", Kind::String);
    if (ComPtr<IXMLDOMElement> style = ChildElement(primitive.Get(), main.Name(MainName::Style)))
        MatchStyle(style.Get(), frame);
    if (ComPtr<IXMLDOMElement> transform = ChildElement(symbol.Get(), main.Name(MainName::Transform)))
        MatchTransform(transform.Get(), frame);
    // The parent frame may still be null here. MatchSymbolAssembly then does nothing, while the
    // leaders are matched all the same.
    if (assembly) {
        MatchSymbolAssembly(parentFrame.Get(), frame, presented.Get());
        MatchLeaders(assembly.Get(), frame);
    }
    MatchSymbolParameters(symbol.Get(), frame);
    if (ComPtr<IXMLDOMElement> parts = ChildElement(element, main.Name(MainName::Parts)))
        ProcessXMLParts(parts.Get(), construct);
    if (construct) return;
    // Features whose connector has gone are left over from an earlier edit.
    ComPtr<LMAttribute> features = FindObjectAttribute(frame, u"ConnectorFeatures", CComVariant());
    // Walks from the last index down to 1 so that deleting a feature cannot shift one still to be
    // visited. Slots that hold no value are passed over.
    for (LONG i = features ? GetAttributeValueCount(features) : 0; i >= 1; --i) {
        if (!IsAttributeValueSetAt(features, i)) continue;
        ComPtr<LMObject> feature = GetAttributeObjectAtPtr(features, i);
        if (feature && !GetObjectFrame(feature)) ThrowIfFailed(scope, feature->Delete());
    }
}

// Placing one symbol on another is recorded twice: between the plant objects, through
// MatchFittingParents, and between the frames, through Symbol. If the parent frame is missing or
// presents nothing, neither is touched.
void ModifyDiagram::MatchSymbolAssembly(LMObject* parentFrame, LMObject* frame, LMObject* presented)
{
    LMTraceScope scope(u"ModifyDiagram::MatchSymbolAssembly");
    if (!parentFrame) return;
    ComPtr<LMObject> parent = GetHeldObject(parentFrame, u"Represents", CComVariant(LONG{-1}));
    if (!parent) return;
    MatchFittingParents(presented, parent.Get());
    if (!IsSameObject(GetHeldObject(frame, u"Symbol", CComVariant(LONG{-1})).Get(), parentFrame))
        SetObjectAttribute(frame, u"Symbol", parentFrame);
}

// An annotation symbol needs no plant object, so unlike MatchSymbol this neither requires a
// presented object nor sets a default symbol, and it matches no parameters, leaders or parts.
void ModifyDiagram::MatchAnnotationSymbol(IXMLDOMElement* element, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchAnnotationSymbol");
    ComPtr<IXMLDOMElement> primitive = ChildElement(element, main.Name(MainName::Primitive));
    ComPtr<IXMLDOMElement> symbol = ChildElement(primitive.Get(), main.Name(MainName::SymbolInstance));
    if (!symbol) return;
    ComPtr<IXMLDOMElement> assembly = ChildElement(element, main.Name(MainName::AssemblyReference));
    // What it annotates is drawn on the message's diagram: one of another diagram would tie the
    // two frames together.
    ComPtr<LMObject> annotated = assembly ? GetDrawnReference(assembly.Get()) : nullptr;
    TransferXMLAttribute(symbol.Get(), frame, main.Name(MainName::SymbolReference), u"Display", Kind::String);
    if (ComPtr<IXMLDOMElement> transform = ChildElement(symbol.Get(), main.Name(MainName::Transform)))
        MatchTransform(transform.Get(), frame);
    if (ComPtr<IXMLDOMElement> style = ChildElement(primitive.Get(), main.Name(MainName::Style)))
        MatchStyle(style.Get(), frame);
    // When no annotated frame was found, the link already stored is kept, not cleared.
    if (annotated) SetObjectAttribute(frame, u"AnnotatedObject", annotated);
}

// Replaces the stored parameters as a whole. Names and values are two parallel lists tied by
// index, and the index is the parameter's position among the SymbolParameter elements. If the
// second of three has no value, indexes 1 and 3 are written and 2 is left out, so the third does
// not move up.
void ModifyDiagram::MatchSymbolParameters(IXMLDOMElement* symbolInstance, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchSymbolParameters");
    BSTR parameterName = main.Name(MainName::SymbolParameter);
    // Read every parameter first: a value that is no number refuses the message before the
    // stored parameters are touched.
    struct Parameter {
        CComBSTR name;
        double value = 0.0;
    };
    std::vector<Parameter> parameters;
    ComPtr<IXMLDOMNode> child;
    ThrowIfFailed(scope, symbolInstance->get_firstChild(&child));
    while (child) {
        if (ComPtr<IXMLDOMElement> element = AsElement(child.Get()); element && NodeNameIs(scope, child.Get(), parameterName)) {
            Parameter parameter;
            parameter.name = AttributeText(scope, element.Get(), main.Name(MainName::SymbolParameterName));
            CComBSTR value = AttributeText(scope, element.Get(), main.Name(MainName::SymbolParameterValue));
            // Emptying the name makes it null, which is the mark the writing loop tests to skip
            // this entry.
            if (!parameter.name || !value) parameter.name.Empty(); // keeps its index, stores nothing
            else parameter.value = FiniteRealAttribute(scope, main.Name(MainName::SymbolParameterValue), value);
            parameters.push_back(std::move(parameter));
        }
        ComPtr<IXMLDOMNode> next;
        ThrowIfFailed(scope, child->get_nextSibling(&next));
        child = next;
    }
    ComPtr<LMAttribute> names, values;
    GetAttributeObject(frame, u"ParameterName", names);
    GetAttributeObject(frame, u"ParameterValue", values);
    // Both lists are emptied from index 1 first, so a shorter set leaves no old values at the end
    // and the two lists stay in step. A list with no values is left alone.
    for (LMAttribute* attribute : {names.Get(), values.Get()})
        if (LONG count = GetAttributeValueCount(attribute)) ThrowIfFailed(scope, attribute->RemoveValue(CComVariant(LONG{1}), count));
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (!parameters[i].name) continue;
        LONG index = static_cast<LONG>(i + 1);
        PutAttributeValueIndexedString(names, index, parameters[i].name);
        PutAttributeValueIndexedReal(values, index, parameters[i].value);
    }
}

void ModifyDiagram::MatchTransform(IXMLDOMNode* transform, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchTransform");
    // The reflection is carried as text, while position, scale and rotation are reals.
    static const Field kFields[] = {
        {MainName::ShiftX, u"X", Kind::Real},           {MainName::ShiftY, u"Y", Kind::Real},
        {MainName::ScaleFactor, u"Scale", Kind::Real},  {MainName::RotationAngle, u"Rotation", Kind::Real},
        {MainName::IsReflected, u"Reflection", Kind::String},
    };
    TransferFields(transform, frame, kFields);
}

// A Style element is a full statement of line width, line style and colour: whichever is absent is
// cleared. Callers call this only when the client sent a Style, so leaving out the whole element
// keeps the stored values.
void ModifyDiagram::MatchStyle(IXMLDOMNode* style, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchStyle");
    ComPtr<IXMLDOMElement> element = AsElement(style);
    if (!element) return;
    TransferXMLAttribute(element.Get(), frame, main.Name(MainName::BaseStyle), u"BaseStyle", Kind::String);
    // Both names feed the same BaseStyle attribute. StyleName is transferred last, so the order of
    // these two lines matters when a client sends both.
    TransferXMLAttribute(element.Get(), frame, main.Name(MainName::StyleName), u"BaseStyle", Kind::String);
    // A part of the style the client left out is one it no longer draws. It is cleared at the
    // case the diagram is drawn at: a value of that case would otherwise still be shown.
    if (ComPtr<IXMLDOMElement> width = ChildElement(element.Get(), main.Name(MainName::Width)))
        TransferXMLAttribute(width.Get(), frame, main.Name(MainName::Value), u"LineWidth", Kind::Real);
    else
        ThrowIfFailed(scope, main.UnSetNumericValue(frame, u"LineWidth"));
    if (ComPtr<IXMLDOMElement> lineStyle = ChildElement(element.Get(), main.Name(MainName::LineStyle)))
        TransferXMLAttribute(lineStyle.Get(), frame, main.Name(MainName::Name), u"LineStyle", Kind::String);
    else
        ThrowIfFailed(scope, main.UnSetNumericValue(frame, u"LineStyle"));
    if (ComPtr<IXMLDOMElement> colour = ChildElement(element.Get(), main.Name(MainName::Colour)))
        MatchColour(colour.Get(), frame, u"Colour");
    else
        ThrowIfFailed(scope, main.UnSetNumericValue(frame, u"Colour"));
}

// The caller chooses the frame attribute the colour goes to. A colour element without a Value
// clears that attribute, just as MatchStyle does when the element is missing.
void ModifyDiagram::MatchColour(IXMLDOMNode* colour, LMObject* frame, const OLECHAR* attributeName)
{
    LMTraceScope scope(u"ModifyDiagram::MatchColour");
    ComPtr<IXMLDOMElement> element = AsElement(colour);
    if (!element) return;
    CComBSTR text = AttributeText(scope, element.Get(), main.Name(MainName::Value));
    if (!text) {
        ThrowIfFailed(scope, main.UnSetNumericValue(frame, attributeName));
        return;
    }
    const LONG value = WholeNumberAttribute(scope, main.Name(MainName::Value), text);
    bool stored = false;
    // The flag tells a stored -1 from the default -1 returned when there is no value. Without it,
    // a client sending -1 to a frame with no colour would look unchanged and nothing would be
    // written.
    LONG current = GetIntegerAttribute(frame, attributeName, -1, &stored);
    if (stored && current == value) return;
    SetIntegerAttribute(frame, attributeName, main.m_currentCase, value);
}
