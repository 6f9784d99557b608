// "RadAzuDiagram::ShowDiagramChanges" by change marks (with leaders, without hidden labels) and
// since the last issue (symbols, drawn and erased elements, labels field by field), and the
// submitted copy of a label keeping the values it showed at the submit.
#include "labels/labelsfixture.h"
#include "reading/readingfixture.h"
#include "win/winutf.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Asks for the highlight that shows what changed on a diagram, either by change marks or since the
// last issue. SetUp builds one current frame, Show sends the request, and Highlighted turns the
// answer into a list of ids to compare with Ids. To have an issued state, a test first calls
// Issue, which submits, checks and issues the diagram, and then edits the current objects. One
// test looks instead at the submitted copy of the label, whose field values must not follow the
// model.
class ShowDiagramChangesTest : public FieldsTest {
protected:
    /// The stream label's diagram "P-1" (default case 1) draws, on a current frame, the label's connector, the
    /// label and a symbol with a leader.
    void SetUp() override
    {
        FieldsTest::SetUp();
        objectdb::Builder build = Build();
        frame = build.Create(u"Schematic");
        build.SetObject(diagram, u"CurrentSchematic", frame).SetText(diagram, u"DocumentName", u"P-1");
        build.Set(diagram, u"DefaultCase", CComVariant(LONG(1)));
        // The connector is not new; it is the object the label already labels. It gets both ends
        // because a connector without them makes a submit fail.
        connector = HeldId(label, u"LabelledObject");
        build.CreateIn(connector, u"Start", u"ConnectorFeature");
        build.CreateIn(connector, u"End", u"ConnectorFeature");
        symbol = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
        leader = build.CreateIn(symbol, u"Leaders", u"Leader");
        build.Add(frame, u"DrawnElements", connector).Add(frame, u"DrawnElements", label);
    }

    lmhost::CallResult Show(bool fromLastIssue, LONG id = 0)
    {
        // An id of 0 stands for the fixture's own diagram, so a test that wants a request without
        // a usable id passes -1.
        return host->Call(u"RadAzuDiagram::ShowDiagramChanges",
                          u"<ShowDiagramChanges DocumentId=\"" + ToU16(id ? id : LONG(diagram)) +
                              u"\" FromLastIssue=\"" + (fromLastIssue ? u"1" : u"0") + u"\"/>");
    }
    lmhost::CallResult Review(const OLECHAR* step)
    {
        return host->Call(step, u"<Document ServerReference=\"" + ToU16(LONG(diagram)) + u"\" Force=\"1\"/>");
    }
    void Issue()
    {
        // The steps build on each other: a check needs the submitted frame, for instance, so the
        // first failure ends the sequence.
        for (const OLECHAR* step : {u"DwgManagement::SubmitDiagram", u"DwgManagement::CheckDiagram",
                                    u"DwgManagement::IssueDiagram"}) {
            lmhost::CallResult r = Review(step);
            ASSERT_EQ(r.hr, S_OK) << ToUtf8(step) << ToUtf8(r.errorDescription);
        }
    }
    /// The highlighted ids, or "<no answer>".
    static std::vector<std::u16string> Highlighted(const lmhost::CallResult& r)
    {
        EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        ParsedXml answer(r.document);
        // A missing ModifyDoc gets its own text, so it can't be mistaken for one that lists no
        // ids.
        if (answer.Select(u"/Response/ModifyDoc").empty()) return {u"<no answer>"};
        EXPECT_EQ(answer.Attr(u"/Response/ModifyDoc/Highlight/Colour", u"Value"), u"16711680");
        EXPECT_EQ(answer.Attr(u"/Response/ModifyDoc", u"Status"), u"1");
        std::vector<std::u16string> ids;
        for (const auto& ref : answer.Select(u"/Response/ModifyDoc/Highlight/AnnotationRef"))
            ids.push_back(ParsedXml::AttrOf(ref, u"ServerReference"));
        return ids;
    }
    /// The ids in ascending order, as the highlight lists them.
    static std::vector<std::u16string> Ids(std::vector<objectdb::ObjectId> ids)
    {
        // Sorted as numbers before they become texts; as texts, 10 would come before 9.
        std::sort(ids.begin(), ids.end());
        std::vector<std::u16string> texts;
        for (objectdb::ObjectId id : ids)
            texts.push_back(ToU16(LONG(id)));
        return texts;
    }
    void Mark(objectdb::ObjectId element, LONG documentId)
    {
        // The mark's value is the id of the diagram it counts for, which lets a test mark an
        // element for another diagram.
        Build().Set(element, u"Changed", CComVariant(documentId), 1);
    }

    objectdb::ObjectId frame = 0, connector = 0, symbol = 0, leader = 0;
};

