// The answer to an aborted modify message end to end: lmqhost serves the message through the
// abort handling (Abort= on a script's Request) over a copy of the sample plant, and the answer
// is read as XML: the inverse of each action, the plant as it was, nothing told to viewers.
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

class ModifyAbortTest : public PlantSessionTest {
protected:
    /// The message served through the abort handling with the abort text (markup escaped).
    static std::string Abort(const std::string& actions, const std::string& abortText = "Refused",
                             const std::string& root = "<Modifications DocumentId=\"2\">")
    {
        return "<Request Name=\"RadAzuDiagram::Modify\" Client=\"alice\" Abort=\"" + abortText + "\">" + root + actions +
               "</Modifications></Request>\n";
    }
    /// The diagram's lists sorted, then its one page: two answers.
    static std::string Load()
    {
        return Request("RadAzuDiagram::GetDiagramSize", R"(<Document ServerReference="2" Status="1"/>)", "alice") +
               Request("RadAzuDiagram::LoadDiagram", R"(<Document ServerReference="2" Status="1" Start="0" Count="200" Last="1"/>)",
                       "alice");
    }
};

/// The ModifyDoc of an answer; null when it has none.
xmlNode* ModifyDoc(xmlNode* answer)
{
    for (xmlNode* response : Elements(answer))
        for (xmlNode* doc : Elements(response))
            if (Name(doc) == "ModifyDoc") return doc;
    return nullptr;
}

/// Each child of the ModifyDoc as "Name id": the ServerReference, else the ClientId, of what it
/// carries; the abort text for AbortError.
std::vector<std::string> Inverses(xmlNode* modifyDoc)
{
    std::vector<std::string> inverses;
    for (xmlNode* action : Elements(modifyDoc)) {
        std::vector<xmlNode*> carried = Elements(action);
        std::string id = carried.empty() ? Text(action) : Attribute(carried[0], "ServerReference");
        if (!carried.empty() && id.empty()) id = Attribute(carried[0], "ClientId");
        inverses.push_back(Name(action) + " " + id);
    }
    return inverses;
}

/// How many elements below node (itself included) have that name and ServerReference.
int Count(xmlNode* node, const std::string& name, const std::string& id)
{
    int count = Name(node) == name && Attribute(node, "ServerReference") == id ? 1 : 0;
    for (xmlNode* child : Elements(node))
        count += Count(child, name, id);
    return count;
}

TEST_F(ModifyAbortTest, EachActionIsUndoneKindByKindAndThePlantStaysAsItWas)
{
    // In message order: a modify of V-101's symbol and of a label of connector 22, a split of
    // connector 25, a new symbol, and the deletion of connector 22.
    const std::string actions =
        R"(<Modify><AnnotationElement ServerReference="13"><Primitive/></AnnotationElement></Modify>)"
        R"(<Modify><AnnotationElement ServerReference="74"/></Modify>)"
        R"(<ConstructConnectorBySplit><AnnotationElement ServerReference="25"/>)"
        R"(<AnnotationElement ClientId="c1"><PresentedObjectReference ClientId="s1"/></AnnotationElement><!-- the end piece -->)"
        R"(<AnnotationElement ClientId="c2"><PresentedObjectReference ClientId="s2"/></AnnotationElement></ConstructConnectorBySplit>)"
        R"(<Construct><AnnotationElement ClientId="n1&lt;/Delete&gt;"><SubClass><Symbol/></SubClass></AnnotationElement></Construct>)"
        R"(<Group><Delete><AnnotationElement ServerReference="22"/></Delete></Group>)";
    xmlNode* transcript = Transcript(R"(<Client Id="bob" Privileges="View Drawing" Discipline="Process"/>)"
                                     "\n" +
                                     Request("RadAzuDiagram::OpenDiagram", R"(<Document ServerReference="2" Status="1"/>)", "bob") +
                                     Load() + Abort(actions, "Rejected &lt;by&gt; the host") + Load());
    std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 6u);
    xmlNode* answer = steps[3].element;
    ASSERT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << Dump(answer);
    EXPECT_TRUE(steps[3].events.empty()) << "nothing changed, nobody is told";
    xmlNode* doc = ModifyDoc(answer);
    ASSERT_NE(doc, nullptr) << Dump(answer);
    EXPECT_EQ(Attribute(doc, "RequestorClientId"), "alice");
    EXPECT_EQ(Attribute(doc, "DocumentId"), "2");
    EXPECT_EQ(Attribute(doc, "Status"), "1");
    EXPECT_EQ(Inverses(doc), (std::vector<std::string>{"Construct 22", "Delete n1</Delete>", "Delete c1", "Delete c2",
                                                       "Construct 25", "Modify 13", "AbortError Rejected <by> the host"}));
    // The label went out inside its connector, and only there.
    EXPECT_EQ(Count(doc, "AnnotationElement", "74"), 1);
    EXPECT_EQ(Count(Elements(doc)[0], "AnnotationElement", "74"), 1);
    // The states written are the database's: the page shows the same items before and after.
    xmlNode* before = Find(steps[2].element, "AnnotationElement", "ServerReference", "22");
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(Dump(Find(Elements(doc)[0], "AnnotationElement", "ServerReference", "22")), Dump(before));
    EXPECT_EQ(Dump(Find(steps[2].element, "Document")), Dump(Find(steps[5].element, "Document")));
}

