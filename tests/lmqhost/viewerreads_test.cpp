// Clients who may only view read what an author's ordinary work left, end to end. After each kind
// of work (imports, a package import, constructs, a copy, a fitting, a link, a template expanded,
// a submission) every read request and read method is sent by a global viewer (who holds "View
// Drawing" alone) and by a guest whom the diagrams' own rows grant "View Drawing" (no global
// privilege at all): in the process that did the work, and in a later one over the plant the
// work alone saved. Each is served with the answer an author gets for the same read, and what
// every diagram shows, paged by a process of its own, is left as it was. What a read keeps in step
// as it goes (a pipe's property bag emptied by the last page, a listed object's client id reset)
// is done by whoever reads first, so each viewer reads first in one of the two processes.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lmqhostfixture.h"
#include "objectdb/builder.h"
#include "savedplant.h"
#include "scriptsteps.h"
#include "win/winutf.h"

namespace lmqhosttest {
namespace viewerreads {

/// The diagrams of the sample plant: each has a row granting "View Drawing", and each is paged
/// before and after the viewers' reads.
const std::vector<objectdb::ObjectId> kDiagrams = {2, 37, 91, 102, 121};

/// What the case adds to the sample plant, at the ids it gets (past the sample's highest): a hold,
/// and a plot area holding V-101, P-101 and E-101, each with its plan item.
constexpr objectdb::ObjectId kHold = 146;
constexpr objectdb::ObjectId kPlotArea = 147;

/// alice does the work. reader is an author reading: another client, so that what the work keeps
/// for alice's own session (a copy's marker for her next size, say) shapes no answer compared.
constexpr const char* kClients = "<Client Id=\"alice\" Privileges=\"Author Drawing;View Drawing\"/>"
                                 "<Client Id=\"reader\" Privileges=\"Author Drawing;View Drawing\"/>"
                                 "<Client Id=\"viewer\" Privileges=\"View Drawing\"/>"
                                 "<Client Id=\"guest\"/>"
                                 "<Client Id=\"pager\" Privileges=\"View Drawing\"/>";

/// A refused read answers as the open's refusal does: served, with nothing, and this told.
constexpr const char* kViewRefusal = "message: The current user does not have the view drawing privilege for this diagram";

std::string Method(const std::string& method, const std::string& item = "")
{
    return Invoke(method, item.empty() ? "" : " Services=\"7\" Item=\"" + item + "\"", "");
}

std::string Modify(const std::string& diagram, const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + diagram + "\">" + actions + "</Modifications>", "alice");
}

struct Read {
    std::string label;
    std::string step;                  ///< CLIENT standing for the client
    std::string served = "0x00000000"; ///< its HRESULT when served
};

/// Reads of a diagram's page: its record with the whole page, the viewer's registration, and the
/// page sized and loaded to the last (which post-processes every pipe of the plant).
std::vector<Read> PageReads(const std::string& id, const std::string& status)
{
    const std::string document = "<Document ServerReference=\"" + id + "\" Status=\"" + status + "\"";
    const std::string label = " " + id + (status == "1" ? "" : " status " + status);
    return {{"Open" + label, Request("RadAzuDiagram::Open", document + " Start=\"0\" Count=\"100000\"/>")},
            {"OpenDiagram" + label, Request("RadAzuDiagram::OpenDiagram", document + "/>")},
            {"GetDiagramSize" + label, Request("RadAzuDiagram::GetDiagramSize", document + "/>")},
            {"LoadDiagram" + label, Request("RadAzuDiagram::LoadDiagram", document + " Start=\"0\" Count=\"100000\" Last=\"1\"/>")},
            {"Close" + label, Request("RadAzuDiagram::Close", document + "/>")}};
}

/// Every read request and read method, on the diagrams and objects the works reach: PFD-100 and
/// the P&IDs the imports draw on, every stockpile organisation (a listing resets the client ids
/// of what it lists), and the pipe the plant made last.
std::vector<Read> Reads(objectdb::ObjectId newestPipe)
{
    const std::string pipe = std::to_string(newestPipe);
    std::vector<Read> reads = {
        {"GetConfiguration", Request("RadAzuConfig::GetConfiguration", "<Configuration/>")},
        {"ListDiagrams", Request("DwgManagement::ListDiagrams", "<Folder/>")},
        {"ListDiagramsForObject", Request("DwgManagement::ListDiagramsForObject", "<Object ServerReference=\"7\"/>")},
        {"ListOrganisations", Request("RadAzuStockpile::ListOrganisations", "<Stockpile/>")},
        {"ListViews", Request("RadAzuStockpile::ListViews", "<Organisation Name=\"By Equipment Type\"/>")},
        {"ListViewsByPlotArea", Request("RadAzuStockpile::ListViews", "<Organisation Name=\"By Plot Area\"/>")},
        {"ListObjectsByPlotArea",
         Request("RadAzuStockpile::ListObjects",
                 "<View Name=\"Area 100\" FilterName=\"" + std::to_string(kPlotArea) + "\" Parent=\"By Plot Area\" ActiveDocument=\"2\"/>")},
        {"ListSymbols", Request("RadAzuStockpile::ListSymbols", "<Symbols/>")},
        {"ListPipes", Request("RadAzuPipeBrowser::ListPipes", "<Pipes/>")},
        {"LoadPipe", Request("RadAzuPipeBrowser::LoadPipe", "<Object ServerReference=\"" + pipe + "\"/>")},
        {"LoadPipeOfAPipingSystem", Request("RadAzuPipeBrowser::LoadPipe", "<Object ServerReference=\"87\"/>")},
        {"HighlightPipe", Request("RadAzuPipeBrowser::HighlightPipe", "<Object ServerReference=\"" + pipe + "\"/>")},
        {"HighlightPipeItem", Request("RadAzuPipeBrowser::HighlightPipeItem", "<Object ServerReference=\"125\"/>")},
        {"AddPipe", Request("RadAzuPipeBrowser::AddPipe", "<Object ServerReference=\"" + pipe + "\"/>")},
        {"GetAvailableSheetConnectors", Request("RadAzuDiagram::GetAvailableSheetConnectors",
                                                "<GetAvailableSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\"/>")},
        {"SheetConnectorInfo",
         Request("RadAzuDiagram::SheetConnectorInfo", "<SheetConnectorInfo DiagramId=\"91\" SheetConnectorId=\"100\"/>")},
        {"HighlightSheetConnectors", Request("RadAzuDiagram::HighlightSheetConnectors", "<HighlightSheetConnectors DocumentId=\"102\"/>")},
        {"ShowDiagramChanges", Request("RadAzuDiagram::ShowDiagramChanges", "<ShowDiagramChanges DocumentId=\"2\" FromLastIssue=\"1\"/>")},
        {"ListHiddenLabels", Request("RadAzuDiagram::ListHiddenLabels", "<ListHiddenLabels DocumentId=\"2\"/>")},
        {"QueryFieldEnum",
         Request("RadAzuDiagram::QueryFieldEnum", "<QueryFieldEnum DocumentId=\"2\" Status=\"1\" LabelId=\"74\" FieldId=\"5\"/>")},
        {"GetConnectionFramesOfThePlant", Request("RadAzuDiagram::GetConnectionFrames", "<GetConnectionFrames DocumentId=\"0\"/>")},
        {"CompareDiagrams", Request("RadAzuDiagram::CompareDiagrams",
                                    "<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"2\" Status1=\"1\"/><Diagram2 DocumentId2=\"37\" "
                                    "Status2=\"1\"/></CompareDiagrams></XMLMessage>")},
        // Nothing an import reused is kept for a client who did not view the diagram then.
        {"UseExistingObjects", Request("RadAzuDiagram::UseExistingObjects", "<UseExisting ServerReference=\"2\" Status=\"1\"/>"),
         "0x00000001"},
        {"GetRealFieldsWithUOM", Method("GetRealFieldsWithUOM", "2")},
        {"HoldInformation", Request("RadAzuDiagram::HoldInformation", "<HoldInformation HoldId=\"" + std::to_string(kHold) + "\"/>")},
        {"ListUndrawnObjects", Request("RadAzuDiagram::ListUndrawnObjects", "<Objects Class=\"Pump\"/>")},
        {"ListTemplateIdentifiers",
         Request("RadAzuDiagram::ListTemplateIdentifiers", "<ListTemplateIdentifiers ClassView=\"PumpSkidData\"/>")},
        {"ListDrawingTemplates", Request("RadAzuDiagram::ListDrawingTemplates", "<ListDrawingTemplates/>")},
        {"GetDrawingTemplateFolders", Request("RadAzuDiagram::GetDrawingTemplateFolders", "<DrawingTemplate Name=\"PPID\"/>")},
        {"MainListDrawingTemplates", Method("ListDrawingTemplates")},
    };
    const std::pair<const char*, const char*> diagrams[] = {{"2", "PFD-100"}, {"37", "PID-101"}, {"121", "PID-200"}};
    for (const auto& [id, name] : diagrams) {
        for (Read& read : PageReads(id, "1"))
            reads.push_back(std::move(read));
        reads.push_back({std::string("ListObjectsByDiagram ") + id,
                         Request("RadAzuStockpile::ListObjects",
                                 std::string("<View Name=\"") + name + "\" FilterName=\"" + id + "\" Parent=\"By Diagram\"/>")});
        reads.push_back({std::string("DiagramObjects ") + id, Method("DiagramObjects", id)});
        reads.push_back({std::string("GetISOExportData ") + id,
                         Request("RadAzuDiagram::GetISOExportData", std::string("<Export ServerReference=\"") + id + "\"/>")});
        reads.push_back({std::string("GetConnectionFrames ") + id,
                         Request("RadAzuDiagram::GetConnectionFrames", std::string("<GetConnectionFrames DocumentId=\"") + id + "\"/>")});
    }
    const std::pair<const char*, const char*> classViews[] = {{"By Equipment Type", "All Plant"},
                                                              {"By Equipment Type", "Connections"},
                                                              {"By Equipment Type", "Pipes"},
                                                              {"By Unit Operation Type", "All UO Plant"},
                                                              {"Equipment Items not shown on a Diagram", "All Plant"},
                                                              {"Unit Operations not shown on a Diagram", "All UO Plant"}};
    for (const auto& [organisation, view] : classViews)
        reads.push_back({std::string("ListObjects ") + organisation + "/" + view,
                         Request("RadAzuStockpile::ListObjects", std::string("<View Name=\"") + view + "\" FilterName=\"" + view +
                                                                     "\" Parent=\"" + organisation + "\"/>")});
    return reads;
}

/// The plant-information document imported into PID-200 in place of PID-101, which the case
/// writes beside its scripts.
constexpr const char* kImportElsewhere = "unit-400-pid-200.xml";

const std::string kImport =
    "<Request Name=\"RadAzuDiagram::ISOImport\" Client=\"alice\" File=\"" LM_EXAMPLES_DIR "/plantdata/unit-400.xml\"/>";

struct Work {
    const char* label;
    std::string steps;        ///< alice's
    std::vector<Read> reads;  ///< what only this work leaves to read, beyond the common reads
};

std::vector<Work> Works()
{
    auto packageImport = [](bool started) {
        return Invoke("PackageImport", "",
                      std::string("<Arg Type=\"BOOL\">") + (started ? "-1" : "0") +
                          "</Arg><Arg Type=\"I4\">37</Arg><Arg Type=\"BOOL\">0</Arg><Arg Type=\"BOOL\">0</Arg>",
                      "alice");
    };
    // A piece of PID-101's pipe connector 54 (between its terminators 55 and 56): one end at its
    // terminator, the other at the split point. Each piece names a new pipe connection.
    auto piece = [](const std::string& clientId, const std::string& start, const std::string& end) {
        auto at = [](const std::string& terminator) {
            return terminator.empty() ? std::string("<Point2d x=\"0.11\" y=\"0.12\"/>")
                                      : "<ConnectorPointRef ServerReference=\"" + terminator + "\"/>";
        };
        return "<AnnotationElement ClientId=\"" + clientId + "\"><PresentedObjectReference ClientId=\"line " + clientId +
               "\"/><SubClass><Connector FlowDirection=\"Normal\"><ConnectorStart>" + at(start) + "</ConnectorStart><ConnectorEnd>" +
               at(end) + "</ConnectorEnd></Connector></SubClass></AnnotationElement>";
    };
    std::vector<Read> submitted = PageReads("2", "2");
    submitted.push_back({"CompareDiagrams with the submitted state",
                         Request("RadAzuDiagram::CompareDiagrams",
                                 "<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"2\" Status1=\"1\"/>"
                                 "<Diagram2 DocumentId2=\"2\" Status2=\"2\"/></CompareDiagrams></XMLMessage>")});
    return {
        {"ISOImport", kImport, {}},
        {"ISOImportIntoAnotherDiagram",
         std::string("<Request Name=\"RadAzuDiagram::ISOImport\" Client=\"alice\" File=\"") + kImportElsewhere + "\"/>",
         {}},
        {"PackageImport", packageImport(true) + kImport + packageImport(false), {}},
        {"Constructs",
         Modify("2", "<Construct><PresentedObjectReference Type=\"ProcessVessel\" ClientId=\"drum\" "
                     "DefaultSymbol=\"Equipment\\Vessels\\Vertical Drum.sym\"/></Construct><Construct><AnnotationElement "
                     "ClientId=\"drum symbol\"><SubClass><EquipmentAnnotation/></SubClass><PresentedObjectReference "
                     "ClientId=\"drum\"/><Primitive><SymbolInstance SymbolReference=\"Equipment\\Vessels\\Vertical Drum.sym\">"
                     "<Transform ShiftX=\"0.5\" ShiftY=\"0.3\" ScaleFactor=\"1\" RotationAngle=\"0\"/></SymbolInstance></Primitive>"
                     "</AnnotationElement></Construct>") +
             Modify("37", "<ConstructConnectorBySplit><AnnotationElement ServerReference=\"54\"/>" + piece("a", "55", "") +
                              piece("b", "", "56") + "</ConstructConnectorBySplit>"),
         {}},
        {"CopyObjects",
         Request("RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"2\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"15\"/></Copy>", "alice"),
         {}},
        {"AddFittingToAPipe", Request("RadAzuDiagram::AddFitting", "<AddFitting Parent=\"51\" Type=\"FittingNode\"/>", "alice"), {}},
        {"LinkSheetConnectors",
         Request("RadAzuDiagram::LinkSheetConnectors",
                 "<LinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\" OtherDocumentId=\"102\" "
                 "OtherSheetConnectorId=\"111\" KeepOriginalConnection=\"0\"/>",
                 "alice"),
         {}},
        {"ExpandTemplate", Request("RadAzuDiagram::ExpandTemplate", "<ExpandTemplate Template=\"PumpSkid\" Target=\"15\"/>", "alice"), {}},
        {"SubmitDiagram", Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"2\" Force=\"1\"/>", "alice"), submitted},
    };
}

