/*
 * Drives the response writer through its interface and compares the whole XML text it yields with
 * an exact expected string. A fixture holds one response and the writer taken from it, so whatever
 * is called on the writer shows in the document read back through the response. Records are filled
 * first, then handed to a group or element, which renders their fields as attributes. The document
 * can be read at any moment, even with groups still open. Other tests call the field rendering and
 * escaping functions directly, or check return codes, text kept apart between writers, and the
 * response's action marks.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include "hostimpl/response.h"
#include "scratchpath.h"

using namespace lmhost;

namespace {

// The response is built by its member initializer, so it exists when the constructor body asks it
// for the writer.
struct Fixture {
    ComPtr<CComObject<ResponseImpl>> response = MakeComObject<ResponseImpl>();
    ComPtr<ResponseWriter> writer;
    Fixture() { response->GetWriter(&writer); }

    // Fields are set in list order, and the rendered attributes follow that order, so a case's
    // expected text depends on how its list is written.
    ComPtr<ResponseRecord> Record(std::initializer_list<std::pair<const char16_t*, CComVariant>> fields)
    {
        ComPtr<ResponseRecord> r;
        writer->NewRecord(&r);
        for (const auto& [name, value] : fields) r->SetField(CComBSTR(name), value);
        return r;
    }
    // Reads through the response's own writer rather than the interface pointer, which also shows
    // that both reach the same text.
    std::u16string Document() { return response->Writer().Document(); }
};

// The expected document is the full text with its Response root, so stray or lost output anywhere
// fails the case.
struct WriterCase {
    const char* what;
    std::function<void(Fixture&)> calls;
    const char16_t* document;
};

} // namespace

TEST(ResponseWriter, RendersCallSequences)
{
    const WriterCase cases[] = {
        {"nothing written", [](Fixture& f) { f.writer->Begin(); f.writer->End(); }, u"<Response></Response>"},
        {"group with leaf",
         [](Fixture& f) {
             f.writer->Begin();
             f.writer->OpenGroup(CComBSTR(u"Objects"), nullptr);
             f.writer->AddElement(CComBSTR(u"Object"), f.Record({{u"Id", CComVariant(LONG(7))}}), nullptr);
             // An empty name closes the innermost group whatever it is called, here Objects; a
             // name that is given has to match.
             f.writer->CloseGroup(CComBSTR(u""));
             f.writer->End();
         },
         u"<Response><Objects><Object Id=\"7\"/></Objects></Response>"},
        {"unclosed groups are closed by End, innermost first",
         [](Fixture& f) {
             // Begin is not called in this case, yet the root element still opens ahead of the
             // first group.
             f.writer->OpenGroup(CComBSTR(u"A"), nullptr);
             f.writer->OpenGroup(CComBSTR(u"B"), nullptr);
             f.writer->End();
         },
         u"<Response><A><B></B></A></Response>"},
        {"End twice changes nothing",
         [](Fixture& f) {
             f.writer->OpenGroup(CComBSTR(u"A"), nullptr);
             f.writer->End();
             // The second End finds nothing left to close and must not add another closing tag.
             f.writer->End();
         },
         u"<Response><A></A></Response>"},
        {"a group left open without End still closes in the document",
         [](Fixture& f) { f.writer->OpenGroup(CComBSTR(u"ModifyDoc"), f.Record({{u"Status", CComVariant(LONG(1))}})); },
         u"<Response><ModifyDoc Status=\"1\"></ModifyDoc></Response>"},
        {"CloseGroup by name closes only a matching innermost group",
         [](Fixture& f) {
             f.writer->OpenGroup(CComBSTR(u"A"), nullptr);
             // The innermost group is A, so closing B does nothing and X still lands inside A. The
             // matching close two lines on is what puts Y beside A.
             f.writer->CloseGroup(CComBSTR(u"B"));
             f.writer->AddElement(CComBSTR(u"X"), nullptr, nullptr);
             f.writer->CloseGroup(CComBSTR(u"A"));
             f.writer->AddElement(CComBSTR(u"Y"), nullptr, nullptr);
         },
         u"<Response><A><X/></A><Y/></Response>"},
        {"a field set twice keeps its place and takes the new value",
         [](Fixture& f) {
             auto r = f.Record({{u"MapReference", CComVariant(LONG(1))}, {u"MapSymbol", CComVariant(u"a")}});
             // The new value goes into the field's existing place: MapReference reads 2 but still
             // stands before MapSymbol instead of moving to the end.
             r->SetField(CComBSTR(u"MapReference"), CComVariant(LONG(2)));
             f.writer->AddElement(CComBSTR(u"Item"), r, nullptr);
         },
         u"<Response><Item MapReference=\"2\" MapSymbol=\"a\"/></Response>"},
        {"a null record gives no attributes; Clear empties a record",
         [](Fixture& f) {
             auto r = f.Record({{u"X", CComVariant(LONG(1))}});
             // The record is emptied before it is used, so E renders with no attributes, just as G
             // does with a null record.
             r->Clear();
             f.writer->OpenGroup(CComBSTR(u"G"), nullptr);
             f.writer->AddElement(CComBSTR(u"E"), r, nullptr);
         },
         u"<Response><G><E/></G></Response>"},
        {"field types",
         [](Fixture& f) {
             // A default CComVariant is VT_EMPTY, so a null has to be made by setting the type.
             // Both must give an attribute with empty text, not drop the attribute.
             CComVariant nullValue;
             nullValue.vt = VT_NULL;
             f.writer->AddElement(CComBSTR(u"F"),
                                  f.Record({{u"I", CComVariant(LONG(-42))},
                                            {u"R", CComVariant(0.1)},
                                            {u"B", CComVariant(true)},
                                            {u"C", CComVariant(false)},
                                            {u"E", CComVariant()},
                                            {u"N", nullValue},
                                            {u"S", CComVariant(u"a\"b<c>&\nd")}}),
                                  nullptr);
         },
         u"<Response><F I=\"-42\" R=\"0.1\" B=\"1\" C=\"0\" E=\"\" N=\"\" S=\"a&quot;b&lt;c&gt;&amp;&#10;d\"/></Response>"},
        {"element text is escaped, WriteText is not",
         [](Fixture& f) {
             f.writer->OpenGroup(CComBSTR(u"Document"), nullptr);
             f.writer->AddElement(CComBSTR(u"Q"), nullptr, CComBSTR(u"a<b & c"));
             // Raw text goes in as it stands, so its caller has to supply well-formed markup; the
             // element text above is escaped by the writer.
             f.writer->WriteText(CComBSTR(u"<Raw x=\"1\"/>"));
         },
         u"<Response><Document><Q>a&lt;b &amp; c</Q><Raw x=\"1\"/></Document></Response>"},
    };
    for (const auto& c : cases) {
        // A fresh response for each row keeps one case's open groups and text out of the next.
        Fixture f;
        c.calls(f);
        EXPECT_EQ(f.Document(), c.document) << c.what;
    }
}

TEST(ResponseWriter, RecordKeepsItsOwnCopyOfTheValue)
{
    Fixture f;
    ComPtr<ResponseRecord> r;
    f.writer->NewRecord(&r);
    {
        CComVariant text(u"before");
        r->SetField(CComBSTR(u"Name"), text);
    } // the caller frees its BSTR: the record must not refer to it
    f.writer->AddElement(CComBSTR(u"E"), r, nullptr);
    EXPECT_EQ(f.Document(), u"<Response><E Name=\"before\"/></Response>");
}

TEST(ResponseWriter, FieldsRenderAsTheXmlFormatterDoes)
{
    // Doubles get the shortest digits that read back to the same value: 1.0 loses its point, one
    // third takes sixteen digits, 1e21 turns to an exponent and negative zero keeps its sign.
    struct Row {
        double value;
        const char16_t* text;
    } rows[] = {{1.0, u"1"}, {2.5, u"2.5"}, {1.0 / 3.0, u"0.3333333333333333"}, {1e21, u"1e+21"}, {-0.0, u"-0"}};
    for (const auto& row : rows) EXPECT_EQ(RenderField(CComVariant(row.value)), row.text) << row.value;
    LONG held = 12;
    // A by-reference variant holds only a pointer to the number, so rendering has to follow it to
    // reach 12, and held must outlive the call.
    VARIANT byRef;
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &held;
    EXPECT_EQ(RenderField(byRef), u"12");
    CComVariant date;
    // A VT_DATE is a count of days held in a double; it renders as that plain number, with .5 for
    // noon, not as a calendar date.
    date.vt = VT_DATE;
    date.date = 45000.5;
    EXPECT_EQ(RenderField(date), u"45000.5");
}

TEST(ResponseWriter, AttributesEscapeQuotesAndLineBreaksElementTextDoesNot)
{
    // An XML parser turns raw line breaks and tabs in an attribute into spaces, so they become
    // character references there, while element text keeps them. Apostrophes stay as they are in
    // both, since attributes are delimited by double quotes.
    struct Row {
        const char16_t* text;
        const char16_t* attribute;
        const char16_t* element;
    } rows[] = {
        {u"a&b<c>d", u"a&amp;b&lt;c&gt;d", u"a&amp;b&lt;c&gt;d"},
        {u"say \"hi\" 'x'", u"say &quot;hi&quot; 'x'", u"say \"hi\" 'x'"},
        {u"1\r\n2\t3", u"1&#13;&#10;2&#9;3", u"1\r\n2\t3"},
        {u"", u"", u""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Escape(row.text, EscapeFor::Attribute), row.attribute);
        EXPECT_EQ(Escape(row.text, EscapeFor::Text), row.element);
    }
}

TEST(ResponseWriter, BadCallsFailWithoutBreakingTheDocument)
{
    Fixture f;
    EXPECT_EQ(f.writer->NewRecord(nullptr), E_POINTER);
    EXPECT_EQ(f.writer->OpenGroup(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(f.writer->AddElement(CComBSTR(u""), nullptr, nullptr), E_INVALIDARG);
    // With no group open there is nothing to close, which is answered with S_FALSE, a success
    // code, unlike the missing names above.
    EXPECT_EQ(f.writer->CloseGroup(nullptr), S_FALSE);
    ComPtr<ResponseRecord> r;
    f.writer->NewRecord(&r);
    EXPECT_EQ(r->SetField(nullptr, CComVariant(LONG(1))), E_INVALIDARG);
    EXPECT_EQ(f.Document(), u"<Response></Response>");
}

TEST(ResponseWriter, AttachedFileShowsItsTextAtItsPlace)
{
    std::string path = ScratchPath("host_attach", ".xml").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // writer reads the file.
    std::ofstream(path) << "<Drawing a=\"1\"/>";
    Fixture f;
    f.writer->AddElement(CComBSTR(u"Before"), nullptr, nullptr);
    CComVariant flag(false);
    // Widens the path byte by byte, which is right for plain ASCII paths only.
    std::u16string p(path.begin(), path.end());
    EXPECT_EQ(f.writer->AttachFile(CComBSTR(p), flag), S_OK);
    // The failed attachment must leave no trace: neither an element in the document nor an entry
    // in the list of attached files checked below.
    EXPECT_NE(f.writer->AttachFile(CComBSTR(u"/no/such/file.xml"), flag), S_OK);
    EXPECT_EQ(f.Document(), u"<Response><Before/><AttachedFile Path=\"" + p +
                                u"\">&lt;Drawing a=\"1\"/&gt;</AttachedFile></Response>");
    ASSERT_EQ(f.response->Writer().AttachedFiles().size(), 1u);
    std::remove(path.c_str());
}

// A writer's buffer is handed to the thread's next writer: the answers of the writers after it,
// one started while another is still open, and one started over, hold only their own text.
TEST(ResponseWriter, AnswersAfterALargeOneHoldOnlyTheirOwnText)
{
    // Large enough that leftovers of this page in a reused buffer would show plainly in the short
    // answers that follow.
    const std::u16string page(300000, u'p');
    {
        Fixture large;
        large.writer->WriteText(CComBSTR(page));
        EXPECT_EQ(large.Document(), u"<Response>" + page + u"</Response>");
    }
    Fixture next;
    next.writer->WriteText(CComBSTR(u"<a/>"));
    {
        // Starts while next still holds unfinished text, so the two writers must not share a
        // buffer; next then carries on after its own first element.
        Fixture nested;
        nested.writer->AddElement(CComBSTR(u"b"), nullptr, nullptr);
        EXPECT_EQ(nested.Document(), u"<Response><b/></Response>");
    }
    next.writer->WriteText(CComBSTR(u"<c/>"));
    EXPECT_EQ(next.Document(), u"<Response><a/><c/></Response>");
    // Reset drops the text written so far but leaves the same writer usable, so only the d element
    // appears under a new root.
    next.response->Writer().Reset();
    next.writer->WriteText(CComBSTR(u"<d/>"));
    EXPECT_EQ(next.Document(), u"<Response><d/></Response>");
}

TEST(Response, GivesOneWriterAndRecordsActionMarks)
{
    Fixture f;
    ComPtr<ResponseWriter> again;
    f.response->GetWriter(&again);
    EXPECT_EQ(again.Get(), f.writer.Get());
    EXPECT_EQ(f.response->GetWriter(nullptr), E_POINTER);
    // Two identical marks must count as two: the list records calls and does not merge equal ones.
    f.response->MarkActionStart(-1, CComVariant());
    f.response->MarkActionStart(-1, CComVariant());
    EXPECT_EQ(f.response->MarkedActions().size(), 2u);
}
