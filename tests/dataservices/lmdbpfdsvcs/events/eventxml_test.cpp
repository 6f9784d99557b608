// The "ModifyDoc" texts of the three event kinds, parsed, and what serialising writes.
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "events/eventsfixture.h"

// XmlCase takes the fixture by reference and the fixture derives from an interface parameterised
// with XmlCase, so one must be declared ahead. It stands outside the unnamed namespace, as the
// definition does; declared inside, it would be a different class.
class EventXmlTest;

namespace {

/// One event and what its text must hold. XPaths may name "{symbol}" and "{diagram}".
struct XmlCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char* name;
    // Runs in the test body, after SetUp, so it may also change the database before it returns the
    // event.
    std::function<ComPtr<ILMQApplicationEvent>(EventXmlTest&)> make;
    std::vector<std::pair<std::u16string, size_t>> counts; ///< XPath: elements it selects; none: no text
    const char16_t* dirty;                                 ///< the diagram's Dirty afterwards
    bool useObjects;                                       ///< whether "UseObjects" was written
};

} // namespace

// The using declarations make protected members public: the makers are lambdas outside the class
// and could not reach them otherwise.
class EventXmlTest : public EventsTest, public ::testing::WithParamInterface<XmlCase> {
public:
    // What the table's makers use.
    using EventsTest::Build;
    using EventsTest::Delete;
    using EventsTest::Made;
    using EventsTest::diagram;
    using EventsTest::host;
    using EventsTest::labels;
    using EventsTest::schematic;
    using EventsTest::symbols;

    void SetUp() override
    {
        EventsTest::SetUp();
        // What dave's imports reuse: a frame's event lists them, serialised for dave.
        main->m_reusedObjects[u"dave"].ids.Insert(9);
        // Inserted after 9, yet the UseExisting row expects 7 as its first Object, so that row
        // also checks the ordering.
        main->m_reusedObjects[u"dave"].ids.Insert(7);
    }
    // The table is built before any fixture exists, so its XPaths cannot contain ids. If
    // symbols[1] were 12, "[@ServerReference='{symbol}']" would become "[@ServerReference='12']".
    // The inner loop ends because the digits put in never contain a token.
    std::u16string Resolve(std::u16string xpath)
    {
        for (auto [token, id] : {std::pair<std::u16string, LONG>{u"{symbol}", symbols[1]}, {u"{diagram}", diagram}})
            for (size_t at; (at = xpath.find(token)) != std::u16string::npos;)
                xpath.replace(at, token.size(), ToU16(id));
        return xpath;
    }
    /// Gives the diagram an issued frame beside its current one.
    void Issue()
    {
        objectdb::ObjectId issued = Build().Create(u"Schematic");
        Build().SetObject(diagram, u"IssuedSchematic", issued);
    }
};

TEST_P(EventXmlTest, WritesTheChangeForTheDocument)
{
    const XmlCase& c = GetParam();
    // Must come before Serialize and the checks, since several makers change or remove the object
    // the event is about.
    ComPtr<ILMQApplicationEvent> event = c.make(*this);
    Serialized s = Serialize(event.Get());
    EXPECT_EQ(s.hr, S_OK);
    EXPECT_TRUE(s.reported.empty());
    // Dirty does not follow from whether a text was sent: the hidden label gives no text and still
    // marks the diagram, while a deleted or gone element leaves it unset.
    EXPECT_EQ(Dirty(), c.dirty);
    // Kept for the client the event was serialised for (the requestor): its working state.
    host->Database().GetStore().SetCurrentClient(u"dave");
    // The entry is looked up for the store's current client, so dave is set just before this and
    // the empty client put back right after.
    EXPECT_EQ(BagEntry(diagram, u"UseObjects") != u"<none>", c.useObjects);
    host->Database().GetStore().SetCurrentClient(u"");
    // An assertion, because the checks that follow parse the text and would mean nothing if its
    // presence were wrong.
    ASSERT_EQ(s.hasText, !c.counts.empty());
    if (!s.hasText) return;
    ParsedXml xml(s.text);
    ASSERT_TRUE(xml.Loaded()) << std::string(s.text.begin(), s.text.end());
    auto root = xml.Select(u"/ModifyDoc");
    ASSERT_EQ(root.size(), 1u);
    // The whole list is compared, so an attribute added to the root fails here too.
    EXPECT_EQ(ParsedXml::AttrNames(root[0]), (std::vector<std::u16string>{u"RequestorClientId", u"DocumentId", u"Status"}));
    EXPECT_EQ(ParsedXml::AttrOf(root[0], u"RequestorClientId"), u"dave");
    EXPECT_EQ(ParsedXml::AttrOf(root[0], u"DocumentId"), ToU16(diagram));
    // One action even where it holds two Document elements, as for a diagram with an issued frame.
    EXPECT_EQ(xml.Select(u"/ModifyDoc/*").size(), 1u); // one action
    for (const auto& [xpath, count] : c.counts)
        EXPECT_EQ(xml.Select(Resolve(xpath)).size(), count) << std::string(xpath.begin(), xpath.end());
}

