// Field triggers: what a fired trigger records again, the events it sends to the label's viewers,
// and the new field texts it carries to the checked or issued copy of the label.
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "com/dispatch.h"
#include "com/objectbase.h"
#include "events/pfdmodifyevent.h"
#include "labels/labelsfixture.h"
#include "rules/lmdbpfdutils.h"

namespace {

/// A trigger that hands out the keys it is given (as BSTRs, VARIANTs or integers, or no array)
/// and writes down each call of the service: "Clear F2", "Begin F2", "End".
class RecordingTrigger : public ComObjectRoot<DispatchStub<LMQTrigger>> {
public:
    // Selects the element type of the array GetFieldKeys builds. None leaves the array null, which
    // differs from an array without elements.
    enum class Shape { None, Bstr, Variant, Integer };

    // Builds a new array from keys_ on each call, so the caller owns what it receives. With
    // Shape::None it returns S_OK and a null array, and the service has to cope with having no
    // keys at all.
    HRESULT GetFieldKeys(SAFEARRAY** keys) override
    {
        *keys = nullptr;
        if (shape == Shape::None) return S_OK;
        const VARTYPE vt = shape == Shape::Bstr ? VT_BSTR : shape == Shape::Variant ? VT_VARIANT : VT_I4;
        *keys = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(keys_.size()));
        // SafeArrayPutElement copies the string or VARIANT it is given, so key may be freed at the
        // end of each pass. A BSTR is passed as the pointer itself, while a VARIANT or an integer
        // is passed by its address.
        for (LONG i = 0; i < static_cast<LONG>(keys_.size()); ++i) {
            CComVariant key(keys_[i].c_str());
            if (shape == Shape::Bstr) SafeArrayPutElement(*keys, &i, key.bstrVal);
            if (shape == Shape::Variant) SafeArrayPutElement(*keys, &i, &key);
            if (shape == Shape::Integer) {
                // Integer keys ignore the texts in keys_ and take just their count: two entries
                // give 3 and 4. If the service read these as field numbers it would record fields
                // 3 and 4 instead of falling back to all of them.
                LONG number = i + 3;
                SafeArrayPutElement(*keys, &i, &number);
            }
        }
        return S_OK;
    }
    HRESULT GetObject(LMObject** object) override
    {
        *object = owner.Get();
        // The out parameter carries its own reference, which the caller releases. An empty owner
        // gives S_OK with a null object.
        if (owner) owner->AddRef();
        return S_OK;
    }
    HRESULT BeginKey(VARIANT key) override { return Note(u"Begin ", key); }
    HRESULT EndKey() override
    {
        // Noted before the result is decided, so a failing End shows up in calls as well.
        calls.push_back(u"End");
        // Fails the first endFailures calls and succeeds from then on. With 1, the first call sees
        // 1 and returns E_FAIL, the second sees 0 and returns S_OK; further calls just count below
        // zero.
        return endFailures-- > 0 ? E_FAIL : S_OK;
    }
    HRESULT ClearKey(VARIANT key) override { return Note(u"Clear ", key); }
    HRESULT SetMode(LONG) override { return S_OK; }
    HRESULT SetService(BSTR) override { return S_OK; }

    // Sets what later GetFieldKeys calls hand out. It leaves calls alone, so a test that reuses
    // the trigger clears that list itself.
    void Keys(Shape s, std::vector<std::u16string> k)
    {
        shape = s;
        keys_ = std::move(k);
    }

    // What GetObject answers as the trigger's object. Tests swap it to move the trigger to another
    // label, or empty it for a trigger without an object.
    ComPtr<LMObject> owner;
    std::vector<std::u16string> calls;
    int endFailures = 0;

private:
    // Writes down the call with its key. A key that isn't a BSTR is noted as "?", so a service
    // passing another type fails the comparison instead of having bstrVal misread.
    HRESULT Note(const char16_t* what, const VARIANT& key)
    {
        calls.push_back(what + std::u16string(key.vt == VT_BSTR ? key.bstrVal : u"?"));
        return S_OK;
    }
    Shape shape = Shape::None;
    std::vector<std::u16string> keys_;
};

