// Construct actions: a new drawn frame for an AnnotationElement, or a new plant object for a
// PresentedObjectReference, and the mapping that fills a new object from a unit operation.
#include <memory>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "reading/postprocess.h"
#include "rules/lmdbpfdutils.h"
#include "topology/topology.h"

using namespace lmediting;

// Runs one construct action by the name of its child, compared without regard to case. An
// annotation yields a drawn frame through ConstructAnnotation, a presented object reference yields
// an undrawn plant object through ConstructObject, and any other name fails the action.
void ModifyDiagram::ConstructDrawingItem(IXMLDOMNode* action)
{
    LMTraceScope scope(u"ModifyDiagram::ConstructDrawingItem");
    if (main.m_pResponse) main.m_pResponse->MarkActionStart(-1, CComVariant());
    CComBSTR name;
    ComPtr<IXMLDOMNode> child = ActionChild(scope, action, name);
    // ConstructAnnotation hands back the result of "RestoreSymbol" instead of throwing it, so it
    // is turned into a failure of the action here.
    if (_wcsicmp(name, main.Name(MainName::AnnotationElement)) == 0)
        ThrowIfFailed(scope, ConstructAnnotation(child.Get()));
    else if (_wcsicmp(name, main.Name(MainName::PresentedObjectReference)) == 0)
        ConstructObject(child.Get());
    else
        Fail(scope, LM_LOCATION, E_FAIL, u"Unknown node name, %ls was passed", static_cast<const OLECHAR*>(name));
}

namespace {

/// Gives the new frame to the plant object when the object is still shown on the current
/// schematic by a dummy node: answers the "RestoreSymbol" call's result (S_OK without one).
HRESULT RestoreDummySymbol(LMComException& scope, Main& main, LMObject* presented, LMObject* frame)
{
    ComPtr<LMObject> schematic;
    main.DiagramSchematic(schematic, main.m_pCurrentDiagram.Get(), 1);
    PointerArray<LMObject> representations;
    GetObjectListAttribute(representations, presented, u"Representations", true);
    for (LONG i = 0; i < representations.Count(); ++i) {
        LMObject* shown = representations[i];
        // The new frame may already be listed among the object's representations, and it must not
        // be taken for the dummy it replaces.
        if (IsSameObject(shown, frame) || !ObjectHasAttribute(shown, u"Display")) continue;
        CComBSTR display;
        GetNamedAttributeXMLText(shown, u"Display", main.m_currentCase, display);
        if (!display || wcscmp(display, u"Connections\\DummyNode.sym") != 0) continue;
        // A dummy node on another schematic stays as it is: only one whose owner is the current
        // diagram's schematic counts.
        if (GetObjectId(GetObjectFrame(shown)) != GetObjectId(schematic.Get())) continue;
        // The first matching dummy settles the outcome. An object whose class has no such method
        // keeps both the dummy and the new frame, and that is no failure.
        if (!ObjectHasMethod(presented, u"RestoreSymbol")) return S_OK;
        // The vector's lower bound is 1, so its single element is put at index 1, not 0.
        std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> args(SafeArrayCreateVector(VT_VARIANT, 1, 1),
                                                                     SafeArrayDestroy);
        if (!args) Fail(scope, LM_LOCATION, E_OUTOFMEMORY, u"Out of memory");
        LONG index = 1;
        CComVariant argument(static_cast<IDispatch*>(frame));
        // The array receives its own copy of the variant, with its own reference to the frame,
        // which destroying the array releases.
        ThrowIfFailed(scope, SafeArrayPutElement(args.get(), &index, &argument));
        CComVariant answer;
        CComBSTR method(u"RestoreSymbol");
        return presented->InvokeMethod(method, args.get(), &answer);
    }
    return S_OK;
}

} // namespace

HRESULT ModifyDiagram::ConstructAnnotation(IXMLDOMNode* element)
{
    LMTraceScope scope(u"ModifyDiagram::ConstructAnnotation");
    EndOperationGuard operation(main.m_pContext.Get());
    ComPtr<LMObject> frame = LookUpFrame(element, true);
    // Remembered before the frame is made, because afterwards a found frame and a new one look the
    // same, and only the new one may be deleted on failure.
    bool created = !frame;
    // A construct that names an existing frame changes that frame, as it is now.
    if (frame) CheckDrawnOnDiagram(frame.Get());
    if (!frame) frame = CreateObject(element);
    try {
        MatchAnnotation(element, frame.Get(), true);
    } catch (...) {
        // Only a frame this action made is taken back: one the client named existed before.
        if (created) {
            // Delete can replace the thread's error information. It is taken out first and put
            // back afterwards, so the caller reads why the match failed and not how the clean-up
            // went.
            ComPtr<IErrorInfo> failure;
            GetErrorInfo(0, &failure);
            frame->Delete();
            SetErrorInfo(0, failure.Get());
        }
        throw;
    }
    // The class is asked first, since a frame of a class without "Represents" presents nothing and
    // is finished once matched.
    ComPtr<LMClass> cls = GetObjectClass(frame);
    VARIANT_BOOL represents = VARIANT_FALSE;
    CComBSTR representsName(u"Represents");
    ThrowIfFailed(scope, cls->HasAttribute(representsName, &represents));
    if (!represents) return S_OK;
    ComPtr<LMObject> presented = GetHeldObject(frame, u"Represents", CComVariant(LONG{-1}));
    if (!presented) return S_OK;
    if (IsObjectClassMember(presented, u"Connection")) {
        // MatchConnector leaves this update out when constructing, so it is made here, once the
        // match has written the connection's ends and links. It comes before the mapping, which
        // for a stream fills the connection's "PipingSystem".
        GetNamedItemAs<LMTopologyServices>(scope, main.m_pContext.Get(), u"TopologyServices")->UpdateConnection(presented.Get());
        if (ComPtr<IXMLDOMElement> reference = ChildElement(element, main.Name(MainName::PresentedObjectReference)))
            ObjectMapping(reference.Get(), presented.Get());
        return S_OK;
    }
    return RestoreDummySymbol(scope, main, presented.Get(), frame.Get());
}

