/*
 * These tests drive an XML string writer, made by CreateXMLStringWriter, through its COM
 * interfaces and compare the UTF-16 text it builds, converted to UTF-8, with exact literals. The
 * fixture holds one writer, and tests that loop over rows replace it for each row, because open
 * elements would otherwise carry over. A refused call is checked by its HRESULT and, where it
 * leaves one, by the thread's error object. That object belongs to the thread and not to the
 * writer, so the fixture empties it around each test. A few tests reach behind the interface to
 * count the chunks the text is stored in.
 */
#include "lmxmlutils.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "com/errorinfo.h"
#include "lmcomexception.h"
#include "win/winerror.h"
#include "win/winutf.h"

namespace {

// An interface the writer does not implement, so a query for it must be refused. The class below
// gives a live object that is no text and no number.
struct IOther : ComInterface<IUnknown, MakeGuid("0D6E2C1B-7F1A-4C55-8C2D-3B9A1E7F5A10")> {};
class Other : public ComObjectRoot<IOther> {};

/// The thread's error description, or "" when there is none (the slot is emptied).
std::string ThreadDescription()
{
    ComPtr<IErrorInfo> info;
    // An empty slot answers S_FALSE, which is a success code, so the result is compared with S_OK
    // itself.
    if (GetErrorInfo(0, &info) != S_OK || !info) return "";
    CComBSTR text;
    info->GetDescription(&text);
    return ToUtf8(text.View());
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A description left by an earlier test on this thread would otherwise be taken for one
        // from this test.
        SetErrorInfo(0, nullptr);
        Fresh();
    }
    /// A new writer in place of the old one (Reset keeps open elements and flags).
    void Fresh(bool indent = false)
    {
        // The dot calls the smart pointer's Reset, which releases the writer. The writer's own
        // Reset, reached by the arrow, only empties its text.
        w.Reset();
        ASSERT_EQ(CreateXMLStringWriter(IID_PPV_ARGS(&w)), S_OK);
        // A new writer indents, so the flag is set even when it is false. That keeps most expected
        // texts on one line.
        w->SetIndent(indent);
    }
    void TearDown() override { SetErrorInfo(0, nullptr); }

    // Answers the text so far as UTF-8. Each call also checks that an empty text is still a
    // non-null BSTR, and that GetLength counts UTF-16 units, which is why the length is compared
    // before the conversion.
    std::string Xml()
    {
        CComBSTR text;
        EXPECT_EQ(w->GetXML(&text), S_OK);
        EXPECT_FALSE(text.IsNull());
        EXPECT_EQ(text.Length(), w->GetLength());
        return ToUtf8(text.View());
    }
    /// The call fails with hr, leaves the text as it was and describes message.
    void ExpectFailure(HRESULT result, HRESULT hr, const std::string& message)
    {
        // The failing call is an argument, so it has already run and its error object waits in the
        // slot. Whether the text stayed the same is for the caller to compare.
        EXPECT_EQ(result, hr);
        std::string description = ThreadDescription();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(description.rfind("<LMError ", 0), 0u) << description;
        // The quotes are part of the search, so a description that merely contains the message
        // within a longer Desc does not pass.
        EXPECT_NE(description.find("Desc=\"" + message + "\""), std::string::npos) << description;
    }

    ComPtr<ilmXMLStringWriter> w;
};

// With indentation, each start tag goes on a new line with two spaces for each open parent, and
// the very first one also gets the line break. An end tag moves to its own line only after child
// elements: C holds text and closes in place, while B holds C and closes two spaces in.
TEST_F(WriterTest, IndentsStartTagsAndEndTagsAfterChildren)
{
    for (bool indent : {true, false}) {
        Fresh(indent);
        EXPECT_EQ(w->GetIndent(), indent);
        ASSERT_EQ(w->StartElement(u"A"), S_OK);
        ASSERT_EQ(w->WriteAttributeLong(u"n", 1), S_OK);
        ASSERT_EQ(w->StartElement(u"B"), S_OK);
        ASSERT_EQ(w->StartElement(u"C"), S_OK);
        ASSERT_EQ(w->WriteText(u"t"), S_OK);
        ASSERT_EQ(w->EndElement(u"C"), S_OK);
        ASSERT_EQ(w->EndElement(u"B"), S_OK);
        ASSERT_EQ(w->WriteElementLong(u"D", 2), S_OK);
        ASSERT_EQ(w->EndElement(u"A"), S_OK);
        EXPECT_EQ(Xml(), indent ? "\n<A n=\"1\">\n  <B>\n    <C>t</C>\n  </B>\n  <D>2</D>\n</A>"
                                : "<A n=\"1\"><B><C>t</C></B><D>2</D></A>");
    }
}

