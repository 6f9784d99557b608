// Diagram construction: the request "DwgManagement::CreateDiagram" and the automation method
// CreateDiagram, served by the host as a client and a script call them.
#include <string>
#include <vector>

#include "management/creatediagram.h"
#include "management/managementfixture.h"
#include "win/winutf.h"

namespace {

// Runs diagram creation through its two entries, an XML request and an automation call, and checks
// the result in the store. Request wraps the given attributes in a Document element, and the
// Automation helpers run the call inside the host and pass the new object's id out. The tests that
// create or refuse diagrams take a snapshot with Made() first and compare it after the call, so it
// must come after the test's own objects are built. In that snapshot entry 0 lists the diagrams
// and entry 1 the schematic frames. Case, sheet, set membership and labels are then read back
// through the fixture's helpers.
class CreateDiagramTest : public ManagementTest {
protected:
    lmhost::CallResult Request(const std::u16string& attributes)
    {
        // The attributes go into the element unescaped, so the caller supplies the quotes; this
        // lets a test send text that cannot be read as a number or an id.
        return host->Call(u"DwgManagement::CreateDiagram", u"<Document " + attributes + u"/>");
    }
    /// The automation method as a script calls it, in one host call; made receives the new id.
    lmhost::CallResult Automation(const OLECHAR* name, const VARIANT& caseId, const VARIANT& width,
                                  const VARIANT& height, const VARIANT& size, const VARIANT& set, LONG* made = nullptr)
    {
        // The interface pointer stays inside the lambda and is released there, so only the plain
        // id leaves the host call.
        return host->Run([&] {
            ComPtr<IDispatch> diagram;
            HRESULT hr = main->CreateDiagram(CComBSTR(name), caseId, width, height, size, set, &diagram);
            if (made) *made = Id(QueryTo<LMObject>(diagram.Get()).Get());
            return hr;
        });
    }
    // The four arguments left out here go as empty variants (VT_EMPTY), which the method accepts
    // as not given; that is a different value from what Missing() builds.
    lmhost::CallResult Automation(const OLECHAR* name, const VARIANT& set, LONG* made = nullptr)
    {
        return Automation(name, CComVariant(), CComVariant(), CComVariant(), CComVariant(), set, made);
    }
    /// An optional argument the script left out.
    static CComVariant Missing()
    {
        // Automation marks an omitted optional argument with VT_ERROR and this scode. The fields
        // are set by hand because a default CComVariant is VT_EMPTY, which CreateDiagram accepts
        // as a set where it refuses this one.
        CComVariant missing;
        missing.vt = VT_ERROR;
        missing.scode = DISP_E_PARAMNOTFOUND;
        return missing;
    }
    /// The one diagram made since `before` (0 when there is not exactly one).
    LONG MadeDiagram(const std::vector<std::vector<LONG>>& before)
    {
        // Instances of Diagram must include derived classes such as PPID, because the class test
        // finds its PPID diagrams through this method.
        std::vector<LONG> added = New(before[0], Instances(u"Diagram"));
        return added.size() == 1 ? added[0] : 0;
    }
};

TEST_F(CreateDiagramTest, ARequestMakesADiagramWithAFrameOfItsOwnAtTheRequestsCaseAndAnswersItsRecord)
{
    // The store must know case 3 before the request names it, since an unknown case is refused.
    // The name given here comes back as CaseName in the answer.
    host->Store().CaseNames()[3] = u"Upset";
    auto before = Made();
    // The width is a positive number and is stored, while the height of 0 is expected to leave
    // SheetHeight unset, both in the store and in the answer.
    lmhost::CallResult r = Request(
        uR"(Name="P-101" SheetSizeOption="IsoA1" SheetWidth="841" SheetHeight="0" Case="3" DiagramClass="Diagram")");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    const LONG diagram = MadeDiagram(before);
    ASSERT_NE(diagram, 0);
    const std::vector<LONG> frames = New(before[1], Instances(u"Schematic"));
    ASSERT_EQ(frames.size(), 1u);
    const LONG frame = frames[0];

    EXPECT_EQ(ClassOf(diagram), u"Diagram");
    EXPECT_EQ(Value(diagram, u"DocumentName"), u"P-101");
    EXPECT_EQ(Value(diagram, u"Status"), u"1");
    EXPECT_EQ(Value(diagram, u"DefaultCase"), u"3");
    // The request names the plain class and no template, so none is recorded on the diagram.
    EXPECT_EQ(Value(diagram, u"DrawingTemplate"), u"<unset>");
    // The link is held on both sides: the diagram points to its frame, and the frame lists the
    // diagram among its Documents.
    EXPECT_EQ(HeldId(diagram, u"CurrentSchematic"), frame);
    EXPECT_EQ(Values(frame, u"Documents"), std::vector<LONG>{diagram});
    EXPECT_EQ(Value(frame, u"SheetSize", 3), u"IsoA1");
    EXPECT_EQ(Value(frame, u"SheetSize"), u"<unset>") << "the sheet belongs to the request's case";
    EXPECT_EQ(Value(frame, u"SheetWidth", 3), u"841");
    EXPECT_EQ(Value(frame, u"SheetHeight", 3), u"<unset>");
    // The request's case also becomes the current case of the main object, not just the default
    // case of the diagram.
    EXPECT_EQ(main->m_currentCase, 3);

    ParsedXml answer(r.document);
    ASSERT_TRUE(answer.Loaded()) << ToUtf8(r.document);
    ASSERT_EQ(answer.Select(u"/Response/*").size(), 1u);
    const std::u16string record = u"/Response/Document";
    EXPECT_EQ(answer.Attr(record, u"ServerReference"), ToU16(diagram));
    EXPECT_EQ(answer.Attr(record, u"Name"), u"P-101");
    EXPECT_EQ(answer.Attr(record, u"Status"), u"1");
    EXPECT_EQ(answer.Attr(record, u"Case"), u"3");
    EXPECT_EQ(answer.Attr(record, u"CaseName"), u"Upset");
    EXPECT_EQ(answer.Attr(record, u"SheetSizeOption"), u"IsoA1") << "the record reads the sheet at the diagram's case";
    EXPECT_EQ(answer.Attr(record, u"SheetWidth"), u"841");
    EXPECT_EQ(answer.Attr(record, u"SheetHeight"), u"<none>");
}

TEST_F(CreateDiagramTest, RefusedRequestsMakeNothingAndTellTheHostWhy)
{
    objectdb::Builder build = Build();
    // Both objects exist but neither is a set, so a Parent naming them gets past the lookup and
    // fails later, with E_FAIL instead of LM_E_NOOBJECT. They are made before the snapshot and so
    // belong to it.
    const objectdb::ObjectId pump = build.Create(u"Pump"), diagram = DiagramWithFrame(u"A");
    // The codes tell three failures apart: E_INVALIDARG for an attribute that is not accepted or
    // cannot be read, LM_E_NOOBJECT for a readable id that nothing has, and E_FAIL for an existing
    // object of the wrong kind.
    const struct {
        std::u16string attributes;
        HRESULT hr;
    } rows[] = {
        {uR"(Name="X" Force="1")", E_INVALIDARG},    // an attribute of the review requests
        {uR"(Name="X" ReadOnly="1")", E_INVALIDARG},
        {uR"(Name="X" Parent="9999")", LM_E_NOOBJECT},
        {uR"(Name="X" Parent="99999999999")", E_INVALIDARG}, // not a whole number: never the id it wraps onto
        {uR"(Name="X" Parent="1x")", E_INVALIDARG},
        {uR"(Name="X" SheetWidth="0.1x")", E_INVALIDARG},
        {uR"(Name="X" SheetWidth="NaN")", E_INVALIDARG},
        {uR"(Name="X" Case="0")", LM_E_NOOBJECT}, // a case the store does not know
        {uR"(Name="X" Case="-1")", LM_E_NOOBJECT},
        {uR"(Name="X" Parent=")" + ToU16(pump) + u"\"", E_FAIL},    // no set: it has no SharedDocuments
        {uR"(Name="X" Parent=")" + ToU16(diagram) + u"\"", E_FAIL},
    };
    // One snapshot serves all rows because no row may change the store; a row that made something
    // would also fail the rows after it.
    const auto before = Made();
    for (const auto& row : rows) {
        SCOPED_TRACE(ToUtf8(row.attributes));
        lmhost::CallResult r = Request(row.attributes);
        EXPECT_EQ(r.hr, row.hr) << ToUtf8(r.errorDescription);
        EXPECT_EQ(Errors(r).size(), 1u);
        EXPECT_EQ(Made(), before);
    }
    // The element is never closed, so parsing fails. Only the failure and the unchanged store are
    // checked here, not a particular code.
    EXPECT_TRUE(FAILED(host->Call(u"DwgManagement::CreateDiagram", u"<Document Name=\"X\"").hr)) << "not XML";
    EXPECT_EQ(Made(), before);
}

