/*
 * Builds synthetic plants of a chosen size in two independent ways: as objects in a store, which
 * can then be saved to a file, and as XML text for an import. On the store side a Generator walks
 * item numbers from 0, takes each item's kind from a repeating block of 20 and its place from a
 * grid, and remembers the latest symbols so that connectors and tags can attach to them. The order
 * of drawing therefore matters: symbols must come before whatever refers to them. The XML side
 * keeps no state between blocks, since each block of 20 items refers only to ids made from its own
 * number. Nothing here is random, so equal arguments give equal content.
 */
#include "plantgen.h"

#include <memory>
#include <string>
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/plantfile.h"

namespace plantgen {

namespace {

using objectdb::Builder;
using objectdb::ObjectId;

constexpr LONG kDesign = 1;
constexpr double kPi = 3.1415927; ///< the plant-information import's half turn
constexpr int kItemsPerCall = 1000; // a host call of its own per thousand items, as an editor would

/// A length of the diagram, in metres, from whole (or tenths of) millimetres: the nearest double
/// to the decimal, where sums of metres would leave binary rounding (0.06 + 0.01 is
/// 0.06999999999999999).
double M(double millimetres)
{
    return millimetres / 1000.0;
}

/// The kind of each item in a block of 20, in drawing order: a connector joins the last two
/// symbols, a tag labels the last symbol.
enum class Kind { Symbol, Connector, Tag, Note, Text, Primitive };
// The order is a precondition of the drawing code: the block opens with two symbols, so the first
// connector has both ends and the first tag has an owner. A connector with no new symbol before it
// repeats the last pair: items 15 and 17 both join the symbols of items 12 and 14.
constexpr Kind kBlock[20] = {
    Kind::Symbol, Kind::Symbol, Kind::Connector, Kind::Tag,  Kind::Symbol,    Kind::Symbol, Kind::Connector,
    Kind::Tag,    Kind::Symbol, Kind::Symbol,    Kind::Connector, Kind::Tag,  Kind::Symbol, Kind::Connector,
    Kind::Symbol, Kind::Connector, Kind::Text,   Kind::Connector, Kind::Primitive, Kind::Note,
};

struct Equipment {
    const char16_t* cls;
    const char16_t* prefix;
    const char16_t* symbol;
};
// Symbols take these rows in turn, by symbol count modulo 5. As a block has 8 symbols, the second
// block starts at row 3 (8 % 5), so the mix shifts from block to block. A row added here needs the
// divisor in DrawSymbol changed too.
const Equipment kEquipment[] = {
    {u"ProcessVessel", u"V-", u"Equipment\\Vessels\\Vertical Drum.sym"},
    {u"Pump", u"P-", u"Equipment\\Pumps\\Centrifugal Pump.sym"},
    {u"HeatTransferEquipment", u"E-", u"Equipment\\Exchangers\\Shell and Tube.sym"},
    {u"Instrument", u"FI-", u"Instruments\\Flow Indicator.sym"},
    {u"MechanicalEquipment", u"M-", u"Equipment\\Mechanical\\Agitator.sym"},
};

// Widening char by char loses nothing because to_string gives only ASCII digits and a minus sign:
// V- and 1000 become V-1000.
std::u16string Number(const char16_t* prefix, LONG n)
{
    std::string digits = std::to_string(n);
    return prefix + std::u16string(digits.begin(), digits.end());
}

// Good for one Run: the counters in plant_ and the last-symbol fields start at zero and are not
// reset. The counters double as sequence numbers, so the Draw methods read them for tags, classes
// and variants before raising them.
class Generator {
public:
    Generator(objectdb::Store& store, TagFields fields) : store_(store), build_(store), fields_(fields) {}

