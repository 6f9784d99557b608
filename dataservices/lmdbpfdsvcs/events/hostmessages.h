#pragma once
/// HostMessages: what the service tells the host of a call (the user's messages, notes, errors,
/// object messages, activity), held while the call runs and told or dropped when the host tells
/// how it ended (ILMQTransactionJudge::EndTransaction), by what the call claims:
///   - committed: everything, in the order given;
///   - rolled back, its own work failed (the call itself answered a failure): the notes, errors
///     and shown messages, in order, which say why it failed; its object messages and activity,
///     which say that work was done, are dropped;
///   - rolled back although its own work succeeded (refused at the commit, a write that could not
///     be noted, a save that failed): nothing it held, its error being the call's failure. The
///     judge's verdict, given while the host judges the call, is told at once: its refusal is
///     that error.
/// A note told once (ReportMessageOnce) counts as told when it reaches the host. Every call the
/// host tells the end of is held alike, with a client id or without (IsClientCall); a call of a
/// host that has never told the end of one, and a call with no client, are told at once.

#include <set>
#include <string>
#include <vector>
#include "host/lmdbquery.h"

/// Whether the host's current call is a client's: the host names a current client, with an id or
/// without (a one-shot request, a script's request without a client). The one answer for what a
/// call tells the host, the judge of what a call writes and the early checks. Asking leaves the
/// thread's error object as it was: it is asked while a failure may be on its way out.
bool IsClientCall(LMQContext* context);

class HostMessages {
public:
    /// Tells the host through the context (Main's, which may change or go; none: E_UNEXPECTED).
    explicit HostMessages(const ComPtr<LMQContext>& context) : context_(context) {}
    HostMessages(const HostMessages&) = delete;
    HostMessages& operator=(const HostMessages&) = delete;

    /// As the context's methods of the same names.
    HRESULT ShowMessage(BSTR text);
    HRESULT ReportMessage(BSTR text);
    HRESULT ReportError(BSTR text);
    HRESULT ReportObjectMessage(LMObject* object, const VARIANT& text);
    HRESULT RecordActivity(BSTR text);
    /// A note told at most once in the service's life: the same text again tells nothing. One
    /// dropped with a rolled-back call was never told, and a later call tells it.
    HRESULT ReportMessageOnce(BSTR text);

    /// The host's top-level call ended, committed or rolled back, having answered callResult
    /// itself: what it held is told or dropped, by the rule above.
    void CallEnded(bool committed, HRESULT callResult);

    /// While the host judges the call whose work has ended: what is given then is told at once.
    class Verdict {
    public:
        explicit Verdict(HostMessages& messages) : messages_(messages) { messages_.judging_ = true; }
        ~Verdict() { messages_.judging_ = false; }
        Verdict(const Verdict&) = delete;
        Verdict& operator=(const Verdict&) = delete;

    private:
        HostMessages& messages_;
    };
    [[nodiscard]] Verdict Judging() { return Verdict(*this); }

private:
    enum class Kind { Show, Report, Error, Object, Activity };
    struct Message {
        Kind kind;
        CComBSTR text;           ///< all but Object
        CComVariant objectText;  ///< Object: the text as given
        ComPtr<LMObject> object; ///< Object: what it is about
        LONG objectId = 0;       ///< Object: its id when it was given
        bool once = false;       ///< ReportMessageOnce's
    };
    /// A copy of the text (null for null); E_OUTOFMEMORY when it cannot be made.
    HRESULT Give(Kind kind, BSTR text, bool once = false);
    HRESULT Give(Message message);
    /// Whether the message may say why a call's own work failed, rather than that work was done.
    static bool SaysWhy(Kind kind) { return kind != Kind::Object && kind != Kind::Activity; }
    /// Whether a client's call is in progress with a host that tells its end.
    bool Holding() const;
    HRESULT Tell(const Message& message) const;

    const ComPtr<LMQContext>& context_;
    bool hostTellsEnds_ = false;
    bool judging_ = false; ///< the host judges the call: its verdict is told at once
    std::vector<Message> held_;
    std::set<std::u16string> once_; ///< the texts of ReportMessageOnce told or held
};