TEST_F(CreateDiagramTest, TheClassIsTheOneNamedOrADrawingTemplatesAndADiagramOtherwise)
{
    // A name that matches a kind of Diagram gives that class. PIDDrawingTemplate is matched as a
    // template instead: the diagram gets the class PPID and records the template's name. Anything
    // else falls back to Diagram without an error and records no template.
    const struct {
        const char16_t* diagramClass;
        const char16_t* cls;
        const char16_t* drawingTemplate;
    } rows[] = {
        {u"PPID", u"PPID", u"<unset>"},
        {u"ppid", u"PPID", u"<unset>"},       // class names in any letter case
        {u"PIDDrawingTemplate", u"PPID", u"PIDDrawingTemplate"},
        {u"piddrawingtemplate", u"Diagram", u"<unset>"}, // template names exact: this is the template class
        {u"DrawingTemplate", u"Diagram", u"<unset>"},
        {u"Pump", u"Diagram", u"<unset>"},    // no kind of Diagram
        {u"NoSuchClass", u"Diagram", u"<unset>"},
        {u"", u"Diagram", u"<unset>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(ToUtf8(row.diagramClass));
        auto before = Made();
        // The raw string ends with the opening quote of DiagramClass and the last piece closes it,
        // so the first row sends Name="X" DiagramClass="PPID".
        lmhost::CallResult r = Request(uR"(Name="X" DiagramClass=")" + std::u16string(row.diagramClass) + u"\"");
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        const LONG diagram = MadeDiagram(before);
        ASSERT_NE(diagram, 0);
        EXPECT_EQ(ClassOf(diagram), row.cls);
        EXPECT_EQ(Value(diagram, u"DrawingTemplate"), row.drawingTemplate);
    }
    EXPECT_TRUE(Instances(u"DrawingTemplate").empty()) << "the template's instance lives only to be read";
}

