#include "sampleplant.h"

#include <string>
#include "objectdb/builder.h"

namespace {

using objectdb::Builder;
using objectdb::ObjectId;

constexpr LONG kDesign = 1;
constexpr LONG kTurndown = 2;

/// One item of equipment as the diagrams draw it.
struct Equipment {
    const char16_t* cls;
    const char16_t* tag;
    const char16_t* symbol;
    double x, y;
    std::initializer_list<const char16_t*> nozzles;
};

const Equipment kEquipment[] = {
    {u"ProcessVessel", u"V-101", u"Equipment\\Vessels\\Vertical Drum.sym", 60, 120, {u"N1", u"N2"}},
    {u"Pump", u"P-101", u"Equipment\\Pumps\\Centrifugal Pump.sym", 160, 60, {u"Suction", u"Discharge"}},
    {u"HeatTransferEquipment", u"E-101", u"Equipment\\Exchangers\\Shell and Tube.sym", 280, 110, {u"Inlet", u"Outlet"}},
};

/// The plant items, shared by both diagrams: equipment with its nozzles.
struct PlantItems {
    ObjectId equipment[3];
    ObjectId nozzles[3][2];
};

PlantItems BuildPlantItems(Builder& build)
{
    PlantItems items{};
    for (int e = 0; e < 3; ++e) {
        const Equipment& eq = kEquipment[e];
        items.equipment[e] = build.Create(eq.cls);
        build.Name(items.equipment[e], eq.tag)
            .SetText(items.equipment[e], u"ItemNumber", eq.tag)
            .SetText(items.equipment[e], u"DefaultSymbol", eq.symbol, kDesign);
        int n = 0;
        for (const char16_t* mark : eq.nozzles) {
            ObjectId nozzle = build.CreateIn(items.equipment[e], u"Nozzles", u"Nozzle");
            build.Name(nozzle, std::u16string(eq.tag) + u"/" + mark)
                .SetText(nozzle, u"NozzleMark", mark)
                .SetText(nozzle, u"DefaultSymbol", u"Nozzles\\Flanged Nozzle.sym", kDesign);
            items.nozzles[e][n++] = nozzle;
        }
    }
    return items;
}

/// A diagram of the set with its current frame.
ObjectId AddDiagram(Builder& build, ObjectId set, const char16_t* cls, const char16_t* name, const char16_t* sheet,
                    double height, double width, ObjectId& frame)
{
    ObjectId diagram = build.CreateIn(set, u"SharedDocuments", cls);
    build.Name(diagram, name).SetText(diagram, u"DocumentName", name).Set(diagram, u"DefaultCase", CComVariant(kDesign));
    frame = build.Create(u"Schematic");
    build.SetObject(diagram, u"CurrentSchematic", frame); // the frame lists it in its Documents
    build.SetText(frame, u"SheetSize", sheet)
        .Set(frame, u"SheetHeight", CComVariant(height))
        .Set(frame, u"SheetWidth", CComVariant(width));
    return diagram;
}

/// A symbol drawn on the frame for a plant item.
ObjectId DrawSymbol(Builder& build, ObjectId frame, const char16_t* cls, ObjectId item, const char16_t* symbol,
                    double x, double y)
{
    ObjectId drawn = build.CreateIn(frame, u"DrawnElements", cls);
    build.SetObject(drawn, u"Represents", item)
        .SetText(drawn, u"Display", symbol, kDesign)
        .Set(drawn, u"X", CComVariant(x))
        .Set(drawn, u"Y", CComVariant(y))
        .Set(drawn, u"Scale", CComVariant(1.0))
        .Set(drawn, u"Rotation", CComVariant(0.0));
    return drawn;
}

/// A tag label drawn with the symbol it labels (its first leader point at the symbol).
void DrawTagLabel(Builder& build, ObjectId frame, ObjectId symbol, double x, double y)
{
    ObjectId label = build.CreateIn(symbol, u"LabelSymbols", u"LabelSymbol");
    build.Add(frame, u"DrawnElements", label);
    build.SetText(label, u"Display", u"Labels\\Equipment Tag.sym", kDesign)
        .Set(label, u"X", CComVariant(x))
        .Set(label, u"Y", CComVariant(y))
        .Set(label, u"Scale", CComVariant(1.0));
}

/// One end of a connector: at a symbol, or free at a point.
struct End {
    ObjectId symbol;
    double x, y;
};

/// A connector between two ends for a connection, with its bend points.
ObjectId DrawConnector(Builder& build, ObjectId frame, ObjectId connection, End from, End to,
                       std::initializer_list<std::pair<double, double>> bends, const char16_t* direction)
{
    ObjectId connector = build.CreateIn(frame, u"DrawnElements", u"Connector");
    build.SetObject(connector, u"Represents", connection).SetText(connector, u"Direction", direction, kDesign);
    const std::pair<const char16_t*, End> ends[] = {{u"Start", from}, {u"End", to}};
    for (const auto& [attribute, end] : ends) {
        ObjectId feature = build.CreateIn(connector, attribute, u"ConnectorFeature");
        build.Set(feature, u"X", CComVariant(end.x)).Set(feature, u"Y", CComVariant(end.y));
        if (end.symbol) build.SetObject(feature, u"ObjectSymbol", end.symbol).Set(feature, u"ConnectAngle", CComVariant(90.0));
    }
    LONG i = 1;
    for (const auto& [x, y] : bends) {
        build.Set(connector, u"ConnectorPointX", CComVariant(x), i)
            .Set(connector, u"ConnectorPointY", CComVariant(y), i)
            .Set(connector, u"ConnectorPointStatus", CComVariant(LONG{1}), i);
        ++i;
    }
    return connector;
}

/// The title block: a text box drawn on the sheet.
void DrawTitleBlock(Builder& build, ObjectId frame, const char16_t* title)
{
    ObjectId text = build.CreateIn(frame, u"DrawnElements", u"Text");
    build.SetText(text, u"String", title, kDesign)
        .SetText(text, u"String", std::u16string(title) + u" (turndown)", kTurndown)
        .Set(text, u"X", CComVariant(700.0))
        .Set(text, u"Y", CComVariant(20.0))
        .Set(text, u"Width", CComVariant(120.0))
        .Set(text, u"Height", CComVariant(30.0))
        .SetText(text, u"Font", u"Arial")
        .Set(text, u"FontSize", CComVariant(3.5))
        .SetText(text, u"Bold", u"True");
}

/// Markup: a review cloud of two lines, a circle and a rectangle around the pump.
void DrawMarkup(Builder& build, ObjectId frame)
{
    auto mark = [&](const char16_t* cls) {
        ObjectId shape = build.Create(cls);
        build.Set(shape, u"MarkUp", CComVariant(true)).Set(shape, u"Colour", CComVariant(LONG{255}));
        build.Add(frame, u"MarkUp", shape);
        return shape;
    };
    ObjectId line = mark(u"Line");
    build.Set(line, u"StartX", CComVariant(140.0)).Set(line, u"StartY", CComVariant(40.0))
        .Set(line, u"FinishX", CComVariant(180.0)).Set(line, u"FinishY", CComVariant(40.0));
    line = mark(u"Line");
    build.Set(line, u"StartX", CComVariant(140.0)).Set(line, u"StartY", CComVariant(80.0))
        .Set(line, u"FinishX", CComVariant(180.0)).Set(line, u"FinishY", CComVariant(80.0));
    ObjectId circle = mark(u"Circle");
    build.Set(circle, u"CentreX", CComVariant(160.0)).Set(circle, u"CentreY", CComVariant(60.0))
        .Set(circle, u"Radius", CComVariant(25.0));
    ObjectId rectangle = mark(u"Rectangle");
    build.Set(rectangle, u"X", CComVariant(250.0)).Set(rectangle, u"Y", CComVariant(90.0))
        .Set(rectangle, u"Width", CComVariant(60.0)).Set(rectangle, u"Height", CComVariant(40.0));
}

/// Draws the three items of equipment (their nozzles held by their symbols) and their tags;
/// answers the equipment symbols and the nozzle symbols.
void DrawEquipment(Builder& build, ObjectId frame, const PlantItems& items, bool nozzles, ObjectId symbols[3],
                   ObjectId nozzleSymbols[3][2])
{
    for (int e = 0; e < 3; ++e) {
        const Equipment& eq = kEquipment[e];
        symbols[e] = DrawSymbol(build, frame, u"ObjectSymbol", items.equipment[e], eq.symbol, eq.x, eq.y);
        DrawTagLabel(build, frame, symbols[e], eq.x, eq.y - 20);
        for (int n = 0; n < 2; ++n) {
            nozzleSymbols[e][n] = 0;
            if (!nozzles) continue;
            ObjectId nozzle = DrawSymbol(build, frame, u"ObjectSymbol", items.nozzles[e][n],
                                         u"Nozzles\\Flanged Nozzle.sym", eq.x + (n ? 10 : -10), eq.y);
            // The nozzle is drawn as a part of its equipment's symbol: its Symbol lists it in
            // the symbol's Fittings, so it reaches the client inside the symbol's Parts.
            build.SetObject(nozzle, u"Symbol", symbols[e]);
            nozzleSymbols[e][n] = nozzle;
        }
    }
}

/// The process flow diagram's frame: streams between the equipment symbols.
void DrawFlowDiagram(Builder& build, ObjectId frame, const PlantItems& items)
{
    ObjectId symbols[3];
    ObjectId nozzles[3][2];
    DrawEquipment(build, frame, items, false, symbols, nozzles);
    const char16_t* streams[] = {u"S-1 Drum outlet", u"S-2 Pump discharge", u"S-3 Cooled water"};
    ObjectId connections[3];
    for (int s = 0; s < 3; ++s) {
        connections[s] = build.Create(u"MaterialPfdConnection");
        build.Name(connections[s], streams[s]).SetText(connections[s], u"ItemNumber", streams[s]);
    }
    DrawConnector(build, frame, connections[0], {symbols[0], 60, 100}, {symbols[1], 150, 60}, {{60, 60}}, u"Out");
    DrawConnector(build, frame, connections[1], {symbols[1], 170, 60}, {symbols[2], 270, 110}, {{220, 60}, {220, 110}},
                  u"Out");
    DrawConnector(build, frame, connections[2], {symbols[2], 290, 110}, {0, 400, 110}, {}, u"Out");
    // A note for the reader of the sheet, not tied to any item.
    ObjectId note = build.CreateIn(frame, u"DrawnElements", u"LabelSymbol");
    build.SetText(note, u"Display", u"Labels\\Note.sym", kDesign).Set(note, u"X", CComVariant(20.0))
        .Set(note, u"Y", CComVariant(20.0));
    DrawTitleBlock(build, frame, u"Unit 100 cooling water - process flow");
    DrawMarkup(build, frame);
}

/// The piping diagram's frame: the same equipment with nozzles, and pipes between the nozzles.
void DrawPipingDiagram(Builder& build, ObjectId frame, const PlantItems& items)
{
    ObjectId symbols[3];
    ObjectId nozzles[3][2];
    DrawEquipment(build, frame, items, true, symbols, nozzles);
    struct Line {
        const char16_t* number;
        int from[2];
        int to[2];
    } lines[] = {{u"100-CW-001-2\"", {0, 1}, {1, 0}}, {u"100-CW-002-2\"", {1, 1}, {2, 0}}};
    for (const Line& l : lines) {
        ObjectId pipe = build.Create(u"Pipe");
        build.Name(pipe, l.number).SetText(pipe, u"ItemNumber", l.number);
        ObjectId segment = build.Create(u"BasicPipeSegment");
        build.SetObject(segment, u"PipeReference", pipe);
        ObjectId connection = build.Create(u"BasicPPIDConnection");
        build.Name(connection, l.number).SetObject(connection, u"PipeSegments", segment);
        ObjectId start = nozzles[l.from[0]][l.from[1]];
        ObjectId end = nozzles[l.to[0]][l.to[1]];
        DrawConnector(build, frame, connection, {start, kEquipment[l.from[0]].x + 10, kEquipment[l.from[0]].y},
                      {end, kEquipment[l.to[0]].x - 10, kEquipment[l.to[0]].y}, {}, u"Out");
    }
    DrawTitleBlock(build, frame, u"Unit 100 cooling water - piping");
    DrawMarkup(build, frame);
}

/// The expansion template "PumpSkid" of a motor and a seal pot with its two nozzles, as the
/// request that creates templates makes it: the items named in the template, a port of the motor.
void BuildPumpSkidTemplate(Builder& build)
{
    ObjectId motor = build.Create(u"ExpansionTemplateItem");
    build.Name(motor, u"PumpSkid motor")
        .SetText(motor, u"DefaultSymbol", u"Equipment\\Drivers\\Electric Motor.sym", kDesign)
        .SetText(motor, u"TemplateItemName", u"Motor");
    ObjectId sealPot = build.Create(u"ExpansionTemplateItem");
    build.Name(sealPot, u"PumpSkid seal pot")
        .SetText(sealPot, u"DefaultSymbol", u"Equipment\\Vessels\\Seal Pot.sym", kDesign)
        .SetText(sealPot, u"TemplateItemName", u"SealPot");
    for (const char16_t* mark : {u"A", u"B"}) {
        ObjectId nozzle = build.CreateIn(sealPot, u"Nozzles", u"Nozzle");
        build.Name(nozzle, std::u16string(u"PumpSkid seal pot/") + mark).SetText(nozzle, u"NozzleMark", mark);
    }
    ObjectId skid = build.Create(u"ExpansionTemplate");
    build.Name(skid, u"PumpSkid")
        .SetText(skid, u"TemplateName", u"PumpSkid")
        .SetText(skid, u"ItemNumber", u"PumpSkid")
        .SetText(skid, u"CoreItem", u"Motor")
        .Add(skid, u"Items", motor)
        .Add(skid, u"Items", sealPot);
    ObjectId port = build.CreateIn(skid, u"Ports", u"ExpansionTemplatePort");
    build.Name(port, u"PumpSkid drive")
        .SetText(port, u"Name", u"Drive")
        .SetText(port, u"ItemName", u"Motor")
        .SetText(port, u"Side", u"Left");
}

} // namespace

void BuildUnit100(objectdb::Store& store)
{
    store.CaseNames()[kDesign] = u"Design";
    store.CaseNames()[kTurndown] = u"Turndown";
    Builder build(store);
    ObjectId set = build.Create(u"DocumentSet"); // id 1
    build.Name(set, u"Unit 100").SetText(set, u"DocumentSetName", u"Unit 100");
    // The flow diagram is made right after its set so that it has id 2.
    ObjectId pfdFrame = 0;
    AddDiagram(build, set, u"Diagram", u"PFD-100", u"A1", 594.0, 841.0, pfdFrame);
    PlantItems items = BuildPlantItems(build);
    DrawFlowDiagram(build, pfdFrame, items);
    ObjectId pidFrame = 0;
    AddDiagram(build, set, u"PPID", u"PID-101", u"A0", 841.0, 1189.0, pidFrame);
    DrawPipingDiagram(build, pidFrame, items);
}

void BuildSamplePlant(objectdb::Store& store)
{
    BuildUnit100(store);
    Builder build(store);
    BuildPumpSkidTemplate(build);
}
