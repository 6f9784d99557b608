// Copying drawn objects end to end: sessions of lmqhost over a saved copy of the sample plant in
// which alice copies items of PFD-100 while bob views it too. The events each client received,
// the copies alone paged after the size request, the saved plant read back, and the diagram
// paged whole by a later process; a pump copied on PID-101 with the nozzles it owns.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;

/// Where a page's item or part is drawn: its first Transform or ConnectorPoint, in metres to the
/// micrometre.
std::pair<double, double> At(xmlNode* item)
{
    for (auto [element, x, y] : {std::tuple{"Transform", "ShiftX", "ShiftY"}, std::tuple{"ConnectorPoint", "x", "y"}})
        if (xmlNode* found = Find(item, element)) return {Metres(Attribute(found, x)), Metres(Attribute(found, y))};
    ADD_FAILURE() << "no position";
    return {};
}

/// The connector's bend points, in order, in metres to the micrometre.
std::vector<std::pair<double, double>> Points(xmlNode* connector)
{
    std::vector<std::pair<double, double>> points;
    for (xmlNode* point : Elements(Find(connector, "IntermediatePoints")))
        points.emplace_back(Metres(Attribute(point, "x")), Metres(Attribute(point, "y")));
    return points;
}

/// The page's item that presents an object of that name other than the one it was copied from.
xmlNode* CopyOf(xmlNode* page, const std::string& name, const std::string& sourceId)
{
    for (xmlNode* response : Elements(page))
        for (xmlNode* document : Elements(response))
            for (xmlNode* item : Elements(document)) {
                xmlNode* presented = Find(item, "PresentedObjectReference");
                if (presented && Attribute(presented, "Name") == name && Attribute(item, "ServerReference") != sourceId)
                    return item;
            }
    return nullptr;
}

/// The label drawn as a part of the item.
xmlNode* LabelOf(xmlNode* item)
{
    xmlNode* parts = Find(item, "Parts");
    return parts ? Find(parts, "AnnotationElement") : nullptr;
}

long Id(xmlNode* item)
{
    return std::stol(Attribute(item, "ServerReference"));
}

/// The ids of the page's items (parts included) that present the object.
std::vector<std::string> DrawingsOf(xmlNode* node, const std::string& objectId)
{
    std::vector<std::string> drawings;
    for (xmlNode* child : Elements(node)) {
        if (Name(child) == "PresentedObjectReference" && Attribute(child, "ServerReference") == objectId)
            drawings.push_back(Attribute(node, "ServerReference"));
        for (const std::string& drawing : DrawingsOf(child, objectId))
            drawings.push_back(drawing);
    }
    return drawings;
}

/// The page's newest item (by its id) that presents an object of that name.
xmlNode* Newest(xmlNode* page, const std::string& name)
{
    xmlNode* newest = nullptr;
    for (xmlNode* item : Elements(Find(page, "Document"))) {
        xmlNode* presented = Find(item, "PresentedObjectReference");
        if (presented && Attribute(presented, "Name") == name && (!newest || Id(item) > Id(newest))) newest = item;
    }
    return newest;
}

class CopyObjectsTest : public PlantSessionTest {
protected:
    static std::string Copy(const std::string& body) { return Request("RadAzuDiagram::CopyObjects", body, "alice"); }
    /// The size, then one page of what the size counted.
    static std::string SizeAndPage()
    {
        return Request("RadAzuDiagram::GetDiagramSize", R"(<Document ServerReference="2" Status="1"/>)", "alice") +
               Request("RadAzuDiagram::LoadDiagram", R"(<Document ServerReference="2" Status="1" Start="0" Count="200" Last="1"/>)",
                       "alice");
    }
    /// alice's page of every item of PFD-100.
    const std::string kPage =
        Request("RadAzuDiagram::Open", R"(<Document ServerReference="2" Start="0" Count="100"/>)", "alice");
    /// The steps of a saving session in which alice and bob open PFD-100, then these steps.
    std::vector<Step> Viewed(const std::string& steps)
    {
        const std::string open = R"(<Document ServerReference="2" Status="1"/>)";
        xmlNode* transcript = Transcript(Request("RadAzuDiagram::OpenDiagram", open, "alice") +
                                         Request("RadAzuDiagram::OpenDiagram", open, "bob") + steps);
        std::vector<Step> all = transcript ? Steps(transcript) : std::vector<Step>{};
        EXPECT_GE(all.size(), 2u);
        return all.size() < 2 ? all : std::vector<Step>(all.begin() + 2, all.end());
    }
    /// The id the single object attribute holds in the saved plant (0 for none).
    LONG Held(LONG id, const char16_t* attribute)
    {
        std::vector<objectdb::ObjectId> held = SavedPlant(plant).Listed(id, attribute);
        return held.empty() ? 0 : held.front();
    }
};