/// The calls that record the fields, in order.
std::vector<std::u16string> RecordedFields(std::initializer_list<int> fields)
{
    std::vector<std::u16string> calls;
    for (int n : fields) {
        const std::u16string key = u"F" + ToU16(n);
        // One field takes three calls in this order: {3} gives "Clear F3", "Begin F3", "End". The
        // old recording is cleared before the new one opens.
        calls.insert(calls.end(), {u"Clear " + key, u"Begin " + key, u"End"});
    }
    return calls;
}

// Adds to the fields fixture a current frame that draws the label, and a recording trigger owned
// by definition. The helpers build copies of the label in other review states, so a test can
// compare what a fired trigger does to the current label and to its copies.
class FieldTriggerTest : public FieldsTest {
protected:
    void SetUp() override
    {
        FieldsTest::SetUp();
        frame = Build().Create(u"Schematic");
        // The diagram must hold the frame and the frame must draw the labelled element, or the
        // label would be on no drawing and ProcessTrigger would find nothing to do.
        Build().SetObject(diagram, u"CurrentSchematic", frame).Add(frame, u"DrawnElements", HeldId(label, u"LabelledObject"));
        trigger = MakeComObject<RecordingTrigger>();
        trigger->owner = Obj(definition);
    }

    /// A frame of the diagram for a review state holding a copy of the element (0: the label).
    objectdb::ObjectId CopySymbol(const OLECHAR* state, objectdb::ObjectId of = 0)
    {
        objectdb::Builder build = Build();
        const objectdb::ObjectId stateFrame = build.Create(u"Schematic");
        build.SetObject(diagram, state, stateFrame);
        const objectdb::ObjectId copy = build.CreateIn(stateFrame, u"DrawnElements", u"LabelSymbol");
        // PreviousId is what ties a copy to its source. Giving another element's id as `of`
        // produces a symbol that sits in the right frame but doesn't count as the label's copy.
        build.Set(copy, u"PreviousId", CComVariant(static_cast<LONG>(of ? of : label)));
        return copy;
    }
    /// A label added to the copy, its fields holding old texts.
    objectdb::ObjectId CopiedLabel(objectdb::ObjectId copy)
    {
        objectdb::Builder build = Build();
        const objectdb::ObjectId copiedLabel = Definition(u"Stream", static_cast<LONG>(diagram));
        // Fields 1 to 3 start with the value 1 for case 1, the case StoredValue reads. A field
        // still reading "1" was therefore left alone, and one reading "298.15" was rewritten.
        for (LONG n = 1; n <= 3; ++n) build.Set(copiedLabel, u"Fields", CComVariant(u"<Real Value=\"1\"/>"), n, 1);
        build.Add(copy, u"Labels", copiedLabel);
        return copiedLabel;
    }
    objectdb::ObjectId CopyOfLabel(const OLECHAR* state, objectdb::ObjectId of = 0)
    {
        return CopiedLabel(CopySymbol(state, of));
    }
    /// The Value of field n of a label's "Fields", for the fixture's case.
    std::u16string StoredValue(objectdb::ObjectId of, LONG n)
    {
        ComPtr<LMAttribute> fields;
        GetAttributeObject(Obj(of), u"Fields", LONG(1), fields);
        const std::u16string text(GetAttributeXMLTextAtBSTR(fields, n).View());
        const size_t at = text.find(u"Value=\"");
        // The 7 skips the marker Value=" itself. For <Real Value="1"/> the marker is at 6, the
        // value starts at 13 and the closing quote is at 14, so 14 - 6 - 7 = 1 character is taken.
        // A text without the marker is returned whole, which makes a failed comparison readable.
        return at == std::u16string::npos ? text : text.substr(at + 7, text.find(u'"', at + 7) - at - 7);
    }
    // Calls the propagation step directly instead of through ProcessTrigger, with a fresh
    // evaluation context each time so that nothing evaluated earlier is carried over.
    HRESULT Propagate()
    {
        FieldEvaluationContext context;
        return host->Run([&] { return main->PropagateFieldChange(trigger.Get(), Obj(diagram), Obj(label), &context); }).hr;
    }

    objectdb::ObjectId frame = 0;
    ComPtr<CComObject<RecordingTrigger>> trigger;
};

