// Labels of an import: where a label symbol stands against the item it labels, the label its
// template makes, and the labels that make nothing.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "objectdb/store.h"
#include "plantdata/plantdatafixture.h"

namespace {

// Replaces the host of the base fixture, as the templates folder is an option given when a host is
// constructed. The old host goes first, then a new Main is made and loaded into the new host, and
// only then is the diagram created, so that it lies in the new host's database.
class ImportLabelsTest : public PlantDataTest {
protected:
    /// A host with the sample's templates ("Equipment Tag") and a diagram of DefaultCase 2.
    void SetUp() override
    {
        PlantDataTest::SetUp();
        host.reset();
        main = MakeComObject<TriggerWatchingMain>();
        lmhost::HostOptions options;
        options.templatesFolder = LM_EXAMPLES_DIR "/templates";
        host = std::make_unique<lmhost::Host>(MakeDatabase(), options);
        ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(main.Get())), S_OK);
        MakeDiagram();
        // Set on the diagram so that the tests can see a label's definition being stored in this
        // case, and read it back from there.
        Build().Set(diagram, u"DefaultCase", CComVariant(LONG{2}));
    }
    // In drawing order, which lets a test match the n-th label with the n-th Label element it
    // sent.
    std::vector<LONG> LabelSymbols()
    {
        std::vector<LONG> labels;
        for (LONG id : DrawnIds())
            if (ClassOf(id) == "LabelSymbol") labels.push_back(id);
        return labels;
    }
    /// A Label element at (x, y) mm with the association and generic attributes given.
    static std::u16string Label(const std::u16string& id, const std::u16string& x, const std::u16string& y,
                                const std::u16string& association, const std::u16string& attributes)
    {
        // The coordinates are text, so that a test can pass one that is no number. Position and
        // GenericAttributes are always written; a label lacking either has to be spelled out by
        // the test, as N1 and N4 are.
        return u"<Label ID=\"" + id + u"\"><Position><Location X=\"" + x + u"\" Y=\"" + y + u"\"/></Position>" +
               association + u"<GenericAttributes>" + attributes + u"</GenericAttributes></Label>";
    }
    // The two attributes a label can't do without. In the raw string the backslash stands for
    // itself, so it matches the doubled one in the expected Display.
    static constexpr const char16_t* kTag =
        uR"(<GenericAttribute Name="LabelSymbol" Value="Labels\Equipment Tag.sym"/><GenericAttribute Name="Template" Value="Equipment Tag"/>)";
    /// A vessel drawn at (10, 20), and a line C1 drawn by a connector.
    static constexpr const char16_t* kItems = uR"(
<Equipment ID="E1" ComponentClass="Vessel" TagName="V-1" SymbolFile="v.sym"><Position><Location X="10000" Y="20000"/></Position></Equipment>
<PipingNetworkSystem TagName="L-1"><PipingNetworkSegment><Connection/>
  <CenterLine ID="C1"><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine></PipingNetworkSegment></PipingNetworkSystem>)";
};

