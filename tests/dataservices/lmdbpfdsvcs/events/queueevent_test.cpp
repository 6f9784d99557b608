// Queueing: coalescing against the queued events, the recipients, the top-level item.
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "events/eventsfixture.h"
#include "stubobject.h"

namespace {

/// One coalescing case. Events are written "<kind> <item> [<document>] [<status>]": kind C, M or
/// X (construct, modify, delete); item S (a symbol), P (a label that is a part of S), T
/// (another symbol) or G (a symbol deleted since); document D (the diagram, the default) or
/// E (another one); status 1 (the default) or 2.
struct CoalescingCase {
    const char* name;
    std::vector<std::string> queued;
    std::string added;
    std::vector<std::string> after;
    bool suppressed = false;
};

const CoalescingCase kCoalescingCases[] = {
    {"a second modify of an item is dropped", {"M S"}, "M S", {"M S"}},
    {"a modify of a part whose item is queued is dropped", {"M S"}, "M P", {"M S"}},
    {"a modify of an item withdraws those of its parts", {"M P", "M T"}, "M S", {"M T", "M S"}},
    {"a delete withdraws the modifies of its very object", {"M S", "M T"}, "X S", {"M T", "X S"}},
    {"and not those of its parts", {"M P", "M T"}, "X S", {"M P", "M T", "X S"}},
    {"another document or status covers nothing", {"M S E", "M S D 2"}, "M S", {"M S E", "M S D 2", "M S"}},
    {"another document or status is not withdrawn", {"M P E", "M P D 2"}, "M S", {"M P E", "M P D 2", "M S"}},
    {"construct and delete events are never dropped against", {"C S", "X S"}, "M S", {"C S", "X S", "M S"}},
    {"nor withdrawn", {"C S", "X P"}, "X S", {"C S", "X P", "X S"}},
    {"a construct drops nothing and is not dropped", {"M S"}, "C S", {"M S", "C S"}},
    {"nobody views the document at status 2 in E", {}, "M S E 2", {}},
    {"a queued modify of a deleted item covers nothing", {"M G"}, "M S", {"M G", "M S"}},
    {"a modify of a deleted item is queued", {"M S"}, "M G", {"M S", "M G"}},
    {"suppression drops a construct", {"M S"}, "C T", {"M S"}, true},
    {"suppression drops a modify", {"M S"}, "M T", {"M S"}, true},
    {"suppression drops a delete and withdraws nothing", {"M S"}, "X S", {"M S"}, true},
};

} // namespace

class QueueEventTest : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        other = Build().Create(u"Diagram");
        Build().Add(schematic, u"Documents", other);
        deleted = Build().CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
        Delete(deleted);
        part = Build().CreateIn(symbols[0], u"LabelSymbols", u"LabelSymbol");
        View(u"alice", 1);
        View(u"alice", 2);
        View(u"alice", 1, other);
        items = {{"S", symbols[0]}, {"P", part}, {"T", symbols[1]}, {"G", deleted}};
    }

    /// Makes the event a case names, and queues it as its maker does: for its document, about
    /// its object (none when the store no longer has it).
    HRESULT Queue(const std::string& text)
    {
        std::istringstream words(text);
        std::string kind, item, word;
        words >> kind >> item;
        LONG document = diagram, status = 1;
        while (words >> word) {
            if (word == "E") document = other;
            if (std::isdigit(static_cast<unsigned char>(word[0]))) status = std::stol(word);
        }
        const LONG id = items.at(item);
        ComPtr<LMQApplicationEventImpl> event;
        if (kind == "C") event = Made<PFDConstructEvent>(id, status, document).Get();
        if (kind == "M") event = Made<PFDModifyEvent>(id, status, document).Get();
        if (kind == "X") event = Made<PFDDeleteEvent>(id, status, document).Get();
        names[event.Get()] = text;
        made.push_back(event);
        ComPtr<LMObject> object = id == deleted ? nullptr : Obj(id);
        return main->QueueEvent(event.Get(), Obj(document), object.Get(), status, false);
    }
    /// The names of the queued events, in queue order.
    std::vector<std::string> QueuedNames()
    {
        std::vector<std::string> queued;
        SAFEARRAY* events = nullptr;
        host->Queue().Snapshot(&events);
        for (LONG i = 0; events && i < static_cast<LONG>(events->rgsabound[0].cElements); ++i) {
            ComPtr<IDispatch> element;
            SafeArrayGetElement(events, &i, element.ReleaseAndGetAddressOf());
            auto event = QueryTo<ILMQApplicationEvent>(element.Get());
            queued.push_back(names.count(event.Get()) ? names[event.Get()] : "?");
        }
        if (events) SafeArrayDestroy(events);
        return queued;
    }

    objectdb::ObjectId other = 0, deleted = 0, part = 0;
    std::map<std::string, LONG> items; ///< the objects a case names, by letter
    std::map<ILMQApplicationEvent*, std::string> names;
    std::vector<ComPtr<LMQApplicationEventImpl>> made;
};

