// Package imports: the flags a start and an end leave, the initial count stored, and the one event
// each viewer receives where an event per object would have gone.
#include <algorithm>
#include <string>
#include <vector>
#include "events/eventsfixture.h"
#include "win/winutf.h"

namespace {

/// What one event text holds: "<client> <each element of ModifyDoc and of its children>", a
/// Document marked incremental followed by "+": "alice Modify Document+", "bob UseExisting".
std::string ElementSummary(const std::u16string& client, const std::u16string& text)
{
    ParsedXml xml(text);
    std::u16string line = client;
    for (const std::u16string xpath : {u"/ModifyDoc/*", u"/ModifyDoc/*/*"}) {
        for (auto& element : xml.Select(xpath)) {
            CComBSTR name;
            element->get_nodeName(&name);
            line += u" " + std::u16string(name.View());
            if (ParsedXml::AttrOf(element, u"Incremental") == u"1") line += u"+";
        }
    }
    return std::string(line.begin(), line.end());
}

std::vector<std::string> ElementSummaries(const lmhost::CallResult& r)
{
    std::vector<std::string> lines;
    for (const auto& [client, texts] : r.events)
        for (const auto& text : texts) lines.push_back(ElementSummary(client, text));
    std::sort(lines.begin(), lines.end());
    return lines;
}

constexpr VARIANT_BOOL T = VARIANT_TRUE;
constexpr VARIANT_BOOL F = VARIANT_FALSE;

} // namespace

/// The reading fixture's diagram with its items drawn (11 drawn elements), viewed by alice and
/// bob at status 1.
class PackageImportTest : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        View(u"alice", 1);
        View(u"bob", 1);
    }
    /// PackageImport in a host call, the diagram id as given.
    lmhost::CallResult Import(VARIANT_BOOL started, const VARIANT& id, VARIANT_BOOL useExisting, VARIANT_BOOL fast)
    {
        return host->Run([&] { return main->PackageImport(started, id, useExisting, fast); });
    }
    lmhost::CallResult Import(VARIANT_BOOL started, VARIANT_BOOL useExisting, VARIANT_BOOL fast)
    {
        return Import(started, CComVariant(static_cast<LONG>(diagram)), useExisting, fast);
    }
    /// "importing,useExisting" as they stand: whether a fast import is under way, and whether
    /// the host's own imports collect what they reuse.
    std::string Flags() const
    {
        auto reused = main->m_reusedObjects.find(u"");
        const bool collecting = reused != main->m_reusedObjects.end() && reused->second.collecting;
        return std::to_string(!main->m_fastImports.empty()) + "," + std::to_string(collecting);
    }
    void SetCollecting(bool collecting) { main->m_reusedObjects[u""].collecting = collecting; }
    /// A fast import of the fixture's diagram under way (begun by the host), or none.
    void SetImporting(bool importing)
    {
        main->m_fastImports.clear();
        if (importing) main->m_fastImports.push_back({static_cast<LONG>(schematic), 1, {static_cast<LONG>(diagram)}, u""});
    }
};