TEST_F(CopyObjectsTest, ASymbolThenItsConnectorAreCopiedWithTheirLabelsAndTheViewersHearOnceAndLoadOnlyTheCopies)
{
    // P-101 (7) drawn by 15 with its tag 16; stream S-2 (20) drawn by 25 from 15 to E-101's 17,
    // with its label 80. The pump gets a client id, which its copy must not share.
    std::vector<Step> steps = Viewed(
        R"(<Write Client="carol"><Set Object="7" Attribute="ClientId" Value="pump-7"/></Write>)" +
        Copy(R"(<Copy DocumentId="2" dX="0.1"><Object ServerId="15"/><Object ServerId="25"/></Copy>)") + SizeAndPage());
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(Attribute(steps[1].element, "HRESULT"), "0x00000000") << Text(steps[1].element);
    // One modify event of the diagram to each viewer, the copier included, and nothing else.
    EXPECT_EQ(steps[1].events, (std::vector<std::string>{"alice Modify 2", "bob Modify 2"}));
    // The size counts the copies alone (and the mark-up, which every page carries).
    EXPECT_EQ(Attribute(DocumentRecord(steps[2].element), "ObjectCount"), "6");
    xmlNode* page = steps[3].element;
    xmlNode* pump = CopyOf(page, "P-101", "15");
    xmlNode* stream = CopyOf(page, "S-2 Pump discharge", "25");
    ASSERT_NE(pump, nullptr) << Dump(page);
    ASSERT_NE(stream, nullptr) << Dump(page);
    EXPECT_EQ(PageItems(page), (std::vector<std::string>{"33", "34", "35", "36", std::to_string(Id(pump)),
                                                         std::to_string(Id(stream))}));

    // The symbol moved by dX presents a new pump, without the source's client id.
    EXPECT_EQ(At(pump), std::pair(0.26, 0.06));
    xmlNode* newPump = Find(pump, "PresentedObjectReference");
    EXPECT_NE(Attribute(newPump, "ServerReference"), "7");
    EXPECT_EQ(Attribute(newPump, "ClientId"), "");
    // Its tag is a new label at label 16's offset from its symbol, so a client draws it under the
    // new pump rather than on the original's tag; it labels the new pump.
    xmlNode* tag = LabelOf(pump);
    ASSERT_NE(tag, nullptr);
    EXPECT_NE(Attribute(tag, "ServerReference"), "16");
    EXPECT_EQ(At(tag), std::pair(0.0, -0.02));
    EXPECT_EQ(Attribute(Find(tag, "Label"), "Frame"), Attribute(newPump, "ServerReference"));

    // The connector's points and its stream label move by dX; the label labels the new stream.
    const std::string newConnection = Attribute(Find(stream, "PresentedObjectReference"), "ServerReference");
    EXPECT_NE(newConnection, "20");
    EXPECT_EQ(Points(stream), (std::vector<std::pair<double, double>>{{0.32, 0.06}, {0.32, 0.11}}));
    xmlNode* streamLabel = LabelOf(stream);
    ASSERT_NE(streamLabel, nullptr);
    EXPECT_EQ(At(streamLabel), std::pair(0.3, 0.04));
    EXPECT_EQ(Attribute(Find(streamLabel, "Label"), "Frame"), newConnection);

    // Saved: the new connector starts at the new pump and still ends at E-101's symbol.
    const LONG start = Held(Id(stream), u"Start"), end = Held(Id(stream), u"End");
    EXPECT_EQ(Held(start, u"ObjectSymbol"), Id(pump));
    EXPECT_EQ(Held(end, u"ObjectSymbol"), 17);
    EXPECT_EQ(SavedPlant(plant).Text(std::stol(Attribute(newPump, "ServerReference")), u"ClientId"), "");

    // A later process pages the whole diagram: the sources where they were, the copies beside them.
    std::vector<xmlNode*> later = Session(kPage);
    ASSERT_EQ(later.size(), 1u);
    xmlNode* whole = later[0];
    for (const char* id : {"15", "25"})
        EXPECT_NE(Find(whole, "AnnotationElement", "ServerReference", id), nullptr) << id;
    xmlNode* source = Find(whole, "AnnotationElement", "ServerReference", "15");
    xmlNode* copy = Find(whole, "AnnotationElement", "ServerReference", std::to_string(Id(pump)));
    EXPECT_EQ(At(source), std::pair(0.16, 0.06));
    EXPECT_EQ(At(copy), std::pair(0.26, 0.06));
    ASSERT_TRUE(LabelOf(source) && LabelOf(copy));
    EXPECT_EQ(Attribute(LabelOf(source), "ServerReference"), "16");
    EXPECT_EQ(At(LabelOf(copy)), At(LabelOf(source))) << "the copy's tag sits as far from its symbol as the original's";
    EXPECT_EQ(Points(Find(whole, "AnnotationElement", "ServerReference", std::to_string(Id(stream)))),
              (std::vector<std::pair<double, double>>{{0.32, 0.06}, {0.32, 0.11}}));
}

