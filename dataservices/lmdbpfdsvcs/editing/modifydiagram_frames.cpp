// The editor's one lookup of what an element names, the check that a frame is drawn on the
// message's diagram, and the creation of new frames.
#include <iterator>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "reading/valueoperations.h"
#include "privileges/requestprivileges.h"
#include "rules/lmdbpfdutils.h"

using namespace lmediting;

namespace {

/// Sets the host's flag for the time of a lookup and puts the previous value back.
class ContextFlagScope {
public:
    explicit ContextFlagScope(LMQContext* context) : context_(context)
    {
        if (context_) set_ = SUCCEEDED(context_->SetHostFlag(VARIANT_TRUE, &previous_));
    }
    ~ContextFlagScope()
    {
        VARIANT_BOOL ignored = VARIANT_FALSE;
        if (context_ && set_) context_->SetHostFlag(previous_, &ignored);
    }
    ContextFlagScope(const ContextFlagScope&) = delete;
    ContextFlagScope& operator=(const ContextFlagScope&) = delete;

private:
    ComPtr<LMQContext> context_;
    bool set_ = false;
    VARIANT_BOOL previous_ = VARIANT_FALSE;
};

/// A pipe stands for the first connection of its first segment.
ComPtr<LMObject> PipeConnection(LMComException& scope, LMObject* pipe)
{
    ComPtr<LMAttribute> segments, connections;
    GetAttributeObject(pipe, u"Segments", segments);
    ComPtr<LMObject> segment = GetAttributeObjectAtPtr(segments, 1);
    if (!segment) scope.Throw(LM_LOCATION, E_POINTER, u"The pipe has no segment");
    GetAttributeObject(segment, u"Connections", connections);
    return GetAttributeObjectAtPtr(connections, 1);
}

/// The object a ServerReference text names (a pipe: its first connection); null for an id below
/// 1 or one the store no longer has. A text that is no whole number is refused.
ComPtr<LMObject> FindByServerReference(LMComException& scope, Main& main, const OLECHAR* text)
{
    const LONG id = WholeNumberAttribute(scope, main.Name(MainName::ServerReference), text);
    VARIANT_BOOL exists = VARIANT_FALSE;
    if (id < 1 || !main.m_pObjectStore) return nullptr;
    main.m_pObjectStore->ObjectExists(id, &exists);
    if (!exists) return nullptr; // deleted since the client drew it
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, main.m_pObjectStore->GetObject(id, &object));
    if (object && IsObjectClassMember(object, u"Pipe")) object = PipeConnection(scope, object);
    return object;
}

/// The instances of "ItemsWithClientIds": every object a client id may name. Null when the
/// class library has no such class.
ComPtr<LMInstanceCollection> ItemsWithClientIds(Main& main)
{
    CComBSTR className(u"ItemsWithClientIds");
    ComPtr<LMClass> cls;
    ComPtr<LMInstanceCollection> instances;
    if (!main.m_pClassLibrary || FAILED(main.m_pClassLibrary->GetClass(className, &cls)) || !cls ||
        FAILED(cls->GetInstances(&instances)))
        return nullptr;
    return instances;
}

/// The new object whose client id is the text (any case): of the objects holding that client
/// id, ascending, the first the current client's editing requests made on the diagram. The
/// database finds them by its index of client ids, so the search costs what it finds rather than
/// every object made since the start; a member deleted or rolled back since is no longer among
/// them.
ComPtr<LMObject> FindNewObject(Main& main, LMObject* diagram, const OLECHAR* clientId)
{
    const SortedIdSet& made = main.NewObjectIds(diagram);
    if (made.Count() == 0) return nullptr;
    ComPtr<LMInstanceCollection> items = ItemsWithClientIds(main);
    ComPtr<LMInstanceCollection> holders;
    CComBSTR attributeName(u"ClientId");
    if (!items || FAILED(items->FindAllByAttribute(attributeName, CComVariant(clientId), CComVariant(main.m_currentCase),
                                                   &holders)) ||
        !holders)
        return nullptr;
    LONG count = 0;
    if (FAILED(holders->GetCount(&count))) return nullptr;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMObject> object;
        if (FAILED(holders->GetItem(CComVariant(i), &object)) || !object) continue;
        if (made.Contains(GetObjectId(object))) return object;
    }
    return nullptr;
}

