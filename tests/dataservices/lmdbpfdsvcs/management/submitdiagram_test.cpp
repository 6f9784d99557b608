// "DwgManagement::SubmitDiagram" and "DwgManagement::CheckDiagram": the submitted copy of a
// current frame with its references re-pointed, the questions and refusals, and what a failed
// submit leaves.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "management/managementfixture.h"
#include "win/winutf.h"

namespace {

// Submits and checks diagrams and follows their frames from state to state. DrawDiagram fills a
// current frame and keeps its elements in the fixture's members; a submit copies that frame, and
// CopyOf leads from a source element to its copy through the PreviousId the copy stores. The tests
// compare references, change marks and instance lists with what was there before. A check moves
// the submitted frame on to the checked state, so a diagram has to be submitted before it can be
// checked.
class SubmitDiagramTest : public ManagementTest {
protected:
    /// A diagram "P-1" whose current frame draws: symbols A and B, a nozzle on B, a tag label on
    /// A with a "Tag" definition, a connector from A to B, an annotation of A, two notes hidden
    /// on the diagram, and A listed a second time; one mark-up line and an A1 sheet.
    void DrawDiagram()
    {
        diagram = DiagramWithFrame(u"P-1");
        frame = HeldId(diagram, u"CurrentSchematic");
        objectdb::Builder build = Build();
        build.Name(diagram, u"P-1");
        a = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
        b = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
        nozzle = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
        build.SetObject(nozzle, u"Symbol", b);
        // The label belongs to A through LabelSymbols and is drawn by the frame as well, so its
        // copy has two places to be hooked up.
        label = build.CreateIn(a, u"LabelSymbols", u"LabelSymbol");
        build.Add(frame, u"DrawnElements", label).Add(label, u"Labels", Definition(u"Tag", LONG(diagram)));
        connector = build.CreateIn(frame, u"DrawnElements", u"Connector");
        start = build.CreateIn(connector, u"Start", u"ConnectorFeature");
        objectdb::ObjectId end = build.CreateIn(connector, u"End", u"ConnectorFeature");
        build.SetObject(start, u"ObjectSymbol", a).SetObject(end, u"ObjectSymbol", b);
        annotation = build.CreateIn(frame, u"DrawnElements", u"Annotation");
        build.SetObject(annotation, u"AnnotatedObject", a);
        for (int i = 0; i < 2; ++i) {
            objectdb::ObjectId note = build.CreateIn(frame, u"DrawnElements", u"LabelSymbol");
            // HiddenOn holds the id of the diagram the note is hidden on; the copies of such notes
            // must not remain after a submit.
            build.Set(note, u"HiddenOn", CComVariant(LONG(diagram)), 1);
        }
        // A now stands in the frame twice, giving nine entries: A, B, nozzle, label, connector,
        // annotation, two notes and A. A submit leaves copies of seven of them, without the notes.
        build.Add(frame, u"DrawnElements", a);
        line = build.Create(u"Line");
        build.Set(line, u"MarkUp", CComVariant(true)).Add(frame, u"MarkUp", line);
        build.SetText(frame, u"SheetSize", u"A1").Set(frame, u"SheetHeight", CComVariant(594.0));
        // A submit that succeeds hands this mark to the copy and clears it here.
        build.Set(a, u"Changed", CComVariant(LONG(diagram)), 1);
    }

    LONG PreviousId(objectdb::ObjectId id) { return GetIntegerAttribute(Obj(id), u"PreviousId", LM_CASE_BASE); }
    /// The first element of the frame copied from the source.
    objectdb::ObjectId CopyOf(objectdb::ObjectId submitted, objectdb::ObjectId source)
    {
        // The first match wins, which matters for A, whose two entries give two copies: references
        // point at the first. Empty entries are skipped, and 0 means that no copy was found.
        for (LONG copy : Values(submitted, u"DrawnElements"))
            if (copy && PreviousId(copy) == LONG(source)) return copy;
        return 0;
    }