TEST_F(QueueEventTest, CoalescesAgainstTheQueuedModifyEvents)
{
    for (const CoalescingCase& c : kCoalescingCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> queued;
        // Each case is a host call of its own: its end delivers the queue, so the next starts empty.
        host->Run(
            [&] {
                for (const std::string& e : c.queued) EXPECT_EQ(Queue(e), S_OK) << e;
                main->m_suppressEvents = c.suppressed;
                EXPECT_EQ(Queue(c.added), S_OK);
                main->m_suppressEvents = 0;
                queued = QueuedNames();
                return S_OK;
            },
            u"dave");
        EXPECT_EQ(queued, c.after);
    }
}

/// The queue's own changes and the moves of a part between owners, against the plain scan of
/// the whole queue, which the test keeps as the reference: each event queued must drop and
/// withdraw exactly what that scan would, however the queue came to be what it is.
class QueueReferenceTest : public QueueEventTest {
protected:
    void SetUp() override
    {
        QueueEventTest::SetUp();
        objectdb::Builder build = Build();
        const objectdb::ObjectId checked = build.Create(u"Schematic");
        build.SetObject(diagram, u"CheckedSchematic", checked);
        items["Q"] = build.CreateIn(part, u"Leaders", u"Leader"); // a part of a part
        items["A"] = documentSet;                                // owns the diagram
        items["D"] = diagram;                                    // owns the checked frame
        items["K"] = checked;
        items["F"] = schematic; // the current frame: no owner
        items["U"] = build.CreateIn(checked, u"DrawnElements", u"ObjectSymbol"); // top-level on K
        // Gone from the store (it answers no object for their ids) while their records stay: H
        // with its part J, and R, a part of T.
        items["H"] = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
        items["J"] = build.CreateIn(items["H"], u"LabelSymbols", u"LabelSymbol");
        items["R"] = build.CreateIn(symbols[1], u"Leaders", u"Leader");
        host->Store().MarkGone(items["H"]);
        host->Store().MarkGone(items["R"]);
    }

    /// The queued events, in queue order.
    std::vector<ILMQApplicationEvent*> Queued()
    {
        std::vector<ILMQApplicationEvent*> queued;
        SAFEARRAY* events = nullptr;
        host->Queue().Snapshot(&events);
        for (LONG i = 0; events && i < static_cast<LONG>(events->rgsabound[0].cElements); ++i) {
            ComPtr<IDispatch> element;
            SafeArrayGetElement(events, &i, element.ReleaseAndGetAddressOf());
            queued.push_back(QueryTo<ILMQApplicationEvent>(element.Get()).Get()); // the queue holds it
        }
        if (events) SafeArrayDestroy(events);
        return queued;
    }
    std::string Names(const std::vector<ILMQApplicationEvent*>& events)
    {
        std::string text;
        for (ILMQApplicationEvent* e : events) text += "[" + (names.count(e) ? names[e] : "?") + "]";
        return text;
    }

