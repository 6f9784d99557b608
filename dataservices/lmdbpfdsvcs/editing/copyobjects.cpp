// The request "RadAzuDiagram::CopyObjects": copies or clones of drawn symbols and connectors,
// shifted by one displacement, with their plant items, fittings, labels, piping systems, segments
// and pipes; connector ends follow the symbols copied before them. The viewers of the diagram
// hear of it once, by one modify event of its current frame, and the diagram keeps how many
// elements its frame drew before, so that they load only the copies. Every listed object is
// found and checked, and every number read, before the first copy is made.
#include <algorithm>
#include <string>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/editingrequest.h"
#include "editing/modifydiagram.h"
#include "editing/movecopyobjects.h"
#include "events/pfdmodifyevent.h"
#include "main.h"
#include "privileges/requestprivileges.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"

using namespace lmediting;

namespace {

struct CopyNames {
    CComBSTR serverId{u"ServerId"}, use{u"Use"}, dX{u"dX"}, dY{u"dY"}, clone{u"Clone"};
};

enum class Copied { Symbol, Connector };

/// One "Object" of the request, found and checked.
struct CopiedObject {
    ComPtr<LMObject> object;
    ComPtr<LMObject> use; ///< the existing object that takes the place of the item's copy
    Copied kind = Copied::Symbol;
};

/// The object an id attribute of the element names: the store's failure for an id it lacks (an
/// absent attribute is id 0, which names nothing); a text that is no whole number is refused.
ComPtr<LMObject> NamedObject(LMComException& scope, Main& main, IXMLDOMElement* element, BSTR name)
{
    CComBSTR text = AttributeText(scope, element, name);
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, main.m_pObjectStore->GetObject(text.IsNull() ? 0 : WholeNumberAttribute(scope, name, text), &object));
    return object;
}

/// The symbols and connectors (none in clone mode) the "Object" children name, in document
/// order; objects of other classes are passed over. An item not drawn on the diagram, or a Use
/// that the listed item's kind cannot present (a connector's must be a connection, a symbol's a
/// plant item, a drawing connector's a sheet connector), is refused.
std::vector<CopiedObject> ReadObjects(LMComException& scope, Main& main, const CopyNames& names, IXMLDOMElement* root,
                                      bool clone)
{
    std::vector<CopiedObject> objects;
    lmediting::ForEachObjectElement(scope, root, [&](IXMLDOMElement* element) {
        CopiedObject item;
        item.object = NamedObject(scope, main, element, names.serverId);
        if (!AttributeText(scope, element, names.use).IsNull()) {
            item.use = NamedObject(scope, main, element, names.use);
            // The copy's symbol or connector presents it, as a construct's frame would. A drawing
            // connector is never copied, so no copy draws a sheet connector a second time.
            if (item.use)
                CheckPresents(scope, main.m_pObjectStore.Get(), DrawingOf(item.object.Get()), item.use.Get(), [&] {
                    OLECHAR copied[32];
                    FormatWide(copied, 32, u"copied from %ld", GetObjectId(item.object.Get()));
                    return std::u16string(copied);
                });
        }
        bool copied = false;
        if (item.object && IsObjectClassMember(item.object, u"ObjectSymbol")) {
            item.kind = Copied::Symbol;
            copied = true;
        } else if (item.object && !clone && IsObjectClassMember(item.object, u"Connector")) {
            item.kind = Copied::Connector;
            copied = true;
        }
        if (copied) {
            ModifyDiagram(main).CheckDrawnOnDiagram(item.object.Get());
            objects.push_back(std::move(item));
        }
    });
    return objects;
}

/// The symbol a fitting is placed on; null for a symbol placed on none.
ComPtr<LMObject> PlacedOn(LMObject* symbol)
{
    return GetHeldObject(symbol, u"Symbol");
}