TEST_F(ModifyAbortTest, AFrameFoundByItsServerIdKeepsItsClientId)
{
    // A line drawn by a first process keeps the client id it was made with.
    const std::string point = R"(<Construct><AnnotationElement ClientId="k1"><Primitive><Line2d x1="0.005" y1="0.006" x2="0.007" y2="0.008"/>)"
                              R"(</Primitive><SubClass/></AnnotationElement></Construct>)";
    std::vector<xmlNode*> made =
        Session(Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"2\">" + point + "</Modifications>", "alice") + Load());
    ASSERT_EQ(made.size(), 3u);
    xmlNode* drawn = Find(made[2], "AnnotationElement", "ClientId", "k1");
    ASSERT_NE(drawn, nullptr) << Dump(made[2]);
    std::string id = Attribute(drawn, "ServerReference");
    std::vector<xmlNode*> aborted =
        Session(Abort("<Modify><AnnotationElement ServerReference=\"" + id + "\"/></Modify>"));
    ASSERT_EQ(aborted.size(), 1u);
    xmlNode* written = Find(ModifyDoc(aborted[0]), "AnnotationElement", "ServerReference", id);
    ASSERT_NE(written, nullptr) << Dump(aborted[0]);
    EXPECT_EQ(Attribute(written, "ClientId"), "k1");
    std::vector<xmlNode*> later = Session(Load());
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(Attribute(Find(later[1], "AnnotationElement", "ServerReference", id), "ClientId"), "k1");
    EXPECT_EQ(Dump(Find(made[2], "Document")), Dump(Find(later[1], "Document")));
}

TEST_F(ModifyAbortTest, AnAnswerWithNothingToUndoIsAnEmptyModifyDocAndBadMessagesFailWholly)
{
    struct Row {
        std::string request;
        const char* hresult;
        const char* description; // null: the answer is an empty ModifyDoc
    };
    const Row rows[] = {
        // A plant object without graphics, a client id naming nothing and a server id naming nothing.
        {Abort(R"(<Construct><PresentedObjectReference ClientId="p1"/></Construct>)"
               R"(<Modify><AnnotationElement ClientId="never-made"/></Modify><Delete><AnnotationElement ServerReference="999999"/></Delete>)"),
         "0x00000000", nullptr},
        {Abort(R"(<Construct><AnnotationElement ClientId="n2"/></Construct><Delete/>)"), "0x80004005", "Invalid XML"},
        {Abort(R"(<ConstructConnectorBySplit><AnnotationElement ServerReference="25"/></ConstructConnectorBySplit>)"), "0x80004005",
         "Invalid XML"},
        {Abort(R"(<Modify><AnnotationElement ServerReference="39"/></Modify>)"), "0x80070057",
         "The object with id 39 is not drawn on this diagram"},
        {Abort("", "Refused", "<Modifications>"), "0x80004005", "A document reference was not sent in the XML message"},
        {Abort("", "Refused", R"(<Modifications DocumentId="999999">)"), "0x8004B001",
         "Cannot complete action as diagram is not defined"},
    };
    std::string steps;
    for (const Row& row : rows)
        steps += row.request;
    std::vector<xmlNode*> answers = Session(steps);
    ASSERT_EQ(answers.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].request);
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), rows[i].hresult);
        if (rows[i].description) {
            EXPECT_EQ(Name(answers[i]), "Failure");
            std::string text = Text(answers[i]);
            EXPECT_EQ(ErrorAttribute(text.substr(0, text.find("/>") + 2), "Desc"), rows[i].description);
            EXPECT_EQ(ModifyDoc(answers[i]), nullptr);
            continue;
        }
        xmlNode* doc = ModifyDoc(answers[i]);
        ASSERT_NE(doc, nullptr) << Dump(answers[i]);
        EXPECT_TRUE(Elements(doc).empty()) << Dump(doc);
        EXPECT_EQ(Attribute(doc, "DocumentId"), "2");
    }
    // A DocumentId below 1 asks for nothing: no answer, and success.
    std::vector<xmlNode*> none = Session(Abort("<Delete><AnnotationElement ServerReference=\"22\"/></Delete>", "x",
                                               R"(<Modifications DocumentId="0">)"));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(Attribute(none[0], "HRESULT"), "0x00000000");
    EXPECT_EQ(ModifyDoc(none[0]), nullptr);
}

} // namespace
