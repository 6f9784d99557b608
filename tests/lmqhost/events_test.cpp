// Database events end to end: a script's host-side writes (<Write>) change the sample plant under
// clients that view its diagrams, and the transcript shows the events each client received.
#include "lmqhostfixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "objectdb/database.h"
#include "objectdb/objectdb.h"
#include "objectdb/store.h"
#include "sampleplant.h"
#include "savedplant.h"
#include "scriptsteps.h"

namespace {

using namespace lmqhosttest;

/// The first element of the name below the node, depth first (null when none).
xmlNode* Descendant(xmlNode* node, const std::string& name)
{
    // A child is tested before its own subtree and its later siblings, so the result is the first
    // match in document order. The node passed in is not tested itself, so a caller that may
    // already hold the wanted element has to check it first.
    for (xmlNode* child : Elements(node)) {
        if (NameOf(child) == name) return child;
        if (xmlNode* found = Descendant(child, name)) return found;
    }
    return nullptr;
}

/// The plant item the sample plant's element draws.
std::string ItemDrawnBy(LONG element)
{
    // The plant is built again here, apart from the one the host serves. The id returned fits the
    // session only as long as BuildSamplePlant numbers its objects the same way in each build.
    auto db = lmqhosttest::TestDatabase();
    BuildSamplePlant(db->GetStore());
    CComVariant attribute, item;
    CComBSTR represents(u"Represents");
    db->GetStore().Handle(element)->GetAttribute(represents, CComVariant(), &attribute);
    QueryTo<LMAttribute>(attribute.pdispVal)->GetValue(CComVariant(), CComVariant(), &item);
    LONG id = 0;
    QueryTo<LMObject>(item.pdispVal)->GetId(&id);
    return std::to_string(id);
}

// Only builds the request text and sends nothing; Session puts three of these at the front of its
// script, and each becomes a step of the transcript.
std::string Open(const std::string& client, const char* diagram)
{
    return Request("RadAzuDiagram::OpenDiagram", std::string("<Document ServerReference=\"") + diagram + "\" Status=\"1\"/>",
                   client);
}

/// alice's whole page of PFD-100: the size request makes the lists it is paged from.
std::string LoadAll()
{
    // Both requests carry the same text, and the size request has to come first. In a transcript
    // this adds two steps, so tests that index steps count it twice. Count="100" must stay above
    // the number of items on the page, or the later searches would miss some.
    const std::string document = R"(<Document ServerReference="2" Status="1" Start="0" Count="100"/>)";
    return Request("RadAzuDiagram::GetDiagramSize", document, "alice") +
           Request("RadAzuDiagram::LoadDiagram", document, "alice");
}


/// Every ServerReference an answer names, at any depth.
void CollectReferences(xmlNode* node, std::vector<std::string>& ids)
{
    // The node's own reference is not collected, only those below it. An element comes before its
    // descendants and repeated ids are kept, so two lists are equal only when the answers name the
    // same ids in the same order.
    for (xmlNode* child : Elements(node)) {
        if (xmlHasProp(child, reinterpret_cast<const xmlChar*>("ServerReference")))
            ids.push_back(Attribute(child, "ServerReference"));
        CollectReferences(child, ids);
    }
}

/// The label symbols the sample plant's element carries.
std::vector<std::string> LabelSymbolsOf(LONG element)
{
    // Like ItemDrawnBy, this reads a plant built anew, so the labels are those from before any
    // session deleted them. That is why tests can ask for them after the delete.
    auto db = lmqhosttest::TestDatabase();
    BuildSamplePlant(db->GetStore());
    CComVariant attribute;
    CComBSTR name(u"LabelSymbols");
    db->GetStore().Handle(element)->GetAttribute(name, CComVariant(), &attribute);
    LMAttribute* symbols = QueryTo<LMAttribute>(attribute.pdispVal);
    LONG count = 0;
    symbols->GetValueCount(&count);
    std::vector<std::string> ids;
    // The values of an attribute are indexed from 1, so the loop includes count: with two label
    // symbols it reads indexes 1 and 2.
    for (LONG i = 1; i <= count; ++i) {
        CComVariant symbol;
        symbols->GetValue(CComVariant(i), CComVariant(), &symbol);
        LONG id = 0;
        QueryTo<LMObject>(symbol.pdispVal)->GetId(&id);
        ids.push_back(std::to_string(id));
    }
    return ids;
}

/// alice's and bob's Delete events of the ids, sorted.
std::vector<std::string> DeletedForBoth(std::vector<std::string> ids)
{
    // Ids "28" and "29" give four lines: alice's two, then bob's two. The sort compares text, not
    // numbers, so the received events must go through Sorted before they are compared with this.
    std::vector<std::string> lines;
    for (const char* client : {"alice", "bob"})
        for (const std::string& id : ids) lines.push_back(std::string(client) + " Delete " + id);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Takes a copy, so the step's own events keep the order in which they arrived.
std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// Each test plays its script in one lmqhost run through Session and then looks at the steps by
// index. The indexes begin after the three opening requests. The steps point into the transcript
// held by the fixture, so they must not be used after another call of Session.
class EventsTest : public LmqhostTest {
protected:
    /// The steps of a session of the three viewers (alice and bob on PFD-100, carol on PID-101)
    /// and then these steps.
    std::vector<Step> Session(const std::string& steps)
    {
        // The three opens stand before the given steps so that the viewers are registered when the
        // first write happens. Changing their number means changing the 3 used below to cut them
        // off.
        fs::path script = Write("session.xml", "<Session>\n" + Open("alice", "2") + Open("bob", "2") +
                                                   Open("carol", "37") + steps + "</Session>");
        HostRun r = Lmqhost({"--script", script.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        err = r.err;
        // Replacing the member frees the document of an earlier session and with it the elements
        // that its steps point to.
        transcript = Parse(r.out);
        if (!transcript) {
            ADD_FAILURE() << r.out;
            return {};
        }
        std::vector<Step> all = Steps(xmlDocGetRootElement(transcript.get()));
        EXPECT_GE(all.size(), 3u);
        // With fewer than three steps begin() + 3 would pass the end, so the short list is
        // returned whole; the expectation above has already failed the test.
        return all.size() < 3 ? all : std::vector<Step>(all.begin() + 3, all.end());
    }
    // Held by the fixture rather than by Session, because the element pointers in the returned
    // steps need the document to outlive the call.
    XmlDoc transcript{nullptr, xmlFreeDoc};
    std::string err; ///< what the session wrote to standard error
};

TEST_F(EventsTest, HostSideWritesReachEveryClientViewingTheChangedDiagram)
{
    // The steps come out as four writes (0 to 3), bob's Close (4), the write after it (5), then
    // the size and page answers of LoadAll (6 and 7).
    std::vector<Step> steps = Session(R"(
<Write Client="alice">
  <Set Object="25" Attribute="BaseStyle" Value="Dashed"/>
  <Set Object="25" Attribute="ConnectorPointX" Index="1" Value="0.1115"/>
</Write>
<Write Client="alice">
  <Create Class="Text" Owner="3" Attribute="DrawnElements">
    <Set Attribute="String" Value="Hello"/><Set Attribute="X" Value="0.02"/><Set Attribute="Y" Value="0.03"/>
  </Create>
</Write>
<Write Client="alice"><Set Object="3" Attribute="SheetSize" Value="A0"/></Write>
<Write Client="alice"><Claim Object=")" + ItemDrawnBy(13) + R"(" Status="2"/></Write>
)" + Request("RadAzuDiagram::Close", R"(<Document ServerReference="2"/>)", "bob") +
                                      R"(<Write Client="alice"><Set Object="25" Attribute="BaseStyle" Value="Heavy"/></Write>
)" + LoadAll());
    ASSERT_EQ(steps.size(), 8u);
    // Step 4 is left out because it answers a request, the Close, and is not a host-side write.
    for (size_t i : {0, 1, 2, 3, 5}) {
        EXPECT_EQ(NameOf(steps[i].element), "Written") << i;
        EXPECT_EQ(Attribute(steps[i].element, "HRESULT"), "0x00000000") << i;
        EXPECT_EQ(Attribute(steps[i].element, "Client"), "alice") << i;
    }
    // Two writes of one connector: one Modify each, and none for carol's diagram.
    EXPECT_EQ(steps[0].events, (std::vector<std::string>{"alice Modify 25", "bob Modify 25"}));
    // A new text box: its Construct carries what was written with it, without a Modify first.
    ASSERT_EQ(steps[1].events.size(), 2u);
    // The id of the new text box is not known beforehand, so it is cut from alice's event.
    // Building both lines again from it then checks that the action was Construct and that bob was
    // told the same id.
    const std::string text = steps[1].events[0].substr(std::string("alice Construct ").size());
    EXPECT_EQ(steps[1].events, (std::vector<std::string>{"alice Construct " + text, "bob Construct " + text}));
    // The frame's sheet size: the whole Document again.
    EXPECT_EQ(steps[2].events, (std::vector<std::string>{"alice Modify 2", "bob Modify 2"}));
    // V-101's claim: its symbol on each diagram, to that diagram's viewers.
    ASSERT_EQ(steps[3].events.size(), 3u);
    // The third event is left out of this comparison because the id of carol's symbol is not fixed
    // here; only its beginning is checked below.
    EXPECT_EQ(std::vector<std::string>(steps[3].events.begin(), steps[3].events.begin() + 2),
              (std::vector<std::string>{"alice Modify 13", "bob Modify 13"}));
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // line begins with the prefix.
    EXPECT_EQ(steps[3].events[2].rfind("carol Modify ", 0), 0u) << steps[3].events[2];
    EXPECT_EQ(steps[5].events, std::vector<std::string>{"alice Modify 25"}) << "bob closed the diagram";

    // The page shows what was written.
    std::string baseStyle, string;
    for (xmlNode* document : Elements(Elements(steps[7].element)[0]))
        for (xmlNode* item : Elements(document)) {
            // The connector was first set to Dashed and later to Heavy, so finding Heavy below
            // shows that the page carries the last write, the one made after bob had left.
            if (Attribute(item, "ServerReference") == "25") baseStyle = Attribute(Descendant(item, "Style"), "BaseStyle");
            if (Attribute(item, "ServerReference") == text) string = Text(item);
        }
    EXPECT_EQ(baseStyle, "Heavy");
    // Looks for the word inside the item's text instead of comparing the whole, so other text in
    // the element does no harm.
    EXPECT_NE(string.find("Hello"), std::string::npos);
}

TEST_F(EventsTest, AChangeByAnotherProgramOrByTheModifyRequestReachesTheViewersAlike)
{
    // Symbol 13 as a page gives it, without its parts, in a Category of its own.
    HostRun read = Lmqhost({"--script", Write("read.xml", "<Session>" + LoadAll() + "</Session>").string()});
    // The symbol found below is a pointer into this document, so page has to live until the
    // element has been written out as text.
    XmlDoc page = Parse(read.out);
    ASSERT_TRUE(page) << read.out;
    xmlNode* symbol = nullptr;
    for (xmlNode* answer : Answers(xmlDocGetRootElement(page.get())))
        for (xmlNode* document : Elements(Elements(answer)[0]))
            for (xmlNode* item : Elements(document))
                if (Attribute(item, "ServerReference") == "13") symbol = item;
    ASSERT_NE(symbol, nullptr);
    // Elements hands back a vector of pointers, so taking a child out of the tree does not disturb
    // the loop.
    for (xmlNode* part : Elements(symbol))
        if (NameOf(part) == "Parts") {
            // Freeing a node does not take it out of its parent's list, so it must be unlinked
            // first or the dump below would follow a dangling pointer.
            xmlUnlinkNode(part);
            xmlFreeNode(part);
        }
    // The value differs from the "Changed" that the first step writes, so the Modify request
    // brings a change of its own after the host-side write.
    xmlSetProp(symbol, reinterpret_cast<const xmlChar*>("Category"), reinterpret_cast<const xmlChar*>("Again"));
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> text(xmlBufferCreate(), xmlBufferFree);
    xmlNodeDump(text.get(), page.get(), symbol, 0, 0);

    std::vector<Step> steps = Session(
        R"(<Write Client="alice"><Set Object="13" Attribute="Category" Value="Changed"/></Write>)" +
        Request("RadAzuDiagram::Modify",
                std::string(R"(<Modifications DocumentId="2"><Modify>)") +
                    reinterpret_cast<const char*>(xmlBufferContent(text.get())) + "</Modify></Modifications>",
                "alice"));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(Attribute(steps[1].element, "Request"), "RadAzuDiagram::Modify");
    // Base 16 lets stoul read the leading 0x. The test accepts any success code here, not just
    // zero, unlike the checks of the host-side writes.
    EXPECT_TRUE(SUCCEEDED(std::stoul(Attribute(steps[1].element, "HRESULT"), nullptr, 16)))
        << Text(steps[1].element);
    for (const Step& step : steps)
        EXPECT_EQ(step.events, (std::vector<std::string>{"alice Modify 13", "bob Modify 13"}));
}

TEST_F(EventsTest, AWriteThatFailsKeepsAndAnnouncesWhatItWroteBefore)
{
    // Each row is the element that fails, the HRESULT expected for the whole write and a word of
    // the input that the error text must repeat.
    const struct {
        const char* write;
        const char* hresult;
        const char* described;
    } cases[] = {
        {R"(<Set Object="999999" Attribute="BaseStyle" Value="Dashed"/>)", "0x8004B001", "999999"},
        {R"(<Set Object="25" Attribute="NoSuchThing" Value="1"/>)", "0x80070057", "NoSuchThing"},
        {R"(<Set Object="25" Attribute="ConnectorPointX" Index="1" Value="wide"/>)", "0x80020005", "wide"},
        {R"(<Create Class="NoSuchClass" Owner="3" Attribute="DrawnElements"/>)", "0x80070057", "NoSuchClass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        // The failing element stands between a good Set and a Delete of the same connector. The
        // events show that the Set was kept, and the page loaded afterwards shows that the Delete
        // was not reached.
        std::vector<Step> steps = Session(std::string(R"(<Write Client="bob"><Set Object="25" Attribute="Colour" Value="3"/>)") +
                                          c.write + R"(<Delete Object="25"/></Write>)" + LoadAll());
        ASSERT_EQ(steps.size(), 3u);
        EXPECT_EQ(Attribute(steps[0].element, "HRESULT"), c.hresult);
        EXPECT_NE(Text(steps[0].element).find(c.described), std::string::npos) << Text(steps[0].element);
        EXPECT_EQ(steps[0].events, (std::vector<std::string>{"alice Modify 25", "bob Modify 25"}));
        const std::vector<std::string> items = PageItems(steps[2].element);
        EXPECT_NE(std::find(items.begin(), items.end(), "25"), items.end()) << "the delete after the failure was not made";
    }
}

TEST_F(EventsTest, ADeletedDrawnElementGoesFromThePageOfEveryViewerWithItsPartsAndLabels)
{
    // Bob asks for the page after alice's three deletes, so the last two steps show what a viewer
    // other than the writer is given.
    const std::string bobsPage = R"(<Document ServerReference="2" Status="1" Start="0" Count="100"/>)";
    std::vector<Step> steps = Session(R"(
<Write Client="alice"><Delete Object="28"/></Write>
<Write Client="alice"><Set Object="25" Attribute="BaseStyle" Value="Dashed"/><Delete Object="25"/></Write>
<Write Client="alice"><Delete Object="15"/></Write>
)" + Request("RadAzuDiagram::GetDiagramSize", bobsPage, "bob") + Request("RadAzuDiagram::LoadDiagram", bobsPage, "bob"));
    ASSERT_EQ(steps.size(), 5u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Attribute(steps[i].element, "HRESULT"), "0x00000000") << i;
    EXPECT_EQ(err.find("error"), std::string::npos) << err;

    // A connector goes with its end features and its labels; carol's diagram hears nothing.
    std::vector<std::string> gone28 = LabelSymbolsOf(28), gone25 = LabelSymbolsOf(25);
    // The connector itself and its two end features are added to the labels read from a fresh
    // sample plant, giving the full set that should disappear.
    gone28.insert(gone28.end(), {"28", "29", "30"});
    gone25.insert(gone25.end(), {"25", "26", "27"});
    // The order among a connector's deletes is left open by sorting both sides; the symbol's
    // events further down are compared in the order received.
    EXPECT_EQ(Sorted(steps[0].events), DeletedForBoth(gone28));
    // A change and a delete in one write: the change is not sent.
    EXPECT_EQ(Sorted(steps[1].events), DeletedForBoth(gone25));
    // A symbol goes with its tag label, the label first; connector 22, whose end stood on it,
    // is drawn again with a free end.
    EXPECT_EQ(steps[2].events, (std::vector<std::string>{"alice Delete 16", "alice Delete 15", "alice Modify 22",
                                                         "bob Delete 16", "bob Delete 15", "bob Modify 22"}));

    std::vector<std::string> listed;
    CollectReferences(steps[3].element, listed);
    CollectReferences(steps[4].element, listed);
    // Without this check an empty answer would satisfy the search for leftover ids below without
    // proving anything.
    EXPECT_FALSE(listed.empty());
    // From here gone28 holds the ids of all three deletes, not just those of connector 28.
    gone28.insert(gone28.end(), gone25.begin(), gone25.end());
    gone28.insert(gone28.end(), {"15", "16"});
    for (const std::string& id : gone28) EXPECT_EQ(std::find(listed.begin(), listed.end(), id), listed.end()) << id;
}

TEST_F(EventsTest, AModifyDeleteSendsTheEventsOfAHostSideDeleteInTheRequestersName)
{
    // The request names only element 28; the end features and labels expected below must follow
    // from the host's own handling of the delete.
    std::vector<Step> steps = Session(
        R"(<Request Name="RadAzuDiagram::Modify" Client="alice"><Modifications DocumentId="2"><Delete>)"
        R"(<AnnotationElement ServerReference="28"/></Delete></Modifications></Request>)"
        "\n");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(SUCCEEDED(std::stoul(Attribute(steps[0].element, "HRESULT"), nullptr, 16))) << Text(steps[0].element);
    std::vector<std::string> gone = LabelSymbolsOf(28);
    gone.insert(gone.end(), {"28", "29", "30"});
    EXPECT_EQ(Sorted(steps[0].events), DeletedForBoth(gone));
    for (xmlNode* element : Elements(xmlDocGetRootElement(transcript.get()))) {
        if (NameOf(element) != "Event") continue;
        // The transcript holds events for alice and for bob, and both must name alice, since the
        // id is that of the requester and not of the receiver.
        for (xmlNode* modifyDoc : Elements(element)) EXPECT_EQ(Attribute(modifyDoc, "RequestorClientId"), "alice");
    }
}

TEST_F(EventsTest, ADeletedDiagramSendsNothingAndTheDiagramSharingItsItemsStaysWhole)
{
    // Steps 0 and 1 read PFD-100 before the delete, step 2 is the delete of the diagram carol has
    // open, and steps 3 and 4 read PFD-100 again.
    std::vector<Step> steps = Session(LoadAll() + R"(<Write Client="alice"><Delete Object="37"/></Write>)" + LoadAll());
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(Attribute(steps[2].element, "HRESULT"), "0x00000000");
    EXPECT_EQ(Text(steps[2].element), "") << "nothing is reported";
    // The streamed events[0] is evaluated only when the expectation fails, which means there is at
    // least one event to show.
    EXPECT_TRUE(steps[2].events.empty()) << steps[2].events[0];
    EXPECT_EQ(err.find("error"), std::string::npos) << err;
    std::vector<std::string> before, after;
    CollectReferences(steps[1].element, before);
    CollectReferences(steps[4].element, after);
    EXPECT_FALSE(before.empty());
    // Compares order and repeats as well as the ids, so an item that was lost, added or moved
    // within the page answer would fail.
    EXPECT_EQ(after, before);
}

TEST_F(EventsTest, AWriteHoldingTextOrAnUnknownElementIsBadUse)
{
    // The third case is a Set without an Object standing directly in a Write; inside a Create the
    // same form is accepted, as an earlier test uses it.
    for (const char* write : {R"(<Write Client="bob">BaseStyle</Write>)", R"(<Write Client="bob"><Paint Object="25"/></Write>)",
                              R"(<Write Client="bob"><Set Attribute="BaseStyle" Value="Dashed"/></Write>)"}) {
        SCOPED_TRACE(write);
        // Calls Lmqhost directly because Session expects exit status 0 and a transcript, while
        // here the run must end with status 2 and write nothing to standard output.
        HostRun r = Lmqhost({"--script", Write("bad.xml", std::string("<Session>") + write + "</Session>").string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}