/// A fitting is copied with the symbol it is placed on, as a fitting of that symbol's copy that
/// presents the copied item's part; listed with it (a box selection), it is left to that copy. A
/// fitting listed without its symbol is refused: its copy would present a copy of the part owned
/// by nothing while placed on the source symbol, which would draw it as one more of its own.
void TakeFittingsWithTheirSymbols(LMComException& scope, std::vector<CopiedObject>& objects)
{
    std::vector<LONG> listed;
    for (const CopiedObject& item : objects)
        if (item.kind == Copied::Symbol) listed.push_back(GetObjectId(item.object.Get()));
    std::sort(listed.begin(), listed.end());
    const auto copiedWithItsSymbol = [&](const CopiedObject& item) {
        if (item.kind != Copied::Symbol) return false;
        ComPtr<LMObject> symbol = PlacedOn(item.object.Get());
        if (!symbol) return false;
        const LONG symbolId = GetObjectId(symbol.Get());
        // An owner's chain ends: the store lets no object own itself or its owner.
        for (ComPtr<LMObject> on = symbol; on; on = PlacedOn(on.Get()))
            if (std::binary_search(listed.begin(), listed.end(), GetObjectId(on.Get()))) return true;
        Fail(scope, LM_LOCATION, E_INVALIDARG,
             u"The fitting with id %ld is copied only with the symbol %ld it is placed on, which the copy does not list",
             GetObjectId(item.object.Get()), symbolId);
    };
    objects.erase(std::remove_if(objects.begin(), objects.end(), copiedWithItsSymbol), objects.end());
}

/// The object's X and Y shifted by (dX, dY); E_INVALIDARG naming one that is no finite number.
void CheckShiftedPlace(LMObject* object, double dX, double dY)
{
    const LONG id = GetObjectId(object);
    FiniteReal(GetRealAttribute(object, u"X", LM_CASE_BASE) + dX, u"X", id);
    FiniteReal(GetRealAttribute(object, u"Y", LM_CASE_BASE) + dY, u"Y", id);
}

/// Every place a copy takes, shifted, checked before the first copy: the routines that place a
/// connector's ends and labels report their failures and the copy goes on, so a value they would
/// refuse must refuse the request first. A symbol's labels and fittings keep their places.
void CheckCopiedPlaces(const std::vector<CopiedObject>& objects, double dX, double dY)
{
    for (const CopiedObject& item : objects) {
        LMObject* object = item.object.Get();
        if (item.kind == Copied::Symbol) {
            CheckShiftedPlace(object, dX, dY);
            continue;
        }
        for (const OLECHAR* end : {u"Start", u"End"})
            if (ComPtr<LMObject> feature = GetHeldObject(object, end)) CheckShiftedPlace(feature.Get(), dX, dY);
        for (auto [name, by] : {std::pair{u"ConnectorPointX", dX}, std::pair{u"ConnectorPointY", dY}}) {
            ComPtr<LMAttribute> points;
            GetAttributeObject(object, name, points);
            for (LONG i = 1, count = GetAttributeValueCount(points); i <= count; ++i) {
                bool present = false;
                const double value = GetAttributeRealAt(points, i, &present);
                if (present) FiniteReal(value + by, name, GetObjectId(object));
            }
        }
        PointerArray<LMObject> labels;
        GetObjectListAttribute(labels, object, u"LabelSymbols", true);
        for (LONG i = 0; i < labels.Count(); ++i)
            CheckShiftedPlace(labels[i], dX, dY);
    }
}

/// Sets Main's event suppression while it lives; on every way out the flag is as it was.
class EventsSuppressed {
public:
    explicit EventsSuppressed(Main& main) : main_(main), previous_(main.m_suppressEvents) { main.m_suppressEvents = 1; }
    ~EventsSuppressed() { Restore(); }
    void Restore() { main_.m_suppressEvents = previous_; }
    EventsSuppressed(const EventsSuppressed&) = delete;
    EventsSuppressed& operator=(const EventsSuppressed&) = delete;

private:
    Main& main_;
    BYTE previous_;
};

