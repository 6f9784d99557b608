/*
 * The reporting methods wrap their text or object in a Message and pass it to Give, which either
 * calls the host's context at once through Tell or appends the message to held_. CallEnded later
 * empties held_ and decides message by message which go to Tell. Holding needs hostTellsEnds_,
 * which the first CallEnded sets, so until then messages go straight through. once_ outlives the
 * calls and is kept in step with held_: a text dropped untold leaves it again.
 */
#include "events/hostmessages.h"

#include <new>
#include <string>
#include <utility>
#include "com/errorinfo.h"
#include "objectdb/answeringobject.h"
#include "objectdb/codes.h"

namespace {

/// The handle of an object the committed call deleted, as an object message about it reaches
/// the host: it answers the id the object had, and every other call fails as a deleted
/// object's handle does.
class DeletedObject : public AnsweringObject<LM_E_NOOBJECT> {
public:
    LONG id = 0;

    HRESULT GetId(LONG* out) override
    {
        if (!out) return E_POINTER;
        *out = id;
        return S_OK;
    }
};

/// The object as the message names it: itself while it is there, else a handle of its id.
ComPtr<LMObject> AsItWas(LMObject* object, LONG id)
{
    LONG now = 0;
    // The id read here is only a probe: success shows that the handle still works, so it is passed
    // on itself, as is null.
    if (!object || SUCCEEDED(object->GetId(&now))) return ComPtr<LMObject>(object);
    SetErrorInfo(0, nullptr);
    CComObject<DeletedObject>* deleted = nullptr;
    if (FAILED(CComObject<DeletedObject>::CreateInstance(&deleted))) return ComPtr<LMObject>(object);
    deleted->id = id;
    return ComPtr<LMObject>(deleted);
}

} // namespace

HRESULT HostMessages::ShowMessage(BSTR text)
{
    return Give(Kind::Show, text);
}

HRESULT HostMessages::ReportMessage(BSTR text)
{
    return Give(Kind::Report, text);
}

HRESULT HostMessages::ReportError(BSTR text)
{
    return Give(Kind::Error, text);
}

HRESULT HostMessages::ReportObjectMessage(LMObject* object, const VARIANT& text)
{
    Message message{Kind::Object, CComBSTR(), CComVariant(), ComPtr<LMObject>(object)};
    if (FAILED(message.objectText.Copy(&text))) return E_OUTOFMEMORY;
    // The id is read now because the object may be gone by the time the message is told, and
    // AsItWas then needs it. A failed read does not stop the message.
    if (object && FAILED(object->GetId(&message.objectId))) SetErrorInfo(0, nullptr);
    return Give(std::move(message));
}

HRESULT HostMessages::RecordActivity(BSTR text)
{
    return Give(Kind::Activity, text);
}

HRESULT HostMessages::ReportMessageOnce(BSTR text)
{
    return Give(Kind::Report, text, true);
}

void HostMessages::CallEnded(bool committed, HRESULT callResult)
{
    hostTellsEnds_ = true;
    const bool failedInItsWork = !committed && FAILED(callResult);
    // Emptying held_ before the loop keeps a message given during the telling from changing the
    // list being walked.
    std::vector<Message> held = std::exchange(held_, {});
    for (const Message& message : held) {
        // For a rollback with callResult S_OK, failedInItsWork is false and nothing is told; with
        // E_FAIL, the kinds SaysWhy accepts are.
        if (committed || (failedInItsWork && SaysWhy(message.kind)))
            Tell(message);
        else if (message.once)
            once_.erase(std::u16string(message.text.View()));
    }
}

HRESULT HostMessages::Give(Kind kind, BSTR text, bool once)
{
    Message message{kind, CComBSTR(), CComVariant(), nullptr, 0, once};
    if (text) {
        // The copy takes its length from the BSTR, so embedded nulls survive.
        message.text = CComBSTR(SysStringLen(text), text);
        if (!message.text) return E_OUTOFMEMORY;
    }
    if (!once) return Give(std::move(message));
    try {
        const std::u16string key(message.text.View());
        // The key goes in before the message is given, so a repeat answers S_OK without telling; a
        // failed Give takes it out again.
        if (!once_.insert(key).second) return S_OK;
        const HRESULT hr = Give(std::move(message));
        if (FAILED(hr)) once_.erase(key);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT HostMessages::Give(Message message)
{
    if (!context_) return E_UNEXPECTED;
    if (judging_ || !Holding()) return Tell(message);
    try {
        held_.push_back(std::move(message));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

bool IsClientCall(LMQContext* context)
{
    if (!context) return false;
    ComPtr<IErrorInfo> failure;
    // GetErrorInfo takes the error object off the thread, so it has to be put back after the
    // query.
    if (GetErrorInfo(0, &failure) != S_OK) failure = nullptr;
    ComPtr<LMQClient> client;
    const bool clients = SUCCEEDED(context->GetCurrentClient(&client)) && client;
    SetErrorInfo(0, failure.Get());
    return clients;
}

bool HostMessages::Holding() const
{
    return hostTellsEnds_ && IsClientCall(context_.Get());
}

HRESULT HostMessages::Tell(const Message& message) const
{
    if (!context_) return E_UNEXPECTED;
    switch (message.kind) {
    case Kind::Show: return context_->ShowMessage(message.text);
    case Kind::Report: return context_->ReportMessage(message.text);
    case Kind::Error: return context_->ReportError(message.text);
    case Kind::Activity: return context_->RecordActivity(message.text);
    case Kind::Object:
        // The temporary handle lives until the host's call returns.
        return context_->ReportObjectMessage(AsItWas(message.object.Get(), message.objectId).Get(),
                                             message.objectText);
    }
    return E_UNEXPECTED;
}
