/*
 * Serves a data service's calls on the host: most methods check that the host is still there, then
 * pass the call on and hand back a counted reference, a value or a filled array. Messages, the
 * current diagram, the flag, the event queue and the count of open operations are kept by the
 * host, not by the context. The write methods build on each other: GetWriteCount bounds the index
 * for GetWrite, whose attribute count bounds the position for GetWrittenAttribute.
 */
#include "hostimpl/context.h"

#include <algorithm>
#include <optional>
#include "hostimpl/host.h"

namespace lmhost {

// ---- ObjectListImpl

HRESULT ObjectListImpl::GetCount(LONG* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(items_.size());
    return S_OK;
}

HRESULT ObjectListImpl::GetItem(LONG index, LMObject** item)
{
    if (!item) return E_POINTER;
    *item = nullptr;
    // Indexes are 1-based: 1 gives items_[0], while 0 or a value past the count fails and leaves
    // the item null.
    if (index < 1 || index > static_cast<LONG>(items_.size())) return E_INVALIDARG;
    return items_[static_cast<size_t>(index - 1)].CopyTo(item);
}

// Null is refused, so the list holds no null entry; an object added twice is listed twice.
HRESULT ObjectListImpl::Add(LMObject* item)
{
    if (!item) return E_POINTER;
    items_.emplace_back(item);
    return S_OK;
}

// ---- EventInfoImpl

HRESULT EventInfoImpl::GetChangedAttribute(LMAttribute** attribute)
{
    if (!attribute) return E_POINTER;
    return attribute_.CopyTo(attribute);
}

// ---- ContextImpl

#define LMQ_NEED_HOST() \
    do { \
        if (!host_) return ReportFailure(E_UNEXPECTED, u"The host has shut down"); \
    } while (0)

namespace {
// Hands out p with a reference of its own, which the caller must release. A null p gives null and
// S_OK, so a caller has to test the pointer as well as the result.
template <class T>
HRESULT Give(T* p, T** out)
{
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
}
} // namespace

HRESULT ContextImpl::GetObjectStore(LMQObjectStore** store)
{
    // The macro returns from the method itself with E_UNEXPECTED and an error object once host_ is
    // null, so the lines after it may use host_ without a test.
    LMQ_NEED_HOST();
    return Give(host_->ObjectStore(), store);
}

HRESULT ContextImpl::GetClassLibrary(LMQClassLibrary** library)
{
    LMQ_NEED_HOST();
    return Give(host_->ClassLibrary(), library);
}

HRESULT ContextImpl::GetSettings(LMQSettings** settings)
{
    LMQ_NEED_HOST();
    return Give(host_->Settings(), settings);
}

// The journal is a single instance reached without host_, so this call needs no host check and
// still works after the host has shut down.
HRESULT ContextImpl::GetJournal(IDispatch** journal)
{
    return Give<IDispatch>(&Journal::Instance(), journal);
}

HRESULT ContextImpl::GetTemplateStore(LMQTemplateStore** store)
{
    LMQ_NEED_HOST();
    return Give(host_->TemplateStore(), store);
}

HRESULT ContextImpl::GetCurrentClient(LMQClient** client)
{
    LMQ_NEED_HOST();
    return Give(host_->CurrentClient(), client);
}

// Like the other message methods, this passes a copy of the text to the host under a kind that
// tells the messages apart; a null text goes in as an empty one.
HRESULT ContextImpl::ShowMessage(BSTR text)
{
    LMQ_NEED_HOST();
    host_->AddMessage({HostMessage::Kind::Show, std::u16string(TextOf(text))});
    return S_OK;
}

HRESULT ContextImpl::ReportMessage(BSTR text)
{
    LMQ_NEED_HOST();
    host_->AddMessage({HostMessage::Kind::Report, std::u16string(TextOf(text))});
    return S_OK;
}

HRESULT ContextImpl::ReportError(BSTR text)
{
    LMQ_NEED_HOST();
    host_->AddMessage({HostMessage::Kind::Error, std::u16string(TextOf(text))});
    return S_OK;
}

HRESULT ContextImpl::ReportObjectMessage(LMObject* object, VARIANT text)
{
    LMQ_NEED_HOST();
    // The id stays 0 when the message is about no object.
    LONG id = 0;
    if (object) object->GetId(&id);
    CComVariant t;
    // A value with no text form is reported with an empty text, so the object's id still gets
    // through and the call does not fail.
    if (FAILED(VariantChangeType(&t, &text, 0, VT_BSTR))) t = CComVariant(u"");
    host_->AddMessage({HostMessage::Kind::ObjectMessage, std::u16string(TextOf(t.bstrVal)), id});
    return S_OK;
}

HRESULT ContextImpl::RecordActivity(BSTR text)
{
    LMQ_NEED_HOST();
    host_->AddMessage({HostMessage::Kind::Activity, std::u16string(TextOf(text))});
    return S_OK;
}

// Any value but VARIANT_FALSE sets the flag. The previous state lets a caller put the flag back
// afterwards; a caller that does not need it may pass null.
HRESULT ContextImpl::SetHostFlag(VARIANT_BOOL value, VARIANT_BOOL* previous)
{
    LMQ_NEED_HOST();
    bool old = host_->ExchangeFlag(value != VARIANT_FALSE);
    if (previous) *previous = old ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ContextImpl::GetCurrentDiagram(LMObject** diagram)
{
    LMQ_NEED_HOST();
    if (!diagram) return E_POINTER;
    return host_->CurrentDiagram().CopyTo(diagram);
}

HRESULT ContextImpl::SetCurrentDiagram(LMObject* diagram)
{
    LMQ_NEED_HOST();
    host_->CurrentDiagram() = diagram;
    return S_OK;
}

HRESULT ContextImpl::BeginOperation()
{
    LMQ_NEED_HOST();
    host_->Store().BeginOperation();
    // Counted so that EndOperation can tell whether an operation begun this way is still open.
    ++host_->OpenOperations();
    return S_OK;
}

HRESULT ContextImpl::EndOperation()
{
    LMQ_NEED_HOST();
    // With none counted, the store is left alone, so a surplus call cannot end an operation that
    // was begun on the store by other means.
    if (host_->OpenOperations() == 0) return S_FALSE;
    --host_->OpenOperations();
    host_->Store().EndOperation();
    return S_OK;
}

HRESULT ContextImpl::GetService(BSTR name, IUnknown** service)
{
    LMQ_NEED_HOST();
    if (!service) return E_POINTER;
    *service = nullptr;
    IUnknown* s = host_->FindService(TextOf(name));
    // An unknown name is a failure with an error object naming it, not S_OK with a null service.
    if (!s) return ReportFailure(E_INVALIDARG, u"The host has no service named " + std::u16string(TextOf(name)));
    return Give(s, service);
}

HRESULT ContextImpl::GetObjectList(LMObjectList** list)
{
    if (!list) return E_POINTER;
    *list = MakeComObject<ObjectListImpl>().Detach();
    return S_OK;
}

// Copies or clones the source and finds everything made with it by id: an object numbered above
// the store's earlier highest id counts as new. If the highest was 10 and the new object is 12,
// made along with 11 and 13, a copy returns 11, 13, 12 and a clone returns 12, 11, 13.
HRESULT ContextImpl::Duplicate(LMObject* source, SAFEARRAY** objects, bool clone)
{
    LMQ_NEED_HOST();
    if (!objects) return E_POINTER;
    *objects = nullptr;
    if (!source) return E_POINTER;
    objectdb::Store& store = host_->Store();
    // Must be read before the copy is made; afterwards it would already include the new ids and
    // the search below would find nothing.
    const objectdb::ObjectId before = store.HighestId();
    ComPtr<LMObject> made;
    HRESULT hr = clone ? source->Clone(&made) : source->Copy(&made);
    if (FAILED(hr)) return hr;
    LONG madeId = 0;
    if (made) made->GetId(&madeId);
    // The new object, with the objects made with it in ascending id order: the copy last,
    // the clone first.
    std::vector<ComPtr<LMObject>> list;
    for (objectdb::ObjectId id = before + 1; id <= store.HighestId(); ++id)
        if (id != madeId && store.Find(id)) list.push_back(store.Handle(id));
    if (made) list.insert(clone ? list.begin() : list.end(), made);
    SAFEARRAY* sa = SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(list.size()));
    if (!sa) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(list.size()); ++i) {
        IDispatch* d = list[static_cast<size_t>(i)].Get();
        // The array takes its own reference to each element, so the list can drop its handles on
        // return. Destroying the array after a failure releases the elements already put in.
        if (FAILED(hr = SafeArrayPutElement(sa, &i, d))) {
            SafeArrayDestroy(sa);
            return hr;
        }
    }
    *objects = sa;
    return S_OK;
}