    // Sets up the document set, diagram and frame first, because the Draw methods hang their
    // objects on frame_. With zero items these still exist and the loop is skipped.
    Plant Run(LONG items)
    {
        // kDesign is the same index that later goes with the case-dependent texts and becomes the
        // diagram's DefaultCase, so the name, the values and the default all meet in case 1.
        store_.CaseNames()[kDesign] = u"Design";
        plant_.documentSet = build_.Create(u"DocumentSet");
        build_.Name(plant_.documentSet, u"Area 200").SetText(plant_.documentSet, u"DocumentSetName", u"Area 200");
        plant_.diagram = build_.CreateIn(plant_.documentSet, u"SharedDocuments", u"PPID");
        build_.Name(plant_.diagram, u"PID-200")
            .SetText(plant_.diagram, u"DocumentName", u"PID-200")
            .Set(plant_.diagram, u"DefaultCase", CComVariant(kDesign));
        frame_ = plant_.schematic = build_.Create(u"Schematic");
        build_.SetObject(plant_.diagram, u"CurrentSchematic", frame_); // the frame lists it in its Documents
        build_.SetText(frame_, u"SheetSize", u"A0")
            .Set(frame_, u"SheetHeight", CComVariant(0.841))
            .Set(frame_, u"SheetWidth", CComVariant(1.189));
        std::unique_ptr<objectdb::Store::HostCall> call;
        for (LONG i = 0; i < items; ++i) {
            if (i % kItemsPerCall == 0) {
                // Ends the running call before the next begins. Assignment alone would construct
                // the new HostCall while the old one was still alive, and the two would overlap.
                call.reset();
                call = std::make_unique<objectdb::Store::HostCall>(store_);
            }
            Draw(kBlock[i % 20], i);
        }
        // Closes the last, possibly partial, batch; with zero items the pointer is null and this
        // does nothing.
        call.reset();
        plant_.drawnItems = items;
        // Tags are the only kind left out: 20 items hold 3 tags, so 17 are listed.
        plant_.listedItems = items - plant_.tags;
        return plant_;
    }

private:
    /// Where item i lies, in millimetres: a grid of cells 40 wide and 30 high, 50 to a row. The
    /// store gets metres (M): cells 0.04 m wide and 0.03 m high.
    double X(LONG i) const { return 20.0 + 40.0 * static_cast<double>(i % 50); }
    // The division is done in whole numbers before the cast, which keeps a row level. Item 123 is
    // in column 23 of row 2: X is 20 + 40 * 23 = 940 and Y is 20 + 30 * 2 = 80.
    double Y(LONG i) const { return 20.0 + 30.0 * static_cast<double>(i / 50); }

    // DrawTag alone gets no item number, since it is placed from the last symbol. The tag still
    // uses up its number, so its grid cell stays empty.
    void Draw(Kind kind, LONG i)
    {
        switch (kind) {
        case Kind::Symbol: DrawSymbol(i); break;
        case Kind::Connector: DrawConnector(i); break;
        case Kind::Tag: DrawTag(); break;
        case Kind::Note: DrawNote(i); break;
        case Kind::Text: DrawText(i); break;
        case Kind::Primitive: DrawPrimitive(i); break;
        }
    }

