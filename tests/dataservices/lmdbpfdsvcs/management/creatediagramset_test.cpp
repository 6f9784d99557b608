// Diagram sets: the request "DwgManagement::CreateDiagramSet" and the automation method
// CreateDocumentSet, served by the host.
#include <string>
#include <vector>

#include "management/creatediagramset.h"
#include "management/managementfixture.h"
#include "msxml/msxml.h"
#include "win/winutf.h"

namespace {

// Checks that a diagram set is made, through an XML request and an automation call, either empty
// or with an existing diagram as its first member. SetUp makes one diagram with a frame and one
// pump, which stands for an object of the wrong kind. Each test takes a snapshot with Made() and
// compares it after the call; entry 2 of it lists the sets. A successful call must add exactly one
// set, and a refused one must leave the snapshot as it was.
class CreateDiagramSetTest : public ManagementTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first because the two objects are made through it.
        ManagementTest::SetUp();
        diagram = DiagramWithFrame(u"P-200");
        pump = Build().Create(u"Pump");
    }
    // The whole text is passed on as given, so a test can also send text that is not well-formed.
    lmhost::CallResult Request(const std::u16string& text)
    {
        return host->Call(u"DwgManagement::CreateDiagramSet", text);
    }
    /// The one set made since `before` (0 when there is not exactly one).
    LONG MadeSet(const std::vector<std::vector<LONG>>& before)
    {
        std::vector<LONG> added = New(before[2], Instances(u"DocumentSet"));
        return added.size() == 1 ? added[0] : 0;
    }
    std::u16string Ref(LONG id) { return ToU16(id); }

    objectdb::ObjectId diagram = 0, pump = 0;
};

