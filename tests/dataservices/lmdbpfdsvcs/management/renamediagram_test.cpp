// "DwgManagement::RenameDiagram" and "DwgManagement::RenameDiagramSet": the new name stored and
// answered with the item's record, names that repeat, and requests that rename nothing.
#include <string>

#include "management/managementfixture.h"

namespace {

// Renames diagrams and diagram sets through the host and compares the stored name, the result code
// and the answered record with a table of expected outcomes. The rows run in order against the
// same few objects, and a rename that succeeds stays in force for the rows below it. A row that is
// added or moved therefore has to take account of the names left by the rows above.
class RenameDiagramTest : public ManagementTest {};

TEST_F(RenameDiagramTest, ANewNameIsStoredAsGivenAndAnsweredWithTheRecord)
{
    const objectdb::ObjectId diagram = DiagramWithFrame(u"P-1"), other = DiagramWithFrame(u"P-2");
    // The diagram bare has no current frame; it can be renamed, but the answer then holds no
    // record for it.
    const objectdb::ObjectId bare = DiagramWithFrames({}), pump = Build().Create(u"Pump");
    const objectdb::ObjectId set = Build().Create(u"DocumentSet");
    Build().SetText(set, u"DocumentSetName", u"Unit 1").SetText(bare, u"DocumentName", u"P-3");
    auto id = [](objectdb::ObjectId i) { return ToUtf16(std::to_string(i)); };
    struct Case {
        const OLECHAR* request;
        std::u16string element;         ///< the request's element and attributes
        HRESULT hr;
        objectdb::ObjectId renamed;     ///< whose name is then checked
        const OLECHAR* nameAttribute;
        std::u16string name;            ///< the name it then has
        std::u16string answer;          ///< the answer's element and Name, or empty for none
    };
    // Expected names carry over: the third row sets bare to P-4, and the row with id 0 expects
    // that P-4 untouched; Unit 2 is stored once and then expected by two failing rows after it.
    // The first row gives diagram the name that other already has, which is accepted.
    const Case cases[] = {
        {u"DwgManagement::RenameDiagram", u"<Document ServerReference=\"" + id(diagram) + u"\" Name=\"P-2\" Status=\"3\"/>",
         S_OK, diagram, u"DocumentName", u"P-2", u"Document P-2"},
        {u"DwgManagement::RenameDiagram", u"<Document ServerReference=\"" + id(other) + u"\"/>", S_OK, other,
         u"DocumentName", u"", u"Document "},
        {u"DwgManagement::RenameDiagram", u"<Document ServerReference=\"" + id(bare) + u"\" Name=\"P-4\"/>", S_OK, bare,
         u"DocumentName", u"P-4", u""}, // no current frame: no record
        {u"DwgManagement::RenameDiagram", u"<Document ServerReference=\"0\" Name=\"X\"/>", S_OK, bare, u"DocumentName",
         u"P-4", u""},
        {u"DwgManagement::RenameDiagram", u"<Document ServerReference=\"" + id(set) + u"\" Name=\"X\"/>", E_FAIL, set,
         u"DocumentSetName", u"Unit 1", u""},
        {u"DwgManagement::RenameDiagram", u"<Document ServerReference=\"" + id(pump) + u"\" Name=\"X\"/>", E_FAIL, diagram,
         u"DocumentName", u"P-2", u""},
        {u"DwgManagement::RenameDiagramSet", u"<DocumentSet ServerReference=\"" + id(set) + u"\" Name=\"Unit 2\"/>", S_OK,
         set, u"DocumentSetName", u"Unit 2", u"DocumentSet Unit 2"},
        {u"DwgManagement::RenameDiagramSet",
         u"<DocumentSet ServerReference=\"" + id(set) + u"\" Name=\"Unit 3\" Force=\"1\"/>", E_INVALIDARG, set,
         u"DocumentSetName", u"Unit 2", u""},
        {u"DwgManagement::RenameDiagramSet", u"<DocumentSet ServerReference=\"" + id(diagram) + u"\" Name=\"X\"/>", E_FAIL,
         diagram, u"DocumentName", u"P-2", u""},
        {u"DwgManagement::RenameDiagramSet", u"<DocumentSet ServerReference=\"999999\" Name=\"X\"/>", HRESULT(0x8004B001),
         set, u"DocumentSetName", u"Unit 2", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.element));
        lmhost::CallResult r = host->Call(c.request, c.element);
        EXPECT_EQ(r.hr, c.hr) << ToUtf8(r.errorDescription);
        // Checked before failures are skipped, so a refused request is also shown to have left the
        // name alone.
        EXPECT_EQ(Value(c.renamed, c.nameAttribute), c.name);
        if (FAILED(c.hr)) continue;
        // The wildcard takes Document and DocumentSet alike, and joining what it finds lets an
        // unexpected extra element change the text. For the second row, which sends no Name, the
        // text is the element name, a space and nothing more.
        auto answered = ParsedXml(r.document).Select(u"/Response/*");
        std::u16string answer;
        for (const ComPtr<IXMLDOMElement>& node : answered) {
            CComBSTR name;
            node->get_nodeName(&name);
            answer += std::u16string(name.View()) + u" " + ParsedXml::AttrOf(node, u"Name");
        }
        EXPECT_EQ(answer, c.answer);
        // A successful row may have no record, and then there is no first element to read.
        if (!answered.empty()) {
            EXPECT_EQ(ParsedXml::AttrOf(answered[0], u"ServerReference"), id(c.renamed));
        }
    }
}

} // namespace