/// Empties the diagram's property bag, which holds the id map, when the copy fails: entries left
/// by a copy stopped half way would read as copies to the next one.
class IdMapCleared {
public:
    explicit IdMapCleared(LMObject* diagram) : diagram_(diagram) {}
    ~IdMapCleared()
    {
        if (diagram_) diagram_->ClearPropertyBag();
    }
    void Keep() { diagram_ = nullptr; }
    IdMapCleared(const IdMapCleared&) = delete;
    IdMapCleared& operator=(const IdMapCleared&) = delete;

private:
    LMObject* diagram_;
};

/// The copies of one request, in the order of its objects, then the wiring of the new pipes.
class Copier {
public:
    Copier(LMComException& scope, Main& main, LMObject* diagram, LMObject* schematic, LMPropertyBag* idMap, bool clone,
           double dX, double dY)
        : scope_(scope), main_(main), made_(main.NewObjectIds(diagram)), schematic_(schematic), idMap_(idMap),
          clone_(clone), dX_(dX), dY_(dY)
    {
    }

    void Copy(const CopiedObject& item)
    {
        if (item.kind == Copied::Symbol)
            CopySymbol(item.object.Get(), item.use.Get());
        else
            CopyConnector(item.object.Get(), item.use.Get());
    }

    /// Each new pipe takes the copies of its source pipe's segments, in the source's order: its
    /// From terminator from the first, its To terminator from the last, and the To terminators
    /// of those between as its fittings.
    void WirePipes()
    {
        for (size_t p = 0; p < newPipes_.Count(); ++p) {
            ComPtr<LMObject> newPipe = Fetch(newPipes_[p]);
            const LONG sourceId = MappedCopyId(idMap_, newPipes_[p]);
            if (!newPipe || sourceId < 1) continue;
            ComPtr<LMObject> sourcePipe = Fetch(sourceId);
            if (!sourcePipe) continue;
            if (const LONG mainCopy = MappedCopyId(idMap_, GetObjectId(GetHeldObject(sourcePipe.Get(), u"MainPipe").Get())))
                if (ComPtr<LMObject> newMain = Fetch(mainCopy)) SetObjectAttribute(newPipe.Get(), u"MainPipe", newMain.Get());
            // A snapshot: the segment copies leave the source's list as they take the new pipe.
            PointerArray<LMObject> segments;
            GetObjectListAttribute(segments, sourcePipe.Get(), u"Segments", true);
            std::vector<ComPtr<LMObject>> copies;
            for (LONG i = 0; i < segments.Count(); ++i)
                if (const LONG copyId = MappedCopyId(idMap_, GetObjectId(segments[i])))
                    if (ComPtr<LMObject> copy = Fetch(copyId)) copies.push_back(copy);
            for (size_t i = 0; i < copies.size(); ++i) {
                LMObject* copy = copies[i].Get();
                SetObjectAttribute(copy, u"PipeReference", newPipe.Get());
                if (i == 0) Terminate(newPipe.Get(), u"FromTerminator", GetHeldObject(copy, u"FromTerminator").Get());
                ComPtr<LMObject> to = GetHeldObject(copy, u"ToTerminator");
                if (i + 1 == copies.size())
                    Terminate(newPipe.Get(), u"ToTerminator", to.Get());
                else if (to)
                    AddToObjectAttribute(newPipe.Get(), u"Fittings", to.Get());
            }
        }
    }

private:
    ComPtr<LMObject> Fetch(LONG id)
    {
        ComPtr<LMObject> object;
        ThrowIfFailed(scope_, main_.m_pObjectStore->GetObject(id, &object));
        return object;
    }

    /// A copy or clone made by the database; a call that answers none fails the request.
    ComPtr<LMObject> Duplicate(LMObject* source, bool clone)
    {
        ComPtr<LMObject> made;
        ThrowIfFailed(scope_, clone ? source->Clone(&made) : source->Copy(&made));
        if (!made) Fail(scope_, LM_LOCATION, E_FAIL, u"No copy was made of the object with id %ld", GetObjectId(source));
        return made;
    }