    // Creates the plant item first and then the symbol that points to it through Represents, and
    // leaves both behind for the connectors and tags that follow.
    void DrawSymbol(LONG i)
    {
        const Equipment& eq = kEquipment[plant_.symbols % 5];
        ObjectId item = build_.Create(eq.cls);
        // The running count makes the number unique across classes: the first symbols are V-1000,
        // P-1001, E-1002, and the sixth, back at the first row, is V-1005.
        std::u16string tag = Number(eq.prefix, 1000 + plant_.symbols);
        build_.Name(item, tag).SetText(item, u"ItemNumber", tag).SetText(item, u"DefaultSymbol", eq.symbol, kDesign);
        ObjectId symbol = build_.CreateIn(frame_, u"DrawnElements", u"ObjectSymbol");
        // Rotation and Reflection cycle with different periods, 4 and 7, so their combinations
        // vary: symbol 5 is turned by 90 degrees (5 % 4 = 1) and not mirrored, symbol 7 is turned
        // by 270 and mirrored.
        build_.SetObject(symbol, u"Represents", item)
            .SetText(symbol, u"Display", eq.symbol, kDesign)
            .Set(symbol, u"X", CComVariant(M(X(i))))
            .Set(symbol, u"Y", CComVariant(M(Y(i))))
            .Set(symbol, u"Scale", CComVariant(1.0))
            // Quarter turns in radians, in the import's own form (degrees * pi / 180).
            .Set(symbol, u"Rotation", CComVariant(plant_.symbols % 4 * 90.0 * kPi / 180.0))
            .SetText(symbol, u"Reflection", plant_.symbols % 7 == 0 ? u"True" : u"False");
        // Names and values are paired by position and stored under the same index, counted from 1,
        // so both arrays must keep the same order and length. Symbol 13 gets a width of 15.5 mm
        // (12.5 + 3) and 3 nozzles (2 + 1).
        const char16_t* names[] = {u"Width", u"Height", u"NozzleCount"};
        const double values[] = {M(12.5 + plant_.symbols % 10), M(20.0), static_cast<double>(2 + plant_.symbols % 3)};
        for (LONG p = 0; p < 3; ++p) {
            build_.Set(symbol, u"ParameterName", CComVariant(names[p]), p + 1)
                .Set(symbol, u"ParameterValue", CComVariant(values[p]), p + 1);
        }
        // last_ has to move to previous_ before it is overwritten, or both ends of the next
        // connector would land on the same symbol.
        previous_ = last_;
        last_ = symbol;
        lastX_ = M(X(i));
        lastY_ = M(Y(i));
        lastItem_ = item;
        lastTag_ = tag;
        // Raised last, because everything above uses the count as this symbol's number from 0.
        ++plant_.symbols;
    }

    void DrawConnector(LONG i)
    {
        ObjectId connection = 0;
        // Even connectors are piping, odd ones are streams. Connectors 0, 2 and 4 share the pipe
        // made at 0, numbered 200-P-0-4"; connector 6 starts 200-P-1-4". pipe_ keeps the current
        // pipe between calls, and connector 0 always sets it before it is used.
        if (plant_.connectors % 2 == 0) {
            // Piping: a pipe carries three connectors' segments.
            if (plant_.connectors % 6 == 0) {
                pipe_ = build_.Create(u"Pipe");
                std::u16string number = Number(u"200-P-", plant_.connectors / 6) + u"-4\"";
                build_.Name(pipe_, number).SetText(pipe_, u"ItemNumber", number);
            }
            ObjectId segment = build_.Create(u"BasicPipeSegment");
            build_.SetObject(segment, u"PipeReference", pipe_);
            connection = build_.Create(u"BasicPPIDConnection");
            build_.SetObject(connection, u"PipeSegments", segment);
        } else {
            connection = build_.Create(u"MaterialPfdConnection");
            // Only odd connectors get here, so the streams are S-1, S-3, S-5 and so on.
            std::u16string stream = Number(u"S-", plant_.connectors);
            build_.Name(connection, stream).SetText(connection, u"ItemNumber", stream);
        }
        ObjectId connector = build_.CreateIn(frame_, u"DrawnElements", u"Connector");
        build_.SetObject(connector, u"Represents", connection).SetText(connector, u"Direction", u"Out", kDesign);
        // The older symbol is the start and the newer one the end. An id of 0 means no symbol, and
        // such an end would get a position but no link or angle.
        const std::pair<const char16_t*, ObjectId> ends[] = {{u"Start", previous_}, {u"End", last_}};
        double x = X(i), y = Y(i);
        for (const auto& [attribute, symbol] : ends) {
            ObjectId feature = build_.CreateIn(connector, attribute, u"ConnectorFeature");
            build_.Set(feature, u"X", CComVariant(M(x))).Set(feature, u"Y", CComVariant(M(y)));
            // At right angles to its symbol, in the import's radians.
            if (symbol) build_.SetObject(feature, u"ObjectSymbol", symbol).Set(feature, u"ConnectAngle", CComVariant(kPi / 2));
            // The end feature lies 35 mm to the right of the start, in the connector's own cell.
            // Neither position is taken from the symbols; the link to them is by reference only.
            x += 35.0;
        }
        // Even connectors have 2 bends and odd ones 3, indexed from 1, zigzagging 5 mm up and
        // back. Item 6 is connector 1 with X 260 and Y 20, so its bends are at (270, 25), (280,
        // 20) and (290, 25).
        const LONG bends = 2 + plant_.connectors % 2;
        for (LONG b = 1; b <= bends; ++b) {
            build_.Set(connector, u"ConnectorPointX", CComVariant(M(X(i) + 10.0 * b)), b)
                .Set(connector, u"ConnectorPointY", CComVariant(M(Y(i) + 5.0 * (b % 2))), b)
                .Set(connector, u"ConnectorPointStatus", CComVariant(LONG{1}), b);
        }
        ++plant_.connectors;
    }