TEST_F(CreateDiagramTest, ADiagramInASetSharesTheFrameOfItsFirstDiagramAndItsLabelsAndChangeMarks)
{
    objectdb::Builder build = Build();
    const objectdb::ObjectId set = build.Create(u"DocumentSet");
    // The two diagrams differ in class and have separate frames, so the result shows which one the
    // new diagram follows: it must be the first, with class PPID and its frame.
    const objectdb::ObjectId first = DiagramWithFrame(u"A", u"PPID"), second = DiagramWithFrame(u"B");
    build.SetText(first, u"DrawingTemplate", u"PIDDrawingTemplate");
    build.Add(set, u"SharedDocuments", first).Add(set, u"SharedDocuments", second);
    const LONG frame = HeldId(first, u"CurrentSchematic");
    // A plain symbol has neither HiddenOn nor Labels, so the change mark is all that is checked on
    // it.
    const objectdb::ObjectId symbol = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
    // HiddenOn of each label (kHole: a position without a value): a diagram id gains the new one
    // at the end; -1 hands its place on (to the next position unless that holds a mark); 0 asks
    // nothing.
    constexpr LONG kHole = -100;
    // Traced with the new id as made: {5} becomes {5, made}, and {0} stays. In {-1, 7} the mark
    // cannot move to position 2, which holds 7, so made lands at position 3 and position 1 is left
    // without a value. In {kHole, -1} it moves from position 2 to 3.
    const std::vector<std::vector<LONG>> hiddenOn = {{5}, {0}, {-1, 7}, {kHole, -1}};
    std::vector<objectdb::ObjectId> labels;
    for (const auto& values : hiddenOn) {
        labels.push_back(build.CreateIn(frame, u"DrawnElements", u"LabelSymbol"));
        // Positions in the store count from 1, so index i is written at i + 1. A hole is skipped
        // and not written as 0, because a stored 0 is a value of its own.
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] != kHole) build.Set(labels.back(), u"HiddenOn", CComVariant(values[i]), LONG(i + 1));
    }
    // This label starts with one definition, made for the first diagram; sharing the frame must
    // add a second one for the new diagram.
    const objectdb::ObjectId tag = build.CreateIn(frame, u"DrawnElements", u"LabelSymbol");
    build.Add(tag, u"Labels", Definition(u"Tag", first));
    const objectdb::ObjectId bare = build.CreateIn(frame, u"DrawnElements", u"LabelSymbol"); // no definition
    const auto before = Made();

    LONG made = 0;
    lmhost::CallResult r = Automation(u"P-102", CComVariant(LONG(set)), &made);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ASSERT_NE(made, 0);
    // The list of frames must be the same as before, not merely as long.
    EXPECT_EQ(Instances(u"Schematic"), before[1]) << "no frame of its own";
    EXPECT_EQ(HeldId(made, u"CurrentSchematic"), frame);
    EXPECT_EQ(ClassOf(made), u"PPID");
    EXPECT_EQ(Value(made, u"DrawingTemplate"), u"PIDDrawingTemplate");
    EXPECT_EQ(Value(made, u"DocumentName"), u"P-102");
    // The new diagram is appended, so the first member stays first and remains the one whose frame
    // later diagrams share.
    EXPECT_EQ(Values(set, u"SharedDocuments"), (std::vector<LONG>{LONG(first), LONG(second), made}));
    // The second diagram is in the set but draws on its own frame, so it does not appear here.
    EXPECT_EQ(Values(frame, u"Documents"), (std::vector<LONG>{LONG(first), made}));
    // Made without a case, the diagram is at the plant's default case, which the marks are kept at.
    const LONG atCase = main->m_currentCase;
    EXPECT_GE(atCase, 0);
    EXPECT_EQ(Value(made, u"DefaultCase"), ToU16(atCase));
    // The loop covers the symbol, the labels, the tag and the bare label alike: an element gets
    // its change mark whether or not it had anything else to update.
    for (LONG element : Values(frame, u"DrawnElements"))
        EXPECT_EQ(Values(element, u"Changed", atCase), std::vector<LONG>{made}) << element;

    // Values reads 0 for a position without a value.
    const std::vector<std::vector<LONG>> expected = {{5, made}, {0}, {0, 7, made}, {0, 0, made}};
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(Values(labels[i], u"HiddenOn"), expected[i]) << i;
    const std::vector<LONG> definitions = Values(tag, u"Labels");
    ASSERT_EQ(definitions.size(), 2u);
    EXPECT_EQ(Value(definitions[1], u"DiagramId", atCase), ToU16(made));
    EXPECT_TRUE(Values(bare, u"Labels").empty());
    EXPECT_EQ(Values(symbol, u"Changed", atCase), std::vector<LONG>{made});
}

