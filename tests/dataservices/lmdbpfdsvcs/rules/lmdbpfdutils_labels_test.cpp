// Label definitions, templates and hidden labels; label upkeep.
#include <initializer_list>
#include <string>
#include <vector>

#include "rules/labelrulesfixture.h"

namespace {

using LabelsTest = LabelRulesTest;

// The lookup compares the wanted id with the DiagramId of the label's definitions. An id of 0 asks
// for no diagram in particular and takes the first definition that is set. The last argument
// decides what happens without a match: true hands back an empty pointer, false raises.
TEST_F(LabelsTest, DefinitionForADiagramIsTheFirstWithItsDiagramId)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId label = build.Create(u"LabelSymbol");
    // Both unset and nine are made for diagram 9, so either could answer for 9 until the first
    // slot is emptied below.
    objectdb::ObjectId unset = Definition(u"Tag", 9), seven = Definition(u"Tag", 7), nine = Definition(u"Tag", 9);
    build.Add(label, u"Labels", unset).Add(label, u"Labels", seven).Add(label, u"Labels", nine);
    build.Set(label, u"Labels", CComVariant(), 1); // a slot that is not set is passed over

    ComPtr<LMObject> definition;
    main->GetLabelDefinition(definition, Obj(label), 9, false);
    EXPECT_EQ(Id(definition), nine);
    // The stored values are now empty, seven, nine. The first one that is set is therefore seven,
    // although it sits in slot 2.
    main->GetLabelDefinition(definition, Obj(label), 0, false);
    EXPECT_EQ(Id(definition), seven);
    // The pointer still holds seven from the lookup before, so this also shows that a search
    // without a match clears it.
    main->GetLabelDefinition(definition, Obj(label), 5, true);
    EXPECT_FALSE(definition);
    EXPECT_EQ(Raised([&] { main->GetLabelDefinition(definition, Obj(label), 5, false); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"A label definition could not be found for this label");
    // The flag excuses a missing definition, not a missing label: null raises even when the flag
    // is true.
    EXPECT_EQ(Raised([&] { main->GetLabelDefinition(definition, nullptr, 0, true); }), E_POINTER);

    // Read per case: a definition moved to case 2 answers there only.
    build.Set(seven, u"DiagramId", CComVariant(LONG(12)), 0, 2);
    // The current case picks which stored DiagramId is compared. Seven was made for diagram 7, but
    // in case 2 it answers to 12.
    main->m_currentCase = 2;
    main->GetLabelDefinition(definition, Obj(label), 12, false);
    EXPECT_EQ(Id(definition), seven);
}

// What was reported is remembered by template identifier, while the failure code comes back on
// every call. Of the five calls in the first request, one is quiet, three ask for a report on
// Ghost and one on Other, which makes five failures and two reports.
TEST_F(LabelsTest, AMissingTemplateIsReportedOncePerIdentifierAndItsFailureReturned)
{
    ComPtr<LMObject> ghost = Obj(Definition(u"Ghost", 1)), other = Obj(Definition(u"Other", 1));
    std::vector<HRESULT> results;
    lmhost::CallResult r = Run([&] {
        ComPtr<LMQTemplate> templ;
        // The quiet call must not count as a report. If it did, the three calls after it would say
        // nothing and Ghost would be missing from the texts.
        results.push_back(main->GetLabelTemplate(ghost, templ, false));
        for (int i = 0; i < 3; ++i) results.push_back(main->GetLabelTemplate(ghost, templ, true));
        results.push_back(main->GetLabelTemplate(other, templ, true));
        EXPECT_FALSE(templ);
        EXPECT_NE(TakeThreadDescription().find(u"Other"), std::u16string::npos); // the store's error object
    });
    EXPECT_EQ(results, std::vector<HRESULT>(5, LMQ_E_NOTEMPLATE));
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Report),
              (std::vector<std::u16string>{u"Unable to find the template Ghost in the template store",
                                           u"Unable to find the template Other in the template store"}));
    // Main remembers for its whole life: a later request reports nothing again.
    r = Run([&] {
        ComPtr<LMQTemplate> templ;
        main->GetLabelTemplate(ghost, templ, true);
    });
    EXPECT_TRUE(Texts(r, lmhost::HostMessage::Kind::Report).empty());

