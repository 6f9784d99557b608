/*
 * Drives the connection and mapping services through their COM interfaces, as a client would, on
 * the builder's small diagram. The fixture installs the services in a host and keeps the log that
 * Install returns. A test gets a service or a connection class, makes its calls, mostly inside
 * host->Run, and then checks two things: the object model, read back through attributes, and the
 * log, which records the calls with their arguments. The log also takes failures to inject. Each
 * test gets a fixture of its own, so log positions count from that test's first call.
 */
#include <gtest/gtest.h>

#include "objectdb/builder.h"
#include "topologyimpl/topology.h"
#include "win/winutf.h"

using namespace lmhost;

namespace {

// Reads an attribute in two steps, first the attribute object and then its value. Null input, a
// failed step and a value that is no object all give null, so calls can be nested, as in the Item
// of an EndLink. A null answer therefore does not tell which step came to nothing.
ComPtr<LMObject> ObjectAt(LMObject* object, const char16_t* name, LONG qualifier = -1)
{
    CComVariant held, value;
    if (!object || FAILED(object->GetAttribute(CComBSTR(name), CComVariant(qualifier), &held))) return nullptr;
    ComPtr<LMAttribute> a = QueryTo<LMAttribute>(held.punkVal);
    if (!a || FAILED(a->GetValue(CComVariant(), CComVariant(), &value))) return nullptr;
    // The type is checked before the pointer is read, since a VARIANT is a union. An IDispatch
    // pointer can be read through punkVal because IDispatch derives from IUnknown.
    return value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN ? QueryTo<LMObject>(value.punkVal) : nullptr;
}

// An attribute that cannot be had reads as empty text, the same as one without a value. The object
// itself must not be null.
std::u16string TextAt(LMObject* object, const char16_t* name, LONG qualifier)
{
    CComVariant held;
    object->GetAttribute(CComBSTR(name), CComVariant(qualifier), &held);
    ComPtr<LMAttribute> a = QueryTo<LMAttribute>(held.punkVal);
    CComBSTR text;
    if (a) a->GetText(CComVariant(), &text);
    return std::u16string(text.View());
}

// Null gives 0, so two missing objects compare as equal; tests that need an object assert it
// before comparing ids.
LONG Id(LMObject* object)
{
    LONG id = 0;
    if (object) object->GetId(&id);
    return id;
}

/// The ids of the objects a list holds, holes left out.
std::vector<LONG> IdsAt(LMObject* object, const char16_t* name)
{
    CComVariant held;
    object->GetAttribute(CComBSTR(name), CComVariant(), &held);
    ComPtr<LMAttribute> a = QueryTo<LMAttribute>(held.punkVal);
    LONG count = 0;
    if (a) a->GetValueCount(&count);
    std::vector<LONG> ids;
    // Values count from 1. Without an attribute the count stays 0 and the loop, which uses the
    // pointer unchecked, is not entered.
    for (LONG i = 1; i <= count; ++i) {
        CComVariant v;
        a->GetValue(CComVariant(i), CComVariant(), &v);
        if (v.vt == VT_DISPATCH && v.pdispVal) ids.push_back(Id(QueryTo<LMObject>(v.pdispVal)));
    }
    return ids;
}

class TopologyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto db = objectdb::Database::CreateDefault();
        objectdb::Builder builder(db->GetStore());
        d = builder.SmallDiagram();
        // Made while the test still holds the database; the next line hands that over to the host,
        // and from then on the tests reach the store through host->Store().
        unitOperation = builder.Create(u"UOMixer");
        host = std::make_unique<Host>(std::move(db), HostOptions{});
        log = topology::Install(*host);
        connection = host->Store().Handle(d.connection);
        connector = host->Store().Handle(d.connector);
        item = host->Store().Handle(d.item1);
    }

    /// The connection's "Connection" named object.
    ComPtr<LMConnectionClass> Bound()
    {
        // The class obtained from a connection is bound to it. The one from the class library has
        // the same interface but no connection, and has to find it through the connector passed in
        // the call.
        ComPtr<IDispatch> named;
        EXPECT_EQ(connection->GetNamedObject(CComBSTR(u"Connection"), &named), S_OK);
        return QueryTo<LMConnectionClass>(named.Get());
    }

    objectdb::Builder::Diagram d{};
    objectdb::ObjectId unitOperation = 0;
    // Members are destroyed in reverse order, so the log and the object handles below are released
    // before the host. Keep the host declared ahead of them.
    std::unique_ptr<Host> host;
    std::shared_ptr<topology::TopologyLog> log;
    ComPtr<LMObject> connection, connector, item;
};

} // namespace

