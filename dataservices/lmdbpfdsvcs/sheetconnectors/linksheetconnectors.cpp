// "RadAzuDiagram::LinkSheetConnectors": pairs a sheet connector of one diagram with one of
// another. Two sheet connectors of one connection are recorded as linked; two of different
// connections have their connections merged into one that runs through both diagrams. A
// connection arriving at one sheet connector must leave from the other: when both drawing
// connectors terminate like ends, the other side is turned end for end first.
#include "sheetconnectors/linksheetconnectors.h"

#include <functional>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "privileges/requestprivileges.h"
#include "reading/currentdiagramscope.h"
#include "reading/rootparser.h"
#include "reading/valueoperations.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "sheetconnectors/sheetconnectorsinternal.h"
#include "topology/direct.h"
#include "topology/relationremoval.h"

namespace {

using lmdbpfdutils::Raise;
using lmsheetconnectors::BoundConnectionClass;
using lmsheetconnectors::IsEnd;
using lmsheetconnectors::IsStart;
using lmsheetconnectors::LookUp;
using lmsheetconnectors::MarkBag;
using lmsheetconnectors::Report;

namespace LinkAttribute {
enum : ULONG { ThisDocumentId = 1, ThisSheetConnectorId = 2, OtherDocumentId = 3, OtherSheetConnectorId = 4,
               KeepOriginalConnection = 5 };
}

const SAXSchemaRecord kLinkSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"LinkSheetConnectors", 0},
    {SAXRecordAttributeInteger, u"ThisDocumentId", LinkAttribute::ThisDocumentId},
    {SAXRecordAttributeInteger, u"ThisSheetConnectorId", LinkAttribute::ThisSheetConnectorId},
    {SAXRecordAttributeInteger, u"OtherDocumentId", LinkAttribute::OtherDocumentId},
    {SAXRecordAttributeInteger, u"OtherSheetConnectorId", LinkAttribute::OtherSheetConnectorId},
    {SAXRecordAttributeBoolean, u"KeepOriginalConnection", LinkAttribute::KeepOriginalConnection},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class LinkSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kLinkSchema; }
};

using LinkParser = RootParser<LinkSchema, LinkHandler>;


/// A document id must name a diagram: the link records it as the linked diagram, and one that
/// is none could not be unlinked from.
void CheckDiagram(LMComException& scope, Main& main, LMObject* document)
{
    if (document && !main.ClassMember(document, u"Diagram"))
        Raise(scope, LM_LOCATION, E_INVALIDARG, u"The document of a sheet connector to link is not a diagram");
}

/// The direction text of the drawn connector in Main's current case; empty when it has none.
CComBSTR DirectionOf(Main& main, LMObject* connector)
{
    CComBSTR text;
    GetNamedAttributeXMLText(connector, u"Direction", main.m_currentCase, text);
    return text;
}

/// Gives the drawn connector (and its connection and its other drawings) the direction.
void SetDirection(LMComException& scope, Main& main, LMObject* connector, const OLECHAR* direction)
{
    Direct direct(&main);
    ThrowIfFailed(scope, direct.SetDirection(connector, direction));
}

/// The status of a connector point as an integer: no value counts as 0.
LONG PointStatus(LMComException& scope, LMAttribute* attribute, LONG index)
{
    CComVariant value;
    ThrowIfFailed(scope, attribute->GetValue(CComVariant(index), CComVariant(), &value));
    if (value.vt == VT_EMPTY || value.vt == VT_NULL || value.vt == VT_ERROR) return 0;
    if (value.vt == VT_DISPATCH && !value.pdispVal) return 0;
    if (FAILED(value.ChangeType(VT_I4))) Raise(scope, LM_LOCATION, DISP_E_TYPEMISMATCH, u"Cannot coerce attribute to an integer");
    return value.lVal;
}

/// Exchanges the values at i and n-i+1 for the first half of the list.
void ReversePoints(LMComException& scope, LMAttribute* attribute, bool status)
{
    if (!attribute) return;
    const LONG n = GetAttributeValueCount(attribute);
    for (LONG i = 1; i <= n / 2; ++i) {
        const LONG j = n - i + 1;
        if (status) {
            const LONG a = PointStatus(scope, attribute, i);
            const LONG b = PointStatus(scope, attribute, j);
            SetAttributeIntegerAt(attribute, i, b);
            SetAttributeIntegerAt(attribute, j, a);
        } else {
            const double a = GetAttributeRealAt(attribute, i);
            const double b = GetAttributeRealAt(attribute, j);
            PutAttributeValueIndexedReal(attribute, i, b);
            PutAttributeValueIndexedReal(attribute, j, a);
        }
    }
}