/// Whether this is the first construct lookup of the client id on the diagram: then the id is
/// registered in the diagram's bag and nothing is looked up.
bool RegisterClientId(LMComException& scope, LMObject* diagram, const OLECHAR* clientId)
{
    ComPtr<LMPropertyBag> bag;
    if (!diagram || FAILED(diagram->GetPropertyBag(&bag)) || !bag) return false;
    CComVariant value;
    if (bag->Read(CComVariant(clientId), &value) == S_OK) return false;
    ThrowIfFailed(scope, bag->WriteOwn(CComVariant(clientId), CComVariant(u""))); // this client's name alone
    return true;
}

} // namespace

ComPtr<LMObject> ModifyDiagram::GetReferencedFrame(IXMLDOMNode* node, bool mustExist, bool registerClientId)
{
    LMTraceScope scope(u"ModifyDiagram::GetReferencedFrame");
    ContextFlagScope flag(main.m_pContext.Get());
    ComPtr<IXMLDOMElement> element = AsElement(node);
    if (!element) return nullptr;
    CComBSTR serverReference = AttributeText(scope, element.Get(), main.Name(MainName::ServerReference));
    if (serverReference) {
        ComPtr<LMObject> frame = FindByServerReference(scope, main, serverReference);
        VARIANT_BOOL editable = VARIANT_FALSE;
        // The server's id now names it; the client's id has served its purpose.
        if (frame && access == Access::Edit && SUCCEEDED(frame->IsEditable(&editable)) && editable) {
            ComPtr<LMAttribute> clientId = FindObjectAttribute(frame, u"ClientId", CComVariant());
            if (clientId && IsAttributeValueSet(clientId)) UnsetAttributeValue(clientId, 0);
        }
        return frame;
    }
    CComBSTR clientId = AttributeText(scope, element.Get(), main.Name(MainName::ClientId));
    if (!clientId) {
        if (mustExist) Fail(scope, LM_LOCATION, E_FAIL, u"No client or server id specified by the element");
        return nullptr;
    }
    if (ComPtr<LMObject> made = FindNewObject(main, Diagram(), clientId)) return made;
    if (!ItemsWithClientIds(main)) return nullptr;
    // A client id names only what this client made on this diagram: the plant's other holders of
    // the same text are other clients' items or other diagrams', which their server ids name.
    if (registerClientId) RegisterClientId(scope, Diagram(), clientId);
    if (!mustExist) return nullptr;
    CComBSTR type = AttributeText(scope, element.Get(), main.Name(MainName::Type));
    if (type && _wcsicmp(type, u"Hold") == 0)
        Fail(scope, LM_LOCATION, E_FAIL, u"Cannot find the hold with client ID %ls", static_cast<const OLECHAR*>(clientId));
    Fail(scope, LM_LOCATION, E_FAIL, u"Cannot find referenced equipment frame with client ID %ls",
         static_cast<const OLECHAR*>(clientId));
}

ComPtr<LMObject> ModifyDiagram::LookUpFrame(IXMLDOMNode* node, bool registerClientId)
{
    try {
        return GetReferencedFrame(node, false, registerClientId);
    } catch (const LMComException& failure) {
        // A malformed id is the client's error and is refused; any other failure finds nothing.
        if (failure.hr == E_INVALIDARG) throw;
        return nullptr;
    }
}

namespace {

/// Whether the drawn element is owned down from the schematic or listed in its mark-up.
bool OnSchematic(LMObject* frame, LMObject* schematic)
{
    for (ComPtr<LMObject> owner = GetObjectFrame(frame); owner; owner = GetObjectFrame(owner))
        if (IsSameObject(owner.Get(), schematic)) return true;
    PointerArray<LMObject> markUp;
    GetObjectListAttribute(markUp, schematic, u"MarkUp", true);
    for (LONG i = 0; i < markUp.Count(); ++i)
        if (IsSameObject(markUp[i], frame)) return true;
    return false;
}

} // namespace