HRESULT ContextImpl::CopyObject(LMObject* source, SAFEARRAY** objects)
{
    return Duplicate(source, objects, false);
}

HRESULT ContextImpl::CloneObject(LMObject* source, SAFEARRAY** objects)
{
    return Duplicate(source, objects, true);
}

HRESULT ContextImpl::QueueApplicationEvent(ILMQApplicationEvent* event)
{
    LMQ_NEED_HOST();
    return host_->Queue().Queue(event);
}

HRESULT ContextImpl::GetQueuedEvents(SAFEARRAY** events)
{
    LMQ_NEED_HOST();
    return host_->Queue().Snapshot(events);
}

HRESULT ContextImpl::RemoveQueuedEvent(ILMQApplicationEvent* event)
{
    LMQ_NEED_HOST();
    return host_->Queue().Remove(event);
}

HRESULT ContextImpl::GetQueueRevision(LONGLONG* revision)
{
    // The result is zeroed ahead of the host check, so a caller reads 0 beside E_UNEXPECTED when
    // the host has shut down.
    if (!revision) return E_POINTER;
    *revision = 0;
    LMQ_NEED_HOST();
    *revision = host_->Queue().Revision();
    return S_OK;
}

// The answer starts as not open, and stays so when the host has shut down and the call fails. A
// null client id is looked up as an empty one.
HRESULT ContextImpl::IsSessionOpen(BSTR clientId, VARIANT_BOOL* open)
{
    if (!open) return E_POINTER;
    *open = VARIANT_FALSE;
    LMQ_NEED_HOST();
    *open = host_->IsSessionOpen(clientId ? std::u16string(clientId) : std::u16string()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

namespace {

/// The store's write at a 0-based index, or null.
const objectdb::Store::TransactionWrite* WriteAt(Host& host, LONG index)
{
    const auto& writes = host.Store().TransactionWrites();
    // With three writes, indexes 0 to 2 give a write and -1 or 3 gives null. The pointer leads to
    // the store's own entry, not to a copy.
    return index >= 0 && static_cast<size_t>(index) < writes.size() ? &writes[static_cast<size_t>(index)] : nullptr;
}

/// How many of the write's attributes changed: one left as the transaction found it is not told.
size_t ChangedAttributes(const objectdb::Store& store, const objectdb::Store::TransactionWrite& write)
{
    if (write.created || write.deleted) return write.slots.size(); // all of it changed
    size_t changed = 0;
    for (size_t position = 0; position < write.slots.size(); ++position)
        if (store.SlotChanged(write, position)) ++changed;
    return changed;
}

/// The position in the write's attributes of the one told at `told`, or none past them.
std::optional<size_t> ChangedAttribute(const objectdb::Store& store, const objectdb::Store::TransactionWrite& write,
                                       size_t told)
{
    if (write.created || write.deleted) return told < write.slots.size() ? std::optional<size_t>(told) : std::nullopt;
    // An unchanged slot is skipped without lowering told, because the && stops before the
    // decrement. With changes at positions 0 and 2, told 1 drops to 0 at position 0, passes
    // position 1 and returns 2.
    for (size_t position = 0; position < write.slots.size(); ++position)
        if (store.SlotChanged(write, position) && told-- == 0) return position;
    return std::nullopt;
}

} // namespace

HRESULT ContextImpl::GetWriteCount(LONG* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    LMQ_NEED_HOST();
    *count = static_cast<LONG>(host_->Store().TransactionWrites().size());
    return S_OK;
}

// The kinds are flags and can be combined: a created object whose fields changed has both
// LMQ_WRITE_CREATED and LMQ_WRITE_FIELDS. The three results are zero when the index is out of
// range.
HRESULT ContextImpl::GetWrite(LONG index, LONG* objectId, LONG* kinds, LONG* attributes)
{
    if (!objectId || !kinds || !attributes) return E_POINTER;
    *objectId = *kinds = *attributes = 0;
    LMQ_NEED_HOST();
    const objectdb::Store::TransactionWrite* write = WriteAt(*host_, index);
    if (!write) return E_INVALIDARG;
    *objectId = write->id;
    const objectdb::Store& store = host_->Store();
    *kinds = (write->created ? LMQ_WRITE_CREATED : 0) | (write->deleted ? LMQ_WRITE_DELETED : 0) |
             (store.FieldsChanged(*write) ? LMQ_WRITE_FIELDS : 0) | (store.BagChanged(*write) ? LMQ_WRITE_BAG : 0);
    *attributes = static_cast<LONG>(ChangedAttributes(store, *write));
    return S_OK;
}

// The position counts changed attributes only, from 0 to one below the number GetWrite gives. Both
// follow the same rule for what counts as changed, and must keep doing so or a caller's loop would
// miss attributes or run past the end.
HRESULT ContextImpl::GetWrittenAttribute(LONG index, LONG position, BSTR* name, SAFEARRAY** objects,
                                         VARIANT_BOOL* keptInStep)
{
    if (!name || !objects || !keptInStep) return E_POINTER;
    *name = nullptr;
    *objects = nullptr;
    *keptInStep = VARIANT_FALSE;
    LMQ_NEED_HOST();
    const objectdb::Store::TransactionWrite* write = WriteAt(*host_, index);
    if (!write || position < 0) return E_INVALIDARG;
    const std::optional<size_t> told = ChangedAttribute(host_->Store(), *write, static_cast<size_t>(position));
    if (!told) return E_INVALIDARG;
    // Two lookups lead to the definition: the position picks a slot number from the write, and the
    // slot number picks the attribute from the object's class.
    const LONG slot = write->slots[*told];
    const objectdb::AttributeDef& definition = *write->cls->slots[static_cast<size_t>(slot)];
    *name = SysAllocStringLen(definition.name.data(), static_cast<UINT>(definition.name.size()));
    if (!*name) return E_OUTOFMEMORY;
    *keptInStep = definition.KeepsOtherSideInStep() ? VARIANT_TRUE : VARIANT_FALSE;
    std::vector<LONG> ids;
    // The write keeps one list of slot and object pairs for its attributes together, so the pairs
    // of this slot are picked out, in their order.
    for (const auto& [s, object] : write->objects)
        if (s == slot) ids.push_back(object);
    // S_OK does not promise an array: objects stays null when the write lists none for this
    // attribute.
    if (ids.empty()) return S_OK;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(ids.size()));
    if (!sa) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i) SafeArrayPutElement(sa, &i, &ids[static_cast<size_t>(i)]);
    *objects = sa;
    return S_OK;
}

// The host issues the mark and the context keeps no record of it, so the caller must hold on to it
// for RollbackToSavepoint or ReleaseSavepoint.
HRESULT ContextImpl::MarkSavepoint(LONG* mark)
{
    LMQ_NEED_HOST();
    return host_->MarkSavepoint(mark);
}

HRESULT ContextImpl::RollbackToSavepoint(LONG mark)
{
    LMQ_NEED_HOST();
    return host_->RollbackToSavepoint(mark);
}

HRESULT ContextImpl::ReleaseSavepoint(LONG mark)
{
    LMQ_NEED_HOST();
    return host_->ReleaseSavepoint(mark);
}

} // namespace lmhost
