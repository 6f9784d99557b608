/*
 * Tests which trace lines pass the tracer's level, the pieces a line is split into, and how host
 * settings choose the level and the destination. LMCETracer hands each piece to the installed
 * hook: a RecordingHook in the Tracer tests, and in the TraceSettings tests the hook that
 * ApplyTraceSettingsFrom installs, which ends in Journal::Invoke. Host supplies the settings and
 * the journal. Level, hook and the fact that settings were applied are process-wide, so the
 * fixture resets them, and a test that needs settings to take effect again must call
 * ResetTracerForTesting itself.
 */
#include "lmcetracer.h"

#include <map>
#include <string>
#include <vector>
#include "com/objectbase.h"
#include "win/winutf.h"
#include "tracefixture.h"

namespace {

using Tracer = TracedTest;

// The tracer level is an exclusive lower bound: at normal a line of level 1 is dropped and one of
// level 2 is written. None stops level 3 as well, and also a negative level.
TEST_F(Tracer, WritesALineOnlyAboveItsLevel)
{
    // (tracer level, line level) -> written
    struct Row {
        LONG tracerLevel, lineLevel;
        bool written;
    } rows[] = {
        {LMCE_TRACE_HIGH, 0, false}, {LMCE_TRACE_HIGH, 1, true},    {LMCE_TRACE_HIGH, 3, true},
        {LMCE_TRACE_NORMAL, 1, false}, {LMCE_TRACE_NORMAL, 2, true}, {LMCE_TRACE_NORMAL, 3, true},
        {LMCE_TRACE_LOW, 2, false},    {LMCE_TRACE_LOW, 3, true},    {LMCE_TRACE_NONE, 3, false},
        {LMCE_TRACE_NONE, -1, false},
    };
    for (const Row& r : rows) {
        // One hook serves all rows, so pieces of an earlier row would make a dropped line look
        // written.
        hook.pieces.clear();
        LMCETracer::Instance().SetLevel(r.tracerLevel);
        LMCETracer::Instance().Write(r.lineLevel, LMCE_MARK_ERROR, u"x");
        EXPECT_EQ(!hook.pieces.empty(), r.written) << r.tracerLevel << " / " << r.lineLevel;
    }
}

TEST_F(Tracer, HandsEachLineInPiecesByMarker)
{
    LMCETracer& tracer = LMCETracer::Instance();
    tracer.SetLevel(LMCE_TRACE_HIGH);
    tracer.Write(1, LMCE_MARK_ENTER, u"RadAzuDiagram::AddFitting");
    // The marker decides the second piece and the ending: an enter line closes with "()" and a
    // line break, error and info lines with the line break alone.
    EXPECT_EQ(hook.pieces, (std::vector<std::u16string>{u"&LMCE&", u" >>>> Enter ", u"RadAzuDiagram::AddFitting", u"()\n"}));
    hook.pieces.clear();
    tracer.Write(3, LMCE_MARK_ERROR, u"<LMError />");
    EXPECT_EQ(hook.pieces, (std::vector<std::u16string>{u"&LMCE&", u" !!!! ", u"<LMError />", u"\n"}));
    hook.pieces.clear();
    tracer.Write(3, LMCE_MARK_INFO, u"note");
    EXPECT_EQ(hook.pieces, (std::vector<std::u16string>{u"&LMCE&", u" ....      ", u"note", u"\n"}));
    hook.pieces.clear();
    tracer.Write(3, u'?', u"ignored");
    // For an unknown marker the tag has already gone out when the marker is looked at, so it
    // stands alone, without text or line break.
    EXPECT_EQ(hook.pieces, (std::vector<std::u16string>{u"&LMCE&"}));
}

TEST_F(Tracer, WritesNothingWithoutAHook)
{
    LMCETracer::Instance().SetHook(nullptr);
    LMCETracer::Instance().Write(3, LMCE_MARK_ERROR, u"lost");
    // Both ways of writing have to cope with a null hook, as this one does not go through
    // LMCETracer::Write's level check.
    TraceLocatedMessage({u"a.cpp", 1}, u"lost");
    EXPECT_TRUE(hook.pieces.empty());
}

TEST_F(Tracer, LocatedLinesHaveNoLevelAndNoTag)
{
    LMCETracer::Instance().SetLevel(LMCE_TRACE_NONE);
    // The level is none, yet the line is written: located messages go to the hook whatever the
    // level.
    TraceLocatedMessage({u"main.cpp", 120}, u"~~~~ Caught LMComException ~~~~");
    EXPECT_EQ(hook.pieces,
              (std::vector<std::u16string>{u"main.cpp", u"(", u"120", u") : ", u"~~~~ Caught LMComException ~~~~", u"\n"}));
    hook.pieces.clear();
    // A null file suppresses the whole line, while a null message still writes the location and
    // the line break. The joined text below therefore shows the second call alone.
    TraceLocatedMessage({nullptr, 5}, u"no file, no line");
    TraceLocatedMessage({u"x.cpp", 5}, nullptr);
    EXPECT_EQ(hook.Joined(), u"x.cpp(5) : \n");
}

// The host's journal: records every call made on it.
class Journal : public ComObjectRoot<IDispatch> {
public:
    // A copy of what one Invoke received, because the DISPPARAMS belong to the caller and need not
    // last beyond the call.
    struct Call {
        DISPID dispid;
        bool nullIid;
        LCID lcid;
        WORD flags;
        UINT args;
        VARTYPE vt;
        std::u16string text;
    };
    std::vector<Call> calls;

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) override
    {
        // The journal is called for its effect alone: the caller asks for no result, exception
        // details or argument index.
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(excep, nullptr);
        EXPECT_EQ(argErr, nullptr);
        calls.push_back({dispid, riid == IID_NULL, lcid, flags, params->cArgs, params->rgvarg[0].vt,
                         params->rgvarg[0].bstrVal});
        return S_OK;
    }
    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> texts;
        for (const Call& c : calls)
            texts.push_back(c.text);
        return texts;
    }
};

