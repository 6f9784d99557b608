// Diagram rules: frame classes of drawn items, drawing connectors and the links they carry to
// other diagrams, and the connectivity answers the annotation writer reports.
#include "attributeaccess.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "win/wintext.h"

namespace {

// Qualifier for reads that must go to the base case whatever m_currentCase is. It is made once, on
// first use, and shared by reference.
const CComVariant& BaseQualifier()
{
    static const CComVariant base(LM_CASE_BASE);
    return base;
}

/// Whether an object's attribute holds a value at index 1 as text (GetText answers exactly
/// S_OK), read with the qualifier 0; false when the object or the attribute is missing.
bool HasTextAtFirstIndex(LMComException& scope, LMObject* object, const OLECHAR* name)
{
    if (!object) return false;
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant(0));
    if (!attribute) return false;
    CComBSTR text;
    HRESULT hr = attribute->GetText(CComVariant(1), &text);
    ThrowIfFailed(scope, hr);
    // A success code other than S_OK, such as S_FALSE, is not raised but means there is no text.
    return hr == S_OK;
}

/// The represented object's IsEditable; a failure is raised.
bool IsObjectEditable(LMComException& scope, LMObject* object)
{
    VARIANT_BOOL editable = VARIANT_FALSE;
    ThrowIfFailed(scope, object->IsEditable(&editable));
    return editable != VARIANT_FALSE;
}

} // namespace

// While this guard lives, GetFrameClass and Represented keep their first answers for the item and
// reuse them. The guards form a chain through m_pWrittenItem, so they must end in the reverse
// order of their making. A change to the item's "Represents" during that time is not seen through
// Represented.
Main::ItemBeingWritten::ItemBeingWritten(Main& main, LMObject* item) : main_(main), item_(item)
{
    // The same item again (the annotation element around its own body) keeps what it has.
    if (!item || main.WrittenItem(item)) return;
    outer_ = main.m_pWrittenItem;
    main.m_pWrittenItem = this;
    active_ = true;
}

Main::ItemBeingWritten::~ItemBeingWritten()
{
    // An inactive guard never entered the chain; restoring from it would drop the guard that is
    // still in charge.
    if (active_) main_.m_pWrittenItem = outer_;
}

// Looks only at the innermost guard. While a nested item is being written, questions about the
// outer one are answered by fresh reads and not kept.
Main::ItemBeingWritten* Main::WrittenItem(LMObject* object) const
{
    return m_pWrittenItem && m_pWrittenItem->item_.Get() == object ? m_pWrittenItem : nullptr;
}

Main::FrameClassName Main::GetFrameClass(LMObject* object)
{
    LMTraceScope scope(u"Main::GetFrameClass");
    if (!object) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    ItemBeingWritten* written = WrittenItem(object);
    // The flag, not the name, tells whether an answer is kept, because an object without a class
    // is a valid answer too.
    if (written && written->hasFrameClass_) return written->frameClass_;
    ComPtr<LMClass> cls;
    ThrowIfFailed(scope, object->GetClass(&cls));
    FrameClassName frameClass;
    if (cls) {
        frameClass.hasClass = true;
        ThrowIfFailed(scope, cls->GetName(&frameClass.name));
    }
    if (written) {
        written->frameClass_ = frameClass;
        written->hasFrameClass_ = true;
    }
    return frameClass;
}

// Keeps a null result as well: the flag records that the question was asked, so an item that
// represents nothing is not read again.
ComPtr<LMObject> Main::Represented(LMObject* element)
{
    ItemBeingWritten* written = WrittenItem(element);
    if (written && written->hasRepresented_) return written->represented_;
    ComPtr<LMObject> represented = GetHeldObject(element, u"Represents", BaseQualifier());
    if (written) {
        written->represented_ = represented;
        written->hasRepresented_ = true;
    }
    return represented;
}

// Compares the class's own name, ignoring case, and knows nothing of base classes; ClassMember is
// the test for those. An object without a class matches no name, not even a null one.
bool Main::FrameClassName::Is(const OLECHAR* className) const
{
    if (!hasClass) return false;
    if (name.IsNull() || !className) return name.IsNull() && !className;
    return _wcsicmp(name, className) == 0;
}

bool Main::FrameClass(LMObject* object, const OLECHAR* className)
{
    return GetFrameClass(object).Is(className);
}

// Asks the object itself through IsMemberOf, so a derived class counts as a member. A null object
// is raised as E_POINTER, so callers have to test for null first.
bool Main::ClassMember(LMObject* object, const OLECHAR* className)
{
    LMTraceScope scope(u"Main::ClassMember");
    if (!object) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    VARIANT_BOOL member = VARIANT_FALSE;
    ThrowIfFailed(scope, object->IsMemberOf(CComVariant(className), &member));
    return member == VARIANT_TRUE;
}

