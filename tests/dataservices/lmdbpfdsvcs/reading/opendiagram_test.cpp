// The reading road: OpenDiagram, GetDiagramSize, LoadDiagram pages, Close and the one-shot Open,
// served through the host as a client sends them.
#include <algorithm>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "hostimpl/response.h"
#include "reading/opendiagram.h"
#include "reading/readingfixture.h"
#include "requests.h"
#include "win/winutf.h"

namespace {

using Kind = lmhost::HostMessage::Kind;

/// The host's writer, keeping the name and VARIANT type of every record field as it is set,
/// and refusing text with `refusal` when that is a failure.
class TypedFieldWriter : public lmhost::ResponseWriterImpl {
public:
    using Fields = std::vector<std::pair<std::u16string, VARTYPE>>;
    // Notes the name and VARIANT type before passing the field to the host's record, so a field is
    // listed even when the base call then fails. The real record is still filled, which leaves the
    // answer text as usual.
    class Record : public lmhost::ResponseRecordImpl {
    public:
        // The pointer is borrowed from the writer's list of records, so a record must not be given
        // fields after that list has been cleared or the writer destroyed.
        explicit Record(Fields* fields) : fields_(fields) {}
        HRESULT SetField(BSTR name, VARIANT value) override
        {
            // A null BSTR is a valid empty string in COM, but building a std::u16string from a
            // null pointer is undefined, hence the substitution.
            fields_->emplace_back(std::u16string(name ? name : u""), value.vt);
            return lmhost::ResponseRecordImpl::SetField(name, value);
        }

    private:
        Fields* fields_;
    };
    HRESULT NewRecord(ResponseRecord** record) override
    {
        // The new field list is appended first, so that records.back() already has its final
        // address when the record is made. The local ComPtr gives up its reference on return; the
        // AddRef leaves the caller one of its own, without which the record would be destroyed
        // before use.
        if (!record) return E_POINTER;
        records.emplace_back();
        ComPtr<CComObject<Record>> made = MakeComObject<Record>(&records.back());
        *record = made.Get();
        (*record)->AddRef();
        return S_OK;
    }
    HRESULT WriteText(BSTR text) override
    {
        // A success code in refusal, such as the initial S_OK, lets the text through to the host's
        // writer. A failure code is returned as it stands and nothing is written, so a test can
        // look for that exact code in the result of the request.
        return FAILED(refusal) ? refusal : lmhost::ResponseWriterImpl::WriteText(text);
    }

    std::list<Fields> records; // a list: each record keeps the address of its own
    HRESULT refusal = S_OK;
};

/// The host's object store, but a lookup of one id fails (as a lost connection would).
class FailingLookupStore : public ComObjectRoot<lmhost::DispatchLess<LMQObjectStore>> {
public:
    // The out pointer is cleared on the refused id, as COM callers expect of a failed call. The
    // code is an unusual one for a lookup, which lets a test see that it reaches the client
    // unchanged.
    HRESULT GetObject(LONG id, LMObject** object) override
    {
        if (id != failingId) return inner->GetObject(id, object);
        if (object) *object = nullptr;
        return E_ACCESSDENIED;
    }
    // The rest of the interface goes straight to the wrapped store, so a request behaves normally
    // up to the lookup that is meant to fail.
    HRESULT ObjectExists(LONG id, VARIANT_BOOL* exists) override { return inner->ObjectExists(id, exists); }
    HRESULT GetCaseName(LONG caseId, BSTR* name) override { return inner->GetCaseName(caseId, name); }
    HRESULT GetDefaultCase(LONG* caseId) override { return inner->GetDefaultCase(caseId); }
    HRESULT CreateObject(BSTR className, LMObject** object) override { return inner->CreateObject(className, object); }
    HRESULT RunCommand(BSTR name, SAFEARRAY* args, VARIANT* result) override
    {
        return inner->RunCommand(name, args, result);
    }

