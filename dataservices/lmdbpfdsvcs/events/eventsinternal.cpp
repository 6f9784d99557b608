// Helpers of the events folder: raising, the host and its store, the requesting client, and the
// failure report of the calls the host makes of an event.
#include "events/eventsinternal.h"

#include "dataservicemap.h"
#include "main.h"

namespace lmevents {

LMQContext* ContextOf(LMComException& scope, Main* main)
{
    if (!main) Raise(scope, LM_LOCATION, E_POINTER);
    if (!main->m_pContext) Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    return main->m_pContext.Get();
}

ComPtr<LMQObjectStore> StoreOf(LMComException& scope, Main* owner)
{
    ComPtr<LMQObjectStore> store;
    ThrowIfFailed(scope, ContextOf(scope, owner)->GetObjectStore(&store));
    return store;
}

ComPtr<LMObject> LiveObject(LMComException& scope, LMQObjectStore* store, LONG id)
{
    if (!store) return nullptr;
    ComPtr<LMObject> object;
    HRESULT hr = store->GetObject(id, &object);
    if (hr == LM_E_NOOBJECT) {
        SetErrorInfo(0, nullptr);
        return nullptr;
    }
    ThrowIfFailed(scope, hr);
    return object;
}

CComBSTR CurrentClientId(LMComException& scope, Main& main)
{
    ComPtr<LMQClient> client;
    ThrowIfFailed(scope, ContextOf(scope, &main)->GetCurrentClient(&client));
    CComBSTR id;
    if (client && FAILED(client->GetClientId(&id))) {
        SetErrorInfo(0, nullptr);
        id.Attach(nullptr);
    }
    return id;
}

HRESULT ReportFailureToHost(Main* owner, HRESULT hr)
{
    if (SUCCEEDED(hr)) return hr;
    ComPtr<IErrorInfo> info;
    GetErrorInfo(0, &info);
    CComBSTR description;
    if (info) info->GetDescription(&description);
    if (description.Length() == 0) description = FormatSystemMessage(hr);
    // A privilege refusal told the user its own words already.
    if (owner && owner->m_pContext && !owner->IsToldRefusal(description)) owner->m_messages.ReportError(description);
    SetErrorInfo(0, info.Get());
    return hr;
}

} // namespace lmevents
