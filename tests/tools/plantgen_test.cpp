// The generated plant: the proportions of its items, where each kind is kept, and that one N
// always gives the same plant.
#include <cstring>
#include <gtest/gtest.h>
#include "objectdb/database.h"
#include "plantgen.h"

namespace {

using objectdb::Store;

LONG ValueCount(Store& store, objectdb::ObjectId id, const char16_t* attribute)
{
    objectdb::ObjectRecord* o = store.Find(id);
    const objectdb::AttributeValues* values = o ? o->Values(o->cls->FindSlot(attribute)) : nullptr;
    return values ? static_cast<LONG>(values->base.size()) : 0;
}

const objectdb::Slot* First(Store& store, objectdb::ObjectId id, const char16_t* attribute)
{
    objectdb::ObjectRecord* o = store.Find(id);
    const objectdb::AttributeValues* values = o ? o->Values(o->cls->FindSlot(attribute)) : nullptr;
    return values && !values->base.empty() ? &values->base[0] : nullptr;
}

std::u16string Text(Store& store, objectdb::ObjectId id, const char16_t* attribute)
{
    const objectdb::Slot* s = First(store, id, attribute);
    return s && s->value.vt == VT_BSTR ? std::u16string(s->value.bstrVal) : std::u16string();
}

LONG Integer(Store& store, objectdb::ObjectId id, const char16_t* attribute)
{
    const objectdb::Slot* s = First(store, id, attribute);
    return s && s->value.vt == VT_I4 ? s->value.lVal : 0;
}

double Real(Store& store, objectdb::ObjectId id, const char16_t* attribute)
{
    const objectdb::Slot* s = First(store, id, attribute);
    return s && s->value.vt == VT_R8 ? s->value.dblVal : -1.0;
}

/// The ids of the objects a list attribute holds, in order.
std::vector<objectdb::ObjectId> Listed(Store& store, objectdb::ObjectId id, const char16_t* attribute)
{
    std::vector<objectdb::ObjectId> ids;
    objectdb::ObjectRecord* o = store.Find(id);
    if (const objectdb::AttributeValues* values = o->Values(o->cls->FindSlot(attribute)))
        for (const objectdb::Slot& slot : values->base) ids.push_back(slot.object);
    return ids;
}

TEST(PlantGen, ThousandItemsInTheProportionsOfASheet)
{
    auto db = objectdb::Database::CreateDefault();
    Store& store = db->GetStore();
    plantgen::Plant p = plantgen::Generate(store, 1000);
    EXPECT_EQ(p.drawnItems, 1000);
    EXPECT_EQ(p.symbols, 400);
    EXPECT_EQ(p.connectors, 300);
    EXPECT_EQ(p.tags + p.notes, 200);
    EXPECT_EQ(p.tags, 150);
    EXPECT_EQ(p.texts + p.primitives + p.markup, 100);
    EXPECT_EQ(p.markup, 10);
    EXPECT_EQ(p.listedItems, 850);
    // Markup lies in the frame's MarkUp; every other item in its DrawnElements.
    EXPECT_EQ(ValueCount(store, p.schematic, u"DrawnElements"), 990);
    EXPECT_EQ(ValueCount(store, p.schematic, u"MarkUp"), 10);

    LONG owned = 0, connectorsWithTwoEnds = 0;
    for (objectdb::ObjectId id : Listed(store, p.schematic, u"DrawnElements")) {
        objectdb::ObjectRecord* o = store.Find(id);
        ASSERT_NE(o, nullptr);
        const std::u16string& cls = o->cls->name;
        // A tag is owned by its symbol (and labels it); a note by the frame.
        if (cls == u"LabelSymbol" && store.Find(o->owner)->cls->name == u"ObjectSymbol") {
            EXPECT_EQ(Listed(store, id, u"LabelledObject"), std::vector<objectdb::ObjectId>{o->owner});
            // Placed as an import places a symbol's label: 8 mm under the symbol, attached at it.
            EXPECT_EQ(Real(store, id, u"X"), 0.0);
            EXPECT_EQ(Real(store, id, u"Y"), -0.008);
            EXPECT_EQ(Real(store, id, u"AttachX"), Real(store, o->owner, u"X"));
            EXPECT_EQ(Real(store, id, u"AttachY"), Real(store, o->owner, u"Y"));
            // Its definition on the diagram binds the symbol's item and stores the item's number.
            std::vector<objectdb::ObjectId> definitions = Listed(store, id, u"Labels");
            ASSERT_EQ(definitions.size(), 1u);
            const std::vector<objectdb::ObjectId> item = Listed(store, o->owner, u"Represents");
            EXPECT_EQ(Listed(store, definitions[0], u"NodeObjects"), item);
            EXPECT_EQ(Text(store, definitions[0], u"Fields"), u"<String FieldId=\"1\" Value=\"" + store.Find(item[0])->name + u"\"/>");
            EXPECT_EQ(Integer(store, definitions[0], u"DiagramId"), static_cast<LONG>(p.diagram));
            ++owned;
        }
        if (cls == u"ObjectSymbol") {
            EXPECT_EQ(ValueCount(store, id, u"ParameterName"), 3);
            EXPECT_EQ(Listed(store, id, u"Represents").size(), 1u);
        }
        if (cls == u"Connector" && !Listed(store, id, u"Start").empty() && !Listed(store, id, u"End").empty())
            ++connectorsWithTwoEnds;
    }
    EXPECT_EQ(owned, p.tags);
    EXPECT_EQ(connectorsWithTwoEnds, p.connectors);
}

TEST(PlantGen, DrawsInTheDiagramsUnitsMetresAndRadians)
{
    auto db = objectdb::Database::CreateDefault();
    Store& store = db->GetStore();
    plantgen::Plant p = plantgen::Generate(store, 20);
    EXPECT_EQ(Real(store, p.schematic, u"SheetWidth"), 1.189);
    EXPECT_EQ(Real(store, p.schematic, u"SheetHeight"), 0.841);
    // Item i on its cell (0.02 + 0.04 i, 0.02): the first two symbols, then the connector between
    // them, whose features meet them at a quarter turn in the import's radians.
    const std::vector<objectdb::ObjectId> drawn = Listed(store, p.schematic, u"DrawnElements");
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(Real(store, drawn[0], u"X"), 0.02);
    EXPECT_EQ(Real(store, drawn[0], u"Y"), 0.02);
    EXPECT_EQ(Real(store, drawn[0], u"Rotation"), 0.0);
    EXPECT_EQ(Real(store, drawn[1], u"X"), 0.06);
    EXPECT_EQ(Real(store, drawn[1], u"Rotation"), 90.0 * 3.1415927 / 180.0);
    const std::vector<objectdb::ObjectId> start = Listed(store, drawn[2], u"Start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(Real(store, start[0], u"X"), 0.1);
    EXPECT_EQ(Real(store, start[0], u"ConnectAngle"), 3.1415927 / 2);
    for (objectdb::ObjectId id : drawn)
        if (store.Find(id)->cls->name == u"Text") {
            EXPECT_EQ(Real(store, id, u"FontSize"), 0.0025);
            EXPECT_EQ(Real(store, id, u"Height"), 0.012);
        }
}

TEST(PlantGen, BareTagsHaveNoLabelDefinitions)
{
    auto db = objectdb::Database::CreateDefault();
    Store& store = db->GetStore();
    plantgen::Plant p = plantgen::Generate(store, 100, plantgen::TagFields::Without);
    EXPECT_EQ(p.tags, 15);
    for (objectdb::ObjectId id = 1; id <= store.HighestId(); ++id) {
        objectdb::ObjectRecord* o = store.Find(id);
        if (o) {
            EXPECT_NE(o->cls->name, u"Label") << id;
        }
    }
}

TEST(PlantGen, SameSizeSamePlant)
{
    auto a = objectdb::Database::CreateDefault();
    auto b = objectdb::Database::CreateDefault();
    plantgen::Generate(a->GetStore(), 137);
    plantgen::Generate(b->GetStore(), 137);
    ASSERT_EQ(a->GetStore().HighestId(), b->GetStore().HighestId());
    for (objectdb::ObjectId id = 1; id <= a->GetStore().HighestId(); ++id) {
        objectdb::ObjectRecord* x = a->GetStore().Find(id);
        objectdb::ObjectRecord* y = b->GetStore().Find(id);
        ASSERT_EQ(x == nullptr, y == nullptr);
        if (!x) continue;
        EXPECT_EQ(x->cls->name, y->cls->name) << id;
        EXPECT_EQ(x->name, y->name) << id;
        EXPECT_EQ(x->owner, y->owner) << id;
    }
}

/// How often the text holds the pattern.
size_t Occurrences(const std::string& text, const std::string& pattern)
{
    size_t n = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
        ++n;
    return n;
}

TEST(PlantGenDocument, ItsItemsComeInAPAndIDsProportionsAndEveryReferenceNamesAnElementOfIt)
{
    plantgen::DocumentCounts counts;
    const std::string text = plantgen::GenerateDocument(1005, 37, &counts);
    EXPECT_EQ(text.rfind("<PlantModel ServerReference=\"37\">", 0), 0u);
    struct Row {
        const char* pattern;
        size_t expected;
        LONG counted;
    } rows[] = {
        {"<Equipment ", 200, counts.equipment},     {"<PipingComponent ", 50, counts.valves},
        {"<ProcessInstrument ", 100, counts.instruments}, {"<PipingNetworkSystem ", 100, counts.pipes},
        {"<CenterLine ", 150, counts.connectors},   {"<PipeFlowArrow>", 50, counts.arrows},
        {"<SignalLine>", 50, counts.signalLines},   {"<Label ", 200, counts.labels},
        {"<Text ", 105, counts.texts},              {"<Line>", 50, -1},
        {"<Circle ", 50, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Occurrences(text, row.pattern), row.expected) << row.pattern;
        if (row.counted >= 0) {
            EXPECT_EQ(static_cast<size_t>(row.counted), row.expected) << row.pattern;
        }
    }
    EXPECT_EQ(counts.primitives, 100);
    // What the import draws: symbols (equipment, valves, instruments), connectors, arrows, signal
    // lines, labels, texts and primitives make the N items.
    EXPECT_EQ(counts.items, 1005);
    EXPECT_EQ(counts.equipment + counts.valves + counts.instruments + counts.connectors + counts.arrows +
                  counts.signalLines + counts.labels + counts.texts + counts.primitives,
              1005);
    // Every FromID, ToID and ItemID names an ID of the document.
    for (const char* attribute : {" FromID=\"", " ToID=\"", " ItemID=\""}) {
        for (size_t at = text.find(attribute); at != std::string::npos; at = text.find(attribute, at + 1)) {
            const size_t start = at + std::strlen(attribute);
            const std::string id = text.substr(start, text.find('"', start) - start);
            EXPECT_EQ(Occurrences(text, " ID=\"" + id + "\""), 1u) << attribute << id;
        }
    }
    // In millimetres on cells 40 wide and 30 high, 50 to a row, which the import draws 0.04 and
    // 0.03 m apart as plantgen's plant is drawn: block 1's first equipment, and block 50's, the
    // first of the second row.
    EXPECT_NE(text.find("<PlantInformation Units=\"mm\"/>"), std::string::npos);
    const std::string vessel = "ComponentClass=\"ProcessVessel\" TagName=\"T-";
    const std::string drum = "\" SymbolFile=\"Equipment\\Vessels\\Vertical Drum.sym\"><Position><Location ";
    EXPECT_NE(text.find(vessel + "1-0" + drum + "X=\"40\" Y=\"0\"/>"), std::string::npos);
    EXPECT_NE(plantgen::GenerateDocument(1020, 37).find(vessel + "50-0" + drum + "X=\"0\" Y=\"30\"/>"), std::string::npos);
    EXPECT_EQ(plantgen::GenerateDocument(1005, 37), text) << "the same size gives the same document";
    EXPECT_NE(plantgen::GenerateDocument(1005, 2), text);
}

} // namespace
