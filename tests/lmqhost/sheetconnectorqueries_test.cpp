// The queries around a link of sheet connectors, end to end on the sample's set "Unit 200":
// which sheet connectors one may be linked to, the piping systems of a diagram's connections,
// where a sheet connector leads before and after a link, and the highlight of the linked and
// unlinked ones. None of them writes to the plant.
#include <map>
#include <string>
#include <vector>

#include "host/lmdbquery.h"
#include "lmqhostfixture.h"
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/store.h"
#include "sampleplant.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;

/// The answer's Response as text: each element's name and attributes, a group's children in
/// braces, siblings joined by "; ".
std::string Shape(xmlNode* parent)
{
    std::string text;
    // Recurses through nested elements. Text content does not show, and a value is written without
    // quotes, so one with spaces runs on, as in "SheetConnectorName=S-22 Tank inlet: Top Left".
    for (xmlNode* element : Elements(parent)) {
        if (!text.empty()) text += "; ";
        text += NameOf(element);
        // libxml2 keeps attributes in document order, so an expected string has to list them in
        // the order the host writes them.
        for (xmlAttr* a = element->properties; a; a = a->next) {
            const std::string name = reinterpret_cast<const char*>(a->name);
            text += " " + name + "=" + Attribute(element, name.c_str());
        }
        // An element without child elements gets no braces, so an empty list reads as its bare
        // name, for example "GetAvailableSheetConnectors".
        if (!Elements(element).empty()) text += "{" + Shape(element) + "}";
    }
    return text;
}

// The answer's first Response child as Shape text. An empty Response gives "", which stays
// distinct from an answer that has none.
std::string Response(xmlNode* answer)
{
    for (xmlNode* element : Elements(answer))
        if (NameOf(element) == "Response") return Shape(element);
    return "<no response>";
}

// SetUp collects ids by name from a sample built in memory, and the tests put them into requests
// that the host runs on a plant file. This holds only while both samples number their objects
// alike. Session runs the script and keeps the output and the parsed transcript in members for the
// checks that follow.
class SheetConnectorQueriesTest : public LmqhostTest {
protected:
    /// The ids of the sample's named objects, read from the sample built in memory; a drawing
    /// connector under the name of its sheet connector with " drawing" added.
    void SetUp() override
    {
        LmqhostTest::SetUp();
        auto db = lmqhosttest::TestDatabase();
        BuildSamplePlant(db->GetStore());
        objectdb::Store& store = db->GetStore();
        store.ForEachObject([&](const objectdb::ObjectRecord& record) {
            // Unnamed objects are skipped, and if two share a name the one visited last wins.
            // Characters are copied one by one into a narrow string, which suits plain ASCII
            // names.
            if (!record.name.empty()) ids[std::string(record.name.begin(), record.name.end())] = record.id;
        });
        for (const char* sheet : {"OPC-1", "OPC-2", "OPC-3", "OPC-4"}) {
            // Each sheet connector's drawing is made right after it.
            const objectdb::ObjectId drawing = Id(sheet) + 1;
            const objectdb::ObjectRecord* record = store.Find(drawing);
            // Checks the neighbouring id that was assumed, so a change in the sample's build order
            // shows up here. A fatal failure in SetUp makes googletest skip the test body.
            ASSERT_TRUE(record && record->cls && record->cls->name == u"DrawingConnector") << sheet;
            ids[std::string(sheet) + " drawing"] = drawing;
        }
    }
    objectdb::ObjectId Id(const std::string& name) const
    {
        // Uses find because operator[] would insert the missing name and cannot be called on a
        // const map. An unknown name records a failure and yields 0, so the test runs on to its
        // own checks.
        auto found = ids.find(name);
        EXPECT_NE(found, ids.end()) << name;
        return found == ids.end() ? 0 : found->second;
    }
    std::string N(const std::string& name) const { return std::to_string(Id(name)); }

