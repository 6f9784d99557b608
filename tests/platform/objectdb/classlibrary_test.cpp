// The class library: attribute defaults, read while a value holds none, the copy rules it takes,
// and what the repository's library decides about diagrams and their frames.
#include "fixture.h"

namespace objectdb::test {
namespace {

using IdList = std::vector<LONG>;

// PumpTemplate redeclares BasedOn to give it a default and inherits the other four attributes from
// Template. Template's own BasedOn carries no Default, so the same attribute name tests both an
// instance that holds nothing and one that reads "Pump".
constexpr char kDefaultsLibrary[] = R"(<ClassLibrary>
  <Class Name="Template">
    <Attribute Name="BasedOn" Type="text"/>
    <Attribute Name="Scale" Type="real" Default="2.5"/>
    <Attribute Name="Count" Type="integer" Default="7"/>
    <Attribute Name="Shown" Type="boolean" Default="true"/>
    <Attribute Name="Note" Type="text" Default=""/>
  </Class>
  <Class Name="PumpTemplate" Super="Template">
    <Attribute Name="BasedOn" Type="text" Default="Pump"/>
  </Class>
</ClassLibrary>)";

// Returns null when the loader hands back no library, so a test for refusal checks the pointer and
// then reads the reason from the optional hr and message. Both are filled in before the return, on
// failure as well as success. On success the database takes over the library through a shared
// pointer.
std::unique_ptr<Database> LoadLibrary(const char* text, HRESULT* hr = nullptr, std::u16string* message = nullptr)
{
    std::unique_ptr<ClassLibrary> library;
    std::u16string problem;
    HRESULT loaded = ClassLibrary::LoadText(text, library, problem);
    if (hr) *hr = loaded;
    if (message) *message = problem;
    return library ? std::make_unique<Database>(std::shared_ptr<ClassLibrary>(std::move(library))) : nullptr;
}

/// The text of a value, "<unset>" when it holds none.
std::u16string ValueText(LMObject* object, const char16_t* name)
{
    // The attribute comes back as an object inside a variant, and its value is then read from that
    // object. Numbers and booleans are converted to text, so one helper serves every type in the
    // library.
    CComVariant attribute, value;
    object->GetAttribute(CComBSTR(name), CComVariant(), &attribute);
    QueryTo<LMAttribute>(attribute.pdispVal)->GetValue(CComVariant(), CComVariant(), &value);
    // This must come before the conversion: an empty variant converts to an empty text, and a
    // value that holds none would then look like one that holds an empty text.
    if (value.vt == VT_EMPTY) return u"<unset>";
    value.ChangeType(VT_BSTR);
    return std::u16string(value.bstrVal ? value.bstrVal : u"");
}

// Makes objects in three ways, through the class, the object store and the builder, and expects
// the same defaults from each. Nothing here writes an attribute, so whatever is read comes from
// the declarations.
TEST(ClassLibraryDefaults, ANewInstanceStartsWithTheDefaultsOfItsNearestDeclarations)
{
    std::unique_ptr<Database> db = LoadLibrary(kDefaultsLibrary);
    ASSERT_TRUE(db);
    // Attached before the first object is made, so it hears the events of both ways of creating
    // one.
    Recorder recorder;
    db->GetStore().SetListener(&recorder);
    // Only BasedOn differs between the two classes. The other four expectations are shared, which
    // shows that PumpTemplate reads the defaults declared on its superclass.
    const struct {
        const char16_t* cls;
        const char16_t* basedOn;
    } rows[] = {{u"Template", u"<unset>"}, {u"PumpTemplate", u"Pump"}};
    for (const auto& row : rows) {
        ComPtr<LMClass> cls;
        ASSERT_EQ(db->ClassLibraryObject()->GetClass(CComBSTR(row.cls), &cls), S_OK);
        ComPtr<LMObject> made;
        ASSERT_EQ(cls->CreateInstance(&made), S_OK);
        EXPECT_EQ(ValueText(made.Get(), u"BasedOn"), row.basedOn);
        EXPECT_EQ(ValueText(made.Get(), u"Scale"), u"2.5");
        EXPECT_EQ(ValueText(made.Get(), u"Count"), u"7");
        // A true VARIANT_BOOL is -1, and that number is what the conversion to text yields.
        EXPECT_EQ(ValueText(made.Get(), u"Shown"), u"-1");
        EXPECT_EQ(ValueText(made.Get(), u"Note"), u"");
    }
    ComPtr<LMObject> created;
    ASSERT_EQ(db->ObjectStore()->CreateObject(CComBSTR(u"PumpTemplate"), &created), S_OK);
    EXPECT_EQ(ValueText(created.Get(), u"BasedOn"), u"Pump");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // "modified" elsewhere in an event does not count.
    for (const std::string& event : recorder.events)
        EXPECT_EQ(event.rfind("modified", 0), std::string::npos) << "a default is no change: " << event;
    // The recorder is declared after the database and so is destroyed first. Detaching it keeps
    // the store from holding a pointer to a dead listener.
    db->GetStore().SetListener(nullptr);

    // Fixtures write only what they hold, and what they never wrote reads the default as well.
    Builder build(db->GetStore());
    // The record is looked up directly after the read above it. The handle answers "Pump" while
    // the record's slot still has no values, so reading a default does not fill it in.
    const ObjectId built = build.Create(u"PumpTemplate");
    EXPECT_EQ(ValueText(db->GetStore().Handle(built).Get(), u"BasedOn"), u"Pump");
    const ObjectRecord& record = *db->GetStore().Find(built);
    EXPECT_EQ(record.Values(record.cls->FindSlot(u"BasedOn")), nullptr) << "a default is read, not stored";
}

// Keeps one attribute object through the default, a written 0, and the unset, so each step shows
// that the same object follows the current state.
TEST(ClassLibraryDefaults, AValueThatHoldsNoneReadsItsDefaultUntilWrittenAndAgainWhenUnset)
{
    std::unique_ptr<Database> db = LoadLibrary(kDefaultsLibrary);
    ASSERT_TRUE(db);
    Store& store = db->GetStore();
    const ObjectId id = Builder(store).Create(u"Template");
    ComPtr<LMObject> object = store.Handle(id);
    CComVariant held;
    ASSERT_EQ(object->GetAttribute(CComBSTR(u"Scale"), CComVariant(), &held), S_OK);
    ComPtr<LMAttribute> scale = QueryTo<LMAttribute>(held.pdispVal);
    // Joins three separate answers into one text, for example "2.5 set 1", so that the text, the
    // set flag and the count must agree at every step. The count starts at -1 so that a call which
    // leaves it alone shows up.
    auto state = [&] {
        VARIANT_BOOL set = VARIANT_FALSE;
        LONG count = -1;
        CComBSTR text;
        scale->IsValueSet(CComVariant(), &set);
        scale->GetValueCount(&count);
        scale->GetText(CComVariant(), &text);
        return ToUtf8(text.View()) + (set ? " set " : " unset ") + std::to_string(count);
    };
    // A default counts as a value: with nothing written, the attribute reports itself set and
    // holding one.
    EXPECT_EQ(state(), "2.5 set 1");
    // Zero is the telling case. If the default were chosen by testing the value instead of whether
    // one is held, this would read 2.5 again.
    ASSERT_EQ(scale->PutValue(CComVariant(), CComVariant(), CComVariant(0.0)), S_OK);
    EXPECT_EQ(state(), "0 set 1") << "a written value is read as written, 0 included";
    ASSERT_EQ(scale->UnsetValue(CComVariant()), S_OK);
    EXPECT_EQ(state(), "2.5 set 1");
    CComVariant second;
    // Positions start at 1, so 2 is past the single value. The call still succeeds and reports the
    // absence through an empty variant.
    EXPECT_EQ(scale->GetValue(CComVariant(2), CComVariant(), &second), S_OK);
    EXPECT_EQ(second.vt, VT_EMPTY) << "a single value has no second one, default or not";
    EXPECT_EQ(ValueText(object.Get(), u"BasedOn"), u"<unset>") << "an attribute without a default holds nothing";
}

// The first three rows and the last give a Default to a kind of attribute that cannot take one: an
// object, a list, a binary or an indexed one. The other two have a suitable type but a text that
// does not parse, such as "1.5.2" for an integer.
TEST(ClassLibraryDefaults, ADefaultThatCannotBeAValueOfItsAttributeIsRefused)
{
    const char* rows[] = {
        R"(<Attribute Name="A" Type="object" Default="1"/>)",
        R"(<Attribute Name="A" Type="text" Many="true" Default="x"/>)",
        R"(<Attribute Name="A" Type="binary" Default="x"/>)",
        R"(<Attribute Name="A" Type="real" Default="wide"/>)",
        R"(<Attribute Name="A" Type="integer" Default="1.5.2"/>)",
        R"(<Attribute Name="A" Type="text" Indexed="true" Default="x"/>)",
    };
    for (const char* row : rows) {
        HRESULT hr = S_OK;
        std::u16string message;
        std::string text = std::string("<ClassLibrary><Class Name=\"C\">") + row + "</Class></ClassLibrary>";
        // Refusal means all three together: no database, E_FAIL, and a message naming both class
        // and attribute, so that whoever edits a library can find the faulty line.
        EXPECT_FALSE(LoadLibrary(text.c_str(), &hr, &message)) << row;
        EXPECT_EQ(hr, E_FAIL) << row;
        EXPECT_NE(message.find(u"class C attribute A"), std::u16string::npos) << row << ": " << ToUtf8(message);
    }
}

TEST(ClassLibraryCopyRules, ACopyRuleTheStoreDoesNotKnowIsRefused)
{
    // Read as no rule, a misspelt one would leave a copy's parts with the source silently.
    for (const char* rule : {"empty", "true", "ture"}) {
        HRESULT hr = S_OK;
        std::u16string message;
        const std::string text = std::string(R"(<ClassLibrary><Class Name="C"><Attribute Name="A" Type="object" Copy=")") + rule +
                                 R"("/></Class></ClassLibrary>)";
        // Compared as a std::string because two character pointers would compare addresses, not
        // spelling.
        const bool known = std::string(rule) != "ture";
        EXPECT_EQ(LoadLibrary(text.c_str(), &hr, &message) != nullptr, known) << rule;
        EXPECT_EQ(hr, known ? S_OK : E_FAIL) << rule;
        if (!known) EXPECT_NE(message.find(u"class C attribute A: unknown Copy"), std::u16string::npos) << ToUtf8(message);
    }
}