// Keys count when they are text, in a BSTR or VARIANT array, and end in a usable number. With no
// array or with integer keys, the service records all six fields instead.
TEST_F(FieldTriggerTest, ATriggerRecordsTheFieldsItsKeysNameElseEveryFieldFromOne)
{
    using Shape = RecordingTrigger::Shape;
    // In the last row just F2 and G12 survive: the first character isn't checked, so G12 means
    // field 12. Zero, a missing number, letters and a number beyond 32 bits are skipped without
    // failing the call. Fields 7 and 12 show that a named field may lie beyond the six recorded by
    // default.
    const struct Row {
        const char* name;
        Shape shape;
        std::vector<std::u16string> keys;
        std::vector<std::u16string> recorded;
    } rows[] = {
        {"text keys", Shape::Bstr, {u"F3", u"F7"}, RecordedFields({3, 7})},
        {"no keys", Shape::None, {}, RecordedFields({1, 2, 3, 4, 5, 6})},
        {"integer keys", Shape::Integer, {u"", u""}, RecordedFields({1, 2, 3, 4, 5, 6})},
        {"keys naming no field", Shape::Variant, {u"F2", u"Fx", u"F0", u"F", u"", u"F99999999999", u"G12"},
         RecordedFields({2, 12})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        trigger->Keys(row.shape, row.keys);
        // The rows share one trigger, so calls left from the row before would be compared as well.
        trigger->calls.clear();
        lmhost::CallResult r = host->Run([&] { return main->RefreshLabelTrigger(Obj(definition), trigger.Get()); });
        EXPECT_EQ(r.hr, S_OK) << std::string(r.errorDescription.begin(), r.errorDescription.end());
        EXPECT_EQ(trigger->calls, row.recorded);
    }
}

TEST_F(FieldTriggerTest, ARecordingThatFailsToCloseIsClosedAgain)
{
    // One failure makes the first End fail and the second succeed. The service still returns the
    // first error, and the second End keeps the recording from staying open.
    trigger->endFailures = 1;
    EXPECT_EQ(host->Run([&] { return main->RecordFieldTrigger(Obj(definition), StreamNode().Get(), 2, trigger.Get()); }).hr,
              E_FAIL);
    EXPECT_EQ(trigger->calls, (std::vector<std::u16string>{u"Clear F2", u"Begin F2", u"End", u"End"}));
}

TEST_F(FieldTriggerTest, ARecordedFieldFollowsThePlantValueItShows)
{
    // The host's own trigger of the label: a write of the recorded value fires it.
    ComPtr<LMQTrigger> labelTrigger;
    ASSERT_EQ(Obj(definition)->GetTrigger(CComBSTR(u"Label"), &labelTrigger), S_OK);
    ASSERT_EQ(host->Run([&] { return main->RefreshLabelTrigger(Obj(definition), labelTrigger.Get()); }).hr, S_OK);
    // Forgets whatever fired while the fields were being recorded, so the list below holds just
    // what the temperature write causes.
    main->triggeredIds.clear();
    ComPtr<LMAttribute> temperature;
    GetAttributeObject(Obj(connection), u"Temperature", LONG(1), temperature);
    // The write runs in its own host call, after the one that recorded the fields. Exactly one
    // entry is expected, so the label must not be triggered twice by a single write.
    ASSERT_EQ(host->Run([&] { return temperature->PutValue(CComVariant(), CComVariant(), CComVariant(310.0)); }).hr, S_OK);
    EXPECT_EQ(main->triggeredIds, std::vector<LONG>{static_cast<LONG>(definition)});
}

TEST_F(FieldTriggerTest, NoTriggerFailsAndATriggerOfNoLabelOnADrawingDoesNothing)
{
    EXPECT_EQ(host->Run([&] { return main->ProcessTrigger(nullptr, nullptr); }).hr, E_POINTER);
    // This label was created on its own and no symbol holds it, so there is no drawing to notify.
    // Neither it nor a missing owner is an error, unlike a null trigger.
    trigger->owner = Obj(Build().Create(u"Label"));
    EXPECT_EQ(host->Run([&] { return main->ProcessTrigger(trigger.Get(), nullptr); }).hr, S_OK);
    trigger->owner = nullptr;
    EXPECT_EQ(host->Run([&] { return main->ProcessTrigger(trigger.Get(), nullptr); }).hr, S_OK);
    EXPECT_TRUE(trigger->calls.empty());
}

TEST_F(FieldTriggerTest, EachDocumentAndStatusThatShowsTheLabelHearsOfItAndRecordsItAgain)
{
    // A label on mark-up that the current and the checked state share; the current frame is
    // shown by a second document as well.
    objectdb::Builder build = Build();
    const objectdb::ObjectId other = build.Create(u"Diagram");
    const objectdb::ObjectId checked = build.Create(u"Schematic");
    build.SetObject(diagram, u"CheckedSchematic", checked).Add(frame, u"Documents", other);
    const objectdb::ObjectId markUp = build.CreateIn(frame, u"DrawnElements", u"Line");
    // The same line is listed as mark-up by both frames, which is how one label comes to be shown
    // in two statuses.
    build.Set(markUp, u"MarkUp", CComVariant(true), 0, 1).Add(frame, u"MarkUp", markUp).Add(checked, u"MarkUp", markUp);
    const objectdb::ObjectId symbol = build.CreateIn(markUp, u"LabelSymbols", u"LabelSymbol");
    const objectdb::ObjectId onMarkUp = Definition(u"Stream", static_cast<LONG>(diagram), connection);
    build.Add(symbol, u"Labels", onMarkUp);
    trigger->owner = Obj(onMarkUp);
    trigger->Keys(RecordingTrigger::Shape::Bstr, {u"F2"});
    // Puts a viewer on each of the four document and status pairs, so that each pair has someone
    // to send an event to.
    for (objectdb::ObjectId document : {diagram, other})
        for (LONG status : {1, 3})
            ASSERT_EQ(host->Run([&] { return main->AddDiagramUser(Obj(document).Get(), status); }, u"alice").hr, S_OK);

    // The set would hide an event sent twice for the same pair, so queued counts them separately:
    // four events and four distinct pairs together mean one each.
    std::set<std::pair<LONG, LONG>> sent;
    size_t queued = 0;
    // The queue is read inside the same host call that processes the trigger, before the end of
    // the call can deal with the queued events.
    host->Run([&] {
        EXPECT_EQ(main->ProcessTrigger(trigger.Get(), nullptr), S_OK);
        SAFEARRAY* events = nullptr;
        host->Queue().Snapshot(&events);
        for (LONG i = 0; events && i < static_cast<LONG>(events->rgsabound[0].cElements); ++i) {
            ComPtr<IDispatch> element;
            SafeArrayGetElement(events, &i, element.ReleaseAndGetAddressOf());
            // The ComPtr from QueryTo is gone after this statement. The raw pointer stays valid
            // because element and the array still hold references to the event.
            auto* event = static_cast<PFDModifyEvent*>(QueryTo<IPFDModifyEvent>(element.Get()).Get());
            EXPECT_EQ(event->ObjectId, static_cast<LONG>(symbol));
            sent.insert({event->DocumentId, event->Status});
            ++queued;
        }
        // Destroying the array also releases the references it holds on the events.
        if (events) SafeArrayDestroy(events);
        return S_OK;
    });
    const LONG d = static_cast<LONG>(diagram), o = static_cast<LONG>(other);
    EXPECT_EQ(queued, 4u);
    EXPECT_EQ(sent, (std::set<std::pair<LONG, LONG>>{{d, 1}, {d, 3}, {o, 1}, {o, 3}}));
    // Field 2 is recorded once for each of the four pairs, giving twelve calls in all.
    EXPECT_EQ(trigger->calls, RecordedFields({2, 2, 2, 2}));
}

TEST_F(FieldTriggerTest, TheCheckedCopyElseTheIssuedCopyTakesTheNewTextsOfTheNamedFields)
{
    trigger->Keys(RecordingTrigger::Shape::Bstr, {u"F2"});
    const struct Row {
        const char* name;
        // The values line up with the states by position. In "both", the checked copy takes 298.15
        // and the issued copy keeps 1, so a single copy is updated and checked goes first.
        std::vector<const OLECHAR*> states;
        std::vector<const char16_t*> values; // field 2 of each copy in turn; field 3 stays
    } rows[] = {
        {"checked", {u"CheckedSchematic"}, {u"298.15"}},
        {"issued", {u"IssuedSchematic"}, {u"298.15"}},
        {"both", {u"CheckedSchematic", u"IssuedSchematic"}, {u"298.15", u"1"}},
        {"submitted only", {u"SubmittedSchematic"}, {u"1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Empties the three state attributes so that a copy made for an earlier row can't be found
        // again.
        for (const OLECHAR* state : {u"SubmittedSchematic", u"CheckedSchematic", u"IssuedSchematic"})
            Build().Set(diagram, state, CComVariant());
        std::vector<objectdb::ObjectId> copies;
        for (const OLECHAR* state : row.states) copies.push_back(CopyOfLabel(state));
        EXPECT_EQ(Propagate(), S_OK);
        for (size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(StoredValue(copies[i], 2), row.values[i]);
            // The trigger names F2 alone, so the neighbouring field has to keep its old text.
            EXPECT_EQ(StoredValue(copies[i], 3), u"1");
        }
    }
}

TEST_F(FieldTriggerTest, NoCopyAMissingCopiedLabelOrKeysNamingNoFieldChangeNothing)
{
    // A copy of another element is no copy of the label.
    trigger->Keys(RecordingTrigger::Shape::Bstr, {u"F2"});
    // The copy's PreviousId names definition instead of the label, so it isn't matched although it
    // sits in the checked frame.
    const objectdb::ObjectId other = CopyOfLabel(u"CheckedSchematic", definition);
    EXPECT_EQ(Propagate(), S_OK);
    EXPECT_EQ(StoredValue(other, 2), u"1");

    // Keys below 1 would address field 1.
    const objectdb::ObjectId copied = CopyOfLabel(u"CheckedSchematic");
    // Neither key gives a field number of 1 or more. Both have to be dropped, leaving no field to
    // write.
    trigger->Keys(RecordingTrigger::Shape::Bstr, {u"F0", u"Fx"});
    EXPECT_EQ(Propagate(), S_OK);
    EXPECT_EQ(StoredValue(copied, 1), u"1");

    // Labels pair by position: the copy's first holds none, its second takes the source's second.
    const objectdb::ObjectId second = Definition(u"Stream", static_cast<LONG>(diagram), connection);
    Build().Set(second, u"Cases", CComVariant(LONG(1)), 1).Add(label, u"Labels", second);
    const objectdb::ObjectId copy = CopySymbol(u"CheckedSchematic");
    CopiedLabel(copy);
    const objectdb::ObjectId paired = CopiedLabel(copy);
    // Empties the first position without closing the gap, so paired stays second.
    Build().Set(copy, u"Labels", CComVariant(), 1);
    ComPtr<LMAttribute> copyLabels;
    // Confirms the arrangement before the real check: the list still counts two entries and the
    // first holds no object. If the list had closed up, paired would be first and the test would
    // prove nothing about pairing.
    ASSERT_EQ(GetAttributeObjectWithCount(Obj(copy), u"Labels", LM_CASE_BASE, copyLabels), 2);
    ASSERT_FALSE(GetAttributeObjectAtPtr(copyLabels.Get(), 1));
    trigger->Keys(RecordingTrigger::Shape::Bstr, {u"F2"});
    EXPECT_EQ(Propagate(), S_OK);
    EXPECT_EQ(StoredValue(paired, 2), u"298.15");
}

TEST_F(FieldTriggerTest, AFiredTriggerTouchesNoCopyUntilADiagramWasCheckedOrIssued)
{
    trigger->Keys(RecordingTrigger::Shape::Bstr, {u"F2"});
    const objectdb::ObjectId copied = CopyOfLabel(u"CheckedSchematic");
    // The order matters because both passes use the same copy: it must be seen unchanged with flag
    // 0 before flag 1 lets the new text through.
    for (BYTE flag : {0, 1}) {
        main->m_fieldPropagation = flag;
        EXPECT_EQ(host->Run([&] { return main->ProcessTrigger(trigger.Get(), nullptr); }).hr, S_OK);
        EXPECT_EQ(StoredValue(copied, 2), flag ? u"298.15" : u"1");
    }
}

} // namespace
