// A new label's definitions: one for the diagram alone, or one per document sharing its owner,
// with the other documents marked in HiddenOn for a label shown on one document only; and the
// class check of what it labels.
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include "editing/modifydiagram.h"
#include "rules/labelrulesfixture.h"
#include "win/winutf.h"

namespace {

/// "Pipe": labels connections only.
constexpr char kPipeTemplate[] = R"(<Template Id="Pipe" Name="Pipe" Kind="Label">
  <ClassView Name="Pipes"><Class Name="Connection"/></ClassView>
  <DatasheetNode Position="0" Class="Connection" Name="Pipe"/>
  <Node><NodeRef Position="0"/><Field Name="Number" DataType="String" Attribute="ItemNumber"/></Node>
</Template>)";

// Each test builds its diagrams and symbol in the database, runs FillInBasicLabel through Raised
// or Run, then reads the result back from the symbol with Definitions and HiddenOn. Both readers
// go through the symbol's id, so they see what was stored on the object and not what the call was
// given.
class FillInBasicLabelTest : public LabelRulesTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because folder and main, used right below, are not declared
        // in this class.
        LabelRulesTest::SetUp();
        std::ofstream(folder / "Pipe.xml") << kPipeTemplate;
        // Case 5 lies outside the default cases 1 to 3 that SharedDiagrams hands out in these
        // tests. A definition made in the current case can thus be told from one made in a
        // document's default case: the single-document rows below expect case 5 for one and case 1
        // for the other.
        main->m_currentCase = 5;
    }
    /// A set sharing `count` diagrams (default cases 1, 2, ...); answers them in order.
    std::vector<objectdb::ObjectId> SharedDiagrams(int count)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId set = build.Create(u"DocumentSet");
        std::vector<objectdb::ObjectId> diagrams;
        for (int i = 1; i <= count; ++i) {
            diagrams.push_back(build.CreateIn(set, u"SharedDocuments", u"Diagram"));
            build.Set(diagrams.back(), u"DefaultCase", CComVariant(LONG(i)));
        }
        return diagrams;
    }
    /// The (diagram, case) of each definition of the label, and its HiddenOn values ("-" a hole).
    std::vector<std::pair<LONG, LONG>> Definitions(objectdb::ObjectId symbol)
    {
        // Deleted or unset entries are not filtered here; the definitions come back in the order
        // of the Labels attribute, and the tests compare that order too.
        PointerArray<LMObject> definitions;
        GetObjectListAttribute(definitions, Obj(symbol).Get(), u"Labels", true);
        std::vector<std::pair<LONG, LONG>> made;
        for (LONG i = 0; i < definitions.Count(); ++i) {
            ComPtr<LMAttribute> cases;
            GetAttributeObject(definitions[i], u"Cases", cases);
            // The case is read before the diagram because DiagramId is looked up in that case.
            // Attribute positions count from 1, so this is the first value of Cases.
            LONG caseId = GetAttributeIntegerAt(cases, 1);
            made.emplace_back(GetIntegerAttribute(definitions[i], u"DiagramId", caseId), caseId);
        }
        return made;
    }
    std::vector<std::u16string> HiddenOn(objectdb::ObjectId symbol)
    {
        ComPtr<LMAttribute> hidden;
        GetAttributeObject(Obj(symbol).Get(), u"HiddenOn", hidden);
        std::vector<std::u16string> values;
        // Positions run from 1 up to and including the count. An unset position is kept as "-" and
        // not dropped, so the list stays in step with the documents: labelling document 2 of 3
        // gives d1, "-", d3.
        for (LONG i = 1; i <= GetAttributeValueCount(hidden); ++i)
            values.push_back(IsAttributeValueSetAt(hidden, i) ? ToU16(GetAttributeIntegerAt(hidden, i)) : u"-");
        return values;
    }
};

