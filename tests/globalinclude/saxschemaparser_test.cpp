/*
 * These tests feed small XML texts to a table-driven SAX parser and compare the calls its handlers
 * receive with expected lists. The table says which elements and attributes exist. The parser asks
 * the current handler for each child's handler, and the recording handlers write everything into
 * one shared log, so order across handlers can be checked. Failures are read from the thread's
 * error object, which must be emptied between parses. The last tests use the parser's inner parts
 * directly: the content handler, the text collector and the element stack.
 */
#include "saxschemaparser.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <string>
#include <vector>
#include "com/cocreate.h"
#include "com/errorinfo.h"
#include "msxml/msxml.h"
#include "win/winlocale.h"
#include "win/winutf.h"

namespace {

// Positions are the reader's: the column just after the markup being reported.
// A request schema in the shape of the service's: a root with typed attributes, a complex
// child, a leaf, text elements, and a block ("Port") that no parent lists.
enum : ULONG { kRoot = 0, kChild = 1, kLeaf = 2, kName = 5, kWidth = 6, kFlag = 7, kPort = 8 };
// Attribute ids may repeat element ids, as kA and kChild are both 1, because the two reach
// handlers through different methods. Root and Child each have an attribute named b, and the
// enclosing block decides between 4 and 5.
enum : ULONG { kA = 1, kN = 2, kR = 3, kB = 4, kChildB = 5, kX = 6 };
// An element block runs from its Element record to the ElementEnd, with attributes and children in
// free order between them. A Child record only refers to an element by id, and that element has
// its own record further on. Text elements are single records without an end.
const SAXSchemaRecord kTable[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"Root", kRoot},
    {SAXRecordAttributeString, u"a", kA},
    {SAXRecordAttributeInteger, u"n", kN},
    {SAXRecordChild, nullptr, kChild},
    {SAXRecordAttributeReal, u"r", kR},
    {SAXRecordAttributeBoolean, u"b", kB},
    {SAXRecordChild, nullptr, kName},
    {SAXRecordChild, nullptr, kWidth},
    {SAXRecordChild, nullptr, kFlag},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordElement, u"Child", kChild},
    {SAXRecordAttributeInteger, u"b", kChildB},
    {SAXRecordChild, nullptr, kLeaf},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordElement, u"Leaf", kLeaf},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTextString, u"Name", kName},
    {SAXRecordTextReal, u"Width", kWidth},
    {SAXRecordTextBoolean, u"Flag", kFlag},
    {SAXRecordElement, u"Port", kPort},
    {SAXRecordAttributeString, u"x", kX},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

std::string ValueText(const SAXSchemaValue& v)
{
    // The null flag comes first, as the typed fields mean nothing when it is set. A string value
    // can also be non-null and still have no text pointer, which is logged as "nulltext".
    if (v.isNull) return "null";
    char text[64];
    switch (v.type) {
    case SAXValueString: return v.text ? "'" + ToUtf8(v.text) + "'" : "nulltext";
    case SAXValueReal: std::snprintf(text, sizeof text, "%g", v.real); return text;
    case SAXValueInteger: return std::to_string(v.integer);
    case SAXValueBoolean: return v.boolean ? "true" : "false";
    default: return "?";
    }
}

/// Writes every call it receives into a shared log ("Root.Start(0)", "Root.Attr(2=5)") and
/// answers `answer` from the call named `failAt`.
class RecordingHandler : public DefaultSAXSchemaElementHandler {
public:
    // The log is held by reference so that several handlers can share it, and it must outlive
    // them.
    RecordingHandler(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}

    std::map<ULONG, SAXSchemaElementHandler*> children; ///< handed out by GetChildHandler
    std::string failAt;
    HRESULT answer = S_OK;