void ModifyDiagram::AuthoriseMessage()
{
    if (!main.AdmitMarkUpOnly(Diagram())) main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {Diagram()});
}

void ModifyDiagram::CheckDrawnOnDiagram(LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::CheckDrawnOnDiagram");
    LONG id = GetObjectId(frame);
    if (IsObjectClassMember(frame, u"DrawnElement")) {
        if (main.NewObjectIds(Diagram()).Contains(id)) return;
        ComPtr<LMObject> schematic;
        main.DiagramSchematic(schematic, Diagram(), 1);
        if (schematic && OnSchematic(frame, schematic.Get())) return;
    }
    Fail(scope, LM_LOCATION, E_INVALIDARG, u"The object with id %ld is not drawn on this diagram", id);
}

namespace {

struct ClassOfName {
    MainName name;
    const OLECHAR* cls;
};

const ClassOfName kSubClasses[] = {
    {MainName::EquipmentAnnotation, u"ObjectSymbol"}, {MainName::Connector, u"Connector"},
    {MainName::Label, u"LabelSymbol"},                {MainName::ConnectorFeature, u"ConnectorFeature"},
    {MainName::Symbol, u"Annotation"},                {MainName::Arrow, u"Arrow"},
    {MainName::HoldCloud, u"Cloud"},                  {MainName::SheetConnector, u"DrawingConnector"},
};

const ClassOfName kPrimitives[] = {
    {MainName::SymbolInstance, u"ObjectSymbol"}, {MainName::Point2d, u"Point"},
    {MainName::Line2d, u"Line"},                 {MainName::Rectangle2d, u"Rectangle"},
    {MainName::Circle2d, u"Circle"},             {MainName::Arc2d, u"Arc"},
    {MainName::Ellipse2d, u"Ellipse"},           {MainName::EllipticArc2d, u"EllipticalArc"},
    {MainName::TextBox, u"Text"},
};

ComPtr<LMClass> ClassFor(LMComException& scope, Main& main, IXMLDOMNode* node, const ClassOfName* table, size_t count,
                         const OLECHAR* failure)
{
    CComBSTR name;
    ThrowIfFailed(scope, node->get_nodeName(&name));
    for (size_t i = 0; i < count; ++i) {
        if (!name || _wcsicmp(name, main.Name(table[i].name)) != 0) continue;
        CComBSTR className(table[i].cls);
        ComPtr<LMClass> cls;
        if (FAILED(main.m_pClassLibrary->GetClass(className, &cls)) || !cls)
            Fail(scope, LM_LOCATION, E_FAIL, u"ModifyDiagram::GetAnnotationClass\n%ls%ls", failure,
                 static_cast<const OLECHAR*>(name));
        return cls;
    }
    return nullptr;
}

} // namespace

ComPtr<IXMLDOMNode> lmediting::PrimitiveElement(LMComException& scope, IXMLDOMNode* primitive)
{
    ComPtr<IXMLDOMNode> child, last;
    ThrowIfFailed(scope, primitive->get_firstChild(&child));
    while (child) {
        if (!NodeNameIs(scope, child.Get(), u"Style")) return child;
        last = child;
        child.Reset();
        ThrowIfFailed(scope, last->get_nextSibling(&child));
    }
    return last;
}

ComPtr<LMClass> ModifyDiagram::GetAnnotationClass(IXMLDOMNode* element)
{
    LMTraceScope scope(u"ModifyDiagram::GetAnnotationClass");
    ComPtr<IXMLDOMElement> subClass = ChildElement(element, main.Name(MainName::SubClass));
    if (!subClass) return nullptr;
    ComPtr<IXMLDOMNode> kind;
    ThrowIfFailed(scope, subClass->get_firstChild(&kind));
    if (kind) return ClassFor(scope, main, kind.Get(), kSubClasses, std::size(kSubClasses), u"Failed to find class ");
    ComPtr<IXMLDOMElement> primitive = ChildElement(element, main.Name(MainName::Primitive));
    ComPtr<IXMLDOMNode> shape = primitive ? PrimitiveElement(scope, primitive.Get()) : nullptr;
    if (!shape) return nullptr;
    return ClassFor(scope, main, shape.Get(), kPrimitives, std::size(kPrimitives), u"Failed to find sub class ");
}