    // Must be set before the first call, because the methods use it without a check. While
    // failingId stays 0, a lookup of id 0 is the one refused.
    ComPtr<LMQObjectStore> inner;
    LONG failingId = 0;
};

/// Tests that hand a reading request a writer or store of their own, which a request through
/// the host cannot: the entry is called as one host call.
class ReadingEntryTest : public ReadingTest {
protected:
    // Swaps the given writer, and the store if there is one, into the shared Main, calls the entry
    // directly with a Document element for the fixture's diagram, and puts the old ones back. A
    // null store keeps the host's own store in place.
    lmhost::CallResult Serve(HRESULT (*entry)(Main&, BSTR), const std::u16string& attributes,
                             ResponseWriter* writer, LMQObjectStore* store = nullptr)
    {
        // The result is held in hr so that both members are restored on failure as well as
        // success. Main outlives the call and later requests use it, so a test writer left behind
        // would receive their output.
        return host->Run([&] {
            ComPtr<ResponseWriter> keptWriter = main->m_pWriter;
            ComPtr<LMQObjectStore> keptStore = main->m_pObjectStore;
            main->m_pWriter = writer;
            if (store) main->m_pObjectStore = store;
            CComBSTR text(u"<Document ServerReference=\"" + ToU16(diagram) + u"\" " + attributes + u"/>");
            HRESULT hr = entry(*main, text);
            main->m_pWriter = keptWriter;
            main->m_pObjectStore = keptStore;
            return hr;
        });
    }
};

// Items are drawn first so that their absence from the answer means something: with an empty
// diagram the check for no AnnotationElement would pass whatever the request did.
TEST_F(ReadingTest, OpenDiagramAnswersTheRecordOnlyAndRegistersTheUser)
{
    DrawItems();
    lmhost::CallResult r = Request(u"RadAzuDiagram::OpenDiagram", u"Status=\"1\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml answer(r.document);
    ASSERT_TRUE(answer.Loaded()) << ToUtf8(r.document);
    auto records = answer.Select(u"/Response/Document");
    ASSERT_EQ(records.size(), 1u);
    // The attribute names are compared as a vector, so their order in the record is checked along
    // with their presence. A new field has to be added here at the position where it is written.
    const std::vector<std::u16string> fields = {u"ServerReference", u"Parent", u"Name", u"DiagramClass", u"Case",
                                                u"CaseName", u"SheetSizeOption", u"SheetHeight", u"SheetWidth",
                                                u"Status", u"Privileges", u"Filtered"};
    EXPECT_EQ(ParsedXml::AttrNames(records[0]), fields);
    EXPECT_EQ(ParsedXml::AttrOf(records[0], u"ServerReference"), ToU16(diagram));
    EXPECT_EQ(ParsedXml::AttrOf(records[0], u"Parent"), ToU16(documentSet));
    EXPECT_EQ(ParsedXml::AttrOf(records[0], u"Name"), u"D-1");
    EXPECT_EQ(ParsedXml::AttrOf(records[0], u"DiagramClass"), u"PFD");
    EXPECT_EQ(ParsedXml::AttrOf(records[0], u"CaseName"), u"Base");
    EXPECT_EQ(ParsedXml::AttrOf(records[0], u"SheetHeight"), u"594");
    EXPECT_EQ(ParsedXml::AttrOf(records[0], u"Privileges"), u"511");
    EXPECT_TRUE(answer.Select(u"//AnnotationElement").empty());
    EXPECT_EQ(UserCount(), 1u);
    EXPECT_EQ(main->m_currentCase, 1);
    EXPECT_EQ(BagEntry(diagram, u"TotalCount"), u"<none>") << "OpenDiagram stores nothing";
}

// A refusal is not a failure of the call: the result is S_OK, the reason goes to the user as a
// Show message, and the answer has no Document. The user is not registered either, so there is
// nothing for a Close to undo.
TEST_F(ReadingTest, AUserWithoutTheViewPrivilegeIsToldAndGetsNothing)
{
    host->DeclareClient({u"eve", false, {u"Author Drawing"}, u"Process"});
    lmhost::CallResult r = Request(u"RadAzuDiagram::OpenDiagram", u"Status=\"1\"", u"eve");
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_TRUE(ParsedXml(r.document).Select(u"//Document").empty()) << ToUtf8(r.document);
    EXPECT_EQ(Messages(r, Kind::Show),
              std::vector<std::u16string>{u"The current user does not have the view drawing privilege for this diagram"});
    EXPECT_EQ(UserCount(), 0u);
}

// The first request names an id that does not exist, the second a status for which the diagram has
// no frame. In both the host is told exactly once, with the same full text the client gets as the
// error description; FirstDesc picks the part compared with the expected sentence.
TEST_F(ReadingTest, AMissingDiagramOrFrameFailsAndIsReportedToTheHost)
{
    struct Case {
        std::u16string request;
        std::u16string desc;
    } cases[] = {
        {u"<Document ServerReference=\"99999\" Status=\"1\"/>",
         u"This diagram no longer exists in the workspace.\nIt may have been deleted by another user."},
        {u"<Document ServerReference=\"" + ToU16(diagram) + u"\" Status=\"2\"/>", u"Schematic frame was not found"},
    };
    for (const Case& c : cases) {
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::GetDiagramSize", c.request);
        EXPECT_EQ(r.hr, E_FAIL);
        EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
        auto reported = Messages(r, Kind::Error);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], r.errorDescription);
    }
}

// The count is the sum of the three lists: 3 connectors, 2 labels and 6 entries among the object
// symbols, which are the 4 symbols plus the 2 markup items, giving 11. The same total is both
// answered as ObjectCount and stored in the bag.
TEST_F(ReadingTest, GetDiagramSizeSortsTheDrawnItemsAndStoresTheLists)
{
    DrawItems();
    lmhost::CallResult r = Request(u"RadAzuDiagram::GetDiagramSize", u"Status=\"1\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml answer(r.document);
    EXPECT_EQ(answer.Attr(u"/Response/Document", u"ObjectCount"), u"11");
    EXPECT_TRUE(answer.Select(u"//AnnotationElement").empty());
    EXPECT_EQ(BagEntry(diagram, u"TotalCount"), u"11");
    // Builds the stored form of a list, ids separated by semicolons with none at the end. The
    // stored lists are ascending, so the ids must be passed here in rising order.
    auto join = [](std::initializer_list<objectdb::ObjectId> ids) {
        std::u16string text;
        for (auto id : ids)
            text += (text.empty() ? u"" : u";") + ToU16(id);
        return text;
    };
    EXPECT_EQ(BagEntry(diagram, u"ConnectorIDs"), join({connectors[0], connectors[1], connectors[2]}));
    EXPECT_EQ(BagEntry(diagram, u"LabelIDs"), join({labels[0], labels[1]}));
    EXPECT_EQ(BagEntry(diagram, u"ObjectSymbolIDs"),
              join({symbols[0], symbols[1], symbols[2], symbols[3], markup[0], markup[1]}));
}

// With an offset of 5 the three connectors and two labels at the front are passed over, which
// leaves 4 symbols and 2 markup items, a total of 6 with no connectors. Offsets of 0 and -3 both
// give the full 11.
TEST_F(ReadingTest, AnInitialCountSkipsTheFirstDrawnElementsButNoMarkup)
{
    DrawItems();
    ComPtr<LMPropertyBag> bag;
    Obj(diagram)->GetPropertyBag(&bag);
    // Drawn elements 6.. are the four symbols, the held symbol and the attached label (both
    // skipped); the two markup items are listed whatever the offset. No positive count skips
    // nothing.
    struct Case {
        LONG initial;
        const char16_t* total;
        size_t connectors;
    } cases[] = {{5, u"6", 0}, {0, u"11", 3}, {-3, u"11", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        bag->Write(CComVariant(u"InitialCount"), CComVariant(c.initial));
        ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"").hr, S_OK);
        EXPECT_EQ(BagEntry(diagram, u"TotalCount"), c.total);
        std::u16string ids = BagEntry(diagram, u"ConnectorIDs");
        EXPECT_EQ(ids.empty() ? 0 : std::count(ids.begin(), ids.end(), u';') + 1, static_cast<long>(c.connectors));
    }
}

