// The relations of sheet connectors, kept by the connection services for the whole store: the
// link between two drawing connectors (each names the other, both on current frames of the
// diagrams they name; its "LinkedConnector" the connector ending on the partner now, its sheet
// connector's "OtherDiagram" the partner's diagram), which diagram and stream a sheet connector
// stands on, and one drawing of a sheet connector on current frames (a call drawing one twice is
// refused). The rules are sheetconnectorrules.cpp's; every path that moves, re-points or deletes
// an end, a connector, a drawing connector, a link, a sheet connector, a stream or a diagram
// reaches this through the store's keeper, and a rollback takes back what it wrote.
#include "topologyimpl/sheetconnectorkeeper.h"

#include <algorithm>
#include "objectdb/store.h"
#include "topologyimpl/modelreads.h"
#include "topologyimpl/sheetconnectorrules.h"

namespace topology {

namespace {

using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;
using objectdb::Store;

/// Writes the single object value of the attribute when it differs (0 unsets it).
void Keep(Store& store, const SheetConnectorRules& rules, ObjectId id, std::u16string_view attribute, ObjectId value)
{
    const ObjectRecord* o = store.Find(id);
    const LONG slot = o && !o->deleting ? o->cls->FindSlot(attribute) : -1;
    if (slot < 0 || rules.Held(id, attribute) == value) return;
    const objectdb::AttributeValues* values = o->Values(slot);
    if (value) store.PutValue(id, slot, LM_CASE_BASE, 1, Slot::Object(value));
    else if (values && !values->base.empty()) store.UnsetValue(id, slot, LM_CASE_BASE, 1);
}

class SheetConnectorKeeper : public objectdb::Keeper {
public:
    std::vector<std::u16string> Kept() const override
    {
        return {u"DrawingConnectorLink", u"SheetConnectorDrawnOnce", u"SheetConnectorStream", u"SheetConnectorDiagram",
                u"SheetConnectorOtherDiagram"};
    }

    void Settle(Store& store, const std::vector<ObjectId>& noted) override
    {
        const SheetConnectorRules rules(store);
        Concern concern;
        for (ObjectId id : noted) Concerned(store, rules, id, concern);
        SortUnique(concern.drawings);
        // The links first: the stream a sheet connector stands on follows its link.
        for (ObjectId drawing : concern.drawings) KeepLink(store, rules, drawing, concern.sheets);
        SortUnique(concern.sheets);
        for (ObjectId sheet : concern.sheets) {
            if (!rules.IsSheetConnector(sheet)) continue;
            // Two drawings would end two streams on it, the link would join whichever came first,
            // and deleting one would take the other with its sheet connector: nothing puts that
            // right but refusing it.
            if (std::u16string twice = rules.SecondDrawing(sheet); !twice.empty()) {
                store.RefuseKept(E_INVALIDARG, std::move(twice));
                continue;
            }
            Keep(store, rules, sheet, u"ThisDiagram", rules.DiagramOf(sheet));
            Keep(store, rules, sheet, u"Connection", rules.StreamOf(sheet));
            if (const ObjectId other = rules.OtherDiagramOf(sheet)) Keep(store, rules, sheet, u"OtherDiagram", other);
        }
    }

private:
    /// The drawing connectors whose link, and the sheet connectors whose stream and other
    /// diagram, the noted changes may change.
    struct Concern {
        std::vector<ObjectId> drawings, sheets;
    };

    /// The drawing connector, the one its link names and those whose links name it.
    static void AddDrawing(const Store& store, const SheetConnectorRules& rules, ObjectId drawing, Concern& concern)
    {
        if (!rules.IsDrawingConnector(drawing)) return;
        concern.drawings.push_back(drawing);
        if (ObjectId partner = rules.Held(rules.Held(drawing, u"DrawingConnectorLink"), u"DrawingConnector"))
            concern.drawings.push_back(partner);
        for (const auto& [holder, slot] : store.Find(drawing)->referrers)
            if (rules.IsLink(holder))
                if (const ObjectRecord* link = store.Find(holder)) concern.drawings.push_back(link->owner);
    }

    static void AddConnection(const SheetConnectorRules& rules, ObjectId connection, Concern& concern)
    {
        if (!rules.IsConnection(connection)) return;
        for (ObjectId sheet : rules.Listed(connection, u"SheetConnectors")) concern.sheets.push_back(sheet);
    }

    static void Concerned(const Store& store, const SheetConnectorRules& rules, ObjectId id, Concern& concern)
    {
        if (rules.IsSheetConnector(id)) {
            concern.sheets.push_back(id);
            for (ObjectId drawing : rules.Listed(id, u"Representations")) AddDrawing(store, rules, drawing, concern);
        } else if (rules.IsDrawingConnector(id)) {
            AddDrawing(store, rules, id, concern);
        } else if (rules.IsFeature(id)) {
            AddDrawing(store, rules, rules.Held(id, u"DrawingConnector"), concern);
        } else if (rules.IsLink(id)) {
            AddDrawing(store, rules, rules.Held(id, u"DrawingConnector"), concern);
            AddDrawing(store, rules, store.Find(id)->owner, concern);
        } else if (rules.IsConnector(id)) {
            for (const char16_t* end : {u"Start", u"End"})
                AddDrawing(store, rules, rules.Held(rules.Held(id, end), u"DrawingConnector"), concern);
            // An end that left the connector (re-pointed) is found through the stream it stood on.
            AddConnection(rules, rules.Held(id, u"Represents"), concern);
        } else if (rules.IsConnection(id)) {
            AddConnection(rules, id, concern);
        }
    }

    /// A linked drawing connector names the connector ending on its partner now; one that is not
    /// linked records no link (its link object, linked diagram and connector go).
    static void KeepLink(Store& store, const SheetConnectorRules& rules, ObjectId drawing, std::vector<ObjectId>& sheets)
    {
        if (!rules.IsDrawingConnector(drawing)) return;
        sheets.push_back(rules.Held(drawing, u"Represents"));
        if (const ObjectId partner = rules.LinkedPartner(drawing)) {
            sheets.push_back(rules.Held(partner, u"Represents"));
            Keep(store, rules, drawing, u"LinkedConnector", rules.ConnectorAt(partner));
            return;
        }
        const ObjectId link = rules.Held(drawing, u"DrawingConnectorLink");
        const ObjectId diagram = rules.Held(drawing, u"LinkedDiagram");
        if (!link && !diagram && !rules.Held(drawing, u"LinkedConnector")) return;
        // The link is undone on this side: its sheet connector no longer names the partner's
        // diagram. One never linked keeps what it names (a diagram the plant data told of).
        const ObjectId sheet = rules.Held(drawing, u"Represents");
        if (rules.IsSheetConnector(sheet) && (!diagram || rules.Held(sheet, u"OtherDiagram") == diagram))
            Keep(store, rules, sheet, u"OtherDiagram", 0);
        if (link) store.Delete(link);
        Keep(store, rules, drawing, u"LinkedDiagram", 0);
        Keep(store, rules, drawing, u"LinkedConnector", 0);
    }
};

} // namespace

std::shared_ptr<objectdb::Keeper> MakeSheetConnectorKeeper(const objectdb::ClassLibrary&)
{
    return std::make_shared<SheetConnectorKeeper>();
}

} // namespace topology
