// Unit classes: the unit a unit set shows an attribute's values in.
#include <tuple>
#include "fixture.h"
#include "viewsfixture.h"

namespace objectdb::test {
namespace {

// The attribute's own unit text is empty here, so the unit has to come from the unit class. Set
// names match regardless of case, and both an unlisted name such as Other and an empty one fall
// back to "m" with S_OK, not an error.
TEST_F(ViewsTest, UnitClassGivesTheUnitOfAUnitSet)
{
    ComPtr<LMAttributeDefinition> property;
    ASSERT_EQ(Attr(item.Get(), u"Size")->GetPropertyObject(&property), S_OK);
    CComBSTR own;
    property->GetUnitText(&own);
    EXPECT_EQ(Text(own), "");
    ComPtr<LMUnitClass> unit;
    ASSERT_EQ(property->GetUnitClass(&unit), S_OK);
    // Only the first element spells out std::pair; the list's element type is deduced from it and
    // the braced ones convert to it.
    for (auto [set, expected] : {std::pair{u"Imperial", "in"}, {u"IMPERIAL", "in"}, {u"Other", "m"}, {u"", "m"}}) {
        CComBSTR text;
        EXPECT_EQ(unit->GetUnit(CComVariant(set), &text), S_OK);
        EXPECT_EQ(Text(text), expected) << ToUtf8(set);
    }
    // An attribute without a unit class still has a property object; the lack is told by S_FALSE,
    // which a plain SUCCEEDED check would not notice.
    Attr(item.Get(), u"Tag")->GetPropertyObject(&property);
    EXPECT_EQ(property->GetUnitClass(&unit), S_FALSE);
}


// ---- The repository's unit table: conversions with offsets, units outside a family

class UnitTableTest : public DatabaseTest {
protected:
    // The connection is created on the first call and reused after it, so every attribute a test
    // asks for belongs to the same object and a later write to the same attribute and case
    // replaces the earlier one.
    ComPtr<LMAttribute> Stream(const char16_t* name, LONG caseId = 1)
    {
        if (!connection) connection = build.Create(u"Connection");
        return Attr(connection, name, CComVariant(caseId));
    }
    // Zero until Stream creates the object; a test that uses the id directly must call Stream
    // first.
    ObjectId connection = 0;
};

TEST_F(UnitTableTest, ValuesConvertBetweenTheStoredUnitAndEachUnitOfTheFamily)
{
    // The stored and shown columns are tied by scale and offset: 25 degC is 25 + 273.15 = 298.15
    // K, 77 degF is (77 - 32) / 1.8 + 273.15 = 298.15 K, and 45000 kg/h is 45000 / 3600 = 12.5
    // kg/s.
    struct Row {
        const char16_t* attribute;
        double stored;
        const char16_t* unit;
        double shown;
    } rows[] = {
        {u"Temperature", 298.15, u"K", 298.15},   {u"Temperature", 298.15, u"degC", 25},
        {u"Temperature", 298.15, u"DEGF", 77},    {u"Temperature", 303.15, u"degF", 86},
        {u"Pressure", 250000, u"kPa", 250},       {u"Pressure", 250000, u"bar", 2.5},
        {u"Pressure", 250000, u"Pa", 250000},     {u"MassFlow", 12.5, u"kg/h", 45000},
        {u"MassFlow", 12.5, u"kg/s", 12.5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ToUtf8(r.unit));
        auto a = Stream(r.attribute);
        // Written in the unit, kept in the stored unit; read back in it.
        ASSERT_EQ(a->PutValue(CComVariant(), CComVariant(r.unit), CComVariant(r.shown)), S_OK);
        // Read through the fixture without a unit, so this sees the stored number and would catch
        // a pair of wrong conversions that cancel each other out.
        EXPECT_DOUBLE_EQ(Value(a.Get()).dblVal, r.stored);
        CComVariant shown;
        ASSERT_EQ(a->GetValue(CComVariant(), CComVariant(r.unit), &shown), S_OK);
        // A read in a unit gives a number, not a formatted text, even where the unit is the stored
        // one.
        EXPECT_EQ(shown.vt, VT_R8);
        EXPECT_DOUBLE_EQ(shown.dblVal, r.shown);
    }
}

TEST_F(UnitTableTest, AUnitOutsideTheAttributesFamilyIsRefusedAndNothingIsStored)
{
    auto temperature = Stream(u"Temperature");
    // With no unit given the number is taken as already in the stored unit, so 300.0 is kept as it
    // is.
    ASSERT_EQ(temperature->PutValue(CComVariant(), CComVariant(), CComVariant(300.0)), S_OK);
    // Two units of other quantities, and a word that is not among the family's spellings. On this
    // attribute such a word is refused, while Phase below accepts Upper.
    for (const char16_t* unit : {u"kPa", u"mm", u"Celsius"}) {
        SCOPED_TRACE(ToUtf8(unit));
        EXPECT_EQ(temperature->PutValue(CComVariant(), CComVariant(unit), CComVariant(25.0)), E_INVALIDARG);
        // Checked after each refused write, so a value stored before the unit was rejected would
        // show up as 25 or a conversion of it.
        EXPECT_DOUBLE_EQ(Value(temperature.Get()).dblVal, 300.0);
        CComVariant shown;
        EXPECT_EQ(temperature->GetValue(CComVariant(), CComVariant(unit), &shown), E_INVALIDARG);
        EXPECT_EQ(shown.vt, VT_EMPTY);
    }
    // A unit on a value without units is refused too; a text that names no unit is a format.
    auto phase = Stream(u"Phase");
    EXPECT_EQ(phase->PutValue(CComVariant(), CComVariant(u"degC"), CComVariant(u"Liquid")), E_INVALIDARG);
    EXPECT_EQ(phase->PutValue(CComVariant(), CComVariant(u"Upper"), CComVariant(u"Liquid")), S_OK);
}

TEST_F(UnitTableTest, AFamilyListsItsUnitsStoredFirstAndSpellsThemItsOwnWay)
{
    ComPtr<LMUnitClass> family;
    // The family is found although its name is given in lower case.
    ASSERT_EQ(db->ClassLibraryObject()->GetUnitClass(CComBSTR(u"temperature"), &family), S_OK);
    SAFEARRAY* units = nullptr;
    ASSERT_EQ(family->GetUnits(&units), S_OK);
    std::vector<std::string> texts;
    for (LONG i = 0; i < 3; ++i) {
        CComBSTR text;
        // SafeArrayGetElement hands out a copy of the string, which the CComBSTR frees; the array
        // keeps its own until it is destroyed below.
        SafeArrayGetElement(units, &i, &text);
        texts.push_back(ToUtf8(text.View()));
    }
    SafeArrayDestroy(units);
    EXPECT_EQ(texts, (std::vector<std::string>{"K", "degC", "degF"}));
    for (auto [given, expected] : {std::pair{u"DEGC", "degC"}, {u"k", "K"}}) {
        CComBSTR shown;
        EXPECT_EQ(family->GetDisplayForm(CComBSTR(given), &shown), S_OK);
        EXPECT_EQ(ToUtf8(shown.View()), expected);
    }
    // A unit of another family gives S_FALSE and leaves the string null, so a caller must test for
    // S_OK before using the text.
    CComBSTR none;
    EXPECT_EQ(family->GetDisplayForm(CComBSTR(u"kPa"), &none), S_FALSE);
    EXPECT_EQ(none.m_str, nullptr);
    ComPtr<LMUnitClass> unknown;
    EXPECT_EQ(db->ClassLibraryObject()->GetUnitClass(CComBSTR(u"Colour"), &unknown), S_FALSE);
}

TEST_F(UnitTableTest, ALengthTakesTheSpellingsDocumentsWriteButListsEachUnitOnce)
{
    ObjectId nozzle = build.Create(u"Nozzle");
    auto size = Attr(nozzle, u"NominalSize");
    for (auto [unit, value, stored] : {std::tuple{u"Millimetre", u"100", 0.1}, {u"millimeter", u"250", 0.25},
                                       {u"Inch", u"4", 0.1016}, {u"METRE", u"2", 2.0}}) {
        // The number arrives as text and is still converted: 100 millimetres become 100 * 0.001 =
        // 0.1 and 4 inches 4 * 0.0254 = 0.1016, both in metres.
        ASSERT_EQ(size->PutValue(CComVariant(LONG{0}), CComVariant(unit), CComVariant(value)), S_OK) << ToUtf8(unit);
        EXPECT_DOUBLE_EQ(Value(size.Get()).dblVal, stored) << ToUtf8(unit);
    }
    ComPtr<LMUnitClass> length;
    ASSERT_EQ(db->ClassLibraryObject()->GetUnitClass(CComBSTR(u"Length"), &length), S_OK);
    CComBSTR shown;
    EXPECT_EQ(length->GetDisplayForm(CComBSTR(u"MILLIMETRE"), &shown), S_OK);
    EXPECT_EQ(Text(shown), "mm");
    SAFEARRAY* units = nullptr;
    ASSERT_EQ(length->GetUnits(&units), S_OK);
    // Starting at -1 makes a failed bound query count as zero units and fail the comparison. The
    // array is zero-based, so six units give an upper bound of 5.
    LONG last = -1;
    SafeArrayGetUBound(units, 1, &last);
    SafeArrayDestroy(units);
    EXPECT_EQ(last + 1, 6) << "m, mm, in, cm, km, ft: the spellings are not listed";
}

TEST_F(UnitTableTest, AValueIsEditableWhenItsObjectIsOrItsSlotSaysSo)
{
    auto phase = Stream(u"Phase");
    VARIANT_BOOL editable = VARIANT_FALSE;
    ASSERT_EQ(phase->IsValueEditable(CComVariant(), &editable), S_OK);
    EXPECT_EQ(editable, VARIANT_TRUE);
    // Changed directly on the record, so only the object's own flag differs between the two reads.
    store().Find(connection)->editable = false;
    ASSERT_EQ(phase->IsValueEditable(CComVariant(), &editable), S_OK);
    EXPECT_EQ(editable, VARIANT_FALSE);
    // The object stays not editable from here on; the flag on the slot alone turns the answer back
    // to true.
    ASSERT_EQ(phase->PutFlags(CComVariant(), LM_SLOT_EDITABLE, LM_SLOT_EDITABLE), S_OK);
    ASSERT_EQ(phase->IsValueEditable(CComVariant(), &editable), S_OK);
    EXPECT_EQ(editable, VARIANT_TRUE);
}

// A case falls back to the base value by value, not as a whole list. Case 2 gets only value 3, yet
// it counts three values: 1 and 2 are read from the base, and 3 is its own.
TEST_F(DatabaseTest, OneValueWrittenForACaseKeepsTheOtherBaseValuesVisible)
{
    auto base = Attr(d.label, u"Fields"); // Case="copy"
    for (LONG i = 1; i <= 3; ++i)
        ASSERT_EQ(base->PutValue(CComVariant(i), CComVariant(), CComVariant(i == 2 ? u"<String/>" : u"<Real/>")), S_OK);
    auto caseTwo = Attr(d.label, u"Fields", CComVariant(2));
    ASSERT_EQ(caseTwo->PutValue(CComVariant(3), CComVariant(), CComVariant(u"<Real Value=\"1\"/>")), S_OK);
    EXPECT_EQ(Count(caseTwo.Get()), 3);
    EXPECT_EQ(CComBSTR(Value(caseTwo.Get(), 1).bstrVal), u"<Real/>");
    EXPECT_EQ(CComBSTR(Value(caseTwo.Get(), 2).bstrVal), u"<String/>");
    EXPECT_EQ(CComBSTR(Value(caseTwo.Get(), 3).bstrVal), u"<Real Value=\"1\"/>");
    // The base values stay as they were.
    EXPECT_EQ(CComBSTR(Value(base.Get(), 3).bstrVal), u"<Real/>");
}

} // namespace
} // namespace objectdb::test
