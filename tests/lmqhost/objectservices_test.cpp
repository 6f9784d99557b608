// Diagrams and sets through the services objects a script gets from the host, a diagram's
// information changed, and the diagrams that show an object, end to end: sessions of lmqhost over
// the sample plant, each read back by a later process.
#include <string>
#include <vector>

#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

// Builds XML session scripts for lmqhost, runs them, and checks the answers by their position in
// the session. Small builders turn method names, ids and arguments into steps, a test joins the
// steps into one script, and small readers reduce an answer node to a short string that is easy to
// compare. Order inside a session matters: a later step meets what earlier ones renamed, opened or
// submitted, so adding or moving a step shifts the asserted indexes and can change the results
// too. Where a change must outlast its process, a second session reads it back.
constexpr const char* kV101 = "4";
constexpr const char* kPipe = "51";
constexpr const char* kNeverDrawn = "68"; // the first object after Unit 100: the pump skid's motor

// The builders return text and run nothing; a test joins their results with + and hands them over
// in one go.
class ObjectServicesTest : public PlantSessionTest {
protected:
    /// An automation call: a method of the services of the kind for the item ("" for none), or,
    /// with no kind, of Main; each argument "Type:text".
    static std::string Invoke(const std::string& method, const std::string& kind, const std::string& item,
                              const std::vector<std::string>& args = {}, const std::string& client = "")
    {
        // An empty kind or item leaves its attribute out altogether, which is how a call without a
        // context is written; Client is written even when empty. Values go in unescaped, so
        // callers pass text that is already valid in XML.
        std::string step = "<Invoke Client=\"" + client + "\" Method=\"" + method + "\"" +
                           (kind.empty() ? "" : " Services=\"" + kind + "\"") +
                           (item.empty() ? "" : " Item=\"" + item + "\"") + ">";
        for (const std::string& arg : args) {
            // The split is at the first colon, so the text may hold further colons. "BSTR:B"
            // becomes an Arg of Type BSTR with the text B, and "Empty:" one with no text; the
            // colon is needed even then.
            size_t colon = arg.find(':');
            step += "<Arg Type=\"" + arg.substr(0, colon) + "\">" + arg.substr(colon + 1) + "</Arg>";
        }
        return step + "</Invoke>\n";
    }
    static std::string Open(const std::string& id, const std::string& status, const std::string& client = "")
    {
        return Request("RadAzuDiagram::OpenDiagram",
                       "<Document ServerReference=\"" + id + "\" Status=\"" + status + "\"/>", client);
    }
    static std::string Page(const std::string& id, const std::string& status)
    {
        return Request("RadAzuDiagram::Open",
                       "<Document ServerReference=\"" + id + "\" Status=\"" + status + "\" Start=\"0\" Count=\"100\"/>", "");
    }
    static std::string ForObject(const std::string& id)
    {
        return Request("DwgManagement::ListDiagramsForObject", "<Object ServerReference=\"" + id + "\"/>", "");
    }
    /// "HRESULT out" of an <Invoked> or a <Failure>, with the failure's first description.
    static std::string Outcome(xmlNode* step)
    {
        // The code comes first, then each Out child after a space, so a call with one result reads
        // "0x00000000 " and the value. Callers rely on this layout when they cut the value off by
        // position.
        std::string out = Attribute(step, "HRESULT");
        for (xmlNode* child : Elements(step))
            if (std::string(reinterpret_cast<const char*>(child->name)) == "Out") out += " " + Text(child);
        if (std::string(reinterpret_cast<const char*>(step->name)) == "Failure") {
            // Only the first line of the failure's text is parsed, since further lines can follow
            // it; its Desc is appended, as in "0x80004005 No diagram context specified".
            const std::string description = Text(step);
            out += " " + ErrorAttribute(description.substr(0, description.find('\n')), "Desc");
        }
        return out;
    }
    /// "id:status" of each Document group of a ListDiagramsForObject answer, in order.
    static std::vector<std::string> Shown(xmlNode* answer)
    {
        // The levels are answer, response, folder, document. A missing folder and an empty one
        // both give an empty list, so a test that cares about the difference must look at the
        // elements itself.
        std::vector<std::string> shown;
        for (xmlNode* response : Elements(answer))
            for (xmlNode* folder : Elements(response))
                for (xmlNode* document : Elements(folder))
                    shown.push_back(Attribute(document, "ServerReference") + ":" + Attribute(document, "Status"));
        return shown;
    }
};