    /// A tag owned by the last symbol and listed in the frame, 8 mm under it, placed as an import
    /// places one: its X, Y the offset from the symbol, its attach point the symbol's place.
    void DrawTag()
    {
        // The label goes into two lists, the symbol's LabelSymbols by creation and the frame's
        // DrawnElements by the Add that follows. last_ must already be set, which the block order
        // sees to.
        ObjectId label = build_.CreateIn(last_, u"LabelSymbols", u"LabelSymbol");
        build_.Add(frame_, u"DrawnElements", label);
        build_.SetText(label, u"Display", u"Labels\\Equipment Tag.sym", kDesign)
            .Set(label, u"X", CComVariant(0.0))
            .Set(label, u"Y", CComVariant(M(-8.0)))
            .Set(label, u"Scale", CComVariant(1.0))
            .Set(label, u"AttachX", CComVariant(lastX_))
            .Set(label, u"AttachY", CComVariant(lastY_));
        // Counted before the early return, so plants with and without label definitions report the
        // same totals.
        ++plant_.tags;
        if (fields_ == TagFields::Without) return;
        // Its definition on this diagram: the "Equipment Tag" template's one field, the item's
        // number, bound to the item and stored as last written.
        ObjectId definition = build_.CreateIn(label, u"Labels", u"Label");
        // The field text is XML put together by hand. It needs no escaping because lastTag_ is
        // only a fixed prefix and digits; the first tag, drawn after two symbols, carries
        // Value="P-1001".
        build_.SetText(definition, u"TemplateId", u"Equipment Tag")
            .Set(definition, u"DiagramId", CComVariant(static_cast<LONG>(plant_.diagram)))
            .Set(definition, u"Cases", CComVariant(kDesign), 1)
            .Add(definition, u"NodeObjects", lastItem_)
            .Set(definition, u"NodeIndices", CComVariant(LONG{1}), 1)
            .SetText(definition, u"UnitSet", u"SI")
            .Set(definition, u"Fields", CComVariant((u"<String FieldId=\"1\" Value=\"" + lastTag_ + u"\"/>").c_str()), 1);
    }

    // A note has no owning symbol, so its X and Y are its own place on the sheet, not an offset as
    // for a tag.
    void DrawNote(LONG i)
    {
        ObjectId note = build_.CreateIn(frame_, u"DrawnElements", u"LabelSymbol");
        build_.SetText(note, u"Display", u"Labels\\Note.sym", kDesign)
            .Set(note, u"X", CComVariant(M(X(i))))
            .Set(note, u"Y", CComVariant(M(Y(i))))
            .Set(note, u"Scale", CComVariant(1.0));
        ++plant_.notes;
    }

    void DrawText(LONG i)
    {
        ObjectId text = build_.CreateIn(frame_, u"DrawnElements", u"Text");
        build_.SetText(text, u"String", Number(u"Note ", plant_.texts) + u": keep clear for maintenance", kDesign)
            .Set(text, u"X", CComVariant(M(X(i))))
            .Set(text, u"Y", CComVariant(M(Y(i))))
            .Set(text, u"Width", CComVariant(M(60.0)))
            .Set(text, u"Height", CComVariant(M(12.0)))
            .SetText(text, u"Font", u"Arial")
            .Set(text, u"FontSize", CComVariant(M(2.5)));
        ++plant_.texts;
    }

