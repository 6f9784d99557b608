// SAXXMLReader60: callback order, names and decoded values, abort, errors with their place.
#include "com/objectbase.h"
#include "msxmltest.h"

using namespace msxmltest;

namespace {

// The decimal text holds only ASCII digits and perhaps a minus sign, so widening it char by char
// gives correct UTF-16. A failing HRESULT has its top bit set and so prints as a negative number,
// which is how it appears in the "fatal(" events.
std::u16string Number(long long v)
{
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

/// Records every event as text; fails with `failWith` at the event named `failAt`.
class Recorder : public ComObjectRoot<ISAXContentHandler, ISAXErrorHandler> {
public:
    // One entry per event, except that neighbouring pieces of text share one. Tests that parse
    // more than once have to clear it in between, because nothing here does so at startDocument.
    std::vector<std::u16string> events;
    // Empty means that no event fails. Otherwise it is compared with the whole event text and, for
    // a start tag, also with the local name alone.
    std::u16string failAt;
    HRESULT failWith = S_OK;
    // What fatalError hands back. With S_OK the parse still ends with the reader's own error code;
    // a failing value takes its place as the result.
    HRESULT fatalAnswer = S_OK;
    // Holds a reference, so the locator can still be asked after the parse has ended.
    ComPtr<ISAXLocator> locator;

    HRESULT putDocumentLocator(ISAXLocator* l) override
    {
        locator = l;
        return S_OK;
    }
    HRESULT startDocument() override { return Note(u"startDocument"); }
    HRESULT endDocument() override { return Note(u"endDocument"); }
    HRESULT startPrefixMapping(const OLECHAR* p, int pn, const OLECHAR* u, int un) override
    {
        return Note(u"prefix(" + S(p, pn) + u"=" + S(u, un) + u")");
    }
    HRESULT endPrefixMapping(const OLECHAR* p, int pn) override { return Note(u"endPrefix(" + S(p, pn) + u")"); }
    HRESULT startElement(const OLECHAR* uri, int un, const OLECHAR* local, int ln, const OLECHAR* qname, int qn,
                         ISAXAttributes* attributes) override
    {
        std::u16string e = u"start(" + S(uri, un) + u"|" + S(local, ln) + u"|" + S(qname, qn) + u")";
        int count = 0;
        // A failed call leaves the count at 0, and the loop below is then skipped.
        attributes->getLength(&count);
        for (int i = 0; i < count; ++i) {
            const OLECHAR *au, *al, *aq, *av;
            int aun, aln, aqn, avn;
            attributes->getName(i, &au, &aun, &al, &aln, &aq, &aqn);
            attributes->getValue(i, &av, &avn);
            // The namespace is added in braces only when there is one, so an attribute p:a bound
            // to urn:p gives "p:a{urn:p}=1" while a plain b gives "b=2".
            e += u" " + S(aq, aqn) + (aun ? u"{" + S(au, aun) + u"}" : u"") + u"=" + S(av, avn);
        }
        int line = 0, column = 0;
        // The locator is used without a null check and even when withPlace is off, so the reader
        // has to call putDocumentLocator before the first start tag.
        locator->getLineNumber(&line);
        locator->getColumnNumber(&column);
        if (withPlace) e += u" @" + Number(line) + u":" + Number(column);
        // The local name goes along because the full text also holds the attributes and perhaps
        // the place; failAt can then be just "c" for "start(|c|c)".
        return Note(e, S(local, ln));
    }
    HRESULT endElement(const OLECHAR* uri, int un, const OLECHAR* local, int ln, const OLECHAR* qname, int qn) override
    {
        return Note(u"end(" + S(uri, un) + u"|" + S(local, ln) + u"|" + S(qname, qn) + u")");
    }
    HRESULT characters(const OLECHAR* chars, int n) override
    {
        // An empty run gets a text of its own that no expected result contains, so a reader that
        // reports empty text makes the comparison fail.
        if (n == 0) return Note(u"EMPTY characters");
        // libxml2 may cut text into several calls: join them as one event.
        if (!events.empty() && events.back().starts_with(u"chars(")) {
            // Inserts before the closing parenthesis: "chars(t)" has 8 characters, so "&" goes in
            // at index 7 and gives "chars(t&)". This path does not go through Note, so failAt is
            // only ever compared with the first piece of a text.
            events.back().insert(events.back().size() - 1, S(chars, n));
            return S_OK;
        }
        return Note(u"chars(" + S(chars, n) + u")");
    }
    HRESULT ignorableWhitespace(const OLECHAR*, int) override { return Note(u"ignorable"); }
    HRESULT processingInstruction(const OLECHAR* t, int tn, const OLECHAR* d, int dn) override
    {
        return Note(u"pi(" + S(t, tn) + u"|" + S(d, dn) + u")");
    }
    HRESULT skippedEntity(const OLECHAR* n, int nn) override { return Note(u"skipped(" + S(n, nn) + u")"); }

    HRESULT error(ISAXLocator*, const OLECHAR*, HRESULT hr) override
    {
        Note(u"error");
        return hr;
    }
    HRESULT fatalError(ISAXLocator* l, const OLECHAR* message, HRESULT hr) override
    {
        int line = 0, column = 0;
        l->getLineNumber(&line);
        l->getColumnNumber(&column);
        // Copies the text, so that a test can compare it after the callback has returned.
        lastMessage = message;
        // The result of Note is dropped on purpose of the return below: failAt has no effect on a
        // fatal error, only fatalAnswer has.
        Note(u"fatal(" + Number(hr) + u") @" + Number(line) + u":" + Number(column));
        return fatalAnswer;
    }
    HRESULT ignorableWarning(ISAXLocator*, const OLECHAR*, HRESULT) override { return Note(u"warning"); }

    // Off by default, so that most expected texts need no line and column.
    bool withPlace = false;
    std::u16string lastMessage;

private:
    // The callbacks pass a pointer with a length, so the copy goes by the length and does not look
    // for a terminating zero.
    static std::u16string S(const OLECHAR* s, int n) { return std::u16string(s, static_cast<size_t>(n)); }
    // Records the event even when it is the one that fails, so the failing event is the last one
    // in the list. The view in `name` may point into a temporary string of the caller, which lives
    // until this call returns.
    HRESULT Note(std::u16string e, std::u16string_view name = {})
    {
        // Has to be worked out before the push, since the move leaves `e` without its text.
        bool fail = !failAt.empty() && (e == failAt || name == failAt);
        events.push_back(std::move(e));
        return fail ? failWith : S_OK;
    }
};

// Gives each test a new reader with a new recorder, which serves as content handler and error
// handler at once. Content events and errors therefore land in one list, in the order in which
// they came.
class SaxReader : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&reader)));
        recorder = new CComObject<Recorder>();
        ASSERT_EQ(S_OK, reader->putContentHandler(recorder.Get()));
        ASSERT_EQ(S_OK, reader->putErrorHandler(recorder.Get()));
    }
    HRESULT Parse(std::u16string_view text) { return reader->parse(CComVariant(CComBSTR(text))); }
    std::u16string Events() const
    {
        std::u16string all;
        for (const auto& e : recorder->events) all += e + u"\n";
        return all;
    }

    ComPtr<ISAXXMLReader> reader;
    ComPtr<CComObject<Recorder>> recorder;
};