// All labels stand at (12000, 25000) mm, which is (12, 25) in the diagram. With the vessel's
// symbol at (10, 20), X and Y hold the offset, 12 - 10 = 2 and 25 - 20 = 5, and AttachX and
// AttachY the symbol's place. Without such a symbol X and Y stay 12 and 25; the attach point is
// then unset for an unknown item and 0, 0 for one drawn by a connector.
TEST_F(ImportLabelsTest, ALabelStandsAtItsOffsetFromItsItemsSymbolElseAtItsOwnPlace)
{
    struct Row {
        const char* name;
        std::u16string association;
        std::u16string attributes;
        const char* x; ///< X, Y, AttachX, AttachY as stored
        const char* y;
        const char* attachX;
        const char* attachY;
        bool onSymbol; ///< listed in the vessel symbol's LabelSymbols
    } rows[] = {
        {"the item's symbol", uR"(<Association ItemID="E1"/>)", kTag, "2", "5", "10", "20", true},
        {"the Connection attribute", u"", std::u16string(kTag) + uR"(<GenericAttribute Name="Connection" Value="E1"/>)", "2",
         "5", "10", "20", true},
        {"an item of no symbol", uR"(<Association ItemID="X-9"/>)", kTag, "12", "25", "unset", "unset", false},
        {"an item drawn by a connector", uR"(<Association ItemID="C1"/>)", kTag, "12", "25", "0", "0", false},
    };
    std::u16string content = kItems;
    for (size_t i = 0; i < std::size(rows); ++i)
        content += Label(u"T" + ToU16(static_cast<LONG>(i)), u"12000", u"25000", rows[i].association, rows[i].attributes);
    Import(u"", content);
    std::vector<LONG> labels = LabelSymbols();
    // Stops the test here if a label is missing, since the loop below pairs labels and rows by
    // index.
    ASSERT_EQ(labels.size(), std::size(rows));
    LONG vesselSymbol = 0;
    // Keeps the first ObjectSymbol found, which is the vessel's; once an id is held, later ones
    // don't replace it.
    for (LONG id : DrawnIds())
        if (ClassOf(id) == "ObjectSymbol") vesselSymbol = vesselSymbol ? vesselSymbol : id;
    std::vector<LONG> onSymbol = ListedIds(vesselSymbol, u"LabelSymbols");
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const LONG label = labels[i];
        EXPECT_EQ(Text(label, u"Category"), "Label") << row.name;
        EXPECT_EQ(Text(label, u"Display"), "Labels\\Equipment Tag.sym") << row.name;
        EXPECT_EQ((std::vector<std::string>{Real(label, u"X"), Real(label, u"Y"), Real(label, u"AttachX"),
                                            Real(label, u"AttachY")}),
                  (std::vector<std::string>{row.x, row.y, row.attachX, row.attachY}))
            << row.name;
        // A count, so that a label listed twice on the symbol fails as well as one not listed.
        EXPECT_EQ(std::count(onSymbol.begin(), onSymbol.end(), label), row.onSymbol ? 1 : 0) << row.name;
        std::vector<LONG> definitions = ListedIds(label, u"Labels");
        ASSERT_EQ(definitions.size(), 1u) << row.name;
        CComBSTR templateId;
        // Read in case 2, the DefaultCase given to the diagram in SetUp.
        GetNamedAttributeXMLText(Obj(definitions[0]), u"TemplateId", 2, templateId);
        EXPECT_EQ(ToUtf8(templateId.View()), "Equipment Tag") << row.name;
    }
    // The template binds the labelled item, in the diagram's DefaultCase.
    ComPtr<LMAttribute> bound;
    const LONG first = ListedIds(labels[0], u"Labels").at(0);
    GetAttributeObject(Obj(first), u"NodeObjects", LM_CASE_BASE, bound);
    EXPECT_EQ(Name(GetObjectId(GetAttributeObjectAtPtr(bound, 1))), "V-1");
    ComPtr<LMAttribute> cases;
    GetAttributeObject(Obj(first), u"Cases", LM_CASE_BASE, cases);
    EXPECT_EQ(GetAttributeIntegerAt(cases, 1), 2);
    // Only X-9 is told. C1 is imported and drawn, if by a connector, so its label counts as having
    // an item.
    EXPECT_EQ(Told(), std::vector<std::string>{
                          "Made 1 labels without item, as the item they name is nothing imported and drawn: X-9 (1)"});
}

// N1 has no Position and N2 an X that is no number, so they share a message. N3 names a template
// but no symbol. N5 has all its parts and fails only when its template is looked up, yet it must
// leave no LabelSymbol behind. N6 comes last and needs no item, which shows that the failures
// before it don't end the import.
TEST_F(ImportLabelsTest, ALabelWithoutPlaceSymbolOrTemplateIsToldAndLeavesNothing)
{
    Import(u"", std::u16string(kItems) +
                    uR"(<Label ID="N1"><Association ItemID="E1"/><GenericAttributes>)" + kTag + u"</GenericAttributes></Label>" +
                    Label(u"N2", u"abc", u"0", u"", kTag) +
                    Label(u"N3", u"0", u"0", u"", uR"(<GenericAttribute Name="Template" Value="Equipment Tag"/>)") +
                    uR"(<Label ID="N4"><Position><Location X="0" Y="0"/></Position></Label>)" +
                    Label(u"N5", u"0", u"0", uR"(<Association ItemID="E1"/>)",
                          uR"(<GenericAttribute Name="LabelSymbol" Value="x.sym"/><GenericAttribute Name="Template" Value="Nothing"/>)") +
                    Label(u"N6", u"0", u"0", u"", kTag));
    std::vector<LONG> labels = LabelSymbols();
    ASSERT_EQ(labels.size(), 1u) << "only N6 is made";
    EXPECT_EQ(Real(labels[0], u"X"), "0");
    std::vector<std::string> told = Told();
    // Each message is looked for by itself, so their order and further messages don't matter here.
    for (const char* expected :
         {"Skipped 2 Label elements (no Position Location with numeric X and Y): N1, N2",
          "Skipped 1 Label element (no LabelSymbol or no Template generic attribute): N3",
          "Skipped 1 Label element (no GenericAttributes): N4",
          "Skipped 1 Label element (it could not be made: No template named Nothing in the template store): N5"})
        EXPECT_NE(std::find(told.begin(), told.end(), expected), told.end()) << expected;
}

} // namespace