    objectdb::ObjectId diagram = 0, frame = 0, a = 0, b = 0, nozzle = 0, label = 0, connector = 0, start = 0,
                       annotation = 0, line = 0;
};

TEST_F(SubmitDiagramTest, TheSubmittedFrameHoldsACopyOfEachShownElementPointingAtTheCopiesOfItsTargets)
{
    DrawDiagram();
    // Three label symbols exist at this point, the tag label and the two notes; the submit may add
    // only the tag label's copy, making four.
    const LONG labelsBefore = LONG(Instances(u"LabelSymbol").size());
    lmhost::CallResult r = Submit(diagram);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    // Reads as status 2, error code 0 and no text. In the other tests an error code of 1 goes with
    // a question and 2 with a missing or denied privilege.
    EXPECT_EQ(Answer(r), u"2/0/");
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Activity), std::vector<std::u16string>{u"Submitted diagram P-1"});
    EXPECT_EQ(Value(diagram, u"Status"), u"2");

    const objectdb::ObjectId submitted = HeldId(diagram, u"SubmittedSchematic");
    ASSERT_NE(submitted, 0);
    std::vector<LONG> sources;
    for (LONG copy : Values(submitted, u"DrawnElements"))
        if (copy) sources.push_back(PreviousId(copy));
    // The hidden notes' copies are gone from the database, not only from the frame.
    EXPECT_EQ(sources, (std::vector<LONG>{a, b, nozzle, label, connector, annotation, a}));
    EXPECT_EQ(LONG(Instances(u"LabelSymbol").size()), labelsBefore + 1);

    // The first copy of A is the one everything that hangs on A now hangs on.
    const objectdb::ObjectId copyOfA = CopyOf(submitted, a), copyOfB = CopyOf(submitted, b);
    const objectdb::ObjectId copyOfLabel = CopyOf(submitted, label), copyOfNozzle = CopyOf(submitted, nozzle);
    EXPECT_EQ(HeldId(copyOfLabel, u"LabelledObject"), copyOfA);
    // Both directions are checked: the label copy names the copy of A, and that copy lists the
    // label copy and nothing else.
    EXPECT_EQ(Values(copyOfA, u"LabelSymbols"), std::vector<LONG>{copyOfLabel});
    EXPECT_EQ(HeldId(CopyOf(submitted, annotation), u"AnnotatedObject"), copyOfA);
    EXPECT_EQ(HeldId(copyOfNozzle, u"Symbol"), copyOfB);
    EXPECT_EQ(Values(copyOfB, u"Fittings"), std::vector<LONG>{copyOfNozzle});
    // The connector's ends are not listed by the frame themselves, yet they are copied with the
    // connector and re-pointed at the symbol copies.
    const objectdb::ObjectId copiedStart = HeldId(CopyOf(submitted, connector), u"Start");
    EXPECT_EQ(PreviousId(copiedStart), LONG(start));
    EXPECT_EQ(HeldId(copiedStart, u"ObjectSymbol"), copyOfA);
    EXPECT_EQ(HeldId(HeldId(CopyOf(submitted, connector), u"End"), u"ObjectSymbol"), copyOfB);

    // The current frame is as it was, but for its change marks, which the copies carry.
    EXPECT_EQ(Values(a, u"LabelSymbols"), std::vector<LONG>{label});
    EXPECT_EQ(Values(b, u"Fittings"), std::vector<LONG>{nozzle});
    EXPECT_EQ(HeldId(start, u"ObjectSymbol"), a);
    EXPECT_TRUE(Values(a, u"Changed").empty());
    EXPECT_EQ(Values(copyOfA, u"Changed"), std::vector<LONG>{LONG(diagram)});

    // Mark-up is shared, not copied: the submitted frame lists the very same line.
    EXPECT_EQ(Values(submitted, u"MarkUp"), std::vector<LONG>{line});
    EXPECT_EQ(Value(submitted, u"SheetSize"), u"A1");
    EXPECT_EQ(Value(submitted, u"SheetHeight"), u"594");
}