TEST_F(SaxReader, CallbacksComeInDocumentOrderWithDecodedValues)
{
    ASSERT_EQ(S_OK, Parse(u"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                          u"<r a=\"1\" b='x&amp;y&lt;&#38;&#x20AC;'><c>t&amp;\u00e9</c><![CDATA[<z>]]><![CDATA[]]>"
                          u"<?p d?><e/></r>"));
    // The empty CDATA section leaves no event, and neither does the line feed after the
    // declaration. "chars(<z>)" stays apart from the earlier text because the end of c lies
    // between them.
    EXPECT_EQ(u"startDocument\n"
              u"start(|r|r) a=1 b=x&y<&\u20ac\n"
              u"start(|c|c)\n"
              u"chars(t&\u00e9)\n"
              u"end(|c|c)\n"
              u"chars(<z>)\n"
              u"pi(p|d)\n"
              u"start(|e|e)\n"
              u"end(|e|e)\n"
              u"end(|r|r)\n"
              u"endDocument\n",
              Events());
}

TEST_F(SaxReader, NamespacesGivePrefixMappingsUrisAndQualifiedNames)
{
    // Mappings open before the start tag in the order declared and close after the end tag in
    // reverse order. The xmlns declarations are not listed as attributes. The default namespace
    // applies to the element c but not to the attribute b, which has no prefix.
    ASSERT_EQ(S_OK, Parse(u"<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:a=\"1\" b=\"2\"><c/></p:r>"));
    EXPECT_EQ(u"startDocument\n"
              u"prefix(p=urn:p)\n"
              u"prefix(=urn:d)\n"
              u"start(urn:p|r|p:r) p:a{urn:p}=1 b=2\n"
              u"start(urn:d|c|c)\n"
              u"end(urn:d|c|c)\n"
              u"end(urn:p|r|p:r)\n"
              u"endPrefix()\n"
              u"endPrefix(p)\n"
              u"endDocument\n",
              Events());
}

