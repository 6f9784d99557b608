// What the object model changes on its own reaches the viewers of the page it changes, over the
// sample's set "Unit 200": bob views PFD-200 (S-21's connector 95 ends at OPC-1's drawing
// connector 101), carol PFD-201 (S-22's connector 106 starts at OPC-2's drawing connector 112).
// A deletion empties a drawing connector's end feature, an end moved onto or off a drawing
// connector changes the connector's end and the drawing connector's part, and the keeper of which
// stream a sheet connector stands on rewrites the sheet connector: each viewer hears each changed
// element once, with the call's other events, and what it hears is what a later process pages.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include "plantsessionfixture.h"

// Named, not anonymous: the tests are built as one unit, whose other files name their own.
namespace upkeepevents {

using namespace lmqhosttest;

constexpr const char* kPfd200 = "91";
constexpr const char* kPfd201 = "102";

std::string Clients()
{
    return "<Client Id=\"alice\" Privileges=\"Author Drawing;View Drawing\" Discipline=\"Process\"/>\n"
           "<Client Id=\"bob\" Privileges=\"View Drawing\" Discipline=\"Process\"/>\n"
           "<Client Id=\"carol\" Privileges=\"View Drawing\" Discipline=\"Process\"/>\n"
           "<Client Id=\"dave\" Privileges=\"View Drawing\" Discipline=\"Process\"/>\n"
           "<Client Id=\"eve\" Privileges=\"View Drawing\" Discipline=\"Process\"/>\n";
}

std::string Open(const char* diagram, const std::string& client, const char* status = "1")
{
    return Request("RadAzuDiagram::OpenDiagram",
                   std::string("<Document ServerReference=\"") + diagram + "\" Status=\"" + status + "\"/>", client);
}

/// The whole page of the diagram at the status, walked afresh.
std::string Page(const char* diagram, const std::string& client, const char* status = "1")
{
    return Request("RadAzuDiagram::Open",
                   std::string("<Document ServerReference=\"") + diagram + "\" Status=\"" + status +
                       "\" Start=\"0\" Count=\"0\"/>",
                   client);
}

std::string Modify(const char* diagram, const std::string& actions, const std::string& client = "alice")
{
    return Request("RadAzuDiagram::Modify",
                   std::string("<Modifications DocumentId=\"") + diagram + "\">" + actions + "</Modifications>", client);
}

std::string Delete(const char* diagram, const char* element, const std::string& client = "alice")
{
    return Modify(diagram, std::string("<Delete><AnnotationElement ServerReference=\"") + element + "\"/></Delete>", client);
}

/// S-21's end feature 97 moved onto the element.
std::string MoveEnd(const char* onto)
{
    return Modify(kPfd200, std::string("<Modify><AnnotationElement ServerReference=\"97\"><AssemblyReference "
                                       "ServerReference=\"") +
                               onto + "\"><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference>"
                                      "</AnnotationElement></Modify>");
}

/// S-21's end re-pointed to a free point.
std::string EndToAPoint()
{
    return Modify(kPfd200, "<Modify><AnnotationElement ServerReference=\"95\"><PresentedObjectReference "
                           "ServerReference=\"94\"/><SubClass><Connector><ConnectorEnd><Point2d x=\"0.45\" y=\"0.3\"/>"
                           "</ConnectorEnd></Connector></SubClass></AnnotationElement></Modify>");
}

/// A Modify event heard: its line ("bob Modify 101"), the document and status it is about, and
/// the element it carries.
struct Heard {
    std::string line, document, status;
    xmlNode* element;
};

/// The Modify events heard after the transcript's last call.
std::vector<Heard> ModifiesHeard(xmlNode* transcript)
{
    std::vector<Heard> heard;
    for (xmlNode* element : Elements(transcript)) {
        if (NameOf(element) != "Event") {
            heard.clear();
            continue;
        }
        for (xmlNode* modifyDoc : Elements(element))
            for (xmlNode* action : Elements(modifyDoc))
                for (xmlNode* annotation : Elements(action))
                    if (NameOf(action) == "Modify" && NameOf(annotation) == "AnnotationElement")
                        heard.push_back({Attribute(element, "Client") + " Modify " + Attribute(annotation, "ServerReference"),
                                         Attribute(modifyDoc, "DocumentId"), Attribute(modifyDoc, "Status"), annotation});
    }
    return heard;
}

/// The node as XML text.
std::string Dump(xmlNode* node)
{
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> text(xmlBufferCreate(), xmlBufferFree);
    xmlNodeDump(text.get(), node->doc, node, 0, 0);
    return reinterpret_cast<const char*>(xmlBufferContent(text.get()));
}

/// The top-level AnnotationElement of the id on a page (null when the page has none).
xmlNode* Item(xmlNode* page, const std::string& id)
{
    for (xmlNode* response : Elements(page))
        for (xmlNode* document : Elements(response))
            for (xmlNode* item : Elements(document))
                if (NameOf(item) == "AnnotationElement" && Attribute(item, "ServerReference") == id) return item;
    return nullptr;
}

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

class UpkeepEventsTest : public PlantSessionTest {
protected:
    /// Runs the steps after bob opened PFD-200 and carol PFD-201; the transcript's last step.
    Step Run(const std::string& steps, std::vector<std::string> options = {})
    {
        transcript = Transcript(Clients() + Open(kPfd200, "bob") + Open(kPfd201, "carol") + steps, std::move(options));
        std::vector<Step> all = Steps(transcript);
        return all.empty() ? Step{} : all.back();
    }
    /// Expects each Modify event heard after the last call to carry what a later process pages
    /// of that element on the document at the status.
    void ExpectPagedAsHeard()
    {
        for (const Heard& heard : ModifiesHeard(transcript)) {
            SCOPED_TRACE(heard.line);
            xmlNode* page = Session(Page(heard.document.c_str(), "bob", heard.status.c_str())).back();
            xmlNode* paged = Item(page, Attribute(heard.element, "ServerReference"));
            ASSERT_NE(paged, nullptr);
            EXPECT_EQ(Dump(heard.element), Dump(paged));
        }
    }
    void FreshPlant()
    {
        fs::remove(plant);
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
    }
    xmlNode* transcript = nullptr;
};

TEST_F(UpkeepEventsTest, EachViewerHearsOnceOfEveryElementTheCallChangedOnItsPage)
{
    const struct Case {
        const char* label;
        std::string steps; ///< the last one is the call heard of
        std::vector<std::string> heard;
        std::vector<std::string> options{};
    } cases[] = {
        // The drawing connector loses its part, and its sheet connector its stream.
        {"ConnectorDeletedByAClient",
         Delete(kPfd200, "95"),
         {"bob Delete 95", "bob Delete 96", "bob Delete 97", "bob Modify 101"}},
        {"ConnectorDeletedByAnotherProgram",
         "<Write Client=\"alice\"><Delete Object=\"95\"/></Write>\n",
         {"bob Delete 95", "bob Delete 96", "bob Delete 97", "bob Modify 101"}},
        {"ConnectorDeletedOnTheOtherDiagram",
         Delete(kPfd201, "106"),
         {"carol Delete 106", "carol Delete 107", "carol Delete 108", "carol Modify 112"}},
        // The end that stood on the pump's symbol is drawn free.
        {"SymbolDeletedUnderAConnectorsStart", Delete(kPfd200, "93"), {"bob Delete 93", "bob Modify 95"}},
        // The connector's end is drawn as a point or a reference; the drawing connector's part.
        {"EndRepointedOffTheDrawingConnector", EndToAPoint(), {"bob Modify 101", "bob Modify 95"}},
        {"EndFeatureMovedOffOntoThePump", MoveEnd("93"), {"bob Modify 101", "bob Modify 95"}},
        {"EndFeatureMovedBackOntoTheDrawingConnector", MoveEnd("93") + MoveEnd("101"), {"bob Modify 101", "bob Modify 95"}},
        // A client's delete of the end takes it off the drawing connector and leaves it free.
        {"EndFeatureDeletedByAClient", Delete(kPfd200, "97"), {"bob Modify 101", "bob Modify 95"}},
        // Refused as the call ends, after the deletion wrote and told: nobody hears of it.
        {"DeletionRefusedAtTheCommit",
         Delete(kPfd200, "95", "eve"),
         {},
         {"--setting", "Privileges::EarlyChecks=Off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FreshPlant();
        const Step last = Run(c.steps, c.options);
        ASSERT_NE(last.element, nullptr);
        const bool refused = c.heard.empty();
        EXPECT_EQ(NameOf(last.element) == "Failure", refused) << Dump(last.element);
        if (refused) EXPECT_EQ(Attribute(last.element, "HRESULT"), "0x80070005");
        EXPECT_EQ(Sorted(last.events), Sorted(c.heard));
        if (refused) {
            const std::vector<std::string> items = PageItems(Session(Page(kPfd200, "bob")).back());
            EXPECT_NE(std::find(items.begin(), items.end(), "95"), items.end()) << "the deletion was rolled back";
            continue;
        }
        ExpectPagedAsHeard();
    }
}

TEST_F(UpkeepEventsTest, ALinkedDrawingConnectorThatLosesItsEndIsDrawnAgain)
{
    // Linked, OPC-2 stays on the stream drawn beyond it on PFD-200: only its drawing's lost end
    // feature changes carol's page.
    const Step deleted = Run(Request("RadAzuDiagram::LinkSheetConnectors",
                                     std::string("<LinkSheetConnectors ThisDocumentId=\"") + kPfd200 +
                                         "\" ThisSheetConnectorId=\"100\" OtherDocumentId=\"" + kPfd201 +
                                         "\" OtherSheetConnectorId=\"111\"/>",
                                     "alice") +
                             Delete(kPfd201, "106"));
    ASSERT_EQ(NameOf(deleted.element), "Answer");
    std::vector<std::string> carols;
    for (const std::string& line : deleted.events)
        if (line.rfind("carol ", 0) == 0) carols.push_back(line);
    EXPECT_EQ(Sorted(carols), Sorted({"carol Delete 106", "carol Delete 107", "carol Delete 108", "carol Modify 112"}));
    ExpectPagedAsHeard();
}

TEST_F(UpkeepEventsTest, AReviewStateHearsOfItsSheetConnectorLeavingItsStream)
{
    // dave views PFD-200 as submitted: its copy of OPC-1's drawing presents the live OPC-1, whose
    // stream the keeper takes away as alice deletes S-21's connector on the current diagram. The
    // copy's feature and connector stay: only the keeper's write changes dave's page.
    const Step submitted = Run(Request("DwgManagement::SubmitDiagram",
                                       std::string("<Document ServerReference=\"") + kPfd200 + "\" Force=\"1\"/>", "alice") +
                               Open(kPfd200, "dave", "2") + Page(kPfd200, "dave", "2"));
    std::string copy;
    for (const std::string& id : PageItems(submitted.element))
        if (xmlNode* presented = FindBelow(Item(submitted.element, id), "PresentedObjectReference");
            presented && Attribute(presented, "Name") == "OPC-1")
            copy = id;
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(Attribute(Item(submitted.element, copy), "IsRepresentedObjConnectable"), "True");

    const Step deleted = Run(Open(kPfd200, "dave", "2") + Delete(kPfd200, "95"));
    ASSERT_EQ(NameOf(deleted.element), "Answer");
    EXPECT_EQ(Sorted(deleted.events),
              Sorted({"bob Delete 95", "bob Delete 96", "bob Delete 97", "bob Modify 101", "dave Modify " + copy}));
    ExpectPagedAsHeard();
    xmlNode* page = Session(Page(kPfd200, "bob", "2")).back();
    EXPECT_EQ(Attribute(Item(page, copy), "IsRepresentedObjConnectable"), "False");
}

} // namespace upkeepevents
