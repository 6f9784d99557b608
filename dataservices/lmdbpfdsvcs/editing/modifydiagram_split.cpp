// Splitting a drawn connector in two: one piece keeps the frame and the connection it presents,
// the other gets a new frame and a copy of the connection, and both are matched against what the
// client drew. The piece that keeps them is the one whose far end may still be edited.
#include <exception>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "topology/topology.h"

using namespace lmediting;

namespace {

/// What may be done at one end of the connection a connector presents.
struct EndState {
    /// Another drawing of the connection has its terminator at this end on an object symbol.
    bool elsewhere = false;
    /// Why the item at this end may not be edited; empty when it may.
    CComBSTR reason;

    bool Editable() const { return !elsewhere && reason.Length() == 0; }
};

bool EndOnSymbol(LMObject* representation, const OLECHAR* end)
{
    ComPtr<LMObject> terminator = GetHeldObject(representation, end);
    if (!terminator) return false;
    ComPtr<LMAttribute> symbol = FindObjectAttribute(terminator, u"ObjectSymbol", CComVariant(LONG{-1}));
    return symbol && IsAttributeValueSet(symbol);
}

/// Why the item the connection's link reaches may not be edited: a claimed item may.
CComBSTR EndItemReason(LMComException& scope, LMObject* connection, const OLECHAR* linkName)
{
    ComPtr<LMObject> link = GetHeldObject(connection, linkName);
    ComPtr<LMObject> item = link ? GetHeldObject(link, u"Item") : nullptr;
    CComBSTR reason;
    if (!item) return reason;
    HRESULT hr = item->CheckEditable(&reason);
    ThrowIfFailed(scope, hr);
    if (hr != S_FALSE) return CComBSTR();
    LONG claimed = 0;
    ThrowIfFailed(scope, item->IsClaimed(VARIANT_FALSE, &claimed));
    return claimed == 1 ? CComBSTR() : reason;
}

/// The state of the start and the end of the connection the connector presents.
void GetConnectorConnectionState(LMComException& scope, LMObject* frame, EndState& start, EndState& end)
{
    start = EndState{};
    end = EndState{};
    ComPtr<LMObject> connection = GetHeldObject(frame, u"Represents", CComVariant(LONG{-1}));
    if (!connection) return;
    ComPtr<LMAttribute> representations = FindObjectAttribute(connection, u"Representations", CComVariant());
    for (LONG i = 1, count = GetAttributeValueCount(representations); i <= count; ++i) {
        if (!IsAttributeValueSetAt(representations, i)) continue; // a drawing deleted in this operation
        ComPtr<LMObject> other = GetAttributeObjectAtPtr(representations, i);
        if (!other || IsSameObject(other.Get(), frame)) continue;
        start.elsewhere = start.elsewhere || EndOnSymbol(other.Get(), u"Start");
        end.elsewhere = end.elsewhere || EndOnSymbol(other.Get(), u"End");
    }
    start.reason = EndItemReason(scope, connection.Get(), u"StartLink");
    end.reason = EndItemReason(scope, connection.Get(), u"EndLink");
}

/// The objects a split adds to Main's new-object set, taken out again when the split fails: the
/// host rolls the plant back then, and a frame that existed before the message must not stay
/// counted as made by this service, which would let a later message of another diagram edit it.
class SplitNewObjects {
public:
    explicit SplitNewObjects(SortedIdSet& set) : set_(set) {}
    ~SplitNewObjects()
    {
        if (std::uncaught_exceptions() > uncaught_)
            for (LONG id : added_) set_.Remove(id);
    }
    SplitNewObjects(const SplitNewObjects&) = delete;
    SplitNewObjects& operator=(const SplitNewObjects&) = delete;