TEST_F(ObjectServicesTest, AScriptReviewsRenamesAndDeletesThroughTheServicesAndADiagramInUseStays)
{
    // The answers are numbered from 0 in this order: alice's open is 7, the two refused deletions
    // 8 and 9, the creations 12 and 13, and the submission of PID-101 with its withdrawal 15 and
    // 16.
    std::vector<xmlNode*> a = Session(
        Invoke("SubmitDiagram", "7", kPfd100) + Invoke("CheckDiagram", "7", kPfd100) +
        Invoke("IssueDiagram", "7", kPfd100, {"BSTR:B", "BSTR:Design"}) + Invoke("SubmitDiagram", "7", "") +
        Invoke("RenameDiagram", "7", "", {"BSTR:X"}) + Invoke("RenameDiagram", "7", kPid101, {"BSTR:PID-101A"}) +
        Invoke("RenameDocumentSet", "8", kUnit100, {"BSTR:Unit 100A"}) + Open(kPid101, "1", "alice") +
        Invoke("DeleteDiagram", "7", kPid101) + Invoke("DeleteDocumentSet", "8", kUnit100) +
        Invoke("CheckDiagram", "7", kPid101) + Invoke("DeleteDiagram", "9", kPid101) +
        Invoke("CreateDiagram", "", "", {"BSTR:PFD-200", "Empty:", "Empty:", "Empty:", "Empty:", "Object:1"}) +
        Invoke("CreateDocumentSet", "", "", {"BSTR:Unit 200", "I4:0"}) + Invoke("DiagramObjects", "7", kPfd100) +
        Invoke("SubmitDiagram", "7", kPid101) + Invoke("DeleteDiagram", "7", kPid101, {"BSTR:2"}) +
        Invoke("DeleteDocumentSet", "8", ""));
    ASSERT_EQ(a.size(), 18u);
    // Step 3 submits with no item and still succeeds, whereas renaming with no item fails at step
    // 4. Step 7, alice's open, is not checked here; the refusals below show its effect.
    for (size_t i : {0, 1, 2, 3, 5, 6})
        EXPECT_EQ(Outcome(a[i]), "0x00000000") << i;
    EXPECT_EQ(Outcome(a[4]), "0x80004005 No diagram context specified");
    // The message has the new name because step 5 renamed the diagram before alice opened it.
    // Deleting the whole set is refused on account of the same diagram.
    EXPECT_EQ(Outcome(a[8]), "0x80004005 Diagram PID-101A is currently in use");
    EXPECT_EQ(Outcome(a[9]), "0x80004005 Diagram PID-101A is currently in use");
    // PID-101 is first submitted at step 15, so the check at step 10 finds no submission. Moving
    // that submission earlier would break this expectation.
    EXPECT_EQ(Outcome(a[10]), "0x80004005 There is currently no submitted state of this diagram to check");
    EXPECT_EQ(Attribute(a[11], "HRESULT"), "0x8000FFFF");
    // An HRESULT is 10 characters and the space makes 11, so substr(0, 11) tests for success and
    // substr(11) is the new diagram's id, which the later process opens.
    const std::string made = Outcome(a[12]);
    EXPECT_EQ(made.substr(0, 11), "0x00000000 ");
    EXPECT_EQ(Outcome(a[13]).substr(0, 11), "0x00000000 ");
    EXPECT_EQ(Outcome(a[14]), "0x00000000 4;7;10;19;20;21") << "V-101, P-101, E-101 and the three streams";
    // Step 16 passes 2, so it removes the submitted state made at step 15 and succeeds although
    // alice has the diagram open; the refused step 8 passed no state.
    for (size_t i : {15, 16, 17})
        EXPECT_EQ(Outcome(a[i]), "0x00000000") << i;

    // A later process: the issue with its texts, the names, nothing deleted, the new diagram.
    std::vector<xmlNode*> b = Session(Page(kPfd100, "4") + Open(kPid101, "1") + Open(made.substr(11), "1") +
                                      Request("DwgManagement::ListDiagrams", "<Document/>", "") + Open(kPid101, "2"));
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(Attribute(b[4], "HRESULT"), "0x80004005") << "the submission was withdrawn";
    // B is the first argument given to IssueDiagram.
    EXPECT_EQ(Attribute(DocumentRecord(b[0]), "RevisionLevel"), "B");
    EXPECT_EQ(Attribute(DocumentRecord(b[1]), "Name"), "PID-101A");
    EXPECT_EQ(Attribute(DocumentRecord(b[2]), "Name"), "PFD-200");
    xmlNode* set = Elements(Elements(Elements(b[3])[0])[0])[0];
    EXPECT_EQ(Attribute(set, "Name"), "Unit 100A");
}

TEST_F(ObjectServicesTest, AMethodOrArgumentThatDoesNotFitFailsAndAnUnknownArgumentTypeIsBadUse)
{
    std::vector<xmlNode*> a = Session(Invoke("Explode", "7", kPfd100) +
                                      Invoke("RenameDiagram", "7", kPfd100, {"I4:1", "I4:2"}) +
                                      Invoke("IssueDiagram", "7", "999999") + Invoke("CreateDocumentSet", "", "", {"Object:x"}));
    // Each failing call still gets its own answer and the session goes on, so four failures give
    // four answers.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(Attribute(a[0], "HRESULT"), "0x80020006");
    EXPECT_NE(Text(a[0]).find("The object has no method Explode"), std::string::npos);
    // RenameDiagram gets two arguments here; the other test calls it with one.
    EXPECT_EQ(Attribute(a[1], "HRESULT"), "0x8002000E") << "more arguments than the method takes";
    EXPECT_EQ(Attribute(a[2], "HRESULT"), "0x8004B001");
    EXPECT_EQ(Attribute(a[3], "HRESULT"), "0x80070057");
    EXPECT_NE(Text(a[3]).find("\"x\" is no object id"), std::string::npos);

    // An unknown Type ends the run with status 2 and a message on the error stream instead of an
    // answer to the step, so the script is run directly to read both.
    HostRun r = Lmqhost({"--script", Write("bad.xml", "<Session>" + Invoke("SubmitDiagram", "7", kPfd100, {"Text:1"}) +
                                                          "</Session>").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown Type \"Text\""), std::string::npos) << r.err;
}

