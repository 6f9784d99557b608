// The state of one import: units, lists, the skip report, elements undone as a whole, naming.
#include <algorithm>
#include <string>
#include <vector>
#include "plantdata/plantdatafixture.h"

namespace {

using namespace LMDBPFDSvcs;

// Checks the helpers an import leans on, first the plain ones for lists, units and skipped
// elements, then the import state against a database. There RunElement wraps the work for one
// element: if it throws, the objects it made and registered are taken back and a line goes to the
// skip report, while later elements carry on. Naming comes last, since it works on the objects
// registered until then.
TEST(SplitList, TakesPiecesAsTheyStandAndNeverAnEmptyOne)
{
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> pieces;
    };
    const Case cases[] = {
        {nullptr, {}},
        {u"", {}},
        {u"A", {u"A"}},
        {u"A;", {u"A"}},
        {u"a.sym;;b.sym", {u"a.sym", u"b.sym"}},
        {u";Hidden", {u"Hidden"}},
        {u";;;", {}},
        {u" x ;Y", {u" x ", u"Y"}},
    };
    for (const Case& c : cases) {
        // Starting with an entry shows that pieces are added behind what the list already holds;
        // the comparison skips that entry.
        std::vector<std::u16string> list{u"kept"};
        SplitList(c.text, list);
        EXPECT_EQ(std::vector<std::u16string>(list.begin() + 1, list.end()), c.pieces);
    }
}

TEST(UnitsDivisor, NamesMillimetresInchesAndMetresInAnyCase)
{
    struct Case {
        const char16_t* units;
        bool known;
        double divisor;
    };
    // The divisor is the number of units in a metre, so an inch gives 1 / 0.0254. Null and empty
    // text mean millimetres. Names must match as a whole apart from case, so the plural "inches"
    // and " mm" with its leading space are unknown.
    const Case cases[] = {
        {nullptr, true, 1000.0},  {u"", true, 1000.0},         {u"MM", true, 1000.0},
        {u"millimetre", true, 1000.0}, {u"Millimeter", true, 1000.0}, {u"in", true, 39.37007874015748},
        {u"IN", true, 39.37007874015748}, {u"Inch", true, 39.37007874015748}, {u"m", true, 1.0},
        {u"METRE", true, 1.0},    {u"meter", true, 1.0},       {u"ft", false, 0.0},
        {u"inches", false, 0.0},  {u" mm", false, 0.0},
    };
    for (const Case& c : cases) {
        double divisor = -1.0;
        EXPECT_EQ(UnitsDivisor(c.units, &divisor), c.known) << (c.units ? std::string(c.units, c.units + std::char_traits<char16_t>::length(c.units)) : "null");
        // For unknown units only the return value counts; the test sets no rule for what the
        // divisor then holds.
        if (c.known) {
            EXPECT_EQ(divisor, c.divisor);
        }
    }
}

TEST(SkipReport, OneMessagePerKindNamingTenKeysAndCountingAll)
{
    SkipReport report;
    // Twelve keys for one kind: the first ten are named and the remaining two only counted.
    for (int i = 1; i <= 12; ++i) {
        std::string key = "#" + std::to_string(i);
        report.Add(u"Line", u"too short", std::u16string(key.begin(), key.end()));
    }
    report.Add(u"Circle", u"no numeric Radius", u"C-1");
    report.Add(u"Line", u"other", u"L-9");
    // A kind is the element together with the reason, so the second Line reason gets its own
    // message. Messages keep the order in which kinds first appeared, and a count of 1 takes the
    // singular.
    EXPECT_EQ(report.Messages(),
              (std::vector<std::u16string>{
                  u"Skipped 12 Line elements (too short): #1, #2, #3, #4, #5, #6, #7, #8, #9, #10, and 2 more",
                  u"Skipped 1 Circle element (no numeric Radius): C-1", u"Skipped 1 Line element (other): L-9"}));
}

class ImportStateTest : public PlantDataTest {
protected:
    ImportState MakeImport()
    {
        ImportState import(*main, kMillimetreDivisor);
        host->Context().As(&import.savepoints);
        return import;
    }
};

TEST_F(ImportStateTest, AnElementFailingMidwayLeavesNothingAndTheNextOneStays)
{
    MakeDiagram();
    ImportState import = MakeImport();
    // Carried out of the callbacks so that the ids can be checked after the run; a made other than
    // 0 proves that the first line existed before its element failed.
    LONG made = 0, kept = 0;
    host->Run([&] {
        import.RunElement(u"Component", u"P-1", [&] {
            ComPtr<LMObject> line = CreateDrawnElement(import, Obj(frame), u"Line");
            made = GetObjectId(line);
            import.RegisterObject(line);
            import.RegisterId(made);
            // Fails after the line was created and registered, so both the database and the lists
            // of the import have to be restored.
            SetRealAttribute(line, u"NoSuchAttribute", -1, 1.0); // fails midway
        });
        import.RunElement(u"Line", u"#2", [&] {
            ComPtr<LMObject> line = CreateDrawnElement(import, Obj(frame), u"Line");
            kept = GetObjectId(line);
            import.RegisterObject(line);
            import.RegisterId(kept);
        });
        // The failure stays inside RunElement, so the run as a whole still succeeds.
        return S_OK;
    });
    ASSERT_NE(made, 0);
    EXPECT_FALSE(Exists(made));
    EXPECT_EQ(DrawnIds(), std::vector<LONG>{kept});
    ASSERT_EQ(import.importedObjects.size(), 1u);
    EXPECT_EQ(GetObjectId(import.importedObjects[0]), kept);
    EXPECT_EQ(import.importedIds, std::vector<LONG>{kept});
    std::vector<std::u16string> messages = import.skipped.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The message is checked only at its start and around the key, leaving the wording of the
    // error in between open.
    EXPECT_EQ(messages[0].rfind(u"Skipped 1 Component element (it could not be imported: ", 0), 0u);
    EXPECT_NE(messages[0].find(u"): P-1"), std::u16string::npos);
}

TEST_F(ImportStateTest, TheNamingStepGivesRegisteredObjectsTheirTagName)
{
    LONG tagged = Build().Create(u"Equipment"), untagged = Build().Create(u"Equipment");
    Build().Name(untagged, u"E-2");
    ComPtr<LMPropertyBag> bag;
    Obj(tagged)->GetPropertyBag(&bag);
    bag->SetValue(CComVariant(u"TagName"), CComVariant(u"P-101"));
    ImportState import = MakeImport();
    import.RegisterObject(Obj(tagged));
    import.RegisterObject(Obj(untagged));
    // Runs after both registrations. The tagged object takes P-101 from its property bag, and the
    // one without a TagName keeps its name E-2.
    NameImportedObjects(import);
    EXPECT_EQ(GetObjectName(Obj(tagged)).View(), u"P-101");
    EXPECT_EQ(GetObjectName(Obj(untagged)).View(), u"E-2");
}

} // namespace