bool Main::IsMarkUp(LMObject* object)
{
    LMTraceScope scope(u"Main::IsMarkUp");
    // Only primitives can be mark-up; for any other class the attribute is not looked at.
    if (!ClassMember(object, u"Primitive")) return false;
    ComPtr<LMAttribute> markUp;
    GetAttributeObject(object, u"MarkUp", m_currentCase, markUp);
    return GetAttributeBoolean(markUp);
}

ComPtr<LMObject> Main::GetDrawingConnector(LMObject* object)
{
    LMTraceScope scope(u"Main::GetDrawingConnector");
    if (!object) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<LMAttribute> representations = FindObjectAttribute(object, u"Representations", CComVariant());
    if (!representations) return nullptr;
    LONG count = GetAttributeValueCount(representations);
    // Attribute values count from 1. Unset places and places without an object are passed over,
    // and the first object found is the answer, whatever its class. Null means that nothing is
    // drawn.
    for (LONG i = 1; i <= count; ++i) {
        if (!IsAttributeValueSetAt(representations, i)) continue;
        if (ComPtr<LMObject> drawn = GetAttributeObjectAtPtr(representations, i)) return drawn;
    }
    return nullptr;
}

// Goes from one end of the connector to the other: for a drawing connector at "Start" it takes the
// connector's "End" feature and answers the drawing connector held there. A missing connector, an
// unknown end or a missing feature is raised; null means only that the far end has no drawing
// connector.
ComPtr<LMObject> Main::GetOtherDrawingConnector(LMObject* drawingConnector)
{
    LMTraceScope scope(u"Main::GetOtherDrawingConnector");
    CComBSTR end = LMDBPFDSvcs::GetDrawingConnectorEnd(drawingConnector);
    ComPtr<LMObject> connector = GetHeldObject(drawingConnector, u"Connector");
    if (!connector) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL);
    const OLECHAR* otherEnd = nullptr;
    if (!end.IsNull() && _wcsicmp(end, u"Start") == 0)
        otherEnd = u"End";
    else if (!end.IsNull() && _wcsicmp(end, u"End") == 0)
        otherEnd = u"Start";
    ComPtr<LMObject> feature = otherEnd ? GetHeldObject(connector, otherEnd, BaseQualifier()) : nullptr;
    if (!feature) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL);
    return GetHeldObject(feature, u"DrawingConnector", BaseQualifier());
}

bool Main::IsDrawingConnectorLinked(LMObject* drawingConnector)
{
    LMTraceScope scope(u"Main::IsDrawingConnectorLinked");
    return GetHeldObject(drawingConnector, u"LinkedDiagram", BaseQualifier()) != nullptr;
}

// Hands the sheet connectors drawn on the schematic over from one diagram to another. Both sides
// of a link are rewritten: this side's "ThisDiagram", and on the partner's side "OtherDiagram" and
// "LinkedDiagram".
HRESULT Main::UpdateSheetConnectorDiagram(LMObject* from, LMObject* to, LMObject* schematic)
{
    LMTraceScope scope(u"Main::UpdateSheetConnectorDiagram");
    if (!schematic) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    // Deleting a drawing connector closes the gap in DrawnElements, and may delete a partner
    // listed further on: walk the ids taken before any change and skip the ones gone since.
    for (LONG id : lmdbpfdutils::ObjectIds(schematic, u"DrawnElements", CComVariant(m_currentCase))) {
        ComPtr<LMObject> element = lmdbpfdutils::LiveObject(scope, *this, id);
        if (!element || !FrameClass(element, u"DrawingConnector")) continue;
        ComPtr<LMObject> sheetConnector = GetHeldObject(element, u"Represents", BaseQualifier());
        // A drawing connector that represents nothing has no sheet connector to hand over and is
        // removed from the drawing.
        if (!sheetConnector) {
            ThrowIfFailed(scope, element->Delete());
            continue;
        }
        // Sheet connectors that belong to some other diagram are left as they are, and so are
        // their partners.
        if (!IsSameObject(GetHeldObject(sheetConnector, u"ThisDiagram", BaseQualifier()), from)) continue;
        SetObjectAttribute(sheetConnector, u"ThisDiagram", to);
        // A connector without a link or partner ends nothing: `from` is about to be deleted, so
        // every later connector must stop naming it as well.
        ComPtr<LMObject> link = GetHeldObject(element, u"DrawingConnectorLink", BaseQualifier());
        ComPtr<LMObject> partner = link ? GetHeldObject(link, u"DrawingConnector", BaseQualifier()) : nullptr;
        if (!partner) continue;
        ComPtr<LMObject> partnerSheetConnector = GetHeldObject(partner, u"Represents", BaseQualifier());
        if (!partnerSheetConnector) {
            ThrowIfFailed(scope, partner->Delete());
            continue;
        }
        // The partner is rewritten only if it really names the old diagram; a partner that points
        // elsewhere keeps its target.
        if (!IsSameObject(GetHeldObject(partnerSheetConnector, u"OtherDiagram", BaseQualifier()), from)) continue;
        SetObjectAttribute(partnerSheetConnector, u"OtherDiagram", to);
        // IsDrawingConnectorLinked reads this attribute from the drawing, so it has to move
        // together with the sheet connector's "OtherDiagram".
        SetObjectAttribute(partner, u"LinkedDiagram", to);
    }
    return S_OK;
}