    void Map(LMObject* source, LMObject* copy)
    {
        ThrowIfFailed(scope_, idMap_->WriteOwn(CopyMapKey(GetObjectId(source)), CComVariant(GetObjectId(copy))));
    }

    /// A copy is the client's to name: its client id starts empty, and later messages find it as
    /// made by this service.
    void Made(LMObject* object)
    {
        ClearClientId(object);
        made_.Insert(GetObjectId(object));
    }

    /// Empties the object's client id; one that reads empty already is left unwritten, so that
    /// an object the copy only draws (a Use) is not written at all.
    static void ClearClientId(LMObject* object)
    {
        CComBSTR clientId;
        GetNamedAttributeXMLText(object, u"ClientID", LM_CASE_BASE, clientId);
        if (clientId.Length() != 0) SetStringAttribute(object, u"ClientID", u"", LM_CASE_BASE);
    }

    /// The routines report their own failures to the host; the copy goes on.
    void Record(HRESULT hr)
    {
        if (FAILED(hr)) SetErrorInfo(0, nullptr);
    }

    void Terminate(LMObject* pipe, const OLECHAR* end, LMObject* terminator)
    {
        if (!terminator) return;
        SetObjectAttribute(pipe, end, terminator);
        AddToObjectAttribute(pipe, u"Terminators", terminator);
    }

    void CopySymbol(LMObject* symbol, LMObject* use)
    {
        ComPtr<LMObject> item = GetHeldObject(symbol, u"Represents");
        if (!item) return;
        ComPtr<LMObject> newItem = use ? ComPtr<LMObject>(use) : Duplicate(item.Get(), clone_);
        ClearClientId(newItem.Get());
        ComPtr<LMObject> newSymbol = Duplicate(symbol, false); // the symbol of a clone is a copy
        ClearClientId(newSymbol.Get());
        Map(symbol, newSymbol.Get());
        SetRealAttribute(newSymbol.Get(), u"X", LM_CASE_BASE, FiniteReal(GetRealAttribute(symbol, u"X", LM_CASE_BASE) + dX_, u"X"));
        SetRealAttribute(newSymbol.Get(), u"Y", LM_CASE_BASE, FiniteReal(GetRealAttribute(symbol, u"Y", LM_CASE_BASE) + dY_, u"Y"));
        AddToObjectAttribute(schematic_, u"DrawnElements", newSymbol.Get());
        SetObjectAttribute(newSymbol.Get(), u"Represents", newItem.Get());
        Made(newItem.Get());
        Made(newSymbol.Get());
        // Labels of symbols and fittings keep their places: the client moves them with the symbol.
        Record(LMDBPFDSvcs::CopyLabelSymbols(main_, symbol, newItem.Get(), newSymbol.Get(), 0.0, 0.0));
        CopyFittings(symbol, item.Get(), newSymbol.Get(), newItem.Get());
    }