TEST_F(WriterTest, DefaultIndentSelfClosesAnEmptyChild)
{
    // SetUp has turned indentation off, so a writer is made by hand here to see the flag's initial
    // value.
    w.Reset();
    ASSERT_EQ(CreateXMLStringWriter(IID_PPV_ARGS(&w)), S_OK);
    EXPECT_TRUE(w->GetIndent());
    w->StartElement(u"A");
    w->WriteAttributeLong(u"n", 1);
    w->StartElement(u"B");
    w->EndElement(u"B");
    w->EndElement(u"A");
    EXPECT_EQ(Xml(), "\n<A n=\"1\">\n  <B/>\n</A>");
}

// Each value is written up to four ways: as a BSTR attribute, a zero-terminated attribute, text
// and a whole element. The escapes are the same everywhere, so a line feed becomes &#10; in text
// too, while a tab passes unchanged.
TEST_F(WriterTest, EscapesAttributeValuesAndTextAlike)
{
    struct Row {
        std::u16string value;
        std::string written;
    } rows[] = {
        {u"a<b&\"c'd", "a&lt;b&amp;&quot;c&apos;d"},
        {u"x>y", "x&gt;y"},
        {u"1\n2\r3\t4", "1&#10;2&#13;3\t4"},
        {std::u16string(u"a\0b", 3), "ab"},           // NUL has no legal form in XML: left out
        {u"a\x0001\x001F" u"b\xFFFE", "ab"},          // nor other controls and non-characters
        {u"\xD800x\xDC00", "x"},                      // nor a surrogate without its partner
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},        // a pair passes
        {u"", ""},
    };
    for (const Row& r : rows) {
        // Zero-terminated texts and BSTRs (whose whole length counts) are escaped alike.
        CComVariant bstr;
        // The variant is filled by hand because SysAllocStringLen takes a length. Building it from
        // a zero-terminated string would cut "a\0b" to "a". The variant frees the BSTR at the end
        // of the iteration.
        bstr.vt = VT_BSTR;
        bstr.bstrVal = SysAllocStringLen(r.value.data(), static_cast<UINT>(r.value.size()));
        // A zero-terminated call would see only the part before the NUL, so for that row the
        // second attribute is left out and the text is empty, here and in the expected string.
        const bool terminated = r.value.find(u'\0') == std::u16string::npos;
        Fresh();
        w->StartElement(u"E");
        ASSERT_EQ(w->WriteAttribute(u"v", bstr), S_OK);
        if (terminated) {
            ASSERT_EQ(w->WriteAttributeString(u"w", r.value.c_str()), S_OK);
        }
        ASSERT_EQ(w->WriteText(terminated ? r.value.c_str() : u""), S_OK);
        ASSERT_EQ(w->WriteElement(u"C", bstr), S_OK);
        w->EndElement(u"E");
        // An empty value makes C close itself, but E then has a child and still needs its own end
        // tag.
        std::string tail = r.written.empty() ? "<C/></E>" : "<C>" + r.written + "</C></E>";
        EXPECT_EQ(Xml(), "<E v=\"" + r.written + "\"" + (terminated ? " w=\"" + r.written + "\"" : "") + ">" +
                             (terminated ? r.written : "") + tail)
            << r.written;
    }
}

// A missing value is written as v="", whereas a missing name is refused for strings and numbers
// alike. The refused calls leave the start tag open, so EndElement can still turn it into the
// self-closing form.
TEST_F(WriterTest, NullAttributeValueIsEmptyButNullNameFails)
{
    w->StartElement(u"E");
    EXPECT_EQ(w->WriteAttributeString(u"v", nullptr), S_OK);
    ExpectFailure(w->WriteAttributeString(nullptr, u"x"), E_FAIL, "An XML Attribute must have a name and a value");
    ExpectFailure(w->WriteAttributeLong(nullptr, 1), E_FAIL, "An XML Attribute must have a name and a value");
    w->EndElement(u"E");
    EXPECT_EQ(Xml(), "<E v=\"\"/>");
}