TEST_F(FillInBasicLabelTest, ALabelOnOneDocumentHidesItOnTheOthersAndOnEveryDocumentGetsADefinitionForEach)
{
    // Document positions in a row count from 1, while the vector from SharedDiagrams counts from
    // 0; hence the "- 1" wherever a position is used. The lone document labelled for itself
    // expects the literal "-1" in HiddenOn, not a hole.
    struct Row {
        int documents;
        int labelled; ///< the position of the labelled document
        VARIANT_BOOL thisDocumentOnly;
        std::vector<std::pair<int, LONG>> definitions; ///< (document position, case)
        std::vector<std::u16string> hiddenOn;          ///< "d1".."d3" stand for the documents' ids
    } rows[] = {
        {1, 1, VARIANT_TRUE, {{1, 5}}, {u"-1"}},
        {1, 1, VARIANT_FALSE, {{1, 1}}, {}},
        {3, 2, VARIANT_TRUE, {{2, 5}}, {u"d1", u"-", u"d3"}},
        {3, 2, VARIANT_FALSE, {{1, 1}, {2, 2}, {3, 3}}, {}},
    };
    for (const Row& row : rows) {
        // Every row gets a new set and a new symbol, so definitions and hidden values from an
        // earlier row cannot add to the ones compared here.
        std::vector<objectdb::ObjectId> diagrams = SharedDiagrams(row.documents);
        objectdb::ObjectId symbol = Build().Create(u"LabelSymbol");
        HRESULT hr = Raised([&] {
            ModifyDiagram::FillInBasicLabel(*main, Obj(diagrams[row.labelled - 1]).Get(), Obj(symbol).Get(),
                                            Template(u"Pipe").Get(), nullptr, nullptr, row.thisDocumentOnly);
        });
        ASSERT_EQ(hr, S_OK) << ToUtf8(raisedDesc);
        std::vector<std::pair<LONG, LONG>> expected;
        for (const auto& [position, caseId] : row.definitions)
            expected.emplace_back(static_cast<LONG>(diagrams[position - 1]), caseId);
        EXPECT_EQ(Definitions(symbol), expected) << row.documents << " " << row.thisDocumentOnly;
        std::vector<std::u16string> hidden;
        // Ids are known only at run time, so "d3" is translated through its digit: '3' - '1' gives
        // index 2, the third diagram. "-" and "-1" do not begin with 'd' and pass through
        // unchanged.
        for (const std::u16string& value : row.hiddenOn)
            hidden.push_back(value[0] == u'd' ? ToU16(diagrams[value[1] - u'1']) : value);
        EXPECT_EQ(HiddenOn(symbol), hidden) << row.documents << " " << row.thisDocumentOnly;
    }
}

TEST_F(FillInBasicLabelTest, ADiagramHeldByAnOwnerWithoutSharedDocumentsGetsNoDefinition)
{
    objectdb::ObjectId folder = Build().Create(u"Folder");
    objectdb::ObjectId diagram = Build().CreateIn(folder, u"SubFolders", u"Diagram");
    objectdb::ObjectId symbol = Build().Create(u"LabelSymbol");
    // Both passes use the same symbol. That works because the first is expected to leave nothing
    // on it, so anything found after the second pass would come from either call.
    for (VARIANT_BOOL thisDocumentOnly : {VARIANT_FALSE, VARIANT_TRUE}) {
        HRESULT hr = Raised([&] {
            ModifyDiagram::FillInBasicLabel(*main, Obj(diagram).Get(), Obj(symbol).Get(), Template(u"Pipe").Get(), nullptr,
                                            nullptr, thisDocumentOnly);
        });
        EXPECT_EQ(hr, S_OK) << ToUtf8(raisedDesc);
        EXPECT_TRUE(Definitions(symbol).empty());
        EXPECT_TRUE(HiddenOn(symbol).empty());
    }
}

TEST_F(FillInBasicLabelTest, AnObjectTheClassViewRefusesIsToldToTheUserAndGetsNoLabel)
{
    objectdb::ObjectId diagram = Build().Create(u"Diagram");
    objectdb::ObjectId connection = Build().Create(u"MaterialPfdConnection");
    objectdb::ObjectId vessel = Build().Create(u"ProcessVessel");
    // The frame is the drawn object and row.labelled the one whose class is checked. An accepted
    // label is attached to the frame, as the LabelledObject check shows.
    objectdb::ObjectId frame = Build().Create(u"Connector");
    struct Row {
        const OLECHAR* templ;
        objectdb::ObjectId labelled;
        HRESULT hr;
        std::u16string message;
    } rows[] = {
        {u"Pipe", connection, S_OK, u""},
        {u"Pipe", vessel, E_FAIL, u"This item does not have the correct class for this label"},
        {u"Tag", connection, E_FAIL, u"A compatible class view is not currently loaded for this label"},
    };
    for (const Row& row : rows) {
        objectdb::ObjectId symbol = Build().Create(u"LabelSymbol");
        // Run is used here in place of Raised because its result also carries the messages shown
        // to the user, which must match the raised description.
        lmhost::CallResult result = Run([&] {
            ModifyDiagram::FillInBasicLabel(*main, Obj(diagram).Get(), Obj(symbol).Get(), Template(row.templ).Get(),
                                            Obj(frame).Get(), Obj(row.labelled).Get(), VARIANT_FALSE);
        });
        EXPECT_EQ(result.hr, row.hr) << ToUtf8(row.message);
        EXPECT_EQ(raisedDesc, row.message);
        std::vector<std::u16string> told = Texts(result, lmhost::HostMessage::Kind::Report);
        // Comparing whole lists also fixes the number of reports: exactly one for a refusal and
        // none for an accepted label.
        EXPECT_EQ(told, row.message.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{row.message});
        // Refused, the label is attached to nothing and has no definition.
        EXPECT_EQ(HeldId(symbol, u"LabelledObject"), row.hr == S_OK ? static_cast<LONG>(frame) : 0);
        EXPECT_EQ(Definitions(symbol).size(), row.hr == S_OK ? 1u : 0u);
    }
}

} // namespace