    HRESULT OnElementStart(ULONG id) override { return Log("Start(" + std::to_string(id) + ")", "Start"); }
    HRESULT OnElementEnd(ULONG id) override { return Log("End(" + std::to_string(id) + ")", "End"); }
    HRESULT GetChildHandler(ULONG id, SAXSchemaElementHandler** handler) override
    {
        // An id without an entry leaves *handler as the caller set it and still succeeds. That is
        // how a test makes the parser skip an element.
        auto found = children.find(id);
        if (found != children.end()) *handler = found->second;
        return Log("GetChild(" + std::to_string(id) + ")", "GetChild");
    }
    HRESULT OnChildEnd(ULONG id, SAXSchemaElementHandler* child) override
    {
        // The cast of a null child is null, so an element that had no handler is logged as "null".
        auto* recorded = dynamic_cast<RecordingHandler*>(child);
        return Log("ChildEnd(" + std::to_string(id) + "," + (recorded ? recorded->name_ : "null") + ")", "ChildEnd");
    }
    HRESULT SetAttribute(ULONG id, const SAXSchemaValue& value) override
    {
        return Log("Attr(" + std::to_string(id) + "=" + ValueText(value) + ")", "Attr");
    }
    HRESULT SetChildValue(ULONG id, const SAXSchemaValue& value) override
    {
        return Log("Value(" + std::to_string(id) + "=" + ValueText(value) + ")", "Value");
    }
    HRESULT OnCharacters(const OLECHAR* text, int length) override
    {
        // The length sets the end of the text, because a SAX reader's buffer need not be
        // zero-terminated.
        return Log("Chars(" + ToUtf8(std::u16string_view(text, static_cast<size_t>(length))) + ")", "Chars");
    }

private:
    HRESULT Log(const std::string& call, const std::string& kind)
    {
        // The call is logged before the answer is chosen, so the failing call itself is in the
        // log. An empty failAt matches no kind and lets everything succeed.
        log_.push_back(name_ + "." + call);
        return kind == failAt ? answer : S_OK;
    }
    std::vector<std::string>& log_;
    std::string name_;
};

/// A request parser over kTable: the parser hands out root for element 0, root hands out
/// child for Child and Port, and child hands out leaf.
class TestParser : public SAXSchemaParser {
public:
    explicit TestParser(std::vector<std::string>& log) : self(log, "Parser"), root(log, "Root"), child(log, "Child"), leaf(log, "Leaf")
    {
        // The maps hold plain pointers to members of this same object, so nothing here is owned or
        // freed through them.
        self.children[kRoot] = &root;
        root.children[kChild] = &child;
        root.children[kPort] = &child;
        child.children[kLeaf] = &leaf;
    }
    const SAXSchemaRecord* GetSchemaTable() override { return kTable; }
    // The parser acts as the parent of the root element, so its own calls go to self and are
    // logged under "Parser". Its OnElementStart is not forwarded and so does not appear.
    HRESULT GetChildHandler(ULONG id, SAXSchemaElementHandler** h) override { return self.GetChildHandler(id, h); }
    HRESULT OnElementEnd(ULONG id) override { return self.OnElementEnd(id); }
    HRESULT OnChildEnd(ULONG id, SAXSchemaElementHandler* h) override { return self.OnChildEnd(id, h); }

    RecordingHandler self, root, child, leaf;
};

struct ThreadError {
    std::string description;
    std::string source;
};

/// The thread's error object as text (the slot is emptied).
ThreadError TakeThreadError()
{
    // Reading takes the object out of the slot, so a second call answers empty strings.
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    CComBSTR description, source;
    info->GetDescription(&description);
    info->GetSource(&source);
    return {ToUtf8(description.View()), ToUtf8(source.View())};
}

class ParserTest : public ::testing::Test {
protected:
    // The reader is created through COM by its class id, so its classes must be registered before
    // the first parse.
    static void SetUpTestSuite() { ASSERT_EQ(RegisterXmlClasses(), S_OK); }
    void SetUp() override { SetErrorInfo(0, nullptr); }
    void TearDown() override
    {
        SetErrorInfo(0, nullptr);
        // Restores the separators even when a test that changed them stopped early.
        SetUserNumberSeparators(u'.', u',');
    }

    HRESULT Parse(const char* xml)
    {
        // Clearing keeps the same vector, which the handlers refer to, and makes each log cover
        // one parse.
        log.clear();
        CComBSTR text(ToUtf16(xml));
        return parser.Parse(text);
    }
    /// Parses xml, expecting success with no error object left, and answers the log.
    std::vector<std::string> Run(const char* xml)
    {
        // The streamed message is evaluated only when the check fails, so after a success the slot
        // is still untouched for the next line.
        EXPECT_EQ(Parse(xml), S_OK) << xml << "\n" << TakeThreadError().description;
        EXPECT_EQ(TakeThreadError().description, "") << xml;
        return log;
    }

    // Must be declared before parser, because members are initialised in this order and the
    // parser's handlers bind to the log.
    std::vector<std::string> log;
    TestParser parser{log};
};

using CallList = std::vector<std::string>;