TEST_F(WriterTest, AttributesOnlyDirectlyAfterAStartTag)
{
    // The four ways to have no open start tag: no element yet, text written, a child written, or
    // the tag closed explicitly. The lambdas reach the writer through the fixture, so they use the
    // one Fresh has just made.
    std::function<void()> before[] = {
        [] {},
        [&] { w->StartElement(u"E"), w->WriteText(u"t"); },
        [&] { w->StartElement(u"E"), w->WriteElementLong(u"C", 1); },
        [&] { w->StartElement(u"E"), w->CloseStartTag(); },
    };
    for (auto& step : before) {
        Fresh();
        step();
        // Taken before the refused call, so that a half-written attribute would show up as a
        // difference, for example after "<E>t".
        std::string written = Xml();
        ExpectFailure(w->WriteAttributeLong(u"n", 1), E_FAIL, "Cannot write attributes outside of an element start");
        EXPECT_EQ(Xml(), written);
    }
}

// The count of open elements decides, not the name: the second EndElement repeats a name that was
// just closed and is still refused.
TEST_F(WriterTest, ClosingMoreElementsThanOpenFails)
{
    ExpectFailure(w->EndElement(u"A"), E_FAIL, "Cannot close more XML elements than are currently open");
    EXPECT_EQ(Xml(), "");
    w->StartElement(u"A");
    EXPECT_EQ(w->EndElement(u"A"), S_OK);
    std::string written = Xml();
    ExpectFailure(w->EndElement(u"A"), E_FAIL, "Cannot close more XML elements than are currently open");
    EXPECT_EQ(Xml(), written);
}

