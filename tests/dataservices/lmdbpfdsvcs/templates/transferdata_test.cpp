// Data transfer through class views: field pairs of small transfer templates copied from one
// unit into another, through values, relations and their positions; the automation method's
// arguments, and the method called by name on the sample plant with the sample's templates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sampleplant.h"
#include "templates/templatesfixture.h"
#include "templates/transferdata.h"

namespace {

using objectdb::ObjectId;

/// Units with texts, nozzles seen through two views and a partner; drawings and sheets that
/// lead back to each other.
constexpr char kTransferLibrary[] = R"(<ClassLibrary>
  <Class Name="Nozzle"><Attribute Name="Mark" Type="text"/><Attribute Name="Size" Type="real"/></Class>
  <Class Name="Unit">
    <Attribute Name="Tag" Type="text"/>
    <Attribute Name="Notes" Type="text" Many="true"/>
    <Attribute Name="Nozzles" Type="object" Many="true" Class="Nozzle"/>
    <Attribute Name="Spares" Type="object" Many="true" Class="Nozzle"/>
    <Attribute Name="Partner" Type="object" Class="Unit"/>
    <Attribute Name="Other" Type="object" Class="Unit"/>
  </Class>
  <Class Name="Drawing">
    <Attribute Name="Title" Type="text"/>
    <Attribute Name="CurrentSchematic" Type="object" Class="Sheet"/>
  </Class>
  <Class Name="Sheet">
    <Attribute Name="Title" Type="text"/>
    <Attribute Name="Documents" Type="object" Many="true" Class="Drawing"/>
  </Class>
  <View Name="MarkData" Class="Nozzle"><ViewAttribute Name="Mark"/></View>
  <View Name="SizeData" Class="Nozzle"><ViewAttribute Name="Mark"/><ViewAttribute Name="Size"/></View>
  <View Name="UnitData" Class="Unit">
    <ViewAttribute Name="Tag"/>
    <ViewAttribute Name="Notes"/>
    <ViewAttribute Name="Nozzles" View="MarkData"/>
    <ViewAttribute Name="Spares" View="SizeData"/>
    <ViewAttribute Name="Partner"/>
    <ViewAttribute Name="Other"/>
  </View>
</ClassLibrary>)";

/// A transfer field: the attribute, the route's first step ("View=..." or "Class=...") and the
/// name of a second step, when there is one; an empty first step gives a field without a route.
struct Field {
    // Spliced into the XML unescaped, so it must hold no quotes or markup characters.
    const char* attribute;
    // A whole XML attribute with its own quotes, such as View="UnitData", since it is pasted as it
    // stands into the step's tag.
    const char* step;
    const char* next = "";
};

// Writes a one-page template whose fields keep the order given, which matters because the transfer
// takes them in twos: source, then destination. {"Tag", View="UnitData", "Partner"} becomes a
// Field for Tag whose Route has step S with that View, then a step named Partner. The Id is T for
// every template; the tests ask for a template by the file name given to WriteTemplate.
std::string TemplateText(const std::vector<Field>& fields)
{
    std::string text = R"(<Template Id="T"><Page Id="P">)";
    for (const Field& f : fields) {
        text += std::string("<Field Attribute=\"") + f.attribute + "\">";
        // Tests the first character, not the pointer: an empty step leaves out the whole Route
        // element, and a next given with it is then ignored.
        if (*f.step) {
            text += std::string("<Route><Step Name=\"S\" ") + f.step + "/>";
            if (*f.next) text += std::string("<Step Name=\"") + f.next + "\"/>";
            text += "</Route>";
        }
        text += "</Field>";
    }
    return text + "</Page></Template>";
}