TEST_F(CopyObjectsTest, AConnectorListedBeforeItsSymbolKeepsItsEndThereAndACloneSkipsConnectors)
{
    std::vector<xmlNode*> answers = Session(
        Copy(R"(<Copy DocumentId="2" dX="0.1"><Object ServerId="25"/><Object ServerId="15"/></Copy>)") + kPage +
        Copy(R"(<Copy DocumentId="2" dX="0" dY="0.2" Clone="TRUE"><Object ServerId="15"/><Object ServerId="25"/></Copy>)") +
        kPage);
    ASSERT_EQ(answers.size(), 4u);
    for (size_t i : {0u, 2u})
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), "0x00000000") << Text(answers[i]);
    xmlNode* stream = CopyOf(answers[1], "S-2 Pump discharge", "25");
    ASSERT_NE(stream, nullptr);
    // The symbol was not copied yet when the connector was: its start stays on the source.
    EXPECT_EQ(Held(Held(Id(stream), u"Start"), u"ObjectSymbol"), 15);

    // In clone mode the connector is passed over and the pump cloned under a copied symbol.
    SavedPlant saved(plant);
    std::vector<std::string> pumps, streams;
    for (xmlNode* response : Elements(answers[3]))
        for (xmlNode* document : Elements(response))
            for (xmlNode* item : Elements(document))
                if (xmlNode* presented = Find(item, "PresentedObjectReference")) {
                    if (Attribute(presented, "Name") == "P-101") pumps.push_back(Attribute(item, "ServerReference"));
                    if (Attribute(presented, "Name") == "S-2 Pump discharge") streams.push_back(Attribute(item, "ServerReference"));
                }
    EXPECT_EQ(pumps.size(), 3u);
    EXPECT_EQ(streams.size(), 2u);
    xmlNode* clone = Find(answers[3], "AnnotationElement", "ServerReference", pumps.back());
    EXPECT_EQ(At(clone), std::pair(0.16, 0.26));
    EXPECT_NE(Attribute(Find(clone, "PresentedObjectReference"), "ServerReference"), "7");
}