TEST_F(TopologyTest, UpdateConnectionGivesTheConnectionItsTwoLinks)
{
    ComPtr<IUnknown> service;
    ASSERT_EQ(host->Context()->GetService(CComBSTR(u"TopologyServices"), &service), S_OK);
    ComPtr<LMTopologyServices> topology = QueryTo<LMTopologyServices>(service.Get());
    ASSERT_TRUE(topology);
    host->Run([&] { return topology->UpdateConnection(connection); });
    ComPtr<LMObject> start = ObjectAt(connection, u"StartLink"), end = ObjectAt(connection, u"EndLink");
    ASSERT_TRUE(start);
    ASSERT_TRUE(end);
    EXPECT_NE(Id(start), Id(end));
    // The same call again, with the first start link's id still at hand: a link made anew would
    // have another id.
    host->Run([&] { return topology->UpdateConnection(connection); });
    EXPECT_EQ(Id(ObjectAt(connection, u"StartLink")), Id(start)) << "an existing link is kept";
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_EQ(log->calls[0].operation, u"UpdateConnection");
    EXPECT_EQ(log->calls[0].connection, d.connection);
}

TEST_F(TopologyTest, APipingConnectionDrawnAnewIsGivenASegmentOfANewPipeOnce)
{
    ComPtr<IUnknown> service;
    ASSERT_EQ(host->Context()->GetService(CComBSTR(u"TopologyServices"), &service), S_OK);
    ComPtr<LMTopologyServices> topology = QueryTo<LMTopologyServices>(service.Get());
    ComPtr<IDispatch> named;
    ComPtr<LMQClassLibrary> library;
    // The library's class is bound to no connection, so the row that uses it names its connection
    // through the connector alone.
    host->Context()->GetClassLibrary(&library);
    ASSERT_EQ(library->GetNamedObject(CComBSTR(u"Connection"), &named), S_OK);
    ComPtr<LMConnectionClass> unbound = QueryTo<LMConnectionClass>(named.Get());
    objectdb::Builder build(host->Store());
    // Makes a connection that already has both link objects but no segment. Its row shows that the
    // links by themselves keep a pipe from being made.
    auto withLinks = [&](const char16_t* cls) {
        const objectdb::ObjectId made = build.Create(cls);
        build.CreateIn(made, u"StartLink", u"ConnectionLink");
        build.CreateIn(made, u"EndLink", u"ConnectionLink");
        return made;
    };
    const objectdb::ObjectId kept = build.Create(u"BasicPipeSegment");
    const objectdb::ObjectId onSegment = build.Create(u"BasicPPIDConnection");
    build.SetObject(onSegment, u"PipeSegments", kept);
    const struct {
        const char* label;
        objectdb::ObjectId connection;
        bool byLink;                ///< told through its connector's start link, else UpdateConnection
        objectdb::ObjectId segment; ///< the segment it lies on afterwards when not piped anew
        bool piped;
    } rows[] = {
        {"drawn anew, its start linked", d.connection, true, 0, true},
        {"drawn anew without ends", build.Create(u"BasicPPIDConnection"), false, 0, true},
        {"on a segment already", onSegment, false, kept, false},
        {"holding its links, as a copy does", withLinks(u"BasicPPIDConnection"), false, 0, false},
        {"a flow diagram's connection", build.Create(u"MaterialPfdConnection"), false, 0, false},
    };
    // Counts the pipes in the whole store. Earlier rows leave theirs behind, so each row compares
    // with its own count from before the calls.
    const auto pipes = [&] { return host->Store().Instances(*host->Store().Library().FindClass(u"Pipe")).size(); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ComPtr<LMObject> connection = host->Store().Handle(row.connection);
        CComVariant line(static_cast<IDispatch*>(connector.Get())), none; // d.connection's connector
        const size_t before = pipes();
        // Each connection is told twice. The first call may make the segment and pipe; the second
        // has to find them, so the count rises by 1 and not by 2.
        for (int call = 0; call < 2; ++call)
            ASSERT_EQ(host->Run([&] {
                          return row.byLink ? unbound->UpdateStartLink(item, CComBSTR(u""), VARIANT_FALSE, none, line)
                                            : topology->UpdateConnection(connection);
                      }).hr,
                      S_OK);
        EXPECT_EQ(pipes(), before + (row.piped ? 1 : 0)) << "one pipe, however often the connection is told";
        ComPtr<LMObject> segment = ObjectAt(connection, u"PipeSegments");
        if (!row.piped) {
            // Where no segment is expected both sides are 0, as Id answers 0 for null. The
            // connection that had a segment must still have that very one.
            EXPECT_EQ(Id(segment), row.segment);
            continue;
        }
        ASSERT_TRUE(segment);
        // The pipe is reached from the segment, and the lists below are read the other way, so
        // both directions of each relation are checked. The exact lists also rule out a second
        // segment or a doubled connection.
        ComPtr<LMObject> pipe = ObjectAt(segment, u"PipeReference");
        ASSERT_TRUE(pipe);
        EXPECT_EQ(IdsAt(pipe, u"Segments"), std::vector<LONG>{Id(segment)});
        EXPECT_EQ(IdsAt(segment, u"Connections"), std::vector<LONG>{row.connection});
    }
}