// Each test gets a scratch template folder and a host over the transfer library. Templates may be
// written after SetUp, as the tests do, since the host is given the folder and not its contents.
class TransferDataTest : public TemplateStoreTest {
protected:
    // Also called by ServeWithTemplates, so the host that NewHost makes serves this library too.
    std::unique_ptr<objectdb::Database> MakeDatabase() override { return MakeTestDatabase(kTransferLibrary); }
    void SetUp() override
    {
        // The base must run first: it sets and creates the folder that NewHost hands to the new
        // host.
        TemplateStoreTest::SetUp();
        NewHost();
    }
    // A null mark leaves Mark unset, which is not the same as an empty text: the tests use it to
    // show that an unset source value overwrites nothing.
    ObjectId Nozzle(const char16_t* mark)
    {
        ObjectId nozzle = Build().Create(u"Nozzle");
        if (mark) Build().SetText(nozzle, u"Mark", mark);
        return nozzle;
    }
    /// The method as a script calls it, in a host call; answers its HRESULT.
    HRESULT Transfer(const char16_t* templateName, const VARIANT& to, const VARIANT& from)
    {
        // Stays a failure if the host never runs the callback, so a test cannot pass without the
        // method having been called.
        HRESULT hr = E_UNEXPECTED;
        host->Run([&] {
            hr = main->TransferDataOnTemplate(CComBSTR(templateName), to, from);
            // Taken inside the callback, right after the failing call. A success leaves raisedDesc
            // alone, so it may still hold the text of an earlier failure.
            if (FAILED(hr)) raisedDesc = FirstDesc(TakeThreadDescription());
            // The host call itself is answered with success even when the method fails; the
            // method's own result leaves through hr.
            return S_OK;
        });
        return hr;
    }
    /// Puts a nozzle at a position of the unit's Nozzles, leaving the positions before it as they are.
    void PutObjectAt(ObjectId unit, LONG index, ObjectId nozzle)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(unit), u"Nozzles", LM_CASE_BASE, attribute);
        // The cast selects the variant's IDispatch constructor. A failed assertion returns from
        // this helper only, and the calling test goes on.
        ASSERT_EQ(attribute->PutValue(CComVariant(index), CComVariant(), CComVariant(static_cast<IDispatch*>(Obj(nozzle).Get()))), S_OK);
    }
    // Joins the values from position 1 up with commas, so a, b and c give "a,b,c", and an
    // attribute without values gives an empty text.
    std::u16string Texts(ObjectId id, const OLECHAR* name)
    {
        std::u16string joined;
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), name, LM_CASE_BASE, attribute);
        for (LONG i = 1; i <= GetAttributeValueCount(attribute); ++i)
            joined += (i > 1 ? u"," : u"") + std::u16string(GetAttributeXMLTextAtBSTR(attribute, i).View());
        return joined;
    }
};

