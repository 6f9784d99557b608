#pragma once
/// The tracer: one per process. It filters lines by level and hands each line, in pieces, to a
/// replaceable sink (the hook). No hook is installed by default, so nothing is written until
/// the host's "TraceLevel::JournalTrace" setting sends the pieces to its journal.

#include "com/bstr.h"
#include "com/dispatch.h"
#include "errorlocation.h"

/// Tracer levels, as "TraceLevel::General" sets them: a line is written only when its level is
/// greater than the tracer's.
inline constexpr LONG LMCE_TRACE_HIGH = 0;
inline constexpr LONG LMCE_TRACE_NORMAL = 1;
inline constexpr LONG LMCE_TRACE_LOW = 2;
inline constexpr LONG LMCE_TRACE_NONE = 3;

/// Line markers.
inline constexpr OLECHAR LMCE_MARK_ENTER = u'>';
inline constexpr OLECHAR LMCE_MARK_ERROR = u'!';
inline constexpr OLECHAR LMCE_MARK_INFO = u'.';

/// The sink of trace output: called once per piece of a line.
class LMCETracerHook {
public:
    virtual void Write(const OLECHAR* text) = 0;

protected:
    ~LMCETracerHook() = default;
};

class LMCETracer {
public:
    /// The process's tracer, built on first use.
    static LMCETracer& Instance();

    /// Writes one line when level is greater than the tracer's level: the tag "&LMCE&", then
    /// the marker's pieces and text (enter: " >>>> Enter ", text, "()\n"; error: " !!!! ",
    /// text, "\n"; information: " ....      ", text, "\n"; any other marker: the tag alone).
    void Write(LONG level, OLECHAR marker, const OLECHAR* text);
    /// Writes "file(line) : text\n" with no level test and no tag; nothing without a file.
    void WriteLocated(const ErrorLocation& location, const OLECHAR* text);

    LONG Level() const noexcept { return level_; }
    void SetLevel(LONG level) noexcept { level_ = level; }
    LMCETracerHook* Hook() const noexcept { return hook_; }
    void SetHook(LMCETracerHook* hook) noexcept { hook_ = hook; }

private:
    LMCETracer() = default;
    void Piece(const OLECHAR* text);

    LONG level_ = LMCE_TRACE_NORMAL;
    LMCETracerHook* hook_ = nullptr; ///< not owned
};

/// The located trace line of the catch handlers ("~~~~ Caught LMComException ~~~~", ...).
void TraceLocatedMessage(const ErrorLocation& location, const OLECHAR* text);

/// What the trace settings read from the host: its settings by key and its journal.
class TraceSettingsSource {
public:
    /// The setting's text; empty for an absent key.
    virtual CComBSTR GetValue(const OLECHAR* key) = 0;
    /// The host's journal (an IDispatch taking one VT_BSTR argument per call), or null.
    virtual ComPtr<IDispatch> GetJournal() = 0;

protected:
    ~TraceSettingsSource() = default;
};

/// Applies "TraceLevel::JournalTrace" and "TraceLevel::General" from the host, once per
/// process: the first call sets the process's flag (also when settings is null, for a host
/// without settings) and later calls do nothing. Answers whether this call applied them.
bool ApplyTraceSettingsFrom(TraceSettingsSource* settings);

namespace DataServiceLMCETracer {
/// The journal hook: hands every piece to the host's journal through IDispatch::Invoke
/// (DISPID 0xFFFF, one VT_BSTR argument holding the piece's own text pointer).
class CustomLMCETracerHook final : public LMCETracerHook {
public:
    /// The process's journal hook, built on first need.
    static CustomLMCETracerHook& Instance();

    void Write(const OLECHAR* text) override;
    /// Asks for the journal when none is held and installs this hook in the tracer, keeping the
    /// tracer's hook to put back later. Does nothing when installed already or no journal comes.
    void Install(TraceSettingsSource& settings);
    /// Puts the previous hook back and releases the journal (process end).
    void Uninstall() noexcept;
    bool IsInstalled() const noexcept { return installed_; }

    ~CustomLMCETracerHook() { Uninstall(); }

private:
    CustomLMCETracerHook() = default;

    ComPtr<IDispatch> journal_;
    bool installed_ = false;
    LMCETracerHook* previous_ = nullptr;
};
} // namespace DataServiceLMCETracer

/// Tests only: puts the tracer back as a new process would have it (level 1, no hook, journal
/// hook uninstalled, settings not yet applied). The service never calls it.
void ResetTracerForTesting();