// Makes a plant object without drawing it. A node that is no element, or one without a type, makes
// nothing and is no error.
void ModifyDiagram::ConstructObject(IXMLDOMNode* node)
{
    LMTraceScope scope(u"ModifyDiagram::ConstructObject");
    ComPtr<IXMLDOMElement> element = AsElement(node);
    if (!element) return;
    CComBSTR className = AttributeText(scope, element.Get(), main.Name(MainName::Type));
    if (!className) return;
    VARIANT_BOOL ppid = VARIANT_FALSE;
    // On a diagram that is a member of "PPID", the type "Node" makes a "PipeNode". If the
    // membership query fails, the type stays "Node".
    if (wcscmp(className, u"Node") == 0 && Diagram() &&
        SUCCEEDED(Diagram()->IsMemberOf(CComVariant(u"PPID"), &ppid)) && ppid == VARIANT_TRUE)
        className = u"PipeNode";
    ComPtr<LMClass> cls;
    VARIANT_BOOL plantObject = VARIANT_FALSE;
    // Without a class library the class stays null and ends in the same failure as an unknown
    // class name.
    if (main.m_pClassLibrary) ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(className, &cls));
    // Only plant objects are made here: a frame, diagram or schematic made loose would be an
    // object no diagram shows and no request can reach.
    if (cls) ThrowIfFailed(scope, cls->IsKindOf(CComVariant(u"PlantObject"), CComVariant(false), &plantObject));
    if (!cls || !plantObject) {
        CComBSTR message(u"Unable to find the class required for this objectsymbol - ");
        message.Append(className);
        if (main.m_pContext) main.m_messages.ReportMessage(message);
        Fail(scope, LM_LOCATION, E_FAIL, u"%ls", static_cast<const OLECHAR*>(message));
    }
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, cls->CreateInstance(&object));
    if (!object) Fail(scope, LM_LOCATION, E_FAIL, u"The class %ls made no object", static_cast<const OLECHAR*>(className));
    TransferXMLAttribute(element.Get(), object.Get(), main.Name(MainName::ClientId), u"ClientId", Kind::String);
    TransferXMLAttribute(element.Get(), object.Get(), main.Name(MainName::DefaultSymbol), u"DefaultSymbol", Kind::String);
    // Recorded before the mapping, which may throw on a malformed reference.
    main.NewObjectIds(Diagram()).Insert(GetObjectId(object));
    ObjectMapping(element.Get(), object.Get());
}

void ModifyDiagram::ObjectMapping(IXMLDOMElement* element, LMObject* object)
{
    LMTraceScope scope(u"ModifyDiagram::ObjectMapping");
    CComBSTR mapReference(u"MapReference");
    CComBSTR text = AttributeText(scope, element, mapReference);
    // A malformed reference is the client's error and fails the message; the mapping itself only
    // fills in values, and the object stands without them when it fails.
    const LONG id = text ? WholeNumberAttribute(scope, mapReference, text) : 0;
    if (id < 1 || !main.m_pObjectStore) return;
    try {
        MapFrom(id, object);
    } catch (const LMComException&) {
        // The failure is dropped, so its error information must go too, or a later failure could
        // be reported with this text.
        SetErrorInfo(0, nullptr);
    }
}

void ModifyDiagram::MapFrom(LONG id, LMObject* object)
{
    LMTraceScope scope(u"ModifyDiagram::ObjectMapping");
    ComPtr<LMObject> source;
    ThrowIfFailed(scope, main.m_pObjectStore->GetObject(id, &source));
    if (!source) return;
    // Settled before the source is replaced by its piping system, because the choice of target and
    // of mapping kind below still depends on it.
    bool stream = IsObjectClassMember(source, u"UOConnection");
    if (stream) source = GetHeldObject(source, u"PipingSystem", CComVariant(LONG{-1}));
    if (!source || (!IsObjectClassMember(source, u"ProcessUnitOperation") && !IsObjectClassMember(source, u"UOPipingSystem")))
        return;
    ComPtr<LMMappingServices> mapping = GetNamedItemAs<LMMappingServices>(scope, main.m_pContext.Get(), u"MappingServices");
    ComPtr<LMObjectList> targets;
    ThrowIfFailed(scope, main.m_pContext->GetObjectList(&targets));
    // Like is mapped to like: a stream's piping system fills the piping system of the new
    // connection, and a block fills the new object itself. A connection without a piping system
    // leaves the target list empty.
    ComPtr<LMObject> target = stream ? GetHeldObject(object, u"PipingSystem", CComVariant(LONG{-1})) : ComPtr<LMObject>(object);
    if (target) targets->Add(target.Get());
    CComBSTR kind(stream ? u"Stream" : u"Block"), name(u"ObjectMapping"), transfer(u"Uo Equipment Transfer");
    CComBSTR answer;
    ThrowIfFailed(scope, mapping->Map(source.Get(), nullptr, nullptr, name, kind, transfer, targets.Get(), &answer));
}