TEST_F(CreateDiagramSetTest, ASetIsMadeEmptyOrBasedOnADiagramThatTakesItsNewName)
{
    // The rows share one diagram and depend on their order: the second renames P-200 to P-201, and
    // the later rows expect that name to stay. A reference of 0 or below counts as no diagram, so
    // the set is made empty and the Name beside the reference is not applied.
    const struct {
        std::u16string basedOn; // the BasedOnDoc element, or none
        bool member;            // the diagram is the set's first member
        const char16_t* diagramName;
    } rows[] = {
        {u"", false, u"P-200"},
        {u"<BasedOnDoc ServerReference=\"" + Ref(diagram) + u"\" Name=\"P-201\"/>", true, u"P-201"},
        {u"<BasedOnDoc ServerReference=\" " + Ref(diagram) + u" \"/>", true, u"P-201"}, // blanks around, no new name
        {u"<BasedOnDoc ServerReference=\"0\" Name=\"P-202\"/>", false, u"P-201"},
        {u"<BasedOnDoc ServerReference=\"-3\" Name=\"P-202\"/>", false, u"P-201"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(ToUtf8(row.basedOn));
        // Taken anew in each round, because each row adds a set that the next round must not
        // count.
        const auto before = Made();
        lmhost::CallResult r = Request(u"<DiagramSet Name=\"Area 2\">" + row.basedOn + u"</DiagramSet>");
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        const LONG set = MadeSet(before);
        ASSERT_NE(set, 0);
        EXPECT_EQ(Value(set, u"DocumentSetName"), u"Area 2");
        EXPECT_EQ(Values(set, u"SharedDocuments"), row.member ? std::vector<LONG>{LONG(diagram)} : std::vector<LONG>{});
        EXPECT_EQ(Value(diagram, u"DocumentName"), row.diagramName);
        ParsedXml answer(r.document);
        ASSERT_EQ(answer.Select(u"/Response/*").size(), 1u) << ToUtf8(r.document);
        EXPECT_EQ(answer.Attr(u"/Response/DocumentSet", u"ServerReference"), ToU16(set));
        EXPECT_EQ(answer.Attr(u"/Response/DocumentSet", u"Name"), u"Area 2");
    }
}

TEST_F(CreateDiagramSetTest, TextThatIsNotXmlFailsAndTextThatNamesNoSetIsAnsweredWithNothingMade)
{
    const auto before = Made();
    // The closing tag is left out, so the parser fails before anything is made.
    lmhost::CallResult malformed = Request(u"<DiagramSet Name=\"Area 2\">");
    EXPECT_EQ(malformed.hr, XML_E_MALFORMED);
    EXPECT_TRUE(ParsedXml(malformed.document).Select(u"/Response/*").empty()) << ToUtf8(malformed.document);
    EXPECT_EQ(Errors(malformed).size(), 1u);

    // A BasedOnDoc without a ServerReference is not treated as an empty set: the call succeeds,
    // but nothing is made or renamed and the answer holds no record.
    lmhost::CallResult noReference = Request(u"<DiagramSet Name=\"Area 2\"><BasedOnDoc Name=\"P-9\"/></DiagramSet>");
    EXPECT_EQ(noReference.hr, S_OK);
    EXPECT_TRUE(ParsedXml(noReference.document).Select(u"/Response/*").empty()) << ToUtf8(noReference.document);
    EXPECT_EQ(Made(), before);
    EXPECT_EQ(Value(diagram, u"DocumentName"), u"P-200");
}

TEST_F(CreateDiagramSetTest, ABasedOnDocThatIsNoDiagramIsRefusedBeforeTheSetIsMade)
{
    // Only 9999 is a readable id, so it alone reaches the lookup that finds no object. The pump
    // exists but is no diagram, and gets the same E_INVALIDARG as the unreadable texts.
    const struct {
        std::u16string reference;
        HRESULT hr;
    } rows[] = {
        {u"9999", LM_E_NOOBJECT},
        // Not a whole number: never read as the id it begins with or wraps onto.
        {u"99999999999", E_INVALIDARG},
        {u"-99999999999", E_INVALIDARG},
        {u"abc", E_INVALIDARG},
        {Ref(diagram) + u"x", E_INVALIDARG},
        {Ref(pump), E_INVALIDARG},
    };
    const auto before = Made();
    for (const auto& row : rows) {
        SCOPED_TRACE(ToUtf8(row.reference));
        lmhost::CallResult r = Request(u"<DiagramSet Name=\"Area 2\"><BasedOnDoc ServerReference=\"" + row.reference +
                                       u"\" Name=\"P-9\"/></DiagramSet>");
        EXPECT_EQ(r.hr, row.hr);
        EXPECT_EQ(Errors(r).size(), 1u);
        EXPECT_EQ(Made(), before);
    }
}

TEST_F(CreateDiagramSetTest, TheAutomationMethodTakesAnIntegerIdOnly)
{
    // The variant below stores only the address of this variable, so it must live until the last
    // call has run.
    LONG byReference = LONG(diagram);
    CComVariant reference;
    reference.vt = VT_I4 | VT_BYREF;
    reference.plVal = &byReference;
    CComVariant missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    // An id of 0 makes an empty set. An integer by reference or a 16-bit one is taken as well, and
    // the short cast relies on the test store's ids being small. Omitted, empty and text arguments
    // are type mismatches, even "1"; the pump's id has the right type and fails later, on its
    // class.
    const struct {
        CComVariant basedOn;
        HRESULT hr;
        std::vector<LONG> members;
    } rows[] = {
        {CComVariant(LONG(0)), S_OK, {}},
        {reference, S_OK, {LONG(diagram)}},
        {CComVariant(static_cast<short>(diagram)), S_OK, {LONG(diagram)}},
        {missing, DISP_E_TYPEMISMATCH, {}},
        {CComVariant(), DISP_E_TYPEMISMATCH, {}},
        {CComVariant(u"1"), DISP_E_TYPEMISMATCH, {}},
        {CComVariant(LONG(pump)), E_INVALIDARG, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        const auto before = Made();
        LONG made = 0;
        lmhost::CallResult r = host->Run([&] {
            // The pointer is released inside the host call, and only the id is carried out.
            ComPtr<IDispatch> set;
            HRESULT hr = main->CreateDocumentSet(CComBSTR(u"Area 3"), row.basedOn, &set);
            made = Id(QueryTo<LMObject>(set.Get()).Get());
            return hr;
        });
        EXPECT_EQ(r.hr, row.hr);
        if (FAILED(row.hr)) {
            EXPECT_EQ(Made(), before);
            // A refused call made no set, so there is nothing further to read.
            continue;
        }
        // The object handed back must be the very set that was added to the store.
        EXPECT_EQ(MadeSet(before), made);
        EXPECT_EQ(Value(made, u"DocumentSetName"), u"Area 3");
        EXPECT_EQ(Values(made, u"SharedDocuments"), row.members);
    }
}

} // namespace
