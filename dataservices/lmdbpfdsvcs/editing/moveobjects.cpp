// The request "RadAzuDiagram::MoveObjects": the drawn items a client dragged, shifted by one
// displacement, answered with the request itself marked as its own undo. Every listed object is
// found and checked, every number read and every new value computed and checked, before the
// first one moves.
#include "editing/movecopyobjects.h"

#include <cmath>
#include <optional>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/editingrequest.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "privileges/requestprivileges.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"

using namespace lmediting;

namespace {

/// Names one write in Main's move record (never in undo mode, so the mover then hears of its
/// own changes) and empties the record on every way out of the write.
class MoveRecordScope {
public:
    MoveRecordScope(Main& main, const OLECHAR* attributeName, LONG index, double value) : main_(main)
    {
        if (main.m_moveUndo) return;
        main.m_bsMoveAttribute = attributeName;
        main.m_moveIndex = index;
        main.m_moveValue = value;
    }
    ~MoveRecordScope() { main_.m_bsMoveAttribute.Empty(); }
    MoveRecordScope(const MoveRecordScope&) = delete;
    MoveRecordScope& operator=(const MoveRecordScope&) = delete;

private:
    Main& main_;
};

/// Sets Main's event suppression for one write and clears it on every way out.
class SuppressEventsScope {
public:
    SuppressEventsScope(Main& main, bool suppress) : main_(main) { main.m_suppressEvents = suppress ? 1 : 0; }
    ~SuppressEventsScope() { main_.m_suppressEvents = 0; }
    SuppressEventsScope(const SuppressEventsScope&) = delete;
    SuppressEventsScope& operator=(const SuppressEventsScope&) = delete;

private:
    Main& main_;
};

enum class Moved { Symbol, Connector, Label, Text, Line };

struct MovedClass {
    const OLECHAR* name;
    Moved kind;
};

// Tried in this order, the first class the object belongs to deciding.
const MovedClass kMovedClasses[] = {
    {u"ObjectSymbol", Moved::Symbol}, {u"DrawingConnector", Moved::Symbol}, {u"Connector", Moved::Connector},
    {u"LabelSymbol", Moved::Label},   {u"Text", Moved::Text},               {u"Line", Moved::Line},
};

/// What places a label: none of it changes when things move.
struct LabelPlacement {
    LONG labelledId = 0; ///< 0: no labelled object
    LONG attachIndex = 0;
    double scale = 0.0;
    double rotation = 0.0; ///< radians
    bool reflected = false;
};

/// One "Object" of the request, found and read.
struct MovedObject {
    ComPtr<IXMLDOMElement> element;
    ComPtr<LMObject> object;
    Moved kind = Moved::Symbol;
    std::optional<double> x, y; ///< an anchor's new position, as far as it was sent
    bool discard = false;       ///< a connector's ends stay and its point writes raise no event
    LabelPlacement label;
};

struct MoveNames {
    CComBSTR undo{u"Undo"}, dX{u"dX"}, dY{u"dY"}, serverId{u"ServerId"}, x{u"X"}, y{u"Y"},
        discardEvent{u"DiscardEvent"};
};

bool HasAttribute(LMComException& scope, IXMLDOMElement* element, BSTR name)
{
    return !AttributeText(scope, element, name).IsNull();
}

/// An XML attribute's real; none when absent; E_INVALIDARG unless a finite number.
std::optional<double> OptionalReal(LMComException& scope, IXMLDOMElement* element, BSTR name)
{
    CComBSTR text = AttributeText(scope, element, name);
    if (text.IsNull()) return std::nullopt;
    return FiniteRealAttribute(scope, name, text);
}

LabelPlacement ReadLabelPlacement(LMObject* label)
{
    LabelPlacement placement;
    placement.labelledId = GetObjectId(GetHeldObject(label, u"LabelledObject").Get());
    placement.attachIndex = GetIntegerAttribute(label, u"AttachIndex", LM_CASE_BASE);
    placement.scale = GetRealAttribute(label, u"Scale", LM_CASE_BASE);
    placement.rotation = GetRealAttribute(label, u"Rotation", LM_CASE_BASE);
    ComPtr<LMAttribute> reflection;
    GetAttributeObject(label, u"Reflection", LM_CASE_BASE, reflection);
    placement.reflected = GetAttributeBoolean(reflection);
    return placement;
}

/// The object one "Object" names, with what moving it needs; null object for one the store no
/// longer has. An object not drawn on the current diagram is refused.
MovedObject ReadObject(LMComException& scope, Main& main, const MoveNames& names, IXMLDOMElement* element)
{
    MovedObject item;
    item.element = element;
    // No ServerId is id 0, which the store refuses; a text that is no whole number is refused.
    CComBSTR serverId = AttributeText(scope, element, names.serverId);
    const LONG id = serverId.IsNull() ? 0 : WholeNumberAttribute(scope, names.serverId, serverId);
    ThrowIfFailed(scope, main.m_pObjectStore->GetObject(id, &item.object));
    if (!item.object) return item;
    ModifyDiagram(main).CheckDrawnOnDiagram(item.object.Get());
    item.x = OptionalReal(scope, element, names.x);
    item.y = OptionalReal(scope, element, names.y);
    item.discard = HasAttribute(scope, element, names.discardEvent) && !main.m_moveUndo;
    for (const MovedClass& cls : kMovedClasses) {
        if (!IsObjectClassMember(item.object, cls.name)) continue;
        item.kind = cls.kind;
        if (item.kind == Moved::Label) item.label = ReadLabelPlacement(item.object.Get());
        return item;
    }
    item.object = nullptr; // of a class that does not move
    return item;
}

/// The objects of the direct children named "Object", in document order. An object listed again
/// is read and checked, but moved once, as its first listing says: one drag moves it once.
std::vector<MovedObject> ReadObjects(LMComException& scope, Main& main, const MoveNames& names, IXMLDOMElement* root)
{
    std::vector<MovedObject> objects;
    SortedIdSet listed;
    lmediting::ForEachObjectElement(scope, root, [&](IXMLDOMElement* element) {
        MovedObject item = ReadObject(scope, main, names, element);
        if (item.object && listed.Insert(GetObjectId(item.object.Get()))) objects.push_back(std::move(item));
    });
    return objects;
}

/// The writes of one request, in the order of its objects. A Check pass computes every value and
/// refuses one that is not finite, writing nothing; a Write pass then computes the same values
/// and writes them.
class Mover {
public:
    enum class Pass { Check, Write };