TEST_F(CopyObjectsTest, BadInputIsRefusedWithItsReasonAndChangesNothing)
{
    // T-201 (90) of Unit 200 is deleted first, so that a Use can name a deleted object; then both
    // diagrams of Unit 100 are paged as they are before the copies.
    const std::string pages =
        kPage + Request("RadAzuDiagram::Open", R"(<Document ServerReference="37" Start="0" Count="100"/>)", "alice");
    std::vector<xmlNode*> before = Session(R"(<Write Client="carol"><Delete Object="90"/></Write>)" + pages);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(Attribute(before[0], "HRESULT"), "0x00000000");
    struct Row {
        const char* body;
        const char* hresult;
        const char* says;
    } rows[] = {
        {R"(<Copy dX="0.1"><Object ServerId="15"/></Copy>)", "0x80004005", "A document reference was not sent in the XML message"},
        {R"(<Copy DocumentId="9999"><Object ServerId="15"/></Copy>)", "0x8004B001", "Cannot complete action as diagram is not defined"},
        {R"(<Copy DocumentId="99999999999"><Object ServerId="15"/></Copy>)", "0x80070057",
         "The value '99999999999' of DocumentId is not a whole number"},
        {R"(<Copy DocumentId="2"><Object ServerId="15x"/></Copy>)", "0x80070057", "The value '15x' of ServerId is not a whole number"},
        {R"(<Copy DocumentId="7"><Object ServerId="15"/></Copy>)", "0x80070057", "is not a diagram"},
        {R"(<Copy DocumentId="2" dX="nan"><Object ServerId="15"/></Copy>)", "0x80070057", "nan"},
        {R"(<Copy DocumentId="2" dY="1e999"><Object ServerId="15"/></Copy>)", "0x80070057", "1e999"},
        // The symbol listed first would be copied, were the second object not refused.
        {R"(<Copy DocumentId="2"><Object ServerId="15"/><Object ServerId="9999"/></Copy>)", "0x8004B001", ""},
        {R"(<Copy DocumentId="2"><Object ServerId="15" Use="9999"/></Copy>)", "0x8004B001", ""},
        {R"(<Copy DocumentId="2"><Object ServerId="15" Use="16"/></Copy>)", "0x80070057", "no plant object"},
        // 52 is PID-101's pipe segment: a plant object that keeps no drawings of its own.
        {R"(<Copy DocumentId="2" dX="0.1" dY="0"><Object ServerId="15" Use="52"/></Copy>)", "0x80070057",
         "The object with id 52 is no plant object a drawn item can present"},
        {R"(<Copy DocumentId="2"><Object ServerId="15" Use="90"/></Copy>)", "0x8004B001", "it may have been deleted"},
        // Read short, either would name P-101 (7).
        {R"(<Copy DocumentId="2"><Object ServerId="15" Use="4294967303"/></Copy>)", "0x80070057",
         "The value '4294967303' of Use is not a whole number"},
        {R"(<Copy DocumentId="2"><Object ServerId="15" Use="7x"/></Copy>)", "0x80070057", "The value '7x' of Use is not a whole number"},
        // 39 is V-101's symbol on PID-101.
        {R"(<Copy DocumentId="2"><Object ServerId="15"/><Object ServerId="39"/></Copy>)", "0x80070057", "not drawn on this diagram"},
    };
    const size_t symbols = SavedPlant(plant).Instances(u"ObjectSymbol").size();
    std::string steps = kPage;
    for (const Row& row : rows)
        steps += Copy(row.body);
    std::vector<Step> all = Viewed(steps + kPage);
    ASSERT_EQ(all.size(), std::size(rows) + 2);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].body);
        xmlNode* failure = all[i + 1].element;
        EXPECT_EQ(Name(failure), "Failure");
        EXPECT_EQ(Attribute(failure, "HRESULT"), rows[i].hresult);
        EXPECT_NE(Text(failure).find(rows[i].says), std::string::npos) << Text(failure);
        EXPECT_EQ(all[i + 1].events, std::vector<std::string>{});
    }
    EXPECT_EQ(Dump(Find(all.back().element, "Document")), Dump(Find(all.front().element, "Document")));
    EXPECT_EQ(SavedPlant(plant).Instances(u"ObjectSymbol").size(), symbols);
    // A later process reads the saved plant: PFD-100 and PID-101 as they were.
    std::vector<xmlNode*> later = Session(pages);
    ASSERT_EQ(later.size(), 2u);
    for (size_t i : {0u, 1u})
        EXPECT_EQ(Dump(later[i]), Dump(before[i + 1])) << i;
}

