#include "sampleplant.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "objectdb/builder.h"

namespace {

using objectdb::Builder;
using objectdb::ObjectId;

constexpr LONG kTurndown = 2;

/// The diagrams are drawn in the diagram's own units: lengths in metres (a sheet A1 is 0.841 by
/// 0.594), angles in radians.
constexpr double kQuarterTurn = 1.5707963; ///< pi/2: a connector's end at right angles to its symbol

/// A position on the sheet's grid of tenths of a millimetre: a position offset from another,
/// without the binary rounding a sum of decimal metres leaves (0.12 - 0.02 is 0.09999999999999999).
double OnGrid(double metres)
{
    return std::round(metres * 1e4) / 1e4;
}

/// One item of equipment as the diagrams draw it.
struct Equipment {
    const char16_t* cls;
    const char16_t* tag;
    const char16_t* symbol;
    double x, y;
    std::initializer_list<const char16_t*> nozzles;
};

const Equipment kEquipment[] = {
    {u"ProcessVessel", u"V-101", u"Equipment\\Vessels\\Vertical Drum.sym", 0.06, 0.12, {u"N1", u"N2"}},
    {u"Pump", u"P-101", u"Equipment\\Pumps\\Centrifugal Pump.sym", 0.16, 0.06, {u"Suction", u"Discharge"}},
    {u"HeatTransferEquipment", u"E-101", u"Equipment\\Exchangers\\Shell and Tube.sym", 0.28, 0.11, {u"Inlet", u"Outlet"}},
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

/// A tag label drawn, with the item it names: its label definitions are made once the set's
/// diagrams are known.
struct TagLabel {
    ObjectId label;
    ObjectId item;
    const char16_t* tag;
};

/// A tag label drawn with the symbol it labels, as an import places one: its X, Y the offset
/// from the symbol, which it follows when the symbol moves or is copied, and its attach point the
/// symbol's place.
ObjectId DrawTagLabel(Builder& build, ObjectId frame, ObjectId symbol, double symbolX, double symbolY, double dX, double dY)
{
    ObjectId label = build.CreateIn(symbol, u"LabelSymbols", u"LabelSymbol");
    build.Add(frame, u"DrawnElements", label);
    build.SetText(label, u"Display", u"Labels\\Equipment Tag.sym", kDesign)
        .Set(label, u"X", CComVariant(dX))
        .Set(label, u"Y", CComVariant(dY))
        .Set(label, u"Scale", CComVariant(1.0))
        .Set(label, u"AttachX", CComVariant(symbolX))
        .Set(label, u"AttachY", CComVariant(symbolY));
    return label;
}

/// A tag label's definition for each diagram of the set, as a real plant keeps one: the
/// "Equipment Tag" template's one field, the item's number, bound to the item and stored as last
/// written (as tools/plantgen makes them).
void DefineTagLabel(Builder& build, const TagLabel& tag, std::initializer_list<ObjectId> diagrams)
{
    for (ObjectId diagram : diagrams) {
        ObjectId definition = build.CreateIn(tag.label, u"Labels", u"Label");
        build.SetText(definition, u"TemplateId", u"Equipment Tag")
            .Set(definition, u"DiagramId", CComVariant(LONG(diagram)))
            .Set(definition, u"Cases", CComVariant(kDesign), 1)
            .Add(definition, u"NodeObjects", tag.item)
            .Set(definition, u"NodeIndices", CComVariant(LONG{1}), 1)
            .SetText(definition, u"UnitSet", u"SI")
            .Set(definition, u"Fields", CComVariant((u"<String FieldId=\"1\" Value=\"" + std::u16string(tag.tag) + u"\"/>").c_str()), 1);
    }
}

/// One end of a connector: at a symbol, or free at a point.
struct End {
    ObjectId symbol;
    double x, y;
};

/// A connector between two ends for a connection, with its bend points.
ObjectId DrawConnector(Builder& build, ObjectId frame, ObjectId connection, End from, End to,
                       std::initializer_list<std::pair<double, double>> bends, const char16_t* direction,
                       ObjectId* features = nullptr)
{
    ObjectId connector = build.CreateIn(frame, u"DrawnElements", u"Connector");
    build.SetObject(connector, u"Represents", connection).SetText(connector, u"Direction", direction, kDesign);
    const std::pair<const char16_t*, End> ends[] = {{u"Start", from}, {u"End", to}};
    int n = 0;
    for (const auto& [attribute, end] : ends) {
        ObjectId feature = build.CreateIn(connector, attribute, u"ConnectorFeature");
        if (features) features[n++] = feature;
        build.Set(feature, u"X", CComVariant(end.x)).Set(feature, u"Y", CComVariant(end.y));
        if (end.symbol) build.SetObject(feature, u"ObjectSymbol", end.symbol).Set(feature, u"ConnectAngle", CComVariant(kQuarterTurn));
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
        .Set(text, u"X", CComVariant(0.7))
        .Set(text, u"Y", CComVariant(0.02))
        .Set(text, u"Width", CComVariant(0.12))
        .Set(text, u"Height", CComVariant(0.03))
        .SetText(text, u"Font", u"Arial")
        .Set(text, u"FontSize", CComVariant(0.0035))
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
    build.Set(line, u"StartX", CComVariant(0.14)).Set(line, u"StartY", CComVariant(0.04))
        .Set(line, u"FinishX", CComVariant(0.18)).Set(line, u"FinishY", CComVariant(0.04));
    line = mark(u"Line");
    build.Set(line, u"StartX", CComVariant(0.14)).Set(line, u"StartY", CComVariant(0.08))
        .Set(line, u"FinishX", CComVariant(0.18)).Set(line, u"FinishY", CComVariant(0.08));
    ObjectId circle = mark(u"Circle");
    build.Set(circle, u"CentreX", CComVariant(0.16)).Set(circle, u"CentreY", CComVariant(0.06))
        .Set(circle, u"Radius", CComVariant(0.025));
    ObjectId rectangle = mark(u"Rectangle");
    build.Set(rectangle, u"X", CComVariant(0.25)).Set(rectangle, u"Y", CComVariant(0.09))
        .Set(rectangle, u"Width", CComVariant(0.06)).Set(rectangle, u"Height", CComVariant(0.04));
}

/// Draws the three items of equipment (their nozzles held by their symbols) and their tags;
/// answers the equipment symbols and the nozzle symbols.
void DrawEquipment(Builder& build, ObjectId frame, const PlantItems& items, bool nozzles, ObjectId symbols[3],
                   ObjectId nozzleSymbols[3][2], std::vector<TagLabel>& tags)
{
    for (int e = 0; e < 3; ++e) {
        const Equipment& eq = kEquipment[e];
        symbols[e] = DrawSymbol(build, frame, u"ObjectSymbol", items.equipment[e], eq.symbol, eq.x, eq.y);
        tags.push_back({DrawTagLabel(build, frame, symbols[e], eq.x, eq.y, 0.0, -0.02), // 2 cm under the symbol
                        items.equipment[e], eq.tag});
        for (int n = 0; n < 2; ++n) {
            nozzleSymbols[e][n] = 0;
            if (!nozzles) continue;
            ObjectId nozzle = DrawSymbol(build, frame, u"ObjectSymbol", items.nozzles[e][n],
                                         u"Nozzles\\Flanged Nozzle.sym", OnGrid(eq.x + (n ? 0.01 : -0.01)), eq.y);
            // The nozzle is drawn as a part of its equipment's symbol: its Symbol lists it in
            // the symbol's Fittings, so it reaches the client inside the symbol's Parts.
            build.SetObject(nozzle, u"Symbol", symbols[e]);
            nozzleSymbols[e][n] = nozzle;
        }
    }
}

/// The streams of the flow diagram by their numbers.
const char16_t* const kStreamNumbers[] = {u"S-1 Drum outlet", u"S-2 Pump discharge", u"S-3 Cooled water"};

/// The streams of the flow diagram: their connections and the connectors that draw them.
struct Streams {
    ObjectId connections[3];
    ObjectId connectors[3];
};

/// The process flow diagram's frame: streams between the equipment symbols.
Streams DrawFlowDiagram(Builder& build, ObjectId frame, const PlantItems& items, std::vector<TagLabel>& tags)
{
    ObjectId symbols[3];
    ObjectId nozzles[3][2];
    DrawEquipment(build, frame, items, false, symbols, nozzles, tags);
    const char16_t* const* streams = kStreamNumbers;
    Streams drawn{};
    ObjectId* connections = drawn.connections;
    for (int s = 0; s < 3; ++s) {
        connections[s] = build.Create(u"MaterialPfdConnection");
        build.Name(connections[s], streams[s]).SetText(connections[s], u"ItemNumber", streams[s]);
    }
    drawn.connectors[0] =
        DrawConnector(build, frame, connections[0], {symbols[0], 0.06, 0.1}, {symbols[1], 0.15, 0.06}, {{0.06, 0.06}}, u"Out");
    drawn.connectors[1] = DrawConnector(build, frame, connections[1], {symbols[1], 0.17, 0.06}, {symbols[2], 0.27, 0.11},
                                        {{0.22, 0.06}, {0.22, 0.11}}, u"Out");
    drawn.connectors[2] = DrawConnector(build, frame, connections[2], {symbols[2], 0.29, 0.11}, {0, 0.4, 0.11}, {}, u"Out");
    // A note for the reader of the sheet, not tied to any item.
    ObjectId note = build.CreateIn(frame, u"DrawnElements", u"LabelSymbol");
    build.SetText(note, u"Display", u"Labels\\Note.sym", kDesign).Set(note, u"X", CComVariant(0.02))
        .Set(note, u"Y", CComVariant(0.02));
    DrawTitleBlock(build, frame, u"Unit 100 cooling water - process flow");
    DrawMarkup(build, frame);
    return drawn;
}

/// The piping diagram's frame: the same equipment with nozzles, and pipes between the nozzles.
void DrawPipingDiagram(Builder& build, ObjectId frame, const PlantItems& items, std::vector<TagLabel>& tags)
{
    ObjectId symbols[3];
    ObjectId nozzles[3][2];
    DrawEquipment(build, frame, items, true, symbols, nozzles, tags);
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
        DrawConnector(build, frame, connection, {start, OnGrid(kEquipment[l.from[0]].x + 0.01), kEquipment[l.from[0]].y},
                      {end, OnGrid(kEquipment[l.to[0]].x - 0.01), kEquipment[l.to[0]].y}, {}, u"Out");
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

/// What the stream labels show of one stream: case values and the phase.
struct StreamData {
    double temperature[2]; ///< K, cases 1 and 2 (0: not set)
    double pressure;       ///< Pa, case 1
    double massFlow;       ///< kg/s, case 1
    const char16_t* phase;
};

const StreamData kStreamData[] = {
    {{298.15, 303.15}, 250000, 12.5, u"Liquid"},
    {{299.15, 0}, 450000, 12.5, u"Liquid"},
    {{313.15, 0}, 400000, 12.5, u"Liquid"},
};

/// A number as a label's field data keeps it.
std::u16string NumberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.16g", value);
    return std::u16string(text, text + std::strlen(text));
}

/// The stored field data of a stream label in a case: what the label showed when last written,
/// in its units (K, kPa, kg/s).
std::vector<std::u16string> StreamFieldTexts(const char16_t* number, const StreamData& d, LONG caseId)
{
    auto field = [](const char16_t* kind, int id, const std::u16string& value) {
        std::u16string text = u"<" + std::u16string(kind) + u" FieldId=\"" + NumberText(id) + u"\"";
        return text + (value.empty() ? u"/>" : u" Value=\"" + value + u"\"/>");
    };
    const bool design = caseId == kDesign;
    const double temperature = d.temperature[caseId - 1];
    return {field(u"String", 1, number), field(u"Real", 2, temperature > 0 ? NumberText(temperature) : u""),
            field(u"Real", 3, design ? NumberText(d.pressure / 1000) : u""),
            field(u"Real", 4, design ? NumberText(d.massFlow) : u""), field(u"String", 5, d.phase)};
}

/// A "Stream Data" label on a stream's connector, showing the stream in one case, with a label
/// definition for each diagram of the set: the connection bound to the template's node 0, the
/// stored field data, SI units.
void DrawStreamLabel(Builder& build, ObjectId frame, ObjectId connector, ObjectId connection, LONG caseId, double x,
                     double y, const std::vector<std::u16string>& fields, std::initializer_list<ObjectId> diagrams)
{
    ObjectId label = build.CreateIn(connector, u"LabelSymbols", u"LabelSymbol");
    build.Add(frame, u"DrawnElements", label);
    build.SetText(label, u"Display", u"Labels\\Stream Data.sym", kDesign)
        .Set(label, u"X", CComVariant(x))
        .Set(label, u"Y", CComVariant(y))
        .Set(label, u"Scale", CComVariant(1.0));
    for (ObjectId diagram : diagrams) {
        ObjectId definition = build.CreateIn(label, u"Labels", u"Label");
        build.SetText(definition, u"TemplateId", u"Stream Data")
            .Set(definition, u"DiagramId", CComVariant(LONG(diagram)))
            .Set(definition, u"Cases", CComVariant(caseId), 1)
            .Add(definition, u"NodeObjects", connection)
            .Set(definition, u"NodeIndices", CComVariant(LONG{1}), 1)
            .SetText(definition, u"UnitSet", u"SI")
            .Set(definition, u"Units", CComVariant(u"K"), 1)
            .Set(definition, u"Units", CComVariant(u"kPa"), 2);
        LONG n = 1;
        for (const std::u16string& text : fields) build.Set(definition, u"Fields", CComVariant(text.c_str()), n++);
    }
}

/// The stream data of the flow diagram's connections, and a label on each connector (two on the
/// first stream's: one per case).
void LabelStreams(Builder& build, ObjectId pfdFrame, const Streams& streams, std::initializer_list<ObjectId> diagrams)
{
    for (int s = 0; s < 3; ++s) {
        const StreamData& d = kStreamData[s];
        ObjectId connection = streams.connections[s];
        for (LONG c = 0; c < 2; ++c)
            if (d.temperature[c] > 0) build.Set(connection, u"Temperature", CComVariant(d.temperature[c]), 0, c + 1);
        build.Set(connection, u"Pressure", CComVariant(d.pressure), 0, kDesign)
            .Set(connection, u"MassFlow", CComVariant(d.massFlow), 0, kDesign)
            .SetText(connection, u"Phase", d.phase);
    }
    const struct {
        int stream;
        LONG caseId;
        double x, y;
    } labels[] = {{0, kDesign, 0.04, 0.08}, {0, kTurndown, 0.04, 0.05}, {1, kDesign, 0.2, 0.04}, {2, kDesign, 0.34, 0.13}};
    for (const auto& l : labels)
        DrawStreamLabel(build, pfdFrame, streams.connectors[l.stream], streams.connections[l.stream], l.caseId, l.x, l.y,
                        StreamFieldTexts(kStreamNumbers[l.stream], kStreamData[l.stream], l.caseId), diagrams);
}

/// The set "Unit 100": its diagrams and what its flow diagram draws.
struct Unit100 {
    ObjectId pfd = 0, pid = 0, pfdFrame = 0;
    Streams streams{};
    std::vector<TagLabel> tags; ///< the tag labels of both diagrams, in drawing order
};

Unit100 DrawUnit100(objectdb::Store& store)
{
    store.CaseNames()[kDesign] = u"Design";
    store.CaseNames()[kTurndown] = u"Turndown";
    Builder build(store);
    Unit100 unit;
    ObjectId set = build.Create(u"DocumentSet"); // id 1
    build.Name(set, u"Unit 100").SetText(set, u"DocumentSetName", u"Unit 100");
    // The flow diagram is made right after its set so that it has id 2.
    unit.pfd = AddDiagram(build, set, u"Diagram", u"PFD-100", u"A1", 0.594, 0.841, unit.pfdFrame);
    PlantItems items = BuildPlantItems(build);
    unit.streams = DrawFlowDiagram(build, unit.pfdFrame, items, unit.tags);
    ObjectId pidFrame = 0;
    unit.pid = AddDiagram(build, set, u"PPID", u"PID-101", u"A0", 0.841, 1.189, pidFrame);
    DrawPipingDiagram(build, pidFrame, items, unit.tags);
    return unit;
}

/// One connection of Unit 200: its connection and the connector that draws it.
struct Drawn {
    ObjectId connection = 0, connector = 0;
    ObjectId features[2] = {0, 0}; ///< the connector's Start and End
};

/// A connection of the class with its number, drawn from one end to the other, both of its links
/// made (each naming the item drawn at that end, if any), in the piping system.
Drawn DrawConnection(Builder& build, ObjectId frame, const char16_t* cls, const char16_t* number, End from,
                     ObjectId fromItem, End to, ObjectId toItem, std::initializer_list<std::pair<double, double>> bends,
                     ObjectId system)
{
    Drawn drawn;
    drawn.connection = build.Create(cls);
    build.Name(drawn.connection, number).SetText(drawn.connection, u"ItemNumber", number);
    if (system) build.SetObject(drawn.connection, u"PipingSystem", system);
    drawn.connector = DrawConnector(build, frame, drawn.connection, from, to, bends, u"Out", drawn.features);
    const std::pair<const char16_t*, ObjectId> links[] = {{u"StartLink", fromItem}, {u"EndLink", toItem}};
    for (const auto& [slot, item] : links) {
        ObjectId link = build.CreateIn(drawn.connection, slot, u"ConnectionLink");
        if (item) build.SetObject(link, u"Item", item);
    }
    return drawn;
}

/// A sheet connector of the diagram on the connection, drawn by a drawing connector at the end
/// (0 Start, 1 End) of the connector.
void DrawSheetConnector(Builder& build, ObjectId diagram, ObjectId frame, const char16_t* name, const Drawn& drawn,
                        int end, double x, double y)
{
    ObjectId sheet = build.Create(u"SheetConnector");
    build.Name(sheet, name).SetObject(sheet, u"Connection", drawn.connection).SetObject(sheet, u"ThisDiagram", diagram);
    ObjectId drawing = DrawSymbol(build, frame, u"DrawingConnector", sheet, u"Connections\\Off Page Connector.sym", x, y);
    // The feature stands on the drawing connector; the database has the drawing connector name
    // it back and the connector whose end it is.
    build.SetObject(drawn.features[end], u"DrawingConnector", drawing);
}

/// An item of equipment with its tag.
ObjectId MakeEquipment(Builder& build, const char16_t* cls, const char16_t* tag, const char16_t* symbol)
{
    ObjectId item = build.Create(cls);
    build.Name(item, tag).SetText(item, u"ItemNumber", tag).SetText(item, u"DefaultSymbol", symbol, kDesign);
    return item;
}

/// The set "Unit 200": a transfer from the pump P-201 on PFD-200 across the sheet connectors
/// OPC-1 and OPC-2 to the tank T-201 on PFD-201, the tank's overflow leaving at OPC-3, and on
/// PID-200 the tank's pipe leaving at OPC-4. No pair is linked yet.
void BuildUnit200(Builder& build)
{
    ObjectId set = build.Create(u"DocumentSet");
    build.Name(set, u"Unit 200").SetText(set, u"DocumentSetName", u"Unit 200");
    ObjectId transfer = build.Create(u"PipingSystem");
    build.Name(transfer, u"TW-200").SetText(transfer, u"ItemNumber", u"TW-200");
    ObjectId overflow = build.Create(u"PipingSystem");
    build.Name(overflow, u"OV-200").SetText(overflow, u"ItemNumber", u"OV-200");
    const char16_t* const tankSymbol = u"Equipment\\Vessels\\Tank.sym";
    ObjectId pump = MakeEquipment(build, u"CentrifugalPump", u"P-201", u"Equipment\\Pumps\\Centrifugal Pump.sym");
    ObjectId tank = MakeEquipment(build, u"Tank", u"T-201", tankSymbol);

    ObjectId frame = 0;
    ObjectId pfd200 = AddDiagram(build, set, u"Diagram", u"PFD-200", u"A1", 0.594, 0.841, frame);
    ObjectId pumpSymbol = DrawSymbol(build, frame, u"ObjectSymbol", pump, u"Equipment\\Pumps\\Centrifugal Pump.sym", 0.1, 0.15);
    Drawn s21 = DrawConnection(build, frame, u"MaterialPfdConnection", u"S-21 Transfer", {pumpSymbol, 0.11, 0.15}, pump,
                               {0, 0.3, 0.15}, 0, {}, transfer);
    DrawSheetConnector(build, pfd200, frame, u"OPC-1", s21, 1, 0.3, 0.15);

    ObjectId pfd201 = AddDiagram(build, set, u"Diagram", u"PFD-201", u"A1", 0.594, 0.841, frame);
    ObjectId tankSymbol201 = DrawSymbol(build, frame, u"ObjectSymbol", tank, tankSymbol, 0.2, 0.15);
    Drawn s22 = DrawConnection(build, frame, u"MaterialPfdConnection", u"S-22 Tank inlet", {0, 0.1, 0.2}, 0,
                               {tankSymbol201, 0.2, 0.15}, tank, {}, transfer);
    DrawSheetConnector(build, pfd201, frame, u"OPC-2", s22, 0, 0.1, 0.2);
    Drawn s23 = DrawConnection(build, frame, u"MaterialPfdConnection", u"S-23 Overflow", {tankSymbol201, 0.21, 0.14}, tank,
                               {0, 0.4, 0.06}, 0, {{0.3, 0.14}, {0.3, 0.06}}, overflow);
    DrawSheetConnector(build, pfd201, frame, u"OPC-3", s23, 1, 0.4, 0.06);

    ObjectId pid200 = AddDiagram(build, set, u"PPID", u"PID-200", u"A0", 0.841, 1.189, frame);
    ObjectId tankSymbol200 = DrawSymbol(build, frame, u"ObjectSymbol", tank, tankSymbol, 0.2, 0.15);
    ObjectId pipe = build.Create(u"Pipe");
    build.Name(pipe, u"200-TW-001").SetText(pipe, u"ItemNumber", u"200-TW-001");
    ObjectId segment = build.Create(u"BasicPipeSegment");
    build.SetObject(segment, u"PipeReference", pipe);
    Drawn line = DrawConnection(build, frame, u"BasicPPIDConnection", u"200-TW-001", {tankSymbol200, 0.21, 0.15}, tank,
                                {0, 0.4, 0.15}, 0, {}, 0);
    build.SetObject(line.connection, u"PipeSegments", segment);
    DrawSheetConnector(build, pid200, frame, u"OPC-4", line, 1, 0.4, 0.15);
}

/// The tag labels' definitions, made after everything else so that no fixed id moves.
void DefineTagLabels(objectdb::Store& store, const Unit100& unit)
{
    Builder build(store);
    for (const TagLabel& tag : unit.tags) DefineTagLabel(build, tag, {unit.pfd, unit.pid});
}

} // namespace

void BuildUnit100(objectdb::Store& store)
{
    DefineTagLabels(store, DrawUnit100(store));
}

void BuildSamplePlant(objectdb::Store& store)
{
    Unit100 unit = DrawUnit100(store);
    Builder build(store);
    BuildPumpSkidTemplate(build);
    LabelStreams(build, unit.pfdFrame, unit.streams, {unit.pfd, unit.pid});
    BuildUnit200(build);
    DefineTagLabels(store, unit);
}