INSTANTIATE_TEST_SUITE_P(
    Events, EventXmlTest,
    ::testing::Values(
        XmlCase{"ConstructOfASymbol",
                [](EventXmlTest& t) { return ComPtr<ILMQApplicationEvent>(t.Made<PFDConstructEvent>(t.symbols[1])); },
                {{u"/ModifyDoc[@Status='1']/Construct/AnnotationElement[@ServerReference='{symbol}']", 1}},
                u"1",
                false},
        XmlCase{"ModifyOfADrawnItem",
                [](EventXmlTest& t) { return ComPtr<ILMQApplicationEvent>(t.Made<PFDModifyEvent>(t.symbols[1])); },
                {{u"/ModifyDoc/Modify/AnnotationElement[@ServerReference='{symbol}']", 1}},
                u"1",
                false},
        XmlCase{"PlainModifyOfASchematic",
                [](EventXmlTest& t) { return ComPtr<ILMQApplicationEvent>(t.Made<PFDModifyEvent>(t.schematic)); },
                {{u"/ModifyDoc/Modify/Document[@ServerReference='{diagram}'][@Status='1']", 1},
                 {u"/ModifyDoc/Modify/Document[@Incremental]", 0}},
                u"1",
                true},
        XmlCase{"IncrementalModifyOfASchematic",
                [](EventXmlTest& t) {
                    // The concrete type is kept until UpdateKind is set, and the event is
                    // converted to the interface on return. Kind 1 leaves the action a Modify and
                    // adds Incremental='1' to its Document.
                    auto event = t.Made<PFDModifyEvent>(t.schematic);
                    event->UpdateKind = 1;
                    return ComPtr<ILMQApplicationEvent>(event);
                },
                {{u"/ModifyDoc/Modify/Document[@Status='1'][@Incremental='1']", 1}},
                u"1",
                true},
        XmlCase{"UseExistingModifyOfASchematic",
                [](EventXmlTest& t) {
                    auto event = t.Made<PFDModifyEvent>(t.schematic);
                    // Kind 2 replaces the Modify with a UseExisting action that lists dave's two
                    // ids. Unlike the other modifies of the frame, it writes no "UseObjects".
                    event->UpdateKind = 2;
                    return ComPtr<ILMQApplicationEvent>(event);
                },
                {{u"/ModifyDoc/UseExisting/Object", 2},
                 {u"/ModifyDoc/UseExisting/Object[1][@OID='7']", 1},
                 {u"/ModifyDoc/UseExisting/Object[2][@OID='9']", 1}},
                u"1",
                false},
        XmlCase{"ModifyOfADiagramWithAnIssuedFrame",
                [](EventXmlTest& t) {
                    // With an issued frame the single event yields two Documents: the first at
                    // status 1, the second at status 4, although the event's own status is 1.
                    t.Issue();
                    return ComPtr<ILMQApplicationEvent>(t.Made<PFDModifyEvent>(t.schematic));
                },
                {{u"/ModifyDoc/Modify/Document", 2},
                 {u"/ModifyDoc/Modify/Document[1][@Status='1']", 1},
                 {u"/ModifyDoc/Modify/Document[2][@Status='4']", 1}},
                u"1",
                true},
        XmlCase{"DeleteOfAnElement",
                [](EventXmlTest& t) { return ComPtr<ILMQApplicationEvent>(t.Made<PFDDeleteEvent>(345)); },
                {{u"/ModifyDoc/Delete/AnnotationElement[@ServerReference='345']", 1},
                 {u"/ModifyDoc/Delete/AnnotationElement/node()", 0}},
                u"1",
                false},
        XmlCase{"DeleteWithServerReference0",
                [](EventXmlTest& t) { return ComPtr<ILMQApplicationEvent>(t.Made<PFDDeleteEvent>(0)); },
                {},
                u"",
                false},
        XmlCase{"ConstructOfALabelHiddenOnTheDiagram",
                [](EventXmlTest& t) {
                    // The label is hidden by listing the diagram's id in its HiddenOn, so it
                    // exists but has nothing to show on this diagram.
                    t.Build().Set(t.labels[0], u"HiddenOn", CComVariant(LONG{t.diagram}), 1);
                    return ComPtr<ILMQApplicationEvent>(t.Made<PFDConstructEvent>(t.labels[0]));
                },
                {},
                u"1",
                false},
        // An element deleted, or gone, before delivery: nothing to show and nothing reported.
        XmlCase{"ConstructOfADeletedElement",
                [](EventXmlTest& t) {
                    // An event holds just the id, so it can be made for an object that is already
                    // deleted; the deletion has to be noticed when the text is made.
                    t.Delete(t.symbols[2]);
                    return ComPtr<ILMQApplicationEvent>(t.Made<PFDConstructEvent>(t.symbols[2]));
                },
                {},
                u"",
                false},
        XmlCase{"ModifyOfAGoneItem",
                [](EventXmlTest& t) {
                    // The object is marked as gone in the store without a Delete call, the other
                    // way an element can be missing at delivery.
                    t.host->Store().MarkGone(t.symbols[2]);
                    return ComPtr<ILMQApplicationEvent>(t.Made<PFDModifyEvent>(t.symbols[2]));
                },
                {},
                u"",
                false}),
    [](const ::testing::TestParamInfo<XmlCase>& info) { return std::string(info.param.name); });

