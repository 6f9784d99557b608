/*
 * Sends trace lines, piece by piece, to the one hook set on the tracer, and drops them when there
 * is none. ApplyTraceSettingsFrom lets just its first caller through; that call may install the
 * journal hook, which passes each piece to the host's journal through IDispatch, and may then set
 * the level. The tracer and the journal hook are process-wide statics, so every caller shares
 * their state.
 */
#include "lmcetracer.h"

#include <atomic>
#include "win/wintext.h"

namespace {

constexpr const OLECHAR* kTag = u"&LMCE&";

// The settings are applied by the first Main initialised in the process only.
std::atomic<bool>& TraceSettingsApplied()
{
    static std::atomic<bool> applied{false};
    return applied;
}

bool SettingIs(const CComBSTR& value, const OLECHAR* text)
{
    return !value.IsNull() && _wcsicmp(value.m_str, text) == 0;
}

} // namespace

LMCETracer& LMCETracer::Instance()
{
    static LMCETracer tracer;
    return tracer;
}

void LMCETracer::Piece(const OLECHAR* text)
{
    if (hook_) hook_->Write(text ? text : u"");
}

void LMCETracer::Write(LONG level, OLECHAR marker, const OLECHAR* text)
{
    // The level must lie above the threshold: with level_ at 2, a message of level 2 is dropped
    // and one of level 3 is written.
    if (level <= level_ || !hook_) return;
    Piece(kTag);
    switch (marker) {
    case LMCE_MARK_ENTER:
        Piece(u" >>>> Enter ");
        Piece(text);
        Piece(u"()\n");
        break;
    case LMCE_MARK_ERROR:
        Piece(u" !!!! ");
        Piece(text);
        Piece(u"\n");
        break;
    case LMCE_MARK_INFO:
        Piece(u" ....      ");
        Piece(text);
        Piece(u"\n");
        break;
    default:
        break;
    }
}

void LMCETracer::WriteLocated(const ErrorLocation& location, const OLECHAR* text)
{
    // The trace level plays no part here: a located line needs just a file name and a hook.
    if (!location.file || !hook_) return;
    // A 32-bit line number has at most 10 digits, so with its terminator it takes 11 of the 16
    // units.
    OLECHAR line[16];
    _ultow(location.line, line, 10);
    Piece(location.file);
    Piece(u"(");
    Piece(line);
    Piece(u") : ");
    if (text) Piece(text);
    Piece(u"\n");
}

void TraceLocatedMessage(const ErrorLocation& location, const OLECHAR* text)
{
    LMCETracer::Instance().WriteLocated(location, text);
}

bool ApplyTraceSettingsFrom(TraceSettingsSource* settings)
{
    // The exchange tests and sets the flag in one atomic step, so of two threads arriving together
    // one goes on. It comes before the null test, so null settings use up the turn as well.
    if (TraceSettingsApplied().exchange(true)) return false;
    if (!settings) return false;
    if (SettingIs(settings->GetValue(u"TraceLevel::JournalTrace"), u"yes"))
        DataServiceLMCETracer::CustomLMCETracerHook::Instance().Install(*settings);

    CComBSTR general = settings->GetValue(u"TraceLevel::General");
    static constexpr struct {
        const OLECHAR* name;
        LONG level;
    } kLevels[] = {{u"high", LMCE_TRACE_HIGH}, {u"normal", LMCE_TRACE_NORMAL}, {u"low", LMCE_TRACE_LOW},
                   {u"none", LMCE_TRACE_NONE}};
    // A missing or unknown value matches no entry and leaves the level as it was.
    for (const auto& entry : kLevels)
        if (SettingIs(general, entry.name)) LMCETracer::Instance().SetLevel(entry.level);
    return true;
}

namespace DataServiceLMCETracer {

CustomLMCETracerHook& CustomLMCETracerHook::Instance()
{
    // The tracer is built first so that it outlives this hook, whose destructor touches it.
    LMCETracer::Instance();
    static CustomLMCETracerHook hook;
    return hook;
}

void CustomLMCETracerHook::Write(const OLECHAR* text)
{
    if (!journal_) return;
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    // The piece's own text, not an allocated BSTR: the journal reads it up to its terminator.
    argument.bstrVal = const_cast<OLECHAR*>(text);
    DISPPARAMS params{&argument, nullptr, 1, 0};
    // The argument is not cleared afterwards, because VariantClear would free text as if it were
    // an allocated BSTR. A failing journal loses the piece without disturbing the traced code.
    journal_->Invoke(0xFFFF, IID_NULL, 2, 0, &params, nullptr, nullptr, nullptr);
}

void CustomLMCETracerHook::Install(TraceSettingsSource& settings)
{
    if (installed_) return;
    if (!journal_) journal_ = settings.GetJournal();
    if (!journal_) return;
    LMCETracer& tracer = LMCETracer::Instance();
    // Kept for Uninstall to put back. Without the installed_ test above, a second call would save
    // this hook as its own predecessor.
    previous_ = tracer.Hook();
    tracer.SetHook(this);
    installed_ = true;
}

void CustomLMCETracerHook::Uninstall() noexcept
{
    if (installed_) {
        // Detached before the journal is released, so the tracer no longer points here by then.
        LMCETracer::Instance().SetHook(previous_);
        installed_ = false;
        previous_ = nullptr;
    }
    journal_.Reset();
}

} // namespace DataServiceLMCETracer

void ResetTracerForTesting()
{
    // Uninstall comes first because it may put an earlier hook back, which SetHook(nullptr) below
    // then removes.
    DataServiceLMCETracer::CustomLMCETracerHook::Instance().Uninstall();
    LMCETracer& tracer = LMCETracer::Instance();
    tracer.SetLevel(LMCE_TRACE_NORMAL);
    tracer.SetHook(nullptr);
    TraceSettingsApplied().store(false);
}
