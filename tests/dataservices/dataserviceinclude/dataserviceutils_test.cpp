/*
 * Tests the turning of a VARIANT into a database object and the use of a host context's settings
 * for tracing. In the coercion tests an argument passes through Coerce into CoerceToObject, which
 * may ask FakeStore for an id, and the object or the raised error comes back as one Outcome. In
 * the settings tests ApplyTraceSettings reads FakeSettings through FakeContext, and trace lines
 * then collect in the text of JournalLines. The tracer belongs to the process and the error object
 * to the thread, so the tests that use them build on TracedTest, which resets both before and
 * after each test.
 */
#include "dataserviceutils.h"

#include <map>
#include <string>
#include "com/dispatch.h"
#include "com/objectbase.h"
#include "host/context.h"
#include "objectdb/lmobject.h"
#include "objectdb/lmstore.h"
#include "objectdbstubs.h"
#include "tracefixture.h"

namespace {

/// An object of the database: only its identity matters here.
using FakeObject = StubObject;

/// A dispatch object that is not an object of the database.
class Stranger : public ComObjectRoot<DispatchStub<IDispatch>> {};

/// The object store: the ids it knows, 0x8004B001 with an error object for any other.
class FakeStore : public ComObjectRoot<DispatchStub<LMQObjectStore>> {
public:
    std::map<LONG, ComPtr<LMObject>> objects;