/// A document deleted or gone before delivery: no kind sends anything or reports a failure.
TEST_F(EventsTest, NoKindSendsAnythingForADocumentThatIsGone)
{
    for (bool deleted : {true, false}) {
        // A fresh diagram per round, as each round removes its own. The symbol stays intact, so
        // the missing document is the one reason for silence.
        objectdb::ObjectId other = Build().Create(u"Diagram");
        Build().Add(schematic, u"Documents", other);
        // The events are made while the document still exists and serialised after it is removed,
        // as when a document goes between the making of an event and its delivery.
        ComPtr<ILMQApplicationEvent> events[] = {Made<PFDConstructEvent>(symbols[1], 1, other),
                                                 Made<PFDModifyEvent>(symbols[1], 1, other),
                                                 Made<PFDDeleteEvent>(symbols[1], 1, other)};
        if (deleted)
            Delete(other);
        else
            host->Store().MarkGone(other);
        for (auto& event : events) {
            SCOPED_TRACE(deleted ? "deleted" : "gone");
            Serialized s = Serialize(event.Get());
            EXPECT_EQ(s.hr, S_OK);
            EXPECT_FALSE(s.hasText);
            EXPECT_TRUE(s.reported.empty());
        }
    }
}

TEST_F(EventsTest, AFailedTextIsReportedToTheHostAndAnswered)
{
    // A connector without its ends cannot be written.
    objectdb::ObjectId broken = Build().CreateIn(schematic, u"DrawnElements", u"Connector");
    ComPtr<ILMQApplicationEvent> event = Made<PFDModifyEvent>(broken);
    Serialized s;
    std::u16string description;
    // The Serialize helper is not used here because it clears the thread's error information
    // before returning, and this test needs the description.
    lmhost::CallResult r = host->Run(
        [&] {
            CComBSTR text;
            s.hr = event->SerializeEvent(CComVariant(), &text);
            s.hasText = !text.IsNull();
            // Taken inside the call, directly after the failure. The lambda then returns S_OK, so
            // the failure is carried by s.hr and not by the host call.
            description = TakeThreadDescription();
            return S_OK;
        },
        u"dave");
    EXPECT_TRUE(FAILED(s.hr));
    EXPECT_FALSE(s.hasText);
    // The host receives exactly one report, with the same description that is left for the caller.
    EXPECT_EQ(Messages(r, lmhost::HostMessage::Kind::Error), std::vector<std::u16string>{description});
    EXPECT_NE(description.find(u"Unable to retrieve connectorfeature"), std::u16string::npos);
}

TEST_F(EventsTest, TheRequestorIsTheClientAtEachCall)
{
    // One event is serialised twice, so a client name remembered from the first call would show in
    // the second text.
    ComPtr<ILMQApplicationEvent> event = Made<PFDModifyEvent>(symbols[1]);
    for (const char16_t* client : {u"dave", u"erin"}) {
        ParsedXml xml(Serialize(event.Get(), client).text);
        EXPECT_EQ(xml.Attr(u"/ModifyDoc", u"RequestorClientId"), client);
    }
}

TEST_F(EventsTest, UseExistingListsTheReusedObjectsAscending)
{
    // In the first row no entry for alice is created at all, so it also covers a client without
    // any reuse: the result is an empty UseExisting element, not an error. In the second, 12, 3, 7
    // must come out as 3, 7, 12.
    for (const auto& [ids, expected] : std::vector<std::pair<std::vector<LONG>, std::vector<std::u16string>>>{
             {{}, {}}, {{12, 3, 7}, {u"3", u"7", u"12"}}}) {
        // The ids of the previous row would otherwise remain in the map and be listed again.
        main->m_reusedObjects.clear();
        for (LONG id : ids) main->m_reusedObjects[u"alice"].ids.Insert(id);
        CComBSTR text;
        ASSERT_EQ(main->MakeUseExisting(main->ReusedObjectIds(u"alice"), &text), S_OK);
        ParsedXml xml(std::u16string(text.View()));
        ASSERT_EQ(xml.Select(u"/UseExisting").size(), 1u);
        std::vector<std::u16string> oids;
        for (auto& object : xml.Select(u"/UseExisting/Object")) oids.push_back(ParsedXml::AttrOf(object, u"OID"));
        EXPECT_EQ(oids, expected);
    }
    // A missing output pointer is refused even when there is nothing to list.
    EXPECT_EQ(main->MakeUseExisting({}, nullptr), E_POINTER);
}