TEST_F(SubmitDiagramTest, AResubmitAsksUnlessForcedAndThenReplacesTheSubmittedAndCheckedFramesOnly)
{
    struct Case {
        std::initializer_list<LONG> frames;
        bool force;
        std::u16string answer;
    };
    // The numbers choose which frames are made; 1 to 4 together give a current, a submitted, a
    // checked and an issued one. The second row has a checked frame but no submitted one and still
    // leads to the same question.
    const Case cases[] = {
        {{1, 2}, false, u"1/1/Diagram P-1 is currently submitted -resubmit?"},
        {{1, 3}, false, u"1/1/Diagram P-1 is currently submitted -resubmit?"},
        {{1, 2, 3, 4}, true, u"2/0/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        objectdb::ObjectId diagram = DiagramWithFrames(c.frames);
        Build().SetText(diagram, u"DocumentName", u"P-1");
        std::vector<LONG> before;
        for (const OLECHAR* role : {u"SubmittedSchematic", u"CheckedSchematic", u"IssuedSchematic"})
            before.push_back(HeldId(diagram, role));
        lmhost::CallResult r = Submit(diagram, c.force ? u" Force=\"1\"" : u"");
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        EXPECT_EQ(Answer(r), c.answer);
        // A question is answered with S_OK too, so the answer text and the untouched frames are
        // what show that nothing was submitted.
        if (!c.force) {
            EXPECT_EQ(HeldId(diagram, u"SubmittedSchematic"), before[0]);
            EXPECT_EQ(HeldId(diagram, u"CheckedSchematic"), before[1]);
            continue;
        }
        EXPECT_FALSE(Exists(before[0]));
        EXPECT_FALSE(Exists(before[1]));
        EXPECT_EQ(HeldId(diagram, u"CheckedSchematic"), 0);
        // The issued frame must survive a resubmit, since changes since the last issue are shown
        // against it.
        EXPECT_EQ(HeldId(diagram, u"IssuedSchematic"), before[2]);
        EXPECT_NE(HeldId(diagram, u"SubmittedSchematic"), 0);
    }
}

TEST_F(SubmitDiagramTest, AForcedResubmitDeletesTheOldCopiesWithTheirFrame)
{
    DrawDiagram();
    ASSERT_EQ(Submit(diagram).hr, S_OK);
    const objectdb::ObjectId old = HeldId(diagram, u"SubmittedSchematic");
    // Taken now, because the frame that lists the copies no longer exists after the second submit.
    std::vector<LONG> copies = Values(old, u"DrawnElements");
    // The label copy and the nozzle copy belong to the symbol copies, not to the frame.
    ASSERT_EQ(Values(CopyOf(old, a), u"LabelSymbols").size(), 1u);
    ASSERT_EQ(Values(CopyOf(old, b), u"Fittings").size(), 1u);
    ASSERT_EQ(Submit(diagram, u" Force=\"1\"").hr, S_OK);
    EXPECT_FALSE(Exists(old));
    for (LONG copy : copies)
        EXPECT_FALSE(Exists(copy)) << copy;
    EXPECT_EQ(Instances(u"LabelSymbol").size(), 4u) << "the tag, the two hidden notes and one copy of the tag";
}

TEST_F(SubmitDiagramTest, ASubmitThatCannotBeMadeIsRefusedAndLeavesNothingBehind)
{
    // Run outside a request, so no transaction takes back what the submit itself leaves.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        HRESULT hr;
        std::u16string desc;
    };
    const Case cases[] = {
        {"no current frame",
         [&] {
             ComPtr<LMAttribute> current;
             GetAttributeObject(Obj(diagram), u"CurrentSchematic", current);
             UnsetAttributeValue(current, 0);
         },
         E_FAIL,
         u"The current schematic could not be found"},
        {"a template the store lacks",
         [&] { Build().Add(label, u"Labels", Definition(u"Missing", LONG(diagram))); }, E_FAIL,
         u"This diagram contains labels for which there is no matching template.\n"
         u"This diagram cannot be submitted until they are fixed or removed."},
        // Found once every element is copied: the copies, the label's among them, must go.
        {"a connector without ends", [&] { Build().CreateIn(frame, u"DrawnElements", u"Connector"); }, E_POINTER,
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Draws a new diagram for this row, and the members then name its elements, so the diagram
        // an earlier row spoiled is not used again.
        DrawDiagram();
        c.spoil();
        // Listed after the spoiling, so that what spoil itself creates, such as the connector
        // without ends, counts as already there.
        const auto made = Made();
        const auto drawn = Instances(u"DrawnElement");
        lmhost::CallResult r = Run([&] { main->SubmitDiagram(Obj(diagram), true); });
        EXPECT_EQ(r.hr, c.hr);
        if (!c.desc.empty()) {
            EXPECT_EQ(raisedDesc, c.desc);
        }
        EXPECT_EQ(Made(), made);
        EXPECT_EQ(Instances(u"DrawnElement"), drawn);
        EXPECT_EQ(Values(a, u"LabelSymbols"), std::vector<LONG>{label});
        EXPECT_EQ(Values(b, u"Fittings"), std::vector<LONG>{nozzle});
        EXPECT_EQ(HeldId(diagram, u"SubmittedSchematic"), 0);
        // The mark is still on A: had the failed submit cleared it, the change would be lost with
        // no copy to carry it.
        EXPECT_EQ(Values(a, u"Changed"), std::vector<LONG>{LONG(diagram)});
    }
}

TEST_F(SubmitDiagramTest, BadRequestsChangeNothing)
{
    Reload({{u"IDWF", u"TRUE"}});
    DrawDiagram();
    // The discipline row needs both sides: this client belongs to Mechanical, while the diagram is
    // given to Process below.
    host->DeclareClient({u"mechanical", true, {}, u"Mechanical"});
    // The stored status 1 is what the loop expects back after every row; a submit would make it 2
    // and a check 3.
    Build().SetText(diagram, u"OwningDiscipline", u"Process").Set(diagram, u"Status", CComVariant(LONG(1)));
    const objectdb::ObjectId set = Build().Create(u"DocumentSet"), pump = Build().Create(u"Pump");
    auto notADiagram = [](objectdb::ObjectId id) { return u"Object " + ToUtf16(std::to_string(id)) + u" is not a diagram"; };
    struct Case {
        objectdb::ObjectId id;
        const char16_t* client;
        HRESULT hr;
        std::u16string desc;
    };
    // The ids 0 and -3 are answered with S_OK and an empty response; 999999 names no object and
    // fails.
    const Case cases[] = {
        {0, u"", S_OK, u""},
        {-3, u"", S_OK, u""},
        {999999, u"", HRESULT(0x8004B001), u""},
        {set, u"", E_FAIL, notADiagram(set)},
        {pump, u"", E_FAIL, notADiagram(pump)},
        {diagram, u"mechanical", E_FAIL, u"Only documents owned by your discipline can be submitted, checked or issued."},
    };
    for (const OLECHAR* request : {u"DwgManagement::SubmitDiagram", u"DwgManagement::CheckDiagram"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(ToUtf8(request) + " " + std::to_string(c.id));
            const auto made = Made();
            // Forced, so that a question cannot take the place of the refusal a row expects.
            lmhost::CallResult r = Request(request, c.id, u" Force=\"1\"", c.client);
            EXPECT_EQ(r.hr, c.hr);
            if (!c.desc.empty()) {
                EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
            }
            if (c.hr == S_OK) {
                EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty()) << ToUtf8(r.document);
            }
            EXPECT_EQ(Errors(r).size(), c.hr == S_OK ? 0u : 1u) << "a failure is reported to the host";
            EXPECT_EQ(Made(), made);
            EXPECT_EQ(Value(diagram, u"Status"), u"1");
        }
    }
}

