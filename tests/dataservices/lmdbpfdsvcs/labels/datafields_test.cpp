// Label fields: the Field and UnitsField elements a label carries (the model's values in the
// label's units, states, options, issued values), and a client's field and unit edits.
#include <string>

#include "labels/labelsfixture.h"

namespace {

// The stored values stay the same while the units change: 298.15 K is 25 degC and 77 degF, and 250
// kPa is 2.5 bar or 250000 Pa. Mass flow gets no unit of its own from the row and follows the unit
// set, so 12.5 under SI becomes 45000 under Metric, a factor of 3600.
TEST_F(FieldsTest, ALabelShowsThePlantsValuesInItsUnits)
{
    struct Row {
        const char16_t* unitSet;
        const char16_t* temperatureUnit;
        const char16_t* pressureUnit;
        const char16_t* values[3]; // temperature, pressure, mass flow
    } rows[] = {
        {u"SI", u"K", u"kPa", {u"298.15", u"250", u"12.5"}},
        {u"Metric", u"degC", u"bar", {u"25", u"2.5", u"45000"}},
        {u"Imperial", u"degF", u"Pa", {u"77", u"250000", u"99208.01798319491"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.unitSet));
        SetUnits(row.unitSet, row.temperatureUnit, row.pressureUnit);
        WriteLabel();
        ASSERT_EQ(hr, S_OK) << ToUtf8(description);
        EXPECT_EQ(FieldValue(1), u"S-1");
        // Field 1 is the text S-1, which no unit affects, so the three numeric values start at
        // field 2.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(FieldValue(i + 2), row.values[i]);
        EXPECT_EQ(Written(u"/Label/UnitsField[1]/@Value"), row.temperatureUnit);
    }
}

TEST_F(FieldsTest, EachFieldCarriesItsDefinitionsStateAndOptionsAndEachUnitsFieldItsUnits)
{
    WriteLabel();
    ASSERT_EQ(hr, S_OK) << ToUtf8(description);
    EXPECT_EQ(WrittenShape(u"/Label/Field[5]"),
              u"Field(DataType=String Id=5 ReadOnly=False Forced=False Options=True Locked=False Secure=False "
              u"Hold=False Derived=False Value=Liquid){Option{'Liquid'} Option{'Vapour'}}");
    // A field without a type keeps its place, empty.
    EXPECT_EQ(WrittenShape(u"/Label/Field[6]"), u"Field");
    EXPECT_EQ(WrittenShape(u"/Label/Field[7]"), u"<none>");
    // XPath positions count from 1 but the Id counts from 0, so UnitsField[1] carries Id 0. Edits
    // address a units field by that zero-based number.
    EXPECT_EQ(WrittenShape(u"/Label/UnitsField[1]"), u"UnitsField(Id=0 Value=K){Option{'K'} Option{'degC'} Option{'degF'}}");
    EXPECT_EQ(Written(u"/Label/UnitsField[2]/@Value"), u"kPa");

    // A unit stored in other letters shows in the family's spelling; an empty one as the stored unit.
    SetUnits(u"SI", u"DEGC", u"");
    WriteLabel();
    EXPECT_EQ(Written(u"/Label/UnitsField[1]/@Value"), u"degC");
    EXPECT_EQ(Written(u"/Label/UnitsField[2]/@Value"), u"Pa");
    EXPECT_EQ(FieldValue(2), u"25");
}

TEST_F(FieldsTest, AFieldShowsTheValueOfItsLabelsCaseAndNoneWhereTheCaseHasNone)
{
    // Only Temperature gets a value for case 2, and the label is then moved to that case. Pressure
    // and mass flow have values in case 1 alone, and must show none instead of falling back to
    // them.
    Build().Set(connection, u"Temperature", CComVariant(303.15), 0, 2).Set(definition, u"Cases", CComVariant(LONG(2)), 1);
    WriteLabel();
    ASSERT_EQ(hr, S_OK) << ToUtf8(description);
    EXPECT_EQ(FieldValue(2), u"303.15");
    EXPECT_EQ(FieldValue(3), u"<none>");
    EXPECT_EQ(FieldValue(4), u"<none>");
}

TEST_F(FieldsTest, TheIssuedCopysValueIsShownBesideTheCurrentOne)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId issuedFrame = build.Create(u"Schematic");
    build.SetObject(diagram, u"IssuedSchematic", issuedFrame);
    objectdb::ObjectId copy = build.CreateIn(issuedFrame, u"DrawnElements", u"LabelSymbol");
    // PreviousId ties the issued copy to the live label, which is how the issued values can be
    // matched to this label's fields.
    build.Set(copy, u"PreviousId", CComVariant(static_cast<LONG>(label)));
    objectdb::ObjectId issuedDefinition = Definition(u"Stream", static_cast<LONG>(diagram));
    // The issued text is stored at position 2 and describes field 2 only, so field 1 gets no
    // IssuedValue at all.
    build.Set(issuedDefinition, u"Fields", CComVariant(u"<Real FieldId=\"2\" Value=\"300\" Prefix=\"T \"/>"), 2)
        .Add(copy, u"Labels", issuedDefinition);
    WriteLabel();
    ASSERT_EQ(hr, S_OK) << ToUtf8(description);
    EXPECT_EQ(Written(u"/Label/Field[2]/@IssuedValue"), u"300");
    EXPECT_EQ(Written(u"/Label/Field[2]/@IssuedPrefix"), u"T ");
    EXPECT_EQ(Written(u"/Label/Field[1]/@IssuedValue"), u"<none>");
}