TEST_F(CreateDiagramTest, ASetWhoseFirstDiagramHasNoFrameFailsOnBothRoadsAndMakesNothing)
{
    objectdb::Builder build = Build();
    const objectdb::ObjectId set = build.Create(u"DocumentSet");
    // Made with a plain Create and not with DiagramWithFrame, so that CurrentSchematic is left
    // without an object.
    const objectdb::ObjectId frameless = build.Create(u"Diagram");
    build.SetText(frameless, u"DocumentName", u"A").Add(set, u"SharedDocuments", frameless);
    const auto before = Made();
    // Both calls run while the array is filled, the request first, so the store checks in the loop
    // see the state after both of them.
    const lmhost::CallResult results[] = {Request(u"Name=\"X\" Parent=\"" + ToU16(set) + u"\""),
                                          Automation(u"X", CComVariant(LONG(set)))};
    for (const lmhost::CallResult& r : results) {
        EXPECT_EQ(r.hr, E_FAIL);
        // The message names the diagram by its DocumentName, which is why the frameless diagram is
        // given one.
        EXPECT_EQ(FirstDesc(r.errorDescription), u"Unable to find the schematic frame of diagram A to share with");
        EXPECT_EQ(Made(), before);
        EXPECT_EQ(Values(set, u"SharedDocuments"), std::vector<LONG>{LONG(frameless)});
    }
}