TEST_F(ShowDiagramChangesTest, ByChangeMarksASymbolOrLabelComesWithItsLeadersAndAHiddenLabelStaysOut)
{
    EXPECT_EQ(Highlighted(Show(false)), std::vector<std::u16string>{u"<no answer>"});

    objectdb::Builder build = Build();
    const objectdb::ObjectId hidden = build.CreateIn(connector, u"LabelSymbols", u"LabelSymbol");
    build.Add(frame, u"DrawnElements", hidden).Set(hidden, u"HiddenOn", CComVariant(LONG(diagram)), 1);
    const objectdb::ObjectId labelLeader = build.CreateIn(label, u"Leaders", u"Leader");
    for (objectdb::ObjectId element : {symbol, label, hidden})
        Mark(element, LONG(diagram));
    Mark(connector, LONG(diagram) + 1000); // marked for another diagram
    // Three elements are marked for this diagram and four ids come back: the hidden label drops
    // out, and the leaders of symbol and label are added without a mark of their own.
    EXPECT_EQ(Highlighted(Show(false)), Ids({symbol, leader, label, labelLeader}));
}

TEST_F(ShowDiagramChangesTest, SinceTheIssueTheMovedTheDrawnAndTheLabelWhoseValueChangedAreHighlighted)
{
    Issue();
    EXPECT_EQ(Highlighted(Show(true)), std::vector<std::u16string>{u"<no answer>"})
        << "nothing changed: the label's units fields carry no issued value";

    objectdb::Builder build = Build();
    // The edit touches the current symbol, not its issued copy. The symbol drawn next has no
    // issued counterpart at all.
    build.Set(symbol, u"X", CComVariant(12.0));
    const objectdb::ObjectId drawn = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
    EXPECT_EQ(Highlighted(Show(true)), Ids({symbol, drawn}));

    // The model's value changes after the issue, in a process that issued nothing (this one
    // would carry the value to the issued copy); the issued copy keeps the one it showed.
    main->m_fieldPropagation = 0;
    build.Set(connection, u"Temperature", CComVariant(310.0), 0, 1);
    EXPECT_EQ(Highlighted(Show(true)), Ids({symbol, label, drawn}));

    ASSERT_EQ(Obj(drawn)->Delete(), S_OK);
    EXPECT_EQ(Highlighted(Show(true)), Ids({symbol, label})) << "what is erased is not shown";
}

TEST_F(ShowDiagramChangesTest, TheSubmittedLabelKeepsTheValuesItShowedAtTheSubmit)
{
    ASSERT_EQ(Review(u"DwgManagement::SubmitDiagram").hr, S_OK);
    objectdb::ObjectId copy = 0;
    // A copy stores its source's id in PreviousId, which is how the label's copy is found among
    // the submitted elements. Entries of 0 are skipped before the attribute is read.
    for (LONG element : Values(HeldId(diagram, u"SubmittedSchematic"), u"DrawnElements"))
        if (element && GetIntegerAttribute(Obj(element), u"PreviousId", LM_CASE_BASE) == LONG(label)) copy = element;
    ASSERT_NE(copy, 0);
    // The copied label needs a definition of its own; if it shared the source's, freezing the
    // value would change the source too.
    const objectdb::ObjectId copied = Values(copy, u"Labels").at(0);
    ASSERT_NE(copied, definition);
    // Moves the model from the 298.15 shown at the submit to 310, so the value read below tells a
    // frozen field from a live one.
    Build().Set(connection, u"Temperature", CComVariant(310.0), 0, 1);

    // Frozen in the case the submit ran in.
    auto field = [this](objectdb::ObjectId id, LONG k) {
        ComPtr<LMAttribute> fields;
        GetAttributeObject(Obj(id), u"Fields", LONG(1), fields);
        return std::u16string(GetAttributeXMLTextAtBSTR(fields, k).View());
    };
    LMFieldData temperature;
    ASSERT_EQ(temperature.Parse(CComBSTR(field(copied, 2).c_str())), S_OK) << ToUtf8(field(copied, 2));
    EXPECT_EQ(std::u16string(temperature.m_value.View()), u"298.15");
    EXPECT_EQ(temperature.m_fieldId, 2);
    EXPECT_EQ(field(definition, 2), u"<Real FieldId=\"2\"/>") << "the source keeps its own";
    EXPECT_EQ(field(copied, 6), u"") << "a field without a type has nothing to freeze";
}

TEST_F(ShowDiagramChangesTest, NoIdOrNoIssuedStateAnswersNothingAndAnIdNamingNothingFails)
{
    EXPECT_EQ(Highlighted(Show(true, -1)), std::vector<std::u16string>{u"<no answer>"});
    // This diagram was never issued, which is answered with success and no highlight, unlike the
    // unknown id below.
    EXPECT_EQ(Highlighted(Show(true)), std::vector<std::u16string>{u"<no answer>"});
    lmhost::CallResult r = Show(false, 99999);
    EXPECT_TRUE(FAILED(r.hr));
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Error).size(), 1u);
}

} // namespace