// Positions run through the lists as if joined: 0 to 5 are symbols and markup, 6 to 8 connectors,
// 9 and 10 labels. Start 4 with Count 4 therefore takes the two markup items and two connectors. A
// negative start counts as 0, a negative count gives an empty page, and a start past the end is no
// error.
TEST_F(ReadingTest, PagesRunOverSymbolsThenConnectorsThenLabels)
{
    DrawItems();
    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"Status=\"1\"").hr, S_OK);
    // The rows with 2147483647 guard against overflow: 10 plus that count does not fit a 32-bit
    // LONG, yet the page must still hold the last label. With Count 0, Start 8 less the 6 symbols
    // is 2, which is inside the 3 connectors but not inside the 2 labels, so the labels are left
    // out. Start 7 leaves 1, which is inside both.
    struct Page {
        std::u16string attributes;
        std::vector<std::u16string> ids;
    } pages[] = {
        {u"Start=\"0\" Count=\"4\"", Ids({symbols[0], symbols[1], symbols[2], symbols[3]})},
        {u"Start=\"4\" Count=\"4\"", Ids({markup[0], markup[1], connectors[0], connectors[1]})},
        {u"Start=\"8\" Count=\"4\"", Ids({connectors[2], labels[0], labels[1]})},
        {u"Start=\"10\" Count=\"50\"", Ids({labels[1]})},
        {u"Start=\"11\" Count=\"4\"", {}},
        {u"Start=\"400\" Count=\"1\"", {}},
        {u"Start=\"-3\" Count=\"2\"", Ids({symbols[0], symbols[1]})},
        {u"Start=\"0\" Count=\"-1\"", {}},
        {u"Start=\"5\" Count=\"-4\"", {}},
        {u"Start=\"2147483647\" Count=\"2147483647\"", {}},
        {u"Start=\"10\" Count=\"2147483647\"", Ids({labels[1]})},
        {u"Start=\"0\" Count=\"0\"", Ids({symbols[0], symbols[1], symbols[2], symbols[3], markup[0], markup[1],
                                          connectors[0], connectors[1], connectors[2], labels[0], labels[1]})},
        // Count 0 writes whole each list the start, less the lists it skipped, falls within.
        {u"Start=\"8\" Count=\"0\"", Ids({connectors[0], connectors[1], connectors[2]})},
        {u"Start=\"7\" Count=\"0\"", Ids({connectors[0], connectors[1], connectors[2], labels[0], labels[1]})},
    };
    // Every row is one independent request against the lists stored above, so the order of the
    // rows does not matter. Even an empty page is a success and carries the Document record with
    // Incremental set.
    for (const Page& page : pages) {
        lmhost::CallResult r = Request(u"RadAzuDiagram::LoadDiagram", u"Status=\"1\" " + page.attributes);
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(page.attributes) << ": " << ToUtf8(r.errorDescription);
        ParsedXml answer(r.document);
        EXPECT_EQ(answer.Attr(u"/Response/Document", u"Incremental"), u"1");
        EXPECT_EQ(answer.References(u"/Response/Document/AnnotationElement"), page.ids) << ToUtf8(page.attributes);
    }
}

// Pages are written from parsed lists kept between requests: whatever the bag holds when a page
// is asked for is what the page follows, whoever wrote it.
TEST_F(ReadingTest, EachPageFollowsTheListsTheBagHoldsAtThatMoment)
{
    DrawItems();
    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"Status=\"1\"").hr, S_OK);
    // Start 0 with Count 0 asks for all the lists whole, so the result shows directly what the
    // request took from the bag.
    auto page = [&] {
        lmhost::CallResult r = Request(u"RadAzuDiagram::LoadDiagram", u"Status=\"1\" Start=\"0\" Count=\"0\"");
        EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        return ParsedXml(r.document).References(u"/Response/Document/AnnotationElement");
    };
    ASSERT_EQ(page().size(), 11u);
    ComPtr<LMPropertyBag> bag;
    Obj(diagram)->GetPropertyBag(&bag);
    ASSERT_TRUE(bag);
    // Written in descending order on purpose. The page comes back ascending, because the text is
    // split into a sorted set and the order in the bag is not kept.
    const std::u16string two = ToU16(symbols[3]) + u";" + ToU16(symbols[1]);
    bag->Write(CComVariant(u"ObjectSymbolIDs"), CComVariant(two.c_str()));
    bag->Write(CComVariant(u"ConnectorIDs"), CComVariant(LONG{7})); // not a text: no connectors
    // A removed list and one of the wrong type have the same effect: that list counts as empty and
    // the request still succeeds with the remaining ones.
    bag->Remove(CComVariant(u"LabelIDs"));
    EXPECT_EQ(page(), Ids({symbols[1], symbols[3]}));
    // The same lists again, then a size request that lists everything anew.
    EXPECT_EQ(page(), Ids({symbols[1], symbols[3]}));
    // The size request writes all three lists again, so it replaces the hand-written values and
    // the full 11 items return.
    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"Status=\"1\"").hr, S_OK);
    EXPECT_EQ(page().size(), 11u);
    // Another diagram with the same texts in its bag reads its own lists.
    objectdb::ObjectId other = Build().CreateIn(documentSet, u"SharedDocuments", u"Diagram");
    // The second diagram shares the frame of the first, so what differs between them is the bag.
    // If parsed lists were kept without regard to the diagram, this page would show the first
    // diagram's items instead of one symbol.
    Build().SetObject(other, u"CurrentSchematic", schematic);
    ComPtr<LMPropertyBag> otherBag;
    Obj(other)->GetPropertyBag(&otherBag);
    ASSERT_TRUE(otherBag);
    otherBag->Write(CComVariant(u"ObjectSymbolIDs"), CComVariant(ToU16(symbols[2]).c_str()));
    lmhost::CallResult r = host->Call(u"RadAzuDiagram::LoadDiagram",
                                      u"<Document ServerReference=\"" + ToU16(other) + u"\" Start=\"0\" Count=\"0\"/>");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(ParsedXml(r.document).References(u"/Response/Document/AnnotationElement"), Ids({symbols[2]}));
}