// The refusal must come before anything is written, since even a lone "<" would spoil the text.
TEST_F(WriterTest, ElementsNeedANameSoTheTextStaysWellFormed)
{
    EXPECT_EQ(w->StartElement(nullptr), E_INVALIDARG);
    EXPECT_EQ(w->StartElement(u""), E_INVALIDARG);
    EXPECT_EQ(w->WriteElementLong(nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(w->WriteElementString(nullptr, u"x"), E_INVALIDARG);
    EXPECT_EQ(Xml(), "");
}

// A CDATA section cannot contain "]]>", so the marker is spread over three sections. "a]]>b"
// becomes sections holding "a", "]]" and ">b", which a reader joins back to the original. A "]]"
// without the ">" needs no split.
TEST_F(WriterTest, CDataIsSplitAroundItsEndMarker)
{
    struct Row {
        const OLECHAR* text;
        std::string written;
    } rows[] = {
        {u"a]]>b", "<E><![CDATA[a]]><![CDATA[]]]]><![CDATA[>b]]></E>"},
        {u"]]>", "<E><![CDATA[]]><![CDATA[]]]]><![CDATA[>]]></E>"},
        {u"a]]b>c<&", "<E><![CDATA[a]]b>c<&]]></E>"},
        // A character XML cannot hold is left out before the text is split.
        {u"x]]\x0001>y\x0002", "<E><![CDATA[x]]><![CDATA[]]]]><![CDATA[>y]]></E>"},
        {u"", "<E></E>"}, // the start tag is closed, no empty section
        {nullptr, "<E></E>"},
    };
    for (const Row& r : rows) {
        Fresh();
        w->StartElement(u"E");
        ASSERT_EQ(w->WriteCData(r.text), S_OK);
        w->EndElement(u"E");
        EXPECT_EQ(Xml(), r.written);
    }
}

TEST_F(WriterTest, WholeElementsOfEachType)
{
    struct Row {
        // The call is stored and run later, after Fresh has replaced the writer.
        std::function<HRESULT()> write;
        std::string written;
    } rows[] = {
        {[&] { return w->WriteElementString(u"S", u""); }, "<S/>"},
        {[&] { return w->WriteElementString(u"S", nullptr); }, "<S/>"},
        {[&] { return w->WriteElementString(u"S", u"a&b"); }, "<S>a&amp;b</S>"},
        {[&] { return w->WriteElementLong(u"L", 0); }, "<L>0</L>"},
        {[&] { return w->WriteElementLong(u"L", -42); }, "<L>-42</L>"},
        {[&] { return w->WriteElementReal(u"R", 0.1); }, "<R>0.1</R>"},
        {[&] { return w->WriteElementBool(u"B", true); }, "<B>1</B>"},
        {[&] { return w->WriteElement(u"V", CComVariant(LONG{7})); }, "<V>7</V>"},
        {[&] { return w->WriteElement(u"V", CComVariant(u"x<")); }, "<V>x&lt;</V>"},
        {[&] { return w->WriteElement(u"V", CComVariant()); }, "<V/>"},
        {[&] { return w->WriteElement(u"V", CComVariant(false)); }, "<V>0</V>"},
    };
    for (const Row& r : rows) {
        Fresh();
        ASSERT_EQ(r.write(), S_OK) << r.written;
        EXPECT_EQ(Xml(), r.written);
    }
}

// Empty, null and null-text variants all become an empty value, and booleans become 1 or 0. A date
// is written as its serial number, here 2.5, and not as a calendar date. The lowest LONG is built
// by subtraction because 2147483648 alone does not fit a LONG.
TEST_F(WriterTest, AttributeValuesOfEachType)
{
    CComVariant shortValue;
    shortValue.vt = VT_I2;
    shortValue.iVal = -3;
    CComVariant date;
    date.vt = VT_DATE;
    date.date = 2.5;
    CComVariant inner(u"in");
    CComVariant byRef;
    // This variant only points at inner, which must therefore outlive the calls that read it.
    byRef.vt = VT_VARIANT | VT_BYREF;
    byRef.pvarVal = &inner;
    CComVariant nullValue;
    nullValue.vt = VT_NULL;
    CComVariant nullText(static_cast<const OLECHAR*>(nullptr));
    struct Row {
        std::function<HRESULT()> write;
        std::string value;
    } rows[] = {
        {[&] { return w->WriteAttributeBool(u"a", true); }, "1"},
        {[&] { return w->WriteAttributeBool(u"a", false); }, "0"},
        {[&] { return w->WriteAttributeReal(u"a", 0.1); }, "0.1"},
        {[&] { return w->WriteAttributeReal(u"a", 1e300); }, "1e+300"},
        {[&] { return w->WriteAttributeLong(u"a", -2147483647 - 1); }, "-2147483648"},
        {[&] { return w->WriteAttribute(u"a", CComVariant()); }, ""},
        {[&] { return w->WriteAttribute(u"a", nullValue); }, ""},
        {[&] { return w->WriteAttribute(u"a", nullText); }, ""},
        {[&] { return w->WriteAttribute(u"a", shortValue); }, "-3"},
        {[&] { return w->WriteAttribute(u"a", CComVariant(1.5)); }, "1.5"},
        {[&] { return w->WriteAttribute(u"a", date); }, "2.5"},
        {[&] { return w->WriteAttribute(u"a", CComVariant(u"\"q\"")); }, "&quot;q&quot;"},
        {[&] { return w->WriteAttribute(u"a", CComVariant(true)); }, "1"},
        {[&] { return w->WriteAttribute(u"a", byRef); }, "in"},
    };
    for (const Row& r : rows) {
        Fresh();
        w->StartElement(u"E");
        ASSERT_EQ(r.write(), S_OK) << r.value;
        // E is not ended, so the text stops after the closing quote: the ">" is held back while
        // more attributes may follow.
        EXPECT_EQ(Xml(), "<E a=\"" + r.value + "\"");
    }
}

// The value is converted before anything is written. A refused child therefore does not even close
// the start tag of E, and the text stays "<E".
TEST_F(WriterTest, ObjectsCannotBeWritten)
{
    ComPtr<CComObject<Other>> object = MakeComObject<Other>();
    CComVariant value(static_cast<IUnknown*>(object->GetUnknown()));
    w->StartElement(u"E");
    ExpectFailure(w->WriteAttribute(u"a", value), E_FAIL, "Could not convert attribute value to a string");
    ExpectFailure(w->WriteElement(u"C", value), E_FAIL, "Could not convert element value to a string");
    EXPECT_EQ(Xml(), "<E");
}

TEST_F(WriterTest, TextContinuesInNewChunksWithoutMovingWhatIsWritten)
{
    // ChunkCount is not part of the interface, so the test needs the concrete class.
    auto* writer = static_cast<LMXMLStringWriter*>(w.Get());
    std::u16string first(LMXMLStringWriter::kChunkLength, u'a');
    ASSERT_EQ(w->WriteText(first.c_str()), S_OK);
    EXPECT_EQ(w->GetLength(), first.size());
    EXPECT_EQ(writer->ChunkCount(), 2u); // room is kept for the unit after the text
    ASSERT_EQ(w->WriteText(u"bc"), S_OK);
    std::u16string second(3 * LMXMLStringWriter::kChunkLength, u'd');
    ASSERT_EQ(w->AppendXML(second.c_str(), static_cast<ULONG>(second.size())), S_OK);
    std::u16string all = first + u"bc" + second;
    EXPECT_EQ(w->GetLength(), all.size());
    // With K units to a chunk the text has K + 2 + 3K = 4K + 2 units. The division gives 4 as long
    // as K is above 2, so five chunks are expected.
    EXPECT_EQ(writer->ChunkCount(), all.size() / LMXMLStringWriter::kChunkLength + 1);
    EXPECT_EQ(Xml(), ToUtf8(all));
    // CopyXML writes a terminating zero, so the buffer needs one unit more than GetLength tells.
    // The question marks would show any unit it left unwritten.
    std::u16string copy(all.size() + 1, u'?');
    ASSERT_EQ(w->CopyXML(copy.data()), S_OK);
    EXPECT_EQ(copy, all + u'\0');
}

TEST_F(WriterTest, ResetEmptiesTheTextAndKeepsTheChunks)
{
    EXPECT_EQ(w->Reset(), S_OK); // nothing written yet: no chunk to touch
    EXPECT_EQ(Xml(), "");
    w->StartDocument();
    EXPECT_EQ(Xml(), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(w->Reset(), S_OK);
    EXPECT_EQ(w->GetLength(), 0u);
    EXPECT_EQ(Xml(), "");
    EXPECT_EQ(static_cast<LMXMLStringWriter*>(w.Get())->ChunkCount(), 1u);
}

// A null place for a result is an error, but a null text counts as empty, even when a length of 5
// comes with it.
TEST_F(WriterTest, NullOutArguments)
{
    EXPECT_EQ(w->GetXML(nullptr), E_POINTER);
    EXPECT_EQ(w->CopyXML(nullptr), E_POINTER);
    EXPECT_EQ(w->AppendXML(nullptr, 5), S_OK);
    EXPECT_EQ(w->WriteText(nullptr), S_OK);
    EXPECT_EQ(Xml(), "");
}

TEST_F(WriterTest, StreamTakesWholeUtf16Units)
{
    ComPtr<ISequentialStream> stream;
    ASSERT_EQ(w.As(&stream), S_OK);
    const OLECHAR data[] = u"xyz";
    ULONG written = 99;
    // The stream counts bytes, so 3 bytes are one and a half units. Nothing is taken, not even the
    // whole first unit.
    ExpectFailure(stream->Write(data, 3, &written), E_FAIL,
                  "Cannot write a UTF-16 stream that is not a whole number of wide characters");
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(stream->Write(data, 0, &written), S_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Xml(), "");
    EXPECT_EQ(stream->Write(data, 4, &written), S_OK);
    EXPECT_EQ(written, 4u);
    // The third unit, "z", completes the text. The count of bytes written is optional.
    EXPECT_EQ(stream->Write(data + 2, 2, nullptr), S_OK);
    EXPECT_EQ(Xml(), "xyz");
    EXPECT_EQ(stream->Write(nullptr, 2, &written), E_POINTER);
    char buffer[4];
    ULONG read = 99;
    ExpectFailure(stream->Read(buffer, 4, &read), STG_E_ACCESSDENIED, "Stream does not support Read operations");
    EXPECT_EQ(read, 0u);
}

// COM requires that a query for IUnknown give the same pointer whichever interface it starts from,
// since that pointer is the object's identity.
TEST_F(WriterTest, InterfacesShareOneObject)
{
    ComPtr<IUnknown> unknown;
    ComPtr<ilmXMLWriter> writer;
    ComPtr<ISequentialStream> stream;
    ComPtr<IOther> other;
    ASSERT_EQ(w.As(&unknown), S_OK);
    ASSERT_EQ(w.As(&writer), S_OK);
    ASSERT_EQ(w.As(&stream), S_OK);
    EXPECT_EQ(w.As(&other), E_NOINTERFACE);
    EXPECT_EQ(static_cast<IUnknown*>(writer.Get()), unknown.Get());
    ComPtr<IUnknown> fromStream;
    ASSERT_EQ(stream.As(&fromStream), S_OK);
    EXPECT_EQ(fromStream.Get(), unknown.Get());
    writer->StartElement(u"A");
    EXPECT_EQ(w->GetLength(), 2u); // "<A"
}

TEST(CreateXMLStringWriter, RefusedInterfaceLeavesNull)
{
    // A non-null start value, so that the null seen afterwards must come from the call.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateXMLStringWriter(IOther::iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CreateXMLStringWriter(ilmXMLWriter::iid, nullptr), E_POINTER);
    // A living writer holds one module lock. The count must fall back when the last pointer goes,
    // so a leaked reference would show here.
    LONG before = ComModule::GetLockCount();
    {
        ComPtr<ilmXMLWriter> writer;
        ASSERT_EQ(CreateXMLStringWriter(IID_PPV_ARGS(&writer)), S_OK);
        EXPECT_EQ(ComModule::GetLockCount(), before + 1);
    }
    EXPECT_EQ(ComModule::GetLockCount(), before);
}

} // namespace