    /// A line, circle or rectangle; every fifth is a markup line in the frame's MarkUp.
    void DrawPrimitive(LONG i)
    {
        // Counts markup as well, so the cycle moves on after a markup line; with primitives alone
        // n would stay at 4 and every later one would be markup. The sequence runs line, circle,
        // rectangle, line, markup, rectangle.
        const LONG n = plant_.primitives + plant_.markup;
        const double x = X(i), y = Y(i);
        if (n % 5 == 4) {
            ObjectId line = build_.Create(u"Line");
            build_.Set(line, u"MarkUp", CComVariant(true)).Set(line, u"Colour", CComVariant(LONG{255}));
            build_.Set(line, u"StartX", CComVariant(M(x))).Set(line, u"StartY", CComVariant(M(y)))
                .Set(line, u"FinishX", CComVariant(M(x + 30.0))).Set(line, u"FinishY", CComVariant(M(y)));
            // The line was created without a parent and joins MarkUp only, so it does not appear
            // among the frame's DrawnElements.
            build_.Add(frame_, u"MarkUp", line);
            ++plant_.markup;
            return;
        }
        // The class order must match the cases of the switch below, since both use n % 3 and each
        // case sets the attributes of its own shape.
        const char16_t* classes[] = {u"Line", u"Circle", u"Rectangle"};
        ObjectId shape = build_.CreateIn(frame_, u"DrawnElements", classes[n % 3]);
        build_.Set(shape, u"Colour", CComVariant(LONG{0}));
        switch (n % 3) {
        case 0:
            build_.Set(shape, u"StartX", CComVariant(M(x))).Set(shape, u"StartY", CComVariant(M(y)))
                .Set(shape, u"FinishX", CComVariant(M(x))).Set(shape, u"FinishY", CComVariant(M(y + 25.0)));
            break;
        case 1:
            build_.Set(shape, u"CentreX", CComVariant(M(x))).Set(shape, u"CentreY", CComVariant(M(y)))
                .Set(shape, u"Radius", CComVariant(M(6.0)));
            break;
        default:
            build_.Set(shape, u"X", CComVariant(M(x))).Set(shape, u"Y", CComVariant(M(y)))
                .Set(shape, u"Width", CComVariant(M(30.0))).Set(shape, u"Height", CComVariant(M(20.0)));
            break;
        }
        ++plant_.primitives;
    }