// A parent is asked for the child's handler before the child starts, and attributes follow the
// start. The parent hears of the end only after the child's own End. Root has the parser itself as
// its parent.
TEST_F(ParserTest, HandlersAreCalledInDocumentOrder)
{
    EXPECT_EQ(Run("<Root a=\"1\"><Child b=\"2\"/></Root>"),
              (CallList{"Parser.GetChild(0)", "Root.Start(0)", "Root.Attr(1='1')", "Root.GetChild(1)", "Child.Start(1)",
                     "Child.Attr(5=2)", "Child.End(1)", "Root.ChildEnd(1,Child)", "Root.End(0)",
                     "Parser.ChildEnd(0,Root)"}));
    EXPECT_FALSE(parser.Aborted());
}

// Character data may come in pieces: "a&amp;" arrives as "a" and then "&", so a handler that wants
// the whole text has to join them.
TEST_F(ParserTest, CharacterDataGoesToTheInnermostHandler)
{
    EXPECT_EQ(Run("<Root>a&amp;<Child>b</Child></Root>"),
              (CallList{"Parser.GetChild(0)", "Root.Start(0)", "Root.Chars(a)", "Root.Chars(&)", "Root.GetChild(1)",
                     "Child.Start(1)", "Child.Chars(b)", "Child.End(1)", "Root.ChildEnd(1,Child)", "Root.End(0)",
                     "Parser.ChildEnd(0,Root)"}));
}

// An unreadable or empty boolean becomes a null value and the parse goes on, unlike an unreadable
// number, which ends it.
TEST_F(ParserTest, AttributesAreConvertedToTheirTypes)
{
    struct Row {
        const char* xml;
        const char* call;
    } rows[] = {
        {"<Root a=\"x&lt;y\"/>", "Root.Attr(1='x<y')"},
        {"<Root a=\"\"/>", "Root.Attr(1='')"},
        {"<Root n=\"42\"/>", "Root.Attr(2=42)"},
        {"<Root n=\" -7 \"/>", "Root.Attr(2=-7)"},
        {"<Root r=\"1.5\"/>", "Root.Attr(3=1.5)"},
        {"<Root r=\"-2e1\"/>", "Root.Attr(3=-20)"},
        {"<Root b=\"Yes\"/>", "Root.Attr(4=true)"},
        {"<Root b=\"T\"/>", "Root.Attr(4=true)"},
        {"<Root b=\"off\"/>", "Root.Attr(4=false)"},
        {"<Root b=\"maybe\"/>", "Root.Attr(4=null)"},
        {"<Root b=\"\"/>", "Root.Attr(4=null)"},
    };
    for (const Row& r : rows) {
        CallList calls = Run(r.xml);
        // The five calls are GetChild, Start, Attr, End and ChildEnd, so the attribute is at index
        // 2.
        ASSERT_EQ(calls.size(), 5u) << r.xml;
        EXPECT_EQ(calls[2], r.call) << r.xml;
    }
}

// The handler has been started but never sees the bad value. The message gives the local name, so
// q:n is reported as n. The column differs from row to row and is left out of the comparison.
TEST_F(ParserTest, NumbersThatAreNotWholeOrFiniteAreRefusedNamingTheAttributeBeforeTheHandlerHearsOfThem)
{
    const struct {
        const char* xml;
        const char* description;
    } rows[] = {
        {"<Root n=\"-7x\"/>", "Desc=\"The value '-7x' of n is not a whole number\""},
        {"<Root n=\"abc\"/>", "Desc=\"The value 'abc' of n is not a whole number\""},
        {"<Root n=\"\"/>", "Desc=\"The value '' of n is not a whole number\""},
        {"<Root n=\"4294967298\"/>", "Desc=\"The value '4294967298' of n is not a whole number\""},
        {"<Root q:n=\"0x2\" xmlns:q=\"urn:q\"/>", "Desc=\"The value '0x2' of n is not a whole number\""},
        {"<Root r=\"x\"/>", "Desc=\"The value 'x' of r is not a number\""},
        {"<Root r=\"\"/>", "Desc=\"The value '' of r is not a number\""},
        {"<Root r=\"NaN\"/>", "Desc=\"The value 'NaN' of r is not a number\""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Parse(r.xml), E_INVALIDARG) << r.xml;
        // There is no End after Start: a failure, unlike an abort, does not end the elements still
        // open.
        EXPECT_EQ(log, (CallList{"Parser.GetChild(0)", "Root.Start(0)"})) << r.xml;
        ThreadError error = TakeThreadError();
        EXPECT_NE(error.description.find(r.description), std::string::npos) << error.description;
        EXPECT_NE(error.description.find("Activity=\"Parsing element Root(Ln 1, Col "), std::string::npos)
            << error.description;
    }
}