// A bag whose total is missing, not a number or smaller than its lists (none of which the size
// request writes) pages exactly as one with the true total.
TEST_F(ReadingTest, PagesStayWithinTheListsWhateverTotalTheBagHolds)
{
    DrawItems();
    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"").hr, S_OK);
    ComPtr<LMPropertyBag> bag;
    Obj(diagram)->GetPropertyBag(&bag);
    ASSERT_TRUE(bag);
    // These totals would clip the pages if they were believed: with a total of 2, the pages
    // starting at 5, 7 and 9 would come back empty. The page bounds therefore have to come from
    // the lengths of the lists.
    struct Total {
        const char* what;
        CComVariant value;
    } totals[] = {
        {"missing", CComVariant()},
        {"not a number", CComVariant(u"many")},
        {"smaller than the lists", CComVariant(LONG{2})},
        {"below 0", CComVariant(LONG{-1})},
    };
    // Start 5 takes the last of the six symbols and crosses into the connectors. Start 9 asks for
    // 5 items where 2 labels remain, so the page ends with the lists.
    struct Page {
        std::u16string attributes;
        std::vector<std::u16string> ids;
    } pages[] = {
        {u"Start=\"0\" Count=\"2\"", Ids({symbols[0], symbols[1]})},
        {u"Start=\"5\" Count=\"2\"", Ids({markup[1], connectors[0]})},
        {u"Start=\"7\" Count=\"2\"", Ids({connectors[1], connectors[2]})},
        {u"Start=\"9\" Count=\"5\"", Ids({labels[0], labels[1]})},
    };
    for (const Total& total : totals) {
        SCOPED_TRACE(total.what);
        // A default CComVariant is VT_EMPTY and serves as the mark for removing the entry, as
        // opposed to storing a value that is not a usable number.
        if (total.value.vt == VT_EMPTY)
            bag->Remove(CComVariant(u"TotalCount"));
        else
            bag->Write(CComVariant(u"TotalCount"), total.value);
        for (const Page& page : pages) {
            lmhost::CallResult r = Request(u"RadAzuDiagram::LoadDiagram", page.attributes);
            ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
            EXPECT_EQ(ParsedXml(r.document).References(u"/Response/Document/AnnotationElement"), page.ids)
                << ToUtf8(page.attributes);
        }
    }
}

// A lookup that fails with an error ends the whole page, unlike a deleted item, which is left out
// while the page succeeds. The failing id is the second of the three requested, so the failure
// comes after one item has already been looked up.
TEST_F(ReadingEntryTest, AFailedLookupOrARefusedTextFailsThePageLoad)
{
    DrawItems();
    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"").hr, S_OK);
    ComPtr<CComObject<TypedFieldWriter>> writer = MakeComObject<TypedFieldWriter>();
    ComPtr<CComObject<FailingLookupStore>> store = MakeComObject<FailingLookupStore>();
    store->inner = main->m_pObjectStore;
    store->failingId = symbols[1];
    struct Case {
        const char* what;
        HRESULT hr;
        HRESULT refusal;
        LMQObjectStore* store;
    } cases[] = {
        {"a lookup fails", E_ACCESSDENIED, S_OK, store.Get()},
        {"the writer refuses the text", E_OUTOFMEMORY, E_OUTOFMEMORY, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The writer is shared by both cases, so it is reset before the refusal of this case is
        // set. The first case sets S_OK, which leaves the lookup as the one cause of failure; the
        // second runs with the host's own store, so the refused text is.
        writer->Reset();
        writer->refusal = c.refusal;
        lmhost::CallResult r = Serve(LMDBPFDSvcs::LoadDiagram, u"Start=\"0\" Count=\"3\"", writer.Get(), c.store);
        EXPECT_EQ(r.hr, c.hr);
        EXPECT_EQ(Messages(r, Kind::Error).size(), 1u) << "the entry reports the failure to the host";
    }
}

