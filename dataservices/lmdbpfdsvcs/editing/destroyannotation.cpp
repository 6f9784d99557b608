// Destroying a drawn frame: the detach of a connector end from its drawing connector, the
// fitting node and the instrument that go with a symbol, the healing of the nodes a connector
// leaves behind.
#include "editing/destroyannotation.h"

#include <vector>
#include "attributeaccess.h"
#include "main.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"

using namespace lmediting;

namespace {

void DeleteObject(LMComException& scope, LMObject* object)
{
    if (!object) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    // The delete events of what went before may have taken it already: an instrument takes its
    // drawings along, a connection its connectors.
    const HRESULT hr = object->Delete();
    if (hr == LM_E_NOOBJECT) {
        SetErrorInfo(0, nullptr);
        return;
    }
    ThrowIfFailed(scope, hr);
}

/// A node that belongs to no fitting: the healing joins the connections around it.
bool IsPlainNode(Main& main, LMObject* item)
{
    return item && main.ClassMember(item, u"Node") && !main.ClassMember(item, u"FittingNode");
}

/// The item the connection's link of that name reaches; null without the link or an item.
ComPtr<LMObject> LinkItem(LMObject* connection, const OLECHAR* linkName)
{
    ComPtr<LMObject> link = GetHeldObject(connection, linkName);
    return link ? GetHeldObject(link, u"Item") : nullptr;
}

/// The first object value of a list attribute, or null.
ComPtr<LMObject> FirstObject(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> attribute = object ? FindObjectAttribute(object, name, CComVariant()) : nullptr;
    return attribute ? GetAttributeObjectAtPtr(attribute, 1) : nullptr;
}

bool IsInstrument(LMObject* item)
{
    for (const OLECHAR* name : {u"Field", u"Local", u"Central"})
        if (ObjectHasAttribute(item, name)) return true;
    return false;
}

/// One piping system that ends at the instrument, as read before the instrument goes: a
/// deleted item no longer answers its systems, and a link's Item no longer names it.
struct TerminatedPipe {
    ComPtr<LMObject> connection, connector;
    bool atStart = false;       ///< the connection's start touches the instrument
    ComPtr<LMObject> freeNode;  ///< the pipe node at the other end, when it is one
};

std::vector<TerminatedPipe> ReadTerminatedPipes(Main& main, LMObject* instrument)
{
    PointerArray<LMObject> systems;
    GetObjectListAttribute(systems, instrument, u"TerminatedPipingSystems", true);
    std::vector<TerminatedPipe> pipes;
    for (LONG i = 0; i < systems.Count(); ++i) {
        TerminatedPipe pipe;
        pipe.connection = FirstObject(systems[i], u"ConnectionParts");
        pipe.connector = FirstObject(pipe.connection.Get(), u"Representations");
        if (!pipe.connector) continue;
        pipe.atStart = IsSameObject(LinkItem(pipe.connection.Get(), u"StartLink").Get(), instrument);
        ComPtr<LMObject> other = LinkItem(pipe.connection.Get(), pipe.atStart ? u"EndLink" : u"StartLink");
        if (other && main.ClassMember(other, u"PipeNode")) pipe.freeNode = other;
        pipes.push_back(pipe);
    }
    return pipes;
}

/// The instrument goes; each connection ending at it lets go of it there, and one whose other
/// end is a free pipe node goes with that node and its connector.
void DestroyInstrument(LMComException& scope, Main& main, LMObject* instrument)
{
    std::vector<TerminatedPipe> pipes = ReadTerminatedPipes(main, instrument);
    DeleteObject(scope, instrument);
    for (const TerminatedPipe& pipe : pipes) {
        ComPtr<LMConnectionClass> connectionClass;
        GetConnectionClass(main.m_pClassLibrary.Get(), u"Connection", connectionClass);
        CComBSTR definition(u"");
        CComVariant frame(static_cast<IDispatch*>(pipe.connector.Get()));
        ThrowIfFailed(scope, pipe.atStart
                                 ? connectionClass->UpdateStartLink(nullptr, definition, VARIANT_TRUE, CComVariant(), frame)
                                 : connectionClass->UpdateEndLink(nullptr, definition, VARIANT_TRUE, CComVariant(), frame));
        if (!pipe.freeNode) continue;
        DeleteObject(scope, pipe.freeNode.Get());
        DeleteObject(scope, pipe.connector.Get());
        DeleteObject(scope, pipe.connection.Get());
    }
}

/// The plain nodes to heal at the connection's ends, the end node first; none without an end
/// link. A "PPIDConnection" is never healed.
std::vector<ComPtr<LMObject>> NodesToHeal(Main& main, LMObject* item, bool& hasEndLink)
{
    std::vector<ComPtr<LMObject>> nodes;
    hasEndLink = false;
    if (!item || !main.ClassMember(item, u"Connection") || main.ClassMember(item, u"PPIDConnection")) return nodes;
    hasEndLink = GetHeldObject(item, u"EndLink") != nullptr;
    if (!hasEndLink) return nodes;
    ComPtr<LMObject> endNode = LinkItem(item, u"EndLink");
    ComPtr<LMObject> startNode = LinkItem(item, u"StartLink");
    if (IsPlainNode(main, endNode.Get())) nodes.push_back(endNode);
    if (IsPlainNode(main, startNode.Get())) nodes.push_back(startNode);
    return nodes;
}

void Destroy(LMComException& scope, Main& main, LMObject* frame)
{
    if (!frame) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    if (main.ClassMember(frame, u"ConnectorFeature")) {
        ComPtr<LMObject> drawingConnector = GetHeldObject(frame, u"DrawingConnector");
        if (!drawingConnector) return;
        EndOperationGuard operation(main.m_pContext.Get());
        ThrowIfFailed(scope, main.DetachConnectorFromDConnector(frame, drawingConnector.Get()));
        return;
    }
    if (!ObjectHasAttribute(frame, u"Represents")) {
        DeleteObject(scope, frame);
        return;
    }
    ComPtr<LMObject> item = GetHeldObject(frame, u"Represents");
    bool deleteFrame = true;
    if (item) {
        // Every plant item of the class library has the attribute: a fitting is one that holds a node.
        if (ComPtr<LMObject> fittingNode = GetHeldObject(item, u"FittingNode")) {
            DeleteObject(scope, frame);
            DeleteObject(scope, fittingNode.Get());
            deleteFrame = false;
        }
        if (IsInstrument(item.Get())) {
            DestroyInstrument(scope, main, item.Get());
            deleteFrame = false;
            item.Reset(); // gone: it can be asked nothing more, and it was no connection
        }
    }
    bool hasEndLink = false;
    std::vector<ComPtr<LMObject>> nodes = NodesToHeal(main, item.Get(), hasEndLink);
    if (!nodes.empty()) {
        EndOperationGuard operation(main.m_pContext.Get());
        for (const ComPtr<LMObject>& node : nodes)
            ThrowIfFailed(scope, main.RemoveNodeAndHealConnections(frame, node.Get()));
    } else if (hasEndLink) {
        deleteFrame = true;
    }
    if (deleteFrame) DeleteObject(scope, frame);
}

} // namespace

HRESULT ModifyDiagram::DestroyAnnotation(Main& main, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::DestroyAnnotation");
    // Asked again by the delete events of what a destroy under way deletes: that destroy repairs
    // the model, and a second one would heal or delete what the first still holds.
    if (main.m_destroyDepth > 0) return S_OK;
    struct Depth {
        LONG& depth;
        ~Depth() { --depth; }
    } depth{++main.m_destroyDepth};
    try {
        Destroy(scope, main, frame);
    }
    LM_CATCH_FRAME(scope)
}