std::string Dump(xmlDoc* doc, xmlNode* node)
{
    if (!node) return "<none/>";
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, doc, node, 0, 0);
    std::string text = reinterpret_cast<const char*>(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return text;
}

/// Takes the attributes (and the elements) of the names out of the tree below the node.
void Strip(xmlNode* node, const std::vector<const char*>& attributes, const char* elements = nullptr)
{
    for (const char* name : attributes)
        xmlUnsetProp(node, reinterpret_cast<const xmlChar*>(name));
    for (xmlNode* child : Elements(node)) {
        if (elements && NameOf(child) == elements) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
            continue;
        }
        Strip(child, attributes, elements);
    }
}

/// What an answer tells: its HRESULT and what it holds, but what differs by client as it should:
/// the privileges reported (a diagram's record, the configuration's list) and the requestor echoed.
std::string Told(xmlDoc* doc, xmlNode* answer)
{
    std::string told = Attribute(answer, "HRESULT");
    for (xmlNode* child : Elements(answer)) {
        Strip(child, {"Privileges", "RequestorClientId"}, "Privilege");
        told += Dump(doc, child);
    }
    return told;
}

class ViewerReadsTest : public SampleCopyTest, public testing::WithParamInterface<Work> {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample([](objectdb::Store& store) {
            objectdb::Builder build(store);
            const objectdb::ObjectId hold = build.Create(u"Hold");
            build.SetText(hold, u"CreatedReason", u"Leak").SetText(hold, u"CreatedBy", u"alice");
            const objectdb::ObjectId area = build.Create(u"PlotArea");
            build.Name(area, u"Area 100");
            ASSERT_EQ(hold, kHold);
            ASSERT_EQ(area, kPlotArea);
            for (objectdb::ObjectId item : {4, 7, 10}) {
                build.Add(area, u"EquipmentChildren", item);
                build.SetObject(item, u"PlotPlanInformation", build.Create(u"PlotPlanItem"));
            }
        });
        SetRows(original, kDiagrams, u"View Drawing", true);
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        std::ifstream in(LM_EXAMPLES_DIR "/plantdata/unit-400.xml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string document = text.str();
        const std::string into = "<PlantModel ServerReference=\"37\"";
        const size_t at = document.find(into);
        ASSERT_NE(at, std::string::npos);
        Write(kImportElsewhere, document.replace(at, into.size(), "<PlantModel ServerReference=\"121\""));
    }