// The XML answer holds nothing but text, so the VARIANT types cannot be seen there. The recording
// writer shows them, and comparing the pairs as a vector fixes name, type and order together.
TEST_F(ReadingEntryTest, TheDocumentRecordSetsItsFieldsInOrderWithTheirTypes)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId issued = build.Create(u"Schematic");
    // Status 4 reads the issued frame, so the diagram needs one before the first case. Its sheet
    // height and width are stored as doubles, matching the VT_R8 expected in the shared part of
    // the record.
    build.SetObject(diagram, u"IssuedSchematic", issued).SetText(diagram, u"LastRevisionLevel", u"B");
    build.SetText(issued, u"SheetSize", u"A3").Set(issued, u"SheetHeight", CComVariant(297.0));
    build.Set(issued, u"SheetWidth", CComVariant(420.0));
    objectdb::ObjectId target = build.CreateIn(documentSet, u"SharedDocuments", u"PPID");
    build.SetText(target, u"DocumentName", u"P-2");
    using Fields = TypedFieldWriter::Fields;
    const Fields head = {{u"ServerReference", VT_I4}, {u"Parent", VT_I4},   {u"Name", VT_BSTR},
                         {u"DiagramClass", VT_BSTR},  {u"Case", VT_I4},     {u"CaseName", VT_BSTR},
                         {u"SheetSizeOption", VT_BSTR}, {u"SheetHeight", VT_R8}, {u"SheetWidth", VT_R8},
                         {u"Status", VT_I4}};
    // Both records begin with the same ten fields and differ from Privileges or ReadOnly onward.
    // The lambda takes a copy of the shared head, so the cases do not affect one another.
    auto with = [&](Fields tail) {
        Fields all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        HRESULT (*entry)(Main&, BSTR);
        std::u16string attributes;
        Fields fields;
    } cases[] = {
        {LMDBPFDSvcs::GetDiagramSize, u"Status=\"4\" Last=\"1\" NoViewFit=\"1\"",
         with({{u"ReadOnly", VT_BSTR}, {u"RevisionLevel", VT_BSTR}, {u"Privileges", VT_I4}, {u"Filtered", VT_BSTR},
               {u"ObjectCount", VT_I4}, {u"Last", VT_BOOL}, {u"NoViewFit", VT_I4}})},
        {LMDBPFDSvcs::LoadDiagram, u"Target=\"" + ToU16(target) + u"\"",
         with({{u"Privileges", VT_I4}, {u"Filtered", VT_BSTR}, {u"Incremental", VT_I4}, {u"ContentsDoc", VT_I4}})},
    };
    ComPtr<CComObject<TypedFieldWriter>> writer = MakeComObject<TypedFieldWriter>();
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.attributes));
        // Cleared so that front() is the first record of this request, which is the Document
        // record; records for drawn items, if there are any, come after it.
        writer->records.clear();
        lmhost::CallResult r = Serve(c.entry, c.attributes, writer.Get());
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        ASSERT_FALSE(writer->records.empty());
        EXPECT_EQ(writer->records.front(), c.fields);
    }
}

// The Postprocess entry of a pipe's bag names the method to run on it. The first page covers
// positions 0 to 7 without Last and runs nothing; the second asks for 8 onward with Last and runs
// it once. Neither pipe is drawn on the diagram, so the pass is not limited to the diagram's own
// items.
TEST_F(ReadingTest, TheLastPageRunsThePipePostProcessing)
{
    DrawItems();
    objectdb::Builder build = Build();
    objectdb::ObjectId copied = build.Create(u"Pipe");
    objectdb::ObjectId other = build.Create(u"Pipe");
    int runs = 0;
    host->Library().RegisterMethod(u"Pipe", u"CopyPipe", [&](LMObject*, SAFEARRAY*, VARIANT*) {
        ++runs;
        return S_OK;
    });
    ComPtr<LMPropertyBag> bag;
    Obj(copied)->GetPropertyBag(&bag);
    bag->Write(CComVariant(u"Postprocess"), CComVariant(u"CopyPipe"));
    Obj(other)->GetPropertyBag(&bag);
    bag->Write(CComVariant(u"Keep"), CComVariant(u"x"));

    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"").hr, S_OK);
    ASSERT_EQ(Request(u"RadAzuDiagram::LoadDiagram", u"Start=\"0\" Count=\"8\"").hr, S_OK);
    EXPECT_EQ(runs, 0);
    lmhost::CallResult last = Request(u"RadAzuDiagram::LoadDiagram", u"Start=\"8\" Count=\"8\" Last=\"1\"");
    ASSERT_EQ(last.hr, S_OK) << ToUtf8(last.errorDescription);
    EXPECT_EQ(ParsedXml(last.document).Attr(u"/Response/Document", u"Last"), u"1");
    EXPECT_EQ(runs, 1);
    // Taking the entry out keeps a later Last request from running the method again. The second
    // pipe names no method, yet its bag is emptied too, so nothing meant to last can be kept in a
    // pipe's bag.
    EXPECT_EQ(BagEntry(copied, u"Postprocess"), u"<none>");
    EXPECT_EQ(BagEntry(other, u"Keep"), u"<none>") << "every pipe's bag is cleared";
    EXPECT_EQ(BagEntry(diagram, u"TotalCount"), u"11") << "the diagram keeps its lists until Close";
}

TEST_F(ReadingTest, ALastSizeOrDocumentRequestRunsThePipePostProcessingToo)
{
    objectdb::ObjectId pipe = Build().Create(u"Pipe");
    int runs = 0;
    host->Library().RegisterMethod(u"Pipe", u"CopyPipe", [&](LMObject*, SAFEARRAY*, VARIANT*) {
        ++runs;
        return S_OK;
    });
    for (const char16_t* request : {u"RadAzuDiagram::GetDiagramSize", u"RadAzuDiagram::OpenDiagram"}) {
        SCOPED_TRACE(ToUtf8(request));
        // The counter and the entry are set up anew in each pass, since the first request has
        // already consumed the Postprocess entry and the second would find nothing to run.
        runs = 0;
        ComPtr<LMPropertyBag> bag;
        Obj(pipe)->GetPropertyBag(&bag);
        bag->Write(CComVariant(u"Postprocess"), CComVariant(u"CopyPipe"));
        lmhost::CallResult r = Request(request, u"Last=\"1\"");
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(BagEntry(pipe, u"Postprocess"), u"<none>");
    }
}

TEST_F(ReadingTest, ADiagramWithNothingDrawnHasNoItemsAndEmptyPages)
{
    lmhost::CallResult size = Request(u"RadAzuDiagram::GetDiagramSize", u"");
    ASSERT_EQ(size.hr, S_OK);
    EXPECT_EQ(ParsedXml(size.document).Attr(u"/Response/Document", u"ObjectCount"), u"0");
    EXPECT_EQ(BagEntry(diagram, u"ObjectSymbolIDs"), u"");
    lmhost::CallResult page = Request(u"RadAzuDiagram::LoadDiagram", u"Start=\"0\" Count=\"10\" Last=\"1\"");
    ASSERT_EQ(page.hr, S_OK);
    ParsedXml answer(page.document);
    EXPECT_EQ(answer.Select(u"/Response/Document").size(), 1u);
    EXPECT_TRUE(answer.Select(u"//AnnotationElement").empty());
}