TEST_F(TopologyTest, BoundConnectionClassSetsAndClearsTheLinkItem)
{
    ComPtr<LMConnectionClass> cc = Bound();
    ASSERT_TRUE(cc);
    // Despite its name, frame holds the connector, which is the object the log reports at the end
    // of the test. The empty variant none fills the argument this test does not use.
    CComVariant frame(static_cast<IDispatch*>(connector.Get())), none;
    EXPECT_EQ(host->Run([&] { return cc->UpdateStartLink(item, CComBSTR(u"N1"), VARIANT_FALSE, none, frame); }).hr, S_OK);
    ComPtr<LMObject> link = ObjectAt(connection, u"StartLink");
    ASSERT_TRUE(link);
    EXPECT_EQ(Id(ObjectAt(link, u"Item")), d.item1);
    EXPECT_EQ(TextAt(link, u"ConnectionPosition", 3), u"N1") << "read in any case";

    // Without an item the link object stays and only its Item is emptied, which is why the link
    // fetched after the first call can be asked again.
    EXPECT_EQ(host->Run([&] { return cc->UpdateStartLink(nullptr, CComBSTR(u""), VARIANT_TRUE, none, frame); }).hr, S_OK);
    EXPECT_FALSE(ObjectAt(link, u"Item"));
    EXPECT_FALSE(ObjectAt(connection, u"EndLink")) << "the other end is untouched";
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_EQ(log->calls[1].operation, u"UpdateStartLink");
    EXPECT_TRUE(log->calls[1].isSubflowsheet);
    EXPECT_EQ(log->calls[1].connector, d.connector);
}

TEST_F(TopologyTest, UnboundConnectionClassTakesTheConnectionFromTheConnector)
{
    ComPtr<IDispatch> named;
    ASSERT_EQ(host->Context().Get() ? S_OK : E_FAIL, S_OK);
    ComPtr<LMQClassLibrary> library;
    host->Context()->GetClassLibrary(&library);
    ASSERT_EQ(library->GetNamedObject(CComBSTR(u"Connection"), &named), S_OK);
    ComPtr<LMConnectionClass> cc = QueryTo<LMConnectionClass>(named.Get());
    ASSERT_TRUE(cc);
    // The connector is the only thing in this call that leads to the connection, and the log must
    // name d.connection all the same. The last line of the test repeats the call with an empty
    // variant in its place and expects a failure.
    CComVariant frame(static_cast<IDispatch*>(connector.Get())), none;
    EXPECT_EQ(host->Run([&] { return cc->UpdateEndLink(item, CComBSTR(u"N2"), VARIANT_FALSE, none, frame); }).hr, S_OK);
    EXPECT_EQ(Id(ObjectAt(ObjectAt(connection, u"EndLink"), u"Item")), d.item1);
    EXPECT_EQ(log->calls.back().connection, d.connection);
    EXPECT_TRUE(FAILED(cc->UpdateEndLink(item, CComBSTR(u""), VARIANT_FALSE, none, none))) << "no connector: no connection";
}

TEST_F(TopologyTest, UnitOperationOnAPlainConnectionIsRefused)
{
    ComPtr<LMConnectionClass> cc = Bound();
    ComPtr<LMObject> uo = host->Store().Handle(unitOperation);
    CComVariant frame(static_cast<IDispatch*>(connector.Get())), none;
    CallResult r = host->Run([&] { return cc->UpdateStartLink(uo, CComBSTR(u""), VARIANT_FALSE, none, frame); });
    // The refusal has to carry an error text as well as the code, and must leave no start link
    // behind, not even one without an item.
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_FALSE(r.errorDescription.empty());
    EXPECT_FALSE(ObjectAt(connection, u"StartLink")) << "nothing changed";
}