// The label of the shared frame names a template the store lacks, so the new diagram's label
// definition cannot be made: the diagram goes again, out of its set and its frame's Documents,
// and the frame it was to share stays.
TEST_F(CreateDiagramTest, ACreationFailingOnceTheDiagramExistsTakesTheDiagramBack)
{
    objectdb::Builder build = Build();
    const objectdb::ObjectId set = build.Create(u"DocumentSet"), first = DiagramWithFrame(u"A");
    build.Add(set, u"SharedDocuments", first);
    const LONG frame = HeldId(first, u"CurrentSchematic");
    const objectdb::ObjectId label = build.CreateIn(frame, u"DrawnElements", u"LabelSymbol");
    build.Add(label, u"Labels", Definition(u"Ghost", first));
    const auto before = Made();

    lmhost::CallResult r = Automation(u"X", CComVariant(LONG(set)));
    EXPECT_EQ(r.hr, LMQ_E_NOTEMPLATE);
    // The snapshot covers the objects themselves. The checks after it cover the links, which could
    // still hold the id of the removed diagram.
    EXPECT_EQ(Made(), before);
    EXPECT_EQ(Values(set, u"SharedDocuments"), std::vector<LONG>{LONG(first)});
    EXPECT_EQ(Values(frame, u"Documents"), std::vector<LONG>{LONG(first)});
    // The definition made for the first diagram is still the only one, so the failed attempt left
    // nothing behind on the label.
    EXPECT_EQ(Values(label, u"Labels").size(), 1u);
}

TEST_F(CreateDiagramTest, TheAutomationMethodSizesTheSheetFromItsArgumentsOrTheUsualSheet)
{
    const CComVariant none;
    // Mind the order of the columns: the inputs are width, height, size, but the expected values
    // are size, height, width. A width empties the sheet size, while a height alone keeps the
    // usual sheet. In the last row the text 12.5 is read as a number and the height of -2 is left
    // unset.
    const struct {
        CComVariant width, height, size;
        const char16_t *sheetSize, *sheetHeight, *sheetWidth;
    } rows[] = {
        {none, none, none, u"IsoA3Wide", u"<unset>", u"<unset>"},
        {CComVariant(10.0), none, none, u"", u"<unset>", u"10"}, // a width names a sheet of its own
        {none, CComVariant(5.0), none, u"IsoA3Wide", u"5", u"<unset>"},
        {none, none, CComVariant(LONG(3)), u"IsoA3Wide", u"<unset>", u"<unset>"}, // a size that is no text
        {none, none, CComVariant(u"A1"), u"A1", u"<unset>", u"<unset>"},
        {CComVariant(u"12.5"), CComVariant(LONG(-2)), none, u"", u"<unset>", u"12.5"},
    };
    for (const auto& row : rows) {
        // The trace shows the row's index, as these rows have no text to name them by.
        SCOPED_TRACE(&row - rows);
        auto before = Made();
        LONG made = 0;
        lmhost::CallResult r = Automation(u"X", none, row.width, row.height, row.size, none, &made);
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        const LONG frame = HeldId(made, u"CurrentSchematic");
        const LONG atCase = main->m_currentCase; // the plant's default: no case was given
        EXPECT_EQ(Value(frame, u"SheetSize", atCase), row.sheetSize);
        EXPECT_EQ(Value(frame, u"SheetHeight", atCase), row.sheetHeight);
        EXPECT_EQ(Value(frame, u"SheetWidth", atCase), row.sheetWidth);
    }
}