// Each row completes the declaration of attribute A in class C and pairs it with the complaint
// expected. The rows cover properties that do not fit the type, pairs with no matching side,
// unknown words, and two statements that exclude each other.
TEST(ClassLibraryDeclarations, ADeclarationThatStatesNothingOrTwoThingsIsRefused)
{
    struct Row {
        const char* attribute;
        const char* problem;
    };
    // Two rows differ in how far a partner is sought. With no Class given, any class could declare
    // B, so the message says no class does; with Class="C" it names that class.
    const Row rows[] = {
        {R"(Type="text" Free="a note")", "only an attribute naming an object has a Rule or is Free"},
        {R"(Type="integer" Rule="R")", "only an attribute naming an object has a Rule or is Free"},
        {R"(Type="object" Refers="id" Free="x")", "only integers and texts name an object by id"},
        {R"(Type="integer" Refers="id")", "an id declares what holds of it, a Rule or Free"},
        {R"(Type="object" Inverse="B")", "pairs with B, which no class declares back (an Inverse naming A)"},
        {R"(Type="object" Class="C" Inverse="A;B" Many="true")", "pairs with B, which class C does not declare back (an Inverse naming A)"},
        {R"(Type="object" Inverse="A;B")", "only a list that owns nothing pairs with several attributes"},
        {R"(Type="text" Holds="true")", "only an object attribute that owns nothing Holds"},
        {R"(Type="integer" Refers="name" Free="x")", "unknown Refers"},
        {R"(Type="object" Free="")", "Free gives its reason"},
        {R"(Type="object" Rule="R" Free="x")", "one of a pair or an owner, Derived, Rule and Free"},
        {R"(Type="object" Own="parts" Rule="R")", "one of a pair or an owner, Derived, Rule and Free"},
        {R"(Type="object" Inverse="B" Free="x")", "one of a pair or an owner, Derived, Rule and Free"},
        {R"(Type="object" Derived="owner" Own="parts")", "one of a pair or an owner, Derived, Rule and Free"},
        {R"(Type="object" Derived="parent")", "unknown Derived"},
    };
    for (const Row& row : rows) {
        HRESULT hr = S_OK;
        std::u16string message;
        const std::string text = std::string(R"(<ClassLibrary><Class Name="C"><Attribute Name="A" )") + row.attribute +
                                 R"(/></Class></ClassLibrary>)";
        EXPECT_FALSE(LoadLibrary(text.c_str(), &hr, &message)) << row.attribute;
        EXPECT_EQ(hr, E_FAIL) << row.attribute;
        // The prefix and the problem are matched as one text, so the right complaint about another
        // attribute would not pass.
        EXPECT_NE(message.find(u"class C attribute A: " + ToUtf16(row.problem)), std::u16string::npos)
            << row.attribute << ": " << ToUtf8(message);
    }
    // An owning side of a pair is one relation seen from both ends; an id names an object.
    for (const char* accepted : {R"(Type="object" Many="true" Own="parts" Inverse="B"/><Attribute Name="B" Type="object" Inverse="A")",
                                 R"(Type="integer" Refers="id" Rule="R")", R"(Type="text" Many="true" Refers="id" Free="x")",
                                 R"(Type="object" Many="true" Inverse="A;B"/><Attribute Name="B" Type="object" Inverse="A")"}) {
        // The accepted strings with a B close A's element themselves and open a second attribute,
        // which the shared ending then closes. One row can so declare both sides of a pair.
        const std::string text = std::string(R"(<ClassLibrary><Class Name="C"><Attribute Name="A" )") + accepted +
                                 R"(/></Class></ClassLibrary>)";
        EXPECT_TRUE(LoadLibrary(text.c_str())) << accepted;
    }
    // A relation beyond one attribute is a rule the class names.
    HRESULT hr = S_OK;
    std::u16string message;
    EXPECT_FALSE(LoadLibrary(R"(<ClassLibrary><Class Name="C"><Rule/></Class></ClassLibrary>)", &hr, &message));
    EXPECT_NE(message.find(u"class C: a Rule without a Name"), std::u16string::npos) << ToUtf8(message);
    std::unique_ptr<ClassLibrary> named;
    // Loads without a database because the rule names are read from the class definition itself.
    ASSERT_EQ(ClassLibrary::LoadText(R"(<ClassLibrary><Class Name="C"><Rule Name="R"/></Class></ClassLibrary>)", named, message), S_OK);
    EXPECT_EQ(named->FindClass(u"C")->rules, std::vector<std::u16string>{u"R"});
}