    static std::string Request(const std::string& name, const std::string& body)
    {
        // The body goes in unescaped, so callers must pass well-formed XML.
        return "<Request Name=\"RadAzuDiagram::" + name + "\" Client=\"alice\">" + body + "</Request>\n";
    }
    std::string Available(const char* diagram, const char* sheet) const
    {
        return Request("GetAvailableSheetConnectors", "<GetAvailableSheetConnectors ThisDocumentId=\"" + N(diagram) +
                                                          "\" ThisSheetConnectorId=\"" + N(sheet) + "\"/>");
    }
    std::string Info(const char* diagram, const char* sheet) const
    {
        return Request("SheetConnectorInfo",
                       "<SheetConnectorInfo DiagramId=\"" + N(diagram) + "\" SheetConnectorId=\"" + N(sheet) + "\"/>");
    }

    /// The answers of a session of the steps over the sample (read-only) or the given plant.
    std::vector<xmlNode*> Session(const std::string& steps, std::vector<std::string> options = {})
    {
        options.insert(options.end(), {"--script", Write("session.xml", "<Session>\n" + steps + "</Session>").string()});
        run = Lmqhost(options);
        // The expected exit status is worked out from the output and not fixed, because a script
        // may hold requests that are meant to fail.
        EXPECT_EQ(run.status, ScriptStatus(run.out)) << run.err;
        transcript = Parse(run.out);
        // The returned nodes belong to transcript and last until the next Session call replaces
        // it. Output that does not parse gives an empty list, which the callers' size checks
        // catch.
        return transcript ? Answers(xmlDocGetRootElement(transcript.get())) : std::vector<xmlNode*>{};
    }

    std::map<std::string, objectdb::ObjectId> ids;
    HostRun run;
    XmlDoc transcript{nullptr, xmlFreeDoc};
};

TEST_F(SheetConnectorQueriesTest, TheClientListsDescribesLinksAndHighlightsUnit200sSheetConnectors)
{
    // Order matters: SheetConnectorInfo for OPC-1 is asked before and after the link, and its
    // available connectors are asked first and last, so the same request shows both states.
    const std::string steps =
        Request("OpenDiagram", "<Document ServerReference=\"" + N("PFD-200") + "\" Status=\"1\"/>") +
        Available("PFD-200", "OPC-1") + Available("PID-200", "OPC-4") +
        Request("GetConnectionFrames", "<GetConnectionFrames DocumentId=\"" + N("PFD-201") + "\"/>") +
        Request("GetConnectionFrames", "<GetConnectionFrames DocumentId=\"0\"/>") + Info("PFD-200", "OPC-1") +
        Request("LinkSheetConnectors", "<LinkSheetConnectors ThisDocumentId=\"" + N("PFD-200") +
                                           "\" ThisSheetConnectorId=\"" + N("OPC-1") + "\" OtherDocumentId=\"" +
                                           N("PFD-201") + "\" OtherSheetConnectorId=\"" + N("OPC-2") + "\"/>") +
        Info("PFD-200", "OPC-1") +
        Request("HighlightSheetConnectors", "<HighlightSheetConnectors DocumentId=\"" + N("PFD-201") + "\"/>") +
        Available("PFD-200", "OPC-1");
    const fs::path db = dir / "plant.db";
    // The sample is found relative to the host program, in the share folder beside the program's
    // own. Without an overwrite option copy_file throws if plant.db already exists.
    fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", db);
    std::vector<xmlNode*> answers = Session(steps, {"--db", db.string()});
    const std::string frame = "ConnectionFrame DisplayName=";
    // Entry i belongs to the i-th request. "<open>" is a placeholder that is never compared, and
    // "" means a Response with nothing in it. The two frame lists differ in TW-200's connection:
    // S-22 Tank inlet when PFD-201 is named, S-21 Transfer for document 0.
    const std::string expected[] = {
        "<open>",
        "GetAvailableSheetConnectors{SheetConnectorRef DocumentName=PFD-201 DocumentId=" + N("PFD-201") +
            " OtherSheetConnectorId=" + N("OPC-2") + " SheetConnectorName=S-22 Tank inlet: Top Left}",
        "GetAvailableSheetConnectors",
        "GetConnectionFrames DocumentId=" + N("PFD-201") + "{" + frame + "TW-200 ConnectionId=" + N("S-22 Tank inlet") +
            "; " + frame + "OV-200 ConnectionId=" + N("S-23 Overflow") + "}",
        "GetConnectionFrames{" + frame + "TW-200 ConnectionId=" + N("S-21 Transfer") + "; " + frame +
            "OV-200 ConnectionId=" + N("S-23 Overflow") + "}",
        "SheetConnectorInfo OtherDiagram=UnKnown OtherConnection=UnKnown OtherDiagramId=0 DocumentSet=0",
        "",
        "SheetConnectorInfo OtherDiagram=PFD-201 OtherConnection=S-22 Tank inlet OtherDiagramId=" + N("PFD-201") +
            " DocumentSet=1",
        "ModifyDoc DocumentId=" + N("PFD-201") + " Status=1{Highlight Mode=Add{Colour Value=65280; " +
            "AnnotationRef ServerReference=" + N("OPC-2 drawing") + "}; Highlight Mode=Add{Colour Value=255; " +
            "AnnotationRef ServerReference=" + N("OPC-3 drawing") + "}}",
        "",
    };
    // Fatal, since the loop indexes expected by the answer's position.
    ASSERT_EQ(answers.size(), std::size(expected)) << run.out;
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Attribute(answers[i], "HRESULT"), "0x00000000") << Text(answers[i]);
        if (i == 0) continue;
        EXPECT_EQ(Response(answers[i]), expected[i]);
    }
    // Both queries succeed but offer nothing, and the note tells the reasons apart: answer 2 is
    // OPC-4 on PID-200, answer 9 is OPC-1 once linked.
    EXPECT_EQ(Messages(answers[2]), std::vector<std::string>{"note: No linkable connectors found"});
    EXPECT_EQ(Messages(answers[9]), std::vector<std::string>{"note: This sheet connector is already linked"});
    for (size_t i : {1, 3, 4, 5, 7, 8}) EXPECT_TRUE(Messages(answers[i]).empty()) << i;
}