    /// The drawn fittings of the symbol, copied onto the new symbol at their own places, each with
    /// the fittings placed on it; each presents the new item's part in the slot where the item
    /// holds the source's. A fitting whose part the new item lacks (a Use of another kind) is not
    /// copied: its copy would draw the source's part on the new symbol.
    void CopyFittings(LMObject* symbol, LMObject* item, LMObject* newSymbol, LMObject* newItem)
    {
        // A snapshot: a fitting's copy is the symbol's fitting until the new symbol takes it.
        PointerArray<LMObject> fittings;
        GetObjectListAttribute(fittings, symbol, u"Fittings", true);
        for (LONG i = 0; i < fittings.Count(); ++i) {
            LMObject* fitting = fittings[i];
            ComPtr<LMObject> fittingItem = GetHeldObject(fitting, u"Represents");
            ComPtr<LMObject> newFittingItem = NewFittingItem(item, newItem, fittingItem.Get());
            if (!newFittingItem) continue;
            ComPtr<LMObject> newFitting = Duplicate(fitting, false);
            AddToObjectAttribute(newSymbol, u"Fittings", newFitting.Get());
            Map(fitting, newFitting.Get());
            AddToObjectAttribute(schematic_, u"DrawnElements", newFitting.Get());
            Made(newFitting.Get());
            SetObjectAttribute(newFitting.Get(), u"Represents", newFittingItem.Get());
            Record(LMDBPFDSvcs::CopyLabelSymbols(main_, fitting, newFittingItem.Get(), newFitting.Get(), 0.0, 0.0));
            CopyFittings(fitting, fittingItem.Get(), newFitting.Get(), newFittingItem.Get());
        }
    }

    /// The new item's value in the slot where the item holds the fitting item: at the same
    /// position of a list, else the slot's single value. None for a fitting item the item does not
    /// own, or a slot the item lacks.
    ComPtr<LMObject> NewFittingItem(LMObject* item, LMObject* newItem, LMObject* fittingItem)
    {
        if (!fittingItem || GetObjectId(GetObjectFrame(fittingItem).Get()) != GetObjectId(item)) return nullptr;
        CComBSTR slot = ParentSlot(fittingItem);
        if (slot.Length() == 0) return nullptr;
        ComPtr<LMAttribute> held = FindObjectAttribute(item, slot, CComVariant());
        ComPtr<LMAttribute> newHeld = FindObjectAttribute(newItem, slot, CComVariant());
        if (!held || !newHeld) return nullptr;
        if (!IsCollectionAttribute(held)) {
            ComPtr<LMObject> value;
            GetAttributeValueObject(newHeld.Get(), value);
            return value;
        }
        const LONG fittingId = GetObjectId(fittingItem);
        for (LONG j = 1; j <= GetAttributeValueCount(held); ++j)
            if (IsAttributeValueSetAt(held, j) && GetObjectId(GetAttributeObjectAtPtr(held, j).Get()) == fittingId)
                return IsAttributeValueSetAt(newHeld, j) ? GetAttributeObjectAtPtr(newHeld, j) : nullptr;
        return nullptr;
    }

    /// The slot the fitting item's ParentAttribute names, else the one that owns it: nothing writes
    /// ParentAttribute where an item takes its nozzles (a plant's, an import's, AddFitting's), and
    /// the item lists what it owns in the owning slot.
    CComBSTR ParentSlot(LMObject* fittingItem)
    {
        CComBSTR slot;
        GetNamedAttributeXMLText(fittingItem, u"ParentAttribute", LM_CASE_BASE, slot);
        if (slot.Length() != 0) return slot;
        ComPtr<LMAttribute> owning;
        ThrowIfFailed(scope_, fittingItem->GetOwningAttribute(&owning));
        CComBSTR owningSlot;
        if (owning) ThrowIfFailed(scope_, owning->GetName(&owningSlot));
        return owningSlot;
    }

