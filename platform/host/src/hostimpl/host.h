#pragma once
/// The host process's core: it owns the database, the context, the clients, the settings, the
/// templates, the event queue and the loaded data service, delivers the database's
/// notifications to the service's subscriptions, and serves requests:
///
///   lmhost::Host host(objectdb::Database::CreateDefault(), options);
///   host.LoadService(service);                         // Initialise, then RegisterWithHost
///   host.DeclareClient({u"bob", false, {u"View Drawing"}, u"Process"});
///   lmhost::CallResult r = host.Call(u"RadAzuDiagram::OpenDiagram", text, u"bob");
///   // r.hr, r.document (<Response>...), r.errorDescription, r.events (client -> texts)
///
/// Each request is one transaction of the object database: a request that fails (a failed
/// HRESULT) is rolled back before the events are delivered, and the application events it
/// queued are dropped; one that succeeds (S_FALSE too) is committed. A host call made inside
/// another runs in a savepoint of it: when it fails, what it wrote and queued is undone, and the
/// outer call goes on. Run (host-side writers, tests) keeps what it wrote unless asked not to.
/// A saver (SetSaver: the save to the plant file, say) makes a top-level call's writes lasting
/// before they are committed and their events delivered; a call it cannot save fails and is
/// rolled back, so no client hears of work that was not saved.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "hostimpl/clients.h"
#include "hostimpl/context.h"
#include "hostimpl/eventqueue.h"
#include "hostimpl/journal.h"
#include "hostimpl/pipeupkeep.h"
#include "hostimpl/registrar.h"
#include "hostimpl/response.h"
#include "hostimpl/templates.h"
#include "objectdb/database.h"

namespace lmhost {

struct HostOptions {
    SettingsMap settings;
    /// Folder of template files "<id>.xml"; empty: the host has no template store.
    std::string templatesFolder;
    /// Folder of drawing-template files; empty: "<templatesFolder>/DrawingTemplates/".
    std::string drawingTemplatesFolder;
    /// Class of the label definitions that templates create.
    std::u16string labelDefinitionClass = u"Label";
    /// Journal lines also go to standard error.
    bool echoJournal = false;
};

/// A message the service gave the host.
struct HostMessage {
    enum class Kind { Show, Report, Error, ObjectMessage, Activity };
    Kind kind;
    std::u16string text;
    LONG objectId = 0; ///< ObjectMessage: the object's id
};

/// A database event the host handed to the service and what the service answered.
struct DeliveredEvent {
    LONG code = 0;
    LONG objectId = 0;
    HRESULT hr = S_OK;
};

/// What one host call gave.
struct CallResult {
    HRESULT hr = S_OK;
    std::u16string document;          ///< the <Response> document
    std::u16string errorDescription;  ///< the error object's description when hr failed
    std::vector<HostMessage> messages;
    EventTranscript events;           ///< event texts each client received after the call
};

class Host final : public objectdb::ChangeListener {
public:
    /// The host over a plant database (required), which it owns from now on.
    Host(std::unique_ptr<objectdb::Database> db, HostOptions options);
    ~Host() override;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    /// Initialises the service with the context and lets it register (one host call each); the
    /// registrar then holds what this service registered. Answers the first failure; the service
    /// stays loaded only on success.
    HRESULT LoadService(ComPtr<ILMQDataService> service);
    /// Creates the service by ProgID through the registry, then LoadService.
    HRESULT LoadService(const std::u16string& progId);
    /// Terminates and releases the service (the destructor does it too).
    void UnloadService();

    /// Declares a client; one never declared holds every privilege.
    void DeclareClient(ClientInfo info);
    /// The client's session ends (it disconnected, or its script ended): its viewer rows and
    /// working bags go (Store::EndClientSession) and the service, asking LMQClientSessions,
    /// learns that it is closed until the client calls again.
    void EndClientSession(const std::u16string& clientId);
    /// Whether the client has made a host call since its session last ended; always for the
    /// host's own calls (an empty id).
    bool IsSessionOpen(const std::u16string& clientId) const
    {
        return clientId.empty() || openSessions_.contains(clientId);
    }
    /// Serves one request for a client: the request, then the delivery of the events it queued.
    CallResult Call(const std::u16string& requestName, const std::u16string& requestText,
                    const std::u16string& clientId = u"");
    /// As Call, through ProcessRequestEx with an abort text.
    CallResult CallAbort(const std::u16string& requestName, const std::u16string& requestText,
                         const std::u16string& abortText, const std::u16string& clientId = u"");
    /// What a top-level Run does with its writes when f fails.
    enum class OnFailure { Keep, RollBack };
    /// Runs f as one host call for the client (database brackets, event delivery), as a request
    /// does: for host-side writers and tests. At the top level it keeps what f wrote, failed or
    /// not, unless asked to roll a failure back. Run inside another host call, it runs in a
    /// savepoint (a failure undoes what it wrote and queued) and leaves the queued events to the
    /// top-level call (its result then holds none).
    CallResult Run(const std::function<HRESULT()>& f, const std::u16string& clientId = u"",
                   OnFailure onFailure = OnFailure::Keep);

