// "DwgManagement::ListDiagrams": sets with their diagrams, then the diagrams of no listed set that
// the client may view, each with one Document group per review state.
#include <initializer_list>
#include <string>
#include <vector>

#include "management/managementfixture.h"
#include "win/winutf.h"

namespace {

class ListDiagramsTest : public ManagementTest {
protected:
    /// The answer's tree as lines: "Set <name>", "  <name> <status>" inside a set, "<name> <status>"
    /// at the top.
    std::vector<std::u16string> Listing(const std::u16string& client)
    {
        lmhost::CallResult r = host->Call(u"DwgManagement::ListDiagrams", u"", client);
        EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        ParsedXml answer(r.document);
        EXPECT_EQ(answer.Select(u"/Response/*").size(), 1u) << "one Folder";
        std::vector<std::u16string> lines;
        for (auto& element : answer.Select(u"/Response/Folder/*")) {
            CComBSTR name;
            element->get_nodeName(&name);
            if (name.View() == u"Document") {
                lines.push_back(ParsedXml::AttrOf(element, u"Name") + u" " + ParsedXml::AttrOf(element, u"Status"));
                continue;
            }
            lines.push_back(u"Set " + ParsedXml::AttrOf(element, u"Name"));
            ComPtr<IXMLDOMNodeList> documents;
            element->selectNodes(CComBSTR(u"Document"), &documents);
            LONG count = 0;
            documents->get_length(&count);
            for (LONG i = 0; i < count; ++i) {
                ComPtr<IXMLDOMNode> node;
                documents->get_item(i, &node);
                ComPtr<IXMLDOMElement> document = QueryTo<IXMLDOMElement>(node.Get());
                lines.push_back(u"  " + ParsedXml::AttrOf(document, u"Name") + u" " + ParsedXml::AttrOf(document, u"Status"));
            }
        }
        return lines;
    }
    objectdb::ObjectId Set(const OLECHAR* name, std::initializer_list<objectdb::ObjectId> diagrams)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId set = build.Create(u"DocumentSet");
        build.SetText(set, u"DocumentSetName", name);
        for (objectdb::ObjectId diagram : diagrams)
            build.Add(set, u"SharedDocuments", diagram);
        return set;
    }
    objectdb::ObjectId Diagram(const OLECHAR* name, std::initializer_list<LONG> statuses)
    {
        objectdb::ObjectId diagram = DiagramWithFrames(statuses);
        Build().SetText(diagram, u"DocumentName", name);
        return diagram;
    }
};

TEST_F(ListDiagramsTest, SetsComeWithTheirDiagramsThenTheDiagramsOfNoListedSetTheClientMayView)
{
    host->DeclareClient({u"guest", false, {}, u"Process"});
    EXPECT_TRUE(Listing(u"").empty()) << "no sets, no diagrams: an empty Folder";

    const objectdb::ObjectId reviewed = Diagram(u"A", {1, 2}), shared = Diagram(u"B", {1});
    Diagram(u"C", {4});
    Diagram(u"D", {});                                  // no frame: nothing to list
    const objectdb::ObjectId hidden = Diagram(u"E", {1}), away = Diagram(u"F", {1});
    Set(u"S1", {reviewed, shared});
    Set(u"S2", {shared});
    Set(u"S3", {});
    const objectdb::ObjectId unavailableSet = Set(u"S4", {away});
    host->Store().Find(unavailableSet)->available = false;
    const objectdb::ObjectId withHole = Set(u"S5", {hidden}); // then a hole before its diagram
    Build().Set(withHole, u"SharedDocuments", CComVariant(), 1);
    Build().Add(withHole, u"SharedDocuments", hidden);
    host->Store().Find(Diagram(u"G", {1}))->available = false;

    // A diagram in two sets is listed in each; an unavailable set is left out whole and its
    // diagram judged at the top; a diagram of no set needs the view privilege, one in a set does not.
    const std::vector<std::u16string> everyone = {u"Set S1", u"  A 1", u"  A 2", u"  B 1", u"Set S2", u"  B 1",
                                                  u"Set S3", u"Set S5", u"  E 1", u"C 4",   u"F 1"};
    EXPECT_EQ(Listing(u""), everyone);
    const std::vector<std::u16string> guest = {u"Set S1", u"  A 1", u"  A 2", u"  B 1", u"Set S2",
                                               u"  B 1",  u"Set S3", u"Set S5", u"  E 1"};
    EXPECT_EQ(Listing(u"guest"), guest);
}

} // namespace