// Each row runs one template over fresh units, so no row sees what another copied. The
// destination's nozzles, spare and partner are read back by the ids they had before the transfer,
// which shows that values are written into the objects already there and not into replacements.
TEST_F(TransferDataTest, FieldPairsCopyValuesAndRelatedObjectsByPosition)
{
    // Used in pairs below: {tag, tag} copies Tag to Tag, while {tag, tag, notes} leaves Notes
    // without a destination and so at "x". A pair that cannot be resolved copies nothing but still
    // uses up both its fields, so the {notes, notes} after it gives "a,b,c".
    const Field tag{"Tag", R"(View="UnitData")"}, notes{"Notes", R"(View="UnitData")"};
    // Nozzles and Spares hold the same class but show it through different views, MarkData and
    // SizeData. Nothing is copied between them, although both views have Mark.
    const Field nozzles{"Nozzles", R"(View="UnitData")"}, spares{"Spares", R"(View="UnitData")"};
    const struct Row {
        const char* name;
        std::vector<Field> fields;
        std::u16string expected; ///< tag | notes | marks of nozzles, spare, partner tag
    } rows[] = {
        {"a value", {tag, tag}, u"S-1|x|keep1,keep2,spare|P"},
        {"a class's own view", {{"Tag", R"(Class="Unit")"}, {"Tag", R"(Class="Unit")"}}, u"S-1|x|keep1,keep2,spare|P"},
        {"values 2 to c", {notes, notes}, u"E-1|a,b,c|keep1,keep2,spare|P"},
        {"an odd last field", {tag, tag, notes}, u"S-1|x|keep1,keep2,spare|P"},
        {"a source of no attribute", {{"NoSuch", R"(View="UnitData")"}, tag, notes, notes}, u"E-1|a,b,c|keep1,keep2,spare|P"},
        {"a field without a route", {{"Tag", ""}, tag, notes, notes}, u"E-1|a,b,c|keep1,keep2,spare|P"},
        {"a view that is not there", {{"Tag", R"(View="NoSuchView")"}, tag}, u"E-1|x|keep1,keep2,spare|P"},
        {"relations of one view, unset values kept", {nozzles, nozzles}, u"E-1|x|A,keep2,spare|P"},
        {"relations of two views", {nozzles, spares}, u"E-1|x|keep1,keep2,spare|P"},
        {"the source into the destination's related object", {tag, {"Partner", R"(View="UnitData")"}}, u"E-1|x|keep1,keep2,spare|S-1"},
        {"a destination relation without objects", {tag, {"Other", R"(View="UnitData")"}}, u"E-1|x|keep1,keep2,spare|P"},
        {"a route through a relation", {tag, {"Tag", R"(View="UnitData")", "Partner"}}, u"E-1|x|keep1,keep2,spare|S-1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name doubles as the template's file name and is asked for again in the
        // Transfer call.
        WriteTemplate(row.name, TemplateText(row.fields));
        objectdb::Builder build = Build();
        const ObjectId source = build.Create(u"Unit"), expansion = build.Create(u"Unit"), partner = build.Create(u"Unit");
        build.SetText(source, u"Tag", u"S-1").SetText(expansion, u"Tag", u"E-1").SetText(partner, u"Tag", u"P");
        build.Set(source, u"Notes", CComVariant(u"a"), 1).Set(source, u"Notes", CComVariant(u"b"), 2);
        build.Set(source, u"Notes", CComVariant(u"c"), 3);
        build.Set(expansion, u"Notes", CComVariant(u"x"));
        // The second nozzle has no mark. With {nozzles, nozzles} the first pair turns keep1 into
        // A, and the second leaves keep2 as it was.
        build.Add(source, u"Nozzles", Nozzle(u"A")).Add(source, u"Nozzles", Nozzle(nullptr));
        const ObjectId d1 = Nozzle(u"keep1"), d2 = Nozzle(u"keep2"), spare = Nozzle(u"spare");
        build.Add(expansion, u"Nozzles", d1).Add(expansion, u"Nozzles", d2).Add(expansion, u"Spares", spare);
        build.SetObject(expansion, u"Partner", partner);
        // Widens character by character, which is right only while the row names are plain ASCII.
        const std::u16string name(row.name, row.name + std::char_traits<char>::length(row.name));
        // The destination comes before the source, as in every Transfer call.
        ASSERT_EQ(Transfer(name.c_str(), CComVariant(LONG(expansion)), CComVariant(LONG(source))), S_OK) << ToUtf8(raisedDesc);
        EXPECT_EQ(Texts(expansion, u"Tag") + u"|" + Texts(expansion, u"Notes") + u"|" + Texts(d1, u"Mark") + u"," +
                      Texts(d2, u"Mark") + u"," + Texts(spare, u"Mark") + u"|" + Texts(partner, u"Tag"),
                  row.expected);
    }
}

// Objects are paired by position, not by their rank among those present. If holes were skipped, a
// missing destination at 1 would pair A with keep2 and give "-,A", and a missing source at 1 would
// pair B with keep1 and give "B,keep2".
TEST_F(TransferDataTest, PartnersStayAtTheirPositionsPastAMissingObject)
{
    const Field nozzles{"Nozzles", R"(View="UnitData")"};
    WriteTemplate("N", TemplateText({nozzles, nozzles}));
    const struct Row {
        const char* name;
        bool sourceHole, destinationHole;
        std::u16string expected; ///< the destination's marks by position
    } rows[] = {
        {"a missing destination object", false, true, u"-,B"},
        {"a missing source object", true, false, u"keep1,B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        objectdb::Builder build = Build();
        const ObjectId source = build.Create(u"Unit"), expansion = build.Create(u"Unit");
        const ObjectId a = Nozzle(u"A"), b = Nozzle(u"B"), d1 = Nozzle(u"keep1"), d2 = Nozzle(u"keep2");
        // A hole at position 1: the object is put at position 2 only.
        if (!row.sourceHole) PutObjectAt(source, 1, a);
        PutObjectAt(source, 2, b);
        if (!row.destinationHole) PutObjectAt(expansion, 1, d1);
        PutObjectAt(expansion, 2, d2);
        ASSERT_EQ(Transfer(u"N", CComVariant(LONG(expansion)), CComVariant(LONG(source))), S_OK) << ToUtf8(raisedDesc);
        // With a destination hole d1 belongs to no unit, so a dash stands for its position.
        EXPECT_EQ((row.destinationHole ? u"-" : Texts(d1, u"Mark")) + u"," + Texts(d2, u"Mark"), row.expected);
    }
}

// The template names only CurrentSchematic, so both titles must arrive through relations: drawing
// to sheet, then by the sheet's Documents back to the drawings. From there CurrentSchematic leads
// to the same two sheets again, and the walk ends only because that pair was already copied.
TEST_F(TransferDataTest, RelationsLeadingBackEndAtThePairsAlreadyCopied)
{
    WriteTemplate("Cycle", TemplateText({{"CurrentSchematic", R"(Class="Drawing")"}, {"CurrentSchematic", R"(Class="Drawing")"}}));
    objectdb::Builder build = Build();
    // Index 0 is the source pair and index 1 the destination pair, which starts without titles.
    ObjectId drawings[2], sheets[2];
    for (int i = 0; i < 2; ++i) {
        drawings[i] = build.Create(u"Drawing");
        sheets[i] = build.Create(u"Sheet");
        build.SetObject(drawings[i], u"CurrentSchematic", sheets[i]).Add(sheets[i], u"Documents", drawings[i]);
    }
    build.SetText(drawings[0], u"Title", u"PFD-1").SetText(sheets[0], u"Title", u"Sheet 1");
    ASSERT_EQ(Transfer(u"Cycle", CComVariant(LONG(drawings[1])), CComVariant(LONG(drawings[0]))), S_OK) << ToUtf8(raisedDesc);
    EXPECT_EQ(Texts(sheets[1], u"Title"), u"Sheet 1");
    EXPECT_EQ(Texts(drawings[1], u"Title"), u"PFD-1") << "reached back through the sheet's documents";
}

// An id the store does not know is an error, whereas the id of a gone object succeeds and copies
// nothing. The expansion's Tag starts unset, so a stray copy would show as S-1.
TEST_F(TransferDataTest, ArgumentsAndTemplatesTheMethodRefuses)
{
    WriteTemplate("Tags", TemplateText({{"Tag", R"(View="UnitData")"}, {"Tag", R"(View="UnitData")"}}));
    WriteTemplate("Broken", "<Template");
    objectdb::Builder build = Build();
    const ObjectId source = build.Create(u"Unit"), expansion = build.Create(u"Unit"), gone = build.Create(u"Unit");
    build.SetText(source, u"Tag", u"S-1");
    host->Store().MarkGone(gone); // the store answers its id with no object
    const LONG unknown = 999999;
    const struct Row {
        const char16_t* templateName;
        CComVariant to, from;
        // The large literals in the rows are unsigned, hence their cast to the signed HRESULT for
        // the comparison.
        HRESULT hr;
    } rows[] = {
        {u"Tags", CComVariant(u"abc"), CComVariant(LONG(source)), DISP_E_TYPEMISMATCH},
        {u"Tags", CComVariant(LONG(expansion)), CComVariant(u"abc"), DISP_E_TYPEMISMATCH},
        {u"Tags", CComVariant(unknown), CComVariant(LONG(source)), HRESULT(0x8004B001)},
        {u"Tags", CComVariant(LONG(expansion)), CComVariant(unknown), HRESULT(0x8004B001)},
        {u"Tags", CComVariant(LONG(gone)), CComVariant(LONG(source)), S_OK},
        {u"Tags", CComVariant(LONG(expansion)), CComVariant(LONG(gone)), S_OK},
        {u"NoSuch", CComVariant(LONG(expansion)), CComVariant(LONG(source)), LMQ_E_NOTEMPLATE},
        {u"Broken", CComVariant(LONG(expansion)), CComVariant(LONG(source)), E_FAIL},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Transfer(row.templateName, row.to, row.from), row.hr) << ToUtf8(row.templateName) << " " << ToUtf8(raisedDesc);
        EXPECT_EQ(Text(expansion, u"Tag"), u"<unset>") << "nothing is copied";
    }
    // The same template and units now succeed, which shows that the rows above fail by their
    // arguments or template names and not by the setup.
    EXPECT_EQ(Transfer(u"Tags", CComVariant(ToU16(expansion).c_str()), CComVariant(double(source))), S_OK) << "texts and reals convert";
    EXPECT_EQ(Text(expansion, u"Tag"), u"S-1");
}

/// The sample plant, served with the sample's template folder.
class SamplePlantTransferTest : public TemplatesTest {
protected:
    // The plant is built before the host takes the database over. It is built anew for each host,
    // so ids must be looked up after SetUp.
    std::unique_ptr<objectdb::Database> MakeDatabase() override
    {
        std::unique_ptr<objectdb::Database> db = objectdb::Database::CreateDefault();
        BuildSamplePlant(db->GetStore());
        return db;
    }
    void SetUp() override
    {
        TemplatesTest::SetUp();
        // Called directly, not through a TemplateStoreTest, whose TearDown deletes its folder: the
        // sample templates must survive the test.
        ServeWithTemplates(LM_EXAMPLES_DIR "/templates");
    }
    // Answers 0 when no object has the name, and the last one visited when several do, as the walk
    // does not stop at a match.
    ObjectId Named(std::u16string_view name)
    {
        ObjectId found = 0;
        host->Store().ForEachObject([&](const objectdb::ObjectRecord& o) {
            if (o.name == name) found = o.id;
        });
        return found;
    }
};

// Goes through GetIDsOfNames and Invoke as a late-bound script does, so it also covers the
// method's published name and the unpacking of its arguments, which the direct calls above bypass.
TEST_F(SamplePlantTransferTest, CalledByNameTheVesselsTagAndNozzleMarksReachTheSkidsItems)
{
    const ObjectId skid = Named(u"PumpSkid"), motor = Named(u"PumpSkid motor"), sealPot = Named(u"PumpSkid seal pot");
    // Checks the assumption that id 4 is the vessel with this tag; otherwise the expectations
    // below would mean nothing.
    ASSERT_EQ(Text(4, u"ItemNumber"), u"V-101");
    // A writable array, because LPOLESTR is not a pointer to const.
    OLECHAR name[] = u"TransferDataOnTemplate";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ILMDBPFDSvcsMain* dispatch = main.Get();
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    // The array is passed as a VARIANT pointer, so the elements must have the same size, or every
    // argument after the first would be read from a wrong address.
    static_assert(sizeof(CComVariant) == sizeof(VARIANT));
    CComVariant arguments[] = {CComVariant(LONG{4}), CComVariant(LONG(skid)), CComVariant(u"PumpSkid")}; // last first
    // Three positional arguments and no named ones: the method's first parameter, the template
    // name, is arguments[2], and the source is arguments[0].
    DISPPARAMS params{arguments, nullptr, 3, 0};
    HRESULT hr = E_UNEXPECTED;
    host->Run([&] {
        CComVariant result;
        hr = dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        return S_OK;
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Text(motor, u"ItemNumber"), u"V-101");
    std::u16string marks;
    // Listed keeps the order of positions, so the marks must arrive in the vessel's order. A
    // nozzle that got no mark would show as "<unset>" in the joined text.
    for (LONG nozzle : Listed(sealPot, u"Nozzles"))
        marks += (marks.empty() ? u"" : u",") + Text(nozzle, u"NozzleMark");
    EXPECT_EQ(marks, u"N1,N2");
}

} // namespace
