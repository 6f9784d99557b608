/*
 * Exercises a whole Host over a default object database, with a stub data service standing where
 * the host expects a real one. HostTest builds the host, a small diagram and a FakeService; a test
 * sets the service's subscriptions and handlers, calls Load, makes host calls with Run or Call,
 * and reads back the CallResult, the service's records and the store. RequestTransactionTest adds
 * a standard write for checking commit, rollback, judging, nesting and savepoints, and the keeper
 * tests check refusals that arise when a bracket closes. The template tests write XML templates to
 * a scratch folder, build a host on it and read definitions, routes, units and options through its
 * template store.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include "hostimpl/host.h"
#include "objectdb/builder.h"
#include "scratchpath.h"
#include "stubrules.h"
#include "win/winutf.h"

using namespace lmhost;

namespace {

// What OnEvent noted of one notification. The attribute stays empty unless the event's info yields
// a changed attribute, and fetchable tells whether the store still gave the object out while the
// event was being handled, which cannot be found out afterwards.
struct SeenEvent {
    LONG code;
    LONG id;
    std::u16string attribute;
    bool fetchable;
};

/// A data service that subscribes as told, records the events it is given and runs the
/// request handler the test sets.
class FakeService : public ComObjectRoot<DispatchLess<ILMQDataService>, ILMQTransactionJudge> {
public:
    // One subscription to ask for. RegisterWithHost reads the list while the service is being
    // loaded, so a test must fill it before it calls Load; entries added later are not subscribed.
    struct Wanted {
        LONG code, kind;
        std::u16string cls;
    };
    std::vector<Wanted> subscriptions;
    std::vector<SeenEvent> events;
    std::vector<std::vector<std::u16string>> firedKeys; ///< per ProcessTrigger, the trigger's keys
    // Runs inside the host call, under its client and transaction. Left empty, a request succeeds
    // and does nothing. A handler that captures locals by reference must be replaced before those
    // locals go out of scope if further calls follow.
    std::function<HRESULT(const std::u16string&, LMQResponse*)> onRequest;
    // Held from Initialise to Terminate. OnEvent uses it without a check, so events are expected
    // only between the two.
    ComPtr<LMQContext> context;
    bool terminated = false;

    HRESULT RegisterWithHost(LMQRegistrar* registrar) override
    {
        registrar->SetServiceName(CComBSTR(u"DrawingServices"));
        for (const auto& s : subscriptions) {
            // The first subscription refused ends the registration with its code, which the host
            // gets as the result of registering.
            HRESULT hr = registrar->SubscribeEvent(s.code, CComVariant(s.kind), CComVariant(s.cls.c_str()), VARIANT_FALSE);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    HRESULT ProcessRequest(BSTR name, BSTR, LMQResponse* response) override
    {
        return onRequest ? onRequest(std::u16string(TextOf(name)), response) : S_OK;
    }
    HRESULT ProcessTrigger(LMQTrigger* trigger, LMQContext* c) override
    {
        SAFEARRAY* keys = nullptr;
        // The order counts: the trigger must be known to be non-null before its keys are asked
        // for. The context is compared by pointer with the one given to Initialise, so a trigger
        // delivered with a different context answers E_INVALIDARG, which a test can see in the
        // host's delivery record.
        if (!trigger || c != context.Get() || FAILED(trigger->GetFieldKeys(&keys)) || !keys) return E_INVALIDARG;
        std::vector<std::u16string> seen;
        // Lower bound 0 and upper bound -1 describe an empty range, so the loop below does nothing
        // if the bounds cannot be read.
        LONG lb = 0, ub = -1;
        SafeArrayGetLBound(keys, 1, &lb);
        SafeArrayGetUBound(keys, 1, &ub);
        for (LONG i = lb; i <= ub; ++i) {
            CComBSTR key;
            SafeArrayGetElement(keys, &i, &key);
            // View looks into the key's own storage, which goes at the end of this pass, so the
            // text is copied into the list.
            seen.emplace_back(key.View());
        }
        SafeArrayDestroy(keys);
        firedKeys.push_back(std::move(seen));
        return S_OK;
    }
    HRESULT GetObjectServices(LONG, VARIANT, IDispatch*, LMQContext*, IDispatch**) override { return E_UNEXPECTED; }
    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2() override { return E_NOTIMPL; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT OnEvent(LONG code, LMObject* object, VARIANT info) override
    {
        SeenEvent seen{code, 0, {}, false};
        object->GetId(&seen.id);
        // An event may come without an info object, or with one that names no attribute; the
        // attribute is then left empty and the event is still recorded.
        if (info.vt == VT_UNKNOWN && info.punkVal) {
            ComPtr<ILMQEventInfo> ei = QueryTo<ILMQEventInfo>(info.punkVal);
            ComPtr<LMAttribute> a;
            if (ei && SUCCEEDED(ei->GetChangedAttribute(&a)) && a) {
                CComBSTR n;
                a->GetName(&n);
                seen.attribute = n.View();
            }
        }
        ComPtr<LMQObjectStore> store;
        ComPtr<LMObject> again;
        context->GetObjectStore(&store);
        // Asks the store during the notification. This is how the delete test knows that the
        // object is still there when the service hears of its deletion, and the construct test
        // that the new object can already be reached.
        seen.fetchable = SUCCEEDED(store->GetObject(seen.id, &again)) && again;
        events.push_back(seen);
        return S_OK;
    }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Initialise(LMQContext* c) override
    {
        context = c;
        return S_OK;
    }
    HRESULT Terminate() override
    {
        terminated = true;
        // Gives up the service's reference, so a context kept after unloading lives on only
        // through whoever else holds it.
        context = nullptr;
        return S_OK;
    }
    // ILMQTransactionJudge: what it is told, and the judge the test sets (none: every call passes).
    std::vector<LONG> announced; ///< WillWrite's objects, in order
    int judged = 0, ended = 0;
    std::function<HRESULT()> judge;
    HRESULT noteFailure = S_OK; ///< what WillWrite answers, with a description of its own
    HRESULT WillWrite(LMObject* object) override
    {
        LONG id = 0;
        object->GetId(&id);
        // Recorded before the answer is chosen, so an object whose note fails is listed as well.
        announced.push_back(id);
        return FAILED(noteFailure) ? ReportFailure(noteFailure, u"<LMError Desc=\"not noted\"/>") : S_OK;
    }
    HRESULT JudgeTransaction(LMQContext*) override
    {
        // Counted before the judge runs, so the count covers refusals too and shows whether the
        // host asked at all.
        ++judged;
        return judge ? judge() : S_OK;
    }
    /// EndTransaction, given whether the call committed and what the call itself answered
    std::function<void(bool, HRESULT)> onEnd;
    HRESULT EndTransaction(VARIANT_BOOL committed, HRESULT callResult) override
    {
        ++ended;
        if (onEnd) onEnd(committed != VARIANT_FALSE, callResult);
        return S_OK;
    }
    std::function<HRESULT(const std::u16string&)> onAbort; ///< ProcessRequestEx, given the abort text
    HRESULT ProcessRequestEx(BSTR, BSTR, LMQResponse*, BSTR abort) override
    {
        // With no handler set this fails, unlike ProcessRequest, which succeeds by default; a test
        // that takes the abort path has to set one.
        return onAbort ? onAbort(std::u16string(TextOf(abort))) : E_FAIL;
    }
};

/// An application event with fixed recipients and text.
class TextEvent : public ComObjectRoot<DispatchLess<ILMQApplicationEvent>> {
public:
    TextEvent(std::vector<std::u16string> to, std::u16string text) : to_(std::move(to)), text_(std::move(text)) {}
    HRESULT GetRecipientCount(LONG* count) override
    {
        *count = static_cast<LONG>(to_.size());
        return S_OK;
    }
    HRESULT GetRecipient(LONG i, BSTR* id) override
    {
        *id = nullptr;
        // Positions count from 1: with two recipients, 1 and 2 answer to_[0] and to_[1], while 0
        // and 3 answer E_INVALIDARG and a null id.
        return i < 1 || i > static_cast<LONG>(to_.size()) ? E_INVALIDARG : CopyText(to_[static_cast<size_t>(i - 1)], id);
    }
    HRESULT SerializeEvent(VARIANT, BSTR* text) override { return CopyText(text_, text); }

private:
    std::vector<std::u16string> to_;
    std::u16string text_;
};

/// An application event whose text names the client current when it is serialised, as the
/// service's "RequestorClientId" does; it counts its serialisations.
class RequestorEvent : public ComObjectRoot<DispatchLess<ILMQApplicationEvent>> {
public:
    // Keeps a reference to the context rather than a client id, because the client is to be looked
    // up when the text is made, not when the event is queued. The difference shows when a nested
    // call queues the event under another client.
    RequestorEvent(ComPtr<LMQContext> context, std::u16string to) : context_(std::move(context)), to_(std::move(to)) {}
    int serialised = 0;

    HRESULT GetRecipientCount(LONG* count) override
    {
        *count = 1;
        return S_OK;
    }
    HRESULT GetRecipient(LONG i, BSTR* id) override
    {
        *id = nullptr;
        return i == 1 ? CopyText(to_, id) : E_INVALIDARG;
    }
    HRESULT SerializeEvent(VARIANT, BSTR* text) override
    {
        ++serialised;
        ComPtr<LMQClient> client;
        CComBSTR id;
        // With no current client the id stays empty and the text carries an empty
        // RequestorClientId, so a test sees the lack as a wrong text instead of a crash.
        if (SUCCEEDED(context_->GetCurrentClient(&client)) && client) client->GetClientId(&id);
        return CopyText(u"<Event RequestorClientId=\"" + std::u16string(id.View()) + u"\"/>", text);
    }

private:
    ComPtr<LMQContext> context_;
    std::u16string to_;
};

// Answers an empty string for a null object or one whose class cannot be read, so callers can
// compare the result without a check of their own.
std::u16string ClassName(LMObject* object)
{
    ComPtr<LMClass> cls;
    CComBSTR name;
    if (object && SUCCEEDED(object->GetClass(&cls)) && cls) cls->GetName(&name);
    return std::u16string(name.View());
}

/// The name of the first text attribute of the object's class.
std::u16string TextAttributeOf(LMObject* object)
{
    ComPtr<LMClass> cls;
    object->GetClass(&cls);
    ComPtr<LMAttributeDefinitions> defs;
    cls->GetAttributeDefinitions(&defs);
    LONG count = 0;
    defs->GetCount(&count);
    // Definitions are numbered from 1 up to and including the count.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMAttributeDefinition> def;
        LONG type = 0;
        // Starts as a collection, so a definition that does not answer IsCollection is passed over
        // rather than picked.
        VARIANT_BOOL many = VARIANT_TRUE;
        CComBSTR name;
        defs->GetItem(CComVariant(i), &def);
        def->GetValueType(&type);
        def->IsCollection(&many);
        def->GetName(&name);
        if (type == LM_VALUE_TEXT && many == VARIANT_FALSE) return std::u16string(name.View());
    }
    return {};
}

// Gives the attribute object by name, or null when the object hands back something that is no
// interface pointer. Tests that use the result directly rely on a name that TextAttributeOf has
// just found on the same object.
ComPtr<LMAttribute> AttributeOf(LMObject* object, const std::u16string& name)
{
    CComVariant held;
    object->GetAttribute(CComBSTR(name), CComVariant(), &held);
    // Both kinds are read through punkVal: the VARIANT keeps its pointers in the same storage and
    // IDispatch derives from IUnknown, so the pointer serves as either.
    return held.vt == VT_DISPATCH || held.vt == VT_UNKNOWN ? QueryTo<LMAttribute>(held.punkVal) : nullptr;
}

// Takes over the array and destroys it, so the caller's pointer must not be used again before
// another call has filled it. The objects outlive the array because the returned pointers hold
// references of their own.
std::vector<ComPtr<LMObject>> Objects(SAFEARRAY* sa)
{
    std::vector<ComPtr<LMObject>> out;
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(sa, 1, &lb);
    SafeArrayGetUBound(sa, 1, &ub);
    for (LONG i = lb; i <= ub; ++i) {
        ComPtr<IDispatch> d;
        SafeArrayGetElement(sa, &i, d.ReleaseAndGetAddressOf());
        out.push_back(QueryTo<LMObject>(d.Get()));
    }
    SafeArrayDestroy(sa);
    return out;
}

// The common ground of the host tests. Loading the service is left to each test, since
// subscriptions are read while it loads, and d keeps the ids of the sample diagram so that tests
// can name its objects.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto db = objectdb::Database::CreateDefault();
        // The diagram is built before the database is moved into the host. The ids in d stay good,
        // because the host then serves the same store.
        objectdb::Builder builder(db->GetStore());
        d = builder.SmallDiagram();
        HostOptions options;
        options.settings = {{u"IDWF", u"TRUE"}};
        host = std::make_unique<Host>(std::move(db), options);
        service = MakeComObject<FakeService>();
        context = host->Context();
        symbol = host->Store().Handle(d.symbol1);
        symbolClass = ClassName(symbol);
    }
    // A step of its own, returning void because ASSERT_EQ may only be used in a function that
    // returns nothing. The host gets a reference, while the test keeps its own to read the
    // records.
    void Load() { ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(service.Get())), S_OK); }

    objectdb::Builder::Diagram d{};
    std::unique_ptr<Host> host;
    ComPtr<CComObject<FakeService>> service;
    ComPtr<LMQContext> context;
    ComPtr<LMObject> symbol;
    std::u16string symbolClass;
};

} // namespace

// A keeper of the object model that cannot settle what the call changed fails the call, which is
// rolled back with what the keeper wrote: no relation is left half kept.
TEST_F(HostTest, AKeeperThatDoesNotSettleFailsTheCallAndItIsRolledBack)
{
    // Settling writes a new object into the very attribute the keeper watches, so each round of
    // settling makes a change that calls for another and the work cannot come to an end. The host
    // has to notice that and fail the call.
    struct Restless : objectdb::Keeper {
        std::vector<std::u16string> Kept() const override { return {lmtest::kStubbedRule}; }
        void Settle(objectdb::Store& store, const std::vector<objectdb::ObjectId>& noted) override
        {
            for (objectdb::ObjectId id : noted)
                store.PutValue(id, store.Find(id)->cls->FindSlot(u"Represents"), LM_CASE_BASE, 1,
                               objectdb::Slot::Object(store.CreateObject(*store.Library().FindClass(u"PFDConnection"))));
        }
    };
    objectdb::Store& store = host->Store();
    const LONG represents = store.Find(d.connector)->cls->FindSlot(u"Represents");
    // Reads the first value of the connector's Represents from the store each time it is called,
    // so the same lambda gives the value before and after the call. It relies on the connector
    // having such a value, as the sample diagram gives it one.
    auto stream = [&] { return store.ReadList(*store.Find(d.connector), represents, LM_CASE_BASE, 1)->front().object; };
    const objectdb::ObjectId before = stream();
    // Binds the stub rule to Connector's Represents; the keeper lists the same rule in Kept, which
    // is what makes a change of that attribute its business.
    lmtest::BindStubRules(host->Library(), u"Connector", u"Represents");
    store.SetKeeper(std::make_shared<Restless>());
    const CallResult r = host->Run(
        [&] {
            // The write itself succeeds, so the failure expected below can only come from the
            // settling that follows it.
            const objectdb::ObjectId other = store.CreateObject(*store.Library().FindClass(u"PFDConnection"));
            return store.PutValue(d.connector, represents, LM_CASE_BASE, 1, objectdb::Slot::Object(other));
        },
        u"",
        Host::OnFailure::RollBack);
    // Taken off before the checks, so the call made at the end runs with no keeper and can fail
    // only through something left over from this one.
    store.SetKeeper(nullptr);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_NE(r.errorDescription.find(u"did not settle"), std::u16string::npos) << ToUtf8(r.errorDescription);
    EXPECT_EQ(stream(), before);
    // The next call hears nothing of it.
    EXPECT_EQ(host->Run([] { return S_OK; }).hr, S_OK);
}

TEST_F(HostTest, ModifyReachesTheSubscriberBeforeTheWriteReturns)
{
    // The second subscription names a class the library does not have. It must neither fail the
    // loading, which Load asserts, nor match the change: just code 2 is heard.
    service->subscriptions = {{2, LMQ_EVENT_ATTRIBUTE_MODIFIED, symbolClass}, {3, LMQ_EVENT_ATTRIBUTE_MODIFIED, u"NoSuchClass"}};
    Load();
    std::u16string name = TextAttributeOf(symbol);
    ASSERT_FALSE(name.empty());
    host->Run([&] {
        ComPtr<LMAttribute> a = AttributeOf(symbol, name);
        EXPECT_EQ(a->PutValue(CComVariant(), CComVariant(), CComVariant(u"new")), S_OK);
        // Before the call that wrote returns to us, the service has seen the change.
        EXPECT_EQ(service->events.size(), 1u);
        return S_OK;
    });
    ASSERT_EQ(service->events.size(), 1u);
    EXPECT_EQ(service->events[0].code, 2);
    EXPECT_EQ(service->events[0].id, d.symbol1);
    EXPECT_EQ(service->events[0].attribute, name);
}

TEST_F(HostTest, AClassFilterMatchesTheObjectsAncestors)
{
    // One write, three filters. The symbol's own class is not named at all, so codes 5 and 6 can
    // arrive only through its ancestors, while code 7 names a class outside that line and must
    // stay silent.
    service->subscriptions = {{5, LMQ_EVENT_ATTRIBUTE_MODIFIED, u"DrawnElement"},
                              {6, LMQ_EVENT_ATTRIBUTE_MODIFIED, u"DrawingItem"},
                              {7, LMQ_EVENT_ATTRIBUTE_MODIFIED, u"PlantItem"}};
    Load();
    std::u16string name = TextAttributeOf(symbol);
    host->Run([&] { return AttributeOf(symbol, name)->PutValue(CComVariant(), CComVariant(), CComVariant(u"new")); });
    std::vector<LONG> codes;
    for (const SeenEvent& e : service->events) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<LONG>{5, 6})) << "an ObjectSymbol is a DrawnElement and a DrawingItem, no PlantItem";
}

TEST_F(HostTest, AnObjectMatchingTwoSubscriptionsOfOneCodeGetsOneCall)
{
    // The first two subscriptions share code 2 and both match the symbol. They differ only in how
    // far up the class line they look, so the code is expected once, next to code 3, which has one
    // match of its own.
    service->subscriptions = {{2, LMQ_EVENT_ATTRIBUTE_MODIFIED, symbolClass},
                              {2, LMQ_EVENT_ATTRIBUTE_MODIFIED, u"DrawnElement"},
                              {3, LMQ_EVENT_ATTRIBUTE_MODIFIED, u"DrawingItem"}};
    Load();
    std::u16string name = TextAttributeOf(symbol);
    host->Run([&] { return AttributeOf(symbol, name)->PutValue(CComVariant(), CComVariant(), CComVariant(u"new")); });
    std::vector<LONG> codes;
    for (const SeenEvent& e : service->events) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<LONG>{2, 3})) << "code 2 once, however many of its subscriptions match";
}

// Changes the status through the store rather than through an attribute's PutValue, which shows
// that the notification starts from the store's own change.
TEST_F(HostTest, AClaimStatusChangeReachesItsSubscriber)
{
    service->subscriptions = {{8, LMQ_EVENT_CLAIM_STATUS_CHANGED, symbolClass}};
    Load();
    host->Run([&] { return host->Store().SetClaimStatus(d.symbol1, 2); });
    ASSERT_EQ(service->events.size(), 1u);
    EXPECT_EQ(service->events[0].code, 8);
    EXPECT_EQ(service->events[0].id, d.symbol1);
}

TEST_F(HostTest, AFiredFieldTriggerGoesToProcessTriggerWithItsKeys)
{
    Load();
    ComPtr<IDispatch> named;
    ASSERT_EQ(host->Store().Handle(d.label)->GetNamedObject(CComBSTR(u"Label"), &named), S_OK);
    ComPtr<LMQTrigger> trigger = QueryTo<LMQTrigger>(named.Get());
    ASSERT_TRUE(trigger);
    std::u16string name = TextAttributeOf(symbol);
    ComPtr<LMAttribute> watched = AttributeOf(symbol, name);
    // What is read between BeginKey and EndKey is tied to the key F1. The read below must
    // therefore stay between the two calls: read outside them, the attribute would not be watched
    // and the later write would fire nothing.
    ASSERT_EQ(trigger->BeginKey(CComVariant(u"F1")), S_OK);
    CComVariant read;
    watched->GetValue(CComVariant(), CComVariant(), &read);
    ASSERT_EQ(trigger->EndKey(), S_OK);
    // Empties the record of deliveries, so the single entry checked below belongs to the write
    // that follows.
    host->ClearDelivered();
    host->Run([&] { return watched->PutValue(CComVariant(), CComVariant(), CComVariant(u"changed")); });
    EXPECT_EQ(service->firedKeys, (std::vector<std::vector<std::u16string>>{{u"F1"}}));
    ASSERT_EQ(host->Delivered().size(), 1u);
    // FakeService answers S_OK only if it got the trigger, its keys and the context it was
    // initialised with, so this one code covers all three.
    EXPECT_EQ(host->Delivered()[0].hr, S_OK);
}

// Uses five different ways of reporting in one request and expects them back in the order of the
// calls, not grouped by kind. Only the message about an object carries an object id; for the
// others it is 0.
TEST_F(HostTest, MessagesOfEveryKindAreCollectedInOrderForTheCaller)
{
    Load();
    service->onRequest = [&](const std::u16string&, LMQResponse*) -> HRESULT {
        context->ShowMessage(CComBSTR(u"shown"));
        context->ReportObjectMessage(symbol, CComVariant(u"about the symbol"));
        context->RecordActivity(CComBSTR(u"done"));
        context->ReportMessage(CComBSTR(u"note"));
        context->ReportError(CComBSTR(u"bad"));
        return S_OK;
    };
    CallResult r = host->Call(u"Test", u"", u"alice");
    struct Row { HostMessage::Kind kind; const char16_t* text; LONG objectId; } rows[] = {
        {HostMessage::Kind::Show, u"shown", 0}, {HostMessage::Kind::ObjectMessage, u"about the symbol", d.symbol1},
        {HostMessage::Kind::Activity, u"done", 0}, {HostMessage::Kind::Report, u"note", 0},
        {HostMessage::Kind::Error, u"bad", 0},
    };
    ASSERT_EQ(r.messages.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(r.messages[i].kind, rows[i].kind) << i;
        EXPECT_EQ(r.messages[i].text, rows[i].text) << i;
        EXPECT_EQ(r.messages[i].objectId, rows[i].objectId) << i;
    }
    // The handler is still set, so the second call reports the same five. Ten would mean that the
    // first call's messages had been carried over.
    EXPECT_TRUE(host->Call(u"Test2", u"", u"alice").messages.size() == 5u) << "each call collects its own";
}

// Checks the three things a nested Run has to set aside and give back: the open bracket, the
// message list and the current client. Alice's call opens a bracket, bob's call runs inside it,
// and the outer call then looks at what it finds.
TEST_F(HostTest, ANestedHostCallKeepsTheOuterCallsBracketMessagesAndClient)
{
    Load();
    CallResult inner;
    CallResult outer = host->Run(
        [&] {
            EXPECT_EQ(context->BeginOperation(), S_OK);
            context->ShowMessage(CComBSTR(u"outer"));
            inner = host->Run(
                [&] {
                    EXPECT_EQ(context->EndOperation(), S_FALSE) << "the outer call's bracket is not this call's";
                    context->ShowMessage(CComBSTR(u"inner"));
                    return context->BeginOperation(); // left open: it closes with this call
                },
                u"bob");
            EXPECT_EQ(context->EndOperation(), S_OK) << "the outer bracket is still open";
            // The nested call left a bracket open. Had it leaked into this call, there would be
            // two to close here and this second EndOperation would answer S_OK.
            EXPECT_EQ(context->EndOperation(), S_FALSE);
            ComPtr<LMQClient> client;
            CComBSTR id;
            if (SUCCEEDED(context->GetCurrentClient(&client)) && client) client->GetClientId(&id);
            EXPECT_EQ(id.View(), u"alice");
            // The store keeps a current client too, and it must be alice again, not bob, or later
            // writes of the outer call would run under the wrong client.
            EXPECT_EQ(host->Store().CurrentClient(), u"alice");
            return S_OK;
        },
        u"alice");
    ASSERT_EQ(inner.messages.size(), 1u);
    EXPECT_EQ(inner.messages[0].text, u"inner");
    ASSERT_EQ(outer.messages.size(), 1u);
    EXPECT_EQ(outer.messages[0].text, u"outer");
}

// The event is addressed to alice but requested by bob. Its text names bob, so it is made while
// the caller is still the current client and not under the name of the recipient it goes to.
TEST_F(HostTest, QueuedEventsAreSerialisedOnceWithTheRequestingClientCurrent)
{
    Load();
    auto event = MakeComObject<RequestorEvent>(context, u"alice");
    service->onRequest = [&](const std::u16string&, LMQResponse*) -> HRESULT {
        return context->QueueApplicationEvent(event.Get());
    };
    CallResult r = host->Call(u"Test", u"", u"bob");
    EXPECT_EQ(r.events[u"alice"], (std::vector<std::u16string>{u"<Event RequestorClientId=\"bob\"/>"}));
    EXPECT_EQ(event->serialised, 1);
}

// Delivery belongs to the top-level call. A nested call may add to the queue, but if it delivered,
// clients could hear of changes that the outer call may still undo.
TEST_F(HostTest, ANestedHostCallLeavesTheQueuedEventsToTheTopLevelCall)
{
    Load();
    auto before = MakeComObject<RequestorEvent>(context, u"carol");
    auto within = MakeComObject<RequestorEvent>(context, u"carol");
    CallResult inner;
    CallResult outer = host->Run(
        [&] {
            context->QueueApplicationEvent(before.Get());
            inner = host->Run([&] { return context->QueueApplicationEvent(within.Get()); }, u"bob");
            // Checked inside the outer call, after the nested one has returned: this is the moment
            // at which an early delivery would show.
            EXPECT_EQ(before->serialised, 0) << "the nested call delivered the outer call's event";
            SAFEARRAY* queued = nullptr;
            LONG last = -1;
            EXPECT_EQ(context->GetQueuedEvents(&queued), S_OK);
            // The array starts at 0, so two queued events give an upper bound of 1; the start
            // value -1 stands for an empty queue.
            if (queued) SafeArrayGetUBound(queued, 1, &last);
            SafeArrayDestroy(queued);
            EXPECT_EQ(last, 1) << "both events stay queued, visible to the service";
            return S_OK;
        },
        u"alice");
    EXPECT_TRUE(inner.events.empty());
    // Both texts name alice, though the second event was queued while bob was current: they are
    // serialised when the top-level call ends, with its client in place again.
    const std::u16string text = u"<Event RequestorClientId=\"alice\"/>";
    EXPECT_EQ(outer.events[u"carol"], (std::vector<std::u16string>{text, text}));
    EXPECT_EQ(before->serialised, 1);
    EXPECT_EQ(within->serialised, 1);
}

// A new object is announced only when its bracket closes, so that the service finds it filled in
// rather than bare. The events are counted before and after EndOperation, and the second
// EndOperation shows that the bracket was the only one open.
TEST_F(HostTest, ConstructInsideABracketArrivesWhenTheBracketCloses)
{
    service->subscriptions = {{1, LMQ_EVENT_CONSTRUCTED, symbolClass}};
    Load();
    ComPtr<LMQObjectStore> store;
    context->GetObjectStore(&store);
    host->Run([&] {
        EXPECT_EQ(context->BeginOperation(), S_OK);
        ComPtr<LMObject> made;
        EXPECT_EQ(store->CreateObject(CComBSTR(symbolClass), &made), S_OK);
        EXPECT_TRUE(service->events.empty()) << "not before the bracket closes";
        EXPECT_EQ(context->EndOperation(), S_OK);
        EXPECT_EQ(service->events.size(), 1u);
        EXPECT_EQ(context->EndOperation(), S_FALSE) << "no bracket open";
        return S_OK;
    });
    ASSERT_EQ(service->events.size(), 1u);
    EXPECT_EQ(service->events[0].code, 1);
    EXPECT_TRUE(service->events[0].fetchable);
}

// The handler opens a bracket and returns without closing it. The host must close it at the end of
// the call, or the notification would be lost or fall into the next call.
TEST_F(HostTest, ABracketLeftOpenClosesWithTheHostCall)
{
    service->subscriptions = {{1, LMQ_EVENT_CONSTRUCTED, symbolClass}};
    Load();
    ComPtr<LMQObjectStore> store;
    context->GetObjectStore(&store);
    host->Run([&] {
        context->BeginOperation();
        ComPtr<LMObject> made;
        store->CreateObject(CComBSTR(symbolClass), &made);
        return S_OK; // no EndOperation
    });
    EXPECT_EQ(service->events.size(), 1u);
}

TEST_F(HostTest, DeleteArrivesWhileTheObjectIsStillWhole)
{
    service->subscriptions = {{4, LMQ_EVENT_DELETED, symbolClass}};
    Load();
    // The event comes during Delete. Were it sent after the object had gone, fetchable would be
    // false, as the store would have nothing to hand out.
    host->Run([&] { return symbol->Delete(); });
    ASSERT_EQ(service->events.size(), 1u);
    EXPECT_EQ(service->events[0].code, 4);
    EXPECT_TRUE(service->events[0].fetchable);
}

TEST_F(HostTest, CallAnswersTheDocumentMessagesAndEventsOfTheRequest)
{
    Load();
    // Bob is declared with one privilege, View Drawing, so the handler's question about Author
    // Drawing must be answered with no. A client that has not been declared is treated the other
    // way round, as the second call shows with carol.
    host->DeclareClient({u"bob", false, {u"View Drawing"}, u"Process"});
    service->onRequest = [&](const std::u16string& name, LMQResponse* response) -> HRESULT {
        ComPtr<LMQClient> client;
        context->GetCurrentClient(&client);
        CComBSTR id;
        client->GetClientId(&id);
        // Starts as TRUE, so the 0 expected in bob's document must have been written by
        // HasPrivilege.
        VARIANT_BOOL may = VARIANT_TRUE;
        client->HasPrivilege(CComBSTR(u"Author Drawing"), &may);
        ComPtr<ResponseWriter> writer;
        response->GetWriter(&writer);
        ComPtr<ResponseRecord> record;
        writer->NewRecord(&record);
        record->SetField(CComBSTR(u"Client"), CComVariant(id));
        record->SetField(CComBSTR(u"MayAuthor"), CComVariant(may != VARIANT_FALSE));
        writer->AddElement(CComBSTR(name), record, nullptr);
        context->ReportMessage(CComBSTR(u"note"));
        auto event = MakeComObject<TextEvent>(std::vector<std::u16string>{u"alice", u"bob"}, u"<ModifyDoc/>");
        context->QueueApplicationEvent(event.Get());
        return S_OK;
    };
    CallResult r = host->Call(u"Test", u"<Test/>", u"bob");
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.document, u"<Response><Test Client=\"bob\" MayAuthor=\"0\"/></Response>");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].kind, HostMessage::Kind::Report);
    EXPECT_EQ(r.events[u"alice"], (std::vector<std::u16string>{u"<ModifyDoc/>"}));
    EXPECT_EQ(r.events[u"bob"], (std::vector<std::u16string>{u"<ModifyDoc/>"}));

    r = host->Call(u"Test", u"<Test/>", u"carol");
    EXPECT_EQ(r.document, u"<Response><Test Client=\"carol\" MayAuthor=\"1\"/></Response>") << "undeclared: every privilege";
    // AllEvents gathers over the life of the host, whereas a CallResult holds its own call's
    // events: the two calls queued one event each for bob, which makes two here.
    EXPECT_EQ(host->AllEvents().at(u"bob").size(), 2u);
}

// The error reaches the caller twice: as a message through ReportError, and as the description
// that ReportFailure attaches to the failure code. The test checks both, since either could get
// lost without the other.
TEST_F(HostTest, FailedCallGivesTheErrorDescription)
{
    Load();
    service->onRequest = [&](const std::u16string&, LMQResponse*) -> HRESULT {
        context->ReportError(CComBSTR(u"it broke"));
        return ReportFailure(E_ACCESSDENIED, u"<LMError Desc=\"it broke\"/>");
    };
    CallResult r = host->Call(u"Test", u"", u"alice");
    EXPECT_EQ(r.hr, E_ACCESSDENIED);
    EXPECT_EQ(r.errorDescription, u"<LMError Desc=\"it broke\"/>");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].kind, HostMessage::Kind::Error);
}

TEST_F(HostTest, CopyListsTheCopyLastAndCloneListsTheCloneFirst)
{
    Load();
    ComPtr<LMObject> connector = host->Store().Handle(d.connector);
    const std::u16string connectorClass = ClassName(connector);
    host->Run([&] {
        SAFEARRAY* made = nullptr;
        // The same pointer serves both calls. Objects destroys the array after the first, and
        // CloneObject then puts a new one in its place.
        EXPECT_EQ(context->CopyObject(connector, &made), S_OK);
        auto copies = Objects(made);
        EXPECT_FALSE(copies.empty());
        if (!copies.empty()) {
            EXPECT_EQ(ClassName(copies.back()), connectorClass);
        }
        EXPECT_EQ(context->CloneObject(connector, &made), S_OK);
        auto clones = Objects(made);
        EXPECT_FALSE(clones.empty());
        if (!clones.empty()) {
            EXPECT_EQ(ClassName(clones.front()), connectorClass);
        }
        // A null object is refused with E_POINTER before anything is copied. The array is not read
        // afterwards, as the pointer still holds the address of the one Objects destroyed.
        EXPECT_EQ(context->CopyObject(nullptr, &made), E_POINTER);
        return S_OK;
    });
}

TEST_F(HostTest, ContextGivesSettingsJournalStateAndServices)
{
    Load();
    ComPtr<LMQSettings> settings;
    ASSERT_EQ(context->GetSettings(&settings), S_OK);
    CComBSTR idwf;
    settings->GetValue(CComBSTR(u"IDWF"), &idwf);
    EXPECT_EQ(idwf.View(), u"TRUE");
    ComPtr<IDispatch> journal;
    EXPECT_EQ(context->GetJournal(&journal), S_OK);
    ComPtr<LMQTemplateStore> templates;
    EXPECT_EQ(context->GetTemplateStore(&templates), S_OK);
    EXPECT_FALSE(templates) << "no templates folder: no store";

    VARIANT_BOOL previous = VARIANT_TRUE;
    // SetHostFlag answers the value it replaces. The variable starts as TRUE, so the FALSE
    // expected shows that the flag was off at first and that the call wrote it; the second call
    // then gives back the TRUE just set.
    context->SetHostFlag(VARIANT_TRUE, &previous);
    EXPECT_EQ(previous, VARIANT_FALSE);
    context->SetHostFlag(VARIANT_FALSE, &previous);
    EXPECT_EQ(previous, VARIANT_TRUE);

    ComPtr<LMObject> diagram = host->Store().Handle(d.diagram), current;
    context->SetCurrentDiagram(diagram);
    context->GetCurrentDiagram(&current);
    EXPECT_EQ(current.Get(), diagram.Get());

    ComPtr<IUnknown> unknown;
    EXPECT_TRUE(FAILED(context->GetService(CComBSTR(u"TopologyServices"), &unknown)));
    // Any object would do as the service; the journal is simply one at hand that needs no lifetime
    // of its own here. It is registered with capitals and looked up without, because service names
    // are matched regardless of case.
    host->RegisterService(u"TopologyServices", ComPtr<IUnknown>(static_cast<IUnknown*>(&lmhost::Journal::Instance())));
    EXPECT_EQ(context->GetService(CComBSTR(u"topologyservices"), &unknown), S_OK);

    ComPtr<LMObjectList> list;
    ASSERT_EQ(context->GetObjectList(&list), S_OK);
    list->Add(diagram);
    LONG count = 0;
    list->GetCount(&count);
    EXPECT_EQ(count, 1);
}

// Follows one client through first call, end and return. The session is opened by making a call
// under the client's name, with no separate step, so alice is unknown until the first Run and
// known again after the later one.
TEST_F(HostTest, AClientsSessionIsOpenFromItsFirstCallUntilItEnds)
{
    Load();
    ComPtr<LMQClientSessions> sessions;
    ASSERT_EQ(context->QueryInterface(IID_PPV_ARGS(&sessions)), S_OK);
    auto open = [&](const char16_t* client) {
        // Starts as FALSE, so an answer of TRUE must have been written by the call.
        VARIANT_BOOL answer = VARIANT_FALSE;
        EXPECT_EQ(sessions->IsSessionOpen(CComBSTR(client), &answer), S_OK);
        return answer == VARIANT_TRUE;
    };
    EXPECT_FALSE(open(u"alice")) << "no call yet";
    EXPECT_TRUE(open(u"")) << "the host's own calls";
    host->Run([] { return S_OK; }, u"alice");
    EXPECT_TRUE(open(u"alice"));
    // Unlike the names of services, client ids differ by case: a call by alice opens nothing for
    // Alice.
    EXPECT_FALSE(open(u"Alice")) << "ids are compared exactly";
    host->EndClientSession(u"alice");
    EXPECT_FALSE(open(u"alice"));
    host->Run([] { return S_OK; }, u"alice");
    EXPECT_TRUE(open(u"alice")) << "a later call begins a new session";
    EXPECT_EQ(sessions->IsSessionOpen(CComBSTR(u"alice"), nullptr), E_POINTER);
}

TEST_F(HostTest, UnloadTerminatesAndADetachedContextRefusesCalls)
{
    Load();
    EXPECT_EQ(host->Registrar().ServiceName(), u"DrawingServices");
    host->UnloadService();
    EXPECT_TRUE(service->terminated);
    // The context is counted, so it can outlive its host. Once the host is gone it has nothing to
    // read from and must answer E_UNEXPECTED rather than reach into the destroyed host.
    ComPtr<LMQContext> kept = context;
    host.reset();
    ComPtr<LMQSettings> settings;
    EXPECT_EQ(kept->GetSettings(&settings), E_UNEXPECTED);
}

namespace {
/// The integer or object value i (1-based) of an attribute, read with a qualifier.
CComVariant ValueOf(LMObject* object, const char16_t* name, LONG qualifier, LONG index = 0)
{
    CComVariant held, value;
    object->GetAttribute(CComBSTR(name), CComVariant(qualifier), &held);
    ComPtr<LMAttribute> a = QueryTo<LMAttribute>(held.punkVal);
    // An index of 0 means none and is passed as an empty VARIANT; real positions start at 1.
    if (a) a->GetValue(index ? CComVariant(index) : CComVariant(), CComVariant(), &value);
    return value;
}
} // namespace

// Builds a label from a template file for diagram, item and case 2, then reads its attributes back
// to see what the definition stores and under which case.
TEST(HostTemplates, CreateDefinitionMakesABoundLabelForTheDiagramAndCase)
{
    auto folder = ScratchPath("host_definition_templates");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Tag.xml") << R"(<Template Id="Tag"><DatasheetNode Position="0" Name="Item"/>
        <DatasheetNode Position="1" Name="Other"/><Node><NodeRef Position="1"/></Node></Template>)";
    auto db = objectdb::Database::CreateDefault();
    objectdb::Builder builder(db->GetStore());
    auto d = builder.SmallDiagram();
    HostOptions options;
    options.templatesFolder = folder.string();
    Host host(std::move(db), options);
    ComPtr<LMQTemplateStore> store;
    host.Context()->GetTemplateStore(&store);
    ASSERT_TRUE(store);
    ComPtr<LMQTemplate> tag;
    ASSERT_EQ(store->GetTemplate(CComBSTR(u"Tag"), CComVariant(), &tag), S_OK);
    ComPtr<LMObject> diagram = host.Store().Handle(d.diagram), item = host.Store().Handle(d.item1), definition;
    host.Run([&] { return tag->CreateDefinition(diagram, item, 2, &definition); });
    ASSERT_TRUE(definition);
    EXPECT_EQ(ClassName(definition), u"Label");
    // What it is for reads alike in every case and the base (a lookup at whatever case the
    // service is); the case it was made in is its "Cases".
    for (LONG caseId : {2, -1, 1, 3}) {
        SCOPED_TRACE(caseId);
        CComVariant templateId = ValueOf(definition, u"TemplateId", caseId),
                    diagramId = ValueOf(definition, u"DiagramId", caseId);
        ASSERT_EQ(templateId.vt, VT_BSTR);
        EXPECT_EQ(TextOf(templateId.bstrVal), u"Tag");
        // The stored number's VARIANT type is not taken for granted: it is converted to VT_I4
        // before lVal is read, here and for the other numbers below.
        ASSERT_EQ(diagramId.ChangeType(VT_I4), S_OK);
        EXPECT_EQ(diagramId.lVal, d.diagram);
    }
    CComVariant shown = ValueOf(definition, u"Cases", -1, 1);
    ASSERT_EQ(shown.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(shown.lVal, 2);
    // Bound at the template node's first datasheet node (position 1): NodeIndices value 2 = 1.
    CComVariant index = ValueOf(definition, u"NodeIndices", -1, 2);
    ASSERT_EQ(index.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(index.lVal, 1);
    CComVariant bound = ValueOf(definition, u"NodeObjects", -1, 1);
    LONG boundId = 0;
    QueryTo<LMObject>(bound.punkVal)->GetId(&boundId);
    EXPECT_EQ(boundId, d.item1);
    std::filesystem::remove_all(folder);
}

// Four fields, one for each way a first step can be written. A named view wins; with no view, the
// class's own is used; a view that does not exist gives none, even with a class beside it; and
// with neither there is none. The last two answer S_FALSE, which is not a failure.
TEST(HostTemplates, ARouteStartsInTheViewItsFirstStepNamesElseInItsClasssOwn)
{
    auto folder = ScratchPath("host_view_templates");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Skid.xml") << R"(<Template Id="Skid"><Page Id="P">
        <Field Attribute="ItemNumber"><Route><Step Name="A" View="EquipmentData"/></Route></Field>
        <Field Attribute="ItemNumber"><Route><Step Name="B" Class="Pump"/></Route></Field>
        <Field Attribute="ItemNumber"><Route><Step Name="C" View="NoSuchView" Class="Pump"/></Route></Field>
        <Field Attribute="ItemNumber"><Route><Step Name="D"/></Route></Field></Page></Template>)";
    HostOptions options;
    options.templatesFolder = folder.string();
    Host host(objectdb::Database::CreateDefault(), options);
    ComPtr<LMQTemplate> skid;
    ASSERT_EQ(host.TemplateStore()->GetTemplate(CComBSTR(u"Skid"), CComVariant(), &skid), S_OK);
    ComPtr<LMQTemplatePage> page;
    ASSERT_EQ(skid->GetPage(CComVariant(LONG{1}), &page), S_OK);
    const struct {
        HRESULT hr;
        const char16_t* view; ///< null: none
    } rows[] = {{S_OK, u"EquipmentData"}, {S_OK, u"Pump"}, {S_FALSE, nullptr}, {S_FALSE, nullptr}};
    for (LONG i = 1; i <= 4; ++i) {
        ComPtr<LMQTemplateField> field;
        ASSERT_EQ(page->GetField(i, 0, &field), S_OK);
        SAFEARRAY* route = nullptr;
        ASSERT_EQ(field->GetRoute(-1, &route), S_OK);
        LONG first = 0;
        ComPtr<IDispatch> node;
        // The route's array starts at 0 and its first element is the node where the route begins,
        // the one whose view is asked for.
        ASSERT_EQ(SafeArrayGetElement(route, &first, node.ReleaseAndGetAddressOf()), S_OK);
        SafeArrayDestroy(route);
        ComPtr<LMView> view;
        EXPECT_EQ(QueryTo<LMDatasheetNode>(node.Get())->GetView(&view), rows[i - 1].hr) << i;
        CComBSTR name;
        if (view) view->GetName(&name);
        EXPECT_EQ(view ? std::u16string(name.View()) : u"<none>", rows[i - 1].view ? rows[i - 1].view : u"<none>") << i;
    }
    std::filesystem::remove_all(folder);
}

// ---- Requests as transactions

namespace {

/// The store's dump without its first line (the highest id issued): a rollback keeps the ids.
std::string StoreState(Host& host)
{
    std::string dump = host.Store().Dump();
    // Should the dump have no line break, find answers npos, and adding 1 wraps to 0, so the whole
    // dump is returned instead of an exception being thrown.
    return dump.substr(dump.find('\n') + 1);
}

/// Calls f(writes, index, id, kinds, attributes) with each entry of the context's write set, in
/// order, and answers how many there are.
template <class F>
LONG ForEachWrite(LMQContext* context, F&& f)
{
    ComPtr<LMQTransactionWrites> writes = QueryTo<LMQTransactionWrites>(context);
    LONG count = 0;
    writes->GetWriteCount(&count);
    // Entries of the write set count from 0, unlike the fields and definitions elsewhere in these
    // tests, which count from 1.
    for (LONG i = 0; i < count; ++i) {
        LONG id = 0, kinds = 0, attributes = 0;
        writes->GetWrite(i, &id, &kinds, &attributes);
        f(writes.Get(), i, id, kinds, attributes);
    }
    return count;
}

// Adds to HostTest a loaded service, a text attribute to write and the standard request Write
// makes, so that a test need only choose how the call ends and compare the store before and after.
class RequestTransactionTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        service->subscriptions = {{2, LMQ_EVENT_ATTRIBUTE_MODIFIED, symbolClass}};
        Load();
        name = TextAttributeOf(symbol);
        ASSERT_FALSE(name.empty());
        ComPtr<LMQObjectStore> objects;
        context->GetObjectStore(&objects);
        store = objects;
        // The building of the sample diagram is counted as saved, so ChangedObjects tells only of
        // what the test itself changes.
        host->Store().MarkSaved();
    }
    /// A write, a new object, and an event for carol, as a request of the service makes them.
    HRESULT Write(const char16_t* text)
    {
        // Each request touches three things a rollback must undo: a value of an existing object, a
        // new object and the event queue. The value also fires the subscribed notification. Any
        // step that fails ends the request with its code.
        HRESULT hr = AttributeOf(symbol, name)->PutValue(CComVariant(), CComVariant(), CComVariant(text));
        if (FAILED(hr)) return hr;
        ComPtr<LMObject> made;
        if (FAILED(hr = store->CreateObject(CComBSTR(symbolClass), &made))) return hr;
        // Kept outside the store, so that after a rollback a test can still ask for the id and
        // find that there is no such object.
        made->GetId(&lastMade);
        auto event = MakeComObject<TextEvent>(std::vector<std::u16string>{u"carol"}, u"<Changed Text=\"" + std::u16string(text) + u"\"/>");
        return context->QueueApplicationEvent(event.Get());
    }
    // Reads the base value, case -1, which is where the tests look for what a call wrote or left
    // alone.
    std::u16string Text() { return std::u16string(TextOf(ValueOf(symbol, name.c_str(), -1).bstrVal)); }
    std::vector<std::u16string> CarolHeard() const
    {
        // Carol has no entry until something has been delivered to her, so looking her up with
        // at() would throw; no entry is read as nothing heard.
        auto it = host->AllEvents().find(u"carol");
        return it == host->AllEvents().end() ? std::vector<std::u16string>{} : it->second;
    }

    std::u16string name;
    ComPtr<LMQObjectStore> store;
    LONG lastMade = 0;
};

} // namespace

TEST_F(RequestTransactionTest, AFailedRequestLeavesTheStoreAsItWasAndDeliversNothing)
{
    // Taken before the call and compared afterwards as a whole, so that a change the test did not
    // think of would show as well.
    const std::string before = StoreState(*host);
    service->onRequest = [&](const std::u16string&, LMQResponse*) -> HRESULT {
        EXPECT_EQ(Write(u"refused"), S_OK);
        context->ReportError(CComBSTR(u"it broke"));
        return ReportFailure(E_ACCESSDENIED, u"<LMError Desc=\"it broke\"/>");
    };
    CallResult r = host->Call(u"Test", u"", u"alice");
    EXPECT_EQ(r.hr, E_ACCESSDENIED);
    EXPECT_EQ(r.errorDescription, u"<LMError Desc=\"it broke\"/>") << "the caller still hears why";
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(CarolHeard().empty()) << "no client hears of a change that did not happen";
    EXPECT_EQ(StoreState(*host), before);
    EXPECT_NE(Text(), u"refused");
    ComPtr<LMObject> gone;
    EXPECT_EQ(store->GetObject(lastMade, &gone), LM_E_NOOBJECT);
    EXPECT_TRUE(host->Store().ChangedObjects().empty()) << "nothing new to save";
    EXPECT_FALSE(host->Store().InTransaction());
    // One notification for the write and none for its undoing: the rollback puts the value back
    // without telling the subscriber.
    ASSERT_EQ(service->events.size(), 1u) << "the notification the service had was given";
    EXPECT_EQ(service->events[0].code, 2);
}

TEST_F(RequestTransactionTest, ASucceedingRequestIsKeptAndDelivered)
{
    // Runs the same request with both success codes. S_FALSE must be committed like S_OK and reach
    // the caller unchanged, so a host that compared with S_OK instead of using FAILED would fail
    // the second round.
    for (HRESULT answer : {S_OK, S_FALSE}) {
        const std::u16string text = answer == S_OK ? u"kept" : u"kept too";
        service->onRequest = [&](const std::u16string&, LMQResponse*) -> HRESULT {
            EXPECT_EQ(Write(text.c_str()), S_OK);
            return answer;
        };
        CallResult r = host->Call(u"Test", u"", u"alice");
        EXPECT_EQ(r.hr, answer);
        EXPECT_EQ(Text(), text) << "S_FALSE is a success";
        ComPtr<LMObject> made;
        EXPECT_EQ(store->GetObject(lastMade, &made), S_OK);
        EXPECT_EQ(r.events[u"carol"], (std::vector<std::u16string>{u"<Changed Text=\"" + text + u"\"/>"}));
        EXPECT_TRUE(host->Store().ChangedObjects().count(lastMade));
        EXPECT_FALSE(host->Store().InTransaction());
        EXPECT_EQ(host->Store().UndoSteps(), 0u) << "committed: the undo log is gone";
    }
}

// The write set tells only what the call changed: the symbol's text changed is told, at the first
// position, and no position past the attributes told answers; written over and put back, it is
// left out of the symbol's attributes (the symbol stays listed, with none), and the object made
// is told.
TEST_F(RequestTransactionTest, TheWriteSetTellsOnlyWhatTheCallChanged)
{
    // The id is needed to build the expected lines. An entry reads as id, kinds and attribute
    // names: for a changed text, the symbol's id, a 0 for an object the call did not make, and the
    // attribute's name.
    LONG symbolId = 0;
    symbol->GetId(&symbolId);
    std::vector<std::string> seen; ///< "id kinds" and each attribute told
    service->judge = [&]() -> HRESULT {
        seen.clear();
        ForEachWrite(context.Get(), [&](LMQTransactionWrites* writes, LONG i, LONG id, LONG kinds, LONG attributes) {
            std::string text = std::to_string(id) + " " + std::to_string(kinds);
            // Goes one position further than the count, on purpose. Positions below the count must
            // succeed; the one equal to it must answer E_INVALIDARG, and any other answer leaves a
            // mark in the text that makes the comparison fail.
            for (LONG position = 0; position <= attributes; ++position) {
                CComBSTR attribute;
                SAFEARRAY* objects = nullptr;
                VARIANT_BOOL kept = VARIANT_FALSE;
                const HRESULT hr = writes->GetWrittenAttribute(i, position, &attribute, &objects, &kept);
                if (objects) SafeArrayDestroy(objects);
                text += position < attributes ? (SUCCEEDED(hr) ? " " + ToUtf8(attribute.View()) : " <failed>")
                                              : (hr == E_INVALIDARG ? "" : " <past the end answered>");
            }
            seen.push_back(text);
        });
        return S_OK;
    };
    service->onRequest = [&](const std::u16string&, LMQResponse*) {
        return AttributeOf(symbol, name)->PutValue(CComVariant(), CComVariant(), CComVariant(u"changed"));
    };
    ASSERT_EQ(host->Call(u"Test", u"", u"alice").hr, S_OK);
    EXPECT_EQ(seen, std::vector<std::string>{std::to_string(symbolId) + " 0 " + ToUtf8(name)});
    service->onRequest = [&](const std::u16string&, LMQResponse*) {
        HRESULT hr = Write(u"written over");
        // The first call left the text as "changed". This one writes something else and puts
        // "changed" back, so the attribute ends as it began and is not told, although it was
        // written twice.
        return FAILED(hr) ? hr : AttributeOf(symbol, name)->PutValue(CComVariant(), CComVariant(), CComVariant(u"changed"));
    };
    ASSERT_EQ(host->Call(u"Test", u"", u"alice").hr, S_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(symbolId) + " 0",
                                              std::to_string(lastMade) + " " + std::to_string(LMQ_WRITE_CREATED)}));
    EXPECT_EQ(Text(), u"changed");
}

// The service judges what a client's call wrote, from the context's write set, before the host
// commits it: a refusal fails the call and rolls it back with its events. It hears of each object
// the call did not make before its first change; a host-side writer is not judged; every
// top-level call ends what it noted.
TEST_F(RequestTransactionTest, TheServiceJudgesWhatAClientsCallWroteBeforeItCommits)
{
    LONG symbolId = 0;
    symbol->GetId(&symbolId);
    std::vector<std::pair<LONG, LONG>> seen; ///< (id, kinds) of the write set the judge read
    // Refuses any call that wrote something and passes one that did not, so the same judge serves
    // both halves of the test. The list is cleared first, since it is to hold only the latest
    // call.
    service->judge = [&]() -> HRESULT {
        seen.clear();
        const LONG count =
            ForEachWrite(context.Get(), [&](LMQTransactionWrites*, LONG, LONG id, LONG kinds, LONG) { seen.emplace_back(id, kinds); });
        return count ? ReportFailure(E_ACCESSDENIED, u"<LMError Desc=\"judged\"/>") : S_OK;
    };
    const std::string before = StoreState(*host);
    // Counted from here, so that the checks below do not depend on how many calls the setting up
    // made.
    const int ended = service->ended;
    service->onRequest = [&](const std::u16string&, LMQResponse*) { return Write(u"refused"); };
    CallResult r = host->Call(u"Test", u"", u"alice");
    EXPECT_EQ(r.hr, E_ACCESSDENIED);
    EXPECT_EQ(r.errorDescription, u"<LMError Desc=\"judged\"/>");
    // The order is that of the first writes: the symbol, changed, then the object made. That
    // object is in the write set but not among those announced, as WillWrite is for objects that
    // were there before the call.
    EXPECT_EQ(seen, (std::vector<std::pair<LONG, LONG>>{{symbolId, 0}, {lastMade, LMQ_WRITE_CREATED}}));
    EXPECT_EQ(service->announced, std::vector<LONG>{symbolId}) << "the object it did not make, once";
    EXPECT_EQ(StoreState(*host), before);
    EXPECT_TRUE(CarolHeard().empty());
    EXPECT_EQ(service->ended, ended + 1);

    // A call that writes nothing passes; a host-side writer is not judged and keeps what it wrote.
    service->onRequest = [&](const std::u16string&, LMQResponse*) { return S_OK; };
    EXPECT_EQ(host->Call(u"Test", u"", u"alice").hr, S_OK);
    EXPECT_EQ(service->judged, 2);
    EXPECT_EQ(host->Run([&] { return Write(u"by the host"); }, u"alice").hr, S_OK);
    // Still two: the refused call and the empty one. Run without OnFailure::RollBack does not ask
    // the judge, yet it does end like the others, so the count of ends below rises to three.
    EXPECT_EQ(service->judged, 2);
    EXPECT_EQ(Text(), u"by the host");
    EXPECT_EQ(service->ended, ended + 3);
}

// The service hears how each top-level call ended once the host has committed or rolled it back
// (saver and judge included), and before the host takes the call's messages: what it reports
// then is the call's own, after what the call reported, and none of the next call's. A call that
// keeps what it wrote counts as committed, failed or not; a nested call is not told apart. It
// hears too what the call answered itself, so that a call failed in its own work is told apart
// from one whose work the judge, a failed note or the saver undid.
TEST_F(RequestTransactionTest, TheServiceHearsWhetherACallCommittedOnceItHasAndReportsIntoIt)
{
    std::vector<std::pair<bool, std::u16string>> ends; ///< committed, and the text the store held then
    std::vector<HRESULT> answered;                      ///< what each call answered itself
    // Looks at the store from within EndTransaction: no transaction may be open any more, and the
    // text read here shows whether the commit or the rollback had already been done. The activity
    // it records must land in the same call's messages.
    service->onEnd = [&](bool committed, HRESULT callResult) {
        EXPECT_FALSE(host->Store().InTransaction());
        ends.emplace_back(committed, Text());
        answered.push_back(callResult);
        context->RecordActivity(CComBSTR(committed ? u"kept" : u"undone"));
    };
    bool saverFails = false;
    host->SetSaver([&] { return saverFails ? ReportFailure(E_FAIL, u"not saved") : S_OK; });
    // What each call writes is its name; it reports "working" first.
    const auto request = [&](const char16_t* text, HRESULT answer) {
        // Text and answer are copied into the inner lambda, as they are parameters that no longer
        // exist when the host runs it; capturing them by reference would leave it reading dead
        // variables.
        return [=, this]() -> HRESULT {
            context->ReportMessage(CComBSTR(u"working"));
            HRESULT hr = Write(text);
            return FAILED(hr) ? hr : answer;
        };
    };
    // Each row is one way for a call to end. The answer is what the handler returns, hr what the
    // caller gets: where a success turns into a failure, it was the judge, the saver or a failed
    // note that undid the work. In the last row the handler fails but OnFailure::Keep leaves its
    // write in place, so it counts as committed.
    const struct {
        const char16_t* text;
        HRESULT answer;
        Host::OnFailure onFailure;
        bool judgeRefuses, saverFails;
        HRESULT noteFailure;
        HRESULT hr;
        bool committed;
    } rows[] = {
        {u"served", S_FALSE, Host::OnFailure::RollBack, false, false, S_OK, S_FALSE, true},
        {u"failed", E_FAIL, Host::OnFailure::RollBack, false, false, S_OK, E_FAIL, false},
        {u"refused", S_OK, Host::OnFailure::RollBack, true, false, S_OK, E_ACCESSDENIED, false},
        {u"unsaved", S_OK, Host::OnFailure::RollBack, false, true, S_OK, E_FAIL, false},
        {u"not noted", S_OK, Host::OnFailure::RollBack, false, false, E_OUTOFMEMORY, E_OUTOFMEMORY, false},
        {u"kept though failed", E_FAIL, Host::OnFailure::Keep, false, false, S_OK, E_FAIL, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(ToUtf8(row.text));
        // The text left by the row before. For "failed" it is "served", which must still be there
        // after the rollback; since "failed" through "not noted" are all undone, it remains
        // "served" for those rows.
        const std::u16string before = Text();
        service->judge = [&]() -> HRESULT {
            return row.judgeRefuses ? ReportFailure(E_ACCESSDENIED, u"judged") : S_OK;
        };
        saverFails = row.saverFails;
        // A failed note does not reach the writer. Write still succeeds and the handler answers
        // S_OK, which is what the service is told; the host then turns the call into
        // E_OUTOFMEMORY.
        service->noteFailure = row.noteFailure;
        ends.clear();
        answered.clear();
        CallResult r = host->Run(request(row.text, row.answer), u"alice", row.onFailure);
        EXPECT_EQ(r.hr, row.hr);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].first, row.committed);
        EXPECT_EQ(answered, std::vector<HRESULT>{row.answer}) << "what the call answered, not what became of it";
        EXPECT_EQ(ends[0].second, row.committed ? std::u16string(row.text) : before) << "told after the commit or rollback";
        // Exactly two: "working" from the call and then what onEnd recorded. The message of an
        // earlier row would make three, and a message taken too early would leave one.
        ASSERT_EQ(r.messages.size(), 2u);
        EXPECT_EQ(r.messages[0].text, u"working");
        EXPECT_EQ(r.messages[1].kind, HostMessage::Kind::Activity);
        EXPECT_EQ(r.messages[1].text, row.committed ? u"kept" : u"undone");
    }
    saverFails = false;
    // The judge refers to the loop's row, which is gone now, and the calls below still ask for a
    // judge, so it must be cleared. The other two settings are put back so that those calls can
    // commit.
    service->judge = nullptr;
    service->noteFailure = S_OK;

    // A nested call is part of its top-level call: one end, told once the whole call committed,
    // with the top-level call's answer (not a nested call's failure).
    ends.clear();
    answered.clear();
    CallResult r = host->Run(
        [&] {
            // The nested failure is undone by itself and is not passed on, because the outer
            // handler only looks at its code. The list of ends is still empty after both nested
            // calls: neither is reported.
            EXPECT_EQ(host->Run([&] { return E_FAIL; }).hr, E_FAIL);
            EXPECT_EQ(host->Run([&] { return Write(u"inner"); }).hr, S_OK);
            EXPECT_TRUE(ends.empty());
            return S_OK;
        },
        u"alice", Host::OnFailure::RollBack);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(ends, (std::vector<std::pair<bool, std::u16string>>{{true, u"inner"}}));
    EXPECT_EQ(answered, std::vector<HRESULT>{S_OK});

    // A call that leaves by an exception is rolled back before the service hears it ended, as a
    // call that answered no success.
    ends.clear();
    answered.clear();
    EXPECT_THROW(host->Run(
                     [&]() -> HRESULT {
                         // Written before the throw, so there is something to roll back; the text
                         // seen in onEnd is "inner", the value committed by the call before.
                         Write(u"thrown");
                         throw std::runtime_error("the call broke");
                     },
                     u"alice", Host::OnFailure::RollBack),
                 std::runtime_error);
    EXPECT_EQ(ends, (std::vector<std::pair<bool, std::u16string>>{{false, u"inner"}}));
    // The handler gave no answer, so E_UNEXPECTED stands in for one. The service must be told of
    // the end even though the exception goes on to the caller.
    EXPECT_EQ(answered, std::vector<HRESULT>{E_UNEXPECTED});
    EXPECT_FALSE(host->Store().InTransaction());
}

// A change the service could not note cannot be judged: the call fails with the note's failure,
// rolled back with its events, and the judge is not asked; the next call is noted afresh.
TEST_F(RequestTransactionTest, AChangeTheServiceCouldNotNoteFailsTheCall)
{
    const std::string before = StoreState(*host);
    const int judged = service->judged;
    service->noteFailure = E_OUTOFMEMORY;
    service->onRequest = [&](const std::u16string&, LMQResponse*) { return Write(u"unnoted"); };
    // The handler's own result is a success, as Write does not see the failed note. Both the code
    // and the description the caller gets come from WillWrite.
    CallResult r = host->Call(u"Test", u"", u"alice");
    EXPECT_EQ(r.hr, E_OUTOFMEMORY);
    EXPECT_EQ(r.errorDescription, u"<LMError Desc=\"not noted\"/>");
    EXPECT_EQ(StoreState(*host), before);
    EXPECT_TRUE(CarolHeard().empty());
    EXPECT_EQ(service->judged, judged);
    service->noteFailure = S_OK;
    // The same handler runs again and now commits. This shows that the failure was held for one
    // call only and that the symbol is noted anew.
    EXPECT_EQ(host->Call(u"Test", u"", u"alice").hr, S_OK);
    EXPECT_EQ(Text(), u"unnoted");
}

TEST_F(RequestTransactionTest, AFailingNestedCallIsUndoneAndTheOuterRequestGoesOn)
{
    LONG inner = 0;
    CallResult nested;
    service->onRequest = [&](const std::u16string&, LMQResponse*) -> HRESULT {
        // Run is called here with its default way of treating failures, which for a top-level call
        // keeps what was written. Inside a request's transaction the failing nested call is undone
        // all the same.
        nested = host->Run([&] {
            EXPECT_EQ(Write(u"inner"), S_OK);
            // Saved at once, because the outer write below puts the id of its own object into
            // lastMade.
            inner = lastMade;
            return ReportFailure(E_FAIL, u"the nested call fails");
        });
        EXPECT_EQ(nested.hr, E_FAIL);
        EXPECT_NE(Text(), u"inner") << "rolled back to the nested call's start at once";
        ComPtr<LMObject> made;
        EXPECT_EQ(store->GetObject(inner, &made), LM_E_NOOBJECT);
        SAFEARRAY* queued = nullptr;
        EXPECT_EQ(context->GetQueuedEvents(&queued), S_OK);
        // The array is null rather than empty when nothing is queued. The outer request has queued
        // nothing yet, so an entry here could only be the nested call's event.
        EXPECT_EQ(queued, nullptr) << "its events are dropped";
        if (queued) SafeArrayDestroy(queued);
        return Write(u"outer");
    };
    CallResult r = host->Call(u"Test", u"", u"alice");
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(nested.errorDescription, u"the nested call fails");
    EXPECT_EQ(Text(), u"outer");
    ComPtr<LMObject> made;
    EXPECT_EQ(store->GetObject(lastMade, &made), S_OK);
    // Only the outer event is delivered: the nested one went with the rollback and is not sent
    // later.
    EXPECT_EQ(r.events[u"carol"], (std::vector<std::u16string>{u"<Changed Text=\"outer\"/>"}));
}

// The reverse of the test above: a nested success is provisional. Its Run answers S_OK, yet its
// writes and its event belong to the outer request and vanish when that fails.
TEST_F(RequestTransactionTest, ASucceedingNestedCallInsideAFailingRequestGoesWithIt)
{
    const std::string before = StoreState(*host);
    service->onRequest = [&](const std::u16string&, LMQResponse*) -> HRESULT {
        EXPECT_EQ(Write(u"outer"), S_OK);
        EXPECT_EQ(host->Run([&] { return Write(u"inner"); }).hr, S_OK);
        return E_FAIL;
    };
    CallResult r = host->Call(u"Test", u"", u"alice");
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(StoreState(*host), before);
    EXPECT_TRUE(CarolHeard().empty());
}

// CallAbort reaches the service through ProcessRequestEx instead of ProcessRequest. Both outcomes
// are tried, since a path that forgot its transaction would pass the second half and show only
// when the handler fails after writing.
TEST_F(RequestTransactionTest, TheAbortPathIsATransactionToo)
{
    const std::string before = StoreState(*host);
    service->onAbort = [&](const std::u16string& abort) -> HRESULT {
        EXPECT_EQ(abort, u"<Abort/>");
        EXPECT_EQ(Write(u"aborted"), S_OK);
        return E_FAIL;
    };
    EXPECT_EQ(host->CallAbort(u"Test", u"", u"<Abort/>", u"alice").hr, E_FAIL);
    EXPECT_EQ(StoreState(*host), before);
    service->onAbort = [&](const std::u16string&) { return Write(u"answered"); };
    EXPECT_EQ(host->CallAbort(u"Test", u"", u"<Abort/>", u"alice").hr, S_OK);
    EXPECT_EQ(Text(), u"answered");
}

// Shows how a service can try one part of a request, undo that part alone and go on within the
// same call. The first write leaves neither its object nor its event, while the second survives to
// the commit.
TEST_F(RequestTransactionTest, TheServiceUndoesOneFailingElementWithASavepoint)
{
    CallResult r;
    service->onRequest = [&](const std::u16string&, LMQResponse*) -> HRESULT {
        ComPtr<LMQSavepoints> savepoints = QueryTo<LMQSavepoints>(context.Get());
        EXPECT_TRUE(savepoints);
        if (!savepoints) return E_NOINTERFACE;
        LONG mark = 0;
        EXPECT_EQ(savepoints->MarkSavepoint(&mark), S_OK);
        EXPECT_EQ(Write(u"first element"), S_OK);
        LONG failed = lastMade;
        // Rolling back does not use up the mark. It stays valid until released, which is why
        // ReleaseSavepoint succeeds further down and the second write stands.
        EXPECT_EQ(savepoints->RollbackToSavepoint(mark), S_OK); // the element failed
        ComPtr<LMObject> made;
        EXPECT_EQ(store->GetObject(failed, &made), LM_E_NOOBJECT);
        EXPECT_EQ(Write(u"second element"), S_OK); // the mark stays open for the next try
        EXPECT_EQ(savepoints->ReleaseSavepoint(mark), S_OK);
        EXPECT_EQ(savepoints->ReleaseSavepoint(mark), E_INVALIDARG) << "released already";
        // Number 1 belongs to the request's transaction itself. Letting the service roll back to
        // it would undo work of the host's that the service did not start.
        EXPECT_EQ(savepoints->RollbackToSavepoint(1), E_INVALIDARG) << "the request's own mark is the host's";
        EXPECT_EQ(savepoints->MarkSavepoint(&mark), S_OK); // left open: released with the call
        return S_OK;
    };
    r = host->Call(u"Test", u"", u"alice");
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(Text(), u"second element");
    EXPECT_EQ(r.events[u"carol"], (std::vector<std::u16string>{u"<Changed Text=\"second element\"/>"}));
    EXPECT_FALSE(host->Store().InTransaction());
}

// A reader that remembers the revision can tell that the queue has changed, even if it holds the
// same events as before. The test makes a failing and a succeeding request and expects the same
// steps in both.
TEST_F(RequestTransactionTest, TheContextTellsEveryChangeOfTheQueueByItsRevision)
{
    ComPtr<LMQEventQueueRevision> revisions = QueryTo<LMQEventQueueRevision>(context.Get());
    ASSERT_TRUE(revisions);
    EXPECT_EQ(revisions->GetQueueRevision(nullptr), E_POINTER);
    LONGLONG start = 0, queued = 0, end = 0;
    for (HRESULT answer : {E_FAIL, S_OK}) {
        service->onRequest = [&](const std::u16string&, LMQResponse*) -> HRESULT {
            revisions->GetQueueRevision(&start);
            EXPECT_EQ(Write(u"queued"), S_OK);
            revisions->GetQueueRevision(&queued);
            return answer;
        };
        host->Call(u"Test", u"", u"alice");
        revisions->GetQueueRevision(&end);
        // With a start of 4, queuing gives 5 and the end of the call 6, whether the event was
        // delivered or the queue restored. It does not fall back to 4 after a rollback, as that
        // would look like no change.
        EXPECT_EQ(queued, start + 1);
        // Rolled back, the queue is put back as it stood; delivered, the event is taken off.
        EXPECT_EQ(end, queued + 1) << std::hex << answer;
    }
}

// Compares the two ways Run treats a failing call. By default both the text and the event stand
// despite E_FAIL; with OnFailure::RollBack neither does, and carol still has the one event from
// the first call.
TEST_F(RequestTransactionTest, RunKeepsWhatItWroteUnlessAskedToRollBack)
{
    EXPECT_EQ(host->Run([&] {
        EXPECT_EQ(Write(u"host-side"), S_OK);
        return E_FAIL;
    }).hr, E_FAIL);
    EXPECT_EQ(Text(), u"host-side") << "a host-side writer keeps what it wrote";
    EXPECT_EQ(CarolHeard(), (std::vector<std::u16string>{u"<Changed Text=\"host-side\"/>"}));
    const std::string before = StoreState(*host);
    EXPECT_EQ(host->Run([&] {
        EXPECT_EQ(Write(u"undone"), S_OK);
        return E_FAIL;
    }, u"", Host::OnFailure::RollBack).hr, E_FAIL);
    EXPECT_EQ(StoreState(*host), before);
    EXPECT_EQ(CarolHeard().size(), 1u);
}

namespace {

/// A keeper that refuses every change of the one attribute its rule reads.
struct RefusingKeeper : objectdb::Keeper {
    std::u16string cls, attribute;
    RefusingKeeper(std::u16string c, std::u16string a) : cls(std::move(c)), attribute(std::move(a)) {}
    std::vector<std::u16string> Kept() const override { return {lmtest::kStubbedRule}; }
    void Settle(objectdb::Store& store, const std::vector<objectdb::ObjectId>&) override
    {
        // Refuses whenever it is asked, without looking at which objects were noted. What it
        // guards is decided outside, by the class and attribute bound to its rule, so a test must
        // give BindStubRules the same two names.
        store.RefuseKept(E_INVALIDARG, u"refused: " + attribute);
    }
};

/// A P&ID line on the one segment of a pipe, for the host's pipe upkeep; its constructs are
/// delivered and it counts as saved.
struct PipedLine {
    // The line refers to the segment and the segment to the pipe, so deleting the line empties the
    // only segment the pipe has. That is the situation the pipe upkeep acts on.
    objectdb::ObjectId pipe, segment, line;
    explicit PipedLine(Host& host)
    {
        objectdb::Builder build(host.Store());
        pipe = build.Create(u"Pipe");
        segment = build.Create(u"BasicPipeSegment");
        line = build.Create(u"BasicPPIDConnection");
        build.SetObject(segment, u"PipeReference", pipe).SetObject(line, u"PipeSegments", segment);
        // An empty call that lets the pending construct notifications out now, so they do not mix
        // with what the test's own call brings about.
        host.Run([] { return S_OK; });
        host.Store().MarkSaved();
    }
};

} // namespace

// A call deletes the only line of a pipe; the keeper refuses what changed, in the call's own
// bracket (the line leaves its segment) or only in the pipe upkeep's after it (the upkeep deletes
// the emptied segment from its pipe). Either way the call fails with the keeper's code and text,
// is rolled back, is not saved and delivers nothing, and leaves no failure to the next call.
TEST_F(RequestTransactionTest, AKeepersRefusalInAnyBracketOfTheCallFailsIt)
{
    // Made once for both rows. The second row can delete the same line again only because the
    // first was rolled back, so a rollback that missed something would break it as well.
    const PipedLine x(*host);
    host->KeepPipes();
    int saves = 0;
    host->SetSaver([&] {
        ++saves;
        return S_OK;
    });
    const struct {
        const char* bracket;
        const char16_t* cls;
        const char16_t* attribute;
    } rows[] = {
        {"the call's own", u"PipeSegment", u"Connections"},
        {"the pipe upkeep's", u"Pipe", u"Segments"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bracket);
        const std::string before = StoreState(*host);
        const size_t heard = CarolHeard().size();
        // Set back for each row, because the call that closes the previous round succeeds and may
        // have been saved.
        saves = 0;
        lmtest::BindStubRules(host->Library(), row.cls, row.attribute);
        // Each row moves the refusal to another attribute and so to another moment. Deleting the
        // line changes the segment's Connections at once, while the pipe's Segments changes only
        // when the upkeep removes the emptied segment.
        host->Store().SetKeeper(std::make_shared<RefusingKeeper>(row.cls, row.attribute));
        const CallResult r = host->Run(
            [&] {
                // Queues an event for carol and changes the symbol before the delete, so the
                // checks on delivery and on the store have something that has to be undone.
                const HRESULT hr = Write(u"refused");
                return FAILED(hr) ? hr : host->Store().Handle(x.line)->Delete();
            },
            u"alice", Host::OnFailure::RollBack);
        // Taken off before the empty call at the end of the round. That call must succeed, which
        // shows that the refusal was used up by the call it belonged to.
        host->Store().SetKeeper(nullptr);
        EXPECT_EQ(r.hr, E_INVALIDARG);
        EXPECT_EQ(r.errorDescription, u"refused: " + std::u16string(row.attribute));
        EXPECT_EQ(StoreState(*host), before) << "rolled back, the pipe upkeep's deletes included";
        // The saver is not reached: the refusal has to be found before saving, or changes about to
        // be rolled back would have been written out.
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(r.events.empty());
        EXPECT_EQ(CarolHeard().size(), heard);
        EXPECT_EQ(host->Run([] { return S_OK; }, u"alice", Host::OnFailure::RollBack).hr, S_OK);
    }
}

// A keeper refuses what the outer call changed in a bracket it closed before it made a nested
// call: the refusal is the outer call's, which fails and is rolled back whole; the nested call,
// which changed nothing the keeper watches, succeeds.
TEST_F(RequestTransactionTest, AKeepersRefusalOfTheOuterCallIsNotTakenByACallNestedInIt)
{
    const PipedLine x(*host);
    const std::string before = StoreState(*host);
    lmtest::BindStubRules(host->Library(), u"PipeSegment", u"Connections");
    host->Store().SetKeeper(std::make_shared<RefusingKeeper>(u"PipeSegment", u"Connections"));
    CallResult inner;
    const CallResult outer = host->Run(
        [&] {
            // Opened and closed by hand so that the keeper refuses at EndOperation, before the
            // nested call starts. The refusal is then waiting while another call begins and ends,
            // and must not be handed to that one.
            context->BeginOperation();
            const HRESULT hr = host->Store().Handle(x.line)->Delete();
            context->EndOperation();
            inner = host->Run([] { return S_OK; }, u"alice");
            // The delete itself succeeded, so this is no failure; the E_INVALIDARG of the outer
            // call comes from the waiting refusal.
            return hr;
        },
        u"alice", Host::OnFailure::RollBack);
    host->Store().SetKeeper(nullptr);
    EXPECT_EQ(inner.hr, S_OK);
    EXPECT_EQ(outer.hr, E_INVALIDARG);
    EXPECT_EQ(outer.errorDescription, u"refused: Connections");
    EXPECT_EQ(StoreState(*host), before);
}

namespace {

/// A label template of stream data: a units field per family, fields with ids, states, unit
/// indexes, options (own and per class) and routes.
constexpr char kStreamTemplate[] = R"T(<Template Id="Stream" Kind="Label">
  <DatasheetNode Position="0" Class="Connection" Name="Item"/>
  <DatasheetNode Position="1" Class="Equipment" Name="Equipment"/>
  <Node>
    <NodeRef Position="0"/>
    <UnitsField Family="Temperature"/>
    <UnitsField Family="Pressure"/>
    <Field DataType="String" Attribute="ItemNumber"/>
    <Field Id="12" DataType="Real" Attribute="Temperature" UnitIndex="0" State="0x400" Alignment="2" AttributeId="7"/>
    <Field DataType="Real" Attribute="MassFlow" CaseSlot="-1" QualifierSlot="1"/>
    <Field DataType="String" Attribute="Phase" State="0x200">
      <Option>Liquid</Option><Option>Vapour</Option>
      <Options Class="Pipe"><Option>Full</Option></Options>
    </Field>
    <Field Attribute="NominalSize"><Route Start="1"><Step Name="Nozzles(1)"/></Route></Field>
  </Node>
</Template>)T";

// Destroys the array it is given, so the caller may use the same variable for the next call but
// must not read it or destroy it again.
std::vector<std::u16string> Texts(SAFEARRAY* array)
{
    std::vector<std::u16string> texts;
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(array, 1, &lb);
    SafeArrayGetUBound(array, 1, &ub);
    for (LONG i = lb; i <= ub; ++i) {
        // Declared inside the loop: SafeArrayGetElement hands out a copy of the string, and a new
        // CComBSTR for each pass frees the copy before.
        CComBSTR text;
        SafeArrayGetElement(array, &i, &text);
        texts.emplace_back(text.View());
    }
    SafeArrayDestroy(array);
    return texts;
}

// Builds a host on a folder with the one stream template and opens its first node, whose fields
// the tests read. The folder is written anew for each test and removed after it.
class FieldDefinitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = ScratchPath("host_field_definitions");
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Stream.xml") << kStreamTemplate;
        auto db = objectdb::Database::CreateDefault();
        objectdb::Builder builder(db->GetStore());
        d = builder.SmallDiagram();
        HostOptions options;
        options.templatesFolder = folder.string();
        host = std::make_unique<Host>(std::move(db), options);
        ComPtr<LMQTemplateStore> store;
        host->Context()->GetTemplateStore(&store);
        ASSERT_EQ(store->GetTemplate(CComBSTR(u"Stream"), CComVariant(), &stream), S_OK);
        ASSERT_EQ(stream->GetNode(1, &node), S_OK);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    ComPtr<LMQTemplateField> Field(LONG number)
    {
        ComPtr<LMQTemplateField> field;
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. If
        // the lookup fails, the caller gets a null pointer.
        EXPECT_EQ(node->GetFieldDefinition(number, &field), S_OK);
        return field;
    }

    std::filesystem::path folder;
    objectdb::Builder::Diagram d;
    std::unique_ptr<Host> host;
    ComPtr<LMQTemplate> stream;
    ComPtr<LMQTemplateNode> node;
};

} // namespace

TEST_F(FieldDefinitionTest, DefinitionsByNumberAndByIdGiveWhatTheFieldsRead)
{
    ComPtr<LMQTemplateField> none;
    // The node has five fields numbered from 1, as the two units fields are not counted among
    // them, so 6 is the first number past the end. It answers S_FALSE and leaves the pointer null.
    EXPECT_EQ(node->GetFieldDefinition(6, &none), S_FALSE);
    EXPECT_FALSE(none);
    CComVariant number;
    ComPtr<LMQTemplateField> byId;
    ASSERT_EQ(node->GetFieldDefinitionById(12, &number, &byId), S_OK);
    EXPECT_EQ(number.vt, VT_I4);
    // The id 12 belongs to field number 2. Ids and numbers are separate: asking for id 2 finds
    // nothing, because that field has given up its number as an id.
    EXPECT_EQ(number.lVal, 2);
    EXPECT_EQ(node->GetFieldDefinitionById(2, &number, &none), S_FALSE) << "field 2's id is 12";

    // Shows what a field answers where the template says nothing. The id is then the field's
    // number, the attribute id, unit index and qualifier slot are -1, and state, alignment and
    // case slot are 0. A missing unit index is also told by S_FALSE.
    struct Row {
        LONG number, id, attributeId, state, alignment, unitIndex, caseSlot, qualifierSlot;
        HRESULT unitAnswer;
    } rows[] = {
        {1, 1, -1, 0, 0, -1, 0, -1, S_FALSE},
        {2, 12, 7, 0x400, 2, 0, 0, -1, S_OK},
        {3, 3, -1, 0, 0, -1, -1, 1, S_FALSE},
        {4, 4, -1, 0x200, 0, -1, 0, -1, S_FALSE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number);
        ComPtr<LMQTemplateField> f = Field(r.number);
        LONG id = 0, attributeId = 0, state = 0, alignment = 0, unitIndex = 0, caseSlot = 0, qualifierSlot = 0;
        f->GetId(&id);
        f->GetAttributeId(&attributeId);
        f->GetDefaultState(&state);
        f->GetAlignment(&alignment);
        EXPECT_EQ(f->GetUnitIndex(&unitIndex), r.unitAnswer);
        f->GetCaseSlot(&caseSlot);
        f->GetQualifierSlot(&qualifierSlot);
        // Compared as one list, so a failure shows all seven values of the field side by side.
        EXPECT_EQ((std::vector<LONG>{id, attributeId, state, alignment, unitIndex, caseSlot, qualifierSlot}),
                  (std::vector<LONG>{r.id, r.attributeId, r.state, r.alignment, r.unitIndex, r.caseSlot, r.qualifierSlot}));
    }
}

TEST_F(FieldDefinitionTest, OptionsAreTheFieldsOwnOrThoseOfTheOwnersClass)
{
    ComPtr<LMQTemplateField> phase = Field(4), tag = Field(1);
    VARIANT_BOOL fromRoute = VARIANT_FALSE;
    phase->GetOptionsFromRoute(&fromRoute);
    // Set only for a field that has options by class, as Phase does for Pipe; ItemNumber has no
    // options and answers FALSE.
    EXPECT_EQ(fromRoute, VARIANT_TRUE);
    tag->GetOptionsFromRoute(&fromRoute);
    EXPECT_EQ(fromRoute, VARIANT_FALSE);
    SAFEARRAY* options = nullptr;
    ASSERT_EQ(phase->GetOptions(&options), S_OK);
    EXPECT_EQ(Texts(options), (std::vector<std::u16string>{u"Liquid", u"Vapour"}));
    ComPtr<LMObject> pipe = host->Store().Handle(objectdb::Builder(host->Store()).Create(u"Pipe"));
    ComPtr<LMObject> item = host->Store().Handle(d.item1);
    // The owner's class decides: a pipe gets the list written for Pipe in place of the field's
    // own, not added to it. The item is of a class without a list and falls back to the field's
    // own two.
    ASSERT_EQ(phase->GetOptionsFor(pipe, &options), S_OK);
    EXPECT_EQ(Texts(options), (std::vector<std::u16string>{u"Full"}));
    ASSERT_EQ(phase->GetOptionsFor(item, &options), S_OK);
    EXPECT_EQ(Texts(options), (std::vector<std::u16string>{u"Liquid", u"Vapour"}));
    LONG number = 0;
    EXPECT_EQ(phase->GetOptionNumber(CComBSTR(u"Vapour"), &number), S_OK);
    // Options count from 0, so Liquid is 0 and Vapour 1. An unknown text gives -1 with S_FALSE,
    // which leaves 0 free to mean the first option.
    EXPECT_EQ(number, 1);
    EXPECT_EQ(phase->GetOptionNumber(CComBSTR(u"Solid"), &number), S_FALSE);
    EXPECT_EQ(number, -1);
}

TEST_F(FieldDefinitionTest, AUnitsFieldTakesItsUnitsFromItsFamily)
{
    ComPtr<LMQUnitsField> temperature, none;
    ASSERT_EQ(node->GetUnitsField(0, &temperature), S_OK);
    // Units fields count from 0, unlike the other fields: 0 is Temperature, 1 is Pressure and 2 is
    // past the end.
    EXPECT_EQ(node->GetUnitsField(2, &none), S_FALSE);
    EXPECT_FALSE(none);
    SAFEARRAY* units = nullptr;
    ASSERT_EQ(temperature->GetUnits(&units), S_OK);
    EXPECT_EQ(Texts(units), (std::vector<std::u16string>{u"K", u"degC", u"degF"}));
    // A unit is found whatever its case and comes back in the family's own spelling, DEGF as degF.
    // A unit of another family, like kPa here, or an empty text gives S_FALSE and an empty string.
    struct Row { const char16_t* given; HRESULT hr; const char16_t* shown; } rows[] = {
        {u"DEGF", S_OK, u"degF"}, {u"k", S_OK, u"K"}, {u"kPa", S_FALSE, u""}, {u"", S_FALSE, u""},
    };
    for (const Row& r : rows) {
        CComBSTR shown;
        EXPECT_EQ(temperature->GetDisplayForm(CComBSTR(r.given), &shown), r.hr);
        EXPECT_EQ(shown.View(), r.shown);
    }
    CComBSTR stored, metric, unknownSet, past;
    temperature->GetUnitAt(0, &stored);
    temperature->GetUnitForSet(CComBSTR(u"metric"), &metric);
    // A set that is not known falls back to the family's first unit, K, the same as GetUnitAt(0),
    // whereas the metric set, found despite its small letter, gives degC.
    temperature->GetUnitForSet(CComBSTR(u"Nautical"), &unknownSet);
    // The family has three units at positions 0 to 2, so 3 is the first past the end.
    EXPECT_EQ(temperature->GetUnitAt(3, &past), S_FALSE);
    EXPECT_EQ((std::vector<std::u16string>{std::u16string(stored.View()), std::u16string(metric.View()),
                                           std::u16string(unknownSet.View())}),
              (std::vector<std::u16string>{u"K", u"degC", u"K"}));
}

TEST_F(FieldDefinitionTest, ARouteStartsAtAPositionedNodeAndWalksUnpositionedSteps)
{
    auto route = [](LMQTemplateField* f) {
        SAFEARRAY* nodes = nullptr;
        EXPECT_EQ(f->GetRoute(-1, &nodes), S_OK);
        std::vector<std::pair<LONG, std::u16string>> steps;
        LONG ub = -1;
        SafeArrayGetUBound(nodes, 1, &ub);
        for (LONG i = 0; i <= ub; ++i) {
            ComPtr<IDispatch> element;
            SafeArrayGetElement(nodes, &i, element.ReleaseAndGetAddressOf());
            ComPtr<LMDatasheetNode> n = QueryTo<LMDatasheetNode>(element.Get());
            // A value that is neither a real position nor the -1 of an unpositioned step, so a
            // GetPosition that wrote nothing would show in the comparison.
            LONG position = -9;
            CComBSTR name;
            n->GetPosition(&position);
            n->GetName(&name);
            steps.emplace_back(position, std::u16string(name.View()));
        }
        SafeArrayDestroy(nodes);
        return steps;
    };
    using Steps = std::vector<std::pair<LONG, std::u16string>>;
    EXPECT_EQ(route(Field(2).Get()), (Steps{{0, u"Item"}})) << "no <Route>: the node's first datasheet node";
    // Start="1" picks the datasheet node at position 1, Equipment, as the first node. The step
    // after it has no position of its own and is listed with -1.
    EXPECT_EQ(route(Field(5).Get()), (Steps{{1, u"Equipment"}, {-1, u"Nozzles(1)"}}));
    CComBSTR attribute;
    Field(5)->GetAttributeName(-1, &attribute);
    EXPECT_EQ(attribute.View(), u"NominalSize");
}

TEST_F(FieldDefinitionTest, ANewDefinitionHoldsItsCaseAStoredTextPerFieldAndTheStoredUnits)
{
    ComPtr<LMObject> diagram = host->Store().Handle(d.diagram), definition;
    // Made without an item, unlike the label in the template test above: the case and the stored
    // texts must not depend on one being bound.
    host->Run([&] { return stream->CreateDefinition(diagram, nullptr, 2, &definition); });
    ASSERT_TRUE(definition);
    CComVariant caseValue = ValueOf(definition, u"Cases", -1, 1);
    ASSERT_EQ(caseValue.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(caseValue.lVal, 2);
    std::vector<std::u16string> units;
    // Each case reads the stored texts, its own and the base alike.
    for (LONG caseId : {2, -1, 1}) {
        SCOPED_TRACE(caseId);
        std::vector<std::u16string> fields;
        for (LONG j = 1; j <= 5; ++j) {
            // A value that is not a string becomes "(none)", which keeps a missing value apart
            // from an empty one. The difference matters for the fifth field, which names no data
            // type and is expected to hold an empty text.
            CComVariant text = ValueOf(definition, u"Fields", caseId, j);
            fields.emplace_back(text.vt == VT_BSTR ? TextOf(text.bstrVal) : u"(none)");
        }
        // The stored text carries the field's id and not its number: the second field is written
        // with 12, while the fields without an id of their own show their number.
        EXPECT_EQ(fields, (std::vector<std::u16string>{u"<String FieldId=\"1\"/>", u"<Real FieldId=\"12\"/>",
                                                       u"<Real FieldId=\"3\"/>", u"<String FieldId=\"4\"/>", u""}));
    }
    // One value for each units field, in the order of the template: K for Temperature and Pa for
    // Pressure. K is the unit that GetUnitAt(0) gives for its family.
    for (LONG k = 1; k <= 2; ++k) units.emplace_back(TextOf(ValueOf(definition, u"Units", -1, k).bstrVal));
    EXPECT_EQ(units, (std::vector<std::u16string>{u"K", u"Pa"}));
}
