// The base of the application events: recipients and ILMQApplicationEvent's dispatch table.
#include "events/lmqapplicationeventimpl.h"

#include "dataserviceimpl.h"
#include "events/eventsinternal.h"

namespace {

// The entries name the interface's virtual methods, so a call through the table reaches the
// override of the event's own class.
const DispatchMember kApplicationEventMembers[] = {
    {u"GetRecipientCount", 1, u"The number of clients the event is for",
     DispatchCall<&ILMQApplicationEvent::GetRecipientCount>},
    {u"GetRecipient", 2, u"The id of a client the event is for, counted from 1",
     DispatchCall<&ILMQApplicationEvent::GetRecipient>},
    {u"SerializeEvent", 3, u"The event's XML text", DispatchCall<&ILMQApplicationEvent::SerializeEvent>},
};

} // namespace

const TypeFacts kILMQApplicationEventFacts{&kLMDBQueryLibrary, ILMQApplicationEvent::iid, TKIND_DISPATCH,
                                           u"ILMQApplicationEvent", u"ILMQApplicationEvent Interface",
                                           kApplicationEventMembers};

HRESULT LMQApplicationEventImpl::GetRecipientCount(LONG* count)
{
    if (!count) return E_POINTER;
    *count = Recipients.Count();
    return S_OK;
}

HRESULT LMQApplicationEventImpl::GetRecipient(LONG index, BSTR* clientId)
{
    if (!clientId) return E_POINTER;
    *clientId = nullptr;
    // Callers count from 1 and the set from 0: with three recipients, index 3 reads Recipients[2],
    // while 0 and 4 are refused. An empty set refuses every index.
    if (index < 1 || index > Recipients.Count()) return E_INVALIDARG;
    *clientId = SysAllocString(Recipients[index - 1]);
    return *clientId ? S_OK : E_OUTOFMEMORY;
}

HRESULT LMQApplicationEventImpl::SerializeEvent(VARIANT, BSTR* text)
{
    // Serialize runs first, and its result is then passed on with Owner. Owner is a plain pointer,
    // so that Main must still exist when the host asks for the text.
    return lmevents::ReportFailureToHost(Owner, Serialize(text));
}