TEST_F(SaxReader, AttributesAreFoundByName)
{
    // Makes its checks inside the callback, while the attributes object is at hand, and records no
    // events.
    class Lookup : public Recorder {
    public:
        HRESULT startElement(const OLECHAR*, int, const OLECHAR*, int, const OLECHAR*, int, ISAXAttributes* a) override
        {
            const OLECHAR* v = nullptr;
            int n = 0, index = -1;
            EXPECT_EQ(S_OK, a->getValueFromQName(u"p:x", 3, &v, &n));
            EXPECT_EQ(u"2", std::u16string(v, static_cast<size_t>(n)));
            // The xmlns:p declaration takes up no index, so x is 0 and p:x is 1.
            EXPECT_EQ(S_OK, a->getIndexFromName(u"urn:p", 5, u"x", 1, &index));
            EXPECT_EQ(1, index);
            // An empty URI asks for the attribute without a namespace, so this finds x="1" and not
            // p:x="2".
            EXPECT_EQ(S_OK, a->getValueFromName(u"", 0, u"x", 1, &v, &n));
            EXPECT_EQ(u"1", std::u16string(v, static_cast<size_t>(n)));
            EXPECT_EQ(E_INVALIDARG, a->getIndexFromQName(u"y", 1, &index));
            // There are two attributes, so 2 is the first index past the end; -1 tests the lower
            // bound.
            EXPECT_EQ(E_INVALIDARG, a->getValue(2, &v, &n));
            EXPECT_EQ(E_INVALIDARG, a->getValue(-1, &v, &n));
            EXPECT_EQ(E_POINTER, a->getValue(0, nullptr, &n));
            EXPECT_EQ(S_OK, a->getType(0, &v, &n));
            EXPECT_EQ(u"CDATA", std::u16string(v, static_cast<size_t>(n)));
            // Shows that the callback ran at all; without the count, a reader that skipped it
            // would pass.
            ++seen;
            return S_OK;
        }
        int seen = 0;
    };
    ComPtr<CComObject<Lookup>> lookup(new CComObject<Lookup>());
    ASSERT_EQ(S_OK, reader->putContentHandler(lookup.Get()));
    ASSERT_EQ(S_OK, Parse(u"<r xmlns:p=\"urn:p\" x=\"1\" p:x=\"2\"/>"));
    EXPECT_EQ(1, lookup->seen);
}

TEST_F(SaxReader, FailingCallbackStopsTheParseAndIsItsResult)
{
    const HRESULT abort = HR(0x8004C001);
    const struct {
        const char16_t* at;
        const char16_t* events;
    } cases[] = {
        {u"startDocument", u"startDocument\n"},
        {u"c", u"startDocument\nstart(|r|r)\nstart(|c|c)\n"},
        {u"chars(t)", u"startDocument\nstart(|r|r)\nstart(|c|c)\nchars(t)\n"},
        {u"end(|r|r)", u"startDocument\nstart(|r|r)\nstart(|c|c)\nchars(t)\nend(|c|c)\nend(|r|r)\n"},
    };
    for (const auto& c : cases) {
        // The same reader and recorder serve all cases, so each parse also shows that an aborted
        // one leaves the reader usable.
        recorder->events.clear();
        recorder->failAt = c.at;
        recorder->failWith = abort;
        // The text after the failure point is not even well-formed: nothing of it is looked at.
        EXPECT_EQ(abort, Parse(u"<r><c>t</c></r><<<")) << Narrow(c.at);
        EXPECT_EQ(c.events, Events()) << Narrow(c.at);
    }
}