// True means that no other drawing of the represented object is attached at either end, so true is
// the answer for "nothing found". It is also the answer when nothing is represented or the object
// has no "Representations".
bool Main::CheckForExistingConnectivity(LMObject* connector)
{
    LMTraceScope scope(u"Main::CheckForExistingConnectivity");
    ComPtr<LMObject> represented = GetHeldObject(connector, u"Represents", BaseQualifier());
    if (!represented || !FindObjectAttribute(represented, u"Representations", CComVariant())) return true;
    PointerArray<LMObject> drawings;
    GetObjectListAttribute(drawings, represented, u"Representations", true);
    for (LONG i = 0; i < drawings.Count(); ++i) {
        LMObject* drawing = drawings[i];
        // The connector's own attachments do not count; only its sibling drawings are examined.
        if (IsSameObject(drawing, connector)) continue;
        for (const OLECHAR* end : {u"Start", u"End"}) {
            ComPtr<LMObject> feature = GetHeldObject(drawing, end, BaseQualifier());
            if (!feature) continue;
            // One attachment at one end is enough, be it to a drawing connector or to a symbol.
            if (GetHeldObject(feature, u"DrawingConnector", BaseQualifier()) ||
                GetHeldObject(feature, u"ObjectSymbol", BaseQualifier()))
                return false;
        }
    }
    return true;
}

// Refuses only when a represented object says it is not editable. Items that represent nothing,
// labels without an object and all other classes answer true.
bool Main::RepresentedObjIsEditable(LMObject* element)
{
    LMTraceScope scope(u"Main::RepresentedObjIsEditable");
    const FrameClassName frameClass = GetFrameClass(element);
    for (const OLECHAR* name : {u"ObjectSymbol", u"Cloud", u"Connector", u"DrawingConnector"}) {
        if (!frameClass.Is(name)) continue;
        ComPtr<LMObject> represented = Represented(element);
        return !represented || IsObjectEditable(scope, represented);
    }
    if (frameClass.Is(u"LabelSymbol")) {
        ComPtr<LMObject> labelled = GetHeldObject(element, u"LabelledObject", BaseQualifier());
        // A label answers for the object it labels, which is itself a drawn element and goes
        // through the same tests.
        return !labelled || RepresentedObjIsEditable(labelled);
    }
    return true;
}

// Here the default is the reverse of RepresentedObjIsEditable: an unlisted class, a missing object
// or a label without an object answers false.
bool Main::RepresentedObjIsConnectable(LMObject* element)
{
    LMTraceScope scope(u"Main::RepresentedObjIsConnectable");
    const FrameClassName frameClass = GetFrameClass(element);
    if (frameClass.Is(u"ObjectSymbol"))
        return HasTextAtFirstIndex(scope, Represented(element), u"ConnectionLinks");
    if (frameClass.Is(u"LabelSymbol")) {
        ComPtr<LMObject> labelled = GetHeldObject(element, u"LabelledObject", BaseQualifier());
        return labelled && RepresentedObjIsConnectable(labelled);
    }
    if (frameClass.Is(u"Connector")) {
        ComPtr<LMObject> represented = Represented(element);
        // For a connector, being connectable means that the represented object exists and can be
        // edited.
        return represented && IsObjectEditable(scope, represented);
    }
    if (frameClass.Is(u"DrawingConnector"))
        return HasTextAtFirstIndex(scope, Represented(element), u"Connection");
    return false;
}

// True tells the caller to list the connection itself. False has two meanings: the connection's
// pipe was added to the set to stand in its place, or the object is no connection at all and the
// set is unchanged.
bool Main::IsPlainConnection(LMObject* connection, SortedIdSet& pipes)
{
    LMTraceScope scope(u"Main::IsPlainConnection");
    // PPIDConnection first: it is a kind of Connection, whose test would list it in place of its pipe.
    if (ClassMember(connection, u"PPIDConnection")) {
        ComPtr<LMObject> segment = GetHeldObject(connection, u"PipeSegments", BaseQualifier());
        // A PPIDConnection must have a pipe segment, and its absence is raised. A segment without
        // a pipe is allowed, and the connection then counts as plain.
        if (!segment) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMObject> pipe = GetHeldObject(segment, u"PipeReference", BaseQualifier());
        if (!pipe) return true;
        pipes.Insert(GetObjectId(pipe));
        return false;
    }
    return ClassMember(connection, u"Connection");
}