    void CopyConnector(LMObject* connector, LMObject* use)
    {
        ComPtr<LMObject> item = GetHeldObject(connector, u"Represents");
        if (!item) return;
        ComPtr<LMObject> newItem = use ? ComPtr<LMObject>(use) : Duplicate(item.Get(), false);
        ClearClientId(newItem.Get());

        ComPtr<LMObject> pipingSystem = GetHeldObject(item.Get(), u"PipingSystem"), newPipingSystem;
        if (pipingSystem && use) {
            newPipingSystem = GetHeldObject(use, u"PipingSystem");
        } else if (pipingSystem) {
            newPipingSystem = Duplicate(pipingSystem.Get(), false);
            SetObjectAttribute(newItem.Get(), u"PipingSystem", newPipingSystem.Get());
        }
        ComPtr<LMObject> segment = GetHeldObject(item.Get(), u"PipeSegments"), newSegment;
        if (segment) {
            // The database copies a connection's segment with it: that copy is the new segment,
            // where a second copy would leave the first one belonging to nothing.
            newSegment = GetHeldObject(newItem.Get(), u"PipeSegments");
            if (!use && (!newSegment || IsSameObject(newSegment.Get(), segment.Get()))) {
                newSegment = Duplicate(segment.Get(), false);
                SetObjectAttribute(newItem.Get(), u"PipeSegments", newSegment.Get());
            }
            if (newSegment) Map(segment.Get(), newSegment.Get());
            if (GetHeldObject(segment.Get(), u"PipeReference"))
                Record(LMDBPFDSvcs::CopyPipe(main_, segment.Get(), newSegment.Get(), newPipes_));
        }

        ComPtr<LMObject> newConnector = Duplicate(connector, false);
        ClearClientId(newConnector.Get());
        for (auto [end, linkName] : {std::pair{u"Start", u"StartLink"}, std::pair{u"End", u"EndLink"}}) {
            ComPtr<LMObject> link = GetHeldObject(newItem.Get(), linkName);
            Record(LMDBPFDSvcs::CopyConnectorEnd(main_, connector, newConnector.Get(), link.Get(), pipingSystem.Get(),
                                                 newPipingSystem.Get(), segment.Get(), newSegment.Get(), dX_, dY_, end));
        }
        ShiftPoints(connector, newConnector.Get(), u"ConnectorPointX", dX_);
        ShiftPoints(connector, newConnector.Get(), u"ConnectorPointY", dY_);
        AddToObjectAttribute(schematic_, u"DrawnElements", newConnector.Get());
        SetObjectAttribute(newConnector.Get(), u"Represents", newItem.Get());
        Made(newItem.Get());
        Made(newConnector.Get());
        // Labels of connectors move with them.
        Record(LMDBPFDSvcs::CopyLabelSymbols(main_, connector, newItem.Get(), newConnector.Get(), dX_, dY_));
    }

    /// The source's points, shifted, into the copy's list; a hole stays one.
    void ShiftPoints(LMObject* connector, LMObject* newConnector, const OLECHAR* attributeName, double by)
    {
        ComPtr<LMAttribute> points, newPoints;
        GetAttributeObject(connector, attributeName, points);
        GetAttributeObject(newConnector, attributeName, newPoints);
        const LONG count = GetAttributeValueCount(newPoints);
        for (LONG i = 1; i <= count; ++i) {
            bool present = false;
            const double value = GetAttributeRealAt(points, i, &present);
            if (present) PutAttributeValueIndexedReal(newPoints, i, FiniteReal(value + by, attributeName));
        }
    }

    LMComException& scope_;
    Main& main_;
    SortedIdSet& made_; ///< the copier's new objects on this diagram
    LMObject* schematic_;
    LMPropertyBag* idMap_;
    const bool clone_;
    const double dX_, dY_;
    SortedIdSet newPipes_; ///< the pipes CopyPipe made, ascending
};

void QueueCopyEvent(LMComException& scope, Main& main, LMObject* diagram, LMObject* schematic)
{
    ComPtr<CComObject<PFDModifyEvent>> event;
    ThrowIfFailed(scope, CreateApplicationEvent(event));
    event->Owner = &main;
    event->ObjectId = GetObjectId(schematic);
    event->DocumentId = GetObjectId(diagram);
    event->Status = 1;
    event->UpdateKind = 1;
    ThrowIfFailed(scope, main.QueueEvent(event.Get(), diagram, schematic, 1, false));
}