TEST_F(SaxReader, NotWellFormedGoesToFatalErrorWithItsPlace)
{
    EXPECT_EQ(XML_E_MALFORMED, Parse(u"<r>\n  <a></b>\n</r>"));
    ASSERT_FALSE(recorder->events.empty());
    EXPECT_TRUE(recorder->events.back().starts_with(u"fatal(" + Number(XML_E_MALFORMED) + u") @2:"))
        << Narrow(recorder->events.back());
    EXPECT_NE(std::u16string::npos, recorder->lastMessage.find(u"mismatch"));
    // The message given to the handler is also the description of the error object left by the
    // parse.
    EXPECT_EQ(recorder->lastMessage, TakeErrorDescription());
    // The handler's own failure is the result when it gives one.
    recorder->events.clear();
    recorder->fatalAnswer = E_ABORT;
    EXPECT_EQ(E_ABORT, Parse(u"<r>"));
    // The input is three characters long, so the missing end tag is noticed at column 4. The
    // handler is told the parser's own code, although the parse returns E_ABORT, and no
    // endDocument follows.
    EXPECT_EQ(u"startDocument\nstart(|r|r)\nfatal(" + Number(XML_E_MALFORMED) + u") @1:4\n", Events());
}

TEST_F(SaxReader, StartElementIsPlacedJustAfterItsTag)
{
    recorder->withPlace = true;
    ASSERT_EQ(S_OK, Parse(u"<AddFitting Diagram=\"1\" Parent=\"22\">\n  <a x='1'/><b\n/></AddFitting>"));
    EXPECT_EQ(u"startDocument\n"
              u"start(|AddFitting|AddFitting) Diagram=1 Parent=22 @1:37\n"
              u"chars(\n  )\n"
              u"start(|a|a) x=1 @2:13\n"
              u"end(|a|a)\n"
              u"start(|b|b) @3:3\n"
              u"end(|b|b)\n"
              u"end(|AddFitting|AddFitting)\n"
              u"endDocument\n",
              Events());
}

TEST_F(SaxReader, HostileInputGoesToFatalErrorQuietly)
{
    // The file's text is a marker: if any event contained it, the parser would have read the file
    // and passed its content on.
    TempFile secret("TOP-SECRET-CONTENT");
    for (const std::u16string& text : Attacks(secret.Path())) {
        recorder->events.clear();
        // libxml2 prints errors to stderr unless told otherwise, so the output is captured for
        // each text and has to be empty.
        testing::internal::CaptureStderr();
        EXPECT_EQ(XML_E_MALFORMED, Parse(text)) << Narrow(text.substr(0, 60));
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        ASSERT_FALSE(recorder->events.empty());
        EXPECT_TRUE(recorder->events.back().starts_with(u"fatal(")) << Narrow(text.substr(0, 60));
        EXPECT_EQ(std::u16string::npos, Events().find(u"TOP-SECRET"));
    }
}

TEST_F(SaxReader, InputAndHandlersThatAreMissingOrWrong)
{
    // A number is not an accepted kind of input and is refused as an argument, not as malformed
    // XML.
    EXPECT_EQ(E_INVALIDARG, reader->parse(CComVariant(LONG(1))));
    EXPECT_EQ(E_POINTER, reader->parseURL(nullptr));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), reader->parseURL(MissingFilePath().c_str()));
    // Null takes a handler away. The parse then runs without callbacks, and its return value alone
    // still tells good text from bad.
    ASSERT_EQ(S_OK, reader->putContentHandler(nullptr));
    ASSERT_EQ(S_OK, reader->putErrorHandler(nullptr));
    EXPECT_EQ(S_OK, Parse(u"<r/>"));
    EXPECT_EQ(XML_E_MALFORMED, Parse(u"<r>"));
    ComPtr<ISAXContentHandler> handler;
    EXPECT_EQ(S_OK, reader->getContentHandler(&handler));
    EXPECT_FALSE(handler);
}

TEST_F(SaxReader, ParseUrlReadsALocalFile)
{
    TempFile file("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>");
    ASSERT_EQ(S_OK, reader->parseURL(file.Path().c_str()));
    EXPECT_EQ(u"startDocument\nstart(|r|r)\nchars(\u00e9)\nend(|r|r)\nendDocument\n", Events());
}

TEST_F(SaxReader, LocatorKeptAfterTheParseStillAnswers)
{
    ASSERT_EQ(S_OK, Parse(u"<r>\n</r>"));
    ASSERT_TRUE(recorder->locator);
    int line = 0;
    EXPECT_EQ(S_OK, recorder->locator->getLineNumber(&line));
    EXPECT_EQ(2, line);
}

} // namespace