    // A client's call that failed in its own work tells the report with its failure, once. One
    // whose work was done and then not kept tells nothing: its report was not made, and the next
    // call makes it, once.
    const auto report = [&](const char16_t* id, HRESULT answer) {
        // Each use makes a new definition object, so a report that stays away is due to the
        // identifier, not to the object. Two lookups in the same request check that the report is
        // still told once, and the request then ends with the given answer.
        ComPtr<LMObject> definition = Obj(Definition(id, 1));
        return Texts(host->Run(
                         [&] {
                             ComPtr<LMQTemplate> templ;
                             main->GetLabelTemplate(definition, templ, true);
                             main->GetLabelTemplate(definition, templ, true);
                             return answer;
                         },
                         u"alice", lmhost::Host::OnFailure::RollBack),
                     lmhost::HostMessage::Kind::Report);
    };
    EXPECT_EQ(report(u"Third", E_FAIL), std::vector<std::u16string>{u"Unable to find the template Third in the template store"});
    // The request before this one failed and was rolled back, yet its report was told, so Third
    // stays remembered.
    EXPECT_TRUE(report(u"Third", S_OK).empty());
    host->SetSaver([] { return E_FAIL; });
    // The request's own work succeeds and the saver then refuses it. If Fourth were remembered at
    // this point, the next call would stay silent and the user would never hear of the missing
    // template.
    EXPECT_TRUE(report(u"Fourth", S_OK).empty()) << "not saved";
    host->SetSaver({});
    EXPECT_EQ(report(u"Fourth", S_OK), std::vector<std::u16string>{u"Unable to find the template Fourth in the template store"});
    EXPECT_TRUE(report(u"Fourth", S_OK).empty());

    ComPtr<LMQTemplate> templ;
    EXPECT_EQ(main->GetLabelTemplate(Obj(Definition(u"Tag", 1)), templ, true), S_OK);
    EXPECT_TRUE(templ);
    // templ still holds the Tag template from the call above. A definition without a template id
    // is no failure: the call succeeds and empties the pointer.
    EXPECT_EQ(main->GetLabelTemplate(Obj(Definition(nullptr, 1)), templ, true), S_OK);
    EXPECT_FALSE(templ);
    EXPECT_EQ(main->GetLabelTemplate(nullptr, templ, true), S_OK);
}

// The id runs from after the last backslash up to four characters before the end of the path, and
// those four are dropped without looking for a dot. C:\lib\Tag.sym loses .sym and its folders,
// which leaves Tag. When nothing is left the result is a null string, not an empty one.
TEST_F(LabelsTest, TemplateIdOfASymbolPathIsItsFileNameWithoutExtension)
{
    struct Row {
        const OLECHAR* path;
        const OLECHAR* id; // null: none
    };
    // In abcd\xy the search for a backslash starts at d, the fourth character from the end, and
    // finds none; the cut before d leaves abc. In a\b\c that fourth character is itself a
    // backslash, so the name would start behind the cut and there is no id.
    const Row rows[] = {{u"C:\\lib\\Tag.sym", u"Tag"}, {u"Tag.sym", u"Tag"}, {u"lib\\x.sym", u"x"},
                        {u"lib\\.sym", nullptr},      {u"abc", nullptr},     {u"", nullptr},
                        {u".sym", nullptr},           {u"\\a.b", nullptr},   {u"a\\b\\c", nullptr},
                        {u"abcd\\xy", u"abc"}, // a backslash among the last three is not looked at
                        {nullptr, nullptr}};
    // row has to be a reference, because the trace number is its distance from the start of the
    // array.
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        // The old text shows that a path without an id clears the string instead of leaving it
        // alone.
        CComBSTR id(u"stale");
        main->ConvertSymbolPathToTemplateId(id, row.path);
        EXPECT_EQ(id.IsNull(), row.id == nullptr);
        if (row.id) {
            EXPECT_EQ(id.View(), row.id);
        }
    }
}

