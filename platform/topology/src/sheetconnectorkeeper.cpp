// Which stream a sheet connector stands on, kept by the connection services for the whole store:
// the stream of a connector ending on one of its drawing connectors, else (linked) the stream its
// partner's connector draws, else none. Every path that moves, re-points or deletes an end, a
// connector, a drawing connector or a stream reaches it through the store's keeper.
#include "topologyimpl/sheetconnectorkeeper.h"

#include <algorithm>
#include "objectdb/store.h"

namespace topology {

namespace {

using objectdb::ClassDef;
using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;
using objectdb::Store;

/// The live values of an object attribute of the record, in order (holes left out).
std::vector<ObjectId> Objects(Store& store, const ObjectRecord& o, std::u16string_view attribute)
{
    std::vector<ObjectId> objects;
    const LONG slot = o.cls->FindSlot(attribute);
    if (slot < 0) return objects;
    const objectdb::ValueList* list = store.ReadList(o, slot, LM_CASE_BASE, 0);
    if (!list) return objects;
    for (const Slot& s : *list)
        if (s.state == Slot::State::Object && store.Find(s.object)) objects.push_back(s.object);
    return objects;
}

/// The first live value of an object attribute, or 0.
ObjectId Held(Store& store, ObjectId id, std::u16string_view attribute)
{
    const ObjectRecord* o = id ? store.Find(id) : nullptr;
    if (!o || o->deleting) return 0;
    std::vector<ObjectId> objects = Objects(store, *o, attribute);
    return objects.empty() ? 0 : objects.front();
}

class SheetConnectorKeeper : public objectdb::Keeper {
public:
    explicit SheetConnectorKeeper(const objectdb::ClassLibrary& library)
        : sheetConnector_(library.FindClass(u"SheetConnector")), drawingConnector_(library.FindClass(u"DrawingConnector")),
          feature_(library.FindClass(u"ConnectorFeature")), connector_(library.FindClass(u"Connector")),
          connection_(library.FindClass(u"Connection")), link_(library.FindClass(u"DrawingConnectorLink")),
          schematic_(library.FindClass(u"Schematic"))
    {
    }

    std::vector<std::pair<std::u16string, std::u16string>> Watched() const override
    {
        return {{u"SheetConnector", u"Representations"}, {u"SheetConnector", u"Connection"},
                {u"DrawingConnector", u"ConnectorFeature"}, {u"DrawingConnector", u"Represents"},
                {u"DrawingConnector", u"DrawingConnectorLink"}, {u"DrawingConnector", u"LinkedConnector"},
                {u"DrawingConnectorLink", u"DrawingConnector"},
                {u"ConnectorFeature", u"DrawingConnector"}, {u"Connector", u"Start"},
                {u"Connector", u"End"}, {u"Connector", u"Represents"},
                {u"Connection", u"Representations"}, {u"Connection", u"SheetConnectors"}};
    }

    void Settle(Store& store, const std::vector<ObjectId>& noted) override
    {
        if (!sheetConnector_ || !drawingConnector_ || !connector_ || !connection_ || !schematic_) return;
        std::vector<ObjectId> sheets;
        for (ObjectId id : noted) Concerned(store, id, sheets);
        std::sort(sheets.begin(), sheets.end());
        sheets.erase(std::unique(sheets.begin(), sheets.end()), sheets.end());
        for (ObjectId sheet : sheets) Keep(store, sheet);
    }

private:
    bool Is(const Store& store, ObjectId id, const ClassDef* cls) const
    {
        const ObjectRecord* o = id && cls ? store.Find(id) : nullptr;
        return o && !o->deleting && o->cls->IsKindOf(*cls);
    }

    /// The sheet connectors whose stream the change of the noted object may change.
    void Concerned(Store& store, ObjectId id, std::vector<ObjectId>& sheets) const
    {
        if (Is(store, id, sheetConnector_)) sheets.push_back(id);
        else if (Is(store, id, drawingConnector_)) OfDrawing(store, id, sheets);
        else if (Is(store, id, feature_)) OfDrawing(store, Held(store, id, u"DrawingConnector"), sheets);
        else if (Is(store, id, link_)) {
            OfDrawing(store, Held(store, id, u"DrawingConnector"), sheets);
            if (const ObjectRecord* o = store.Find(id)) OfDrawing(store, o->owner, sheets);
        } else if (Is(store, id, connector_)) {
            for (const char16_t* end : {u"Start", u"End"}) OfDrawing(store, Held(store, Held(store, id, end), u"DrawingConnector"), sheets);
            // An end that left the connector (re-pointed) is found through the stream it stood on.
            OfConnection(store, Held(store, id, u"Represents"), sheets);
        } else if (Is(store, id, connection_)) {
            OfConnection(store, id, sheets);
        }
    }

