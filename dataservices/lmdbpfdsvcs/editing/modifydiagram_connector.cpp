// Connector matching: a drawn connector brought in line with the client's AnnotationElement (its
// ends, the links of the connection it presents, style, bend points, gaps, flow direction and
// parts), and the attach point that features, arrows and leaders share.
#include <span>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "topology/direct.h"
#include "topology/topology.h"

using namespace lmediting;

namespace {

/// One XML attribute of a point or gap child and the list attribute of the frame it goes to.
struct ListField {
    MainName xml;
    const OLECHAR* attribute;
    bool integer;
};

const ListField kInterpoints[] = {{MainName::Point2dX, u"ConnectorPointX", false},
                                  {MainName::Point2dY, u"ConnectorPointY", false},
                                  {MainName::ConnectorPointStatus, u"ConnectorPointStatus", true}};
const ListField kGaps[] = {{MainName::Start, u"GapStartParameter", false}, {MainName::Finish, u"GapFinishParameter", false}};

/// Empties the frame's lists, then stores each child's values at the child's position. A child
/// lacking one of the attributes leaves its index empty; a child that is no element fails the
/// match with the failed interface query. Children are walked by sibling, so a long list costs
/// one step per point.
void MatchLists(LMComException& scope, ModifyDiagram& editor, IXMLDOMNode* node, LMObject* frame,
                std::span<const ListField> fields)
{
    if (!frame) Fail(scope, LM_LOCATION, E_POINTER, u"No connector to match the points of");
    std::vector<ComPtr<LMAttribute>> lists;
    for (const ListField& field : fields) {
        ComPtr<LMAttribute> list;
        GetAttributeObject(frame, field.attribute, list);
        if (LONG count = GetAttributeValueCount(list)) ThrowIfFailed(scope, list->RemoveValue(CComVariant(LONG{1}), count));
        lists.push_back(list);
    }
    if (!node) return;
    ComPtr<IXMLDOMNode> child;
    ThrowIfFailed(scope, node->get_firstChild(&child));
    std::vector<CComBSTR> texts(fields.size());
    std::vector<double> values(fields.size()); // a LONG is held exactly by a double
    for (LONG index = 1; child; ++index) {
        ComPtr<IXMLDOMElement> element = AsElement(child.Get());
        if (!element) Fail(scope, LM_LOCATION, E_NOINTERFACE, u"A connector's point or gap list holds a child that is no element");
        bool complete = true;
        for (size_t f = 0; f < fields.size() && complete; ++f) {
            texts[f] = AttributeText(scope, element.Get(), editor.main.Name(fields[f].xml));
            complete = texts[f] != nullptr;
        }
        // A child's numbers are all read before any is stored: a refused one stores none of them.
        for (size_t f = 0; f < fields.size() && complete; ++f) {
            BSTR name = editor.main.Name(fields[f].xml);
            values[f] = fields[f].integer ? WholeNumberAttribute(scope, name, texts[f]) : FiniteRealAttribute(scope, name, texts[f]);
        }
        for (size_t f = 0; f < fields.size() && complete; ++f) {
            if (fields[f].integer)
                SetAttributeIntegerAt(lists[f].Get(), index, static_cast<LONG>(values[f]));
            else
                PutAttributeValueIndexedReal(lists[f].Get(), index, values[f]);
        }
        ComPtr<IXMLDOMNode> next;
        ThrowIfFailed(scope, child->get_nextSibling(&next));
        child = next;
    }
}

/// The connection's "StartItem", "EndItem" and "Preceded" from the PresentedObjectReference's
/// "StartLink", "EndLink" and "Preceded", each only when sent.
void MatchConnectionLinks(LMComException& scope, Main& main, IXMLDOMElement* element, LMObject* connection)
{
    ComPtr<IXMLDOMElement> reference = ChildElement(element, main.Name(MainName::PresentedObjectReference));
    if (!reference) return;
    struct Link {
        const OLECHAR* xml;
        const OLECHAR* attribute;
    };
    for (const Link& link : {Link{u"StartLink", u"StartItem"}, Link{u"EndLink", u"EndItem"}}) {
        CComBSTR name(link.xml);
        CComBSTR text = AttributeText(scope, reference.Get(), name);
        if (text) SetIntegerAttribute(connection, link.attribute, main.m_currentCase, WholeNumberAttribute(scope, name, text));
    }
    CComBSTR preceded(u"Preceded");
    CComBSTR text = AttributeText(scope, reference.Get(), preceded);
    if (!text) return;
    ComPtr<LMObject> object;
    if (!main.m_pObjectStore) Fail(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    ThrowIfFailed(scope, main.m_pObjectStore->GetObject(WholeNumberAttribute(scope, preceded, text), &object));
    SetObjectAttribute(connection, u"Preceded", object.Get());
}

/// One end of a connector: its element in the annotation and the word a message names it by.
struct ConnectorEndSlot {
    MainName element;
    const OLECHAR* word;
};

const ConnectorEndSlot kConnectorEnds[] = {{MainName::ConnectorStart, u"start"}, {MainName::ConnectorEnd, u"end"}};

/// Whether the connection is drawn anew: it holds neither link and lies on no segment, as one
/// constructed and never drawn does.
bool IsDrawnAnew(LMObject* connection)
{
    for (const OLECHAR* held : {u"StartLink", u"EndLink", u"PipeSegments"})
        if (GetHeldObject(connection, held, CComVariant(LONG{-1}))) return false;
    return true;
}

} // namespace

void ModifyDiagram::CheckConnectorDrawing(IXMLDOMElement* element, EndsToDraw ends, Lookup lookup)
{
    LMTraceScope scope(u"ModifyDiagram::CheckConnectorDrawing");
    ComPtr<IXMLDOMElement> connector = ChildElement(ChildElement(element, main.Name(MainName::SubClass)).Get(),
                                                    main.Name(MainName::Connector));
    ComPtr<IXMLDOMElement> reference = ChildElement(element, main.Name(MainName::PresentedObjectReference));
    // The lookups of a check write nothing (a lookup by server id forgets the client's id): the
    // match that follows does.
    ModifyDiagram reader(main, Access::ReadOnly);
    ComPtr<LMObject> presented = reference && lookup == Lookup::Now ? reader.LookUpFrame(reference.Get(), false) : nullptr;
    // A connector draws a connection: anything else has no ends to start and end at.
    if (presented)
        CheckPresents(scope, main.m_pObjectStore.Get(), Drawing::Connector, presented.Get(),
                      [&] { return QuotedElementName(scope, main, element); });
    if (!ends.start && !ends.end) return; // an end the element leaves out stays as it is
    // The ends are matched only for a presented connection.
    if (!connector || !reference || (lookup == Lookup::Now && !presented))
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The connector '%ls' presents no connection, so its ends cannot be drawn",
             ElementName(scope, main, element).m_str);
    for (const ConnectorEndSlot& end : kConnectorEnds) {
        if (!(end.element == MainName::ConnectorStart ? ends.start : ends.end)) continue;
        ComPtr<IXMLDOMElement> drawn = ChildElement(connector.Get(), main.Name(end.element));
        ComPtr<IXMLDOMElement> point = ChildElement(drawn.Get(), main.Name(MainName::Point2d));
        ComPtr<IXMLDOMElement> named = point ? nullptr : ChildElement(drawn.Get(), main.Name(MainName::ConnectorPointRef));
        // A ConnectorPointRef draws the end only when it names a feature the lookup finds (one
        // without an id, or naming nothing, draws none), drawn on this diagram.
        ComPtr<LMObject> feature = named && lookup == Lookup::Now ? reader.LookUpFrame(named.Get(), false) : nullptr;
        if (feature) reader.CheckDrawnOnDiagram(feature.Get());
        const bool found = point || (named && (lookup == Lookup::Later || feature));
        if (!found)
            Fail(scope, LM_LOCATION, E_INVALIDARG,
                 u"The connector '%ls' draws no %ls: its %ls holds neither a Point2d nor a ConnectorPointRef naming a "
                 u"connector feature of this diagram",
                 ElementName(scope, main, element).m_str, end.word, main.Name(end.element));
    }
}