    /// A session of the steps on the file (saved or not): its answers in order, events left out.
    struct Session {
        HostRun run;
        XmlDoc doc{nullptr, xmlFreeDoc};
        std::vector<xmlNode*> answers;
    };
    Session Run(const fs::path& file, const std::string& steps, const char* name, bool save = true)
    {
        Session session;
        const std::string script = Write(name, std::string("<Session>") + kClients + steps + "</Session>").string();
        session.run = save ? Lmqhost({"--db", file.string(), "--save", "--script", script})
                           : Lmqhost({"--db", file.string(), "--script", script});
        session.doc = Parse(session.run.out);
        EXPECT_TRUE(session.doc) << session.run.out << session.run.err;
        session.answers = CallAnswers(session.doc);
        return session;
    }

    /// The pager's steps that read what every diagram shows: its record among the listed diagrams,
    /// its page read whole and its sheet connectors' links. They write nothing.
    static std::string PageSteps()
    {
        std::string steps = Request("DwgManagement::ListDiagrams", "<ListDiagrams/>", "pager");
        for (objectdb::ObjectId id : kDiagrams) {
            const std::string d = std::to_string(id);
            steps += Request("RadAzuDiagram::Open", "<Document ServerReference=\"" + d + "\" Start=\"0\" Count=\"100000\"/>", "pager") +
                     Request("RadAzuDiagram::HighlightSheetConnectors", "<HighlightSheetConnectors DocumentId=\"" + d + "\"/>", "pager");
        }
        return steps;
    }
    static size_t PageStepCount() { return 1 + 2 * kDiagrams.size(); }
    /// What each diagram shows, from the answers of the page steps that begin at `first`. Client
    /// ids are left out: they are a client's names for what it made, which a listing resets.
    static std::map<objectdb::ObjectId, std::string> Shown(const Session& session, size_t first)
    {
        std::map<objectdb::ObjectId, std::string> shown;
        const std::vector<xmlNode*>& a = session.answers;
        EXPECT_EQ(a.size(), first + PageStepCount()) << session.run.out;
        if (a.size() != first + PageStepCount()) return shown;
        for (size_t i = first; i < a.size(); ++i)
            Strip(a[i], {"ClientId"});
        for (size_t i = 0; i < kDiagrams.size(); ++i) {
            std::string& text = shown[kDiagrams[i]];
            text = Dump(session.doc.get(), FindBelow(a[first], "Document", std::to_string(kDiagrams[i])));
            for (size_t read = 1; read <= 2; ++read)
                text += Dump(session.doc.get(), a[first + 2 * i + read]);
        }
        return shown;
    }