TEST_F(TopologyTest, SplitCallsAreRecordedAndFailuresInjectable)
{
    ComPtr<IUnknown> service;
    host->Context()->GetService(CComBSTR(u"TopologyServices"), &service);
    ComPtr<LMTopologyServices> topology = QueryTo<LMTopologyServices>(service.Get());
    // Failures are keyed by the operation's name and used up by the next call of it, so the second
    // PrepareSplit succeeds.
    log->failNext[u"PrepareSplit"] = E_ACCESSDENIED;
    EXPECT_EQ(topology->PrepareSplit(), E_ACCESSDENIED);
    EXPECT_EQ(topology->PrepareSplit(), S_OK) << "an injected failure happens once";
    EXPECT_EQ(topology->NotifySplit(connection, item), S_OK);
    // The failed call is recorded too: entries 0 and 1 are the two PrepareSplit calls and entry 2
    // is NotifySplit.
    ASSERT_EQ(log->calls.size(), 3u);
    EXPECT_EQ(log->calls[2].connection, d.connection);
    EXPECT_EQ(log->calls[2].item, d.item1);
}

TEST_F(TopologyTest, MappingServiceIsUsableWithoutAQueryAndCopiesSharedValues)
{
    ComPtr<IUnknown> service;
    ASSERT_EQ(host->Context()->GetService(CComBSTR(u"MappingServices"), &service), S_OK);
    // The pointer is used as the mapping interface without QueryInterface, so the service must
    // hand out that very interface. It takes no reference of its own, and service has to outlive
    // it.
    auto* mapping = reinterpret_cast<LMMappingServices*>(service.Get()); // as the service uses it
    ComPtr<LMObjectList> targets;
    host->Context()->GetObjectList(&targets);
    ComPtr<LMObject> target = host->Store().Handle(d.item2);
    targets->Add(target);
    ComPtr<IDispatch> named;
    CComBSTR answer;
    EXPECT_EQ(host->Run([&] {
                  return mapping->Map(item, nullptr, nullptr, CComBSTR(u"ObjectMapping"), CComBSTR(u"Block"),
                                      CComBSTR(u"Uo Equipment Transfer"), targets, &answer);
              }).hr,
              S_OK);
    EXPECT_FALSE(answer.IsNull());
    ASSERT_EQ(log->calls.size(), 1u);
    EXPECT_EQ(log->calls[0].operation, u"Map");
    EXPECT_EQ(log->calls[0].item, d.item1);
    // For Map the log entry holds the source as item and the target as connection, here item 1 and
    // item 2.
    EXPECT_EQ(log->calls[0].connection, d.item2);
    EXPECT_EQ(log->calls[0].definition, u"Block");
}

TEST_F(TopologyTest, TheItemsConnectionLinksFollowTheLinksItem)
{
    ComPtr<LMConnectionClass> cc = Bound();
    ComPtr<LMObject> other = host->Store().Handle(d.item2);
    CComVariant frame(static_cast<IDispatch*>(connector.Get())), none;
    auto update = [&](LMObject* to) { return host->Run([&] { return cc->UpdateStartLink(to, CComBSTR(u""), VARIANT_FALSE, none, frame); }).hr; };
    ASSERT_EQ(update(item), S_OK);
    const LONG link = Id(ObjectAt(connection, u"StartLink"));
    // The rows run in order on one link, each starting where the last one ended. Item 1 is set
    // again and must still list the link once; then the link moves to item 2 and leaves item 1
    // empty; then no item at all empties both lists.
    struct Row { LMObject* to; std::vector<LONG> first, second; } rows[] = {
        {item, {link}, {}}, {other, {}, {link}}, {nullptr, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Id(r.to));
        ASSERT_EQ(update(r.to), S_OK);
        EXPECT_EQ(IdsAt(item, u"ConnectionLinks"), r.first);
        EXPECT_EQ(IdsAt(other, u"ConnectionLinks"), r.second);
    }
}