    /// What makes a top-level call's writes lasting: called once the call's own bracket has
    /// closed, when the call succeeded (or a Run keeps what it wrote), before its transaction is
    /// committed and its events delivered. A failure (with its error object set) fails the call,
    /// which is then rolled back and delivers no events. An empty function saves nothing.
    void SetSaver(std::function<HRESULT()> save) { save_ = std::move(save); }
    /// Turns the pipe upkeep on (`hostimpl/pipeupkeep.h`): a top-level call that the service's
    /// judge weighs (a request, an abort, a Run that rolls back its failures) has the pipes of
    /// its P&ID lines brought in line once its bracket has closed, before it is judged; an
    /// upkeep that fails fails the call, which is rolled back.
    void KeepPipes() { pipes_ = std::make_unique<pipes::Upkeep>(Store()); }
    /// Turns the verification of relations on (`objectdb/verification.h`): every top-level call
    /// (a request, an abort, a Run, whether it keeps its failures or not) has every relation the
    /// class library declares verified on what it changed as it commits, after the keepers, the
    /// pipe upkeep and the judge; a break refuses it (E_INVALIDARG, naming the rule and the
    /// objects) and it is rolled back, saved nowhere and told to no client.
    void VerifyRelations() { verify_ = true; }

    /// Savepoints inside the host call in progress (LMQSavepoints of the context): a mark of the
    /// database (a store savepoint) and of the event queue. Marks are numbered from 1; a call
    /// may roll back or release only the marks it made, and those left open when it ends are
    /// released then. E_INVALIDARG (with an error object) for another mark, E_UNEXPECTED outside
    /// a host call.
    HRESULT MarkSavepoint(LONG* mark);
    HRESULT RollbackToSavepoint(LONG mark);
    HRESULT ReleaseSavepoint(LONG mark);

    /// Registers a named service for LMQContext::GetService (its primary interface is handed out).
    void RegisterService(const std::u16string& name, ComPtr<IUnknown> service);

    // ---- State the context reads and writes
    objectdb::Database& Database() { return *db_; }
    objectdb::Store& Store() { return db_->GetStore(); }
    objectdb::ClassLibrary& Library() { return db_->Library(); }
    LMQObjectStore* ObjectStore() const { return objectStore_.Get(); }
    LMQClassLibrary* ClassLibrary() const { return classLibrary_.Get(); }
    LMQSettings* Settings() const { return settings_.Get(); }
    LMQTemplateStore* TemplateStore() const { return templates_.Get(); }
    TemplateStoreImpl* TemplateStoreObject() const { return templates_.Get(); }
    /// The client of the call in progress (null outside calls).
    LMQClient* CurrentClient() const { return currentClient_.Get(); }
    ComPtr<LMQContext> Context() const;
    ComPtr<ILMQDataService> Service() const { return service_; }
    RegistrarImpl& Registrar() { return *registrar_; }
    EventQueue& Queue() { return queue_; }
    void AddMessage(HostMessage message) { messages_.push_back(std::move(message)); }
    bool ExchangeFlag(bool value) { bool old = flag_; flag_ = value; return old; }
    ComPtr<LMObject>& CurrentDiagram() { return currentDiagram_; }
    IUnknown* FindService(std::u16string_view name) const;
    /// Operation brackets opened and not yet closed in the current host call.
    int& OpenOperations() { return openOperations_; }

