// HostMessages over a host's context: what a call gives is held until the end of the call is
// told, and then told by what the call claims.
#include "events/hostmessages.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>
#include "servicefixture.h"
#include "win/winutf.h"

namespace {

using Told = std::vector<std::string>;

class HostMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { messages.CallEnded(true, S_OK); } // the host tells the ends of its calls

    /// What the host took in a call of f for the client, each as "<kind>: <text>".
    Told Call(const std::function<void()>& f, const std::u16string& client = u"alice")
    {
        const lmhost::CallResult r = host->Run(
            [&] {
                f();
                return S_OK;
            },
            client);
        Told told;
        for (const lmhost::HostMessage& message : r.messages)
            told.push_back(KindName(message.kind) + ": " + ToUtf8(message.text));
        return told;
    }
    static std::string KindName(lmhost::HostMessage::Kind kind)
    {
        switch (kind) {
        case lmhost::HostMessage::Kind::Show: return "message";
        case lmhost::HostMessage::Kind::Report: return "note";
        case lmhost::HostMessage::Kind::Error: return "error";
        case lmhost::HostMessage::Kind::ObjectMessage: return "object message";
        case lmhost::HostMessage::Kind::Activity: return "activity";
        }
        return "?";
    }
    void GiveOneOfEach()
    {
        messages.ShowMessage(CComBSTR(u"shown"));
        messages.ReportObjectMessage(nullptr, CComVariant(u"about it"));
        messages.ReportMessage(CComBSTR(u"noted"));
        messages.RecordActivity(CComBSTR(u"done"));
        messages.ReportError(CComBSTR(u"failed"));
    }

    std::unique_ptr<lmhost::Host> host = std::make_unique<lmhost::Host>(MakeTestDatabase(), lmhost::HostOptions{});
    ComPtr<LMQContext> context = host->Context();
    HostMessages messages{context};
};

// Held while the call runs, for a client with an id and one without, then told by how the call
// ended: all of it, in order, with a commit (a call that keeps what it wrote, failed or not);
// what says why, when the call's own work failed; nothing, when its work was done and undone.
TEST_F(HostMessagesTest, ACallIsToldByWhatItClaims)
{
    const Told all{"message: shown", "object message: about it", "note: noted", "activity: done", "error: failed"};
    const struct {
        const char* end;
        bool committed;
        HRESULT callResult;
        Told told;
    } rows[] = {
        {"committed", true, S_FALSE, all},
        {"kept though it failed", true, E_FAIL, all},
        {"failed in its own work", false, E_FAIL, {"message: shown", "note: noted", "error: failed"}},
        {"refused or not kept once its work was done", false, S_OK, {}},
    };
    for (const auto& row : rows)
        for (const std::u16string client : {u"alice", u""}) {
            SCOPED_TRACE(std::string(row.end) + " for \"" + ToUtf8(client) + "\"");
            EXPECT_EQ(Call([&] { GiveOneOfEach(); }, client), Told{}) << "held while the call runs";
            EXPECT_EQ(Call([&] { messages.CallEnded(row.committed, row.callResult); }, client), row.told);
        }
}

// While the host judges a call, what is given (the judge's refusal) is told at once, whatever
// becomes of the call; what is given after the judging is held again.
TEST_F(HostMessagesTest, TheVerdictOnACallIsToldAtOnce)
{
    EXPECT_EQ(Call([&] {
                  messages.RecordActivity(CComBSTR(u"done"));
                  {
                      const auto verdict = messages.Judging();
                      messages.ReportError(CComBSTR(u"refused"));
                  }
                  messages.ReportMessage(CComBSTR(u"after"));
                  messages.CallEnded(false, S_OK);
              }),
              Told{"error: refused"});
}

// A note told once in the service's life counts as told when it reaches the host: one dropped
// with an undone call is told by a later call, and once told never again.
TEST_F(HostMessagesTest, ANoteToldOnceCountsAsToldWhenItReachesTheHost)
{
    const auto once = [&](bool committed, HRESULT callResult) {
        return Call([&] {
            messages.ReportMessageOnce(CComBSTR(u"no template"));
            messages.CallEnded(committed, callResult);
        });
    };
    EXPECT_EQ(once(false, S_OK), Told{}) << "dropped with the call's work";
    EXPECT_EQ(once(false, E_FAIL), Told{"note: no template"}) << "told with why the call failed";
    EXPECT_EQ(once(true, S_OK), Told{}) << "told already";
}

// A host that has never told the end of a call is told everything at once.
TEST_F(HostMessagesTest, AHostThatTellsNoEndsIsToldAtOnce)
{
    HostMessages untold(context);
    EXPECT_EQ(Call([&] { untold.RecordActivity(CComBSTR(u"done")); }), Told{"activity: done"});
}

} // namespace
