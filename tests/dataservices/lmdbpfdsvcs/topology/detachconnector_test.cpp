// Taking a connector end off a drawing connector: an unlinked one hands its sheet connector
// back (and dissolves the link to its one partner), a linked one splits the piping connection
// with a new segment, pipe and pipe terminators named by the partner's end.
#include <string>
#include <utility>
#include <vector>

#include "editing/destroyannotation.h"
#include "topologyfixture.h"

namespace {

using objectdb::ObjectId;
using IdList = std::vector<LONG>;

class DetachConnectorTest : public TopologyTest {
protected:
    /// A connector drawing a connection on one diagram, its End feature at a drawing connector
    /// that stands for the sheet connector `sheet` of the connection.
    struct Scene {
        ObjectId diagram, otherDiagram, schematic, otherSchematic;
        ObjectId connection, connector, feature, drawingConnector, sheet;
        ObjectId partner, partnerSheet, link, partnerLink;
    };
    Scene MakeScene(const char16_t* connectionClass)
    {
        objectdb::Builder build = Build();
        Scene s{};
        s.diagram = build.Create(u"PPID");
        s.otherDiagram = build.Create(u"PPID");
        s.schematic = build.Create(u"Schematic");
        s.otherSchematic = build.Create(u"Schematic");
        build.SetObject(s.diagram, u"CurrentSchematic", s.schematic)
            .SetObject(s.otherDiagram, u"CurrentSchematic", s.otherSchematic);
        s.connection = build.Create(connectionClass);
        s.connector = build.CreateIn(s.schematic, u"DrawnElements", u"Connector");
        build.SetObject(s.connector, u"Represents", s.connection);
        s.feature = build.CreateIn(s.connector, u"End", u"ConnectorFeature");
        s.drawingConnector = build.CreateIn(s.schematic, u"DrawnElements", u"DrawingConnector");
        s.sheet = build.Create(u"SheetConnector");
        build.SetObject(s.drawingConnector, u"Represents", s.sheet)
            .SetObject(s.feature, u"DrawingConnector", s.drawingConnector)
            .SetObject(s.sheet, u"ThisDiagram", s.diagram)
            .SetObject(s.sheet, u"OtherDiagram", s.otherDiagram);
        return s;
    }
    /// The partner drawing connector on the other diagram, linked both ways, held at partnerEnd
    /// of `heldBy` when given.
    void Partner(Scene& s, ObjectId heldBy = 0, const char16_t* partnerEnd = nullptr)
    {
        objectdb::Builder build = Build();
        s.partner = build.CreateIn(s.otherSchematic, u"DrawnElements", u"DrawingConnector");
        s.partnerSheet = build.Create(u"SheetConnector");
        build.SetObject(s.partner, u"Represents", s.partnerSheet)
            .SetObject(s.partnerSheet, u"ThisDiagram", s.otherDiagram)
            .SetObject(s.partnerSheet, u"OtherDiagram", s.diagram)
            .SetObject(s.partner, u"LinkedDiagram", s.diagram)
            .SetObject(s.drawingConnector, u"LinkedDiagram", s.otherDiagram);
        s.link = build.CreateIn(s.drawingConnector, u"DrawingConnectorLink", u"DrawingConnectorLink");
        s.partnerLink = build.CreateIn(s.partner, u"DrawingConnectorLink", u"DrawingConnectorLink");
        build.SetObject(s.link, u"DrawingConnector", s.partner).SetObject(s.partnerLink, u"DrawingConnector", s.drawingConnector);
        build.Add(s.connector, u"LinkedDrawingConnector", s.partner);
        if (!heldBy) return;
        ObjectId feature = build.CreateIn(heldBy, partnerEnd, u"ConnectorFeature");
        build.SetObject(s.partner, u"ConnectorFeature", feature);
    }
    /// The connector beyond the drawing connector, on the other diagram, drawing the connection.
    ObjectId LinkedConnector(const Scene& s)
    {
        ObjectId linked = Build().CreateIn(s.otherSchematic, u"DrawnElements", u"Connector");
        Build().SetObject(linked, u"Represents", s.connection).SetObject(s.drawingConnector, u"LinkedConnector", linked);
        return linked;
    }
    /// The new connection the linked connector draws after a split; 0 when there is none.
    ObjectId SplitPiece(const Scene& s, ObjectId linked)
    {
        ObjectId split = HeldId(linked, u"Represents");
        return split == s.connection ? 0 : split;
    }
    HRESULT Detach(const Scene& s)
    {
        return RunAs([&] { return main->DetachConnectorFromDConnector(Obj(s.feature), Obj(s.drawingConnector)); });
    }
    /// The connector end is off the drawing connector.
    void ExpectUnhooked(const Scene& s)
    {
        EXPECT_EQ(HeldId(s.drawingConnector, u"Connector"), 0);
        EXPECT_EQ(HeldId(s.feature, u"DrawingConnector"), 0);
        EXPECT_EQ(Ids(s.connector, u"LinkedDrawingConnector"), IdList{});
    }
};

TEST_F(DetachConnectorTest, UnlinkedTheSheetConnectorLeavesAndWithItsOnePartnerTheLinkBetweenThemGoes)
{
    for (bool third : {false, true}) {
        SCOPED_TRACE(third ? "three sheet connectors" : "two sheet connectors");
        Scene s = MakeScene(u"PFDConnection");
        Partner(s);
        ObjectId another = 0;
        if (third) {
            // On the connection by a drawing at the connector's start.
            another = Build().Create(u"SheetConnector");
            const ObjectId drawing = Build().CreateIn(s.schematic, u"DrawnElements", u"DrawingConnector");
            const ObjectId start = Build().CreateIn(s.connector, u"Start", u"ConnectorFeature");
            Build().SetObject(drawing, u"Represents", another).SetObject(start, u"DrawingConnector", drawing);
        }
        RunAs([] { return S_OK; }); // the object model settles what the builder wrote
        int open = -1;
        // Through the destroy of the connector end, which brackets the detach.
        ASSERT_EQ(RunAs([&] {
                      HRESULT hr = ModifyDiagram::DestroyAnnotation(*main, Obj(s.feature).Get());
                      open = host->OpenOperations();
                      return hr;
                  }),
                  S_OK)
            << Why();
        EXPECT_EQ(open, 0);
        ExpectUnhooked(s);
        EXPECT_TRUE(Exists(s.feature)) << "a connector end is not deleted";
        if (third) {
            // The partner's drawing ends no connector and its partner's no longer does: nothing
            // draws the partner's sheet connector on the connection.
            EXPECT_EQ(Ids(s.connection, u"SheetConnectors"), (IdList{another}));
            EXPECT_TRUE(Exists(s.link));
            EXPECT_TRUE(Exists(s.partnerLink));
            EXPECT_EQ(HeldId(s.drawingConnector, u"LinkedDiagram"), s.otherDiagram);
            EXPECT_EQ(HeldId(s.sheet, u"OtherDiagram"), s.otherDiagram);
            continue;
        }
        EXPECT_EQ(Ids(s.connection, u"SheetConnectors"), IdList{});
        EXPECT_FALSE(Exists(s.link));
        EXPECT_FALSE(Exists(s.partnerLink));
        for (auto [id, attribute] : {std::pair{s.drawingConnector, u"LinkedDiagram"}, {s.partner, u"LinkedDiagram"},
                                     {s.sheet, u"OtherDiagram"}, {s.partnerSheet, u"OtherDiagram"}})
            EXPECT_EQ(HeldId(id, attribute), 0) << id;
        EXPECT_EQ(HeldId(s.sheet, u"ThisDiagram"), s.diagram);
    }
}

TEST_F(DetachConnectorTest, LinkedThePipingConnectionIsSplitWithPiecesNamedByThePartnersEnd)
{
    objectdb::Builder build = Build();
    Scene s = MakeScene(u"PPIDConnection");
    // The connector beyond the drawing connector, on the other diagram, holds the partner at its Start.
    ObjectId linked = LinkedConnector(s);
    Partner(s, linked, u"Start");
    ObjectId startItem = build.Create(u"Equipment"), endItem = build.Create(u"Equipment");
    ObjectId startLink = build.CreateIn(s.connection, u"StartLink", u"ConnectionLink");
    ObjectId endLink = build.CreateIn(s.connection, u"EndLink", u"ConnectionLink");
    build.SetObject(startLink, u"Item", startItem).SetObject(endLink, u"Item", endItem);
    ObjectId segment = build.Create(u"BasicPipeSegment"), pipe = build.Create(u"Pipe");
    build.SetObject(s.connection, u"PipeSegments", segment).SetObject(segment, u"PipeReference", pipe);
    build.Add(segment, u"Terminators", startItem).Add(segment, u"Terminators", endItem);
    build.SetObject(segment, u"FromTerminator", startItem).SetObject(segment, u"ToTerminator", endItem);
    build.Add(pipe, u"Terminators", startItem).Add(pipe, u"Terminators", endItem);
    build.SetObject(pipe, u"FromTerminator", startItem).SetObject(pipe, u"ToTerminator", endItem);
    ObjectId nearNozzle = build.Create(u"Nozzle"), farNozzle = build.Create(u"Nozzle");
    build.SetText(nearNozzle, u"ConnectorSide", u"start").SetText(farNozzle, u"ConnectorSide", u"End");
    build.SetObject(nearNozzle, u"PipeSegments", segment).SetObject(farNozzle, u"PipeSegments", segment);

    // Segments of the pipe drawn once beyond the drawing connector, once on this side, and three
    // times with two drawings beyond; each ends at a fitting of the pipe.
    ObjectId onceBeyond = Segment(pipe, {s.otherSchematic});
    ObjectId onceHere = Segment(pipe, {s.schematic});
    ObjectId twiceBeyond = Segment(pipe, {s.otherSchematic, s.schematic, s.otherSchematic});
    std::vector<ObjectId> fittings;
    for (ObjectId drawn : {onceBeyond, onceHere, twiceBeyond}) {
        fittings.push_back(build.Create(u"PipeItem"));
        build.Add(drawn, u"Terminators", fittings.back()).Add(pipe, u"Fittings", fittings.back());
    }

    ASSERT_EQ(Detach(s), S_OK) << Why();
    ObjectId split = SplitPiece(s, linked);
    ASSERT_NE(split, 0);
    ObjectId newSegment = HeldId(split, u"PipeSegments");
    ASSERT_NE(newSegment, 0);
    EXPECT_NE(newSegment, segment);
    ObjectId newPipe = HeldId(newSegment, u"PipeReference");
    ASSERT_NE(newPipe, 0);
    EXPECT_NE(newPipe, pipe);
    // At the partner's Start the end link goes beyond the cut: the new connection's end.
    EXPECT_EQ(HeldId(split, u"EndLink"), endLink);
    EXPECT_EQ(HeldId(split, u"StartLink"), 0);
    EXPECT_EQ(HeldId(s.connection, u"EndLink"), 0);
    EXPECT_EQ(HeldId(s.connection, u"StartLink"), startLink);
    EXPECT_EQ(HeldId(s.connector, u"Represents"), s.connection);
    EXPECT_EQ(HeldId(newSegment, u"ToTerminator"), endItem);
    EXPECT_EQ(HeldId(newPipe, u"ToTerminator"), endItem);
    EXPECT_EQ(HeldId(segment, u"FromTerminator"), startItem);
    EXPECT_EQ(HeldId(pipe, u"FromTerminator"), startItem);
    EXPECT_EQ(HeldId(newPipe, u"FromTerminator"), 0) << "the new pipe keeps nothing of the old one's places";
    // A pipe terminator at the cut ends each piece: the old one at its To side, the new at its From.
    ObjectId oldCut = HeldId(segment, u"ToTerminator"), newCut = HeldId(newSegment, u"FromTerminator");
    ASSERT_NE(oldCut, 0);
    ASSERT_NE(newCut, 0);
    EXPECT_EQ(Ids(oldCut, u"TerminatedPipes_To"), IdList{pipe});
    EXPECT_EQ(Ids(newCut, u"TerminatedPipes_From"), IdList{newPipe});
    EXPECT_EQ(Ids(segment, u"Terminators"), (IdList{startItem, oldCut}));
    EXPECT_EQ(Ids(newSegment, u"Terminators"), (IdList{endItem, newCut}));
    EXPECT_EQ(Ids(pipe, u"Terminators"), IdList{startItem});
    EXPECT_EQ(Ids(newPipe, u"Terminators"), IdList{endItem});
    // Nozzles on the side away from the partner's end follow the new segment.
    EXPECT_EQ(HeldId(nearNozzle, u"PipeSegments"), segment);
    EXPECT_EQ(HeldId(farNozzle, u"PipeSegments"), newSegment);
    EXPECT_EQ(Ids(split, u"SheetConnectors"), (IdList{s.sheet, s.partnerSheet}));
    // What is drawn beyond the drawing connector goes to the new pipe, with its fitting once.
    EXPECT_EQ(HeldId(onceBeyond, u"PipeReference"), newPipe);
    EXPECT_EQ(HeldId(twiceBeyond, u"PipeReference"), newPipe);
    EXPECT_EQ(HeldId(onceHere, u"PipeReference"), pipe);
    EXPECT_EQ(Ids(newPipe, u"Fittings"), (IdList{fittings[0], fittings[2]}));
    EXPECT_EQ(Ids(pipe, u"Fittings"), IdList{fittings[1]});
    ExpectUnhooked(s);
}

TEST_F(DetachConnectorTest, WhatCannotBeSplitIsRefusedBeforeAnythingChanges)
{
    struct Row {
        const char* what;
        const char16_t* segmentClass; ///< null: the link names no partner
        HRESULT hr;
        std::u16string desc;
    };
    const Row rows[] = {
        {"a segment of another class", u"PipeSegment", E_FAIL,
         u"A pipe segment of the class PipeSegment cannot be split at a drawing connector"},
        {"a link naming no partner", nullptr, E_POINTER, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        objectdb::Builder build = Build();
        Scene s = MakeScene(u"PPIDConnection");
        ObjectId linked = LinkedConnector(s);
        build.SetObject(s.connection, u"PipeSegments", build.Create(row.segmentClass ? row.segmentClass : u"BasicPipeSegment"));
        if (!row.segmentClass) build.CreateIn(s.drawingConnector, u"DrawingConnectorLink", u"DrawingConnectorLink");
        EXPECT_EQ(Detach(s), row.hr);
        if (!row.desc.empty()) {
            EXPECT_EQ(LastDesc(), row.desc);
        }
        EXPECT_EQ(HeldId(linked, u"Represents"), s.connection);
        EXPECT_EQ(HeldId(s.drawingConnector, u"Connector"), s.connector);
    }
}

TEST_F(DetachConnectorTest, LinkedWithoutAPartnerAFlowConnectionIsSplitWithAPipingSystemOfItsOwn)
{
    objectdb::Builder build = Build();
    Scene s = MakeScene(u"PFDConnection");
    ObjectId linked = LinkedConnector(s);
    ObjectId system = build.Create(u"PfdPipingSystem");
    build.Add(system, u"ConnectionParts", s.connection);
    // Without a partner's end the cut is at the connection's start, where a pump ends it.
    ObjectId pump = build.Create(u"Pump"), vessel = build.Create(u"ProcessVessel");
    ObjectId pumpPort = build.CreateIn(pump, u"MaterialPorts", u"Port");
    ObjectId vesselPort = build.CreateIn(vessel, u"MaterialPorts", u"Port");
    ObjectId startLink = build.CreateIn(s.connection, u"StartLink", u"ConnectionLink");
    ObjectId endLink = build.CreateIn(s.connection, u"EndLink", u"ConnectionLink");
    build.SetObject(startLink, u"Item", pump).SetObject(endLink, u"Item", vessel);
    build.Add(system, u"Terminators", pump).Add(system, u"Terminators", vessel);
    build.Add(system, u"TerminatingPorts", pumpPort).Add(system, u"TerminatingPorts", vesselPort);

    ASSERT_EQ(Detach(s), S_OK) << Why();
    ObjectId split = SplitPiece(s, linked);
    ASSERT_NE(split, 0);
    ObjectId newSystem = HeldId(split, u"PipingSystem");
    ASSERT_NE(newSystem, 0);
    EXPECT_NE(newSystem, system);
    EXPECT_EQ(HeldId(split, u"StartLink"), startLink);
    EXPECT_EQ(HeldId(split, u"EndLink"), 0);
    EXPECT_EQ(HeldId(s.connection, u"StartLink"), 0);
    EXPECT_EQ(HeldId(s.connection, u"EndLink"), endLink);
    EXPECT_EQ(Ids(newSystem, u"Terminators"), IdList{pump});
    EXPECT_EQ(Ids(newSystem, u"TerminatingPorts"), IdList{pumpPort});
    EXPECT_EQ(Ids(system, u"Terminators"), IdList{vessel});
    EXPECT_EQ(Ids(system, u"TerminatingPorts"), IdList{vesselPort});
    // The split adds no partner's sheet connector, and the object model puts this one on no
    // stream: nothing ends on its drawing connector, which no partner links.
    EXPECT_EQ(Ids(split, u"SheetConnectors"), IdList{});
    ExpectUnhooked(s);
}

} // namespace