    /// The reference: the queue after the event is queued, as a scan of the whole queue in
    /// order finds it. A modify event is dropped at the first queued modify event of its
    /// document and status about its object or its top-level item, and withdraws those met
    /// before whose top-level item it is; a delete withdraws those of its very object.
    std::vector<ILMQApplicationEvent*> ScannedQueue(const std::vector<ILMQApplicationEvent*>& queue, char kind,
                                                    LONG objectId, LONG document, LONG status)
    {
        std::vector<ILMQApplicationEvent*> after;
        const LONG top = main->TopLevelItemId(objectId);
        bool dropped = false;
        for (size_t i = 0; i < queue.size(); ++i) {
            auto marker = QueryTo<IPFDModifyEvent>(queue[i]);
            const auto* modify = static_cast<const PFDModifyEvent*>(marker.Get());
            bool withdrawn = false;
            if (!dropped && modify && modify->DocumentId == document && modify->Status == status) {
                if (kind == 'M' && (modify->ObjectId == objectId || modify->ObjectId == top))
                    dropped = true;
                else if (kind == 'M')
                    withdrawn = main->TopLevelItemId(modify->ObjectId) == objectId;
                else if (kind == 'X')
                    withdrawn = modify->ObjectId == objectId;
            }
            if (!withdrawn) after.push_back(queue[i]);
        }
        if (!dropped || kind != 'M') after.push_back(nullptr); // the new event, once it is made
        return after;
    }

    /// Queues the event a case names and checks the queue against the reference.
    void QueueAndCompare(const std::string& text)
    {
        const std::vector<ILMQApplicationEvent*> before = Queued();
        std::istringstream words(text);
        std::string kind, item, word;
        words >> kind >> item;
        const LONG document = text.find(" E") != std::string::npos ? other : diagram;
        const LONG id = items.at(item);
        std::vector<ILMQApplicationEvent*> expected = ScannedQueue(before, kind[0], id == deleted ? 0 : id, document, 1);
        ASSERT_EQ(Queue(text), S_OK) << text;
        if (expected.back() == nullptr) expected.back() = made.back().Get();
        const std::vector<ILMQApplicationEvent*> after = Queued();
        EXPECT_EQ(after, expected) << Names(before) << " + " << text << ": " << Names(after) << ", the scan gives "
                                   << Names(expected);
    }

    /// One step: an event queued and checked; P moved to T or taken from its owner ("P>T",
    /// "P>-"); or a change of the queue the service does not make: a savepoint marked and
    /// rolled back to, a queued event withdrawn or an event queued by the host itself, and a
    /// nested host call that queues an event and fails.
    void Step(const std::string& step)
    {
        if (step == "P>T" || step == "P>-") {
            // The events the move itself sends are suppressed: the queue holds the steps' alone.
            main->m_suppressEvents = 1;
            EXPECT_EQ(Obj(part)->Detach(), S_OK);
            if (step == "P>T") Build().Add(symbols[1], u"LabelSymbols", part);
            main->m_suppressEvents = 0;
        } else if (step == "mark") {
            ASSERT_EQ(QueryTo<LMQSavepoints>(host->Context().Get())->MarkSavepoint(&mark), S_OK);
        } else if (step == "rollback") {
            ASSERT_EQ(QueryTo<LMQSavepoints>(host->Context().Get())->RollbackToSavepoint(mark), S_OK);
        } else if (step.starts_with("host withdraws ")) {
            for (ILMQApplicationEvent* e : Queued())
                if (names[e] == step.substr(15)) host->Queue().Remove(e);
        } else if (step.starts_with("host queues ")) {
            ComPtr<CComObject<PFDModifyEvent>> event = Made<PFDModifyEvent>(items.at(step.substr(14)));
            event->Recipients.Insert(CComBSTR(u"alice"));
            names[event.Get()] = step.substr(12);
            made.push_back(event.Get());
            host->Queue().Queue(event.Get());
        } else if (step.starts_with("nested fails: ")) {
            host->Run([&] {
                QueueAndCompare(step.substr(14));
                return E_FAIL;
            });
        } else {
            QueueAndCompare(step);
        }
    }

    /// Runs the steps in one host call; rolled back (the moves and the events with them) when
    /// asked, else delivered.
    void Call(const std::vector<std::string>& steps, bool rollBack)
    {
        host->Run(
            [&] {
                for (const std::string& step : steps) Step(step);
                return rollBack ? E_ABORT : S_OK;
            },
            u"dave", lmhost::Host::OnFailure::RollBack);
    }

    LONG mark = 0;
};

TEST_F(QueueReferenceTest, DropsAndWithdrawsWhatAScanOfTheWholeQueueWould)
{
    // Every sequence of three steps, each sequence in a call rolled back (its moves, and its
    // events with it), so that each starts from the queue a rollback left.
    const std::vector<std::string> steps = {"M S", "M P", "M Q", "M T", "X P", "M P E",
                                            "M G", "M A", "M D", "M K", "M U", "P>T", "P>-"};
    for (const std::string& a : steps)
        for (const std::string& b : steps)
            for (const std::string& c : steps) {
                Call({a, b, c}, true);
                if (HasFailure()) return; // the first sequence that differs tells enough
            }
}