// LoadDiagram takes its items from the lists that GetDiagramSize stores and does not walk the
// frame itself. Without that earlier request the page is empty but successful, although eleven
// items are drawn.
TEST_F(ReadingTest, LoadingBeforeTheSizeIsKnownAnswersTheRecordAlone)
{
    DrawItems();
    lmhost::CallResult r = Request(u"RadAzuDiagram::LoadDiagram", u"Start=\"0\" Count=\"5\"");
    ASSERT_EQ(r.hr, S_OK);
    ParsedXml answer(r.document);
    EXPECT_EQ(answer.Attr(u"/Response/Document", u"Incremental"), u"1");
    EXPECT_TRUE(answer.Select(u"//AnnotationElement").empty());
}

// The deleted item still uses up its position: a count of 3 gives two elements, and the fourth
// symbol does not move up. Later pages thus keep their offsets, and no item is sent twice.
TEST_F(ReadingTest, ADeletedItemIsLeftOutOfItsPageAndTheRestFollows)
{
    DrawItems();
    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"").hr, S_OK);
    host->Run([&] { return Obj(symbols[1])->Delete(); });
    lmhost::CallResult r = Request(u"RadAzuDiagram::LoadDiagram", u"Start=\"0\" Count=\"3\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(ParsedXml(r.document).References(u"/Response/Document/AnnotationElement"), Ids({symbols[0], symbols[2]}));
}

// Opening, sizing and loading leave a single registration, so one Close is enough to remove it.
// Close also removes the stored total and lists, after which a page needs a new size request
// first.
TEST_F(ReadingTest, CloseUnregistersTheUserAndDropsTheStoredLists)
{
    DrawItems();
    ASSERT_EQ(Request(u"RadAzuDiagram::OpenDiagram", u"").hr, S_OK);
    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"").hr, S_OK);
    ASSERT_EQ(Request(u"RadAzuDiagram::LoadDiagram", u"Start=\"0\" Count=\"4\"").hr, S_OK);
    ASSERT_EQ(UserCount(), 1u);
    lmhost::CallResult r = Request(u"RadAzuDiagram::Close", u"");
    EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty());
    EXPECT_EQ(UserCount(), 0u) << "a Close without Status lets go of what an open without Status registered";
    EXPECT_EQ(BagEntry(diagram, u"TotalCount"), u"<none>");
    EXPECT_EQ(BagEntry(diagram, u"ConnectorIDs"), u"<none>");
}

TEST_F(ReadingTest, CloseRefusesAttributesItDoesNotTakeAndIgnoresNoDiagram)
{
    lmhost::CallResult named = Request(u"RadAzuDiagram::Close", u"Name=\"x\"");
    EXPECT_EQ(named.hr, E_INVALIDARG);
    // Only the start of the message is compared, since the column depends on how many digits the
    // diagram's id has.
    EXPECT_NE(named.errorDescription.find(u"Parsing element Document(Ln 1, Col "), std::u16string::npos)
        << ToUtf8(named.errorDescription);
    EXPECT_EQ(host->Call(u"RadAzuDiagram::Close", u"<Document ServerReference=\"0\"/>").hr, S_OK);
}

// Start 2 with Count 4 covers positions 2 to 5, the last two symbols and both markup items. No
// size request comes before it, so the items are taken from the frame during this one call. The
// user is registered all the same.
TEST_F(ReadingTest, TheOldOpenWritesTheRecordAndAPageAndStoresNothing)
{
    DrawItems();
    lmhost::CallResult r = Request(u"RadAzuDiagram::Open", u"Status=\"1\" Start=\"2\" Count=\"4\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml answer(r.document);
    EXPECT_EQ(answer.Attr(u"/Response/Document", u"Incremental"), u"<none>");
    EXPECT_EQ(answer.Attr(u"/Response/Document", u"ObjectCount"), u"<none>");
    EXPECT_EQ(answer.References(u"/Response/Document/AnnotationElement"),
              Ids({symbols[2], symbols[3], markup[0], markup[1]}));
    EXPECT_EQ(BagEntry(diagram, u"TotalCount"), u"<none>");
    EXPECT_EQ(UserCount(), 1u);
}

// The markup line lies between two symbols, so taking it out moves the following element down one
// index. Finding the last symbol in the list shows that the walk does not step over it. The line
// itself is still listed with the object symbols, in id order.
TEST_F(ReadingTest, LegacyMarkupAmongTheDrawnElementsMovesToTheMarkupLists)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId before = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
    objectdb::ObjectId legacy = build.CreateIn(schematic, u"DrawnElements", u"Line");
    build.Set(legacy, u"MarkUp", CComVariant(true));
    objectdb::ObjectId after = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"").hr, S_OK);
    EXPECT_EQ(BagEntry(diagram, u"ObjectSymbolIDs"), ToU16(before) + u";" + ToU16(legacy) + u";" + ToU16(after));
    EXPECT_EQ(ListedIds(schematic, u"MarkUp"), std::vector<LONG>{legacy});
    EXPECT_EQ(ListedIds(schematic, u"DrawnElements"), (std::vector<LONG>{before, after}));
}

