// DOMDocument60: creation, loading text and files, parse errors, white space, hostile input.
#include "msxmltest.h"

using namespace msxmltest;

namespace {

// Checks loading into a DOM document from both sides: what a good load leaves behind, and what a
// refused one reports. Refusals go through ExpectRefused, which copies the parse error into a
// LoadFailure and checks that the document is left empty; LoadRefused puts a fresh document and
// loadXML in front of it. The load has to run before the parse error is read, since the error
// belongs to the document's latest load. Tests on files call load themselves and pass its result
// on.
struct LoadFailure {
    VARIANT_BOOL ok;
    LONG code, line, column;
    std::u16string reason, source;
};

// A refused load answers S_FALSE, which is a success code, so testing with FAILED would miss it.
// The document must also end up with no root and empty xml, even when it held a good tree before
// the call, as in the file test below.
LoadFailure ExpectRefused(IXMLDOMDocument* doc, HRESULT hr, VARIANT_BOOL ok)
{
    EXPECT_EQ(S_FALSE, hr);
    LoadFailure f{ok, 0, 0, 0, {}, {}};
    ComPtr<IXMLDOMParseError> error;
    EXPECT_EQ(S_OK, doc->get_parseError(&error));
    CComBSTR reason, source;
    error->get_errorCode(&f.code);
    error->get_line(&f.line);
    error->get_linepos(&f.column);
    error->get_reason(&reason);
    error->get_srcText(&source);
    f.reason = Str(reason);
    f.source = Str(source);
    ComPtr<IXMLDOMElement> root;
    EXPECT_EQ(S_FALSE, doc->get_documentElement(&root));
    EXPECT_EQ(u"", Xml(doc));
    return f;
}

LoadFailure LoadRefused(std::u16string_view text)
{
    auto doc = NewDocument();
    VARIANT_BOOL ok = VARIANT_TRUE;
    // The call is a statement of its own so that ok is copied into the result after loadXML has
    // written it.
    HRESULT hr = doc->loadXML(CComBSTR(text), &ok);
    return ExpectRefused(doc, hr, ok);
}

TEST(Document, CreatedByClassNameWithItsInterfaces)
{
    ComPtr<IXMLDOMDocument2> doc;
    ASSERT_EQ(S_OK, CoCreateInstance(__uuidof(DOMDocument60), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&doc)));
    EXPECT_TRUE(QueryTo<IXMLDOMDocument>(doc.Get()));
    EXPECT_TRUE(QueryTo<IXMLDOMNode>(doc.Get()));
    EXPECT_TRUE(QueryTo<IDispatch>(doc.Get()));
    EXPECT_FALSE(QueryTo<IXMLDOMElement>(doc.Get()));
    // Starts at 1 so that the 0 checked below must have been written by the call.
    UINT count = 1;
    EXPECT_EQ(S_OK, doc->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
    ComPtr<ISAXXMLReader> reader;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&reader)));
    // Both classes could already be created above, so this also shows that registering at that
    // point still answers S_OK.
    EXPECT_EQ(S_OK, RegisterXmlClasses());
    CComVariant language;
    ASSERT_EQ(S_OK, doc->getProperty(CComBSTR(u"SelectionLanguage"), &language));
    EXPECT_EQ(u"XPath", std::u16string(language.bstrVal));
    EXPECT_EQ(S_OK, doc->setProperty(CComBSTR(u"SelectionLanguage"), CComVariant(u"XPath")));
    EXPECT_EQ(E_INVALIDARG, doc->setProperty(CComBSTR(u"ProhibitDTD"), CComVariant(false)));
}

TEST(Document, TextThatIsNotWellFormedAnswersSFalse)
{
    const char16_t* cases[] = {
        u"", u"<a>", u"<a></b>", u"<a x=1/>", u"<a/><b/>", u"text", u"<a>&undefined;</a>",
        u"<a xmlns:p=\"u\"><q:b/></a>", u"<a x=\"1\" x=\"2\"/>", u"<a>\u0001</a>",
    };
    for (const char16_t* text : cases) {
        // Empties the thread's error slot, so the description compared below can come from this
        // load alone.
        TakeErrorDescription();
        LoadFailure f = LoadRefused(text);
        EXPECT_EQ(VARIANT_FALSE, f.ok) << Narrow(text);
        EXPECT_EQ(XML_E_MALFORMED, f.code) << Narrow(text);
        EXPECT_NE(u"", f.reason) << Narrow(text);
        EXPECT_EQ(f.reason, TakeErrorDescription()) << Narrow(text);
    }
}

TEST(Document, ParseErrorPlacesTheFault)
{
    LoadFailure f = LoadRefused(u"<a>\r\n  <b></c>\r\n</a>");
    EXPECT_EQ(2, f.line);
    EXPECT_GT(f.column, 5);
    EXPECT_EQ(u"  <b></c>", f.source);
    EXPECT_NE(std::u16string::npos, f.reason.find(u"mismatch"));
    // A successful load clears it.
    auto doc = Load(u"<a/>");
    ComPtr<IXMLDOMParseError> error;
    ASSERT_EQ(S_OK, doc->get_parseError(&error));
    LONG code = -1;
    error->get_errorCode(&code);
    EXPECT_EQ(0, code);
}