TEST_F(ObjectServicesTest, ModifyDiagramWritesTheSheetAndNameInTheCaseThatBecomesTheDefault)
{
    // Case 2 is not the default when this is sent; sending it makes it so, which is why the record
    // below has the case name Turndown.
    const std::string modify = "<Document ServerReference=\"2\" Name=\"PFD-100 turndown\" SheetSizeOption=\"IsoA1\" "
                               "SheetHeight=\"0.5\" SheetWidth=\"0.7\" Case=\"2\"/>";
    // bob opens the diagram first so that alice's change has another client to notify. The
    // transcript is split into steps because the events that belong to each one are checked as
    // well as its answer.
    std::vector<Step> a = Steps(Transcript(
        Open(kPfd100, "1", "bob") +
        Request("DwgManagement::ModifyDiagram", "<Document ServerReference=\"2\" SheetHeight=\"NaN\" Case=\"1\"/>", "") +
        Request("DwgManagement::ModifyDiagram", modify, "alice")));
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(Attribute(a[1].element, "HRESULT"), "0x80070057");
    // The refused NaN height must not reach bob as a change.
    EXPECT_TRUE(a[1].events.empty());
    // The Document, and the labels of the old default case, which now show the new one: the tags
    // of V-101, P-101 and E-101, then the stream labels.
    EXPECT_EQ(a[2].events, (std::vector<std::string>{"bob Modify 2", "bob Modify 14", "bob Modify 16", "bob Modify 18",
                                                     "bob Modify 74", "bob Modify 80", "bob Modify 83"}));
    xmlNode* record = DocumentRecord(a[2].element);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Attribute(record, "Name"), "PFD-100 turndown");
    EXPECT_EQ(Attribute(record, "SheetSizeOption"), "IsoA1");
    EXPECT_EQ(Attribute(record, "CaseName"), "Turndown");
    EXPECT_EQ(Attribute(record, "SheetHeight"), "0.5");
    EXPECT_EQ(Attribute(record, "SheetWidth"), "0.7");

    // A later process opens the diagram in its new default case; a request that names only the
    // name clears the case's sheet values, and the base values show again.
    std::vector<xmlNode*> b = Session(
        Open(kPfd100, "1") + Page(kPfd100, "1") +
        Request("DwgManagement::ModifyDiagram", "<Document ServerReference=\"2\" Name=\"PFD-100\"/>", ""));
    // The first two answers come before this session's own ModifyDiagram, so they show what the
    // earlier process saved.
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(Attribute(DocumentRecord(b[0]), "CaseName"), "Turndown");
    EXPECT_EQ(Attribute(DocumentRecord(b[0]), "Name"), "PFD-100 turndown");
    EXPECT_EQ(Attribute(DocumentRecord(b[0]), "SheetHeight"), "0.5");
    EXPECT_NE(Text(b[1]).find("(turndown)"), std::string::npos) << "the title block in the default case";
    xmlNode* cleared = DocumentRecord(b[2]);
    EXPECT_EQ(Attribute(cleared, "Name"), "PFD-100");
    EXPECT_EQ(Attribute(cleared, "SheetSizeOption"), "");
    // The height was 0.5 while the case had its own value; with that cleared, 0.594 shows through.
    EXPECT_EQ(Attribute(cleared, "SheetHeight"), "0.594") << "the base value";
}

TEST_F(ObjectServicesTest, ListDiagramsForObjectFindsEachDiagramAndStateThatShowsTheObject)
{
    // V-101 is asked for before and after the submission, and only the second answer, at index 4,
    // gains "2:2". Index 3 is the submission itself.
    std::vector<xmlNode*> a = Session(ForObject(kV101) + ForObject(kPipe) + ForObject(kNeverDrawn) +
                                      Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"2\"/>", "") +
                                      ForObject(kV101) + ForObject("99999"));
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(Shown(a[0]), (std::vector<std::string>{"2:1", "37:1"}));
    EXPECT_EQ(Shown(a[1]), std::vector<std::string>{"37:1"});
    EXPECT_TRUE(Shown(a[2]).empty());
    // Shown returns nothing for a missing folder as well, so the folder's presence is checked
    // separately.
    EXPECT_EQ(Elements(Elements(a[2])[0]).size(), 1u) << "an empty Folder";
    EXPECT_EQ(Shown(a[4]), (std::vector<std::string>{"2:1", "2:2", "37:1"}));
    EXPECT_EQ(Attribute(a[5], "HRESULT"), "0x8004B001");
    EXPECT_TRUE(Messages(a[5]).empty()) << "a fetch failure is not reported";
}

} // namespace