    // The out pointer is cleared before the lookup, so an unknown id leaves null and not an old
    // pointer.
    HRESULT GetObject(LONG id, LMObject** object) override
    {
        *object = nullptr;
        auto it = objects.find(id);
        if (it == objects.end()) {
            // The error object is set on the thread before the HRESULT goes back, as a COM server
            // does. AFailedLookupKeepsTheStoresErrorBelow expects this text as the second element
            // of the raised description.
            SetForeignError(u"No object with this id", u"ObjectStore");
            return LM_E_NOOBJECT;
        }
        // CopyTo gives the caller a reference of its own, so the map's reference stays untouched.
        return it->second.CopyTo(object);
    }
    HRESULT ObjectExists(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetCaseName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetDefaultCase(LONG*) override { return E_NOTIMPL; }
    HRESULT CreateObject(BSTR, LMObject**) override { return E_NOTIMPL; }
    HRESULT RunCommand(BSTR, SAFEARRAY*, VARIANT*) override { return E_NOTIMPL; }
};

class Coercion : public TracedTest {
protected:
    void SetUp() override
    {
        // The base goes first: it resets the tracer and empties the error slot.
        TracedTest::SetUp();
        // 7 is the one id the store knows; the tests use 99 for an id that is not there.
        store->objects[7] = ComPtr<LMObject>(object.Get());
    }
    /// The coerced object, or the raised HRESULT and Desc.
    struct Outcome {
        LMObject* object;
        HRESULT hr;
        std::u16string desc;
        std::u16string description;
    };
    // Turns both ways out of CoerceToObject, a normal return or an exception, into a value that a
    // table row can be compared with.
    Outcome Coerce(const VARIANT& argument, LMQObjectStore* withStore)
    {
        // Starting from a non-null pointer makes the null rows meaningful: if CoerceToObject left
        // its result alone, the empty argument would answer this object and fail the row.
        ComPtr<LMObject> result(object.Get()); // replaced, also on failure
        try {
            CoerceToObject(result, argument, withStore);
            // The raw pointer outlives the local ComPtr only because the fixture's own reference
            // keeps the object alive; it serves for comparison.
            return {result.Get(), S_OK, u"", u""};
        } catch (const LMComException& e) {
            EXPECT_EQ(result, nullptr);
            // This empties the thread's error slot, so the text is kept in a local and serves both
            // fields of the Outcome.
            std::u16string description = TakeThreadDescription();
            CComBSTR desc;
            // Cuts the chain down to the Desc of its first element, so the table can compare one
            // fixed text while description keeps the whole chain.
            MergeLMErrorDescription(description.c_str(), &desc);
            return {result.Get(), e.hr, std::u16string(desc.View()), description};
        }
    }
    ComPtr<CComObject<FakeObject>> object = MakeComObject<FakeObject>();
    ComPtr<CComObject<FakeStore>> store = MakeComObject<FakeStore>();
};

TEST_F(Coercion, CasesTable)
{
    auto stranger = MakeComObject<Stranger>();
    // The casts choose the LONG and IDispatch constructors, since the type tag of the variant
    // decides how it is coerced: 7 as a LONG is an id, while 7.0 and the text "7" are refused.
    CComVariant empty, null, zero(static_cast<LONG>(0)), minusOne(static_cast<LONG>(-1)), seven(static_cast<LONG>(7)),
        deleted(static_cast<LONG>(99)), digits(u"7"), real(7.0), asDispatch(static_cast<IDispatch*>(object.Get())),
        notAnObject(static_cast<IDispatch*>(stranger.Get())), nullDispatch(static_cast<IDispatch*>(nullptr));
    // A new CComVariant is VT_EMPTY. VT_NULL carries no value, so changing the tag alone is
    // enough.
    null.vt = VT_NULL;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_VARIANT;
    // byRef borrows seven and owns nothing, so it needs no clearing but must not be used after
    // seven is gone.
    byRef.pvarVal = &seven;

    const OLECHAR* refused = u"Unable to coerce argument to an LMObject";
    struct Row {
        const char* what;
        const VARIANT* argument;
        // False passes a null store. Null and object arguments succeed without one, while the id
        // 7, good in an earlier row, then fails with E_FAIL.
        bool withStore;
        LMObject* object;
        HRESULT hr;
    } rows[] = {
        {"empty", &empty, true, nullptr, S_OK},
        {"null", &null, false, nullptr, S_OK},
        {"the integer 0", &zero, true, nullptr, S_OK},
        {"an id", &seven, true, object.Get(), S_OK},
        {"an id by reference", &byRef, true, object.Get(), S_OK},
        {"an object", &asDispatch, false, object.Get(), S_OK},
        {"a null object", &nullDispatch, false, nullptr, S_OK},
        {"-1", &minusOne, true, nullptr, E_FAIL},
        {"a deleted id", &deleted, true, nullptr, LM_E_NOOBJECT},
        {"an id without a store", &seven, false, nullptr, E_FAIL},
        {"a text of digits", &digits, true, nullptr, E_FAIL},
        {"a real", &real, true, nullptr, E_FAIL},
        {"another dispatch object", &notAnObject, true, nullptr, E_NOINTERFACE},
    };
    for (const Row& r : rows) {
        // Keeps an error object from one row out of the description of the next.
        SetErrorInfo(0, nullptr);
        Outcome outcome = Coerce(*r.argument, r.withStore ? store.Get() : nullptr);
        EXPECT_EQ(outcome.hr, r.hr) << r.what;
        EXPECT_EQ(outcome.object, r.object) << r.what;
        if (FAILED(r.hr)) {
            // The Desc is the same for each refusal; the HRESULT alone tells a deleted id from a
            // wrong type.
            EXPECT_EQ(outcome.desc, refused) << r.what;
        }
    }
}

TEST_F(Coercion, AFailedLookupKeepsTheStoresErrorBelow)
{
    CComVariant deleted(static_cast<LONG>(99));
    Outcome outcome = Coerce(deleted, store.Get());
    EXPECT_EQ(outcome.hr, LM_E_NOOBJECT);
    size_t lineBreak = outcome.description.find(u"\r\n");
    // This must be an ASSERT: npos + 2 wraps round to 1, and the substr below would compare a
    // meaningless tail.
    ASSERT_NE(lineBreak, std::u16string::npos);
    EXPECT_EQ(outcome.description.substr(lineBreak + 2),
              u"<LMError Desc=\"No object with this id\" Src=\"ObjectStore\" HR=\"0x8004b001\" />");
}

TEST(VariantToObject, FollowsReferencesAndRefusesOtherTypes)
{
    auto object = MakeComObject<FakeObject>();
    IDispatch* dispatch = object.Get();
    VARIANT byRef;
    VariantInit(&byRef);
    // The variant holds the address of the caller's interface pointer, so the function has to go
    // through ppdispVal to reach the object.
    byRef.vt = VT_BYREF | VT_DISPATCH;
    byRef.ppdispVal = &dispatch;

    ComPtr<LMObject> found;
    ASSERT_EQ(VariantToObject(byRef, &found), S_OK);
    EXPECT_EQ(found.Get(), static_cast<LMObject*>(object.Get()));
    CComVariant error;
    error.vt = VT_ERROR;
    // An error variant counts as no object and gives success with null, not a type mismatch.
    ASSERT_EQ(VariantToObject(error, &found), S_OK);
    EXPECT_EQ(found, nullptr);
    // Without a store an integer cannot be looked up, so it is a mismatch here, although
    // CoerceToObject accepts one as an id.
    EXPECT_EQ(VariantToObject(CComVariant(static_cast<LONG>(3)), &found), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantToObject(CComVariant(u"3"), &found), DISP_E_TYPEMISMATCH);
}

// The host's settings and journal behind its context.
class FakeSettings : public ComObjectRoot<DispatchStub<LMQSettings>> {
public:
    std::map<std::u16string, std::u16string> values;
    // An unknown key gives S_OK and an empty string, so a caller cannot tell it from a setting
    // that is present but empty. The caller owns the returned BSTR.
    HRESULT GetValue(BSTR key, BSTR* value) override
    {
        auto it = values.find(key);
        *value = SysAllocString(it == values.end() ? u"" : it->second.c_str());
        return S_OK;
    }
    HRESULT GetPath(BSTR key, BSTR* path) override { return GetValue(key, path); }
};

class JournalLines : public ComObjectRoot<DispatchStub<IDispatch>> {
public:
    std::u16string text;
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // Pieces are joined without a separator, so a trace line that arrives in several calls
        // reads as one line. The first argument has to be a BSTR.
        text += params->rgvarg[0].bstrVal;
        return S_OK;
    }
};

class FakeContext : public ComObjectRoot<DispatchStub<LMQContext>> {
public:
    // Stays null unless a test fills it; that is how a context without settings is made.
    ComPtr<CComObject<FakeSettings>> settings;
    ComPtr<CComObject<JournalLines>> journal = MakeComObject<JournalLines>();