TEST_F(ParserTest, RealsReadTheSameUnderACommaLocale)
{
    SetUserNumberSeparators(u',', u'.');
    EXPECT_EQ(Run("<Root r=\"1.5\"/>")[2], "Root.Attr(3=1.5)");
    EXPECT_EQ(Parse("<Root r=\"1,5\"/>"), E_INVALIDARG); // ',' is no decimal point of a request
    TakeThreadError();
    SetUserNumberSeparators(u'.', u',');
}

// A value of 5000 characters must arrive in one call and uncut.
TEST_F(ParserTest, LongAttributeValuesAreConvertedWhole)
{
    std::string value(5000, 'v');
    CallList calls = Run(("<Root a=\"" + value + "\"/>").c_str());
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2], "Root.Attr(1='" + value + "')");
}

// Text elements get no handler of their own. Their pieces, CDATA included, are joined and given to
// the parent as one converted value when they end. An empty Width gives a null value, while an
// empty Name gives a string without a text pointer.
TEST_F(ParserTest, TextElementsReportConvertedValuesToTheirParent)
{
    EXPECT_EQ(Run("<Root><Name>a&amp;b<![CDATA[<c>]]></Name><Width> 2.5</Width><Width/><Flag>yes</Flag>"
                    "<Name/></Root>"),
              (CallList{"Parser.GetChild(0)", "Root.Start(0)", "Root.Value(5='a&b<c>')", "Root.Value(6=2.5)",
                     "Root.Value(6=null)", "Root.Value(7=true)", "Root.Value(5=nulltext)", "Root.End(0)",
                     "Parser.ChildEnd(0,Root)"}));
}

// A text element collects only its own text. The inner "b" is dropped, collecting resumes with
// "c", and the nested Child causes no GetChild although the table knows it.
TEST_F(ParserTest, ElementsInsideATextElementAreIgnoredWithTheirText)
{
    EXPECT_EQ(Run("<Root><Name>a<Name>b</Name><Child b=\"1\"/>c</Name></Root>"),
              (CallList{"Parser.GetChild(0)", "Root.Start(0)", "Root.Value(5='ac')", "Root.End(0)",
                     "Parser.ChildEnd(0,Root)"}));
}

// Each text is parsed twice. When unexpected things are ignored, an unknown element is skipped
// with everything in it, while a known element in the wrong place still gets its handler. When
// they are refused, the same text fails with E_FAIL.
TEST_F(ParserTest, UnexpectedElementsAndAttributesUnderBothFlags)
{
    const CallList rootOnly{"Parser.GetChild(0)", "Root.Start(0)", "Root.End(0)", "Parser.ChildEnd(0,Root)"};
    struct Row {
        const char* xml;
        CallList ignored;           // the calls when unexpected things are skipped
        // The root with attribute z takes 13 characters, so the column just after it is 14. The
        // Leaf row also ends its tag at 13.
        const char* description; // the failure's Desc and Activity when they are refused
    } rows[] = {
        // Names are compared with case: "root" is not the table's root.
        {"<root a=\"1\"/>", {}, "Desc=\"Unexpected element <root>\" Activity=\"Parsing element root(Ln 1, Col 14)\""},
        {"<Root z=\"1\"/>", rootOnly, "Desc=\"Unexpected Attribute z\" Activity=\"Parsing element Root(Ln 1, Col 14)\""},
        // An attribute of another block is not this element's.
        {"<Root x=\"1\"/>", rootOnly, "Desc=\"Unexpected Attribute x\""},
        // A known element its parent does not list is still handled as the table says.
        {"<Root><Leaf/></Root>",
         {"Parser.GetChild(0)", "Root.Start(0)", "Root.GetChild(2)", "Root.ChildEnd(2,null)", "Root.End(0)",
          "Parser.ChildEnd(0,Root)"},
         "Desc=\"Unexpected element <Leaf>\" Activity=\"Parsing element Leaf(Ln 1, Col 14)\""},
        {"<Root><Port x=\"p\"/></Root>",
         {"Parser.GetChild(0)", "Root.Start(0)", "Root.GetChild(8)", "Child.Start(8)", "Child.Attr(6='p')",
          "Child.End(8)", "Root.ChildEnd(8,Child)", "Root.End(0)", "Parser.ChildEnd(0,Root)"},
         "Desc=\"Unexpected element <Port>\""},
        // Whatever an unknown element holds is swallowed, known elements included.
        {"<Root><Foo q=\"1\"><Child b=\"1\"><Name>n</Name></Child>t</Foo></Root>", rootOnly,
         "Desc=\"Unexpected element <Foo>\""},
    };
    for (const Row& r : rows) {
        // The flag stays set on the parser between parses, and the previous row left it false.
        parser.SetIgnoreUnexpected(true);
        EXPECT_EQ(Run(r.xml), r.ignored) << r.xml;
        parser.SetIgnoreUnexpected(false);
        EXPECT_EQ(Parse(r.xml), E_FAIL) << r.xml;
        ThreadError error = TakeThreadError();
        EXPECT_EQ(error.description.rfind("<LMError ", 0), 0u) << error.description;
        EXPECT_NE(error.description.find(r.description), std::string::npos) << error.description;
        // Unexpected attributes are reported from startElement too, since they arrive with the
        // start tag.
        EXPECT_EQ(error.source, "SAXSchemaParser::startElement()");
    }
}