    Mover(LMComException& scope, Main& main, const MoveNames& names, double dX, double dY, Pass pass)
        : scope_(scope), main_(main), names_(names), dX_(dX), dY_(dY), pass_(pass)
    {
    }

    void Move(const MovedObject& item)
    {
        LMObject* object = item.object.Get();
        switch (item.kind) {
        case Moved::Symbol:
            MoveSymbol(item);
            break;
        case Moved::Connector:
            MoveConnector(item);
            break;
        case Moved::Label:
            MoveLabel(object, item.label);
            break;
        case Moved::Text:
            Shift(object, u"X", dX_);
            Shift(object, u"Y", dY_);
            break;
        case Moved::Line:
            Shift(object, u"StartX", dX_);
            Shift(object, u"StartY", dY_);
            Shift(object, u"FinishX", dX_);
            Shift(object, u"FinishY", dY_);
            break;
        }
    }

private:
    void Store(LMObject* object, const OLECHAR* attributeName, double value)
    {
        FiniteReal(value, attributeName, GetObjectId(object));
        if (pass_ == Pass::Write) MoveObjects::SetMovedReal(main_, object, attributeName, value);
    }

    void Shift(LMObject* object, const OLECHAR* attributeName, double by)
    {
        Store(object, attributeName, GetRealAttribute(object, attributeName, LM_CASE_BASE) + by);
    }

    /// An anchor's displacement, from its old position to the one sent (a coordinate not sent
    /// stays), holds for it and every object after it; the answer carries the old position.
    void MoveSymbol(const MovedObject& item)
    {
        LMObject* symbol = item.object.Get();
        moved_.Insert(GetObjectId(symbol));
        const double oldX = GetRealAttribute(symbol, u"X", LM_CASE_BASE);
        const double oldY = GetRealAttribute(symbol, u"Y", LM_CASE_BASE);
        if (item.x || item.y) {
            dX_ = item.x ? *item.x - oldX : 0.0;
            dY_ = item.y ? *item.y - oldY : 0.0;
            if (pass_ == Pass::Write) {
                lmdbpfdxml::SetAttribute(scope_, item.element.Get(), names_.x, CComVariant(oldX));
                lmdbpfdxml::SetAttribute(scope_, item.element.Get(), names_.y, CComVariant(oldY));
            }
        }
        Store(symbol, u"X", oldX + dX_);
        Store(symbol, u"Y", oldY + dY_);
    }