// Detach takes an element only out of the attribute that owns it: one the frame merely lists
// stays at its index, and the walk must move past it rather than move it again and again.
TEST_F(ReadingTest, LegacyMarkupTheFrameOnlyListsIsMovedOnceAndTheWalkEnds)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId otherFrame = build.Create(u"Schematic");
    // CreateIn makes its attribute the owner, while the Add further down merely lists the element.
    // Both legacy lines are made before the loop and so ahead of the symbols around them, which is
    // why the expected ids are sorted below.
    struct Case {
        const char* what;
        objectdb::ObjectId legacy;
    } cases[] = {
        {"owned by another frame", build.CreateIn(otherFrame, u"DrawnElements", u"Line")},
        {"owned by nothing", build.Create(u"Line")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build.Set(c.legacy, u"MarkUp", CComVariant(true));
        objectdb::ObjectId before = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
        build.Add(schematic, u"DrawnElements", c.legacy);
        objectdb::ObjectId after = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
        ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"").hr, S_OK);
        std::vector<objectdb::ObjectId> listed = {before, c.legacy, after};
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(BagEntry(diagram, u"ObjectSymbolIDs"),
                  ToU16(listed[0]) + u";" + ToU16(listed[1]) + u";" + ToU16(listed[2]));
        EXPECT_EQ(ListedIds(schematic, u"MarkUp"), std::vector<LONG>{c.legacy});
        // Empties the frame for the next case; elements left behind would appear in its list
        // beside the three expected ones.
        for (objectdb::ObjectId id : {before, c.legacy, after})
            host->Run([&] { return Obj(id)->Delete(); });
    }
}

// Opening an issued diagram moves its legacy markup too: the issued frame's own MarkUp keeps
// it, beside the MarkUp of the current frame.
TEST_F(ReadingTest, LegacyMarkupOfAnIssuedFrameStaysInThatFramesMarkup)
{
    // One item ends up in the MarkUp of two frames, yet the bag lists it once, because the size
    // request goes through the issued frame. It no longer stands among that frame's drawn
    // elements, so a second opening does not find it there.
    objectdb::Builder build = Build();
    objectdb::ObjectId issued = build.Create(u"Schematic");
    build.SetObject(diagram, u"IssuedSchematic", issued);
    objectdb::ObjectId legacy = build.CreateIn(issued, u"DrawnElements", u"Line");
    build.Set(legacy, u"MarkUp", CComVariant(true));
    lmhost::CallResult r = Request(u"RadAzuDiagram::GetDiagramSize", u"Status=\"4\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(BagEntry(diagram, u"ObjectSymbolIDs"), ToU16(legacy));
    EXPECT_EQ(ListedIds(issued, u"MarkUp"), std::vector<LONG>{legacy});
    EXPECT_EQ(ListedIds(schematic, u"MarkUp"), std::vector<LONG>{legacy});
    EXPECT_TRUE(ListedIds(issued, u"DrawnElements").empty());
}

/// Passes the database's notifications on to the host and notes the host flag at each deletion.
class FlagAtDeletion : public objectdb::ChangeListener {
public:
    // Holds a plain reference, so the host must outlive the listener, and the listener must be
    // taken off the store before it goes out of scope.
    explicit FlagAtDeletion(lmhost::Host& host) : host_(host) {}
    void ObjectCreated(LMObject* object) override { host_.ObjectCreated(object); }
    void AttributeModified(LMObject* object, LMAttribute* attribute) override
    {
        host_.AttributeModified(object, attribute);
    }
    void AboutToDelete(LMObject* object) override
    {
        // The flag is read by exchanging it: setting it returns the old value, which is put back
        // at once. The host then gets the notification with the flag as the caller left it.
        const bool flag = host_.ExchangeFlag(true);
        host_.ExchangeFlag(flag);
        flags.push_back(flag);
        host_.AboutToDelete(object);
    }
    void ClaimStatusChanged(LMObject* object) override { host_.ClaimStatusChanged(object); }
    void TriggerFired(LMQTrigger* trigger) override { host_.TriggerFired(trigger); }

    std::vector<bool> flags;

private:
    lmhost::Host& host_;
};

TEST_F(ReadingTest, LegacyMarkupLosesItsDependentsWhileTheHostFlagIsSet)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId legacy = build.CreateIn(schematic, u"DrawnElements", u"Line");
    build.Set(legacy, u"MarkUp", CComVariant(true));
    objectdb::ObjectId label = build.CreateIn(legacy, u"LabelSymbols", u"LabelSymbol");
    objectdb::ObjectId leader = build.CreateIn(legacy, u"Leaders", u"Leader");
    FlagAtDeletion watcher(*host);
    objectdb::Store& store = host->Database().GetStore();
    store.SetListener(&watcher);
    lmhost::CallResult r = Request(u"RadAzuDiagram::GetDiagramSize", u"");
    // The host is put back as listener before the first ASSERT. A failed ASSERT returns from the
    // test at once, and the store would then keep a pointer to a destroyed local object.
    store.SetListener(host.get());
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_FALSE(Exists(label));
    EXPECT_FALSE(Exists(leader));
    EXPECT_TRUE(Exists(legacy));
    // Exactly two entries are expected, for the label and the leader. This also shows that the
    // markup line is moved and not deleted and made again. The exchange below returns the flag's
    // previous value, which must be false once the request has ended.
    EXPECT_EQ(watcher.flags, (std::vector<bool>{true, true})) << "each dependent is deleted under the flag";
    EXPECT_FALSE(host->ExchangeFlag(false)) << "the flag is set back";
    EXPECT_EQ(ListedIds(schematic, u"MarkUp"), std::vector<LONG>{legacy});
}

// Moved into the MarkUp of every review frame, the item is listed once when one of those is
// opened: the move does not add it a second time to the frame being walked.
TEST_F(ReadingTest, LegacyMarkupOfASubmittedOrCheckedFrameIsListedOnce)
{
    // Status 2 opens the submitted frame and status 3 the checked one. The walked frame is itself
    // among the targets of the move, so the item could be met both as a drawn element and as
    // markup; an ObjectCount of 1 rules that out.
    for (LONG status : {2, 3}) {
        SCOPED_TRACE(status);
        objectdb::Builder build = Build();
        objectdb::ObjectId frame = build.Create(u"Schematic");
        build.SetObject(diagram, status == 2 ? u"SubmittedSchematic" : u"CheckedSchematic", frame);
        objectdb::ObjectId legacy = build.CreateIn(frame, u"DrawnElements", u"Line");
        build.Set(legacy, u"MarkUp", CComVariant(true));
        lmhost::CallResult r = Request(u"RadAzuDiagram::GetDiagramSize", u"Status=\"" + ToU16(status) + u"\"");
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        EXPECT_EQ(ParsedXml(r.document).Attr(u"/Response/Document", u"ObjectCount"), u"1");
        EXPECT_EQ(BagEntry(diagram, u"ObjectSymbolIDs"), ToU16(legacy));
        EXPECT_EQ(ListedIds(frame, u"MarkUp"), std::vector<LONG>{legacy});
        EXPECT_EQ(ListedIds(schematic, u"MarkUp"), std::vector<LONG>{legacy});
        // The item is also in the MarkUp of the current frame, which both passes share. Deleting
        // it lets the second pass expect a single id there again.
        host->Run([&] { return Obj(legacy)->Delete(); });
    }
}

