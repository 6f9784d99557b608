#pragma once
/// The host context handed to the service at initialise, and the objects it gives out:
/// settings, clients and their projects, object lists. Other names that parts of the service
/// give an operation are listed beside it; the host has one operation for each.

#include "com/dispatch.h"
#include "com/safearray.h"
#include "host/hostobjects.h"

struct LMQTemplateStore;
struct ILMQApplicationEvent;

/// The host's settings: key to text.
struct LMQSettings : ComInterface<IDispatch, MakeGuid("9C7A447F-1354-481C-8D1E-09DC39034F5F")> {
    /// The text of key; an absent key gives a null text, a key set to nothing an empty one (S_OK
    /// both). E_POINTER for a null out.
    virtual HRESULT GetValue(BSTR key, BSTR* value) = 0;
    /// The path text of key, as GetValue ("GetPathValue" in some callers).
    virtual HRESULT GetPath(BSTR key, BSTR* path) = 0;
};

/// The project the client works in.
struct LMQProject : ComInterface<IDispatch, MakeGuid("B894BB5C-356D-4ADA-831A-8B741D530F57")> {
    /// The project's level: claims are required from level 2 (or level 1 when as-built).
    virtual HRESULT GetLevel(LONG* level) = 0;
    /// The as-built state ("GetAsBuiltState" in some callers).
    virtual HRESULT GetAsBuilt(LONG* asBuilt) = 0;
    /// The parent project's object, or none (S_OK with null).
    virtual HRESULT GetParent(LMObject** parent) = 0;
};

/// The client of the request in progress ("LMQSession", "ILMQClient" in some callers).
struct LMQClient : ComInterface<IDispatch, MakeGuid("380C5C43-0EA2-48CE-80EC-F21E2FD17484")> {
    /// The client's id text, compared exactly.
    virtual HRESULT GetClientId(BSTR* id) = 0;
    /// Whether the client holds the privilege (VARIANT_TRUE or VARIANT_FALSE; a null name is held
    /// only by a client that holds every privilege).
    virtual HRESULT HasPrivilege(BSTR privilege, VARIANT_BOOL* held) = 0;
    /// The client's discipline; empty for none.
    virtual HRESULT GetDiscipline(BSTR* discipline) = 0;
    /// The client's project ("GetProject" in some callers).
    virtual HRESULT GetCurrentProject(LMQProject** project) = 0;
};

/// A plain list of objects ("LMContextObjectList" in some callers).
struct LMObjectList : ComInterface<IDispatch, MakeGuid("BE130C29-6D13-4C99-A9EA-9F13FDE1140A")> {
    virtual HRESULT GetCount(LONG* count) = 0;
    /// Item index counts from 1; E_INVALIDARG outside 1..count.
    virtual HRESULT GetItem(LONG index, LMObject** item) = 0;
    /// Appends the object (E_POINTER for null).
    virtual HRESULT Add(LMObject* item) = 0;
};

/// What the host offers the service.
struct LMQContext : ComInterface<IDispatch, MakeGuid("B9AB672B-CE4C-4B75-9C05-4223BE8410E4")> {
    virtual HRESULT GetObjectStore(LMQObjectStore** store) = 0;
    virtual HRESULT GetClassLibrary(LMQClassLibrary** library) = 0;
    virtual HRESULT GetSettings(LMQSettings** settings) = 0;
    /// The journal: an IDispatch whose Invoke takes one VT_BSTR argument holding a plain,
    /// zero-terminated text pointer (not an allocated BSTR) under any DISPID.
    virtual HRESULT GetJournal(IDispatch** journal) = 0;
    /// The template store; S_OK with null when the host has none.
    virtual HRESULT GetTemplateStore(LMQTemplateStore** store) = 0;
    /// The requesting client; S_OK with null when there is none.
    virtual HRESULT GetCurrentClient(LMQClient** client) = 0;

    /// A message for the user; the request then ends without an answer.
    virtual HRESULT ShowMessage(BSTR text) = 0;
    /// A note for the user or host; the request goes on.
    virtual HRESULT ReportMessage(BSTR text) = 0;
    /// The failure text of a request or an item ("ReportFailure" in some callers).
    virtual HRESULT ReportError(BSTR text) = 0;
    /// A message about one object; text is a VT_BSTR VARIANT.
    virtual HRESULT ReportObjectMessage(LMObject* object, VARIANT text) = 0;
    /// A line of the activity record ("Submitted diagram X").
    virtual HRESULT RecordActivity(BSTR text) = 0;

    /// Sets the host flag and answers its previous value ("ExchangeFlag" in some callers).
    virtual HRESULT SetHostFlag(VARIANT_BOOL value, VARIANT_BOOL* previous) = 0;
    /// The diagram the host considers current, or none.
    virtual HRESULT GetCurrentDiagram(LMObject** diagram) = 0;
    virtual HRESULT SetCurrentDiagram(LMObject* diagram) = 0;

    /// Brackets one operation on the database; nests. An unclosed bracket closes at the end of
    /// the host call that opened it. EndOperation without a bracket open answers S_FALSE.
    virtual HRESULT BeginOperation() = 0;
    virtual HRESULT EndOperation() = 0;

    /// A named service ("TopologyServices", "MappingServices"); an unknown name fails with an error object.
    virtual HRESULT GetService(BSTR name, IUnknown** service) = 0;
    /// A new, empty object list ("NewObjectList" in some callers).
    virtual HRESULT GetObjectList(LMObjectList** list) = 0;
    /// Copies the object: a one-dimensional array (VT_DISPATCH elements) of the objects made,
    /// the copy of source last.
    virtual HRESULT CopyObject(LMObject* source, SAFEARRAY** objects) = 0;
    /// Clones the object: as CopyObject, the clone of source first.
    virtual HRESULT CloneObject(LMObject* source, SAFEARRAY** objects) = 0;