// The host's settings and journal, as the trace settings read them.
class Host : public TraceSettingsSource {
public:
    std::map<std::u16string, std::u16string> settings;
    ComPtr<CComObject<Journal>> journal = MakeComObject<Journal>();
    // Counts the requests, so a test can show that the journal was not even asked for.
    int journalRequests = 0;

    CComBSTR GetValue(const OLECHAR* key) override
    {
        auto it = settings.find(key);
        // A missing key gives a null BSTR, whereas a key set to "" gives an empty one, so both
        // cases can be tested.
        return it == settings.end() ? CComBSTR() : CComBSTR(it->second.c_str());
    }
    ComPtr<IDispatch> GetJournal() override
    {
        ++journalRequests;
        // The returned pointer has its own reference; the host keeps the journal for the test to
        // inspect.
        return ComPtr<IDispatch>(journal.Get());
    }
};

class TraceSettings : public TracedTest {
protected:
    void SetUp() override
    {
        // The order matters: the base installs the recording hook, which the next line takes off
        // again.
        TracedTest::SetUp();
        LMCETracer::Instance().SetHook(nullptr); // as a new process has it
    }
    Host host;
};

TEST_F(TraceSettings, HighSendsEnterLinesToTheJournalAsFourCalls)
{
    // "YES" and "High" differ in case from the values in the other tests, which shows that case is
    // ignored.
    host.settings = {{u"TraceLevel::JournalTrace", u"YES"}, {u"TraceLevel::General", u"High"}};
    ASSERT_TRUE(ApplyTraceSettingsFrom(&host));
    LMCETracer::Instance().Write(1, LMCE_MARK_ENTER, u"RadAzuDiagram::AddFitting");
    // Each piece is one Invoke, so one line makes four calls. ASSERT stops the test before
    // calls[0] is read from an empty list.
    ASSERT_EQ(host.journal->calls.size(), 4u);
    EXPECT_EQ(host.journal->Texts(),
              (std::vector<std::u16string>{u"&LMCE&", u" >>>> Enter ", u"RadAzuDiagram::AddFitting", u"()\n"}));
    const Journal::Call& call = host.journal->calls[0];
    // The journal is called with a fixed dispid and locale and no name lookup; these values are
    // what the host receives, so changing one changes the contract.
    EXPECT_EQ(call.dispid, 0xFFFF);
    EXPECT_TRUE(call.nullIid);
    EXPECT_EQ(call.lcid, 2u);
    EXPECT_EQ(call.flags, 0);
    EXPECT_EQ(call.args, 1u);
    EXPECT_EQ(call.vt, VT_BSTR);
}