/// The flip test shared by FlipConnection and FlipConnector: E_FAIL without an error object
/// when an end is missing, S_OK when the ends differ, else the reversal's result.
HRESULT FlipWhenLikeEnds(const OLECHAR* traceName, LMObject* d, const OLECHAR* partnerEnd,
                         const std::function<HRESULT()>& reverse)
{
    LMTraceScope scope(traceName);
    try {
        CComBSTR end = LMDBPFDSvcs::GetDrawingConnectorEnd(d);
        if (!partnerEnd || !end) {
            SetErrorInfo(0, nullptr);
            return E_FAIL;
        }
        if ((IsStart(partnerEnd) && IsStart(end)) || (IsEnd(partnerEnd) && IsEnd(end))) ThrowIfFailed(scope, reverse());
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

/// A link that finds nothing to join tells the user why and changes nothing.
constexpr const OLECHAR* kThisUndrawn =
    u"This sheet connector must be connected to a connection\n before it can be linked to another diagram";
constexpr const OLECHAR* kOtherUndrawn =
    u"The selected sheet connector must be connected to a connection\n before it can be linked to another diagram";
constexpr const OLECHAR* kNoStream = u"The connector drawn to one of these sheet connectors presents no connection";
constexpr const OLECHAR* kNoEnd = u"This sheet connector does not stand at an end of its connector";

/// Reports why the two sheet connectors cannot be joined: the connector drawn to each (c1, c2),
/// the stream each draws (k1, k2; not asked when null is passed for both) and the end c1 ends
/// at the first one (e1). Answers whether everything is there.
bool Joinable(LMComException& scope, Main& main, LMObject* c1, LMObject* c2, bool streams, LMObject* k1, LMObject* k2,
              BSTR e1)
{
    const OLECHAR* refusal = !c1                       ? kThisUndrawn
                             : !c2                     ? kOtherUndrawn
                             : streams && (!k1 || !k2) ? kNoStream
                             : !e1                     ? kNoEnd
                                                       : nullptr;
    if (refusal) Report(scope, main, refusal);
    return !refusal;
}

/// E_INVALIDARG when one of the two connections to merge is a pipe of a P&ID and the other is
/// not: one connection made of both would be a pipe drawn on a flow diagram, or a stream whose
/// P&ID lines lie on no segment, and the pipe marks follow each connection's segment to its pipe.
void CheckSameKind(LMComException& scope, Main& main, LMObject* k1, LMObject* k2)
{
    const bool pipe1 = main.ClassMember(k1, u"PPIDConnection");
    if (pipe1 == main.ClassMember(k2, u"PPIDConnection")) return;
    SetErrorInfo(0, nullptr);
    scope.Throw(LM_LOCATION, E_INVALIDARG,
                u"The connections at these sheet connectors cannot be joined: %ld is a pipe and %ld is not",
                GetObjectId(pipe1 ? k1 : k2), GetObjectId(pipe1 ? k2 : k1));
}

/// The pipe marks of a merge of two piping connections.
void MarkPipes(LinkHandler& handler, LMObject* k1, LMObject* k2)
{
    ComPtr<LMObject> g1 = GetHeldObject(k1, u"PipeSegments");
    ComPtr<LMObject> g2 = GetHeldObject(k2, u"PipeSegments");
    ComPtr<LMObject> r1 = GetHeldObject(g1.Get(), u"PipeReference");
    ComPtr<LMObject> r2 = GetHeldObject(g2.Get(), u"PipeReference");
    const bool keep = handler.KeepOriginalConnection;
    if (r1 && r2) {
        LMObject* survivor = keep ? r1.Get() : r2.Get();
        LMObject* goner = keep ? r2.Get() : r1.Get();
        MarkBag(goner, u"JoinPipe", 1);
        MarkBag(goner, u"PipeID", GetObjectId(survivor));
    }
    MarkBag(keep ? g1.Get() : g2.Get(), u"NoNozzleSelection", 1);
    MarkBag(g1.Get(), u"LinkSheetConnectors", 1);
    MarkBag(g2.Get(), u"LinkSheetConnectors", 1);
}

/// A sub-flowsheet at the far end of the other connection learns of the link.
void RecordSubflowsheet(Main& main, LMObject* s2, LMObject* k2, const OLECHAR* e1, LMObject* p1)
{
    ComPtr<LMObject> link = GetHeldObject(k2, IsEnd(e1) ? u"StartLink" : u"EndLink");
    if (!link) return;
    ComPtr<LMObject> item = GetHeldObject(link, u"Item", CComVariant(LONG{-1}));
    if (!item || !main.ClassMember(item, u"Subflowsheet")) return;
    SetIntegerAttribute(item, u"FlowsheetID", -1, GetObjectId(p1));
    AddToObjectAttribute(item, u"SheetConnectors", s2);
}

/// What is attached at the far end that moves to the survivor.
struct FarEnd {
    ComPtr<LMObject> item, symbol;
    CComBSTR position;
};

FarEnd ReadFarEnd(Main& main, LMObject* connection, LMObject* connector, const OLECHAR* end)
{
    const bool atEnd = IsEnd(end);
    ComPtr<LMObject> link = GetHeldObject(connection, atEnd ? u"StartLink" : u"EndLink");
    ComPtr<LMObject> endObject = GetHeldObject(connector, atEnd ? u"Start" : u"End");
    FarEnd far;
    if (!link || !endObject) return far;
    far.item = GetHeldObject(link, u"Item");
    far.symbol = GetHeldObject(endObject, u"ObjectSymbol");
    if (far.item) GetNamedAttributeXMLText(link, u"ConnectionPosition", main.m_currentCase, far.position);
    return far;
}

/// One call of the connection interface at the end the test names.
void SetLink(LMComException& scope, LMConnectionClass* connection, bool atEnd, LMObject* item, const OLECHAR* position,
             bool flag, LMObject* symbol, LMObject* connector)
{
    CComBSTR definition(position ? position : u"");
    CComVariant attached;
    if (symbol) attached = static_cast<IDispatch*>(symbol);
    CComVariant drawn(static_cast<IDispatch*>(connector));
    const VARIANT_BOOL isSubflowsheet = flag ? VARIANT_TRUE : VARIANT_FALSE;
    ThrowIfFailed(scope, atEnd ? connection->UpdateEndLink(item, definition, isSubflowsheet, attached, drawn)
                               : connection->UpdateStartLink(item, definition, isSubflowsheet, attached, drawn));
}

} // namespace

// ---- Reversing

HRESULT LMDBPFDSvcs::FlipConnection(LinkHandler& handler, LMObject* d, LMObject* w, const OLECHAR* partnerEnd)
{
    return FlipWhenLikeEnds(u"LMDBPFDSvcs::FlipConnection", d, partnerEnd,
                            [&] { return FlipConnectionOver(handler, w); });
}

HRESULT LMDBPFDSvcs::FlipConnector(LinkHandler& handler, LMObject* d, LMObject* w, const OLECHAR* partnerEnd)
{
    return FlipWhenLikeEnds(u"LMDBPFDSvcs::FlipConnector", d, partnerEnd, [&] { return FlipConnectorOver(handler, w); });
}

HRESULT LMDBPFDSvcs::FlipConnectionOver(LinkHandler& handler, LMObject* w)
{
    LMTraceScope scope(u"LMDBPFDSvcs::FlipConnectionOver");
    try {
        ComPtr<LMObject> k = GetHeldObject(w, u"Represents");
        if (!k) {
            SetErrorInfo(0, nullptr);
            return E_FAIL;
        }
        ComPtr<LMObject> a = GetHeldObject(k, u"StartLink");
        ComPtr<LMObject> b = GetHeldObject(k, u"EndLink");
        if (a && b) {
            ComPtr<LMObject> a2;
            ThrowIfFailed(scope, a->Copy(a2.ReleaseAndGetAddressOf()));
            if (ComPtr<LMObject> item = GetHeldObject(a, u"Item", CComVariant(LONG{-1})))
                SetObjectAttribute(a2, u"Item", item);
            SetObjectAttribute(k, u"StartLink", b);
            SetObjectAttribute(k, u"EndLink", a2);
        } else if (a) {
            // A single link moves to the other end itself: a copy would be held by nothing.
            SetObjectAttribute(k, u"EndLink", a);
        } else if (b) {
            SetObjectAttribute(k, u"StartLink", b);
        }
        ThrowIfFailed(scope, FlipConnectorOver(handler, w));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::FlipConnectorOver(LinkHandler& handler, LMObject* w)
{
    LMTraceScope scope(u"LMDBPFDSvcs::FlipConnectorOver");
    try {
        Main& main = handler.m_main;
        ComPtr<LMObject> start = GetHeldObject(w, u"Start");
        ComPtr<LMObject> end = GetHeldObject(w, u"End");
        if (!start || !end) {
            SetErrorInfo(0, nullptr);
            return E_FAIL;
        }
        ComPtr<LMAttribute> xs = FindObjectAttribute(w, u"ConnectorPointX", CComVariant());
        ComPtr<LMAttribute> ys = FindObjectAttribute(w, u"ConnectorPointY", CComVariant());
        ComPtr<LMAttribute> statuses = FindObjectAttribute(w, u"ConnectorPointStatus", CComVariant());

        CComBSTR direction = DirectionOf(main, w);
        if (EqualNoCase(direction, u"In")) SetDirection(scope, main, w, u"Out");
        else if (EqualNoCase(direction, u"Out")) SetDirection(scope, main, w, u"In");

        if (ComPtr<LMObject> frame = GetObjectFrame(w)) {
            // The old start is listed by the frame while no end slot holds it, or the store would
            // delete it as a part replaced; it leaves the list once it is the end.
            AddToObjectAttribute(frame, u"DrawnElements", start);
            SetObjectAttribute(w, u"Start", end);
            SetObjectAttribute(w, u"End", start);
            RemoveFromObjectAttribute(frame, u"DrawnElements", start);
        }
        ReversePoints(scope, xs, false);
        ReversePoints(scope, ys, false);
        ReversePoints(scope, statuses, true);
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

// ---- Linking

HRESULT LMDBPFDSvcs::DrawingConnectorLink(LinkHandler& handler, LMObject* s, LMObject* d, LMObject* d2, LMObject* n2,
                                          LMObject* p, LMObject* k)
{
    LMTraceScope scope(u"LMDBPFDSvcs::DrawingConnectorLink");
    try {
        Main& main = handler.m_main;
        ComPtr<LMClass> cls;
        CComBSTR className(u"DrawingConnectorLink");
        if (!main.m_pClassLibrary) Raise(scope, LM_LOCATION, E_UNEXPECTED);
        ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(className, cls.ReleaseAndGetAddressOf()));
        if (!cls) Raise(scope, LM_LOCATION, E_FAIL, u"The class DrawingConnectorLink is not known");
        ComPtr<LMObject> link;
        ThrowIfFailed(scope, cls->CreateInstance(link.ReleaseAndGetAddressOf()));
        SetObjectAttribute(s, u"OtherDiagram", p);
        SetObjectAttribute(s, u"Connection", k);
        SetObjectAttribute(d, u"DrawingConnectorLink", link);
        SetObjectAttribute(link, u"DrawingConnector", d2);
        SetObjectAttribute(d, u"LinkedDiagram", p);
        SetObjectAttribute(d, u"LinkedConnector", n2);
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::LinkConnectors(LinkHandler& handler, LMObject* s1, LMObject* d1, LMObject* s2, LMObject* d2,
                                    LMObject* p1, LMObject* p2)
{
    LMTraceScope scope(u"LMDBPFDSvcs::LinkConnectors");
    try {
        ComPtr<LMObject> c1 = GetHeldObject(d1, u"Connector");
        ComPtr<LMObject> c2 = GetHeldObject(d2, u"Connector");
        CComBSTR e1 = c1 ? GetDrawingConnectorEnd(d1) : CComBSTR();
        if (!Joinable(scope, handler.m_main, c1.Get(), c2.Get(), false, nullptr, nullptr, e1)) return S_OK;
        ThrowIfFailed(scope, FlipConnector(handler, d2, c2, e1));
        ComPtr<LMObject> k = GetHeldObject(c1, u"Represents");
        if (!k) {
            Report(scope, handler.m_main, kNoStream);
            return S_OK;
        }
        ThrowIfFailed(scope, DrawingConnectorLink(handler, s1, d1, d2, c2, p2, k));
        ThrowIfFailed(scope, DrawingConnectorLink(handler, s2, d2, d1, c1, p1, k));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::LinkConnections(LinkHandler& handler, LMObject* s1, LMObject* d1, LMObject* s2, LMObject* d2,
                                     LMObject* p1, LMObject* p2)
{
    LMTraceScope scope(u"LMDBPFDSvcs::LinkConnections");
    try {
        Main& main = handler.m_main;
        const bool keep = handler.KeepOriginalConnection;
        ComPtr<LMObject> c1 = GetHeldObject(d1, u"Connector");
        ComPtr<LMObject> c2 = GetHeldObject(d2, u"Connector");
        ComPtr<LMObject> k1 = c1 ? GetHeldObject(c1, u"Represents") : nullptr;
        ComPtr<LMObject> k2 = c2 ? GetHeldObject(c2, u"Represents") : nullptr;
        CComBSTR e1 = c1 ? GetDrawingConnectorEnd(d1) : CComBSTR();
        if (!Joinable(scope, main, c1.Get(), c2.Get(), true, k1.Get(), k2.Get(), e1)) return S_OK;
        CheckSameKind(scope, main, k1, k2);

        if (main.ClassMember(k1, u"PPIDConnection")) MarkPipes(handler, k1, k2);
        const bool d2Framed = GetObjectFrame(d2) != nullptr;
        if (!d2Framed) RecordSubflowsheet(main, s2, k2, e1, p1);

        ThrowIfFailed(scope, FlipConnection(handler, d2, c2, e1));
        CComBSTR e2 = GetDrawingConnectorEnd(d2);

        FarEnd far = keep ? ReadFarEnd(main, k2, c2, e2) : ReadFarEnd(main, k1, c1, e1);
        ComPtr<LMConnectionClass> cc1 = BoundConnectionClass(scope, k1);
        ComPtr<LMConnectionClass> cc2 = BoundConnectionClass(scope, k2);
        if (far.item) {
            const bool atEnd = IsStart(keep ? e2 : e1);
            const bool flag = !keep && !d2Framed;
            LMConnectionClass* from = keep ? cc2.Get() : cc1.Get();
            LMConnectionClass* to = keep ? cc1.Get() : cc2.Get();
            LMObject* drawn = keep ? c2.Get() : c1.Get();
            SetLink(scope, from, atEnd, nullptr, u"", flag, nullptr, drawn);
            SetLink(scope, to, atEnd, far.item, far.position, flag, far.symbol, drawn);
        } else if (keep) {
            SetLink(scope, cc2, IsStart(e1), nullptr, u"", false, nullptr, c2);
        } else {
            SetLink(scope, cc1, IsStart(e2), nullptr, u"", false, nullptr, c1);
        }

        ThrowIfFailed(scope, main.SetNewChanged(c1));
        ThrowIfFailed(scope, main.SetNewChanged(c2));
        LMObject* k = keep ? k1.Get() : k2.Get();
        ThrowIfFailed(scope, DrawingConnectorLink(handler, s1, d1, d2, c2, p2, k));
        ThrowIfFailed(scope, DrawingConnectorLink(handler, s2, d2, d1, c1, p1, k));
        ThrowIfFailed(scope, keep ? TransferConnectorGraphics(handler, k1, c1, k2)
                                  : TransferConnectorGraphics(handler, k2, c2, k1));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::TransferConnectorGraphics(LinkHandler& handler, LMObject* k, LMObject* n, LMObject* x)
{
    LMTraceScope scope(u"LMDBPFDSvcs::TransferConnectorGraphics");
    try {
        if (IsSameObject(k, x)) return S_OK;
        Main& main = handler.m_main;
        // Both lists are the inverses of what is set below: they are read before they shrink.
        PointerArray<LMObject> sheetConnectors;
        GetObjectListAttribute(sheetConnectors, x, u"SheetConnectors", true);
        for (LONG i = 0; i < sheetConnectors.Count(); ++i) SetObjectAttribute(sheetConnectors[i], u"Connection", k);
        PointerArray<LMObject> representations;
        GetObjectListAttribute(representations, x, u"Representations", true);
        for (LONG i = 0; i < representations.Count(); ++i) {
            SetObjectAttribute(representations[i], u"Represents", k);
            ThrowIfFailed(scope, main.SetNewChanged(representations[i]));
            ThrowIfFailed(scope, main.UpdateLabels(k));
        }
        if (representations.Count() > 0) ThrowIfFailed(scope, x->Delete());
        SetDirection(scope, main, n, DirectionOf(main, n));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

// ---- The request

HRESULT LinkHandler::OnElementStart(ULONG)
{
    ThisDocumentId = ThisSheetConnectorId = OtherDocumentId = OtherSheetConnectorId = 0;
    KeepOriginalConnection = false;
    return S_OK;
}

HRESULT LinkHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    switch (attributeId) {
    case LinkAttribute::ThisDocumentId: ThisDocumentId = value.integer; break;
    case LinkAttribute::ThisSheetConnectorId: ThisSheetConnectorId = value.integer; break;
    case LinkAttribute::OtherDocumentId: OtherDocumentId = value.integer; break;
    case LinkAttribute::OtherSheetConnectorId: OtherSheetConnectorId = value.integer; break;
    case LinkAttribute::KeepOriginalConnection: KeepOriginalConnection = value.boolean; break;
    default: return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT LinkHandler::End()
{
    LMTraceScope scope(u"LinkHandler::End");
    try {
        LMQContext* context = lmdbpfdutils::ContextOf(scope, m_main);
        // The client links from this diagram: it must view it to be told even of a refusal (what
        // the link writes is asked for where it is about to be written).
        m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {LookUp(scope, m_main, ThisDocumentId).Get()});
        ThrowIfFailed(scope, context->BeginOperation());
        ComPtr<LMObject> sheetConnector = LookUp(scope, m_main, ThisSheetConnectorId);
        if (!sheetConnector) {
            Report(scope, m_main, u"The selected sheet connector no longer exists");
            return S_OK;
        }
        if (!GetHeldObject(sheetConnector, u"Connection")) {
            Report(scope, m_main,
                   u"This sheet connector must be connected to a connection\n before it can be linked to another diagram");
            return S_OK;
        }
        ComPtr<LMObject> drawingConnector = m_main.GetDrawingConnector(sheetConnector);
        if (!drawingConnector) {
            Report(scope, m_main, u"This sheet connector does not have a graphic representation");
            return S_OK;
        }
        ThrowIfFailed(scope, LinkSheetConnectors(sheetConnector, drawingConnector));
        ThrowIfFailed(scope, context->EndOperation());
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LinkHandler::LinkSheetConnectors(LMObject* s1, LMObject* d1)
{
    LMTraceScope scope(u"LMDBPFDSvcs::LinkSheetConnectors");
    try {
        ComPtr<LMObject> p1 = LookUp(scope, m_main, ThisDocumentId);
        CheckDiagram(scope, m_main, p1);
        CurrentDiagramScope current(m_main, p1);
        lmsheetconnectors::DiagramCaseScope linkCase(m_main, p1);
        ComPtr<LMObject> p2 = LookUp(scope, m_main, OtherDocumentId);
        CheckDiagram(scope, m_main, p2);
        if (!p1 || !p2) {
            Report(scope, m_main, u"One of the selected diagrams no longer exists");
            return S_OK;
        }
        // The other diagram too, before anything drawn on it is read: a client that may not view
        // it learns nothing of what it holds.
        m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {p2.Get()});
        ComPtr<LMObject> s2 = LookUp(scope, m_main, OtherSheetConnectorId);
        if (!s2) {
            Report(scope, m_main, u"The selected sheet connector no longer exists");
            return S_OK;
        }
        ComPtr<LMObject> d2 = m_main.GetDrawingConnector(s2);
        if (!d2) {
            Report(scope, m_main, u"The selected sheet connector does not have a graphic representation");
            return S_OK;
        }
        // Each sheet connector must lie on the diagram named beside it: the link changes those
        // diagrams, and records each as the other's partner.
        lmsheetconnectors::CheckLiesOn(scope, m_main, d1, p1);
        lmsheetconnectors::CheckLiesOn(scope, m_main, d2, p2);
        if (m_main.IsDrawingConnectorLinked(d1) || m_main.IsDrawingConnectorLinked(d2)) {
            Report(scope, m_main, u"One of these sheet connectors is already linked");
            return S_OK;
        }
        // A connector linked to itself would be reversed and name itself as its partner.
        if (IsSameObject(s1, s2) || IsSameObject(d1, d2))
            Raise(scope, LM_LOCATION, E_INVALIDARG, u"A sheet connector cannot be linked to itself");
        // Both diagrams record the link: asked once the link is to be made.
        m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {p1.Get(), p2.Get()});

        HRESULT hr = S_OK;
        {
            LMTraceScope same(u"LMDBPFDSvcs::IsSameConnectionItem");
            ComPtr<LMObject> k1 = GetHeldObject(s1, u"Connection");
            ComPtr<LMObject> k2 = GetHeldObject(s2, u"Connection");
            const bool sameConnection = k2 && IsSameObject(k1, k2);
            hr = sameConnection ? LMDBPFDSvcs::LinkConnectors(*this, s1, d1, s2, d2, p1, p2)
                                : LMDBPFDSvcs::LinkConnections(*this, s1, d1, s2, d2, p1, p2);
        }
        ThrowIfFailed(scope, hr);
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::LinkSheetConnectors(Main& main, BSTR requestText)
{
    LMTraceScope scope(u"LMDBPFDSvcs::LinkSheetConnectors");
    try {
        LinkParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}