    void MoveConnector(const MovedObject& item)
    {
        LMObject* connector = item.object.Get();
        if (!item.discard) {
            for (const OLECHAR* endName : {u"Start", u"End"}) {
                ComPtr<LMObject> end = GetHeldObject(connector, endName);
                if (!end) continue;
                Shift(end.Get(), u"X", dX_);
                Shift(end.Get(), u"Y", dY_);
            }
        }
        ShiftPoints(connector, u"ConnectorPointX", dX_, item.discard);
        ShiftPoints(connector, u"ConnectorPointY", dY_, item.discard);
    }

    /// Every set value of a connector's point list; a discarded connector's writes raise no event.
    void ShiftPoints(LMObject* connector, const OLECHAR* attributeName, double by, bool discard)
    {
        ComPtr<LMAttribute> points;
        GetAttributeObject(connector, attributeName, points);
        const LONG count = GetAttributeValueCount(points);
        for (LONG i = 1; i <= count; ++i) {
            bool present = false;
            const double value = GetAttributeRealAt(points, i, &present) + by;
            if (!present) continue; // a hole stays one
            FiniteReal(value, attributeName, GetObjectId(connector));
            if (pass_ == Pass::Check) continue;
            SuppressEventsScope suppress(main_, discard);
            MoveRecordScope record(main_, attributeName, i, value);
            PutAttributeValueIndexedReal(points, i, value);
        }
    }

    /// A label attached at index 0 to a symbol moved before it is left to follow that symbol.
    /// Others move by the displacement turned, reflected and scaled into the label's own frame;
    /// an attached label's attach point by the plain displacement.
    void MoveLabel(LMObject* label, const LabelPlacement& placement)
    {
        if (placement.labelledId && moved_.Contains(placement.labelledId) && placement.attachIndex == 0) return;
        const double s = placement.scale, cosine = std::cos(placement.rotation), sine = std::sin(placement.rotation);
        const double d = placement.reflected ? -dY_ : dY_;
        Shift(label, u"X", s * (dX_ * cosine - d * sine));
        Shift(label, u"Y", s * (dX_ * sine + d * cosine));
        if (placement.attachIndex != 0) {
            Shift(label, u"AttachX", dX_);
            Shift(label, u"AttachY", dY_);
        }
    }

    LMComException& scope_;
    Main& main_;
    const MoveNames& names_;
    double dX_, dY_;
    const Pass pass_;
    SortedIdSet moved_; ///< the symbols and drawing connectors moved so far
};

HRESULT MoveMessage(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText); // of any name
    const MoveNames names;
    CComBSTR idText = AttributeText(scope, root.Get(), main.Name(MainName::DocumentId));
    if (idText.IsNull()) Fail(scope, LM_LOCATION, E_FAIL, u"A document reference was not sent in the XML message");
    const LONG id = WholeNumberAttribute(scope, main.Name(MainName::DocumentId), idText);
    main.m_moveUndo = HasAttribute(scope, root.Get(), names.undo) ? 1 : 0;
    ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
    if (id >= 1) {
        main.m_pCurrentDiagram = MessageDiagram(scope, main, id);
        // The message's diagram, asked before anything drawn on it is read: a client that may
        // not change it learns nothing of what it holds. The diagrams sharing its frame are the
        // judge's to weigh.
        main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {main.m_pCurrentDiagram.Get()});
        lmdbpfdxml::SetAttribute(scope, root.Get(), names.undo, CComVariant(u"true"));
        const double dX = OptionalReal(scope, root.Get(), names.dX).value_or(0.0);
        const double dY = OptionalReal(scope, root.Get(), names.dY).value_or(0.0);
        const std::vector<MovedObject> objects = ReadObjects(scope, main, names, root.Get());
        // Checked in full first: a refusal then writes nothing, and nobody hears of it.
        for (Mover::Pass pass : {Mover::Pass::Check, Mover::Pass::Write}) {
            Mover mover(scope, main, names, dX, dY, pass);
            for (const MovedObject& item : objects)
                mover.Move(item);
        }
    }
    CComBSTR answer;
    ThrowIfFailed(scope, root->get_xml(&answer));
    ThrowIfFailed(scope, writer->WriteText(answer));
    return S_OK;
}

} // namespace

void MoveObjects::SetMovedReal(Main& main, LMObject* object, const OLECHAR* attributeName, double value)
{
    MoveRecordScope record(main, attributeName, 0, value);
    SetRealAttribute(object, attributeName, LM_CASE_BASE, value);
}

HRESULT LMDBPFDSvcs::MoveObjects(Main& main, BSTR requestText)
{
    return ServeRequest(main, u"LMDBPFDSvcs::MoveObjects",
                        [&](LMComException& scope) { return MoveMessage(scope, main, requestText); });
}