TEST_F(CopyObjectsTest, AUsedPlantItemIsPresentedByTheCopyAndKnowsOfIt)
{
    std::vector<xmlNode*> answers =
        Session(Copy(R"(<Copy DocumentId="2" dX="0.1" dY="0"><Object ServerId="15" Use="7"/></Copy>)") + kPage);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << Text(answers[0]);
    xmlNode* copy = CopyOf(answers[1], "P-101", "15");
    ASSERT_NE(copy, nullptr) << Dump(answers[1]);
    EXPECT_EQ(Attribute(Find(copy, "PresentedObjectReference"), "ServerReference"), "7");
    EXPECT_EQ(At(copy), std::pair(0.26, 0.06));
    // Saved: the copy presents P-101, and P-101 lists the copy among its drawings.
    EXPECT_EQ(Held(Id(copy), u"Represents"), 7);
    const std::vector<objectdb::ObjectId> drawings = SavedPlant(plant).Listed(7, u"Representations");
    EXPECT_NE(std::find(drawings.begin(), drawings.end(), Id(copy)), drawings.end());
}

TEST_F(CopyObjectsTest, ALabelWhoseTemplateIsMissingIsToldAndNotCopiedAndTheSymbolIsStillCopied)
{
    std::vector<xmlNode*> answers = Session(
        R"(<Write Client="carol"><Set Object="16" Attribute="Display" Case="1" Value="Labels\No Such Tag.sym"/></Write>)" +
        Copy(R"(<Copy DocumentId="2" dX="0.1"><Object ServerId="15"/></Copy>)") + kPage);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x00000000") << Text(answers[1]);
    xmlNode* message = Find(answers[1], "Message", "Kind", "error");
    ASSERT_NE(message, nullptr) << Dump(answers[1]);
    EXPECT_NE(Text(message).find("No Such Tag"), std::string::npos) << Text(message);
    xmlNode* pump = CopyOf(answers[2], "P-101", "15");
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(At(pump), std::pair(0.26, 0.06));
    EXPECT_EQ(LabelOf(pump), nullptr);
}

// P-101's symbol 43 on PID-101 holds the nozzle symbols 45 and 46, which draw the pump's nozzles
// 8 and 9. Copied and then cloned by a client who may author PID-101 alone (its own row grants
// it): each new pump owns two nozzles of its own, which the copied nozzle symbols draw, and P-101
// keeps 8 and 9, each drawn once. A later process pages PID-101 as the copier saw it. Without the
// row the judge alone refuses the copy and the plant is left as it was.
TEST_F(CopyObjectsTest, ACopiedPumpOwnsNewNozzlesThatItsCopiedNozzleSymbolsDraw)
{
    SetAuthorRows(plant, {37}, true);
    const std::string erin = R"(<Client Id="erin" Privileges="View Drawing"/>)";
    const std::string page = Request("RadAzuDiagram::Open", R"(<Document ServerReference="37" Start="0" Count="200"/>)", "erin");
    auto copy = [](const char* clone) {
        return Request("RadAzuDiagram::CopyObjects",
                       std::string(R"(<Copy DocumentId="37" dX="0.1" Clone=")") + clone + R"("><Object ServerId="43"/></Copy>)",
                       "erin");
    };
    for (const char* clone : {"False", "True"}) {
        SCOPED_TRACE(std::string("Clone=") + clone);
        std::vector<xmlNode*> answers = Session(erin + copy(clone) + page);
        ASSERT_EQ(answers.size(), 2u);
        ASSERT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << Text(answers[0]);
        xmlNode* symbol = Newest(answers[1], "P-101");
        ASSERT_TRUE(symbol && Id(symbol) > 43) << Dump(answers[1]);
        const std::string pump = Attribute(Find(symbol, "PresentedObjectReference"), "ServerReference");
        EXPECT_NE(pump, "7");
        // The copied nozzle symbols, parts of the new symbol, draw the new pump's own nozzles.
        const std::vector<objectdb::ObjectId> nozzles = SavedPlant(plant).Listed(std::stol(pump), u"Nozzles");
        ASSERT_EQ(nozzles.size(), 2u);
        for (objectdb::ObjectId nozzle : nozzles) {
            EXPECT_TRUE(nozzle != 8 && nozzle != 9) << nozzle;
            const std::vector<std::string> drawn = DrawingsOf(Find(symbol, "Parts"), std::to_string(nozzle));
            ASSERT_EQ(drawn.size(), 1u) << nozzle;
            EXPECT_EQ(SavedPlant(plant).Listed(nozzle, u"Representations"),
                      std::vector<objectdb::ObjectId>{static_cast<objectdb::ObjectId>(std::stol(drawn[0]))});
        }
        // P-101 keeps its nozzles, each drawn by its own symbol alone.
        EXPECT_EQ(SavedPlant(plant).Listed(7, u"Nozzles"), (std::vector<objectdb::ObjectId>{8, 9}));
        EXPECT_EQ(DrawingsOf(answers[1], "8"), std::vector<std::string>{"45"});
        EXPECT_EQ(DrawingsOf(answers[1], "9"), std::vector<std::string>{"46"});
        EXPECT_EQ(SavedPlant(plant).Listed(8, u"Representations"), std::vector<objectdb::ObjectId>{45});

        std::vector<xmlNode*> later = Session(erin + page);
        ASSERT_EQ(later.size(), 1u);
        EXPECT_EQ(Dump(Find(later[0], "Document")), Dump(Find(answers[1], "Document")));
    }

    SetAuthorRows(plant, {37}, false);
    const std::string before = SavedPlant(plant).ContentsBeyondIds();
    std::vector<xmlNode*> refused = Session(erin + copy("False"), WithEarlyChecksOff({}));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(Attribute(refused[0], "HRESULT"), "0x80070005") << Text(refused[0]);
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before);
}