    /// Queues an event for delivery (a reference is kept).
    virtual HRESULT QueueApplicationEvent(ILMQApplicationEvent* event) = 0;
    /// The events not yet delivered: a one-dimensional array of VT_DISPATCH elements, or null for none.
    virtual HRESULT GetQueuedEvents(SAFEARRAY** events) = 0;
    /// Withdraws a queued event (by identity); S_FALSE when it is not queued.
    virtual HRESULT RemoveQueuedEvent(ILMQApplicationEvent* event) = 0;
};

/// The revision of the host's queue of application events, answered by the context's
/// QueryInterface. A service that keeps its own index of what it queued compares revisions to
/// learn whether the queue changed in a way it did not make itself (delivered, dropped with a
/// rolled-back call, put back by a savepoint), without reading the queue whole.
struct LMQEventQueueRevision : ComInterface<IDispatch, MakeGuid("5B0E3C61-2D8A-4F7B-9E14-6A3C8D2F0B57")> {
    /// One more with every change of the queue (an event queued, withdrawn or delivered, the
    /// queue put back by a rollback), so that it never comes back to an earlier value and a
    /// service that counts its own changes can tell when another one was made.
    virtual HRESULT GetQueueRevision(LONGLONG* revision) = 0;
};

/// Savepoints of the request's database transaction, answered by the context's QueryInterface.
/// The host runs each request as one transaction, rolled back when the request fails; a service
/// that applies many elements (an import, a template expansion) marks before each and rolls one
/// that fails back, keeping the others. A mark belongs to the host call that made it: one still
/// open when that call ends is released then.
struct LMQSavepoints : ComInterface<IDispatch, MakeGuid("E971CE0C-FD97-4D0D-AEBD-7E25E075278F")> {
    /// Marks the database and the event queue as they are now; *mark names the savepoint (from 1).
    virtual HRESULT MarkSavepoint(LONG* mark) = 0;
    /// Undoes every database write made since the mark and drops the application events queued
    /// since. The mark stays open (for another try); marks made after it close. Notifications
    /// already given are not taken back. E_INVALIDARG (with an error object) for a mark that is
    /// not open in this host call.
    virtual HRESULT RollbackToSavepoint(LONG mark) = 0;
    /// Keeps what was written since the mark and closes it and the marks made after it.
    /// E_INVALIDARG (with an error object) for a mark that is not open in this host call.
    virtual HRESULT ReleaseSavepoint(LONG mark) = 0;
};

/// The clients' sessions, answered by the context's QueryInterface. A service that keeps state
/// on behalf of one client (a package import that client began, say) asks whether its session
/// is still open, and lets the state go with it: a client's session ends when it disconnects or
/// its script or process ends, and one that calls again begins a new one.
struct LMQClientSessions : ComInterface<IDispatch, MakeGuid("3D6A1F27-8C4B-4E0D-9B72-5F18C2A7E4D9")> {
    /// Whether the client's session is open: it has made a host call since its session last
    /// ended. The host's own calls (an empty id) are always open. E_POINTER for a null out.
    virtual HRESULT IsSessionOpen(BSTR clientId, VARIANT_BOOL* open) = 0;
};

/// Kinds of a written object (LMQTransactionWrites::GetWrite), combined.
inline constexpr LONG LMQ_WRITE_CREATED = 1; ///< made by the transaction
inline constexpr LONG LMQ_WRITE_DELETED = 2; ///< deleted by it
inline constexpr LONG LMQ_WRITE_FIELDS = 4;  ///< a plain field but its bag (name, privileges, flags) or its owner written
inline constexpr LONG LMQ_WRITE_BAG = 8;     ///< its plant bag written (an entry, or the whole bag emptied)

/// What the open transaction of the host call in progress wrote, answered by the context's
/// QueryInterface: each object the transaction made, deleted or wrote itself, in the order first
/// written. A change that only keeps another object in step (an inverse list, an owner given
/// with its holder's list, the lists a deleted object leaves) is the written object's, and what
/// a field trigger's handler writes is the firing write's: neither is listed on its own. Only
/// what changed is told: an attribute, the plain fields or the plant bag left as the transaction
/// found them (written with the value they held, or changed and changed back) are left out of
/// the kinds and attributes (an object so written is listed with neither); when what a field
/// trigger's handler wrote changed anything, every write counts as changed. Read by a service
/// judging the call before the host commits it (ILMQTransactionJudge).
struct LMQTransactionWrites : ComInterface<IDispatch, MakeGuid("6E2B9D14-3A7C-4F58-B0E1-92D4C7A61F3E")> {
    virtual HRESULT GetWriteCount(LONG* count) = 0;
    /// The write at index (0-based): the object's id, its kinds (LMQ_WRITE_*) and how many of
    /// its attributes it changed. E_INVALIDARG outside 0..count-1.
    virtual HRESULT GetWrite(LONG index, LONG* objectId, LONG* kinds, LONG* attributes) = 0;
    /// The write's changed attribute at position (0-based, first written first): its name, the object
    /// values it gained or lost (a 1-D array of VT_I4 ids; null for none), and whether it is a
    /// list the database keeps its values in step with (their inverse attribute, or the owner it
    /// gives them), so that the write changes the values' side of the relation too (the class
    /// library decides). E_INVALIDARG outside.
    virtual HRESULT GetWrittenAttribute(LONG index, LONG position, BSTR* name, SAFEARRAY** objects,
                                        VARIANT_BOOL* keptInStep) = 0;
};

