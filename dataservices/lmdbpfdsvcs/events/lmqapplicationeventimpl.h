#pragma once
/// The application events: what the service hands the host's event queue so that the clients
/// viewing a diagram learn of a change. Three kinds (pfdconstructevent.h, pfdmodifyevent.h,
/// pfddeleteevent.h) share the base LMQApplicationEventImpl: the recipients Main::QueueEvent
/// addresses the event to, and ILMQApplicationEvent's IDispatch answered from a table.
///
///   ComPtr<CComObject<PFDModifyEvent>> event;
///   HRESULT hr = CreateApplicationEvent(event);       // every field 0, no recipients
///   event->Owner = &main; event->ObjectId = ...; event->DocumentId = ...; event->Status = 1;
///   hr = main.QueueEvent(event.Get(), document, object, 1, false);
///
/// The host reads the recipients and asks for the text (SerializeEvent) when it delivers the
/// event, so the text shows the database at delivery, not at the change.

#include "com/classfactory.h"
#include "com/dispatch.h"
#include "containers.h"
#include "host/dataservice.h"

class Main;

/// ILMQApplicationEvent as the host's type library states it.
extern const TypeFacts kILMQApplicationEventFacts;

/// Markers of the kinds that Main::CanDiscardModifyEvent drops or withdraws against: IUnknown
/// only. A construct event offers neither.
struct IPFDModifyEvent : ComInterface<IUnknown, MakeGuid("4A16CCF2-8592-43D0-876E-229C73CF32CF")> {};
struct IPFDDeleteEvent : ComInterface<IUnknown, MakeGuid("87287B52-895D-444B-8421-C78D9EF278B5")> {};

/// What the three kinds share: the recipients, the document and status the event is for, the
/// Main that made it, and the IDispatch of ILMQApplicationEvent. Each kind writes its own text.
class LMQApplicationEventImpl : public DispatchImpl<ILMQApplicationEvent, kILMQApplicationEventFacts> {
public:
    /// E_POINTER for null; else the number of recipients.
    HRESULT GetRecipientCount(LONG* count) override;
    /// A copy of the index-th client id in the set's order (1 = first). E_POINTER for null; the
    /// out value is set to null first; E_INVALIDARG outside 1..count.
    HRESULT GetRecipient(LONG index, BSTR* clientId) override;
    /// The event's text, made from the database now (the argument is not used): the kind's
    /// Serialize. S_OK with the out value untouched when there is nothing to send. Each kind marks
    /// the document "Dirty" once it has found what the event is about. A failure is also handed
    /// to the owner's host (ReportError) and answered with its error object.
    HRESULT SerializeEvent(VARIANT argument, BSTR* text) final;

    /// Client ids, without regard to case; filled by Main::QueueEvent.
    SortedStringSet Recipients;
    Main* Owner = nullptr; ///< the Main that made the event; no reference held
    LONG DocumentId = 0;   ///< the diagram document the event is for
    LONG Status = 0;       ///< the schematic status of that document (1 current .. 4 issued)

protected:
    /// The kind's text into *text, untouched when there is nothing to send; a failure is
    /// answered with the thread's error object set.
    virtual HRESULT Serialize(BSTR* text) = 0;
};

/// The object base of an event kind. QueryInterface answers IUnknown and ILMQApplicationEvent
/// with the primary interface and the kind's marker (when it has one), and nothing else: not
/// IDispatch, which the object base would answer as a parent of ILMQApplicationEvent. Callers
/// reach IDispatch through the ILMQApplicationEvent pointer.
template <class... Marker>
class ApplicationEventRoot : public ComObjectRoot<LMQApplicationEventImpl, Marker...> {
public:
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == ILMQApplicationEvent::iid) {
            *ppv = static_cast<ILMQApplicationEvent*>(this);
        } else if (!(FindMarker<Marker>(riid, ppv) || ...)) {
            return E_NOINTERFACE;
        }
        this->InternalAddRef();
        return S_OK;
    }

private:
    template <class M>
    bool FindMarker(REFIID riid, void** ppv)
    {
        if (riid != M::iid) return false;
        *ppv = static_cast<M*>(this);
        return true;
    }
};

/// A new event of the kind held by `event` (one reference, every field 0, no recipients; it
/// holds a lock on the module while it lives). E_OUTOFMEMORY with `event` left as it was.
template <class Event>
HRESULT CreateApplicationEvent(ComPtr<CComObject<Event>>& event)
{
    CComObject<Event>* made = nullptr;
    HRESULT hr = CComObject<Event>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    event = ComPtr<CComObject<Event>>(made);
    return S_OK;
}