HRESULT CopyMessage(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText); // of any name
    EventsSuppressed suppressed(main);
    const CopyNames names;
    CComBSTR idText = AttributeText(scope, root.Get(), main.Name(MainName::DocumentId));
    if (idText.IsNull()) Fail(scope, LM_LOCATION, E_FAIL, u"A document reference was not sent in the XML message");
    const LONG id = WholeNumberAttribute(scope, main.Name(MainName::DocumentId), idText);
    if (id < 1) return S_OK; // it names no diagram and copies nothing
    ComPtr<LMObject> diagram = MessageDiagram(scope, main, id);
    // The copies join the message's diagram, asked before anything drawn on it is read: a client
    // that may not change it learns nothing of what it holds. What else the copy writes is the
    // judge's to weigh.
    main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram.Get()});
    main.m_pCurrentDiagram = diagram;
    ModifyDiagram(main).SetLocalCaseID(); // a label's symbol path is kept per case
    ComPtr<LMObject> schematic;
    main.DiagramSchematic(schematic, diagram.Get(), 1);
    if (!schematic) Fail(scope, LM_LOCATION, E_INVALIDARG, u"The diagram with id %ld has no current schematic", id);
    ComPtr<LMAttribute> drawn;
    GetAttributeObject(schematic.Get(), u"DrawnElements", main.m_currentCase, drawn);
    const LONG initialCount = GetAttributeValueCount(drawn);

    CComBSTR dXText = AttributeText(scope, root.Get(), names.dX), dYText = AttributeText(scope, root.Get(), names.dY);
    const double dX = dXText.IsNull() ? 0.0 : FiniteRealAttribute(scope, names.dX, dXText);
    const double dY = dYText.IsNull() ? 0.0 : FiniteRealAttribute(scope, names.dY, dYText);
    CComBSTR cloneText = AttributeText(scope, root.Get(), names.clone);
    const bool clone = !cloneText.IsNull() && _wcsicmp(cloneText, u"True") == 0;
    std::vector<CopiedObject> objects = ReadObjects(scope, main, names, root.Get(), clone);
    TakeFittingsWithTheirSymbols(scope, objects);
    CheckCopiedPlaces(objects, dX, dY);

    // The bag holds the id map: what another request left there (decimal ids among them) would
    // read as copies made by this one.
    ThrowIfFailed(scope, diagram->ClearPropertyBag());
    IdMapCleared clearedOnFailure(diagram.Get());
    ComPtr<LMPropertyBag> idMap;
    ThrowIfFailed(scope, diagram->GetPropertyBag(&idMap));
    if (!idMap) Fail(scope, LM_LOCATION, E_FAIL, u"The diagram has no property bag to map copies in");
    Copier copier(scope, main, diagram.Get(), schematic.Get(), idMap.Get(), clone, dX, dY);
    for (const CopiedObject& item : objects)
        copier.Copy(item);
    copier.WirePipes();
    diagram->ClearPropertyBag();
    clearedOnFailure.Keep();
    suppressed.Restore();
    if (initialCount != 0) {
        ComPtr<LMPropertyBag> bag;
        ThrowIfFailed(scope, diagram->GetPropertyBag(&bag));
        // The marker is the copier's alone: another viewer's next size still lists every item.
        if (bag) ThrowIfFailed(scope, bag->WriteOwn(CComVariant(u"InitialCount"), CComVariant(initialCount)));
    }
    QueueCopyEvent(scope, main, diagram.Get(), schematic.Get());
    return S_OK;
}

} // namespace

bool lmediting::IsCollectionAttribute(LMAttribute* attribute)
{
    LMTraceScope scope(u"IsCollectionAttribute");
    if (!attribute) Fail(scope, LM_LOCATION, E_POINTER, u"No attribute passed");
    VARIANT_BOOL many = VARIANT_FALSE;
    ThrowIfFailed(scope, attribute->IsCollection(&many));
    return many != VARIANT_FALSE;
}

HRESULT LMDBPFDSvcs::CopyObjects(Main& main, BSTR requestText)
{
    return ServeRequest(main, u"LMDBPFDSvcs::CopyObjects",
                        [&](LMComException& scope) { return CopyMessage(scope, main, requestText); });
}