    /// Each read by the two viewers in the order given, then by the reading author.
    static std::string ReadSteps(const std::vector<Read>& reads, const char* first, const char* second)
    {
        std::string steps;
        for (const Read& read : reads)
            for (const char* client : {first, second, "reader"}) steps += AsClient(read.step, client);
        return steps;
    }
    /// The reads' answers, from `first` on: the author's is served, and each viewer is told what
    /// the author is.
    static void ExpectServedAsTheAuthor(const Session& session, size_t first, const std::vector<Read>& reads,
                                        const char* firstViewer, const char* secondViewer)
    {
        const std::vector<xmlNode*>& a = session.answers;
        ASSERT_EQ(a.size(), first + 3 * reads.size()) << session.run.out.substr(0, 4000);
        for (size_t r = 0; r < reads.size(); ++r) {
            SCOPED_TRACE(reads[r].label);
            xmlNode* author = a[first + 3 * r + 2];
            EXPECT_EQ(Attribute(author, "HRESULT"), reads[r].served) << Dump(session.doc.get(), author).substr(0, 2000);
            const std::string told = Told(session.doc.get(), author);
            for (size_t v = 0; v < 2; ++v) {
                const char* client = v == 0 ? firstViewer : secondViewer;
                xmlNode* viewer = a[first + 3 * r + v];
                const std::vector<std::string> messages = Messages(viewer);
                EXPECT_EQ(std::find(messages.begin(), messages.end(), kViewRefusal), messages.end()) << client << " was refused the read";
                const std::string viewerTold = Told(session.doc.get(), viewer);
                EXPECT_TRUE(viewerTold == told) << client << " was told " << viewerTold.substr(0, 600) << "\nthe author "
                                                << told.substr(0, 600);
            }
        }
    }
};