TEST_F(SubmitDiagramTest, ACheckAsksAboutChangesUnlessForcedAndForcedStillNeedsThePrivilege)
{
    DrawDiagram();
    Build().Set(diagram, u"Status", CComVariant(LONG(1)));
    ASSERT_EQ(Submit(diagram).hr, S_OK);
    const objectdb::ObjectId submitted = HeldId(diagram, u"SubmittedSchematic");
    host->DeclareClient({u"viewer", false, {u"View Drawing"}, u""});
    // Has to come after the submit, which clears the current frame's marks; this new mark is what
    // the check asks about.
    Run([&] { EXPECT_EQ(main->SetChanged(Obj(b), LONG(diagram)), S_OK); });
    auto check = [&](const std::u16string& more, const std::u16string& client = u"") {
        return Answer(Request(u"DwgManagement::CheckDiagram", diagram, more, client));
    };
    // The status stays 2 and the error code is 2: forcing settles the question but doesn't replace
    // the privilege this client lacks.
    EXPECT_EQ(check(u" Force=\"1\"", u"viewer"), u"2/2/You don't have a sufficient privilege to check a document.\n\n");
    const std::u16string question = check(u""), asked = u"2/1/P-1 has changed since it was submitted\n\n";
    // Only the head and the tail of the question are compared. The 16 below is the length of the
    // tail, a line break and 15 characters.
    EXPECT_EQ(question.substr(0, asked.size()), asked);
    EXPECT_EQ(question.substr(question.size() - 16), u"\nCheck diagram ?");
    EXPECT_EQ(HeldId(diagram, u"SubmittedSchematic"), submitted) << "a question changes nothing";

    // A denied privilege on the diagram itself stops even a client that may otherwise check, as
    // the forced check after the clearing shows.
    host->Store().Find(diagram)->privileges.push_back({u"CheckDocument", CComVariant(false)});
    EXPECT_EQ(check(u" Force=\"1\""), u"2/2/Cannot check 'P-1' due to DENY privilege defined on 'P-1'.");
    host->Store().Find(diagram)->privileges.clear();

    lmhost::CallResult r = Request(u"DwgManagement::CheckDiagram", diagram, u" Force=\"1\"");
    EXPECT_EQ(Answer(r), u"3/0/");
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Activity), std::vector<std::u16string>{u"Checked diagram P-1"});
    // The id is the same as before the check: the frame itself has moved from one state to the
    // other.
    EXPECT_EQ(HeldId(diagram, u"CheckedSchematic"), submitted);
    EXPECT_EQ(HeldId(diagram, u"SubmittedSchematic"), 0) << "one frame, one state";
    EXPECT_EQ(Value(diagram, u"Status"), u"3");

    // Nothing submitted any more: the host is told, and the answer keeps status 2.
    r = Request(u"DwgManagement::CheckDiagram", diagram, u" Force=\"1\"");
    EXPECT_EQ(Answer(r), u"2/3/");
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Show),
              std::vector<std::u16string>{u"There is currently no submitted state of this diagram to check"});
    EXPECT_EQ(HeldId(diagram, u"CheckedSchematic"), submitted);
}

} // namespace