// A relation nobody declared is checked by nothing: every attribute of the shipped library that
// names an object, by value or by id, says what holds of it.
TEST(ClassLibraryDeclarations, EveryAttributeNamingAnObjectDeclaresWhatHoldsOfIt)
{
    std::unique_ptr<ClassLibrary> library;
    std::u16string message;
    ASSERT_EQ(ClassLibrary::LoadDefault(library, message), S_OK) << ToUtf8(message);
    // Gathered as "Class.Attribute" and compared with an empty list, so a failure prints all the
    // undeclared ones at once instead of stopping at the first.
    std::vector<std::string> undeclared;
    size_t naming = 0;
    for (const auto& def : library->Attributes()) {
        if (!def->NamesObject()) continue;
        ++naming;
        if (!def->Declared()) undeclared.push_back(ToUtf8(def->declaringClass->name) + "." + ToUtf8(def->name));
    }
    EXPECT_EQ(undeclared, std::vector<std::string>{});
    // Without a lower bound the test would also pass if NamesObject answered false for everything
    // and the loop skipped each attribute.
    EXPECT_GT(naming, 100u) << "the library's object attributes and ids were not all seen";
}

// Documents is not written here. The test changes CurrentSchematic on diagrams and expects the
// frame's list to follow when one is added, moved or deleted.
TEST_F(DatabaseTest, AFramesDocumentsAreTheDiagramsWhoseCurrentFrameItIs)
{
    EXPECT_EQ(Ids(Attr(d.schematic, u"Documents").Get()), IdList{d.diagram}) << "listed once";
    const ObjectId sharing = build.Create(u"PPID"), other = build.Create(u"Schematic");
    build.SetObject(sharing, u"CurrentSchematic", d.schematic);
    EXPECT_EQ(Ids(Attr(d.schematic, u"Documents").Get()), (IdList{d.diagram, sharing}));
    const ObjectId submitted = build.Create(u"Schematic");
    build.SetObject(d.diagram, u"SubmittedSchematic", submitted);
    EXPECT_TRUE(Ids(Attr(submitted, u"Documents").Get()).empty()) << "a review frame lists none";

    store().BeginOperation();
    // One write has two effects: the diagram leaves the old frame's list and joins the new one's.
    // Both lists are read after the operation ends.
    build.SetObject(sharing, u"CurrentSchematic", other);
    store().EndOperation();
    EXPECT_EQ(Ids(Attr(d.schematic, u"Documents").Get()), IdList{d.diagram});
    EXPECT_EQ(Ids(Attr(other, u"Documents").Get()), IdList{sharing});
    store().BeginOperation();
    EXPECT_EQ(Obj(sharing)->Delete(), S_OK);
    store().EndOperation();
    EXPECT_TRUE(Ids(Attr(other, u"Documents").Get()).empty());
}

TEST_F(DatabaseTest, ThePipingTemplateStandsForPipingDiagrams)
{
    ComPtr<LMClass> cls;
    ASSERT_EQ(db->ClassLibraryObject()->GetClass(CComBSTR(u"PIDDrawingTemplate"), &cls), S_OK);
    VARIANT_BOOL kind = VARIANT_FALSE;
    // The call's result says only that the question was answered; the answer is in kind. It is
    // compared with VARIANT_FALSE because true is -1, not 1.
    ASSERT_EQ(cls->IsKindOf(CComVariant(u"DrawingTemplate"), CComVariant(), &kind), S_OK);
    EXPECT_NE(kind, VARIANT_FALSE);
    ComPtr<LMObject> made;
    ASSERT_EQ(cls->CreateInstance(&made), S_OK);
    // The test sets no BasedOn, so "PPID" comes with the new instance.
    EXPECT_EQ(ValueText(made.Get(), u"BasedOn"), u"PPID");
}

} // namespace
} // namespace objectdb::test