ModifyDiagram::EndsToDraw ModifyDiagram::EndsLacking(LMObject* frame)
{
    auto lacks = [&](const OLECHAR* end) { return !GetHeldObject(frame, end, CComVariant(LONG{-1})); };
    return {lacks(u"Start"), lacks(u"End")};
}

void ModifyDiagram::MatchConnector(IXMLDOMElement* element, LMObject* frame, bool construct)
{
    LMTraceScope scope(u"ModifyDiagram::MatchConnector");
    CheckConnectorDrawing(element, EndsLacking(frame), Lookup::Now);
    ComPtr<IXMLDOMElement> subClass = ChildElement(element, main.Name(MainName::SubClass));
    if (ComPtr<IXMLDOMElement> connector = ChildElement(subClass.Get(), main.Name(MainName::Connector))) {
        ComPtr<LMObject> before = GetHeldObject(frame, u"Represents", CComVariant(LONG{-1}));
        ComPtr<LMObject> presented = MatchPresentedObject(element, frame, Drawing::Connector);
        // The ends and links belong to a connection; anything else drawn as a line has none.
        if (presented && IsObjectClassMember(presented, u"Connection")) {
            MatchConnectionLinks(scope, main, element, presented.Get());
            if (ComPtr<IXMLDOMElement> start = ChildElement(connector.Get(), main.Name(MainName::ConnectorStart)))
                MatchConnectorTerminator(start.Get(), frame, presented.Get(), u"Start");
            if (ComPtr<IXMLDOMElement> end = ChildElement(connector.Get(), main.Name(MainName::ConnectorEnd)))
                MatchConnectorTerminator(end.Get(), frame, presented.Get(), u"End");
            // An existing connector re-presented as a connection drawn anew, whose ends told it
            // nothing, is its first drawing: it gets its links, segment and pipe as from a new
            // connector's construct. (An end joined across linked sheets re-presented it again.)
            if (!construct && !IsSameObject(before.Get(), presented.Get()) &&
                IsSameObject(GetHeldObject(frame, u"Represents", CComVariant(LONG{-1})).Get(), presented.Get()) &&
                IsDrawnAnew(presented.Get()))
                ThrowIfFailed(scope, GetNamedItemAs<LMTopologyServices>(scope, main.m_pContext.Get(), u"TopologyServices")
                                         ->UpdateConnection(presented.Get()));
        }
        // What the match left, whatever the element said: a connector without an end is one no
        // reader can page (the checks above tell why before anything is written).
        const EndsToDraw lacking = EndsLacking(frame);
        if (lacking.start || lacking.end)
            Fail(scope, LM_LOCATION, E_INVALIDARG, u"The connector '%ls' draws no %ls", ElementName(scope, main, element).m_str,
                 lacking.start ? u"start" : u"end");
        if (ComPtr<IXMLDOMElement> style = ChildElement(connector.Get(), main.Name(MainName::Style)))
            MatchStyle(style.Get(), frame);
        MatchInterpoints(ChildElement(connector.Get(), main.Name(MainName::IntermediatePoints)).Get(), frame);
        MatchGapping(ChildElement(connector.Get(), main.Name(MainName::GappingStyle)).Get(), frame);
        CComBSTR flow = AttributeText(scope, connector.Get(), main.Name(MainName::FlowDirection));
        if (flow) {
            Direct direct(&main);
            ThrowIfFailed(scope, direct.MatchConnectorDirection(frame, flow, construct ? VARIANT_TRUE : VARIANT_FALSE));
        }
        if (ComPtr<IXMLDOMElement> parts = ChildElement(element, main.Name(MainName::Parts)))
            ProcessXMLParts(parts.Get(), construct);
    }
    ThrowIfFailed(scope, main.SetNewChanged(frame));
}

void ModifyDiagram::MatchInterpoints(IXMLDOMNode* points, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchInterpoints");
    MatchLists(scope, *this, points, frame, kInterpoints);
}

void ModifyDiagram::MatchGapping(IXMLDOMNode* gapping, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchGapping");
    MatchLists(scope, *this, gapping, frame, kGaps);
}

void ModifyDiagram::MatchAttach(IXMLDOMElement* element, LMObject* target)
{
    LMTraceScope scope(u"ModifyDiagram::MatchAttach");
    static const Field kAttach[] = {{MainName::PrimitiveIndex, u"AttachIndex", Kind::Real},
                                    {MainName::Parameter, u"AttachParameter", Kind::Real}};
    if (ComPtr<IXMLDOMElement> attach = ChildElement(element, main.Name(MainName::Attach)))
        TransferFields(attach.Get(), target, kAttach);
}

ComPtr<LMObject> ModifyDiagram::GetDrawnReference(IXMLDOMNode* reference)
{
    LMTraceScope scope(u"ModifyDiagram::GetDrawnReference");
    ComPtr<LMObject> frame = GetReferencedFrame(reference, true, false);
    if (frame) CheckDrawnOnDiagram(frame.Get());
    return frame;
}
