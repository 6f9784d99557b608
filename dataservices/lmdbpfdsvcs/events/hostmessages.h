#pragma once
/// HostMessages: what the service tells the host of a client's call (the user's messages,
/// notes, errors, object messages, activity), held while the call runs and released when the
/// host tells it ended (ILMQTransactionJudge::EndTransaction). A call that committed has them
/// all told then, in the order they were given; a call the host rolled back has only those that
/// explain its failure told (errors, the message that refuses the user), so that no one hears
/// of work that was undone. The host's own calls (no client), and every call of a host that has
/// never told the end of one, are told at once.

#include <set>
#include <string>
#include <vector>
#include "host/lmdbquery.h"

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

    /// The host's top-level call ended, committed or rolled back: what it held is told or dropped.
    void CallEnded(bool committed);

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
    /// Whether the message explains why a call failed, rather than telling of work it did.
    static bool ExplainsFailure(Kind kind) { return kind == Kind::Error || kind == Kind::Show; }
    /// Whether a client's call is in progress with a host that tells its end.
    bool Holding() const;
    HRESULT Tell(const Message& message) const;

    const ComPtr<LMQContext>& context_;
    bool hostTellsEnds_ = false;
    std::vector<Message> held_;
    std::set<std::u16string> once_; ///< the texts of ReportMessageOnce told or held
};
