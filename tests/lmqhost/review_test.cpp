// The review workflow end to end: sessions of lmqhost over the sample plant submit and check its
// diagrams and open what each state shows.
#include "plantsessionfixture.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/plantfile.h"
#include "sampleplant.h"
#include "savedplant.h"
#include "win/winutf.h"

namespace {

using namespace lmqhosttest;

/// The sample plant's diagrams: the flow diagram and the piping diagram, whose nozzles hang on
/// their equipment's symbols.
/// The tag label of V-101 on PFD-100.
constexpr objectdb::ObjectId kV101TagOnPfd100 = 14;

class ReviewTest : public PlantSessionTest {
protected:
    static std::string Review(const std::string& step, const std::string& id, const std::string& more = "",
                              const std::string& client = "")
    {
        return Request("DwgManagement::" + step, "<Document ServerReference=\"" + id + "\"" + more + "/>", client);
    }
    static std::string Open(const std::string& id, const std::string& status)
    {
        return Request("RadAzuDiagram::Open", "<Document ServerReference=\"" + id + "\" Status=\"" + status +
                                                  "\" Start=\"0\" Count=\"100\"/>", "");
    }
    static std::string Compare(const std::string& id1, const std::string& status1, const std::string& id2,
                               const std::string& status2)
    {
        return Request("RadAzuDiagram::CompareDiagrams", "<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"" + id1 +
                                                             "\" Status1=\"" + status1 + "\"/><Diagram2 DocumentId2=\"" +
                                                             id2 + "\" Status2=\"" + status2 +
                                                             "\"/></CompareDiagrams></XMLMessage>", "");
    }
    static std::string ShowChanges(const std::string& id, bool fromLastIssue)
    {
        return Request("RadAzuDiagram::ShowDiagramChanges", "<ShowDiagramChanges DocumentId=\"" + id + "\" FromLastIssue=\"" +
                                                                (fromLastIssue ? "1" : "0") + "\"/>", "");
    }
    /// "Status/ErrorCode/text" of a review answer, or the failure's HRESULT.
    static std::string Answer(xmlNode* answer)
    {
        if (std::string(reinterpret_cast<const char*>(answer->name)) != "Answer") return Attribute(answer, "HRESULT");
        xmlNode* document = DocumentRecord(answer);
        if (!document) return "<no Document>";
        return Attribute(document, "Status") + "/" + Attribute(document, "ErrorCode") + "/" + Text(document);
    }
};

/// An element as text, its drawn items' ids (those of the frame's own elements, which a copy
/// renumbers, wherever the element names one) as #1, #2... in order of first appearance, or left
/// out without a numbering; plant objects and mark-up keep theirs.
void Canonical(xmlNode* node, std::map<std::string, int>* drawn, std::string& out)
{
    const std::string name = reinterpret_cast<const char*>(node->name);
    out += "<" + name;
    const bool renumbered = (name == "AnnotationElement" && Attribute(node, "MarkUp").empty()) ||
                            name == "AssemblyReference" || name == "ConnectorPointRef";
    for (xmlAttr* a = node->properties; a; a = a->next) {
        const std::string attribute = reinterpret_cast<const char*>(a->name);
        std::string value = Attribute(node, attribute.c_str());
        // A feature's ConnectorReference names its connector, a drawn item too.
        if (((renumbered && attribute == "ServerReference") || attribute == "ConnectorReference") && value != "0")
            value = drawn ? "#" + std::to_string(drawn->emplace(value, int(drawn->size()) + 1).first->second) : "#";
        out += " " + attribute + "=\"" + value + "\"";
    }
    out += ">";
    for (xmlNode* child : Elements(node))
        Canonical(child, drawn, out);
    if (Elements(node).empty()) out += Text(node);
    out += "</" + name + ">";
}

/// The Desc of a failed request's first description, as written (the Failure's own text, before
/// its messages).
std::string FailureDesc(xmlNode* failure)
{
    for (xmlNode* n = failure->children; n; n = n->next) {
        if (n->type != XML_TEXT_NODE) continue;
        const std::string text = reinterpret_cast<const char*>(n->content);
        const size_t start = text.find("Desc=\"");
        if (start == std::string::npos) break;
        return text.substr(start + 6, text.find('"', start + 6) - start - 6);
    }
    return "<no description>";
}

/// What an Open answers as the client draws it: the Document record's attributes but status and
/// read-only flag, then its items canonically. The items come in the order of their ids, which
/// copies change, so they are numbered in the order of their text with the ids left out.
struct Drawing {
    std::map<std::string, std::string> record;
    std::string items;
};
Drawing Drawn(xmlNode* answer)
{
    Drawing drawing;
    xmlNode* document = DocumentRecord(answer);
    if (!document) return drawing;
    for (xmlAttr* a = document->properties; a; a = a->next) {
        const std::string attribute = reinterpret_cast<const char*>(a->name);
        if (attribute != "Status" && attribute != "ReadOnly") drawing.record[attribute] = Attribute(document, attribute.c_str());
    }
    std::vector<std::pair<std::string, xmlNode*>> items;
    for (xmlNode* item : Elements(document)) {
        std::string blank;
        Canonical(item, nullptr, blank);
        items.emplace_back(blank, item);
    }
    std::sort(items.begin(), items.end());
    std::map<std::string, int> drawn;
    for (const auto& item : items)
        Canonical(item.second, &drawn, drawing.items);
    return drawing;
}

void ExpectSameDrawing(const Drawing& drawn, const Drawing& expected)
{
    EXPECT_EQ(drawn.record, expected.record);
    EXPECT_EQ(drawn.items, expected.items);
}

/// The ids of an answer's mark-up items.
std::vector<std::string> MarkUpIds(xmlNode* answer)
{
    std::vector<std::string> ids;
    xmlNode* document = DocumentRecord(answer);
    for (xmlNode* item : Elements(document))
        if (!Attribute(item, "MarkUp").empty()) ids.push_back(Attribute(item, "ServerReference"));
    return ids;
}

TEST_F(ReviewTest, TheSubmittedCopyShowsWhatTheCurrentDiagramShowsAndTheCurrentDiagramStaysAsItWas)
{
    for (const char* diagram : {kPfd100, kPid101}) {
        SCOPED_TRACE(diagram);
        std::vector<xmlNode*> answers =
            Session(Open(diagram, "1") + Review("SubmitDiagram", diagram) + Open(diagram, "1") + Open(diagram, "2"));
        ASSERT_EQ(answers.size(), 4u);
        EXPECT_EQ(Answer(answers[1]), "2/0/");
        EXPECT_EQ(Messages(answers[1]), std::vector<std::string>{std::string("activity: Submitted diagram ") +
                                                                 (diagram == kPfd100 ? "PFD-100" : "PID-101")});
        ASSERT_FALSE(PageItems(answers[0]).empty());
        ExpectSameDrawing(Drawn(answers[2]), Drawn(answers[0]));
        EXPECT_EQ(PageItems(answers[2]), PageItems(answers[0])) << "the current items keep their ids";
        ExpectSameDrawing(Drawn(answers[3]), Drawn(answers[0]));
        EXPECT_EQ(PageItems(answers[3]).size(), PageItems(answers[0]).size());
        // Only the mark-up is the very same: every drawn item is a copy.
        const std::vector<std::string> current = PageItems(answers[0]), markUp = MarkUpIds(answers[0]);
        for (const std::string& id : PageItems(answers[3])) {
            const bool shared = std::find(current.begin(), current.end(), id) != current.end();
            EXPECT_EQ(shared, std::find(markUp.begin(), markUp.end(), id) != markUp.end()) << id;
        }
        xmlNode* submitted = DocumentRecord(answers[3]);
        ASSERT_NE(submitted, nullptr);
        EXPECT_EQ(Attribute(submitted, "Status"), "2");
        EXPECT_EQ(Attribute(submitted, "ReadOnly"), "True");
        EXPECT_EQ(Attribute(DocumentRecord(answers[2]), "Status"), "1");
    }
}

/// PFD-200 of the set "Unit 200": P-201 (symbol 93), S-21 (connector 95) to OPC-1.
constexpr const char* kReviewedPfd200 = "91";

/// An edit of the current PFD-200 after its submit: the drawing the client made first (none: the
/// sample's own), and the element deleted, by id or by the client id the drawing gave it.
struct LaterEdit {
    const char* label;
    bool clientDraws;
    const char* deleted;
};

void PrintTo(const LaterEdit& edit, std::ostream* out)
{
    *out << edit.label;
}

/// What a client draws on PFD-200 as an editor sends it: a pump, a sheet connector and a stream
/// from the pump's feature to a feature on the sheet connector's drawing connector.
std::string ClientsTransferOnPfd200()
{
    auto symbol = [](const std::string& id, const std::string& subClass, const std::string& file, const char* x) {
        return "<Construct><AnnotationElement ClientId=\"" + id + " symbol\"><SubClass>" + subClass +
               "</SubClass><PresentedObjectReference ClientId=\"" + id + "\"/><Primitive><SymbolInstance SymbolReference=\"" +
               file + "\"><Transform ShiftX=\"" + x + "\" ShiftY=\"0.4\" ScaleFactor=\"1\" RotationAngle=\"0\"/>"
               "</SymbolInstance></Primitive></AnnotationElement></Construct>";
    };
    auto feature = [](const std::string& id, const std::string& on) {
        return "<Construct><AnnotationElement ClientId=\"" + id + "\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass>"
               "<AssemblyReference ClientId=\"" + on + "\"><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference>"
               "<Primitive><Point2d x=\"0\" y=\"0\"/></Primitive></AnnotationElement></Construct>";
    };
    const std::string pump = "Equipment\\Pumps\\Centrifugal Pump.sym", sheet = "Connections\\Off Page Connector.sym";
    return Request("RadAzuDiagram::Modify",
                   "<Modifications DocumentId=\"91\">"
                   "<Construct><PresentedObjectReference Type=\"CentrifugalPump\" ClientId=\"pump\"/></Construct>" +
                       symbol("pump", "<EquipmentAnnotation/>", pump, "0.1") +
                       "<Construct><PresentedObjectReference Type=\"SheetConnector\" ClientId=\"sheet\"/></Construct>" +
                       symbol("sheet", "<SheetConnector/>", sheet, "0.3") +
                       "<Construct><PresentedObjectReference Type=\"MaterialPfdConnection\" ClientId=\"stream\"/></Construct>" +
                       feature("start", "pump symbol") + feature("end", "sheet symbol") +
                       "<Construct><AnnotationElement ClientId=\"connector\"><PresentedObjectReference ClientId=\"stream\"/>"
                       "<SubClass><Connector FlowDirection=\"Normal\"><ConnectorStart><ConnectorPointRef ClientId=\"start\"/>"
                       "</ConnectorStart><ConnectorEnd><ConnectorPointRef ClientId=\"end\"/></ConnectorEnd></Connector>"
                       "</SubClass></AnnotationElement></Construct></Modifications>",
                   "");
}

class LaterEditTest : public ReviewTest, public testing::WithParamInterface<LaterEdit> {};

// The submitted frame refers only within itself and to plant objects: a connector or symbol of
// the current diagram deleted in a later process leaves what the submitted state pages as it was,
// which is what the current diagram paged at the submit.
TEST_P(LaterEditTest, LeavesWhatTheSubmittedStatePagesAsItWas)
{
    const LaterEdit& edit = GetParam();
    std::vector<xmlNode*> submitted = Session((edit.clientDraws ? ClientsTransferOnPfd200() : "") + Open(kReviewedPfd200, "1") +
                                              Review("SubmitDiagram", kReviewedPfd200) + Open(kReviewedPfd200, "2"));
    ASSERT_EQ(submitted.size(), edit.clientDraws ? 4u : 3u);
    xmlNode* current = submitted[submitted.size() - 3];
    xmlNode* frozen = submitted.back();
    ExpectSameDrawing(Drawn(frozen), Drawn(current));
    std::string deleted = edit.deleted;
    if (edit.clientDraws) {
        xmlNode* drawn = Find(current, "AnnotationElement", "ClientId", deleted);
        ASSERT_NE(drawn, nullptr) << deleted;
        deleted = Attribute(drawn, "ServerReference");
    }

    std::vector<xmlNode*> edited = Session(Request("RadAzuDiagram::Modify",
                                                   "<Modifications DocumentId=\"91\"><Delete><AnnotationElement ServerReference=\"" +
                                                       deleted + "\"/></Delete></Modifications>",
                                                   ""));
    ASSERT_EQ(edited.size(), 1u);
    ASSERT_EQ(NameOf(edited[0]), "Answer") << Dump(edited[0]);
    std::vector<xmlNode*> later = Session(Open(kReviewedPfd200, "1") + Open(kReviewedPfd200, "2"));
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(FindBelow(later[0], "AnnotationElement", deleted), nullptr) << "deleted on the current diagram";
    // Whether a drawn sheet connector may be connected is read from the plant object (is it on a
    // stream?), as its name is, in every state: the delete of the stream's end on the current
    // diagram takes it off its stream. The frame's own drawing stays as it was.
    auto frameOwn = [](Drawing drawing) {
        const std::string flag = " IsRepresentedObjConnectable=\"";
        for (size_t at = drawing.items.find(flag); at != std::string::npos; at = drawing.items.find(flag, at))
            drawing.items.erase(at, drawing.items.find('"', at + flag.size()) + 1 - at);
        return drawing;
    };
    ExpectSameDrawing(frameOwn(Drawn(later[1])), frameOwn(Drawn(frozen)));
    EXPECT_EQ(PageItems(later[1]), PageItems(frozen));
}

const LaterEdit kLaterEdits[] = {
    {"SamplesConnector", false, "95"},
    {"SamplesPumpSymbol", false, "93"},
    {"ClientsConnector", true, "connector"},
};

INSTANTIATE_TEST_SUITE_P(Edits, LaterEditTest, testing::ValuesIn(kLaterEdits),
                         [](const testing::TestParamInfo<LaterEdit>& info) { return std::string(info.param.label); });

TEST_F(ReviewTest, AResubmitAsksFirstAndWithForceReplacesTheSubmittedCopy)
{
    std::vector<xmlNode*> answers =
        Session(Review("SubmitDiagram", kPid101) + Open(kPid101, "2") + Review("SubmitDiagram", kPid101) +
                Open(kPid101, "2") + Review("SubmitDiagram", kPid101, " Force=\"1\"") + Open(kPid101, "2"));
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(Answer(answers[2]), "1/1/Diagram PID-101 is currently submitted -resubmit?");
    EXPECT_EQ(PageItems(answers[3]), PageItems(answers[1])) << "a question changes nothing";
    EXPECT_EQ(Answer(answers[4]), "2/0/");
    ExpectSameDrawing(Drawn(answers[5]), Drawn(answers[1]));
    EXPECT_NE(PageItems(answers[5]), PageItems(answers[1])) << "new copies";
}

TEST_F(ReviewTest, ACheckNeedsThePrivilegeAndASubmittedStateAndThenShowsTheSubmittedFrameAtStatusThree)
{
    std::vector<xmlNode*> answers = Session(
        "<Client Id=\"viewer\" Privileges=\"View Drawing\"/>\n" + Review("CheckDiagram", kPfd100) +
        Review("SubmitDiagram", kPfd100) + Open(kPfd100, "2") +
        Review("CheckDiagram", kPfd100, " Force=\"1\"", "viewer") + Review("CheckDiagram", kPfd100, " Force=\"1\"") +
        Open(kPfd100, "3") + Open(kPfd100, "2"));
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_EQ(Answer(answers[0]), "2/3/");
    EXPECT_EQ(Messages(answers[0]),
              std::vector<std::string>{"message: There is currently no submitted state of this diagram to check"});
    EXPECT_EQ(Answer(answers[3]), "2/2/You don't have a sufficient privilege to check a document.\n\n");
    EXPECT_EQ(Answer(answers[4]), "3/0/");
    EXPECT_EQ(Messages(answers[4]), std::vector<std::string>{"activity: Checked diagram PFD-100"});
    EXPECT_EQ(PageItems(answers[5]), PageItems(answers[2])) << "the checked frame is the submitted one";
    EXPECT_EQ(Attribute(DocumentRecord(answers[5]), "Status"), "3");
    EXPECT_EQ(FailureDesc(answers[6]), "Schematic frame was not found");
}

TEST_F(ReviewTest, ALabelWhoseTemplateIsMissingRefusesTheSubmit)
{
    // The sample with a definition of "TagLabel" on V-101's tag.
    {
        auto db = lmqhosttest::TestDatabase();
        BuildSamplePlant(db->GetStore());
        objectdb::Builder build(db->GetStore());
        objectdb::ObjectId definition = build.Create(u"Label");
        for (LONG qualifier : {LM_CASE_BASE, LONG(1), LONG(2)})
            build.SetText(definition, u"TemplateId", u"TagLabel", qualifier);
        build.Set(definition, u"DiagramId", CComVariant(LONG(2))).Add(kV101TagOnPfd100, u"Labels", definition);
        fs::remove(plant);
        std::u16string problem;
        ASSERT_TRUE(objectdb::PlantFile::SaveAll(plant.string(), db->GetStore(), problem)) << ToUtf8(problem);
    }
    fs::create_directories(dir / "none");
    fs::create_directories(dir / "tags");
    Write("tags/TagLabel.xml", R"(<Template Id="TagLabel" Kind="Label"><DatasheetNode Position="0" Class="PlantItem" Name="Item"/><Node><NodeRef Position="0"/></Node></Template>)");
    for (const char* label : {"Stream Data.xml", "Equipment Tag.xml"}) // the sample's stream and tag labels
        fs::copy_file(fs::path(LM_EXAMPLES_DIR) / "templates" / label, dir / "tags" / label);

    std::vector<xmlNode*> refused = Session(Open(kPfd100, "1") + Review("SubmitDiagram", kPfd100) + Open(kPfd100, "1"),
                                            {"--templates", (dir / "none").string()});
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(Answer(refused[1]), "0x80004005");
    EXPECT_EQ(FailureDesc(refused[1]),
              "This diagram contains labels for which there is no matching template.\n"
              "This diagram cannot be submitted until they are fixed or removed.");
    ExpectSameDrawing(Drawn(refused[2]), Drawn(refused[0]));
    EXPECT_EQ(PageItems(refused[2]), PageItems(refused[0]));

    std::vector<xmlNode*> submitted = Session(Review("SubmitDiagram", kPfd100), {"--templates", (dir / "tags").string()});
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(Answer(submitted[0]), "2/0/");
}

/// A highlight answer: each group under ModifyDoc as its name (with its colour) and the
/// ServerReference of its AnnotationRefs (with the compared id).
std::vector<std::string> Highlights(xmlNode* answer)
{
    std::vector<std::string> groups;
    for (xmlNode* response : Elements(answer))
        for (xmlNode* modify : Elements(response)) {
            groups.push_back("ModifyDoc " + Attribute(modify, "DocumentId") + "/" + Attribute(modify, "Status"));
            for (xmlNode* group : Elements(modify)) {
                std::string line = reinterpret_cast<const char*>(group->name);
                for (xmlNode* child : Elements(group)) {
                    const std::string name = reinterpret_cast<const char*>(child->name);
                    if (name == "Colour") line += " " + Attribute(child, "Value") + ":";
                    if (name == "Document") line += " " + Attribute(child, "ServerReference") + "/" + Attribute(child, "Status");
                    if (name != "AnnotationRef") continue;
                    line += " " + Attribute(child, "ServerReference");
                    if (!Attribute(child, "Compared").empty()) line += "=" + Attribute(child, "Compared");
                }
                groups.push_back(line);
            }
        }
    return groups;
}

TEST_F(ReviewTest, TheFlowDiagramAgainstThePipingDiagramPairsTheEquipmentAndListsStreamsAsNewAndPipingAsGone)
{
    std::vector<xmlNode*> answers = Session(Compare(kPfd100, "1", kPid101, "1"));
    ASSERT_EQ(answers.size(), 1u);
    // V-101, P-101 and E-101 stand where they stand on both: nothing is red. The streams (22,
    // 25, 28) are PFD-100's alone; the six nozzles (41 42, 45 46, 49 50) and the two pipes (54,
    // 60) PID-101's alone. Tags, the note and the title block take no part.
    EXPECT_EQ(Highlights(answers[0]),
              (std::vector<std::string>{"ModifyDoc 2/1", "CompareDoc 37/1", "Highlight 255:", "Highlight 16711680: 22 25 28",
                                        "HighlightDeleted 41 42 45 46 49 50 54 60"}));
}

TEST_F(ReviewTest, RightAfterASubmitTheStatesAreIdenticalAndAWithdrawalMarksEveryElementChanged)
{
    std::vector<xmlNode*> answers =
        Session(Review("SubmitDiagram", kPfd100) + Compare(kPfd100, "1", kPfd100, "2") + ShowChanges(kPfd100, false) +
                Review("WithdrawDiagram", kPfd100, " Status=\"2\"") + ShowChanges(kPfd100, false));
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(Messages(answers[1]), std::vector<std::string>{"note: The diagrams are identical."});
    EXPECT_TRUE(Highlights(answers[1]).empty());
    EXPECT_TRUE(Highlights(answers[2]).empty()) << "right after the submit nothing carries a change mark";
    ASSERT_EQ(Answer(answers[3]), "5/0/");
    // Every drawn element of the frame, ascending: the equipment and tags (13-18), the streams,
    // the note (31), the title block (32) and the stream labels (74 77 80 83).
    EXPECT_EQ(Highlights(answers[4]),
              (std::vector<std::string>{"ModifyDoc 2/1", "Highlight 16711680: 13 14 15 16 17 18 22 25 28 31 32 74 77 80 83"}));
}

TEST_F(ReviewTest, SinceTheIssueOnlyTheStreamLabelWhoseValueChangedIsHighlightedAlsoForAnotherProcess)
{
    std::vector<xmlNode*> issued = Session(Review("SubmitDiagram", kPfd100) + Review("CheckDiagram", kPfd100) +
                                           Review("IssueDiagram", kPfd100) + ShowChanges(kPfd100, true));
    ASSERT_EQ(issued.size(), 4u);
    EXPECT_EQ(Answer(issued[2]), "4/0/");
    EXPECT_TRUE(Highlights(issued[3]).empty()) << "nothing changed since the issue";

    // S-1's temperature in case 1 changes; the label showing S-1 in case 2 shows what it showed.
    std::vector<xmlNode*> changed = Session(
        "<Write Client=\"alice\"><Set Object=\"19\" Attribute=\"Temperature\" Case=\"1\" Value=\"300.15\"/></Write>\n" +
        ShowChanges(kPfd100, true));
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(Highlights(changed[1]), (std::vector<std::string>{"ModifyDoc 2/1", "Highlight 16711680: 74"}));
    std::vector<xmlNode*> later = Session(ShowChanges(kPfd100, true));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(Highlights(later[0]), Highlights(changed[1]));
}

/// A review state reached on a diagram, then a symbol of its current frame deleted in a later
/// process: the ids the delete takes from the current frame (the symbol with its nozzles), and
/// what DiagramObjects lists of the state afterwards.
struct ErasedSince {
    const char* label;
    const char* diagram;
    const char* status;
    const char* symbol;
    std::vector<std::string> erased;
    const char* listed;
};

void PrintTo(const ErasedSince& c, std::ostream* out)
{
    *out << c.label;
}

class ErasedSinceTest : public ReviewTest, public testing::WithParamInterface<ErasedSince> {};

// Every read of the state serves what it still draws once an element it copied is gone from the
// current diagram, and a comparison of the two states tells of the erased element in either
// order: deleted when the current state comes first, new (blue) on the state's copy when it
// comes second.
TEST_P(ErasedSinceTest, TheStateIsReadWholeAndComparedWithTheCurrentOneInEitherOrder)
{
    const ErasedSince& c = GetParam();
    const std::string diagram = c.diagram, status = c.status;
    // Submitted, checked or issued: the first one, two or three steps of the chain.
    const char* const chain[] = {"SubmitDiagram", "CheckDiagram", "IssueDiagram"};
    const size_t steps = std::stoul(status) - 1;
    std::string review;
    for (size_t step = 0; step < steps; ++step)
        review += Review(chain[step], diagram);
    const std::string reads = Open(diagram, status) + Compare(diagram, "1", diagram, status) +
                              Compare(diagram, status, diagram, "1") + ShowChanges(diagram, true);

    std::vector<xmlNode*> reviewed = Session(review + reads);
    ASSERT_EQ(reviewed.size(), steps + 4);
    EXPECT_EQ(Answer(reviewed[steps - 1]), status + "/0/");
    for (size_t compare : {steps + 1, steps + 2}) {
        EXPECT_EQ(Messages(reviewed[compare]), std::vector<std::string>{"note: The diagrams are identical."});
        EXPECT_TRUE(Highlights(reviewed[compare]).empty());
    }
    EXPECT_TRUE(Highlights(reviewed[steps + 3]).empty());

    std::vector<xmlNode*> edited = Session(Request("RadAzuDiagram::Modify",
                                                   "<Modifications DocumentId=\"" + diagram + "\"><Delete><AnnotationElement "
                                                   "ServerReference=\"" + c.symbol + "\"/></Delete></Modifications>", ""));
    ASSERT_EQ(edited.size(), 1u);
    ASSERT_EQ(NameOf(edited[0]), "Answer") << Dump(edited[0]);

    std::vector<xmlNode*> later = Session(Invoke("DiagramObjects", " Services=\"7\" Item=\"" + diagram + "\"", "") + reads);
    ASSERT_EQ(later.size(), 5u);
    EXPECT_EQ(Attribute(later[0], "HRESULT"), "0x00000000") << Dump(later[0]);
    EXPECT_EQ(Text(FindBelow(later[0], "Out")), c.listed);
    EXPECT_EQ(PageItems(later[1]), PageItems(reviewed[steps])) << "the state pages as it was";

    // The state's copies of what the delete took, found through what they were copied from.
    const std::vector<std::string> deleted = Highlights(later[2]);
    ASSERT_EQ(deleted.size(), 4u);
    const std::string prefix = "HighlightDeleted ";
    ASSERT_EQ(deleted[3].rfind(prefix, 0), 0u) << deleted[3];
    std::vector<std::string> copiedFrom;
    const SavedPlant saved(plant);
    std::istringstream copies(deleted[3].substr(prefix.size()));
    for (std::string copy; copies >> copy;)
        copiedFrom.push_back(saved.Text(static_cast<objectdb::ObjectId>(std::stol(copy)), u"PreviousId"));
    std::sort(copiedFrom.begin(), copiedFrom.end());
    EXPECT_EQ(copiedFrom, c.erased);
    EXPECT_EQ(deleted, (std::vector<std::string>{"ModifyDoc " + diagram + "/1", "CompareDoc " + diagram + "/" + status,
                                                 "Highlight 255:", deleted[3]}));
    EXPECT_EQ(Highlights(later[3]),
              (std::vector<std::string>{"ModifyDoc " + diagram + "/" + status, "CompareDoc " + diagram + "/1",
                                        "Highlight 255:", "Highlight 16711680:" + deleted[3].substr(prefix.size() - 1)}));
    EXPECT_TRUE(Highlights(later[4]).empty()) << "what is erased has nothing to be drawn on";
}

// Symbol 15 is P-101's on PFD-100; 43 is P-101's on PID-101, its nozzles 45 and 46 going with it.
const ErasedSince kErasedSince[] = {
    {"Pfd100Submitted", kPfd100, "2", "15", {"15"}, "4;10;19;20;21"},
    {"Pfd100Checked", kPfd100, "3", "15", {"15"}, "4;10;19;20;21"},
    {"Pfd100Issued", kPfd100, "4", "15", {"15"}, "4;10;19;20;21"},
    {"Pid101Submitted", kPid101, "2", "43", {"43", "45", "46"}, "51;57"},
    {"Pid101Checked", kPid101, "3", "43", {"43", "45", "46"}, "51;57"},
    {"Pid101Issued", kPid101, "4", "43", {"43", "45", "46"}, "51;57"},
};

INSTANTIATE_TEST_SUITE_P(States, ErasedSinceTest, testing::ValuesIn(kErasedSince),
                         [](const testing::TestParamInfo<ErasedSince>& info) { return std::string(info.param.label); });

// The review chain run one step per process leaves what it leaves in one process: the same
// answers and the same plant, change marks included. Every process starts with no current case;
// a submit that cleared the marks of no case left the pump's mark in place, and the checker of
// the next process was asked whether to check a diagram that had not changed since.
TEST_F(ReviewTest, TheReviewChainOneStepPerProcessLeavesWhatOneProcessLeaves)
{
    const std::vector<std::string> steps{
        Request("RadAzuDiagram::Modify",
                "<Modifications DocumentId=\"2\"><Modify><AnnotationElement ServerReference=\"15\"><Primitive>"
                "<SymbolInstance><Transform RotationAngle=\"0.5\"/></SymbolInstance></Primitive></AnnotationElement>"
                "</Modify></Modifications>", ""),
        Review("SubmitDiagram", kPfd100),
        Open(kPfd100, "2") + Review("CheckDiagram", kPfd100) + ShowChanges(kPfd100, false),
        Review("IssueDiagram", kPfd100) + ShowChanges(kPfd100, false),
    };
    /// What each answer says: a review step's leaf, a change display's highlights, else the HRESULT.
    auto said = [](const std::vector<xmlNode*>& answers) {
        std::vector<std::string> out;
        for (xmlNode* answer : answers) {
            std::string highlights;
            for (const std::string& h : Highlights(answer))
                highlights += h + ";";
            out.push_back(Attribute(answer, "HRESULT") + " " + (DocumentRecord(answer) ? Answer(answer) : highlights));
        }
        return out;
    };
    const fs::path start = dir / "start.db";
    fs::copy_file(plant, start);
    std::string chain;
    for (const std::string& step : steps)
        chain += step;
    const std::vector<std::string> inOne = said(Session(chain));
    ASSERT_EQ(inOne.size(), 7u);
    EXPECT_EQ(inOne[3], "0x00000000 3/0/") << "nothing changed since the submit";
    const std::string leftByOne = SavedPlant(plant).Contents();

    fs::copy_file(start, plant, fs::copy_options::overwrite_existing);
    std::vector<std::string> inFour;
    for (const std::string& step : steps)
        for (const std::string& answer : said(Session(step)))
            inFour.push_back(answer);
    EXPECT_EQ(inFour, inOne);
    EXPECT_TRUE(SavedPlant(plant).Contents() == leftByOne) << "the plants differ, change marks or more";
}

// A review copy names as its original an element of its own diagram's current frame, or one
// since deleted: a diagram made on PFD-100's frame copies that shared frame's elements, an issue
// keeps naming an element erased since the submit (the session's check tells any other
// original), and no editing request reaches a copy to copy, move or erase it.
TEST_F(ReviewTest, AReviewCopyNamesAnElementOfItsOwnDiagramsCurrentFrameOrOneSinceDeleted)
{
    std::vector<xmlNode*> made = Session(Review("SubmitDiagram", kPfd100) +
                                         Request("DwgManagement::CreateDiagram", "<Document Name=\"PFD-100B\" Parent=\"1\"/>", ""));
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(NameOf(made[1]), "Answer") << Dump(made[1]);
    const std::string shared = Attribute(DocumentRecord(made[1]), "ServerReference");
    std::vector<xmlNode*> reviewed = Session(
        Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"2\"><Delete><AnnotationElement ServerReference=\"15\"/>"
                                         "</Delete></Modifications>", "") +
        Review("SubmitDiagram", shared) + Review("CheckDiagram", kPfd100, " Force=\"1\"") +
        Review("IssueDiagram", kPfd100, " RevisionLevel=\"A\" MinorRevisionLevel=\"0\" Reason=\"r\" Force=\"1\""));
    ASSERT_EQ(reviewed.size(), 4u);
    for (xmlNode* answer : reviewed) ASSERT_EQ(NameOf(answer), "Answer") << Dump(answer);

