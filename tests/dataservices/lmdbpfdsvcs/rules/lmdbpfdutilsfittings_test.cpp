// Fittings and their parent slot, the default case of a diagram, clearing a numeric value.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rules/diagramrulesfixture.h"

namespace {

using objectdb::ObjectId;

/// A parent whose attributes accept fittings more and more specifically, then two structural
/// ones that would win were they not passed over.
constexpr char kFittingLibrary[] = R"(<ClassLibrary>
  <Class Name="DrawingItem"/>
  <Class Name="Fitting" Super="DrawingItem"/>
  <Class Name="Valve" Super="Fitting"/>
  <Class Name="Filter"/>
  <Class Name="Strainer" Super="Fitting;Filter"/>
  <Class Name="Gauge"/>
  <Class Name="Holder" Super="DrawingItem">
    <Attribute Name="Items" Type="object" Many="true" Class="DrawingItem"/>
    <Attribute Name="Fittings" Type="object" Many="true" Class="Fitting"/>
    <Attribute Name="Valves" Type="object" Many="true" Class="Valve"/>
    <Attribute Name="Filters" Type="object" Many="true" Class="Filter"/>
    <Attribute Name="Parent" Type="object" Class="Valve"/>
    <Attribute Name="BluePrint" Type="object" Class="Valve"/>
    <Attribute Name="Size" Type="real" Case="true"/>
  </Class>
</ClassLibrary>)";

// Swaps in a database built over kFittingLibrary. SlotName looks up the slot on holder, so a test
// has to assign holder before its first call; until then it is 0.
class FittingsTest : public DiagramRulesTest {
protected:
    std::unique_ptr<objectdb::Database> MakeDatabase() override
    {
        std::unique_ptr<objectdb::ClassLibrary> library;
        std::u16string message;
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_EQ(objectdb::ClassLibrary::LoadText(kFittingLibrary, library, message), S_OK);
        return std::make_unique<objectdb::Database>(std::shared_ptr<objectdb::ClassLibrary>(std::move(library)));
    }
    // Creates a fresh object of the given class, asks which attribute of holder would take it and
    // returns that attribute's name. Having no slot is still S_OK, and it comes back as an empty
    // string.
    std::u16string SlotName(const OLECHAR* fittingClass)
    {
        ComPtr<LMAttribute> slot;
        EXPECT_EQ(main->FindParentAttributeSlot(Obj(Build().Create(fittingClass)), Obj(holder), slot), S_OK);
        CComBSTR name;
        // A null slot leaves name unset, and its view is then empty; the Gauge check depends on
        // this.
        if (slot) slot->GetName(&name);
        return std::u16string(name.View());
    }
    ObjectId holder = 0;
};

TEST_F(FittingsTest, TheMostSpecificAcceptingAttributeIsTheSlot)
{
    holder = Build().Create(u"Holder");
    // Items, Fittings and Valves can all take a Valve, and the most derived class wins. Parent and
    // BluePrint also take a Valve, so this result shows that they are skipped.
    EXPECT_EQ(SlotName(u"Valve"), u"Valves");
    EXPECT_EQ(SlotName(u"Fitting"), u"Fittings");
    EXPECT_EQ(SlotName(u"Strainer"), u"Fittings"); // Filters is not related to Fitting: the earlier stays
    // Holder derives from DrawingItem but not from Fitting, which leaves Items as the only match.
    EXPECT_EQ(SlotName(u"Holder"), u"Items");
    EXPECT_EQ(SlotName(u"Gauge"), u"");             // nothing accepts it
}

TEST_F(FittingsTest, AFittingIsAppendedToItsSlot)
{
    objectdb::Builder build = Build();
    holder = build.Create(u"Holder");
    ObjectId first = build.Create(u"Valve");
    ObjectId second = build.Create(u"Valve");
    // Adding two valves and then checking both positions shows that the second goes behind the
    // first and does not replace it.
    EXPECT_EQ(main->AddAsFitting(Obj(first), Obj(holder)), S_OK);
    EXPECT_EQ(main->AddAsFitting(Obj(second), Obj(holder)), S_OK);
    PointerArray<LMObject> valves;
    GetObjectListAttribute(valves, Obj(holder), u"Valves", false);
    ASSERT_EQ(valves.Count(), 2);
    EXPECT_EQ(Id(valves[0]), first);
    EXPECT_EQ(Id(valves[1]), second);
    EXPECT_FALSE(Traced(u"Attempt to add a fitting to non graphical item"));
}

TEST_F(FittingsTest, AFittingNothingCanHoldIsRefusedAndANonGraphicalOneNoted)
{
    objectdb::Builder build = Build();
    holder = build.Create(u"Holder");
    ComPtr<LMObject> gauge = Obj(build.Create(u"Gauge"));
    // CheckForFitting only writes a trace line for the gauge and still succeeds. The trace is
    // checked before AddAsFitting runs, so the line must come from this call.
    EXPECT_EQ(main->CheckForFitting(gauge, Obj(holder)), S_OK);
    EXPECT_TRUE(Traced(u"Attempt to add a fitting to non graphical item"));
    // Holder has no attribute that accepts a Gauge, so no slot is found, and here that is raised
    // as E_POINTER instead of being returned quietly.
    EXPECT_EQ(Raised([&] { main->AddAsFitting(gauge, Obj(holder)); }), E_POINTER);
}