TEST_P(ViewerReadsTest, ServedAsAnAuthorIsAndTheDiagramsShowWhatTheyShowed)
{
    const Work& work = GetParam();
    // The work alone, saved, then what every diagram shows before anyone else reads.
    const fs::path worked = dir / "worked.plant";
    fs::copy_file(original, worked);
    const Session alone = Run(worked, work.steps + PageSteps(), "work.xml");
    ASSERT_GT(alone.answers.size(), PageStepCount()) << alone.run.out;
    const size_t workSteps = alone.answers.size() - PageStepCount();
    for (size_t i = 0; i < workSteps; ++i) {
        const std::string hr = Attribute(alone.answers[i], "HRESULT");
        ASSERT_TRUE(hr == "0x00000000" || hr == "0x00000001") << Dump(alone.doc.get(), alone.answers[i]);
    }
    const std::map<objectdb::ObjectId, std::string> shownBefore = Shown(alone, workSteps);
    const std::vector<objectdb::ObjectId> pipes = SavedPlant(worked).Instances(u"Pipe");
    ASSERT_FALSE(pipes.empty());
    std::vector<Read> reads = Reads(*std::max_element(pipes.begin(), pipes.end()));
    reads.insert(reads.end(), work.reads.begin(), work.reads.end());
    const fs::path later = dir / "later.plant";
    fs::copy_file(worked, later);

    {
        SCOPED_TRACE("in the process that did the work, the global viewer first");
        const Session same = Run(plant, work.steps + ReadSteps(reads, "viewer", "guest"), "same.xml");
        ExpectServedAsTheAuthor(same, workSteps, reads, "viewer", "guest");
    }
    {
        SCOPED_TRACE("in a later process over the plant the work saved, the guest first");
        const Session next = Run(later, ReadSteps(reads, "guest", "viewer"), "later.xml");
        ExpectServedAsTheAuthor(next, 0, reads, "guest", "viewer");
    }
    // The reads keep the same upkeep in either process.
    EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == SavedPlant(later).ContentsBeyondIds());
    const Session pages = Run(later, PageSteps(), "pages.xml", false);
    const std::map<objectdb::ObjectId, std::string> shownAfter = Shown(pages, 0);
    for (objectdb::ObjectId id : kDiagrams)
        EXPECT_TRUE(shownBefore.at(id) == shownAfter.at(id)) << "diagram " << id << " shows otherwise after the reads";
}

void PrintTo(const Work& work, std::ostream* out)
{
    *out << work.label;
}

INSTANTIATE_TEST_SUITE_P(Works, ViewerReadsTest, testing::ValuesIn(Works()),
                         [](const testing::TestParamInfo<Work>& info) { return std::string(info.param.label); });

} // namespace viewerreads
} // namespace lmqhosttest