    // Each state's copies by what they name: PFD-100's issued copy of P-101's symbol 15, erased
    // since, and the new diagram's copy of V-101's symbol 13 on the frame both diagrams share.
    const SavedPlant saved(plant);
    const auto copyOf = [&](const std::string& diagram, const char16_t* state, const char* original) {
        const std::vector<objectdb::ObjectId> frame = saved.Listed(std::stol(diagram), state);
        for (objectdb::ObjectId copy : frame.empty() ? frame : saved.Listed(frame[0], u"DrawnElements"))
            if (saved.Text(copy, u"PreviousId") == original) return copy;
        return objectdb::ObjectId(0);
    };
    const objectdb::ObjectId issuedCopyOf15 = copyOf(kPfd100, u"IssuedSchematic", "15");
    const objectdb::ObjectId sharedCopyOf13 = copyOf(shared, u"SubmittedSchematic", "13");
    EXPECT_FALSE(saved.Exists(15));
    ASSERT_NE(issuedCopyOf15, 0) << "the issued copy of the erased symbol";
    EXPECT_NE(sharedCopyOf13, 0) << "the shared frame's symbol, copied by the new diagram's submit";

    const std::string copy = std::to_string(issuedCopyOf15);
    const std::string before = saved.ContentsBeyondIds();
    const struct {
        const char* label;
        std::string request;
    } edits[] = {
        {"copied", Request("RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"2\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"" + copy +
                                                              "\"/></Copy>", "")},
        {"moved", Request("RadAzuDiagram::MoveObjects", "<Move DocumentId=\"2\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"" + copy +
                                                            "\"/></Move>", "")},
        {"erased", Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"2\"><Delete><AnnotationElement ServerReference=\"" +
                                                        copy + "\"/></Delete></Modifications>", "")},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.label);
        std::vector<xmlNode*> refused = Session(edit.request);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(Attribute(refused[0], "HRESULT"), "0x80070057") << Dump(refused[0]);
    }
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before);
}

} // namespace