TEST_F(CreateDiagramTest, TheAutomationMethodRefusesArgumentsItCannotReadBeforeMakingAnything)
{
    const objectdb::ObjectId pump = Build().Create(u"Pump");
    const CComVariant none;
    // The set must be an integer id: the text "1" is refused although it would convert to a
    // number. Id 9999 has the right form, so it keeps the store's own code but carries the same
    // message. A width or case may be text only if it reads as a number, so "wide" and "x" are
    // type mismatches.
    const struct {
        CComVariant caseId, width, set;
        HRESULT hr;
        const char16_t* desc; // null: any
    } rows[] = {
        {none, none, Missing(), E_FAIL, u"Unable to coerce argument to an LMObject"},
        {none, none, CComVariant(LONG(-1)), E_FAIL, u"Unable to coerce argument to an LMObject"},
        {none, none, CComVariant(u"1"), E_FAIL, u"Unable to coerce argument to an LMObject"},
        {none, none, CComVariant(LONG(9999)), LM_E_NOOBJECT, u"Unable to coerce argument to an LMObject"},
        {none, none, CComVariant(LONG(pump)), E_FAIL, nullptr},
        {none, CComVariant(u"wide"), none, DISP_E_TYPEMISMATCH, nullptr},
        {CComVariant(u"x"), none, none, DISP_E_TYPEMISMATCH, nullptr},
        // A case given must be one the store knows.
        {CComVariant(LONG(0)), none, none, LM_E_NOOBJECT, u"No case with this id"},
        {CComVariant(LONG(-1)), none, none, LM_E_NOOBJECT, u"No case with this id"},
        {CComVariant(LONG(99)), none, none, LM_E_NOOBJECT, u"No case with this id"},
    };
    const auto before = Made();
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        lmhost::CallResult r = Automation(u"X", row.caseId, row.width, none, none, row.set);
        EXPECT_EQ(r.hr, row.hr);
        if (row.desc) {
            EXPECT_EQ(FirstDesc(r.errorDescription), row.desc);
        }
        EXPECT_EQ(Made(), before);
        EXPECT_TRUE(Errors(r).empty()) << "the automation road reports nothing to the host";
    }
    // The call goes straight to main because the Automation helper always passes a valid place for
    // the result.
    lmhost::CallResult r =
        host->Run([&] { return main->CreateDiagram(CComBSTR(u"X"), none, none, none, none, none, nullptr); });
    EXPECT_EQ(r.hr, E_POINTER);
    EXPECT_EQ(FirstDesc(r.errorDescription), u"Invalid pointer passed to method Main::CreateDiagram");
}

TEST_F(CreateDiagramTest, TheScriptsNameCarriesTheClassAfterItsFirstLineFeed)
{
    // The first line feed ends the name. In "P-1\nPP\n\nID" the rest is "PP\n\nID": the line feed
    // after PP is dropped and the next one, which follows a line feed, is kept, giving "PP\nID".
    // In "P-1\n\nPPID" the kept one opens the class.
    const struct {
        const char16_t *text, *name, *diagramClass;
    } rows[] = {
        {u"P-1", u"P-1", u""},
        {u"P-1\nPPID", u"P-1", u"PPID"},
        {u"P-1\nPP\nID", u"P-1", u"PPID"},      // later line feeds go
        {u"P-1\nPP\n\nID", u"P-1", u"PP\nID"},  // but one that follows a line feed stays
        {u"P-1\n\nPPID", u"P-1", u"\nPPID"},
        {u"\nPPID", u"", u"PPID"},
        {u"", u"", u""},
    };
    for (const auto& row : rows) {
        DiagramNameAndClass split = SplitDiagramNameAndClass(row.text);
        EXPECT_EQ(split.name.View(), row.name) << ToUtf8(row.text);
        EXPECT_EQ(split.diagramClass.View(), row.diagramClass) << ToUtf8(row.text);
    }
    // A null text gives a null name, which is kept apart from the empty name that "" gives.
    EXPECT_TRUE(SplitDiagramNameAndClass(nullptr).name.IsNull());

    LONG made = 0;
    // The class part is resolved like the DiagramClass of a request, so a template's name after
    // the line feed gives the template's class and is recorded on the diagram.
    ASSERT_EQ(Automation(u"P-103\nPIDDrawingTemplate", CComVariant(), &made).hr, S_OK);
    EXPECT_EQ(Value(made, u"DocumentName"), u"P-103");
    EXPECT_EQ(ClassOf(made), u"PPID");
    EXPECT_EQ(Value(made, u"DrawingTemplate"), u"PIDDrawingTemplate");
}

} // namespace