TEST_F(TopologyTest, AnEndAtASheetConnectorPutsItOnTheConnectionAndMeetsNoItem)
{
    ComPtr<LMConnectionClass> cc = Bound();
    objectdb::Builder builder(host->Store());
    ComPtr<LMObject> sheet = host->Store().Handle(builder.Create(u"SheetConnector"));
    // The connector's end stands on the sheet connector's drawing: the sheet connector is on the
    // connection by that, whatever the call says.
    const objectdb::ObjectId drawing = builder.CreateIn(d.schematic, u"DrawnElements", u"DrawingConnector");
    builder.SetObject(drawing, u"Represents", Id(sheet));
    builder.SetObject(d.end, u"DrawingConnector", drawing);
    CComVariant frame(static_cast<IDispatch*>(connector.Get())), none;
    // Puts an item on the end first, so that the next call has something to release. Without it
    // the empty Item below would prove nothing.
    ASSERT_EQ(host->Run([&] { return cc->UpdateEndLink(item, CComBSTR(u""), VARIANT_FALSE, none, frame); }).hr, S_OK);
    ASSERT_EQ(host->Run([&] { return cc->UpdateEndLink(sheet, CComBSTR(u""), VARIANT_FALSE, none, frame); }).hr, S_OK);
    EXPECT_EQ(Id(ObjectAt(sheet, u"Connection")), d.connection);
    // The connection lists the sheet connector once, although both the drawing and the call name
    // it.
    EXPECT_EQ(IdsAt(connection, u"SheetConnectors"), std::vector<LONG>{Id(sheet)});
    EXPECT_FALSE(ObjectAt(ObjectAt(connection, u"EndLink"), u"Item")) << "the item the end met lets go";
    EXPECT_TRUE(IdsAt(item, u"ConnectionLinks").empty());
    EXPECT_EQ(log->calls.back().item, Id(sheet)) << "the call is recorded as made";
}

TEST_F(TopologyTest, MappingCopiesSharedValuesAndLeavesTheTargetsIdentity)
{
    ComPtr<IUnknown> service;
    ASSERT_EQ(host->Context()->GetService(CComBSTR(u"MappingServices"), &service), S_OK);
    auto* mapping = reinterpret_cast<LMMappingServices*>(service.Get());
    objectdb::Builder build(host->Store());
    // The source has a client id and an item number, while the target gets only a client id of its
    // own. An overwritten V-1 or a filled ItemNumber would each show that identity was copied.
    build.SetText(unitOperation, u"ClientId", u"UO-1").SetText(unitOperation, u"ItemNumber", u"M-100");
    build.SetText(unitOperation, u"DefaultSymbol", u"Mixer.sym").SetText(unitOperation, u"ParentAttribute", u"Unit");
    // Two values, so that a mapping that copies only the first is caught when the target's second
    // value is read.
    build.Set(unitOperation, u"MappingReferences", CComVariant(u"a"), 1).Set(unitOperation, u"MappingReferences", CComVariant(u"b"), 2);
    build.SetText(d.item2, u"ClientId", u"V-1");
    ComPtr<LMObject> source = host->Store().Handle(unitOperation), target = host->Store().Handle(d.item2);
    ComPtr<LMObjectList> targets;
    host->Context()->GetObjectList(&targets);
    targets->Add(target);
    CComBSTR answer;
    ASSERT_EQ(host->Run([&] {
                  return mapping->Map(source, nullptr, nullptr, CComBSTR(u"ObjectMapping"), CComBSTR(u"Block"),
                                      CComBSTR(u"Uo Equipment Transfer"), targets, &answer);
              }).hr,
              S_OK);
    struct Row { const char16_t* attribute; const char16_t* expected; } rows[] = {
        {u"DefaultSymbol", u"Mixer.sym"}, {u"ParentAttribute", u"Unit"}, // shared values are copied
        {u"ClientId", u"V-1"}, {u"ItemNumber", u""},                     // identity is not
    };
    for (const Row& r : rows) EXPECT_EQ(TextAt(target, r.attribute, -1), r.expected) << ToUtf8(r.attribute);
    CComVariant held, second;
    target->GetAttribute(CComBSTR(u"MappingReferences"), CComVariant(), &held);
    QueryTo<LMAttribute>(held.punkVal)->GetValue(CComVariant(2), CComVariant(), &second);
    // Stops the test if the second value is no string, because bstrVal may be read only from a
    // variant of that type.
    ASSERT_EQ(second.vt, VT_BSTR);
    EXPECT_EQ(TextOf(second.bstrVal), u"b") << "every value of a list";
}