TEST_F(LabelsTest, HiddenLabelsNodePositionsAndFilteredCategories)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId label = build.Create(u"LabelSymbol");
    EXPECT_FALSE(main->LabelIsHidden(Obj(label), 12));
    // Writing to index 2 leaves index 1 unset. An unset value read as the integer 0 would hide the
    // label on diagram 0, which the check for 0 below rules out.
    build.Set(label, u"HiddenOn", CComVariant(LONG(12)), 2);
    EXPECT_TRUE(main->LabelIsHidden(Obj(label), 12));
    EXPECT_FALSE(main->LabelIsHidden(Obj(label), 0)); // the hole at 1 is not a 0
    EXPECT_FALSE(main->LabelIsHidden(Obj(label), 13));
    build.Set(label, u"HiddenOn", CComVariant(u"x"), 3);
    // Neither the hole nor the 12 matches 13, so the search gets as far as the text at index 3,
    // which has no integer value and raises.
    EXPECT_EQ(Raised([&] { main->LabelIsHidden(Obj(label), 13); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(raisedDesc, u"Cannot coerce attribute to an integer");

    objectdb::ObjectId definition = Definition(u"Tag", 1);
    EXPECT_EQ(main->DefinitionNodePosition(Obj(definition).Get()), -1);
    build.Set(definition, u"NodeIndices", CComVariant(LONG(3)), 1);
    // NodeIndices counts from one and the returned position from zero, so a stored 3 gives 2. That
    // leaves -1 free to mean that no index is stored.
    EXPECT_EQ(main->DefinitionNodePosition(Obj(definition).Get()), 2);

    objectdb::ObjectId diagram = build.Create(u"Diagram");
    CComBSTR text;
    main->Filteredcategories(text, Obj(diagram));
    // An attribute that is not set gives an empty string, not a null one, so a caller can use the
    // text without testing for null.
    EXPECT_FALSE(text.IsNull());
    EXPECT_EQ(text.View(), u"");
    build.SetText(diagram, u"FilteredCategories", u"Process;Utility");
    main->Filteredcategories(text, Obj(diagram));
    EXPECT_EQ(text.View(), u"Process;Utility");
    // A missing diagram is raised as E_FAIL with a text of its own, unlike the E_POINTER that a
    // null label gives in GetLabelDefinition.
    EXPECT_EQ(Raised([&] { main->Filteredcategories(text, nullptr); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"Diagram item not passed");
}

// The new definitions are built from the template of a definition the label already has, so a
// label needs at least one definition whose template can be found. Both ways of lacking that are
// tried at the end.
TEST_F(LabelsTest, ALabelGetsADefinitionForAFurtherDiagramPerPresentTemplateNode)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId pump = build.Create(u"Pump"), second = build.Create(u"Diagram");
    struct Row {
        objectdb::ObjectId bound;
        LONG position;
        LONG expectBound; // the object the new definition holds
    };
    // The first NodeIndices value names the node whose object the new definitions carry; without
    // one they are made bare.
    const Row rows[] = {{pump, 0, LONG(pump)}, {0, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        objectdb::ObjectId label = build.Create(u"LabelSymbol");
        build.Add(label, u"Labels", Definition(u"Tag", 1, row.bound, row.position));
        // The new DiagramId is written in the current case, which is why it is read back below
        // with case 4.
        main->m_currentCase = 4;
        lmhost::CallResult r = Run([&] { EXPECT_EQ(main->CreateLabelForThisDiagram(Obj(label), Obj(second)), S_OK); });
        std::vector<LONG> labels = Values(label, u"Labels");
        ASSERT_EQ(labels.size(), 2u); // the absent template node makes none
        // New definitions are added behind the existing one, so the second value is the one just
        // made.
        objectdb::ObjectId made = labels[1];
        EXPECT_EQ(GetIntegerAttribute(Obj(made), u"DiagramId", 4), second);
        ComPtr<LMObject> bound = GetHeldObject(Obj(made), u"NodeObjects");
        EXPECT_EQ(Id(bound), row.expectBound);
    }

    // A label whose template is missing fails, reporting the template.
    objectdb::ObjectId orphan = build.Create(u"LabelSymbol");
    build.Add(orphan, u"Labels", Definition(u"Ghost", 1));
    lmhost::CallResult r = Run([&] { EXPECT_EQ(main->CreateLabelForThisDiagram(Obj(orphan), Obj(second)), LMQ_E_NOTEMPLATE); });
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Report).size(), 1u);
    objectdb::ObjectId bare = build.Create(u"LabelSymbol");
    // Without any definition there is no template to name, so the result is plain E_FAIL and not
    // LMQ_E_NOTEMPLATE.
    EXPECT_EQ(main->CreateLabelForThisDiagram(Obj(bare), Obj(second)), E_FAIL);
}

class LabelUpkeepTest : public LabelRulesTest {
protected:
    /// A label with a definition of "Tag" for diagram 5 whose Units are stored as given.
    objectdb::ObjectId LabelWithUnits(std::initializer_list<const OLECHAR*> units, objectdb::ObjectId& definition)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId label = build.Create(u"LabelSymbol");
        definition = Definition(u"Tag", 5);
        LONG index = 1;
        // Attribute values are numbered from one, so the first unit given lands at index 1 and
        // matches units field 0 of the template node.
        for (const OLECHAR* unit : units) build.Set(definition, u"Units", CComVariant(unit), index++);
        build.Add(label, u"Labels", definition);
        return label;
    }
};

TEST_F(LabelUpkeepTest, ANewUnitSetRewritesOnlyTheUnitsThatDiffer)
{
    objectdb::ObjectId definition = 0;
    objectdb::ObjectId label = LabelWithUnits({u"m", u"lb/h", u"degC"}, definition);
    EXPECT_EQ(main->ChangeLabelDimensionSet(Obj(label), 5, u"SI"), S_OK);
    // Units value k+1 takes the unit of units field k for the set.
    EXPECT_EQ(Text(definition, u"Units", 1), u"m");
    EXPECT_EQ(Text(definition, u"Units", 2), u"kg/s");
    EXPECT_EQ(Text(definition, u"Units", 3), u"K");
    EXPECT_EQ(Text(definition, u"UnitSet"), u"SI");
    // Two units and the unit set were changed, yet the trigger fired once, for the definition and
    // not for the label.
    EXPECT_EQ(main->triggeredIds, std::vector<LONG>{LONG(definition)});

    // Letter case counts; the unit set is stored even when nothing else changes.
    objectdb::ObjectId upper = 0;
    objectdb::ObjectId other = LabelWithUnits({u"M", u"kg/h", u"degC"}, upper);
    // The lower case name still finds the units of the set, and it is stored just as it was
    // passed.
    main->ChangeLabelDimensionSet(Obj(other), 5, u"si");
    EXPECT_EQ(Text(upper, u"Units", 1), u"m");
    EXPECT_EQ(Text(upper, u"UnitSet"), u"si");

    // A unit past the node's three units fields has no unit for the set: it is emptied; the
    // rest still change.
    objectdb::ObjectId longer = 0;
    objectdb::ObjectId four = LabelWithUnits({u"ft", u"lb/h", u"degF", u"psi"}, longer);
    // The fourth unit, psi, has no units field behind it. That is not treated as a failure, so the
    // call still returns S_OK.
    EXPECT_EQ(main->ChangeLabelDimensionSet(Obj(four), 5, u"SI"), S_OK);
    EXPECT_EQ(Text(longer, u"Units", 1), u"m");
    EXPECT_EQ(Text(longer, u"Units", 3), u"K");
    EXPECT_EQ(Text(longer, u"Units", 4), u"");
}

TEST_F(LabelUpkeepTest, NoDefinitionForTheDocumentChangesNothingAndFiresNoTrigger)
{
    objectdb::ObjectId definition = 0;
    objectdb::ObjectId label = LabelWithUnits({u"m", u"lb/h", u"degC"}, definition);
    // The definition is for diagram 5 and the call asks for 6. Unlike a strict definition lookup,
    // this succeeds quietly and leaves even the unit set alone.
    EXPECT_EQ(main->ChangeLabelDimensionSet(Obj(label), 6, u"SI"), S_OK);
    EXPECT_TRUE(main->triggeredIds.empty());
    EXPECT_EQ(Text(definition, u"Units", 2), u"lb/h");
    EXPECT_EQ(Text(definition, u"UnitSet"), u"");
}

TEST_F(LabelUpkeepTest, EveryDefinitionWithATemplateFollowsTheNewObject)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId oldPump = build.Create(u"Pump"), newPump = build.Create(u"Pump");
    objectdb::ObjectId label = build.Create(u"LabelSymbol");
    // The second of three definitions has no template: it ends nothing.
    objectdb::ObjectId first = Definition(u"Tag", 1, oldPump, 2), second = Definition(nullptr, 2, oldPump, 2),
                       third = Definition(u"Tag", 3, oldPump, 2);
    build.Add(label, u"Labels", first).Add(label, u"Labels", second).Add(label, u"Labels", third);
    // The second definition keeps the old pump because the node to rebind comes from the template,
    // and it has none. The third shows that the loop carries on after such a definition.
    EXPECT_EQ(main->ChangeLabelledFrame(Obj(label), Obj(newPump)), S_OK);
    EXPECT_EQ(Id(GetNodeObjects(Obj(first), Node(2))), newPump);
    EXPECT_EQ(Id(GetNodeObjects(Obj(second), Node(2))), oldPump);
    EXPECT_EQ(Id(GetNodeObjects(Obj(third), Node(2))), newPump);
    EXPECT_EQ(Raised([&] { main->ChangeLabelledFrame(nullptr, Obj(newPump)); }), E_POINTER);

    // UpdateLabels reaches the labels through the object's representations.
    objectdb::ObjectId symbol = build.Create(u"ObjectSymbol"), other = build.Create(u"Pump");
    build.SetObject(symbol, u"Represents", other);
    build.Add(symbol, u"LabelSymbols", label);
    // The path runs from the pump to the symbol that represents it, on to that symbol's
    // LabelSymbols, and from there to the definitions of the label, which are rebound as above.
    EXPECT_EQ(main->UpdateLabels(Obj(other)), S_OK);
    EXPECT_EQ(Id(GetNodeObjects(Obj(first), Node(2))), other);
    EXPECT_EQ(Id(GetNodeObjects(Obj(third), Node(2))), other);
    EXPECT_EQ(main->UpdateLabels(Obj(build.Create(u"Pump"))), S_OK); // no representations
    EXPECT_EQ(main->UpdateLabels(Obj(build.Create(u"Schematic"))), S_OK); // no such attribute
    EXPECT_EQ(Raised([&] { main->UpdateLabels(nullptr); }), E_POINTER);
}

