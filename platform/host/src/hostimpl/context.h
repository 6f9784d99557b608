#pragma once
/// The host context handed to the service, and the small objects it gives out.

#include <string>
#include <vector>
#include "host/lmdbquery.h"
#include "hostimpl/dispatchless.h"
#include "objectdb/objectdb.h"

namespace lmhost {

class Host;

/// A plain list of objects.
class ObjectListImpl : public ComObjectRoot<DispatchLess<LMObjectList>> {
public:
    HRESULT GetCount(LONG* count) override;
    HRESULT GetItem(LONG index, LMObject** item) override;
    HRESULT Add(LMObject* item) override;

    const std::vector<ComPtr<LMObject>>& Items() const { return items_; }

private:
    std::vector<ComPtr<LMObject>> items_;
};

/// The event argument of an attribute change.
class EventInfoImpl : public ComObjectRoot<DispatchLess<ILMQEventInfo>> {
public:
    explicit EventInfoImpl(LMAttribute* attribute) : attribute_(attribute) {}
    HRESULT GetChangedAttribute(LMAttribute** attribute) override;

private:
    ComPtr<LMAttribute> attribute_;
};

/// LMQContext over a Host, with the savepoints of its transaction (LMQSavepoints), the
/// revision of its event queue (LMQEventQueueRevision), the clients' sessions
/// (LMQClientSessions) and what its transaction wrote (LMQTransactionWrites). The Host detaches it when it goes; a
/// context the service still holds then answers E_UNEXPECTED.
class ContextImpl
    : public ComObjectRoot<DispatchLess<LMQContext>, DispatchLess<LMQSavepoints>, DispatchLess<LMQEventQueueRevision>,
                           DispatchLess<LMQClientSessions>, DispatchLess<LMQTransactionWrites>> {
public:
    explicit ContextImpl(Host* host) : host_(host) {}
    void Detach() { host_ = nullptr; }

    HRESULT GetObjectStore(LMQObjectStore** store) override;
    HRESULT GetClassLibrary(LMQClassLibrary** library) override;
    HRESULT GetSettings(LMQSettings** settings) override;
    HRESULT GetJournal(IDispatch** journal) override;
    HRESULT GetTemplateStore(LMQTemplateStore** store) override;
    HRESULT GetCurrentClient(LMQClient** client) override;
    HRESULT ShowMessage(BSTR text) override;
    HRESULT ReportMessage(BSTR text) override;
    HRESULT ReportError(BSTR text) override;
    HRESULT ReportObjectMessage(LMObject* object, VARIANT text) override;
    HRESULT RecordActivity(BSTR text) override;
    HRESULT SetHostFlag(VARIANT_BOOL value, VARIANT_BOOL* previous) override;
    HRESULT GetCurrentDiagram(LMObject** diagram) override;
    HRESULT SetCurrentDiagram(LMObject* diagram) override;
    HRESULT BeginOperation() override;
    HRESULT EndOperation() override;
    HRESULT GetService(BSTR name, IUnknown** service) override;
    HRESULT GetObjectList(LMObjectList** list) override;
    HRESULT CopyObject(LMObject* source, SAFEARRAY** objects) override;
    HRESULT CloneObject(LMObject* source, SAFEARRAY** objects) override;
    HRESULT QueueApplicationEvent(ILMQApplicationEvent* event) override;
    HRESULT GetQueuedEvents(SAFEARRAY** events) override;
    HRESULT RemoveQueuedEvent(ILMQApplicationEvent* event) override;
    HRESULT MarkSavepoint(LONG* mark) override;
    HRESULT RollbackToSavepoint(LONG mark) override;
    HRESULT ReleaseSavepoint(LONG mark) override;
    HRESULT GetQueueRevision(LONGLONG* revision) override;
    HRESULT IsSessionOpen(BSTR clientId, VARIANT_BOOL* open) override;
    HRESULT GetWriteCount(LONG* count) override;
    HRESULT GetWrite(LONG index, LONG* objectId, LONG* kinds, LONG* attributes) override;
    HRESULT GetWrittenAttribute(LONG index, LONG position, BSTR* name, SAFEARRAY** objects,
                                VARIANT_BOOL* keptInStep) override;

private:
    HRESULT Duplicate(LMObject* source, SAFEARRAY** objects, bool clone);
    Host* host_;
};

} // namespace lmhost