    void Insert(LMObject* object)
    {
        LONG id = GetObjectId(object);
        if (set_.Insert(id)) added_.push_back(id);
    }

private:
    SortedIdSet& set_;
    std::vector<LONG> added_;
    int uncaught_ = std::uncaught_exceptions();
};

/// A piece of a split as an element: text or a comment in its place draws nothing.
ComPtr<IXMLDOMElement> PieceElement(LMComException& scope, IXMLDOMNode* piece)
{
    ComPtr<IXMLDOMElement> element = AsElement(piece);
    if (!element) Fail(scope, LM_LOCATION, E_INVALIDARG, u"A piece of a split connector is no element");
    return element;
}

/// The connector's terminator a piece's end names by its ConnectorPointRef (a Point2d wins);
/// null for any other.
ComPtr<LMObject> NamedTerminator(ModifyDiagram& editor, IXMLDOMNode* piece, MainName endName, LMObject* const terminators[2])
{
    ComPtr<IXMLDOMElement> connector = ChildElement(ChildElement(piece, editor.main.Name(MainName::SubClass)).Get(),
                                                    editor.main.Name(MainName::Connector));
    ComPtr<IXMLDOMElement> end = ChildElement(connector.Get(), editor.main.Name(endName));
    if (!end || ChildElement(end.Get(), editor.main.Name(MainName::Point2d))) return nullptr;
    ComPtr<IXMLDOMElement> reference = ChildElement(end.Get(), editor.main.Name(MainName::ConnectorPointRef));
    // Looked up as the abort answer's reader does: a check writes nothing.
    ModifyDiagram reader(editor.main, ModifyDiagram::Access::ReadOnly);
    ComPtr<LMObject> named = reference ? reader.GetDrawnReference(reference.Get()) : nullptr;
    for (int i = 0; i < 2; ++i)
        if (named && terminators[i] && IsSameObject(named.Get(), terminators[i])) return named;
    return nullptr;
}

/// Each of the split connector's terminators stays at its own end of the connector: the kept
/// end's with the piece that keeps the frame, the other with the new piece. A piece that names
/// one elsewhere swaps the ends: the end it leaves lets go of its terminator, which the store
/// then deletes, and the end that names it finds none.
void CheckTerminatorsStay(LMComException& scope, ModifyDiagram& editor, LMObject* frame, bool keepStart, IXMLDOMNode* kept,
                          IXMLDOMNode* made)
{
    ComPtr<LMObject> start = GetHeldObject(frame, u"Start"), end = GetHeldObject(frame, u"End");
    LMObject* const terminators[2] = {start.Get(), end.Get()};
    const struct {
        IXMLDOMNode* piece;
        MainName end;
        LMObject* own; ///< the connector's terminator this end may name
    } ends[] = {{kept, MainName::ConnectorStart, keepStart ? start.Get() : nullptr},
                {kept, MainName::ConnectorEnd, keepStart ? nullptr : end.Get()},
                {made, MainName::ConnectorStart, keepStart ? nullptr : start.Get()},
                {made, MainName::ConnectorEnd, keepStart ? end.Get() : nullptr}};
    for (const auto& e : ends) {
        ComPtr<LMObject> named = NamedTerminator(editor, e.piece, e.end, terminators);
        if (!named || IsSameObject(named.Get(), e.own)) continue;
        CComBSTR piece = AttributeText(scope, AsElement(e.piece).Get(), editor.main.Name(MainName::ClientId));
        Fail(scope, LM_LOCATION, E_INVALIDARG,
             u"The pieces of the split connector %ld swap its ends: the piece '%ls' names the terminator %ld of the "
             u"connector's %ls at its %ls",
             GetObjectId(frame), piece ? piece.m_str : u"", GetObjectId(named),
             IsSameObject(named.Get(), start.Get()) ? u"start" : u"end", e.end == MainName::ConnectorStart ? u"start" : u"end");
    }
}

/// Why neither end may be edited, as the user is told.
CComBSTR RefusalMessage(const EndState& start, const EndState& end)
{
    OLECHAR text[1024];
    if (start.reason.Length() && end.reason.Length())
        FormatWide(text, 1024,
                   u"Neither end of this connector is editable so the connector cannot be split (Start: %ls, End: %ls)",
                   start.reason.m_str, end.reason.m_str);
    else
        FormatWide(text, 1024,
                   u"The connectivity for the %ls of this connector exists elsewhere, it cannot be modified unless the "
                   u"other representations are removed",
                   start.elsewhere ? u"start" : u"end");
    return CComBSTR(text);
}

} // namespace

void ModifyDiagram::ConstructConnectorBySplit(IXMLDOMNode* action)
{
    LMTraceScope scope(u"ModifyDiagram::ConstructConnectorBySplit");
    if (main.m_pResponse) main.m_pResponse->MarkActionStart(-1, CComVariant());
    ComPtr<IXMLDOMNode> first, second, last;
    ThrowIfFailed(scope, action->get_firstChild(&first));
    if (first) ThrowIfFailed(scope, first->get_nextSibling(&second));
    ThrowIfFailed(scope, action->get_lastChild(&last));
    if (!first || !second || !last || !Diagram()) return;
    SplitAnnotation(first.Get(), second.Get(), last.Get());
}