    /// The sheet connector the drawing connector presents, and its linked partner's.
    void OfDrawing(Store& store, ObjectId drawing, std::vector<ObjectId>& sheets) const
    {
        if (!Is(store, drawing, drawingConnector_)) return;
        if (ObjectId sheet = Held(store, drawing, u"Represents"); Is(store, sheet, sheetConnector_)) sheets.push_back(sheet);
        ObjectId partner = Held(store, Held(store, drawing, u"DrawingConnectorLink"), u"DrawingConnector");
        if (ObjectId sheet = Held(store, partner, u"Represents"); Is(store, sheet, sheetConnector_)) sheets.push_back(sheet);
    }

    void OfConnection(Store& store, ObjectId connection, std::vector<ObjectId>& sheets) const
    {
        const ObjectRecord* o = Is(store, connection, connection_) ? store.Find(connection) : nullptr;
        if (!o) return;
        for (ObjectId sheet : Objects(store, *o, u"SheetConnectors"))
            if (Is(store, sheet, sheetConnector_)) sheets.push_back(sheet);
    }

    /// The stream the connector draws, or 0.
    ObjectId Drawn(Store& store, ObjectId connector) const
    {
        const ObjectId stream = Is(store, connector, connector_) ? Held(store, connector, u"Represents") : 0;
        return Is(store, stream, connection_) ? stream : 0;
    }

    /// The stream a connector ending on the drawing connector draws, or 0.
    ObjectId DrawnAt(Store& store, ObjectId drawing) const
    {
        const ObjectRecord* d = Is(store, drawing, drawingConnector_) ? store.Find(drawing) : nullptr;
        const LONG slot = d ? d->cls->FindSlot(u"Connector") : -1;
        return slot < 0 ? 0 : Drawn(store, store.DerivedOwner(*d, *d->cls->slots[static_cast<size_t>(slot)]));
    }

    /// The stream drawn beyond a linked drawing connector: by the connector ending on its
    /// partner, else by the connector the link recorded beyond it; 0 when it is not linked.
    ObjectId DrawnBeyond(Store& store, ObjectId drawing) const
    {
        if (ObjectId stream = DrawnAt(store, Held(store, Held(store, drawing, u"DrawingConnectorLink"), u"DrawingConnector")))
            return stream;
        return Drawn(store, Held(store, drawing, u"LinkedConnector"));
    }

    /// Whether the drawing lies on a diagram's current frame (a schematic some diagram names as
    /// its current one): a review state's copy records what was drawn, and stands on nothing.
    bool OnCurrentFrame(Store& store, ObjectId drawing) const
    {
        const ObjectRecord* o = store.Find(drawing);
        // Drawn elements lie a few owners below their frame; the bound ends an ownerless chain.
        for (int depth = 0; o && depth < 64; ++depth, o = store.Find(o->owner))
            if (o->cls->IsKindOf(*schematic_)) return !Objects(store, *o, u"Documents").empty();
        return false;
    }

    /// The stream the sheet connector stands on, as its drawings on current frames decide.
    ObjectId StreamOf(Store& store, const ObjectRecord& sheet) const
    {
        std::vector<ObjectId> drawings = Objects(store, sheet, u"Representations");
        drawings.erase(std::remove_if(drawings.begin(), drawings.end(),
                                      [&](ObjectId drawing) { return !OnCurrentFrame(store, drawing); }),
                       drawings.end());
        for (ObjectId drawing : drawings)
            if (ObjectId stream = DrawnAt(store, drawing)) return stream;
        for (ObjectId drawing : drawings)
            if (ObjectId stream = DrawnBeyond(store, drawing)) return stream;
        return 0;
    }

    void Keep(Store& store, ObjectId id) const
    {
        const ObjectRecord* sheet = store.Find(id);
        const LONG slot = sheet && !sheet->deleting ? sheet->cls->FindSlot(u"Connection") : -1;
        if (slot < 0) return;
        const ObjectId stream = StreamOf(store, *sheet);
        if (Held(store, id, u"Connection") == stream) return;
        if (stream) store.PutValue(id, slot, LM_CASE_BASE, 1, Slot::Object(stream));
        else store.UnsetValue(id, slot, LM_CASE_BASE, 1);
    }

    const ClassDef* sheetConnector_;
    const ClassDef* drawingConnector_;
    const ClassDef* feature_;
    const ClassDef* connector_;
    const ClassDef* connection_;
    const ClassDef* link_;
    const ClassDef* schematic_;
};

} // namespace

std::shared_ptr<objectdb::Keeper> MakeSheetConnectorKeeper(const objectdb::ClassLibrary& library)
{
    return std::make_shared<SheetConnectorKeeper>(library);
}

} // namespace topology