// The text in Y passes the size request, which still lists the symbol, and causes trouble only
// when its annotation is written. That failure costs one item and one report to the host, while
// the page itself succeeds, in contrast to a failed lookup.
TEST_F(ReadingTest, AnItemWhoseAnnotationFailsIsReportedOnceAndLeftOutOfItsPage)
{
    DrawItems();
    Build().Set(symbols[1], u"Y", CComVariant(u"not a number"));
    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"").hr, S_OK);
    lmhost::CallResult r = Request(u"RadAzuDiagram::LoadDiagram", u"Start=\"0\" Count=\"3\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(ParsedXml(r.document).References(u"/Response/Document/AnnotationElement"), Ids({symbols[0], symbols[2]}));
    std::vector<std::u16string> errors = Messages(r, Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(u"Cannot coerce attribute to a real"), std::u16string::npos) << ToUtf8(errors[0]);
}

TEST_F(ReadingTest, AListEntryThatHoldsNoObjectFailsTheWalk)
{
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL; // set, yet no object
    struct Case {
        const OLECHAR* attribute;
        std::u16string message;
    } cases[] = {
        {u"DrawnElements", u"Unable to open the 2th drawnelement for this diagram, its a bad vector reference"},
        {u"MarkUp", u"Unable to open the 2th markup item for this diagram, its a bad vector reference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.attribute));
        // A new frame per case keeps the bad entry of one attribute out of the other case. The
        // valid line fills index 1 and the null goes to index 2, the number that the message
        // names.
        objectdb::ObjectId frame = Build().Create(u"Schematic");
        Build().SetObject(diagram, u"CurrentSchematic", frame);
        Build().CreateIn(frame, c.attribute, u"Line");
        Build().Set(frame, c.attribute, none, 2);
        lmhost::CallResult r = Request(u"RadAzuDiagram::GetDiagramSize", u"");
        EXPECT_EQ(r.hr, E_FAIL);
        EXPECT_EQ(FirstDesc(r.errorDescription), c.message);
        std::vector<std::u16string> errors = Messages(r, Kind::Error);
        // Counted by exact text, so a report of the same failure with more text around it does not
        // count here.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), c.message), 1) << "reported by the walk";
    }
}

// The record describes the target, with the target's id and class, and points back to the
// requested diagram through ContentsDoc. NoViewFit is sent but must not come back, although a
// request without a target does answer it.
TEST_F(ReadingTest, ATargetAnswersItsOwnRecordForTheDiagram)
{
    objectdb::ObjectId other = Build().CreateIn(documentSet, u"SharedDocuments", u"PPID");
    Build().SetText(other, u"DocumentName", u"P-2");
    lmhost::CallResult r = Request(u"RadAzuDiagram::OpenDiagram", u"Target=\"" + ToU16(other) + u"\" NoViewFit=\"1\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml answer(r.document);
    EXPECT_EQ(answer.Attr(u"/Response/Document", u"ServerReference"), ToU16(other));
    EXPECT_EQ(answer.Attr(u"/Response/Document", u"DiagramClass"), u"PPID");
    EXPECT_EQ(answer.Attr(u"/Response/Document", u"ContentsDoc"), ToU16(diagram));
    EXPECT_EQ(answer.Attr(u"/Response/Document", u"NoViewFit"), u"<none>");
}

// The first request succeeds and leaves case 1 current again although it asked for 2. The second
// asks for a status whose frame the diagram lacks, fails before the record is written, and so
// leaves case 2 in Main for whatever runs next.
TEST_F(ReadingTest, TheCaseOfARequestHoldsUntilTheRecordMakesTheDefaultCaseCurrent)
{
    ASSERT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"Case=\"2\"").hr, S_OK);
    EXPECT_EQ(main->m_currentCase, 1);
    EXPECT_EQ(Request(u"RadAzuDiagram::GetDiagramSize", u"Case=\"2\" Status=\"3\"").hr, E_FAIL);
    EXPECT_EQ(main->m_currentCase, 2) << "a request that stops before its record keeps its Case";
}

// Splitting and joining need no host, so this is a plain test. Duplicates fall away and order is
// restored: 5;5;3 becomes 3;5. Empty text gives no ids, not a single 0. A leading space is
// ignored, while a part that is not a number counts as 0 and sorts first.
TEST(ReadingIds, IdTextsJoinAscendingAndSplitWithoutDuplicates)
{
    SortedIdSet ids;
    OpenDiagramHandler::SplitIds(u"5;5;3", ids);
    EXPECT_EQ(std::u16string(OpenDiagramHandler::JoinIds(ids).View()), u"3;5");
    SortedIdSet none;
    OpenDiagramHandler::SplitIds(u"", none);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(std::u16string(OpenDiagramHandler::JoinIds(none).View()), u"");
    SortedIdSet odd;
    OpenDiagramHandler::SplitIds(u" 12;x;7001", odd);
    EXPECT_EQ(std::u16string(OpenDiagramHandler::JoinIds(odd).View()), u"0;12;7001");
}

} // namespace