TEST_F(QueueReferenceTest, FollowsTheChangesOfTheQueueItDidNotMake)
{
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> calls; ///< each delivered at its end
    } cases[] = {
        {"delivered events cover nothing", {{"M S", "M P"}, {"M S", "M P"}}},
        {"a withdrawn event covers nothing", {{"M S", "host withdraws M S", "M P", "M S"}}},
        {"a savepoint rolled back drops what came after it",
         {{"M P", "mark", "M S", "M U", "rollback", "M U", "M P", "M S"}}},
        {"and brings back what was withdrawn after it", {{"M Q", "mark", "M S", "rollback", "M Q", "M P"}}},
        {"a failed nested call's events go", {{"M P", "nested fails: M S", "M P", "M S"}}},
        {"events the service did not queue are read too", {{"host queues M S", "M P", "M S", "M T"}}},
        {"a frame's parts are items of their own", {{"M U", "M K", "M D", "M A", "M U", "M S", "M F", "M S"}}},
        {"the cover ends the withdrawals", {{"M T", "M P", "P>T", "M T", "M P"}}},
        {"an item gone from the store still draws its parts", {{"M J", "M H", "M J"}}},
        {"a part gone from the store is its own item", {{"M R", "M T", "M R"}}},
        {"a part moved covers for its new owner (kept: the last)", {{"M P", "P>T", "M T", "M S"}, {"M S", "M P"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& steps : c.calls) Call(steps, false);
    }
}

TEST_F(QueueEventTest, TheTopLevelItemOfAnIdTheStoreDoesNotHaveIsTheIdItself)
{
    const objectdb::ObjectId gone = Build().CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
    host->Store().MarkGone(gone);
    const std::pair<LONG, LONG> cases[] = {
        {symbols[0], symbols[0]}, {part, symbols[0]}, {schematic, schematic}, // no owner: itself
        {0, 0}, {deleted, deleted}, {gone, gone}, {99999, 99999},
    };
    for (auto [id, top] : cases) {
        LONG answer = -1;
        EXPECT_NO_THROW(answer = main->TopLevelItemId(id)) << id;
        EXPECT_EQ(answer, top) << id;
    }
    EXPECT_EQ(main->TopLevelItemIdOf(nullptr), 0);
}

TEST_F(QueueEventTest, AddressesTheClientsViewingTheDocumentAtTheStatus)
{
    objectdb::ObjectId checked = Build().Create(u"Schematic");
    Build().SetObject(diagram, u"CheckedSchematic", checked);
    for (auto [client, status] : {std::pair{u"alice", u"1"}, {u"bob", u"1"}, {u"carol", u"3"}})
        ASSERT_EQ(Request(u"RadAzuDiagram::OpenDiagram", u"Status=\"" + std::u16string(status) + u"\"", client).hr, S_OK);
    auto receivedBy = [&](const lmhost::CallResult& r) {
        std::vector<std::u16string> clients;
        for (const auto& [client, texts] : r.events)
            if (!texts.empty()) clients.push_back(client);
        return clients;
    };
    auto modify = [&] {
        return host->Run([&] { return main->QueueEvent(Made<PFDModifyEvent>(symbols[1]).Get(), Obj(diagram), Obj(symbols[1]), 1, false); },
                         u"dave");
    };

    lmhost::CallResult r = modify();
    ASSERT_EQ(r.hr, S_OK);
    // alice's own rows from OpenDiagram and from the fixture are one recipient.
    EXPECT_EQ(receivedBy(r), (std::vector<std::u16string>{u"alice", u"bob"}));
    EXPECT_EQ(r.events[u"alice"], r.events[u"bob"]);
    ParsedXml xml(r.events[u"alice"].at(0));
    EXPECT_EQ(xml.Attr(u"/ModifyDoc", u"RequestorClientId"), u"dave");

    ASSERT_EQ(Request(u"RadAzuDiagram::Close", u"Status=\"1\"", u"bob").hr, S_OK);
    EXPECT_EQ(receivedBy(modify()), std::vector<std::u16string>{u"alice"});
}

TEST_F(QueueEventTest, LeavesOutTheRequesterOnlyWhenAskedAndByItsExactId)
{
    View(u"Alice", 2); // beside alice, whose id differs only in case
    const struct {
        const char16_t* requester;
        bool exclude;
        bool otherDocument; ///< alice alone views it
        LONG recipients;
    } cases[] = {{u"dave", false, false, 1}, {u"alice", true, false, 1}, {u"alice", false, true, 1}, {u"alice", true, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.requester, c.requester + 5) + (c.exclude ? " excluded" : "") + (c.otherDocument ? " E" : ""));
        const LONG status = c.otherDocument ? 1 : 2;
        const objectdb::ObjectId document = c.otherDocument ? other : diagram;
        ComPtr<CComObject<PFDModifyEvent>> event = Made<PFDModifyEvent>(symbols[1], status, document);
        size_t queued = 0;
        host->Run(
            [&] {
                EXPECT_EQ(main->QueueEvent(event.Get(), Obj(document), Obj(symbols[1]), status, c.exclude), S_OK);
                queued = host->Queue().Size();
                return S_OK;
            },
            c.requester);
        LONG count = -1;
        event->GetRecipientCount(&count);
        EXPECT_EQ(count, c.recipients);
        EXPECT_EQ(queued, c.recipients ? 1u : 0u);
    }
}