    objectdb::Store& store_;
    Builder build_;
    TagFields fields_;
    Plant plant_;
    ObjectId frame_ = 0;
    ObjectId last_ = 0;     ///< the last symbol drawn
    double lastX_ = 0.0, lastY_ = 0.0; ///< and its place
    ObjectId previous_ = 0; ///< the one before it
    ObjectId lastItem_ = 0; ///< the plant item the last symbol presents
    std::u16string lastTag_; ///< and its number
    ObjectId pipe_ = 0;
};

} // namespace

Plant Generate(objectdb::Store& store, LONG items, TagFields fields)
{
    // A negative count is treated as zero and gives an empty diagram.
    return Generator(store, fields).Run(items < 0 ? 0 : items);
}

// Builds in a default database that lives only for this call. plant is filled before saving, so it
// holds the counts even when the result is false.
bool WritePlantFile(const std::string& path, LONG items, Plant& plant, std::u16string& problem, TagFields fields)
{
    auto db = objectdb::Database::CreateDefault();
    plant = Generate(db->GetStore(), items, fields);
    return objectdb::PlantFile::SaveAll(path, db->GetStore(), problem);
}

namespace {

std::string Num(long n) { return std::to_string(n); }

/// A length of the document, in millimetres (the exchange format's unit; the import divides by
/// 1000, so a document's 40 is the plant's 0.04 m).
std::string Mm(long n) { return std::to_string(n); }

std::string Location(long x, long y)
{
    return "<Position><Location X=\"" + Mm(x) + "\" Y=\"" + Mm(y) + "\"/></Position>";
}

// Writes the points in the order given. An empty id leaves the ID attribute out altogether.
// Nothing is escaped, so element and id must already be fit for XML.
std::string Line(const char* element, const std::string& id, std::initializer_list<std::pair<long, long>> points)
{
    std::string text = std::string("<") + element + (id.empty() ? "" : " ID=\"" + id + "\"") + ">";
    for (const auto& [x, y] : points)
        text += "<Coordinate X=\"" + Mm(x) + "\" Y=\"" + Mm(y) + "\"/>";
    return text + "</" + element + ">";
}

} // namespace

std::string GenerateDocument(LONG items, LONG diagram, DocumentCounts* counts)
{
    DocumentCounts made;
    std::string drawing, root;
    // Whole blocks only; the remainder is made up with texts after the loop. 45 items give 2
    // blocks and 5 texts.
    const long blocks = items / 20;
    // Blocks on a grid of cells 40 mm wide and 30 mm high, 50 to a row: imported, 0.04 m and
    // 0.03 m, the cells of the plant plantgen draws.
    for (long b = 0; b < blocks; ++b) {
        // Block 57 is in column 7 of row 1, so x0 is 280 and y0 is 30. Here a cell holds a whole
        // block, not a single item, so everything in it is packed within the 40 by 30 mm.
        const long x0 = (b % 50) * 40, y0 = (b / 50) * 30;
        const std::string n = Num(b);
        std::string equipment[4];
        static const char* const kClasses[] = {"ProcessVessel", "Pump", "HeatTransferEquipment", "Pump"};
        static const char* const kSymbols[] = {"Equipment\\Vessels\\Vertical Drum.sym", "Equipment\\Pumps\\Centrifugal Pump.sym",
                                               "Equipment\\Exchangers\\Shell and Tube.sym",
                                               "Equipment\\Pumps\\Centrifugal Pump.sym"};
        // Fills equipment before the piping below names those ids in its Connection elements. The
        // four stand 8 mm apart, from x0 to x0 + 24, each followed by its label, which points back
        // through ItemID.
        for (int k = 0; k < 4; ++k) {
            equipment[k] = "E-" + n + "-" + Num(k);
            root += "<Equipment ID=\"" + equipment[k] + "\" ComponentClass=\"" + kClasses[k] + "\" TagName=\"T-" + n + "-" +
                    Num(k) + "\" SymbolFile=\"" + kSymbols[k] + "\">" + Location(x0 + k * 8, y0) +
                    "<Nozzle TagName=\"N1\"/><Nozzle TagName=\"N2\"/></Equipment>";
            root += "<Label ID=\"LB-" + n + "-" + Num(k) + "\">" + Location(x0 + k * 8 + 2, y0 + 3) +
                    "<Association ItemID=\"" + equipment[k] +
                    "\"/><GenericAttributes><GenericAttribute Name=\"LabelSymbol\" Value=\"Labels\\Equipment Tag.sym\"/>"
                    "<GenericAttribute Name=\"Template\" Value=\"Equipment Tag\"/></GenericAttributes></Label>";
        }
        // A line from the first item through a valve to the second, with a flow arrow; a line from
        // the third to the fourth.
        root += "<PipingNetworkSystem TagName=\"L-" + n + "-1\"><PipingNetworkSegment ID=\"S-" + n + "-1\"><Connection FromID=\"" +
                equipment[0] + "\" ToID=\"" + equipment[1] + "\"/><NominalDiameter Value=\"100\" Units=\"mm\"/>" +
                Line("CenterLine", "C-" + n + "-1", {{x0, y0}, {x0 + 4, y0}}) + "<PipingComponent ID=\"V-" + n +
                "\" ComponentClass=\"GateValve\" TagName=\"HV-" + n + "\" SymbolFile=\"Valves\\Gate Valve.sym\">" +
                Location(x0 + 4, y0) + "</PipingComponent>" +
                Line("CenterLine", "C-" + n + "-2", {{x0 + 4, y0}, {x0 + 8, y0}}) + "<PipeFlowArrow>" +
                Location(x0 + 6, y0) + "</PipeFlowArrow></PipingNetworkSegment></PipingNetworkSystem>";
        // With no valve to split it, this line has one CenterLine, where the first has two; that
        // makes the block's 3 connectors. In block 0 it runs (16, 0), (16, 5), (24, 5).
        root += "<PipingNetworkSystem TagName=\"L-" + n + "-2\"><PipingNetworkSegment ID=\"S-" + n + "-2\"><Connection FromID=\"" +
                equipment[2] + "\" ToID=\"" + equipment[3] + "\"/>" +
                Line("CenterLine", "C-" + n + "-3", {{x0 + 16, y0}, {x0 + 16, y0 + 5}, {x0 + 24, y0 + 5}}) +
                "</PipingNetworkSegment></PipingNetworkSystem>";
        // Two instruments of a loop joined by a dashed signal line.
        const std::string i1 = "I-" + n + "-1", i2 = "I-" + n + "-2";
        root += "<InstrumentLoop>";
        // The tag name is F before the id, so I-0-1 is tagged FI-0-1. The offsets 0 and 8 must
        // match the signal line's coordinates below.
        for (const auto& [id, x] : {std::pair<std::string, long>{i1, x0}, {i2, x0 + 8}})
            root += "<ProcessInstrument ID=\"" + id + "\" ComponentClass=\"Instrument\" TagName=\"F" + id +
                    "\" SymbolFile=\"Instruments\\Flow Indicator.sym\">" + Location(x, y0 + 10) + "</ProcessInstrument>";
        // Spelled out instead of calling Line, which can write only Coordinate children and has no
        // room for the Presentation element that makes it dashed.
        root += "<SignalLine><Connection FromID=\"" + i1 + "\" ToID=\"" + i2 +
                "\"/><CenterLine><Presentation LineType=\"Dashed\"/><Coordinate X=\"" + Mm(x0) + "\" Y=\"" + Mm(y0 + 10) +
                "\"/><Coordinate X=\"" + Mm(x0 + 8) + "\" Y=\"" + Mm(y0 + 10) + "\"/></CenterLine></SignalLine></InstrumentLoop>";
        drawing += "<Text String=\"Area " + n + "\" Width=\"6\" Height=\"0.8\">" + Location(x0 + 1, y0 + 20) + "</Text>";
        drawing += "<Text String=\"Note " + n + "\" Width=\"6\" Height=\"0.8\">" + Location(x0 + 1, y0 + 22) + "</Text>";
        drawing += Line("Line", "", {{x0, y0 + 25}, {x0 + 30, y0 + 25}});
        drawing += "<Circle Radius=\"1\">" + Location(x0 + 30, y0 + 20) + "</Circle>";
        // These must change together with the XML above. All but pipes count towards the items: 4
        // + 1 + 2 + 3 + 1 + 1 + 4 + 2 + 2 = 20.
        made.equipment += 4;
        made.valves += 1;
        made.instruments += 2;
        made.pipes += 2;
        made.connectors += 3;
        made.arrows += 1;
        made.signalLines += 1;
        made.labels += 4;
        made.texts += 2;
        made.primitives += 2;
    }
    // At most 19 texts, 4 mm apart in a row at Y -10, below the blocks, which start at 0. As 19 is
    // less than the 50 places of the row, no two share a place even when i % 50 wraps.
    for (long i = blocks * 20; i < items; ++i) {
        drawing += "<Text String=\"Text " + Num(i) + "\">" + Location((i % 50) * 4, -10) + "</Text>";
        made.texts += 1;
    }
    made.items = items;
    // The counts are optional; a null pointer just skips them.
    if (counts) *counts = made;
    return "<PlantModel ServerReference=\"" + Num(diagram) + "\"><PlantInformation Units=\"mm\"/><Drawing Name=\"PID-GEN\">" +
           drawing + "</Drawing>" + root + "</PlantModel>";
}

} // namespace plantgen