    HRESULT GetSettings(LMQSettings** out) override
    {
        *out = settings.Get();
        // Without settings the call still succeeds with a null pointer, and there is nothing to
        // add a reference to.
        if (*out) (*out)->AddRef();
        return S_OK;
    }
    HRESULT GetJournal(IDispatch** out) override
    {
        *out = journal.Get();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT GetObjectStore(LMQObjectStore**) override { return E_NOTIMPL; }
    HRESULT GetClassLibrary(LMQClassLibrary**) override { return E_NOTIMPL; }
    HRESULT GetTemplateStore(LMQTemplateStore**) override { return E_NOTIMPL; }
    HRESULT GetCurrentClient(LMQClient**) override { return E_NOTIMPL; }
    HRESULT ShowMessage(BSTR) override { return E_NOTIMPL; }
    HRESULT ReportMessage(BSTR) override { return E_NOTIMPL; }
    HRESULT ReportError(BSTR) override { return E_NOTIMPL; }
    HRESULT ReportObjectMessage(LMObject*, VARIANT) override { return E_NOTIMPL; }
    HRESULT RecordActivity(BSTR) override { return E_NOTIMPL; }
    HRESULT SetHostFlag(VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetCurrentDiagram(LMObject**) override { return E_NOTIMPL; }
    HRESULT SetCurrentDiagram(LMObject*) override { return E_NOTIMPL; }
    HRESULT BeginOperation() override { return E_NOTIMPL; }
    HRESULT EndOperation() override { return E_NOTIMPL; }
    HRESULT GetService(BSTR, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetObjectList(LMObjectList**) override { return E_NOTIMPL; }
    HRESULT CopyObject(LMObject*, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT CloneObject(LMObject*, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT QueueApplicationEvent(ILMQApplicationEvent*) override { return E_NOTIMPL; }
    HRESULT GetQueuedEvents(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT RemoveQueuedEvent(ILMQApplicationEvent*) override { return E_NOTIMPL; }
};

using HostTraceSettings = TracedTest;

TEST_F(HostTraceSettings, TheContextsSettingsSendTraceLinesToItsJournal)
{
    // Takes off the recording hook that SetUp installed, so the journal is the one place where
    // lines can arrive.
    LMCETracer::Instance().SetHook(nullptr);
    auto context = MakeComObject<FakeContext>();
    context->settings = MakeComObject<FakeSettings>();
    context->settings->values = {{u"TraceLevel::JournalTrace", u"yes"}, {u"TraceLevel::General", u"high"}};
    ASSERT_TRUE(ApplyTraceSettings(context.Get()));

    // Constructing the scope is what writes the Enter line, so the journal can be checked at once.
    LMTraceScope scope(u"RadAzuDiagram::AddFitting");
    EXPECT_EQ(context->journal->text, u"&LMCE& >>>> Enter RadAzuDiagram::AddFitting()\n");
    try {
        // The exception itself is of no interest; the test looks for the error element that Throw
        // traces on its way out.
        scope.Throw(E_FAIL, u"Cannot add");
    } catch (const LMComException&) {
    }
    EXPECT_NE(context->journal->text.find(u"&LMCE& !!!! <LMError Desc=\"Cannot add\" HR=\"E_FAIL\" />\n"),
              std::u16string::npos);
}

TEST_F(HostTraceSettings, AContextWithoutSettingsUsesUpTheOneCall)
{
    auto bare = MakeComObject<FakeContext>();
    EXPECT_FALSE(ApplyTraceSettings(bare.Get()));
    auto later = MakeComObject<FakeContext>();
    later->settings = MakeComObject<FakeSettings>();
    later->settings->values = {{u"TraceLevel::General", u"none"}};
    // The call with the bare context failed but still used up the one application allowed, so
    // "none" is not read and the level stays normal.
    EXPECT_FALSE(ApplyTraceSettings(later.Get()));
    EXPECT_EQ(LMCETracer::Instance().Level(), LMCE_TRACE_NORMAL);
}

} // namespace
