#pragma once
/// The relations of sheet connectors, stated once over the store (sheetconnectorrules.cpp): which
/// diagram and stream a sheet connector stands on, that one drawing connector draws it, which
/// drawing connectors a link joins and what their link records name. The keeper writes what
/// these rules answer; the check of a whole plant compares what the plant holds with them.

#include <string>
#include <string_view>
#include <vector>
#include "objectdb/drawnrules.h"
#include "objectdb/store.h"

namespace topology {

class SheetConnectorRules {
public:
    using ObjectId = objectdb::ObjectId;

    explicit SheetConnectorRules(const objectdb::Store& store);

    /// Whether the id names a live object of the class (one being deleted counts as gone).
    bool IsSheetConnector(ObjectId id) const { return Is(id, sheetConnector_); }
    bool IsDrawingConnector(ObjectId id) const { return Is(id, drawingConnector_); }
    bool IsConnector(ObjectId id) const { return Is(id, connector_); }
    bool IsConnection(ObjectId id) const { return Is(id, connection_); }
    bool IsLink(ObjectId id) const { return Is(id, link_); }
    bool IsFeature(ObjectId id) const { return Is(id, feature_); }

    /// The live objects an object attribute of the object holds (base values), in order.
    std::vector<ObjectId> Listed(ObjectId id, std::u16string_view attribute) const;
    /// The first of them, or 0.
    ObjectId Held(ObjectId id, std::u16string_view attribute) const;

    /// The connector whose end stands on the drawing connector (its derived "Connector"), or 0.
    ObjectId ConnectorAt(ObjectId drawing) const;
    /// The stream that connector draws, or 0.
    ObjectId StreamAt(ObjectId drawing) const;
    /// Whether the drawn element lies on a diagram's current frame: a review state's copy of a
    /// frame records what was drawn, and joins nothing.
    bool OnCurrentFrame(ObjectId drawn) const;
    /// Whether it lies on the current frame of that diagram.
    bool OnCurrentFrameOf(ObjectId drawn, ObjectId diagram) const;
    /// The drawing connectors that draw the sheet connector on current frames, in list order:
    /// one at most in a whole plant.
    std::vector<ObjectId> CurrentDrawings(ObjectId sheet) const;
    /// Why the sheet connector breaks the rule of one drawing: "The drawing connector <second>
    /// cannot draw the sheet connector <id>: the drawing connector <first> draws it already",
    /// the second named by its client id when it has one (a client's new drawing has no id the
    /// client knows), else by its id; empty while one drawing at most draws it.
    std::u16string SecondDrawing(ObjectId sheet) const;
    /// What a sheet connector's "ThisDiagram" holds: the diagram whose current frame draws it
    /// (its drawing connector's); of the diagrams sharing that frame, the one it names when that
    /// is one of them, else the first; none (0) while it is drawn on no current frame.
    ObjectId DiagramOf(ObjectId sheet) const;

    /// The drawing connector the link joins this one to, or 0. Two drawing connectors are
    /// linked exactly when each one's "DrawingConnectorLink" names the other, each presents a
    /// sheet connector, and each lies on the current frame of the diagram the other's
    /// "LinkedDiagram" names.
    ObjectId LinkedPartner(ObjectId drawing) const;
    /// What a drawing connector's "LinkedConnector" holds: the connector ending on its partner
    /// now; 0 when it is not linked or no connector ends there.
    ObjectId LinkedConnectorOf(ObjectId drawing) const;
    /// What a linked sheet connector's "OtherDiagram" holds: the diagram its drawing's link
    /// records ("LinkedDiagram"); 0 when its drawing is not linked (the link undone takes it away,
    /// and one never linked names what the plant data told of, if anything).
    ObjectId OtherDiagramOf(ObjectId sheet) const;
    /// Which stream a sheet connector stands on: the stream of a connector ending on its drawing
    /// connector on a current frame; failing one, when that drawing connector is linked, the
    /// stream of the connector ending on its partner; else none (0).
    ObjectId StreamOf(ObjectId sheet) const;

private:
    bool Is(ObjectId id, const objectdb::ClassDef* cls) const;

    const objectdb::Store& store_;
    const objectdb::ClassDef* sheetConnector_;
    const objectdb::ClassDef* drawingConnector_;
    const objectdb::ClassDef* feature_;
    const objectdb::ClassDef* connector_;
    const objectdb::ClassDef* connection_;
    const objectdb::ClassDef* link_;
    const objectdb::ClassDef* diagram_;
    const objectdb::DrawnRules& frames_; ///< where a drawing connector lies
};

} // namespace topology
