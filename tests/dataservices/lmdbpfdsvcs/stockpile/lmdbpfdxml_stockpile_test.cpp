// The objects of a view as the client receives them: what a simulation diagram maps each object
// to, the conversion symbol a class offers, a connection's ends and angles where it is drawn,
// objects that cannot be edited, the client ids a listing clears, and a failed listing.
#include <map>
#include <string>
#include <vector>
#include "stockpile/stockpilefixture.h"

namespace {

using objectdb::ObjectId;
using Fields = std::map<std::u16string, std::u16string>;

// The standard library has no conversion from a number to UTF-16 text, so the digits are made as
// narrow text and widened one by one. Digits and a minus sign are ASCII, so each char is one
// UTF-16 unit: -4 becomes u"-4".
std::u16string Decimal(LONG value)
{
    std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// Builds a diagram and its drawn items in the store, then reads the listing back as a map of
// fields for each object. Call Diagram before DrawnItem, because items are drawn on the frame that
// the latest Diagram call left in schematic.
class ObjectViewsTest : public StockpileTest {
protected:
    /// A diagram of the class with a current frame; its name is its DocumentName.
    ObjectId Diagram(const char16_t* cls, const char16_t* name)
    {
        objectdb::Builder build = Build();
        ObjectId diagram = build.Create(cls);
        build.Name(diagram, name).SetText(diagram, u"DocumentName", name);
        // Replaces the fixture's frame, so whatever is drawn after this call lands on the new
        // diagram and no longer on an earlier one.
        schematic = build.Create(u"Schematic");
        build.SetObject(diagram, u"CurrentSchematic", schematic);
        return diagram;
    }
    /// A plant item drawn on the frame, with a client id.
    ObjectId DrawnItem(const char16_t* cls, const char16_t* name)
    {
        objectdb::Builder build = Build();
        ObjectId item = build.Create(cls);
        build.Name(item, name).SetText(item, u"ClientId", u"c-" + std::u16string(name));
        // The frame holds a symbol and the symbol points at the item through Represents; the item
        // itself is not placed in the frame. One item can therefore be drawn on several diagrams.
        build.SetObject(build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol"), u"Represents", item);
        return item;
    }
    /// A plant item with a DefaultSymbol (none for an empty text), drawn nowhere.
    ObjectId MappedItem(const char16_t* symbol)
    {
        objectdb::Builder build = Build();
        ObjectId item = build.Create(u"PlantItem");
        // An empty text leaves the attribute unset instead of storing an empty value.
        if (*symbol) build.SetText(item, u"DefaultSymbol", symbol);
        return item;
    }
    // Writes the reference at position 1 of the item's list, the one the tests treat as its first.
    // The text is stored unchecked, so a row can also hold something that is no reference.
    void MapTo(ObjectId item, const std::u16string& reference)
    {
        Build().Set(item, u"MappingReferences", CComVariant(reference.c_str()), 1);
    }
    /// SymbolForDiagramConversion of a class, answering value (or failing with hr).
    void ConversionMethod(const char16_t* cls, const VARIANT& value, HRESULT hr = S_OK)
    {
        // The lambda stays registered after this call returns, while value may be a temporary of
        // the caller, so it captures a copy of its own.
        CComVariant answer(value);
        host->Library().RegisterMethod(cls, u"SymbolForDiagramConversion",
                                       [answer, hr](LMObject*, SAFEARRAY*, VARIANT* result) {
                                           // A failing method leaves result untouched and hands
                                           // back just the code.
                                           if (FAILED(hr)) return hr;
                                           return VariantCopy(result, &answer);
                                       });
    }
    // The diagram is chosen by its id in FilterName, while name is the view asked for; the two are
    // separate so that a test can ask for "Pipes" or a differently spelled name on the same
    // diagram. The name goes into the attribute unescaped, so it must hold no XML special
    // characters.
    lmhost::CallResult ListDiagram(ObjectId diagram, const std::u16string& name)
    {
        return host->Call(u"RadAzuStockpile::ListObjects", u"<View Name=\"" + name + u"\" FilterName=\"" +
                                                                 Decimal(static_cast<LONG>(diagram)) +
                                                                 u"\" Parent=\"By Diagram\"/>");
    }
    /// Each leaf's fields (but Name, Type and DefaultSymbol), by its ServerReference.
    static std::map<std::u16string, Fields> Leaves(const lmhost::CallResult& r)
    {
        std::map<std::u16string, Fields> leaves;
        ParsedXml answer(r.document);
        for (auto& leaf : answer.Select(u"/Response/View/PresentedObjectReference")) {
            Fields fields;
            // An attribute with an empty value still gets an entry, so the comparisons tell an
            // empty Connections from one that is absent.
            for (const std::u16string& name : ParsedXml::AttrNames(leaf))
                if (name != u"Name" && name != u"Type" && name != u"DefaultSymbol" && name != u"ServerReference")
                    fields[name] = ParsedXml::AttrOf(leaf, name);
            // Leaves that share a ServerReference would overwrite each other, the last one
            // winning.
            leaves[ParsedXml::AttrOf(leaf, u"ServerReference")] = fields;
        }
        return leaves;
    }
    std::u16string ClientId(ObjectId id)
    {
        CComBSTR text;
        // A null text reads as empty, so a cleared client id compares equal to u"".
        GetNamedAttributeXMLText(Obj(id).Get(), u"ClientId", LM_CASE_BASE, text);
        return text.IsNull() ? u"" : std::u16string(text.View());
    }

    // Frame of the latest Diagram call; 0 until there is one.
    ObjectId schematic = 0;
};

// The reference and the symbol are settled separately. Row 1 refers to an item without a symbol,
// so it keeps that item's id but takes Converted.sym from the class method; row 2 does the same
// for 99999, which names no object. Without a readable Id there is no MapReference, and a class
// without a method, or with one that answers a number, gives no MapSymbol.
TEST_F(ObjectViewsTest, ASimulationDiagramMapsEachObjectByItsFirstReferenceElseByItsClassMethod)
{
    ObjectId sim = Diagram(u"Sim", u"SIM-1");
    ObjectId withSymbol = MappedItem(u"Mapped.sym"), withoutSymbol = MappedItem(u"");
    ConversionMethod(u"Pump", CComVariant(u"Converted.sym"));
    ConversionMethod(u"HeatTransferEquipment", CComVariant(5)); // not text: no symbol
    struct Row {
        const char16_t* cls;
        std::u16string reference; // first mapping reference; empty for none
        Fields simulation;        // the fields on the Sim diagram
    } rows[] = {
        {u"Pump", u"<Ref Id=\"" + Decimal(withSymbol) + u"\"/>",
         {{u"MapReference", Decimal(withSymbol)}, {u"MapSymbol", u"Mapped.sym"}}},
        {u"Pump", u"<Ref Id=\"" + Decimal(withoutSymbol) + u"\"/>",
         {{u"MapReference", Decimal(withoutSymbol)}, {u"MapSymbol", u"Converted.sym"}}},
        {u"Pump", u"<Ref Id=\"99999\"/>", {{u"MapReference", u"99999"}, {u"MapSymbol", u"Converted.sym"}}},
        {u"Pump", u"not a reference", {{u"MapSymbol", u"Converted.sym"}}},
        {u"Pump", u"<Ref Code=\"7\"/>", {{u"MapSymbol", u"Converted.sym"}}},
        {u"Pump", u"", {{u"MapSymbol", u"Converted.sym"}}},
        {u"ProcessVessel", u"", {}},
        {u"HeatTransferEquipment", u"", {}},
    };
    // Runs parallel to rows: items[i] is the object made from rows[i].
    std::vector<ObjectId> items;
    for (const Row& row : rows) {
        items.push_back(DrawnItem(row.cls, u"item"));
        if (!row.reference.empty()) MapTo(items.back(), row.reference);
    }
    // The view's DiagramClass then shows this text; the second diagram below has no template and
    // shows its class name instead.
    Build().SetText(sim, u"DrawingTemplate", u"Simulation template");
    lmhost::CallResult onSim = ListDiagram(sim, u"SIM-1");
    ASSERT_EQ(onSim.hr, S_OK) << ToUtf8(onSim.errorDescription);
    EXPECT_EQ(ParsedXml(onSim.document).Attr(u"/Response/View", u"DiagramClass"), u"Simulation template");
    std::map<std::u16string, Fields> leaves = Leaves(onSim);
    for (size_t i = 0; i < std::size(rows); ++i) {
        Fields expected = rows[i].simulation;
        // No connection joins these items, yet the field is expected, empty. It also keeps each
        // expected map from being empty, so a leaf missing from the answer fails the comparison.
        expected[u"Connections"] = u"";
        EXPECT_EQ(leaves[Decimal(items[i])], expected) << "row " << i;
    }

    // The same objects on a diagram of another class: the method alone.
    ObjectId pfd = Diagram(u"Diagram", u"PFD-1");
    // Diagram has just replaced schematic, so this gives each item a second symbol, on the new
    // frame.
    for (ObjectId item : items)
        Build().SetObject(Build().CreateIn(schematic, u"DrawnElements", u"ObjectSymbol"), u"Represents", item);
    lmhost::CallResult onPfd = ListDiagram(pfd, u"PFD-1");
    EXPECT_EQ(ParsedXml(onPfd.document).Attr(u"/Response/View", u"DiagramClass"), u"Diagram");
    leaves = Leaves(onPfd);
    // Item 0 still refers to an object with Mapped.sym, but here it has no MapReference and takes
    // its class's symbol.
    EXPECT_EQ(leaves[Decimal(items[0])], (Fields{{u"MapSymbol", u"Converted.sym"}, {u"Connections", u""}}));
    EXPECT_EQ(leaves[Decimal(items[6])], (Fields{{u"Connections", u""}}));
}

// The connector's angles count when the view's name equals the diagram's name exactly. "pfd-1"
// differs in case alone and already gets the angles of an undrawn connection, just as "Other"
// does.
TEST_F(ObjectViewsTest, AConnectionDrawnOnTheViewsDiagramTakesTheAnglesOfItsConnectorsEnds)
{
    ObjectId diagram = Diagram(u"Diagram", u"PFD-1");
    ObjectId pump = DrawnItem(u"Pump", u"P-1"), vessel = DrawnItem(u"ProcessVessel", u"V-1");
    objectdb::Builder build = Build();
    ObjectId connection = build.Create(u"PFDConnection");
    const std::pair<const char16_t*, ObjectId> ends[] = {{u"StartLink", pump}, {u"EndLink", vessel}};
    // Each end is a ConnectionLink created inside the connection, and the link's Item names the
    // plant item joined there.
    for (const auto& [end, item] : ends)
        build.SetObject(build.CreateIn(connection, end, u"ConnectionLink"), u"Item", item);
    ObjectId connector = build.CreateIn(schematic, u"DrawnElements", u"Connector");
    ObjectId start = build.Create(u"ConnectorFeature");
    build.SetObject(connector, u"Represents", connection).SetObject(connector, u"Start", start);
    build.Set(start, u"ConnectAngle", CComVariant(1.5)); // no End feature: 0 there

    const Fields drawn = {{u"StartLink", Decimal(pump)}, {u"StartAngle", u"1.5"}, {u"StartPosition", u""},
                          {u"EndLink", Decimal(vessel)}, {u"EndAngle", u"0"},     {u"EndPosition", u""}};
    Fields undrawn = drawn;
    undrawn[u"StartAngle"] = u"0";
    // Undrawn ends get fixed angles, 0 at the start and pi at the end, written with seven
    // decimals.
    undrawn[u"EndAngle"] = u"3.1415927";
    const std::pair<const char16_t*, Fields> views[] = {{u"PFD-1", drawn}, {u"pfd-1", undrawn}, {u"Other", undrawn}};
    for (const auto& [name, expected] : views) {
        std::map<std::u16string, Fields> leaves = Leaves(ListDiagram(diagram, name));
        // Narrows the first five characters for the failure message, so a name added to views
        // needs at least five.
        EXPECT_EQ(leaves[Decimal(connection)], expected) << std::string(name, name + 5);
        // Each id in Connections is followed by a space, so a single connection still leaves one
        // at the end.
        EXPECT_EQ(leaves[Decimal(pump)][u"Connections"], Decimal(connection) + u" ");
    }
}

// The path runs from the connection to its own system, through that system's first reference to
// the target system, and on to the target's part, whose id and DefaultSymbol are answered. Unlike
// a plant item, a connection gets its MapReference on a diagram of class Diagram too.
TEST_F(ObjectViewsTest, AConnectionMapsToTheFirstPartOfThePipingSystemItsOwnSystemMapsTo)
{
    ObjectId diagram = Diagram(u"Diagram", u"PFD-1");
    objectdb::Builder build = Build();
    ObjectId target = build.Create(u"PfdPipingSystem"), part = build.Create(u"PFDConnection");
    build.SetText(part, u"DefaultSymbol", u"Part.sym").SetObject(part, u"PipingSystem", target);
    ObjectId pump = build.Create(u"Pump");
    const std::pair<std::u16string, Fields> rows[] = {
        {u"<Ref Id=\"" + Decimal(target) + u"\"/>", {{u"MapReference", Decimal(part)}, {u"MapSymbol", u"Part.sym"}}},
        {u"<Ref Id=\"99999\"/>", {}}, // names nothing
        {u"<Ref Id=\"-4\"/>", {}},
        {u"<Ref Id=\"" + Decimal(pump) + u"\"/>", {}}, // no piping system
        {u"not a reference", {}},
    };
    std::vector<ObjectId> connections;
    for (const auto& [reference, fields] : rows) {
        // A system for each connection keeps the rows apart, since the reference belongs to the
        // system and not to the connection.
        ObjectId system = build.Create(u"PfdPipingSystem");
        build.Set(system, u"MappingReferences", CComVariant(reference.c_str()), 1);
        ObjectId connection = build.Create(u"PFDConnection");
        build.SetObject(connection, u"PipingSystem", system);
        build.SetObject(build.CreateIn(schematic, u"DrawnElements", u"Connector"), u"Represents", connection);
        connections.push_back(connection);
    }
    lmhost::CallResult r = ListDiagram(diagram, u"PFD-1");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    std::map<std::u16string, Fields> leaves = Leaves(r);
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(leaves[Decimal(connections[i])], rows[i].second) << ToUtf8(rows[i].first);
}

TEST_F(ObjectViewsTest, ListingLeavesOutWhatCannotBeEditedAndClearsClientIdsUnlessThePipesAreListed)
{
    ObjectId diagram = Diagram(u"PPID", u"PID-1");
    ObjectId pump = DrawnItem(u"Pump", u"P-1"), locked = DrawnItem(u"Pump", u"P-2");
    host->Database().GetStore().Find(locked)->editable = false;
    objectdb::Builder build = Build();
    ObjectId pipe = build.Create(u"Pipe");
    build.SetText(pipe, u"ClientId", u"c-pipe");
    build.SetObject(build.CreateIn(pipe, u"Segments", u"BasicPipeSegment"), u"PipeReference", pipe);
    ObjectId nozzle = DrawnItem(u"Nozzle", u"N1");
    // The pipe has no symbol of its own; the nozzle drawn on the frame is what brings it into the
    // listing.
    build.Add(pipe, u"Terminators", nozzle);

    // This listing must come first: the one under the diagram's name clears the pump's client id,
    // and the check that "Pipes" keeps it would then fail.
    lmhost::CallResult pipes = ListDiagram(diagram, u"Pipes");
    ASSERT_EQ(pipes.hr, S_OK) << ToUtf8(pipes.errorDescription);
    std::map<std::u16string, Fields> leaves = Leaves(pipes);
    EXPECT_EQ(leaves.count(Decimal(locked)), 0u);
    EXPECT_EQ(leaves.count(Decimal(pipe)), 1u) << "shown by its one terminator";
    EXPECT_EQ(ClientId(pump) + u"|" + ClientId(pipe), u"c-P-1|c-pipe");

    ASSERT_EQ(ListDiagram(diagram, u"PID-1").hr, S_OK);
    // The pump was listed and lost its id. The locked pump was left out and keeps its id, and so
    // does the pipe.
    EXPECT_EQ(ClientId(pump) + u"|" + ClientId(pipe) + u"|" + ClientId(locked), u"|c-pipe|c-P-2");
}

// The pump comes before the failing vessel, so clearing ids while the listing is still being built
// would already have lost the pump's. Its id surviving shows that nothing is cleared until the
// listing has succeeded.
TEST_F(ObjectViewsTest, AListingThatFailsLeavesEveryClientIdAsItWas)
{
    ObjectId diagram = Diagram(u"Diagram", u"PFD-1");
    ObjectId pump = DrawnItem(u"Pump", u"P-1");
    DrawnItem(u"ProcessVessel", u"V-1"); // listed after the pump, and its class's method fails
    ConversionMethod(u"ProcessVessel", CComVariant(), E_ACCESSDENIED);

    lmhost::CallResult r = ListDiagram(diagram, u"PFD-1");
    // The class method's own code reaches the caller unchanged.
    EXPECT_EQ(r.hr, E_ACCESSDENIED);
    EXPECT_EQ(ClientId(pump), u"c-P-1");
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Error).size(), 1u);
}

} // namespace