TEST_F(PackageImportTest, TheFlagsAStartOrAnEndLeaveAndTheEventsItSends)
{
    const struct Row {
        const char* name;
        const char* flagsBefore; // "importing,useExisting"
        VARIANT_BOOL started, useExisting, fast;
        const char* flagsAfter;
        std::vector<std::string> events;
    } rows[] = {
        {"a fast start with use-existing", "0,0", T, T, T, "1,1", {}},
        {"a fast start without", "0,0", T, F, T, "1,0", {}},
        {"a fast start takes only VARIANT_TRUE as use-existing", "0,0", T, 1, T, "1,0", {}},
        {"any fast flag but 0 is fast", "0,0", T, F, 1, "1,0", {}},
        {"a start is only VARIANT_TRUE", "0,0", 1, F, T, "0,0", {}},
        {"the end of a fast import: one incremental event each", "1,1", F, F, F, "0,0",
         {"alice Modify Document+", "bob Modify Document+"}},
        {"the end of a fast import with use-existing: the same", "1,0", F, T, F, "0,0",
         {"alice Modify Document+", "bob Modify Document+"}},
        {"an end without a fast start, with use-existing", "0,1", F, T, F, "0,0",
         {"alice UseExisting", "bob UseExisting"}},
        {"a start that is not fast, with use-existing", "0,0", T, T, F, "0,0",
         {"alice UseExisting", "bob UseExisting"}},
        {"an end without a fast start or use-existing", "0,1", F, F, F, "0,0", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetImporting(row.flagsBefore[0] == '1');
        SetCollecting(row.flagsBefore[2] == '1');
        lmhost::CallResult r = Import(row.started, row.useExisting, row.fast);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(Flags(), row.flagsAfter);
        EXPECT_EQ(ElementSummaries(r), row.events);
    }
}

TEST_F(PackageImportTest, AFastImportDropsItsEventsAndListsItsNewSymbolsForReuse)
{
    main->m_reusedObjects[u""].ids.Insert(static_cast<LONG>(symbols[0])); // left from before: the start empties the set
    ASSERT_EQ(Import(T, T, T).hr, S_OK);
    EXPECT_EQ(BagEntry(diagram, u"InitialCount"), u"11");
    EXPECT_TRUE(main->ReusedObjectIds(u"").empty());

    // What the import draws sends nothing, a change to what was there neither; the new symbol
    // is listed.
    objectdb::ObjectId added = 0;
    lmhost::CallResult during = host->Run([&] {
        objectdb::Builder build = Build();
        host->Context()->BeginOperation();
        added = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
        build.SetText(symbols[1], u"BaseStyle", u"Dashed");
        HRESULT hr = main->UpdateDiagramsWithNewObject(Obj(added).Get());
        host->Context()->EndOperation();
        return hr;
    });
    EXPECT_EQ(during.hr, S_OK);
    EXPECT_TRUE(during.events.empty());
    EXPECT_EQ(main->ReusedObjectIds(u""), std::vector<LONG>{static_cast<LONG>(added)});

    lmhost::CallResult end = Import(F, F, F);
    EXPECT_EQ(end.hr, S_OK);
    EXPECT_EQ(ElementSummaries(end), (std::vector<std::string>{"alice Modify Document+", "bob Modify Document+"}));
    EXPECT_EQ(BagEntry(diagram, u"UseObjects"), u"<UseExisting><Object OID=\"" + ToU16(added) + u"\"/></UseExisting>\r\n");
    // The count stays for the size request, which then sizes what the import added.
    EXPECT_EQ(BagEntry(diagram, u"InitialCount"), u"11");
}

TEST_F(PackageImportTest, AFastStartOnAnEmptyFrameStoresNoCountButStillSuppresses)
{
    const objectdb::ObjectId empty = Build().Create(u"Diagram");
    Build().SetObject(empty, u"CurrentSchematic", Build().Create(u"Schematic"));
    EXPECT_EQ(Import(T, CComVariant(static_cast<LONG>(empty)), T, T).hr, S_OK);
    EXPECT_EQ(Flags(), "1,1");
    EXPECT_EQ(BagEntry(empty, u"InitialCount"), u"<none>");
}

TEST_F(PackageImportTest, ADiagramIdIsConvertedAndWhatNamesNoDiagramStartsNothing)
{
    const objectdb::ObjectId frameless = Build().Create(u"Diagram");
    CComVariant big(1e12);
    CComVariant small(static_cast<SHORT>(diagram));
    const struct Row {
        const char* name;
        CComVariant id;
        HRESULT hr;
        const char* flags;
    } rows[] = {
        {"a diagram id of two bytes", small, S_OK, "1,1"},
        {"a diagram id as text", CComVariant(ToU16(diagram).c_str()), S_OK, "1,1"},
        {"text that is no number", CComVariant(u"PFD-100"), DISP_E_TYPEMISMATCH, "0,0"},
        {"a number beyond 32 bits", big, DISP_E_TYPEMISMATCH, "0,0"},
        {"an id of no object", CComVariant(LONG{999999}), LM_E_NOOBJECT, "0,0"},
        {"an object that is no diagram", CComVariant(static_cast<LONG>(symbols[0])), S_OK, "0,0"},
        {"a diagram without a current frame", CComVariant(static_cast<LONG>(frameless)), S_OK, "0,0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetImporting(false);
        SetCollecting(false);
        lmhost::CallResult r = Import(T, row.id, T, T);
        EXPECT_EQ(r.hr, row.hr);
        if (FAILED(row.hr)) {
            EXPECT_FALSE(r.errorDescription.empty());
        }
        EXPECT_EQ(Flags(), row.flags);
        EXPECT_TRUE(r.events.empty());
    }
}

TEST_F(PackageImportTest, AnEndNamingNoDiagramOnlyPostprocessesThePipes)
{
    SetImporting(true);
    SetCollecting(true);
    for (LONG id : {LONG{0}, static_cast<LONG>(symbols[0])}) {
        lmhost::CallResult r = Import(F, CComVariant(id), T, F);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_TRUE(r.events.empty());
        EXPECT_EQ(Flags(), "1,1") << "an end naming no diagram ends no import";
    }
}
