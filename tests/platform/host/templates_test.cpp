/*
 * Writes small template files into a scratch folder, loads them through a template store and
 * checks the objects, result codes and error texts that come back. The fixture rebuilds the folder
 * and the store for each test; tests that need class lookup or definition creation put in a store
 * whose environment carries their own callbacks. Get is the usual way in: it asks for an id,
 * checks the result code and returns the template, whose nodes, fields, pages and class view are
 * then walked. After a failed load, the reason is read from the thread's error info. The last test
 * skips the store and parses text directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "hostimpl/templates.h"
#include "objectdbstubs.h"
#include "scratchpath.h"

using namespace lmhost;

namespace {

// Datasheet nodes nest by position, 0 over 1 over 2, and each NodeRef points at one by that
// number. The Node refers to 0 and 1 while the page refers to 2, so tests can tell what is
// referred to from what is merely a child. Changing names, positions or order here breaks the
// expectations below.
const char* kLabel = R"(<Template Id="TagLabel" Name="Mass Balance Insert" Kind="Label">
  <ClassView Name="Equipment"><Class Name="Vessel"/><Class Name="Tank"/><Class Name="Pump"/></ClassView>
  <DatasheetNode Position="0" Class="Vessel" Name="Item">
    <DatasheetNode Position="1" Class="Nozzle" Name="Nozzles">
      <DatasheetNode Position="2" Class="Pipe" Name="Pipes"/>
    </DatasheetNode>
  </DatasheetNode>
  <Node>
    <NodeRef Position="0"/>
    <NodeRef Position="1"/>
    <Field Name="Tag" DataType="String" Attribute="ItemTag"/>
    <Field Name="Flow" DataType="Real" Attribute="MassFlow">
      <Units UnitSet="SI" Text="kg/s"/>
      <Units UnitSet="US" Text="lb/h"/>
    </Field>
  </Node>
  <Page Id="P1">
    <NodeRef Position="2"/>
    <Field Name="Size" Attribute="Diameter"><Route><Step Name="Item" Class="Pipe"/><Step Name="Size"/></Route></Field>
  </Page>
</Template>)";

class TemplateStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = ScratchPath("host_templates");
        // Clears whatever an interrupted earlier run left behind, since a stray file would count
        // as a template.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "DrawingTemplates");
        std::ofstream(folder_ / "TagLabel.xml") << kLabel;
        // Two nodes, the second marked absent, and no class view: the source of the cases where
        // something is legitimately not there.
        std::ofstream(folder_ / "Sparse.xml") << "<Template Id=\"Sparse\"><Node/><Node Absent=\"true\"/></Template>";
        // Node is never closed, so this one fails in the XML parser, while the next is well-formed
        // and fails only because no datasheet node has position 4.
        std::ofstream(folder_ / "Broken.xml") << "<Template Id=\"Broken\"><Node></Template>";
        std::ofstream(folder_ / "BadRef.xml") << "<Template Id=\"BadRef\">\n<Node><NodeRef Position=\"4\"/></Node></Template>";
        store_ = MakeComObject<TemplateStoreImpl>(folder_.string(), (folder_ / "DrawingTemplates").string(),
                                                  std::make_shared<TemplateEnvironment>());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A wrong result code is reported but does not stop the test, so the returned pointer can be
    // null; tests that expect a failure pass its code.
    ComPtr<LMQTemplate> Get(const char16_t* id, HRESULT expected = S_OK)
    {
        ComPtr<LMQTemplate> t;
        EXPECT_EQ(store_->GetTemplate(CComBSTR(id), CComVariant(), &t), expected) << "template";
        return t;
    }
    static std::u16string Description()
    {
        // GetErrorInfo hands over the thread's error object and clears it, so a reason can be read
        // once, right after the call that failed.
        ComPtr<IErrorInfo> info;
        GetErrorInfo(0, &info);
        CComBSTR text;
        if (info) info->GetDescription(&text);
        return std::u16string(text.View());
    }

    std::filesystem::path folder_;
    ComPtr<CComObject<TemplateStoreImpl>> store_;
};

/// A class of the class library that answers its name only.
class NamedClass : public StubClass {
public:
    explicit NamedClass(std::u16string name) : name_(std::move(name)) {}
    HRESULT GetName(BSTR* name) override { return CopyText(name_, name); }
    HRESULT GetDisplayName(BSTR* name) override { return CopyText(name_, name); }

private:
    std::u16string name_;
};

// Takes over the array and destroys it, so the caller must not touch it afterwards but may reuse
// the variable for the next call.
std::vector<LONG> Positions(SAFEARRAY* nodes)
{
    std::vector<LONG> out;
    // With these starting bounds the loop does not run if the bounds cannot be read.
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(nodes, 1, &lb);
    SafeArrayGetUBound(nodes, 1, &ub);
    for (LONG i = lb; i <= ub; ++i) {
        ComPtr<IDispatch> d;
        // The element comes out with a reference of its own, which the ComPtr releases at the end
        // of each round.
        SafeArrayGetElement(nodes, &i, d.ReleaseAndGetAddressOf());
        // A node that fails to give its position leaves -9 in the result, which no expected list
        // contains.
        LONG p = -9;
        QueryTo<LMDatasheetNode>(d.Get())->GetPosition(&p);
        out.push_back(p);
    }
    SafeArrayDestroy(nodes);
    return out;
}

} // namespace

TEST_F(TemplateStoreTest, LoadsALabelTemplateWithNodesAndFields)
{
    ComPtr<LMQTemplate> t = Get(u"TagLabel");
    ASSERT_TRUE(t);
    CComBSTR name;
    t->GetName(&name);
    EXPECT_EQ(name.View(), u"Mass Balance Insert");
    LONG count = 0;
    t->GetNodeCount(&count);
    ASSERT_EQ(count, 1);
    ComPtr<LMQTemplateNode> node;
    // Nodes are counted from 1, so with one node both 0 and 2 are out of range.
    EXPECT_EQ(t->GetNode(0, &node), E_INVALIDARG);
    EXPECT_EQ(t->GetNode(2, &node), E_INVALIDARG);
    ASSERT_EQ(t->GetNode(1, &node), S_OK);

    SAFEARRAY* nodes = nullptr;
    ASSERT_EQ(node->GetDatasheetNodes(&nodes), S_OK);
    EXPECT_EQ(Positions(nodes), (std::vector<LONG>{0, 1}));

    ComPtr<LMDatasheetNode> at;
    // GetNodeAt takes the Position value, not an index into the list. Node 1 then leads to its
    // child 2, although the template node itself does not refer to 2.
    ASSERT_EQ(node->GetNodeAt(1, &at), S_OK);
    ASSERT_EQ(at->GetChildNodes(&nodes), S_OK);
    EXPECT_EQ(Positions(nodes), (std::vector<LONG>{2}));
    // An unknown position is not an error: the answer is S_FALSE with a null node.
    EXPECT_EQ(node->GetNodeAt(9, &at), S_FALSE);
    EXPECT_FALSE(at);

    LONG fields = 0;
    node->GetFieldCount(&fields);
    ASSERT_EQ(fields, 2);
    ComPtr<LMQTemplateField> flow;
    // Fields are counted from 0, unlike nodes, so 1 is Flow and 2 is already past the end.
    ASSERT_EQ(node->GetFieldAt(1, &flow), S_OK);
    // Index 2 is bad as well, so E_POINTER shows that the missing out pointer is judged before the
    // index.
    EXPECT_EQ(node->GetFieldAt(2, nullptr), E_POINTER);
    ComPtr<LMQTemplateField> none;
    EXPECT_EQ(node->GetFieldAt(2, &none), E_INVALIDARG);
    CComBSTR us, other;
    // Unit sets match without regard to case, so "us" finds US; a set the field does not list
    // gives empty text.
    flow->GetUnits(CComBSTR(u"us"), &us);
    flow->GetUnits(CComBSTR(u"Imperial"), &other);
    EXPECT_EQ(us.View(), u"lb/h");
    EXPECT_EQ(other.View(), u"");

    ComPtr<LMClassView> view;
    EXPECT_EQ(t->GetClassView(&view), S_OK);
    CComBSTR viewName;
    view->GetName(&viewName);
    EXPECT_EQ(viewName.View(), u"Equipment");
}

TEST_F(TemplateStoreTest, AbsentNodesAndMissingClassViewsAndClassesGiveNone)
{
    auto env = std::make_shared<TemplateEnvironment>();
    // Stands in for the class library and knows two of the three classes in the view. Wrapping the
    // raw pointer takes a reference before the temporary that made the object lets go.
    env->findClass = [](std::u16string_view name) -> ComPtr<LMClass> {
        if (name != u"Vessel" && name != u"Pump") return nullptr;
        return ComPtr<LMClass>(MakeComObject<NamedClass>(std::u16string(name)).Get());
    };
    store_ = MakeComObject<TemplateStoreImpl>(folder_.string(), "", env);

    ComPtr<LMQTemplate> sparse = Get(u"Sparse");
    ASSERT_TRUE(sparse);
    LONG count = 0;
    sparse->GetNodeCount(&count);
    EXPECT_EQ(count, 2) << "an absent node still holds its place";
    ComPtr<LMQTemplateNode> node;
    EXPECT_EQ(sparse->GetNode(1, &node), S_OK);
    EXPECT_TRUE(node);
    // Place 2 is within the count but empty, hence S_FALSE; a place outside the count gives
    // E_INVALIDARG instead.
    EXPECT_EQ(sparse->GetNode(2, &node), S_FALSE);
    EXPECT_FALSE(node);
    ComPtr<LMClassView> view;
    EXPECT_EQ(sparse->GetClassView(&view), S_FALSE);
    EXPECT_FALSE(view);

    ASSERT_EQ(Get(u"TagLabel")->GetClassView(&view), S_OK);
    SAFEARRAY* classes = nullptr;
    ASSERT_EQ(view->GetCompatibleClassList(0, &classes), S_OK);
    std::vector<std::u16string> names;
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(classes, 1, &lb);
    SafeArrayGetUBound(classes, 1, &ub);
    for (LONG i = lb; i <= ub; ++i) {
        ComPtr<IDispatch> d;
        SafeArrayGetElement(classes, &i, d.ReleaseAndGetAddressOf());
        CComBSTR name;
        // An entry that is no class still adds an empty name, so it would show up in the
        // comparison below.
        if (ComPtr<LMClass> cls = QueryTo<LMClass>(d.Get())) cls->GetName(&name);
        names.emplace_back(name.View());
    }
    SafeArrayDestroy(classes);
    EXPECT_EQ(lb, 0);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Vessel", u"Pump"})) << "Tank is unknown to the class library";
}

TEST_F(TemplateStoreTest, PagesByIdOrNumberWithFieldsAndRoutes)
{
    ComPtr<LMQTemplate> t = Get(u"TagLabel");
    ComPtr<LMQTemplatePage> byId, byNumber, none;
    // The variant's type decides the lookup: text is taken as the page's Id, a number as its place
    // counted from 1. P1 is the only page, so 2 fails.
    ASSERT_EQ(t->GetPage(CComVariant(u"P1"), &byId), S_OK);
    ASSERT_EQ(t->GetPage(CComVariant(LONG(1)), &byNumber), S_OK);
    EXPECT_EQ(t->GetPage(CComVariant(LONG(2)), &none), E_INVALIDARG);
    CComBSTR id;
    byNumber->GetPageId(&id);
    EXPECT_EQ(id.View(), u"P1");

    SAFEARRAY* fields = nullptr;
    ASSERT_EQ(byId->GetFields(&fields), S_OK);
    LONG lb = 0, ub = 0;
    SafeArrayGetLBound(fields, 1, &lb);
    SafeArrayGetUBound(fields, 1, &ub);
    // Equal bounds of 1 mean one field in an array that starts at 1, where the class list above
    // starts at 0.
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 1);
    SafeArrayDestroy(fields);

    ComPtr<LMQTemplateField> field;
    ASSERT_EQ(byId->GetField(1, 0, &field), S_OK);
    CComBSTR attribute;
    field->GetAttributeName(-1, &attribute);
    EXPECT_EQ(attribute.View(), u"Diameter");
    SAFEARRAY* route = nullptr;
    ASSERT_EQ(field->GetRoute(-1, &route), S_OK);
    // The route's steps are Item and Size. Index 1 giving Size shows that this array starts at 0,
    // unlike the page's field array.
    LONG index = 1;
    ComPtr<IDispatch> step;
    SafeArrayGetElement(route, &index, step.ReleaseAndGetAddressOf());
    CComBSTR stepName;
    QueryTo<LMDatasheetNode>(step.Get())->GetName(&stepName);
    EXPECT_EQ(stepName.View(), u"Size");
    SafeArrayDestroy(route);
}

TEST_F(TemplateStoreTest, MissingAndBrokenTemplatesFailWithTheirReason)
{
    ComPtr<LMQTemplate> t = Get(u"NoSuchLabel", LMQ_E_NOTEMPLATE);
    EXPECT_FALSE(t);
    EXPECT_EQ(Description(), u"No template named NoSuchLabel in the template store");

    // An id with a path in it is answered like an unknown one, not resolved to a file.
    Get(u"../TagLabel", LMQ_E_NOTEMPLATE);
    Get(u"Broken", E_FAIL);
    // Only the file name is looked for, because the rest of the message carries the parser's own
    // wording.
    EXPECT_NE(Description().find(u"Broken.xml"), std::u16string::npos);
    Get(u"BadRef", E_FAIL);
    EXPECT_NE(Description().find(u"line 2: NodeRef names no DatasheetNode"), std::u16string::npos) << "message";
    Get(u"Broken", E_FAIL); // asked again, an unreadable file never passes for a missing one
}

TEST_F(TemplateStoreTest, IdsMatchFileNamesWithoutRegardToCase)
{
    // The file on disk is TagLabel.xml, so on a case-sensitive file system opening the id as a
    // path would not find it.
    EXPECT_TRUE(Get(u"taglabel"));
}

TEST_F(TemplateStoreTest, FolderOfDrawingTemplatesEndsWithASlash)
{
    CComBSTR folder;
    ASSERT_EQ(store_->GetFolder(&folder), S_OK);
    // The store was given the folder without a trailing slash, so the slash expected here is one
    // it adds itself.
    std::u16string expected = (folder_ / "DrawingTemplates").u16string() + u"/";
    EXPECT_EQ(folder.View(), expected);
}

TEST_F(TemplateStoreTest, CreateDefinitionGoesToTheEnvironment)
{
    auto env = std::make_shared<TemplateEnvironment>();
    LONG seenCase = 0;
    // The environment receives the parsed template data along with the case number. The lambda
    // writes to a local by reference, so it may only run while this test does.
    env->createDefinition = [&](const TemplateData& data, LMObject*, LMObject*, LONG caseId, LMObject**) {
        EXPECT_EQ(data.id, u"TagLabel");
        seenCase = caseId;
        return S_OK;
    };
    store_ = MakeComObject<TemplateStoreImpl>(folder_.string(), "", env);
    ComPtr<LMObject> def;
    EXPECT_EQ(Get(u"TagLabel")->CreateDefinition(nullptr, nullptr, 3, &def), S_OK);
    // The value starts at 0, so 3 also proves the callback ran; otherwise its own check of the id
    // would be skipped unnoticed.
    EXPECT_EQ(seenCase, 3);
}

TEST(TemplateText, FaultsNameTheFileAndLineInOneLine)
{
    // 2147483648 is one past the largest LONG, and the twenty-digit number overflows 64 bits too,
    // so a parser that wraps around would be caught. 2147483647 itself is accepted. The last
    // message includes the XML library's text and changes if that wording does.
    struct Row { const char* xml; const char16_t* message; } rows[] = {
        {"<Template Id=\"T\">\n<DatasheetNode Position=\"2147483648\"/></Template>",
         u"t.xml line 2: Position is larger than 2147483647"},
        {"<Template Id=\"T\"><DatasheetNode Position=\"99999999999999999999\"/></Template>",
         u"t.xml line 1: Position is larger than 2147483647"},
        {"<Template Id=\"T\"><DatasheetNode Position=\"2147483647\"/></Template>", u""},
        {"<Template Id=\"T\"><Node></Template>",
         u"t.xml: not a well-formed template file (line 1: Premature end of data in tag Template line 1)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.xml);
        TemplateData data;
        std::u16string message;
        // An empty expected message marks a row that must load, so its first character being the
        // terminator gives the expected result.
        EXPECT_EQ(LoadTemplateText(r.xml, "t.xml", data, message), *r.message == u'\0');
        EXPECT_EQ(message, r.message);
    }
}
