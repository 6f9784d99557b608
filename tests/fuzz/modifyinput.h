#pragma once
// One input of modify_fuzz: the input as a "RadAzuDiagram::Modify" message to the service in a
// host over the sample plant, then the request's answer to it aborted (but for a message the
// reader refuses, whose abort the reader refuses the same way). Whatever the message
// holds, the service must answer both without a crash, leak or undefined behaviour; a message
// that fails must leave the store as it was (the host rolls the request back), the answer to an
// abort must leave it as it found it, and the plant must be whole afterwards (plantcheck.h). What is
// checked on the store as it began (the contents after a request that wrote nothing, the paging
// after a message that kept nothing) the session checked once when it began.

#include <string>
#include "servingsession.h"

namespace fuzzsession {

inline void ServeModify(ServingSession& session, const std::u16string& message)
{
    size_t writes = session.Writes();
    lmhost::CallResult result = session.Call(u"RadAzuDiagram::Modify", message);
    // The answer to a message aborted reads the message as the message did: one the reader
    // refused, it refuses the same way.
    if (ServingSession::RefusedUnread(result, writes, session.Writes())) return;
    if (FAILED(result.hr) && session.Writes() != writes) Require(session.ContentsAre(std::nullopt));
    // The answer to the message aborted, over what the message left, changes nothing.
    const std::optional<uint64_t> answered = session.ChangedContents();
    writes = session.Writes();
    session.CallAbort(u"RadAzuDiagram::Modify", message, u"Aborted");
    if (session.Writes() != writes) Require(session.ContentsAre(answered));
    session.RequirePlantWholeIfChanged();
}

} // namespace fuzzsession
