#pragma once
/// The data-service side of the host's type library: the interface a data service implements
/// (ILMQDataService), the registrar it is handed at start-up, the application events it queues
/// for other clients, and the event information of attribute changes.

#include "com/dispatch.h"
#include "host/hostobjects.h"

struct LMQContext;
struct LMQResponse;

/// Kinds of database event a subscription names.
inline constexpr LONG LMQ_EVENT_CONSTRUCTED = 1;
inline constexpr LONG LMQ_EVENT_DELETED = 2;
inline constexpr LONG LMQ_EVENT_ATTRIBUTE_MODIFIED = 6;
inline constexpr LONG LMQ_EVENT_CLAIM_STATUS_CHANGED = 16;

/// The event argument of an attribute change (inside the VARIANT of OnEvent, as VT_UNKNOWN).
struct ILMQEventInfo : ComInterface<IDispatch, MakeGuid("84F29702-D7F6-4D56-8773-53DF4C9007DB")> {
    /// The attribute that changed (its handle reads the new value).
    virtual HRESULT GetChangedAttribute(LMAttribute** attribute) = 0;
};

/// An event the service queues for other clients; the host reads its recipients and text.
struct ILMQApplicationEvent : ComInterface<IDispatch, MakeGuid("806B1B93-F991-4F71-ADB2-D36E0DCDF3F3")> {
    virtual HRESULT GetRecipientCount(LONG* count) = 0;
    /// Recipient index counts from 1; E_INVALIDARG (and a null text) outside 1..count.
    virtual HRESULT GetRecipient(LONG index, BSTR* clientId) = 0;
    /// The event's text; a success with a null text means nothing to send. The argument is unused.
    virtual HRESULT SerializeEvent(VARIANT argument, BSTR* text) = 0;
};

/// What a data service declares at start-up.
struct LMQRegistrar : ComInterface<IDispatch, MakeGuid("B7C86862-1153-4DF7-9AC7-87EC5AE3E16A")> {
    virtual HRESULT SetServiceName(BSTR name) = 0;
    virtual HRESULT RegisterPrivilege(BSTR privilege, BSTR group, BSTR description) = 0;
    /// Declares that the service answers GetObjectServices for kind (class names: VT_BSTR).
    virtual HRESULT RegisterObjectService(LONG kind, BSTR name, VARIANT classes) = 0;
    /// Asks for database events of kind (VT_I4, LMQ_EVENT_*) on objects of the classes (VT_BSTR
    /// or VT_ARRAY|VT_BSTR, subclasses included), reported to OnEvent under code.
    virtual HRESULT SubscribeEvent(LONG code, VARIANT kind, VARIANT classes, VARIANT_BOOL reserved) = 0;
};

/// The interface a data service implements; the host calls it for requests, database events
/// and field triggers. Slots follow the host's type library, unused slots included.
struct ILMQDataService : ComInterface<IDispatch, MakeGuid("118469E9-CA10-4A50-87C9-F81F3A679179")> {
    virtual HRESULT RegisterWithHost(LMQRegistrar* registrar) = 0;
    virtual HRESULT ProcessRequest(BSTR requestName, BSTR requestText, LMQResponse* response) = 0;
    /// A recorded value that the trigger depends on changed.
    virtual HRESULT ProcessTrigger(LMQTrigger* trigger, LMQContext* context) = 0;
    /// The services object of kind for item (reserved is unused).
    virtual HRESULT GetObjectServices(LONG kind, VARIANT reserved, IDispatch* item, LMQContext* context,
                                      IDispatch** services) = 0;
    virtual HRESULT Reserved1() = 0; ///< not used by data services: E_NOTIMPL
    virtual HRESULT Reserved2() = 0; ///< not used by data services: E_NOTIMPL
    virtual HRESULT Reserved3() = 0; ///< not used by data services: E_NOTIMPL
    virtual HRESULT Reserved4() = 0; ///< not used by data services: E_NOTIMPL
    /// A subscribed database event: code as subscribed, the object concerned, and for attribute
    /// changes the ILMQEventInfo as VT_UNKNOWN (VT_EMPTY otherwise).
    virtual HRESULT OnEvent(LONG code, LMObject* object, VARIANT eventInfo) = 0;
    virtual HRESULT Reserved5() = 0; ///< not used by data services: E_NOTIMPL
    virtual HRESULT Reserved6() = 0; ///< not used by data services: E_NOTIMPL
    virtual HRESULT Initialise(LMQContext* context) = 0;
    virtual HRESULT Terminate() = 0;
    /// A request that the host aborts: the service answers its abort handling, with the abort text.
    virtual HRESULT ProcessRequestEx(BSTR requestName, BSTR requestText, LMQResponse* response, BSTR abortText) = 0;
};

/// A data service that judges what a client's call wrote before the host commits it, answered
/// by the service's QueryInterface. The host tells it of each object a transaction is about to
/// write for the first time while the object is still as it was, asks it at the end of a client's
/// call that succeeded (a request, an abort, an automation method the client invoked), and tells
/// it when every top-level call ends, whether it committed and what the call itself answered.
/// Host-side writers and the host's own calls are not judged.
struct ILMQTransactionJudge : ComInterface<IUnknown, MakeGuid("C4A7E215-8B3D-4E96-A1F0-5D2C9B7E3A48")> {
    /// The transaction is about to change the object, which it did not make, for the first time,
    /// by whatever path (its own write, a relation kept in step, a deletion, being listed). It
    /// may read the object and its surroundings, and must write nothing. A failure fails the
    /// call when it ends: a change that could not be noted cannot be judged.
    virtual HRESULT WillWrite(LMObject* object) = 0;
    /// The client's call succeeded and its bracket has closed: a failure (with its error object
    /// set) fails the call, which is rolled back with its events.
    virtual HRESULT JudgeTransaction(LMQContext* context) = 0;
    /// A top-level call ended, judged or not: what the service noted for it goes. Told once the
    /// call's transaction has committed (`committed` true; a call that keeps what it wrote,
    /// failed or not, counts as committed) or rolled back, its events delivered or dropped, and
    /// before the host takes the call's messages: what the service reports now is the call's.
    /// `callResult` is what the call itself answered, before the judge, a write that could not be
    /// noted or the saver could fail it (E_UNEXPECTED for a call that left by an exception): a
    /// call rolled back with a success there failed for what became of its work, not in it.
    virtual HRESULT EndTransaction(VARIANT_BOOL committed, HRESULT callResult) = 0;
};