    /// Every event delivered to each client since the host started.
    const EventTranscript& AllEvents() const { return allEvents_; }
    /// The database events handed to the service since the last ClearDelivered.
    const std::vector<DeliveredEvent>& Delivered() const { return delivered_; }
    void ClearDelivered() { delivered_.clear(); }
    /// Forgets what calls left in the host itself: the events delivered and handed to the
    /// service, the current diagram and the host flag. With a fresh service and the store rolled
    /// back whole (Store::Rollback), the host is as it was before those calls: a fuzz target
    /// replays every input from one state so.
    void ForgetCalls();

    // ---- objectdb::ChangeListener
    void ObjectCreated(LMObject* object) override;
    void AttributeModified(LMObject* object, LMAttribute* attribute) override;
    void AboutToDelete(LMObject* object) override;
    void ClaimStatusChanged(LMObject* object) override;
    void TriggerFired(LMQTrigger* trigger) override;
    void WillWrite(LMObject* object) override;

private:
    void Notify(LONG kind, LMObject* object, LMAttribute* attribute);
    void SetClient(const std::u16string& clientId);
    /// One host call. A top-level transaction is rolled back when the call fails; a nested call
    /// always runs in a savepoint of the call around it.
    CallResult Serve(const std::function<HRESULT()>& call, const std::u16string& clientId, bool transaction);
    /// Runs the saver on a call that is to be committed; false (the call failed with the
    /// saver's error) when it could not save the call's writes.
    bool Saved(CallResult& result);
    /// Asks the service to judge what a client's call wrote; false (the call failed with the
    /// service's error) when it refused.
    bool Judged(CallResult& result);
    /// Runs the pipe upkeep on a call that is to be committed; false (the call failed with the
    /// upkeep's error) when it could not.
    bool PipesKept(CallResult& result);
    /// Takes the failure a keeper left in the call's brackets; false when there was one (the
    /// call failed with it, unless it had failed already).
    bool Kept(CallResult& result);
    /// Verifies every declared relation on what the top-level call changed; false (the call
    /// failed with E_INVALIDARG and the first break, unless it had failed already) when one breaks.
    bool Verified(CallResult& result);
    /// Undoes the database and the queue back to savepoint `index` (1-based); it stays open.
    void RollBackTo(size_t index);
    /// Closes savepoint `index` and those after it, keeping what they hold.
    void ReleaseFrom(size_t index);
    HRESULT CreateDefinition(const TemplateData& data, LMObject* diagram, LMObject* bound, LONG caseId,
                             LMObject** definition);

    std::unique_ptr<objectdb::Database> db_;
    ComPtr<LMQObjectStore> objectStore_;
    ComPtr<LMQClassLibrary> classLibrary_;
    HostOptions options_;
    ComPtr<CComObject<ContextImpl>> context_;
    ComPtr<CComObject<SettingsImpl>> settings_;
    ComPtr<CComObject<TemplateStoreImpl>> templates_;
    ComPtr<CComObject<RegistrarImpl>> registrar_;
    ComPtr<ILMQDataService> service_;
    ComPtr<ILMQTransactionJudge> judge_; ///< the service's, when it judges what calls write
    bool judging_ = false; ///< a top-level call whose writes the service judges is in progress
    /// The first note of a write the judge could not take in that call (S_OK: none), which fails it.
    std::pair<HRESULT, std::u16string> noteFailure_{S_OK, u""};
    std::map<std::u16string, ClientInfo> clients_;
    std::set<std::u16string> openSessions_; ///< clients that called since their session last ended
    ComPtr<LMQClient> currentClient_;
    std::map<std::u16string, ComPtr<IUnknown>> services_; ///< by folded name
    EventQueue queue_;
    EventTranscript allEvents_;
    std::vector<HostMessage> messages_;
    std::function<HRESULT()> save_;
    std::unique_ptr<pipes::Upkeep> pipes_; ///< null: no pipe upkeep
    bool verify_ = false;                  ///< every top-level call's relations are verified
    std::vector<DeliveredEvent> delivered_;
    ComPtr<LMObject> currentDiagram_;
    bool flag_ = false;
    int openOperations_ = 0;
    int callDepth_ = 0; ///< host calls in progress, nested ones included
    struct Savepoint {
        objectdb::Store::Savepoint store;
        EventQueue::Saved queue;
    };
    std::vector<Savepoint> savepoints_;
    size_t savepointFloor_ = 0; ///< savepoints_ made before the call in progress (not its own)
};

} // namespace lmhost