TEST_F(FieldsTest, AStoredFieldTextThatIsNotXmlFailsItsLabel)
{
    Build().Set(definition, u"Fields", CComVariant(u"25 degC"), 2);
    WriteLabel();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(description, u"");
}

TEST_F(FieldsTest, TheSubmittedTextCarriesTheCurrentValueWithoutTheDefinitionsFlags)
{
    CComBSTR text;
    host->Run([&] {
        DataFields builder;
        builder.m_pService = main.Get();
        // The input element is bare, so FieldId and the value Liquid in the result are filled in
        // by the call. Flags such as ReadOnly and Options, which the written label shows for field
        // 5, must not appear in it.
        return builder.MakeSubmittedLabelFieldXML(Obj(definition), StreamNode(), 5, CComBSTR(u"<String/>"), &text);
    });
    EXPECT_EQ(ToUtf8(text.View()), R"(<String FieldId="5" Alignment="0" State="0" Value="Liquid"/>)");
}

class FieldEditTest : public FieldsTest {
protected:
    HRESULT SetField(const std::u16string& xml, LONG fieldId)
    {
        return host->Run([&] {
            DataFields builder;
            builder.m_pService = main.Get();
            HRESULT result = builder.SetLabelDataField(ClientElement(xml), Obj(definition), StreamNode(), fieldId);
            // The message is taken from the thread inside the host call, and only on failure.
            // After a successful edit, description still holds whatever it held before, so a test
            // that makes several edits has to clear it.
            if (FAILED(result)) description = TakeThreadDescription();
            return result;
        }).hr;
    }
    HRESULT SetUnit(const std::u16string& xml, LONG index, bool& changed)
    {
        return host->Run([&] {
            DataFields builder;
            builder.m_pService = main.Get();
            HRESULT result = builder.SetLabelUnitField(ClientElement(xml), Obj(definition), StreamNode(), index, &changed);
            if (FAILED(result)) description = TakeThreadDescription();
            return result;
        }).hr;
    }
    // Reads the connection directly and not through the label, so the result is in the stored unit
    // whatever unit the label shows.
    double Stored(const OLECHAR* attribute, LONG caseId = 1)
    {
        return GetRealAttribute(Obj(connection), attribute, caseId);
    }
};