TEST_F(FittingsTest, UnSetNumericValueClearsOnlyTheCurrentCase)
{
    objectdb::Builder build = Build();
    holder = build.Create(u"Holder");
    // The first Set writes 1.0 as the base value, the second writes 5.0 at index 0 for case 2.
    // Both are needed to show that clearing one leaves the other.
    build.Set(holder, u"Size", CComVariant(1.0)).Set(holder, u"Size", CComVariant(5.0), 0, 2);
    main->m_currentCase = 2;
    EXPECT_EQ(main->UnSetNumericValue(Obj(holder), u"Size"), S_OK);
    EXPECT_EQ(main->UnSetNumericValue(Obj(holder), u"Size"), S_OK); // nothing left at case 2
    ComPtr<LMAttribute> atCase, atBase;
    GetAttributeObject(Obj(holder), u"Size", 2, atCase);
    // Passes if case 2 reads as unset or as another value, such as the base one; only a surviving
    // 5.0 fails.
    EXPECT_FALSE(IsAttributeValueSet(atCase) && GetAttributeReal(atCase) == 5.0);
    GetAttributeObject(Obj(holder), u"Size", LM_CASE_BASE, atBase);
    EXPECT_EQ(GetAttributeReal(atBase), 1.0);
    // A null object or a null attribute name is accepted as nothing to do.
    EXPECT_EQ(main->UnSetNumericValue(nullptr, u"Size"), S_OK);
    EXPECT_EQ(main->UnSetNumericValue(Obj(holder), nullptr), S_OK);
}

/// SmallDiagram's label symbol with three labels: one of this diagram at the old default case,
/// one of this diagram at another case, one of another diagram.
class DefaultCaseTest : public DiagramRulesTest {
protected:
    // The base SetUp has to run first, since Build needs its database. SmallDiagram supplies the
    // first label, and the two others are added to the same label symbol, so only DiagramId and
    // Cases tell the three apart.
    void SetUp() override
    {
        DiagramRulesTest::SetUp();
        objectdb::Builder build = Build();
        d = build.SmallDiagram();
        followsDefault = d.label;
        otherCase = build.CreateIn(d.labelSymbol, u"Labels", u"Label");
        otherDiagram = build.CreateIn(d.labelSymbol, u"Labels", u"Label");
        // Writes the two values that decide whether a label follows the default. The case goes to
        // index 1 of Cases, the element FirstCase reads back.
        auto label = [&](ObjectId id, ObjectId diagram, LONG firstCase) {
            build.Set(id, u"DiagramId", CComVariant(static_cast<LONG>(diagram)));
            build.Set(id, u"Cases", CComVariant(firstCase), 1);
        };
        label(followsDefault, d.diagram, 1);
        label(otherCase, d.diagram, 3);
        // The offset just yields an id other than d.diagram; no diagram is created for it here.
        label(otherDiagram, d.diagram + 1000, 1);
        build.Set(d.diagram, u"DefaultCase", CComVariant(LONG{1}));
    }
    LONG FirstCase(ObjectId label)
    {
        ComPtr<LMAttribute> cases;
        GetAttributeObject(Obj(label), u"Cases", cases);
        return GetAttributeIntegerAt(cases, 1);
    }

    objectdb::Builder::Diagram d{};
    ObjectId followsDefault = 0, otherCase = 0, otherDiagram = 0;
};

// The default moves from 1 to 2. Only followsDefault has both this diagram's id and first case 1,
// so it alone changes to 2 and it alone is triggered; 3 and the foreign label's 1 stay.
TEST_F(DefaultCaseTest, LabelsAtTheOldDefaultFollowTheNewOne)
{
    main->m_currentCase = 2;
    EXPECT_EQ(main->SetDefaultDiagramCase(Obj(d.diagram)), S_OK);
    EXPECT_EQ(GetIntegerAttribute(Obj(d.diagram), u"DefaultCase", LM_CASE_BASE), 2);
    EXPECT_EQ(FirstCase(followsDefault), 2);
    EXPECT_EQ(FirstCase(otherCase), 3);
    EXPECT_EQ(FirstCase(otherDiagram), 1);
    EXPECT_EQ(main->triggeredIds, std::vector<LONG>{followsDefault});
}

TEST_F(DefaultCaseTest, TheSameCaseAgainChangesNothing)
{
    // DefaultCase is already 1 from SetUp, so no label is rewritten and nothing is triggered.
    main->m_currentCase = 1;
    EXPECT_EQ(main->SetDefaultDiagramCase(Obj(d.diagram)), S_OK);
    EXPECT_EQ(FirstCase(followsDefault), 1);
    EXPECT_TRUE(main->triggeredIds.empty());
}

TEST_F(DefaultCaseTest, ADiagramIsNeededAndItsCurrentFrame)
{
    main->m_currentCase = 2;
    EXPECT_EQ(Raised([&] { main->SetDefaultDiagramCase(nullptr); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"No diagram reference passed");
    // This diagram gets past the null check but fails at the frame lookup, which comes after
    // DefaultCase is written. A caller that sees E_FAIL can therefore find the default already
    // changed.
    ObjectId frameless = DiagramWithFrames({2});
    EXPECT_EQ(Raised([&] { main->SetDefaultDiagramCase(Obj(frameless)); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"No active schematic frame found");
    EXPECT_EQ(GetIntegerAttribute(Obj(frameless), u"DefaultCase", LM_CASE_BASE), 2); // set before the failure
}

} // namespace