// V-101 (4) is drawn on PID-101 (37) by 39, with its tag label 40 and the nozzle symbols 41 and 42
// placed on it, which draw its nozzles 5 and 6. A box around it lists all four, the fittings
// before or after their symbol; copied or cloned, a later process pages PID-101 and exports it:
// 39 with its parts and V-101 with its nozzles as they were, byte for byte, and one copy that
// holds two nozzle symbols drawing the new item's own nozzles, each exported with its parent.
TEST_F(CopyObjectsTest, ASymbolCopiedWithItsFittingsLeavesItsSourceAsItWasAndItsCopyWhole)
{
    const std::string page = Request("RadAzuDiagram::Open", R"(<Document ServerReference="37" Start="0" Count="200"/>)", "alice");
    const std::string exported = Request("RadAzuDiagram::GetISOExportData", R"(<Export ServerReference="37"/>)", "");
    const fs::path sample = plant.parent_path() / "sample.db";
    fs::copy_file(plant, sample);
    /// The exported record of the item, whole.
    auto record = [](xmlNode* answer, const std::string& id) {
        xmlNode* found = Find(answer, "Equipment", "ServerReference", id);
        return found ? Dump(found) : "<none>";
    };
    std::vector<xmlNode*> before = Session(page + exported);
    ASSERT_EQ(before.size(), 2u);
    xmlNode* sourceBefore = Find(before[0], "AnnotationElement", "ServerReference", "39");
    ASSERT_NE(sourceBefore, nullptr) << Dump(before[0]);
    const struct {
        const char* clone;
        const char* objects;
    } rows[] = {
        {"False", R"(<Object ServerId="39"/><Object ServerId="40"/><Object ServerId="41"/><Object ServerId="42"/>)"},
        {"True", R"(<Object ServerId="39"/><Object ServerId="40"/><Object ServerId="41"/><Object ServerId="42"/>)"},
        {"False", R"(<Object ServerId="42"/><Object ServerId="41"/><Object ServerId="40"/><Object ServerId="39"/>)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("Clone=") + row.clone + " " + row.objects);
        fs::copy_file(sample, plant, fs::copy_options::overwrite_existing);
        std::vector<xmlNode*> copied = Session(Copy(std::string(R"(<Copy DocumentId="37" dX="0.1" Clone=")") + row.clone + "\">" +
                                                    row.objects + "</Copy>"));
        ASSERT_EQ(copied.size(), 1u);
        ASSERT_EQ(Attribute(copied[0], "HRESULT"), "0x00000000") << Dump(copied[0]);
        std::vector<xmlNode*> after = Session(page + exported);
        ASSERT_EQ(after.size(), 2u);
        // The source as it was: its page, parts and all, its item's and nozzles' export, its relations.
        xmlNode* sourceAfter = Find(after[0], "AnnotationElement", "ServerReference", "39");
        ASSERT_NE(sourceAfter, nullptr);
        EXPECT_EQ(Dump(sourceAfter), Dump(sourceBefore));
        for (const char* id : {"4", "5", "6"})
            EXPECT_EQ(record(after[1], id), record(before[1], id)) << id;
        EXPECT_EQ(SavedPlant(plant).Listed(39, u"Fittings"), (std::vector<objectdb::ObjectId>{41, 42}));
        EXPECT_EQ(SavedPlant(plant).Listed(4, u"Nozzles"), (std::vector<objectdb::ObjectId>{5, 6}));
        EXPECT_EQ(SavedPlant(plant).Listed(5, u"Representations"), std::vector<objectdb::ObjectId>{41});
        EXPECT_EQ(SavedPlant(plant).Listed(6, u"Representations"), std::vector<objectdb::ObjectId>{42});
        // One copy, whole: its nozzle symbols draw the new item's own nozzles, exported with it.
        xmlNode* symbol = Newest(after[0], "V-101");
        ASSERT_TRUE(symbol && Id(symbol) > 42) << Dump(after[0]);
        EXPECT_EQ(DrawingsOf(after[0], "4"), std::vector<std::string>{"39"});
        const std::string item = Attribute(Find(symbol, "PresentedObjectReference"), "ServerReference");
        const std::vector<objectdb::ObjectId> nozzles = SavedPlant(plant).Listed(std::stol(item), u"Nozzles");
        ASSERT_EQ(nozzles.size(), 2u);
        for (objectdb::ObjectId nozzle : nozzles) {
            EXPECT_EQ(DrawingsOf(Find(symbol, "Parts"), std::to_string(nozzle)).size(), 1u) << nozzle;
            EXPECT_EQ(DrawingsOf(after[0], std::to_string(nozzle)).size(), 1u) << nozzle;
            const std::string exportedNozzle = record(after[1], std::to_string(nozzle));
            EXPECT_NE(exportedNozzle.find("<Parent Identifier=\"V-101{" + item + "}\""), std::string::npos) << exportedNozzle;
        }
        EXPECT_NE(LabelOf(symbol), nullptr) << Dump(symbol);
    }
}

// A fitting listed without the symbol it is placed on is refused before anything is copied: its
// copy would be one more fitting of that symbol, presenting a copy of its nozzle owned by nothing.
TEST_F(CopyObjectsTest, AFittingListedWithoutItsSymbolIsRefusedAndNothingChanges)
{
    const std::string before = SavedPlant(plant).ContentsBeyondIds();
    const char* bodies[] = {
        R"(<Copy DocumentId="37" dX="0.1"><Object ServerId="41"/></Copy>)",
        R"(<Copy DocumentId="37" dX="0.1" Clone="True"><Object ServerId="41"/><Object ServerId="40"/></Copy>)",
        // 43 is P-101's symbol, which holds the nozzle symbols 45 and 46, not 42.
        R"(<Copy DocumentId="37" dX="0.1"><Object ServerId="43"/><Object ServerId="42"/></Copy>)",
    };
    std::string steps;
    for (const char* body : bodies) steps += Copy(body);
    std::vector<xmlNode*> answers = Session(steps);
    ASSERT_EQ(answers.size(), std::size(bodies));
    for (size_t i = 0; i < std::size(bodies); ++i) {
        SCOPED_TRACE(bodies[i]);
        EXPECT_EQ(Name(answers[i]), "Failure");
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), "0x80070057");
        EXPECT_NE(Text(answers[i]).find("is copied only with the symbol 39 it is placed on"), std::string::npos) << Text(answers[i]);
    }
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before);
}

} // namespace