namespace {

class TestClient : public ComObjectRoot<DispatchStub<LMQClient>> {
public:
    HRESULT GetClientId(BSTR* id) override { return CComBSTR(u"bob").CopyTo(id); }
    HRESULT HasPrivilege(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetDiscipline(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetCurrentProject(LMQProject**) override { return E_NOTIMPL; }
};

/// A document whose users array is the one a test gives.
class UsersDocument : public StubObject {
public:
    HRESULT GetId(LONG* id) override
    {
        *id = 77;
        return S_OK;
    }
    HRESULT GetUsers(SAFEARRAY** users) override
    {
        *users = std::exchange(next, nullptr);
        return S_OK;
    }
    SAFEARRAY* next = nullptr;
};

} // namespace

TEST_F(QueueEventTest, SkipsUsersRowsItCannotReadAndRefusesAnArrayOfOtherDimensions)
{
    auto document = MakeComObject<UsersDocument>();
    // Rows: a client given as text, a status that is no number, and bob with a status held by reference.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
    document->next = SafeArrayCreate(VT_VARIANT, 2, bounds);
    CComVariant one(u"1"), byReference;
    byReference.vt = VT_BYREF | VT_VARIANT;
    byReference.pvarVal = &one;
    auto client = MakeComObject<TestClient>();
    std::pair<CComVariant, CComVariant> rows[] = {{CComVariant(u"carol"), one},
                                                        {CComVariant(static_cast<IDispatch*>(client.Get())), CComVariant(u"x")},
                                                        {CComVariant(static_cast<IDispatch*>(client.Get())), byReference}};
    for (LONG j = 0; j < 3; ++j) {
        LONG at[2] = {0, j};
        SafeArrayPutElement(document->next, at, &rows[j].first);
        at[0] = 1;
        SafeArrayPutElement(document->next, at, &rows[j].second);
    }
    ComPtr<CComObject<PFDModifyEvent>> event = Made<PFDModifyEvent>(symbols[1], 1, 77);
    HRESULT hr = E_UNEXPECTED;
    host->Run([&] { return hr = main->QueueEvent(event.Get(), document.Get(), Obj(symbols[1]), 1, false); }, u"dave");
    EXPECT_EQ(hr, S_OK);
    LONG recipients = 0;
    event->GetRecipientCount(&recipients);
    EXPECT_EQ(recipients, 1);
    CComBSTR first;
    EXPECT_EQ(event->GetRecipient(1, &first), S_OK);
    EXPECT_EQ(first, u"bob");

    document->next = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    std::u16string description;
    host->Run([&] {
        hr = main->QueueEvent(event.Get(), document.Get(), Obj(symbols[1]), 1, false);
        description = TakeThreadDescription();
        return S_OK;
    });
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(FirstDesc(description), u"Safe array is not a 2-Dimensional vector");
    EXPECT_EQ(main->QueueEvent(nullptr, document.Get(), nullptr, 1, false), E_POINTER);
}