TEST_F(FieldEditTest, AnEditStoresTheValueInTheFieldsUnitWithItsStateAndFormat)
{
    SetUnits(u"Imperial", u"degF", u"kPa");
    objectdb::ObjectId hold = Build().Create(u"Hold");
    Build().SetText(hold, u"CreatedReason", u"Vendor data");
    ASSERT_EQ(SetField(u"<Field Value=\"86\" Format=\"0.0\" Locked=\"True\" Hold=\"True\" HoldId=\"" + ToU16(hold) +
                           u"\" ValuePrefix=\"T=\"/>",
                       2),
              S_OK)
        << ToUtf8(description);
    // 86 degF is (86 - 32) * 5 / 9 = 30 degC, which is stored as 303.15 K. The tolerance allows
    // for rounding in the conversion.
    EXPECT_NEAR(Stored(u"Temperature"), 303.15, 1e-9);
    // The label keeps the format in its field data, never the value.
    ComPtr<LMAttribute> fields;
    GetAttributeObject(Obj(definition), u"Fields", main->m_currentCase, fields);
    EXPECT_EQ(GetAttributeXMLTextAtBSTR(fields, 2), u"<Real FieldId=\"2\" Format=\"0.0\"/>");

    WriteLabel();
    ASSERT_EQ(hr, S_OK) << ToUtf8(description);
    // Converting back gives 86 again. The hold's CreatedReason appears as HoldReason, and the
    // format is written beside the value without being applied to it.
    EXPECT_EQ(WrittenShape(u"/Label/Field[2]"),
              u"Field(DataType=Real Id=2 ReadOnly=False Forced=False Options=False Locked=True Secure=False "
              u"Hold=True HoldReason=Vendor data Derived=False ValuePrefix=T= Format=0.0 Value=86)");

    // Without Hold, Locked and ValuePrefix the edit releases, unlocks and clears them.
    ASSERT_EQ(SetField(u"<Field Value=\"90\"/>", 2), S_OK) << ToUtf8(description);
    WriteLabel();
    EXPECT_EQ(WrittenShape(u"/Label/Field[2]"),
              u"Field(DataType=Real Id=2 ReadOnly=False Forced=False Options=False Locked=False Secure=False "
              u"Hold=False Derived=False Value=90)");
}

TEST_F(FieldEditTest, ABadEditFailsWithAClearMessageAndKeepsTheValue)
{
    struct Row {
        const char16_t* temperatureUnit; // the label's unit of units field 0
        const char16_t* xml;
        HRESULT hr;
        const char16_t* message; // a part of the description
    } rows[] = {
        {u"K", u"<Field Value=\"1\" Hold=\"True\"/>", E_FAIL, u"No Hold Object specfied"},
        {u"K", u"<Field Value=\"1\" Hold=\"True\" HoldId=\"x\"/>", E_FAIL, u"No Hold Object specfied"},
        // A unit of another family would store the number as given, in no unit at all.
        {u"kPa", u"<Field Value=\"1\"/>", E_INVALIDARG, u"kPa"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.xml));
        SetUnits(u"SI", row.temperatureUnit, u"kPa");
        // SetField leaves description untouched on success, so without this an earlier row's
        // message could be mistaken for this one's.
        description.clear();
        EXPECT_EQ(SetField(row.xml, 2), row.hr);
        EXPECT_NE(description.find(row.message), std::u16string::npos) << ToUtf8(description);
        // The comparison allows no conversion tolerance because a refused edit must not have
        // written at all. The rows share one connection, so a value stored by mistake would also
        // show in the rows after it.
        EXPECT_DOUBLE_EQ(Stored(u"Temperature"), 298.15);
    }
}

TEST_F(FieldEditTest, AUnitEditStoresTheFamilysSpellingAndRefusesAUnitTheFieldDoesNotKnow)
{
    bool changed = false;
    ASSERT_EQ(SetUnit(u"<UnitsField Value=\"degc\"/>", 0, changed), S_OK);
    EXPECT_TRUE(changed);
    // Units field 0 keeps its unit at position 1 of Units. The text stored is the family's "degC",
    // not the "degc" that was submitted.
    EXPECT_EQ(Text(definition, u"Units", 1), u"degC");

    changed = false;
    // Letter case does not count as a difference, so naming the unit already stored succeeds and
    // reports no change.
    EXPECT_EQ(SetUnit(u"<UnitsField Value=\"DEGC\"/>", 0, changed), S_OK);
    EXPECT_FALSE(changed);

    // bar is a real unit, but of pressure, while units field 0 belongs to temperature. The refusal
    // must name the unit, keep degC and leave the changed flag false.
    EXPECT_EQ(SetUnit(u"<UnitsField Value=\"bar\"/>", 0, changed), E_INVALIDARG);
    EXPECT_NE(description.find(u"bar"), std::u16string::npos);
    EXPECT_EQ(Text(definition, u"Units", 1), u"degC");
    EXPECT_FALSE(changed);
}

} // namespace