ComPtr<LMObject> ModifyDiagram::CreateObject(IXMLDOMNode* node, Lookup lookup)
{
    LMTraceScope scope(u"ModifyDiagram::CreateObject");
    ComPtr<LMClass> cls = GetAnnotationClass(node);
    ComPtr<IXMLDOMElement> element = AsElement(node);
    if (!cls || !element) Fail(scope, LM_LOCATION, E_FAIL, u"Unable to construct graphic frame");
    // A new connector is checked before its frame is made.
    VARIANT_BOOL connector = VARIANT_FALSE;
    ThrowIfFailed(scope, cls->IsKindOf(CComVariant(u"Connector"), CComVariant(false), &connector));
    if (connector == VARIANT_TRUE) CheckConnectorDrawing(element.Get(), {}, lookup);
    CComBSTR markUpText = AttributeText(scope, element.Get(), main.Name(MainName::MarkUp));
    CComVariant markUp(markUpText);
    bool isMarkUp = markUpText && SUCCEEDED(VariantChangeType(&markUp, &markUp, 0, VT_BOOL)) && markUp.boolVal;
    ComPtr<LMObject> frame = CreateGraphicFrame(main, Diagram(), cls.Get(), isMarkUp);
    if (!frame) Fail(scope, LM_LOCATION, E_FAIL, u"Unable to create graphic frame");
    TransferXMLAttribute(element.Get(), frame.Get(), main.Name(MainName::ClientId), u"ClientId", Kind::String);
    return frame;
}

ComPtr<LMObject> ModifyDiagram::CreateGraphicFrame(Main& main, LMObject* diagram, LMClass* cls, bool markUp)
{
    LMTraceScope scope(u"ModifyDiagram::CreateGraphicFrame");
    ComPtr<LMObject> schematic;
    main.DiagramSchematic(schematic, diagram, 1);
    if (!schematic) Fail(scope, LM_LOCATION, E_FAIL, u"The diagram has no current schematic");
    ComPtr<LMObject> frame;
    ThrowIfFailed(scope, cls->CreateInstance(&frame));
    if (!frame) return frame;
    if (markUp) {
        AddToObjectAttribute(schematic, u"MarkUp", frame);
        ComPtr<LMAttribute> flag;
        GetAttributeObject(frame, u"MarkUp", main.m_currentCase, flag);
        PutAttributeValueBool(flag, true);
        for (LONG status : {2, 3}) {
            ComPtr<LMObject> review;
            main.DiagramSchematic(review, diagram, status);
            if (review) AddToObjectAttribute(review, u"MarkUp", frame);
        }
    } else if (!main.FrameClass(frame, u"Arrow")) {
        AddToObjectAttribute(schematic, u"DrawnElements", frame);
    }
    ThrowIfFailed(scope, main.SetNewChanged(frame));
    main.NewObjectIds(diagram).Insert(GetObjectId(frame));
    return frame;
}

std::u16string Main::CurrentClient()
{
    std::u16string client;
    ComPtr<LMQClient> current;
    CComBSTR id;
    if (m_pContext && SUCCEEDED(m_pContext->GetCurrentClient(&current)) && current && SUCCEEDED(current->GetClientId(&id)) && id)
        client = static_cast<const OLECHAR*>(id);
    SetErrorInfo(0, nullptr);
    return client;
}

SortedIdSet& Main::NewObjectIds(LMObject* diagram)
{
    return m_newObjectIds[{CurrentClient(), diagram ? GetObjectId(diagram) : 0}];
}