TEST_F(SheetConnectorQueriesTest, BadRequestsFailWithTheirCodeReportedAndLeaveThePlantAsItWas)
{
    const fs::path db = dir / "plant.db";
    fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", db);
    // Read before the host starts, to compare with the file after the session.
    const std::string before = ReadAll(db);
    // The first id, 99999999999, would wrap to 1215752191 in 32 bits. TW-200 does exist but has no
    // frame to find, so its code differs from that of the unknown id 999999. The last request
    // carries an unexpected child element and is still served.
    const std::string steps =
        Request("GetAvailableSheetConnectors", "<GetAvailableSheetConnectors ThisDocumentId=\"" + N("PFD-200") +
                                                   "\" ThisSheetConnectorId=\"99999999999\"/>") +
        Request("GetConnectionFrames", "<GetConnectionFrames DocumentId=\"" + N("TW-200") + "\"/>") +
        Request("SheetConnectorInfo", "<SheetConnectorInfo DiagramId=\"999999\" SheetConnectorId=\"" + N("OPC-1") + "\"/>") +
        Request("HighlightSheetConnectors", "<HighlightSheetConnectors DocumentId=\"999999\"/>") +
        Request("GetConnectionFrames", "<GetConnectionFrames DocumentId=\"" + N("PFD-200") + "\"><Other/></GetConnectionFrames>");
    // With --save the session may write the file, which gives the final comparison its meaning.
    std::vector<xmlNode*> answers = Session(steps, {"--db", db.string(), "--save"});
    // An id beyond 32 bits is no whole number: refused, never the id it wraps onto.
    const std::string hresults[] = {"0x80070057", "0x80004005", "0x8004B001", "0x8004B001", "0x00000000"};
    ASSERT_EQ(answers.size(), std::size(hresults)) << run.out;
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), hresults[i]) << Text(answers[i]);
        if (hresults[i] == "0x00000000") continue;
        EXPECT_EQ(NameOf(answers[i]), "Failure");
        const std::vector<std::string> messages = Messages(answers[i]);
        ASSERT_EQ(messages.size(), 1u) << "the failure is reported to the host";
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(messages[0].rfind("error: ", 0), 0u) << messages[0];
    }
    const std::string failure = Text(answers[1]);
    // Cuts the text after its first "/>", the 2 keeping those characters, so that ErrorAttribute
    // gets just the leading element.
    EXPECT_EQ(ErrorAttribute(failure.substr(0, failure.find("/>") + 2), "Desc"), "Schematic frame was not found");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole plant files.
    EXPECT_TRUE(ReadAll(db) == before) << "the plant file changed";
}

} // namespace
