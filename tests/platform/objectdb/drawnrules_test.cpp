// Where a drawn element lies, one answer (FrameOf, and the "Frame" rule the service asks), and the
// second frame it is found on, which the verification of a place asks for.
#include "fixture.h"
#include "objectdb/drawnrules.h"

namespace objectdb::test {
namespace {

/// What the service reads: the frame the "Frame" rule answers (0 for none) and its HRESULT.
std::pair<HRESULT, ObjectId> FrameRule(LMObject* object)
{
    CComVariant frame;
    const HRESULT hr = object->EvaluateRule(CComBSTR(LM_RULE_FRAME), &frame);
    LONG id = 0;
    if (frame.vt == VT_DISPATCH) QueryTo<LMObject>(frame.pdispVal)->GetId(&id);
    return {hr, ObjectId{id}};
}

TEST_F(DatabaseTest, ADrawnElementLiesOnTheFrameThatListsItOrOwnsWhatOwnsIt)
{
    const DrawnRules rules(store());
    struct Row {
        const char* what;
        ObjectId element, frame;
    } rows[] = {{"a symbol the frame lists", d.symbol1, d.schematic},
                {"a connector's end, owned by the connector", d.start, d.schematic},
                {"a label owned by a symbol and listed", d.labelSymbol, d.schematic},
                {"a plant item", d.item1, 0},
                {"the frame itself", d.schematic, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(rules.FrameOf(row.element), row.frame);
        EXPECT_EQ(rules.SecondFrame(row.element), 0);
        EXPECT_EQ(FrameRule(Obj(row.element).Get()), std::make_pair(row.frame ? S_OK : S_FALSE, row.frame));
    }
}

TEST_F(DatabaseTest, AnElementListedByASecondFrameLiesWhereItsOwnersSayAndTheSecondIsFound)
{
    const ObjectId other = build.Create(u"Schematic");
    build.Add(other, u"DrawnElements", d.symbol1);
    const DrawnRules rules(store());
    EXPECT_EQ(rules.FrameOf(d.symbol1), d.schematic);
    EXPECT_EQ(rules.SecondFrame(d.symbol1), other);
    EXPECT_EQ(rules.SecondFrame(d.labelSymbol), 0) << "only the element listed twice is told, not its parts";
    ASSERT_EQ(Obj(d.connector)->Detach(), S_OK);
    EXPECT_EQ(rules.FrameOf(d.start), 0) << "an end of a connector on no frame";
    EXPECT_EQ(FrameRule(Obj(d.start).Get()), std::make_pair(S_FALSE, ObjectId{0}));
}

// Which list frames what is the class library's one declaration: a library of other names frames
// its own shapes the same way, and a declaration that cannot frame is refused.
TEST(DrawnRulesDeclared, TheFramingListIsTheLibrarysDeclaration)
{
    std::unique_ptr<ClassLibrary> loaded;
    std::u16string message;
    ASSERT_EQ(ClassLibrary::LoadText(R"(<ClassLibrary>
  <Class Name="Shape"><Attribute Name="Parts" Type="object" Many="true" Own="parts"/></Class>
  <Class Name="Sheet"><Attribute Name="Shapes" Type="object" Many="true" Own="container" Class="Shape" Frames="true"/></Class>
</ClassLibrary>)",
                                     loaded, message),
              S_OK)
        << ToUtf8(message);
    Database db(std::shared_ptr<ClassLibrary>(std::move(loaded)));
    Builder build(db.GetStore());
    const ObjectId sheet = build.Create(u"Sheet");
    const ObjectId shape = build.CreateIn(sheet, u"Shapes", u"Shape");
    const ObjectId part = build.CreateIn(shape, u"Parts", u"Shape");
    const DrawnRules rules(db.GetStore());
    EXPECT_EQ(rules.FrameOf(shape), sheet);
    EXPECT_EQ(rules.FrameOf(part), sheet) << "a part lies where its owner does";
    for (const char* refused : {R"(Type="object" Many="true" Own="parts" Class="Shape" Frames="true")",
                                R"(Type="object" Many="true" Own="container" Frames="true")"}) {
        std::unique_ptr<ClassLibrary> library;
        const std::string text = std::string(R"(<ClassLibrary><Class Name="Shape"/><Class Name="Sheet"><Attribute Name="Shapes" )") +
                                 refused + "/></Class></ClassLibrary>";
        EXPECT_EQ(ClassLibrary::LoadText(text, library, message), E_FAIL) << refused;
        EXPECT_NE(message.find(u"only a list that contains the objects of a Class frames them"), std::u16string::npos) << ToUtf8(message);
    }
}

} // namespace
} // namespace objectdb::test