TEST_F(TraceSettings, EachLevelReachesTheJournalAsItsTableSays)
{
    // setting -> (enter line at 1 written, error line at 3 written)
    struct Row {
        // An empty or unknown word behaves like normal: the enter line is dropped and the error
        // line written. Normal and low look alike here because no line of level 2 is tried.
        const OLECHAR* general;
        bool enter, error;
    } rows[] = {{u"high", true, true}, {u"normal", false, true}, {u"LOW", false, true},
                {u"none", false, false}, {u"", false, true}, {u"verbose", false, true}};
    for (const Row& r : rows) {
        // Settings take effect once per process, so without this reset the rows after the first
        // would be ignored.
        ResetTracerForTesting();
        Host fresh;
        fresh.settings = {{u"TraceLevel::JournalTrace", u"yes"}, {u"TraceLevel::General", r.general}};
        ApplyTraceSettingsFrom(&fresh);
        LMCETracer::Instance().Write(1, LMCE_MARK_ENTER, u"Main::Rule");
        bool enterWritten = !fresh.journal->calls.empty();
        // Cleared so that the second check sees the error line alone.
        fresh.journal->calls.clear();
        LMCETracer::Instance().Write(3, LMCE_MARK_ERROR, u"<LMError />");
        bool errorWritten = !fresh.journal->calls.empty();
        EXPECT_EQ(enterWritten, r.enter) << ToUtf8(r.general);
        EXPECT_EQ(errorWritten, r.error) << ToUtf8(r.general);
    }
}

TEST_F(TraceSettings, WithoutJournalTraceNothingIsWrittenAtAnyLevel)
{
    host.settings = {{u"TraceLevel::General", u"high"}};
    ApplyTraceSettingsFrom(&host);
    // The level is taken from the settings even though no hook is installed; it is the missing
    // hook that keeps lines from being written.
    EXPECT_EQ(LMCETracer::Instance().Level(), LMCE_TRACE_HIGH);
    EXPECT_EQ(LMCETracer::Instance().Hook(), nullptr);
    EXPECT_EQ(host.journalRequests, 0);
}

TEST_F(TraceSettings, AreAppliedOncePerProcess)
{
    host.settings = {{u"TraceLevel::JournalTrace", u"yes"}, {u"TraceLevel::General", u"low"}};
    ASSERT_TRUE(ApplyTraceSettingsFrom(&host));
    Host second;
    second.settings = {{u"TraceLevel::JournalTrace", u"yes"}, {u"TraceLevel::General", u"high"}};
    EXPECT_FALSE(ApplyTraceSettingsFrom(&second));
    EXPECT_EQ(LMCETracer::Instance().Level(), LMCE_TRACE_LOW);
    EXPECT_EQ(second.journalRequests, 0);
    // Level 3 passes at low, so the line reaches the first host's journal in four calls and the
    // second host's not at all.
    LMCETracer::Instance().Write(3, LMCE_MARK_ERROR, u"once");
    EXPECT_EQ(host.journal->calls.size(), 4u);
    EXPECT_TRUE(second.journal->calls.empty());
}

TEST_F(TraceSettings, AHostWithoutSettingsUsesUpTheFirstCall)
{
    // A null source returns false but still counts as the one call, so "none" below is not
    // applied.
    EXPECT_FALSE(ApplyTraceSettingsFrom(nullptr));
    host.settings = {{u"TraceLevel::General", u"none"}};
    EXPECT_FALSE(ApplyTraceSettingsFrom(&host));
    EXPECT_EQ(LMCETracer::Instance().Level(), LMCE_TRACE_NORMAL);
}

TEST_F(TraceSettings, TheJournalHookPutsThePreviousHookBack)
{
    RecordingHook previous;
    // Must be in place before the settings are applied, because the journal hook remembers the
    // hook it replaces.
    LMCETracer::Instance().SetHook(&previous);
    host.settings = {{u"TraceLevel::JournalTrace", u"yes"}};
    ApplyTraceSettingsFrom(&host);
    EXPECT_NE(LMCETracer::Instance().Hook(), &previous);
    DataServiceLMCETracer::CustomLMCETracerHook::Instance().Uninstall();
    EXPECT_EQ(LMCETracer::Instance().Hook(), &previous);
    // The journal's reference is released with the hook.
    EXPECT_EQ(host.journal->AddRef(), 2u);
    host.journal->Release();
}

} // namespace