TEST(Document, TextIgnoresItsDeclaredEncoding)
{
    // The string is already UTF-16, so a declared encoding must not make the parser decode it
    // again. A leading byte order mark is skipped as well.
    for (const char16_t* text : {u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00e9</a>",
                                 u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9</a>",
                                 u"\uFEFF<a>\u00e9</a>"})
        EXPECT_EQ(u"\u00e9", Text(Root(Load(text))));
}

TEST(Document, WhiteSpaceOnlyTextIsDroppedUnlessPreserved)
{
    // The root has seven child nodes as written: four runs of white space around a, the comment
    // and b. Dropping the runs leaves three. The text of b keeps its outer spaces because it also
    // holds a letter.
    const char16_t* text = u"<r>\n  <a> </a>\n  <!-- c -->\n  <b> x </b>\t</r>";
    auto doc = Load(text);
    ComPtr<IXMLDOMNode> first;
    ASSERT_EQ(S_OK, Root(doc)->get_firstChild(&first));
    EXPECT_EQ(u"a", Name(first));
    ComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(S_OK, Root(doc)->get_childNodes(&children));
    EXPECT_EQ(u"a,#comment,b", Names(children));
    EXPECT_EQ(u" x ", Text(Select(doc, u"r/b")));
    auto kept = NewDocument();
    ASSERT_EQ(S_OK, kept->put_preserveWhiteSpace(VARIANT_TRUE));
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(S_OK, kept->loadXML(CComBSTR(text), &ok));
    // With white space preserved, the first child is the line break and indent before a.
    ASSERT_EQ(S_OK, Root(kept)->get_firstChild(&first));
    EXPECT_EQ(u"#text", Name(first));
}

TEST(Document, LoadReadsALocalFileHonouringItsEncoding)
{
    // A lone E9 byte is é in ISO-8859-1 but is not valid UTF-8, so the right text appears only if
    // the declaration is followed.
    TempFile latin("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9</a>\n");
    auto doc = NewDocument();
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(S_OK, doc->load(CComVariant(latin.Path().c_str()), &ok));
    EXPECT_EQ(VARIANT_TRUE, ok);
    EXPECT_EQ(u"\u00e9", Text(Root(doc)));

    TempFile broken("<a>\n<b>\n</a>");
    ok = VARIANT_TRUE;
    LoadFailure f = ExpectRefused(doc, doc->load(CComVariant(broken.Path().c_str()), &ok), ok);
    EXPECT_EQ(XML_E_MALFORMED, f.code);
    EXPECT_EQ(3, f.line);
    EXPECT_EQ(u"</a>", f.source);

    // A missing folder and a missing file in an existing folder give different codes. Both arrive
    // through the parse error, while load itself answers S_FALSE.
    f = ExpectRefused(doc, doc->load(CComVariant(u"/nonexistent/dir/file.xml"), &ok), ok);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), f.code);
    f = ExpectRefused(doc, doc->load(CComVariant(MissingFilePath().c_str()), &ok), ok);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), f.code);
    f = ExpectRefused(doc, doc->load(CComVariant(u"http://127.0.0.1:1/x.xml"), &ok), ok);
    EXPECT_NE(0, f.code);
    // A number names no source, so this is a failure code and not a refused load; ExpectRefused
    // would not fit here.
    EXPECT_EQ(E_INVALIDARG, doc->load(CComVariant(LONG(1)), &ok));
}

TEST(Document, HostileInputIsRefusedQuietly)
{
    TempFile secret("TOP-SECRET-CONTENT");
    for (const std::u16string& text : Attacks(secret.Path())) {
        // Capturing starts anew for each input and is ended by GetCapturedStderr below, so printed
        // output is tied to the input that caused it.
        testing::internal::CaptureStderr();
        LoadFailure f = LoadRefused(text);
        // One input is 10000 nested elements, so the failure message shows just the first 60
        // characters.
        EXPECT_EQ(XML_E_MALFORMED, f.code) << Narrow(text.substr(0, 60));
        EXPECT_EQ(std::u16string::npos, (f.reason + f.source).find(u"TOP-SECRET"));
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << Narrow(text.substr(0, 60));
    }
}

TEST(Document, DoctypeInAFileIsRefusedToo)
{
    TempFile secret("TOP-SECRET-CONTENT");
    TempFile file("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret.Narrow() +
                  "\">]>\n<r>&x;</r>\n");
    auto doc = NewDocument();
    VARIANT_BOOL ok = VARIANT_TRUE;
    LoadFailure f = ExpectRefused(doc, doc->load(CComVariant(file.Path().c_str()), &ok), ok);
    EXPECT_EQ(XML_E_MALFORMED, f.code);
    EXPECT_EQ(2, f.line);
}

} // namespace