void ModifyDiagram::SplitAnnotation(IXMLDOMNode* reference, IXMLDOMNode* startPiece, IXMLDOMNode* endPiece)
{
    LMTraceScope scope(u"ModifyDiagram::SplitAnnotation");
    EndOperationGuard operation(main.m_pContext.Get());
    ComPtr<LMObject> frame = GetReferencedFrame(reference, true, false);
    if (!frame) return;
    // The connector split is one drawn on this diagram, and a connector: the copy of anything
    // else a frame presents would be a plant object nobody asked for.
    CheckDrawnOnDiagram(frame.Get());
    if (!main.FrameClass(frame, u"Connector"))
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The object with id %ld is not a connector", GetObjectId(frame));
    ComPtr<LMObject> connection = GetHeldObject(frame, u"Represents");
    if (!connection) return;
    EndState start, end;
    GetConnectorConnectionState(scope, frame.Get(), start, end);
    // The existing frame keeps the piece at its editable side's far end: with the end editable
    // it keeps the start, else the end.
    const bool keepStart = end.Editable();
    if (!keepStart && !start.Editable()) {
        CComBSTR message = RefusalMessage(start, end);
        if (main.m_pContext) main.m_messages.ReportMessage(message);
        Fail(scope, LM_LOCATION, E_FAIL, u"%ls", message.m_str);
    }
    IXMLDOMNode* kept = keepStart ? startPiece : endPiece;
    IXMLDOMNode* made = keepStart ? endPiece : startPiece;
    // Each piece presents its connection and draws the ends it will lack: the new piece both, the
    // existing one the end it hands over. The connection the new piece presents is made below,
    // so what the pieces name is looked up as each is matched.
    CheckConnectorDrawing(PieceElement(scope, kept).Get(), {!keepStart, keepStart}, Lookup::Later);
    CheckConnectorDrawing(PieceElement(scope, made).Get(), {}, Lookup::Later);
    CheckTerminatorsStay(scope, *this, frame.Get(), keepStart, kept, made);
    SplitNewObjects newObjects(main.NewObjectIds(Diagram()));
    AssignClientIdFromXML(kept, frame.Get());
    newObjects.Insert(frame.Get());
    newObjects.Insert(connection.Get());
    ComPtr<LMObject> newFrame = CreateObject(made, Lookup::Later);
    if (!newFrame) Fail(scope, LM_LOCATION, E_FAIL, u"Unable to create the new connector graphic");
    AssignPresentedObjClientIdFromXML(kept, connection.Get());
    ComPtr<LMObject> copy;
    ThrowIfFailed(scope, connection->Copy(&copy));
    if (!copy) return;
    AssignPresentedObjClientIdFromXML(made, copy.Get());
    newObjects.Insert(copy.Get());
    // The terminator of the end that leaves the existing frame is taken up by the piece that
    // names it in its end reference.
    if (ComPtr<LMObject> leaving = GetHeldObject(frame, keepStart ? u"End" : u"Start")) {
        ThrowIfFailed(scope, leaving->Detach());
        newObjects.Insert(leaving.Get());
    }
    SplitConnection(frame.Get(), newFrame.Get(), kept, made);
}

void ModifyDiagram::SplitConnection(LMObject* existingFrame, LMObject* newFrame, IXMLDOMNode* existingPiece,
                                    IXMLDOMNode* newPiece)
{
    LMTraceScope scope(u"ModifyDiagram::SplitConnection");
    ComPtr<LMTopologyServices> topology;
    try {
        topology = GetNamedItemAs<LMTopologyServices>(scope, main.m_pContext.Get(), u"TopologyServices");
        topology->PrepareSplit();
    } catch (const LMComException&) {
        SetErrorInfo(0, nullptr); // the split stands without the topology service
    }
    MatchAnnotation(existingPiece, existingFrame, false);
    MatchAnnotation(newPiece, newFrame, false);
    if (!topology) return;
    ComPtr<LMObject> existing = GetHeldObject(existingFrame, u"Represents");
    ComPtr<LMObject> created = GetHeldObject(newFrame, u"Represents");
    if (FAILED(topology->NotifySplit(existing.Get(), created.Get()))) SetErrorInfo(0, nullptr);
}

void ModifyDiagram::AssignClientIdFromXML(IXMLDOMNode* node, LMObject* object)
{
    if (ComPtr<IXMLDOMElement> element = AsElement(node))
        TransferXMLAttribute(element.Get(), object, main.Name(MainName::ClientId), u"ClientId", Kind::String);
}

void ModifyDiagram::AssignPresentedObjClientIdFromXML(IXMLDOMNode* node, LMObject* object)
{
    if (ComPtr<IXMLDOMElement> reference = ChildElement(node, main.Name(MainName::PresentedObjectReference)))
        TransferXMLAttribute(reference.Get(), object, main.Name(MainName::ClientId), u"ClientId", Kind::String);
}