// Unexpected names are refused here, so success proves that the names were matched and not merely
// skipped. The handlers get the same ids as for the exact spelling.
TEST_F(ParserTest, CaseInsensitiveNamesWhenAsked)
{
    parser.SetCaseInsensitive(true);
    parser.SetIgnoreUnexpected(false);
    EXPECT_EQ(Run("<ROOT A=\"1\"><child/></ROOT>"),
              (CallList{"Parser.GetChild(0)", "Root.Start(0)", "Root.Attr(1='1')", "Root.GetChild(1)", "Child.Start(1)",
                     "Child.End(1)", "Root.ChildEnd(1,Child)", "Root.End(0)", "Parser.ChildEnd(0,Root)"}));
    EXPECT_EQ(Parse("<Roo/>"), E_FAIL); // a prefix of a name is not the name
    EXPECT_EQ(Parse("<Roots/>"), E_FAIL);
}

// Names with letters outside ASCII: "Ärger" and "kind", whose k the Kelvin sign lower-cases
// to under Unicode's rules.
const SAXSchemaRecord kWideNames[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"\u00C4rger", kRoot}, {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordElement, u"kind", kChild},       {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

// Only the table changes. The handlers and their wiring come from TestParser.
class WideNameParser : public TestParser {
public:
    using TestParser::TestParser;
    const SAXSchemaRecord* GetSchemaTable() override { return kWideNames; }
};

// "ÄRGER" matches because only its plain letters differ in case, while "ärger" differs in a letter
// that is not folded. "KIND" has no handler at the top level and is skipped, but it still succeeds
// because its name is known.
TEST_F(ParserTest, CaseInsensitiveNamesFoldAsciiLettersOnly)
{
    WideNameParser wide(log);
    wide.SetCaseInsensitive(true);
    wide.SetIgnoreUnexpected(false);
    const struct {
        const char* xml;
        HRESULT hr;
    } cases[] = {
        {"<\u00C4RGER/>", S_OK},
        {"<KIND/>", S_OK},
        {"<\u00E4rger/>", E_FAIL}, // ä is not Ä
        {"<\u212Aind/>", E_FAIL},  // the Kelvin sign is not K
    };
    for (const auto& c : cases) {
        CComBSTR text(ToUtf16(c.xml));
        // This goes to the wide parser directly and not through the fixture's Parse, so the log is
        // not cleared between cases, and only the result is compared.
        EXPECT_EQ(wide.Parse(text), c.hr) << c.xml;
        SetErrorInfo(0, nullptr);
    }
}

// Inside a skipped element nothing is checked, so the unknown attribute passes even though
// unexpected names are refused. The parent is still told of the end, with a null child.
TEST_F(ParserTest, ChildWithoutHandlerIsSkippedWithItsContent)
{
    parser.root.children.erase(kChild);
    parser.SetIgnoreUnexpected(false);
    EXPECT_EQ(Run("<Root><Child b=\"1\" unknown=\"2\"><Leaf/>text</Child></Root>"),
              (CallList{"Parser.GetChild(0)", "Root.Start(0)", "Root.GetChild(1)", "Root.ChildEnd(1,null)", "Root.End(0)",
                     "Parser.ChildEnd(0,Root)"}));
}

// LM_E_PARSE_ABORTED from a handler is a deliberate stop: Parse answers S_OK without an error
// object, and Aborted tells the difference. The open elements are then ended from the innermost
// outwards, and the parser's own End comes last. An element whose End caused the stop is not ended
// twice, and one refused at GetChild was never opened.
TEST_F(ParserTest, AHandlerEndsTheParseEarlyAndEveryOpenElementIsEnded)
{
    const char* xml = "<Root a=\"1\"><Child b=\"2\">x<Leaf/></Child><Child/></Root>";
    struct Row {
        // A pointer to member names the handler without an object. It is bound to the fixture's
        // parser in the loop.
        RecordingHandler TestParser::*handler;
        const char* failAt;
        CallList tail; // the calls from the one that ended the parse on
    } rows[] = {
        {&TestParser::child, "Start",
         {"Child.Start(1)", "Child.End(1)", "Root.ChildEnd(1,Child)", "Root.End(0)", "Parser.ChildEnd(0,Root)",
          "Parser.End(0)"}},
        {&TestParser::root, "Attr",
         {"Root.Attr(1='1')", "Root.End(0)", "Parser.ChildEnd(0,Root)", "Parser.End(0)"}},
        {&TestParser::child, "Chars",
         {"Child.Chars(x)", "Child.End(1)", "Root.ChildEnd(1,Child)", "Root.End(0)", "Parser.ChildEnd(0,Root)",
          "Parser.End(0)"}},
        {&TestParser::leaf, "End",
         {"Leaf.End(2)", "Child.End(1)", "Root.ChildEnd(1,Child)", "Root.End(0)", "Parser.ChildEnd(0,Root)",
          "Parser.End(0)"}},
        {&TestParser::root, "GetChild",
         {"Root.GetChild(1)", "Root.End(0)", "Parser.ChildEnd(0,Root)", "Parser.End(0)"}},
    };
    for (const Row& r : rows) {
        RecordingHandler& h = parser.*r.handler;
        h.failAt = r.failAt;
        h.answer = LM_E_PARSE_ABORTED;
        CallList calls = Run(xml);
        // Without this the handler would stop the following rows too. The answer left behind has
        // no effect while failAt is empty.
        h.failAt.clear();
        EXPECT_TRUE(parser.Aborted()) << r.failAt;
        // Guards the iterator arithmetic below, which would step before the start of a shorter
        // log.
        ASSERT_GE(calls.size(), r.tail.size());
        EXPECT_EQ(CallList(calls.end() - static_cast<std::ptrdiff_t>(r.tail.size()), calls.end()), r.tail) << r.failAt;
    }
    Run(xml);
    EXPECT_FALSE(parser.Aborted()); // the flag tells of the last parse only
}

// On the second line the blank and the start tag take 14 characters, so the start is reported at
// column 15. The "t" moves that to 16, and the 8 characters of the end tag move it to 24.
TEST_F(ParserTest, HandlerFailureNamesTheElementAndItsPosition)
{
    struct Row {
        RecordingHandler TestParser::*handler;
        const char* failAt;
        HRESULT hr;
        const char* source;
        const char* activity;
    } rows[] = {
        {&TestParser::child, "Start", E_INVALIDARG, "SAXSchemaParser::startElement()",
         "Activity=\"Parsing element Child(Ln 2, Col 15)\""},
        {&TestParser::child, "End", E_ACCESSDENIED, "SAXSchemaParser::endElement()",
         "Activity=\"Parsing element Child(Ln 2, Col 24)\""},
        {&TestParser::child, "Chars", E_UNEXPECTED, "SAXSchemaParser::characters()",
         "Activity=\"Parsing element Child(Ln 2, Col 16)\""},
    };
    for (const Row& r : rows) {
        RecordingHandler& h = parser.*r.handler;
        h.failAt = r.failAt;
        h.answer = r.hr;
        EXPECT_EQ(Parse("<Root>\n <Child b=\"1\">t</Child></Root>"), r.hr) << r.failAt;
        h.failAt.clear();
        EXPECT_FALSE(parser.Aborted());
        ThreadError error = TakeThreadError();
        EXPECT_EQ(error.source, r.source);
        EXPECT_NE(error.description.find(r.activity), std::string::npos) << error.description;
        // The failing call is the last one logged. An ordinary failure ends the parse at once,
        // without the closing calls that follow an abort.
        EXPECT_EQ(log.back(), "Child." + std::string(r.failAt) + (r.failAt == std::string("Chars") ? "(t)" : "(1)"))
            << "nothing is called after the failure";
    }
}

// A document type declaration is refused in the same way as broken markup, and so are an empty
// text and plain text without an element.
TEST_F(ParserTest, MalformedTextFailsWithTheReadersMessageAndPosition)
{
    const char* texts[] = {"<Root>", "<Root></Child>", "", "<Root a=1/>", "<!DOCTYPE Root><Root/>", "text"};
    for (const char* xml : texts) {
        EXPECT_EQ(Parse(xml), XML_E_MALFORMED) << xml;
        ThreadError error = TakeThreadError();
        EXPECT_EQ(error.description.rfind("<LMError Desc=\"MSXML Fatal error: ", 0), 0u) << error.description;
        EXPECT_NE(error.description.find("Activity=\"Parsing XML (Ln "), std::string::npos) << error.description;
        // A null text gives the same result as an empty one.
        EXPECT_EQ(parser.Parse(nullptr), XML_E_MALFORMED);
        SetErrorInfo(0, nullptr);
    }
}

TEST_F(ParserTest, TheFirstErrorOfAParseIsReported)
{
    // The handler's failure stops the reader before it finds the text malformed.
    parser.root.failAt = "Start";
    // This text is broken further on, yet the handler's code must come back and not
    // XML_E_MALFORMED.
    parser.root.answer = E_NOTIMPL;
    EXPECT_EQ(Parse("<Root><Child></Root>"), E_NOTIMPL);
    EXPECT_EQ(TakeThreadError().source, "SAXSchemaParser::startElement()");
}

// The first parse stops with Root still open and an error recorded. Neither may leak into the
// second one, which must give the complete and ordinary list of calls.
TEST_F(ParserTest, AParserCanParseAgain)
{
    parser.SetIgnoreUnexpected(false);
    EXPECT_EQ(Parse("<Root z=\"1\"/>"), E_FAIL);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(Run("<Root/>"), (CallList{"Parser.GetChild(0)", "Root.Start(0)", "Root.End(0)", "Parser.ChildEnd(0,Root)"}));
}

/// A locator that is always at line 3, column 7.
class FixedLocator : public ComObjectRoot<ISAXLocator> {
public:
    // The two numbers come back as "Ln 3, Col 7" in the position checked below.
    HRESULT getColumnNumber(int* column) override { *column = 7; return S_OK; }
    HRESULT getLineNumber(int* line) override { *line = 3; return S_OK; }
    HRESULT getPublicId(const OLECHAR** id) override { *id = nullptr; return S_OK; }
    HRESULT getSystemId(const OLECHAR** id) override { *id = nullptr; return S_OK; }
};

// The handler is called directly, without a reader, so that the order and the codes of the errors
// can be chosen freely.
TEST(ContentHandler, ReaderErrorsKeepTheFirstAndTellAbortApart)
{
    SetErrorInfo(0, nullptr);
    {
        // The new object starts without a reference. The query below takes the first one, so face
        // and content keep it alive, and the plain pointer is valid only as long as they are.
        auto* object = new CComObject<SAXSchemaParserImpl::ContentHandler>(kTable);
        ComPtr<ISAXErrorHandler> face;
        ASSERT_EQ(object->QueryInterface(IID_PPV_ARGS(&face)), S_OK);
        ComPtr<ISAXContentHandler> content;
        ASSERT_EQ(face.As(&content), S_OK);
        ComPtr<IUnknown> a, b;
        face.As(&a);
        content.As(&b);
        EXPECT_EQ(a.Get(), b.Get()); // one identity behind both faces
        ASSERT_EQ(object->BeginParse(nullptr), S_OK);

        // The call's locator alone gives the position, not the document locator kept.
        ComPtr<FixedLocator> locator = MakeComObject<FixedLocator>();
        ASSERT_EQ(object->putDocumentLocator(locator.Get()), S_OK);
        // The code passed in is handed back, so the reader sees the same failure that is recorded.
        // No locator comes with this call.
        EXPECT_EQ(object->error(nullptr, u"bad thing", E_INVALIDARG), E_INVALIDARG);
        EXPECT_EQ(object->ErrorRecord().hr, E_INVALIDARG);
        std::string description = ToUtf8(object->ErrorRecord().description.View());
        EXPECT_EQ(description.rfind("<LMError Desc=\"MSXML Error: bad thing\" HR=\"E_INVALIDARG\"", 0), 0u)
            << description;
        EXPECT_EQ(description.find("Activity="), std::string::npos) << description;
        EXPECT_EQ(object->fatalError(locator.Get(), u"later", E_FAIL), E_FAIL);
        EXPECT_EQ(object->ErrorRecord().hr, E_INVALIDARG); // the first error stays

        // A new parse empties the record. Without it "broken" would be dropped as a later error,
        // just as "later" was.
        ASSERT_EQ(object->BeginParse(nullptr), S_OK);
        EXPECT_EQ(object->fatalError(locator.Get(), u"broken", E_FAIL), E_FAIL);
        description = ToUtf8(object->ErrorRecord().description.View());
        EXPECT_NE(description.find("Activity=\"Parsing XML (Ln 3, Col 7)\""), std::string::npos) << description;
        object->EndParse();

        ASSERT_EQ(object->BeginParse(nullptr), S_OK);
        EXPECT_EQ(object->fatalError(nullptr, u"stop", LM_E_PARSE_ABORTED), LM_E_PARSE_ABORTED);
        EXPECT_EQ(object->ErrorRecord().hr, LM_E_PARSE_ABORTED);
        // An abort is recorded by its code alone, with no message to report.
        EXPECT_EQ(object->ErrorRecord().description.Length(), 0u);
    }
    SetErrorInfo(0, nullptr);
}

/// A reader class whose creation fails, registered over the real one for one test.
class FailingFactory : public ComObjectRoot<IClassFactory> {
public:
    // COM asks a failing CreateInstance to set the result to null, so a caller never holds a stray
    // pointer.
    HRESULT CreateInstance(IUnknown*, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_ACCESSDENIED;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST_F(ParserTest, ReaderThatCannotBeMadeIsReported)
{
    auto factory = MakeComObject<FailingFactory>();
    DWORD cookie = 0;
    // While this registration stands, creating the reader reaches the failing factory, so it has
    // to come before the parse.
    ASSERT_EQ(CoRegisterClassObject(CLSID_SAXXMLReader60, factory->GetUnknown(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    HRESULT hr = Parse("<Root/>");
    // Revoked before any check, so the parse at the end gets the real reader again.
    CoRevokeClassObject(cookie);
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_NE(TakeThreadError().description.find("Desc=\"Could not connect to MSXML6::SAXXMLReader\""),
              std::string::npos);
    // The failure comes before any XML is read, so no handler has been called.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Run("<Root/>").size(), 4u); // the real reader again
}

// The handler gathers character data piece by piece. Its text stays null until something real
// arrives: a zero or negative length and a null pointer are accepted and add nothing.
TEST(SimpleElementHandler, ReadsExactlyTheGivenLength)
{
    SAXSchemaParserImpl::SimpleElementHandler h;
    const OLECHAR text[] = {u'a', u'b', u'c', u'd'}; // not terminated
    h.OnElementStart(0);
    EXPECT_EQ(h.Text(), nullptr);
    EXPECT_EQ(h.OnCharacters(text, 0), S_OK);
    EXPECT_EQ(h.OnCharacters(text, -1), S_OK);
    EXPECT_EQ(h.OnCharacters(nullptr, 3), S_OK);
    EXPECT_EQ(h.Text(), nullptr);
    EXPECT_EQ(h.OnCharacters(text, 2), S_OK);
    // Two units and then one give "abc". The "d" lies beyond the given length and must not be
    // read.
    EXPECT_EQ(h.OnCharacters(text + 2, 1), S_OK);
    EXPECT_EQ(std::u16string(h.Text()), u"abc");
    EXPECT_EQ(h.OnElementEnd(0), S_OK); // no parent: nothing to tell
    // Starting again drops the earlier text, so one handler can serve many elements.
    h.OnElementStart(0);
    EXPECT_EQ(h.Text(), nullptr);
    SAXSchemaElementHandler* out = nullptr;
    // A text element has neither children nor attributes, so both requests are refused.
    EXPECT_EQ(h.GetChildHandler(1, &out), E_INVALIDARG);
    EXPECT_EQ(h.SetAttribute(1, SAXSchemaValue()), E_INVALIDARG);
}

TEST(ElementStack, GrowsInStepsOfFourAndPopsInReverse)
{
    SAXSchemaParserImpl::ElementStack stack;
    SAXSchemaParserImpl::ElementStackEntry entry;
    // An empty stack answers false, and null for the top, and does not fail.
    EXPECT_FALSE(stack.Pop(&entry));
    EXPECT_EQ(stack.Top(), nullptr);
    // The record pointers serve only as distinct marks that show the order. The entries carry no
    // handler.
    for (ULONG i = 0; i < 9; ++i)
        ASSERT_EQ(stack.Push({&kTable[i], nullptr}), S_OK);
    EXPECT_EQ(stack.Capacity(), 16);
    // The index is unsigned, so it is tested before it is lowered. This visits 8 down to 0 and
    // stops without wrapping round.
    for (ULONG i = 9; i-- > 0;) {
        ASSERT_TRUE(stack.Pop(&entry));
        EXPECT_EQ(entry.record, &kTable[i]);
    }
    EXPECT_EQ(stack.Count(), 0);
}

} // namespace