TEST_F(LabelUpkeepTest, MassBalanceViewsOfTheDiagramFollowTheNewObject)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId holder = build.Create(u"Pump"), oldItem = build.Create(u"Pump"), newItem = build.Create(u"Pump");
    objectdb::ObjectId diagram = build.Create(u"Diagram"), otherDiagram = build.Create(u"Diagram");
    // The views differ in template and diagram alone. They share the holder and all start out
    // bound to oldItem, so one that shows newItem afterwards must have been picked by those two
    // values.
    auto view = [&](const OLECHAR* templ, objectdb::ObjectId shownOn) {
        objectdb::ObjectId v = build.CreateIn(holder, u"DataViews", u"DataView");
        if (templ) build.SetText(v, u"TemplateId", templ);
        build.Set(v, u"DiagramId", CComVariant(LONG(shownOn)));
        build.Add(v, u"NodeObjects", oldItem).Set(v, u"NodeIndices", CComVariant(LONG(1)), 1);
        return v;
    };
    objectdb::ObjectId noTemplate = view(nullptr, diagram), insert = view(u"MB", diagram),
                       notInsert = view(u"Balance", diagram), elsewhere = view(u"MB", otherDiagram);
    EXPECT_EQ(main->UpdateMassBalanceTableLabels(Obj(newItem), Obj(holder), Obj(diagram)), S_OK);
    ComPtr<LMDatasheetNode> node;
    // The views store node index 1, which is position 0 in the template, so this is the node to
    // read the bound object from.
    TemplateNode(u"MB", 1)->GetNodeAt(0, &node);
    // Of the four views only this one has the MB template and also belongs to the given diagram.
    // The three checks after it each break one of the conditions: no template, another template,
    // another diagram.
    EXPECT_EQ(Id(GetNodeObjects(Obj(insert), node)), newItem);
    EXPECT_EQ(Id(GetNodeObjects(Obj(noTemplate), node)), oldItem);
    EXPECT_EQ(Id(GetNodeObjects(Obj(notInsert), node)), oldItem);
    EXPECT_EQ(Id(GetNodeObjects(Obj(elsewhere), node)), oldItem);
    EXPECT_EQ(Raised([&] { main->UpdateMassBalanceTableLabels(Obj(newItem), nullptr, Obj(diagram)); }), E_POINTER);
}

} // namespace
