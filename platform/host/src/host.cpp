#include "hostimpl/host.h"

#include <tuple>
#include <utility>
#include "com/cocreate.h"
#include "objectdb/verification.h"
#include "win/winutf.h"

namespace lmhost {
namespace {

/// The description of the thread's error object (taken from the slot), or empty.
std::u16string TakeErrorDescription()
{
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    CComBSTR text;
    info->GetDescription(&text);
    return std::u16string(text.View());
}

/// The attribute of an object with a qualifier (empty: none).
ComPtr<LMAttribute> AttributeIfAny(LMObject* object, const char16_t* name, const VARIANT& qualifier)
{
    CComBSTR n(name);
    CComVariant held;
    if (FAILED(object->GetAttribute(n, qualifier, &held))) return nullptr;
    if (held.vt != VT_DISPATCH && held.vt != VT_UNKNOWN) return nullptr;
    return QueryTo<LMAttribute>(held.punkVal);
}

HRESULT PutAttribute(LMObject* object, const char16_t* name, const VARIANT& qualifier, LONG index, const VARIANT& value)
{
    ComPtr<LMAttribute> a = AttributeIfAny(object, name, qualifier);
    if (!a) return ReportFailure(E_FAIL, u"A label definition has no attribute " + std::u16string(name));
    CComVariant i, none;
    if (index > 0) i = CComVariant(index);
    return a->PutValue(i, none, value);
}

/// The element a field's stored text starts as: its kind of field data, by data type.
std::u16string FieldElement(const std::u16string& dataType)
{
    for (auto [type, element] : {std::pair{u"String", u"String"}, {u"Real", u"Real"}, {u"Integer", u"Integer"},
                                 {u"Boolean", u"Bool"}, {u"Date", u"Date"}})
        if (EqualNoCase(dataType, type)) return element;
    return {};
}

/// A new definition's "Fields" (a stored text per field of the template's first node, for every
/// case) and "Units" (each units field's stored unit).
HRESULT WriteFieldsAndUnits(const TemplateData& data, LMObject* definition, LMQClassLibrary* library)
{
    const CComVariant qualifier; // the base list: every case reads it until it writes its own
    const NodeGroupData* node = nullptr;
    for (const auto& n : data.templateNodes)
        if (!n.absent) { node = &n; break; }
    if (!node) return S_OK;
    HRESULT hr = S_OK;
    for (size_t j = 0; j < node->fields.size() && SUCCEEDED(hr); ++j) {
        const FieldData& f = node->fields[j];
        std::u16string element = FieldElement(f.dataType);
        std::u16string text = element.empty() ? u"" : u"<" + element + u" FieldId=\"" + ToUtf16(std::to_string(f.id)) + u"\"/>";
        hr = PutAttribute(definition, u"Fields", qualifier, static_cast<LONG>(j) + 1, CComVariant(text.c_str()));
    }
    for (size_t k = 0; k < node->unitsFields.size() && SUCCEEDED(hr); ++k) {
        ComPtr<LMUnitClass> family;
        CComBSTR stored;
        if (library) library->GetUnitClass(CComBSTR(node->unitsFields[k]), &family);
        if (family) family->GetStoredUnit(&stored);
        hr = PutAttribute(definition, u"Units", qualifier, static_cast<LONG>(k) + 1,
                          CComVariant(stored ? static_cast<const OLECHAR*>(stored) : u""));
    }
    return hr;
}

/// A client nobody declared: it holds every privilege.
ClientInfo Undeclared(const std::u16string& id)
{
    ClientInfo info;
    info.id = id;
    return info;
}

} // namespace

Host::Host(std::unique_ptr<objectdb::Database> db, HostOptions options)
    : db_(std::move(db)), objectStore_(db_->ObjectStore()), classLibrary_(db_->ClassLibraryObject()),
      options_(std::move(options))
{
    Journal::Instance().SetEcho(options_.echoJournal);
    context_ = MakeComObject<ContextImpl>(this);
    settings_ = MakeComObject<SettingsImpl>(options_.settings);
    registrar_ = MakeComObject<RegistrarImpl>();
    if (!options_.templatesFolder.empty()) {
        auto env = std::make_shared<TemplateEnvironment>();
        env->findClass = [this](std::u16string_view name) -> ComPtr<LMClass> {
            ComPtr<LMClass> cls;
            CComBSTR n(name);
            if (classLibrary_) classLibrary_->GetClass(n, &cls);
            return cls;
        };
        env->findView = [this](std::u16string_view name) -> ComPtr<LMView> {
            ComPtr<IDispatch> named;
            CComBSTR n(name);
            if (classLibrary_) classLibrary_->GetNamedObject(n, &named);
            return named ? QueryTo<LMView>(named.Get()) : nullptr;
        };
        env->findUnitFamily = [this](std::u16string_view name) -> ComPtr<LMUnitClass> {
            ComPtr<LMUnitClass> family;
            if (classLibrary_) classLibrary_->GetUnitClass(CComBSTR(name), &family);
            return family;
        };
        env->createDefinition = [this](const TemplateData& data, LMObject* diagram, LMObject* bound, LONG caseId,
                                       LMObject** definition) {
            return CreateDefinition(data, diagram, bound, caseId, definition);
        };
        std::string drawing = options_.drawingTemplatesFolder.empty()
                                  ? options_.templatesFolder + "/DrawingTemplates/"
                                  : options_.drawingTemplatesFolder;
        templates_ = MakeComObject<TemplateStoreImpl>(options_.templatesFolder, drawing, env);
    }
    Store().SetListener(this);
    Store().SetClientResolver([this](const std::u16string& id) -> ComPtr<IUnknown> {
        auto it = clients_.find(id);
        ClientInfo info = it != clients_.end() ? it->second : Undeclared(id);
        return ComPtr<IUnknown>(static_cast<LMQClient*>(MakeComObject<ClientImpl>(std::move(info)).Get()));
    });
}

Host::~Host()
{
    UnloadService();
    Store().SetListener(nullptr);
    Store().SetClientResolver(nullptr);
    context_->Detach();
}

ComPtr<LMQContext> Host::Context() const
{
    return ComPtr<LMQContext>(context_.Get());
}

IUnknown* Host::FindService(std::u16string_view name) const
{
    auto it = services_.find(objectdb::FoldName(name));
    return it == services_.end() ? nullptr : it->second.Get();
}

void Host::RegisterService(const std::u16string& name, ComPtr<IUnknown> service)
{
    services_[objectdb::FoldName(name)] = std::move(service);
}

void Host::DeclareClient(ClientInfo info)
{
    std::u16string id = info.id;
    clients_[id] = std::move(info);
}

void Host::SetClient(const std::u16string& clientId)
{
    auto it = clients_.find(clientId);
    ClientInfo info = it != clients_.end() ? it->second : Undeclared(clientId);
    currentClient_ = ComPtr<LMQClient>(MakeComObject<ClientImpl>(std::move(info)).Get());
    Store().SetCurrentClient(clientId);
    if (!clientId.empty()) openSessions_.insert(clientId);
}

void Host::EndClientSession(const std::u16string& clientId)
{
    Store().EndClientSession(clientId);
    openSessions_.erase(clientId);
}

HRESULT Host::LoadService(ComPtr<ILMQDataService> service)
{
    if (!service) return E_POINTER;
    UnloadService();
    registrar_->Clear(); // what the registrar holds is what the loaded service registered
    HRESULT hr = Serve([&] { return service->Initialise(context_.Get()); }, u"", false).hr;
    if (FAILED(hr)) return hr;
    service_ = service;
    judge_ = QueryTo<ILMQTransactionJudge>(service.Get());
    hr = Serve([&] { return service->RegisterWithHost(registrar_.Get()); }, u"", false).hr;
    if (FAILED(hr)) UnloadService();
    return hr;
}

HRESULT Host::LoadService(const std::u16string& progId)
{
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    if (FAILED(hr)) return hr;
    ComPtr<ILMQDataService> service;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ILMQDataService::iid,
                          reinterpret_cast<void**>(service.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return hr;
    return LoadService(service);
}

void Host::UnloadService()
{
    if (!service_) return;
    ComPtr<ILMQDataService> service = std::move(service_);
    judge_.Reset();
    Serve([&] { return service->Terminate(); }, u"", false);
}

CallResult Host::Serve(const std::function<HRESULT()>& call, const std::u16string& clientId, bool transaction)
{
    // A host call may run inside another (a host-side writer run from a request): its brackets,
    // messages, client and savepoints are its own, and the outer call's come back when it ends.
    // The event queue is not: it belongs to the top-level call, which alone delivers it.
    struct Outer {
        Host& host;
        bool topLevel = host.callDepth_++ == 0;
        int operations = std::exchange(host.openOperations_, 0);
        std::vector<HostMessage> messages = std::exchange(host.messages_, {});
        ComPtr<LMQClient> client = host.currentClient_;
        std::u16string clientId = host.Store().CurrentClient();
        size_t floor = host.savepointFloor_;
        ~Outer()
        {
            --host.callDepth_;
            host.openOperations_ = operations;
            host.messages_ = std::move(messages);
            host.currentClient_ = std::move(client);
            host.Store().SetCurrentClient(std::move(clientId));
            host.savepointFloor_ = floor;
        }
    } outer{*this};
    // A top-level transaction is a client's call: the service judges what it wrote before it
    // commits. Host-side writers (a top-level Run that keeps its failures) are not judged.
    // Every top-level call ends the service's notes, judged or not, so none reaches the next; the
    // service hears whether it committed once it has, before the call's messages are taken, so
    // that what it reports then is the call's, and what the call answered itself: only the host
    // knows whether a rolled-back call failed in its own work or after it. Declared before the
    // savepoint: a call that leaves by an exception is rolled back before the service hears it ended.
    struct Judging {
        Host& host;
        bool topLevel;
        bool on;
        bool ended = false;
        HRESULT callResult = E_UNEXPECTED; ///< until the call answers: it left by an exception
        void End(bool committed)
        {
            ended = true;
            if (!topLevel) return;
            host.judging_ = false;
            host.noteFailure_ = {};
            if (host.judge_) host.judge_->EndTransaction(committed ? VARIANT_TRUE : VARIANT_FALSE, callResult);
        }
        ~Judging()
        {
            if (!ended) End(false);
        }
    } judging{*this, outer.topLevel, outer.topLevel && transaction};
    // The call's own savepoint: the transaction of a request, or a savepoint of the call around a
    // nested one. Whatever ends the call without a success (a failed HRESULT, an exception)
    // rolls it back; the marks the service left open are released with it.
    struct Own {
        Host& host;
        size_t index = 0; ///< 1-based; 0: the call keeps what it writes (a top-level Run)
        size_t from = 0;  ///< the first savepoint made in this call
        bool closed = false;
        void Close(bool rollBack)
        {
            closed = true;
            if (index != 0 && rollBack) host.RollBackTo(index);
            host.ReleaseFrom(index != 0 ? index : from + 1);
        }
        ~Own()
        {
            if (!closed) Close(true);
        }
    } own{*this};
    // A top-level call with a saver, or on a host that verifies relations, always has a
    // transaction: what the saver cannot save, and what breaks a declared relation, is undone, a
    // host-side writer's work as much as a client's.
    const bool saves = outer.topLevel && save_;
    const bool verifies = outer.topLevel && verify_;
    if (transaction || !outer.topLevel || saves || verifies) {
        savepoints_.push_back({Store().Mark(), queue_.Save()});
        own.index = savepoints_.size();
    }
    own.from = savepointFloor_ = savepoints_.size();
    if (judging.on) judging_ = true;
    if (judging.on && pipes_) pipes_->Forget();
    CallResult result;
    SetClient(clientId);
    // A keeper's failure belongs to the call whose bracket it settled: none made outside a call
    // reaches this one, and one the call around a nested call made is that call's to take.
    if (outer.topLevel && FAILED(Store().TakeKeeperFailure())) SetErrorInfo(0, nullptr);
    const bool outerRefused = !outer.topLevel && Store().KeeperFailed();
    {
        objectdb::Store::HostCall bracket(Store());
        result.hr = judging.callResult = call();
        if (FAILED(result.hr)) result.errorDescription = TakeErrorDescription();
        openOperations_ = 0; // the host call closes what the service left open
    }
    bool rollBack = FAILED(result.hr) && (transaction || !outer.topLevel);
    // The steps after the call's own bracket run only while the call is to keep what it wrote
    // and no keeper refused it: each opens a bracket of its own, which settles the object
    // model's relations again.
    const auto going = [&] { return !rollBack && !Store().KeeperFailed(); };
    if (judging.on && going() && FAILED(noteFailure_.first)) {
        // A write the judge could not note cannot be judged: the call fails.
        rollBack = true;
        std::tie(result.hr, result.errorDescription) = noteFailure_;
    }
    if (judging.on && going() && pipes_) rollBack = !PipesKept(result);
    if (judging.on && going()) rollBack = !Judged(result);
    // Taken once, after the call's last bracket: a keeper that could not settle the relations,
    // or refused what the call or its upkeep changed, fails the call, which is then rolled back
    // wherever it can be (a host-side writer that keeps its failures keeps no half-kept relation
    // either when it has a savepoint), and is not saved.
    if (!outerRefused && !Kept(result)) rollBack = rollBack || own.index != 0;
    // Every relation the class library declares is verified as the outermost call commits, on
    // what it changed: a break no keeper mended refuses the call, which is rolled back.
    if (verifies && !rollBack && !Verified(result)) rollBack = true;
    if (saves && !rollBack) rollBack = !Saved(result);
    // Rolled back before the events are delivered: no client hears of a change that did not
    // happen (or was not saved). What the call's notifications told the service stays told; the
    // events they queued go.
    own.Close(rollBack);
    // Events are serialised once, with the top-level call's client still current (it decides
    // the requestor the text names), in a host call of their own: serialising reads (and may
    // write) the database. A nested call leaves them queued, its own included, so that the
    // service still sees and coalesces them, for the top-level call to deliver.
    if (outer.topLevel && queue_.Size() != 0) {
        objectdb::Store::HostCall bracket(Store());
        queue_.Deliver(result.events);
        openOperations_ = 0;
    }
    for (const auto& [client, texts] : result.events)
        allEvents_[client].insert(allEvents_[client].end(), texts.begin(), texts.end());
    judging.End(!rollBack);
    result.messages = std::move(messages_);
    return result;
}

bool Host::Kept(CallResult& result)
{
    const HRESULT hr = Store().TakeKeeperFailure();
    if (SUCCEEDED(hr)) return true;
    if (FAILED(result.hr)) {
        SetErrorInfo(0, nullptr); // the call's own failure came first and is its answer
        return false;
    }
    result.hr = hr;
    result.errorDescription = TakeErrorDescription();
    return false;
}

bool Host::Verified(CallResult& result)
{
    const objectdb::Findings findings = objectdb::Verification(Store()).OfTransaction();
    if (findings.empty()) return true;
    // A call that failed on its own keeps its answer; the break is why it is not kept either.
    if (FAILED(result.hr)) return false;
    result.hr = E_INVALIDARG;
    result.errorDescription = objectdb::RefusalText(findings);
    return false;
}

bool Host::Saved(CallResult& result)
{
    const HRESULT hr = save_();
    if (SUCCEEDED(hr)) return true;
    result.hr = hr;
    result.errorDescription = TakeErrorDescription();
    return false;
}

bool Host::PipesKept(CallResult& result)
{
    HRESULT hr = S_OK;
    {
        // The upkeep writes as a call does: its deletes are told, its brackets settle.
        objectdb::Store::HostCall bracket(Store());
        hr = pipes_->Run();
        openOperations_ = 0;
    }
    if (SUCCEEDED(hr)) return true;
    result.hr = hr;
    result.errorDescription = TakeErrorDescription();
    return false;
}

bool Host::Judged(CallResult& result)
{
    if (!judge_) return true;
    HRESULT hr = S_OK;
    {
        // The judge reads the store as a call does.
        objectdb::Store::HostCall bracket(Store());
        hr = judge_->JudgeTransaction(context_.Get());
    }
    if (SUCCEEDED(hr)) return true;
    result.hr = hr;
    result.errorDescription = TakeErrorDescription();
    return false;
}

CallResult Host::Call(const std::u16string& requestName, const std::u16string& requestText,
                      const std::u16string& clientId)
{
    if (!service_) {
        CallResult r;
        r.hr = E_UNEXPECTED;
        r.errorDescription = u"No data service is loaded";
        return r;
    }
    auto response = MakeComObject<ResponseImpl>();
    CComBSTR name(requestName), text(requestText);
    // Settled inside the call: a file the answer cannot carry fails the request, which is then
    // rolled back like any other failure.
    CallResult r = Serve([&] { return response->Writer().Settle(service_->ProcessRequest(name, text, response.Get())); },
                         clientId, true);
    r.document = response->Writer().Document();
    return r;
}

CallResult Host::CallAbort(const std::u16string& requestName, const std::u16string& requestText,
                           const std::u16string& abortText, const std::u16string& clientId)
{
    if (!service_) {
        CallResult r;
        r.hr = E_UNEXPECTED;
        r.errorDescription = u"No data service is loaded";
        return r;
    }
    auto response = MakeComObject<ResponseImpl>();
    CComBSTR name(requestName), text(requestText), abort(abortText);
    CallResult r = Serve(
        [&] { return response->Writer().Settle(service_->ProcessRequestEx(name, text, response.Get(), abort)); },
        clientId, true);
    r.document = response->Writer().Document();
    return r;
}

CallResult Host::Run(const std::function<HRESULT()>& f, const std::u16string& clientId, OnFailure onFailure)
{
    return Serve(f, clientId, onFailure == OnFailure::RollBack);
}

void Host::ForgetCalls()
{
    allEvents_.clear();
    delivered_.clear();
    currentDiagram_ = nullptr;
    flag_ = false;
}

// ---- Savepoints

void Host::RollBackTo(size_t index)
{
    if (index < 1 || index > savepoints_.size()) return;
    savepoints_.resize(index);
    Store().RollbackTo(savepoints_.back().store);
    queue_.Restore(savepoints_.back().queue);
}

void Host::ReleaseFrom(size_t index)
{
    if (index < 1 || index > savepoints_.size()) return;
    Store().Release(savepoints_[index - 1].store);
    savepoints_.resize(index - 1);
}

HRESULT Host::MarkSavepoint(LONG* mark)
{
    if (!mark) return E_POINTER;
    *mark = 0;
    if (callDepth_ == 0) return ReportFailure(E_UNEXPECTED, u"A savepoint is made inside a host call");
    savepoints_.push_back({Store().Mark(), queue_.Save()});
    *mark = static_cast<LONG>(savepoints_.size());
    return S_OK;
}

HRESULT Host::RollbackToSavepoint(LONG mark)
{
    if (callDepth_ == 0) return ReportFailure(E_UNEXPECTED, u"A savepoint is rolled back inside a host call");
    if (mark <= static_cast<LONG>(savepointFloor_) || mark > static_cast<LONG>(savepoints_.size()))
        return ReportFailure(E_INVALIDARG, u"No savepoint " + ToUtf16(std::to_string(mark)) + u" is open in this host call");
    RollBackTo(static_cast<size_t>(mark));
    return S_OK;
}

HRESULT Host::ReleaseSavepoint(LONG mark)
{
    if (callDepth_ == 0) return ReportFailure(E_UNEXPECTED, u"A savepoint is released inside a host call");
    if (mark <= static_cast<LONG>(savepointFloor_) || mark > static_cast<LONG>(savepoints_.size()))
        return ReportFailure(E_INVALIDARG, u"No savepoint " + ToUtf16(std::to_string(mark)) + u" is open in this host call");
    ReleaseFrom(static_cast<size_t>(mark));
    return S_OK;
}

// ---- Notifications

void Host::Notify(LONG kind, LMObject* object, LMAttribute* attribute)
{
    if (!service_ || !object) return;
    ComPtr<ILMQDataService> service = service_; // a handler may unload nothing, but keep it alive
    LONG id = 0;
    object->GetId(&id);
    std::set<LONG> codes; // one call per code, however many of its subscriptions match
    for (const Subscription& s : registrar_->Subscriptions()) {
        if (s.kind != kind || codes.count(s.code)) continue;
        for (const auto& cls : s.classes) {
            CComVariant name(cls.c_str());
            VARIANT_BOOL member = VARIANT_FALSE;
            if (SUCCEEDED(object->IsMemberOf(name, &member)) && member != VARIANT_FALSE) {
                codes.insert(s.code);
                break;
            }
        }
    }
    for (LONG code : codes) {
        CComVariant info;
        if (attribute) info = CComVariant(static_cast<IUnknown*>(
                           static_cast<ILMQEventInfo*>(MakeComObject<EventInfoImpl>(attribute).Get())));
        HRESULT hr = service->OnEvent(code, object, info);
        if (FAILED(hr)) SetErrorInfo(0, nullptr); // the service reported it; the writer's call goes on
        delivered_.push_back({code, id, hr});
    }
}

void Host::ObjectCreated(LMObject* object)
{
    Notify(LMQ_EVENT_CONSTRUCTED, object, nullptr);
}

void Host::AttributeModified(LMObject* object, LMAttribute* attribute)
{
    Notify(LMQ_EVENT_ATTRIBUTE_MODIFIED, object, attribute);
}

void Host::AboutToDelete(LMObject* object)
{
    if (pipes_ && judging_ && object) {
        LONG id = 0;
        if (SUCCEEDED(object->GetId(&id))) pipes_->AboutToDelete(id);
    }
    Notify(LMQ_EVENT_DELETED, object, nullptr);
}

void Host::ClaimStatusChanged(LMObject* object)
{
    Notify(LMQ_EVENT_CLAIM_STATUS_CHANGED, object, nullptr);
}

void Host::WillWrite(LMObject* object)
{
    if (!judging_ || !judge_ || !object) return;
    const HRESULT hr = judge_->WillWrite(object);
    if (SUCCEEDED(hr)) return;
    // The writer's call goes on; the first note that failed fails it when it ends.
    std::u16string description = TakeErrorDescription();
    if (SUCCEEDED(noteFailure_.first)) noteFailure_ = {hr, std::move(description)};
}

void Host::TriggerFired(LMQTrigger* trigger)
{
    if (!service_ || !trigger) return;
    ComPtr<ILMQDataService> service = service_;
    HRESULT hr = service->ProcessTrigger(trigger, context_.Get());
    if (FAILED(hr)) SetErrorInfo(0, nullptr);
    delivered_.push_back({0, 0, hr});
}

// ---- Label definitions made by templates

HRESULT Host::CreateDefinition(const TemplateData& data, LMObject* diagram, LMObject* bound, LONG caseId,
                               LMObject** definition)
{
    if (!definition) return E_POINTER;
    *definition = nullptr;
    if (!objectStore_) return ReportFailure(E_FAIL, u"The host has no object store");
    ComPtr<LMObject> def;
    CComBSTR cls(options_.labelDefinitionClass);
    HRESULT hr = objectStore_->CreateObject(cls, &def);
    if (FAILED(hr)) return hr;
    if (!def) return ReportFailure(E_FAIL, u"No label definition was made");
    // What the definition is for holds in every case, as a plant's own definitions hold it: the
    // service looks a definition up by its diagram in whatever case it is at. The case is the
    // one the label shows.
    const CComVariant everyCase;
    LONG diagramId = 0;
    if (diagram) diagram->GetId(&diagramId);
    if (FAILED(hr = PutAttribute(def, u"TemplateId", everyCase, 0, CComVariant(data.id.c_str())))) return hr;
    if (FAILED(hr = PutAttribute(def, u"DiagramId", everyCase, 0, CComVariant(diagramId)))) return hr;
    if (FAILED(hr = PutAttribute(def, u"Cases", everyCase, 1, CComVariant(caseId)))) return hr;
    if (FAILED(hr = WriteFieldsAndUnits(data, def, classLibrary_.Get()))) return hr;
    if (bound) {
        // The bound object sits on the template's first datasheet node.
        LONG position = -1;
        for (const auto& n : data.templateNodes)
            if (!n.nodes.empty()) { position = n.nodes.front(); break; }
        if (position < 0 && !data.roots.empty()) position = data.roots.front();
        if (position >= 0) {
            CComVariant none;
            if (FAILED(hr = PutAttribute(def, u"NodeObjects", none, 1, CComVariant(static_cast<IDispatch*>(bound)))))
                return hr;
            if (FAILED(hr = PutAttribute(def, u"NodeIndices", none, position + 1, CComVariant(LONG(1))))) return hr;
        }
    }
    *definition = def.Detach();
    return S_OK;
}

} // namespace lmhost
