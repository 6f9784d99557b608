/*
 * Tests how LMComException turns an HRESULT and a message into an LMError element and leaves it as
 * the thread's error object. Throw and Record build an element, Assign and AssignCaughtError take
 * over an earlier error, and a later element is put above the earlier ones, separated by a line
 * break. Most tests raise inside Caught or Entry and then compare the text from
 * TakeThreadDescription, which empties the slot, so it can be read once per error. Entry and
 * FailingHandler run the path through LM_CATCH_FRAME. The last tests cover system messages,
 * pulling a Desc out of a description, and choosing between a handler's error and a parser's.
 */
#include "lmcomexception.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include "tracefixture.h"

namespace {

using ErrorDescription = TracedTest;

// Fixed locations keep File and Line in the expected texts independent of where the tests stand in
// this source.
const ErrorLocation kHere{u"rules.cpp", 42};
const ErrorLocation kThere{u"handler.cpp", 7};

/// Runs a throwing body and answers the caught exception's HRESULT and the thread's description.
template <class Body>
std::pair<HRESULT, std::u16string> Caught(Body body)
{
    try {
        body();
    } catch (const LMComException& e) {
        // The description is read inside the handler and the HRESULT copied, since the exception
        // is gone once the function returns.
        return {e.hr, TakeThreadDescription()};
    }
    // Reached when the body throws nothing; the text matches no expected description, so the test
    // fails visibly.
    return {S_OK, u"<nothing thrown>"};
}

TEST_F(ErrorDescription, LocatedElementsTable)
{
    struct Row {
        const char* what;
        std::function<void()> raise;
        // The last two rows give no HRESULT and the exception holds no failure, so E_FAIL is
        // filled in: a throw must not reach the caller as success.
        HRESULT hr;
        // Compared as a whole, so the order of the attributes, the spacing and the quoting are all
        // part of the tested format.
        std::u16string description;
    } rows[] = {
        {"located, with source; quotes become apostrophes, nothing else is escaped",
         [] { LMComException(u"Main::Rule").Throw(kHere, E_FAIL, u"Cannot find \"%ls\" <a> & b", u"P-101"); },
         E_FAIL,
         u"<LMError Desc=\"Cannot find 'P-101' <a> & b\" Src=\"Main::Rule\" HR=\"E_FAIL\" File=\"rules.cpp\" Line=\"42\" />"},
        {"code without a name: eight lower-case hex digits",
         [] { LMComException().Throw(kHere, HR(0x8004B001), u"No object %ld", static_cast<LONG>(12)); },
         HR(0x8004B001),
         u"<LMError Desc=\"No object 12\" HR=\"0x8004b001\" File=\"rules.cpp\" Line=\"42\" />"},
        {"not located: no Src, File or Line",
         [] { LMComException(u"Main::Rule").Throw(E_INVALIDARG, u"Bad %ls", u"input"); },
         E_INVALIDARG,
         u"<LMError Desc=\"Bad input\" HR=\"E_INVALIDARG\" />"},
        {"activity without message: the activity and the system message",
         [] { LMComException(u"Main::Rule", u"opening \"the\" diagram").Throw(E_FAIL, nullptr); },
         E_FAIL,
         u"<LMError Desc=\"Error while opening 'the' diagram (Unspecified error)\" Activity=\"opening 'the' diagram\" HR=\"E_FAIL\" />"},
        {"a pointer check names the method",
         [] { CheckPointerArgument(nullptr, u"Main::GetSize", kThere); },
         E_POINTER,
         u"<LMError Desc=\"Invalid pointer passed to method Main::GetSize\" Src=\"Main::GetSize\" HR=\"E_POINTER\" File=\"handler.cpp\" Line=\"7\" />"},
        {"a message at the current HRESULT, with none yet",
         [] { LMComException(u"Main::Rule").Throw(u"Nothing to %ls", u"do"); },
         E_FAIL,
         u"<LMError Desc=\"Nothing to do\" HR=\"E_FAIL\" />"},
        {"a throw without any failure still fails",
         [] { LMComException().Throw(kHere, u"No result"); },
         E_FAIL,
         u"<LMError Desc=\"No result\" HR=\"E_FAIL\" File=\"rules.cpp\" Line=\"42\" />"},
    };
    for (const Row& r : rows) {
        // An error object left on the thread could be drawn into this row's description, so the
        // slot is emptied first.
        SetErrorInfo(0, nullptr);
        auto [hr, description] = Caught(r.raise);
        EXPECT_EQ(hr, r.hr) << r.what;
        EXPECT_EQ(description, r.description) << r.what;
    }
}

TEST_F(ErrorDescription, RaisedAgainWithANewMessageListsNewestFirst)
{
    auto [hr, description] = Caught([] {
        try {
            LMComException().Throw(kThere, E_INVALIDARG, u"inner");
        } catch (const LMComException& inner) {
            LMComException outer;
            // Takes over the inner HRESULT and description. The location passed here does not show
            // up in the expected text; the one given to Throw does.
            AssignCaughtError(outer, inner, kHere);
            // No HRESULT is given, so the inner E_INVALIDARG is kept and appears in the new
            // element as well.
            outer.Throw(kHere, u"outer %d", 2);
        }
    });
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(description, u"<LMError Desc=\"outer 2\" HR=\"E_INVALIDARG\" File=\"rules.cpp\" Line=\"42\" />\r\n"
                           u"<LMError Desc=\"inner\" HR=\"E_INVALIDARG\" File=\"handler.cpp\" Line=\"7\" />");
}

TEST_F(ErrorDescription, RaisedAgainWithoutMessageKeepsTheInnerDescriptionAlone)
{
    const std::u16string inner = u"<LMError Desc=\"inner\" HR=\"E_FAIL\" />";
    auto [hr, description] = Caught([] {
        try {
            LMComException().Throw(E_FAIL, u"inner");
        } catch (const LMComException& caught) {
            LMComException again;
            AssignCaughtError(again, caught, kHere);
            // With neither message nor location there is nothing to add, so the inner description
            // passes through unchanged.
            again.Throw(nullptr);
        }
    });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(description, inner);
}

TEST_F(ErrorDescription, ALocatedThrowWithoutMessageRepeatsTheInnerDesc)
{
    auto [hr, description] = Caught([] {
        LMComException first;
        try {
            first.Throw(HR(0x80041111), u"deep");
        } catch (const LMComException& caught) {
            LMComException second;
            AssignCaughtError(second, caught, kHere);
            // A location alone is enough for a new element, unlike the throw without one in the
            // test above. Its Desc is borrowed from the inner element, so "deep" appears twice.
            second.Throw(kThere, nullptr);
        }
    });
    EXPECT_EQ(hr, HR(0x80041111));
    EXPECT_EQ(description, u"<LMError Desc=\"deep\" HR=\"0x80041111\" File=\"handler.cpp\" Line=\"7\" />\r\n"
                           u"<LMError Desc=\"deep\" HR=\"0x80041111\" />");
}

TEST_F(ErrorDescription, AForeignErrorIsWrappedOnce)
{
    SetForeignError(u"Object \"P-1\" not found", u"ObjectDB");
    auto [hr, description] = Caught([] {
        LMComException e;
        e.Assign(HR(0x8004B001)); // takes the thread's error object
        // The plain text becomes one element: its quotes turn into apostrophes, its source becomes
        // Src, and HR comes from the Assign. No second element is added for the throw.
        e.Throw(nullptr);
    });
    EXPECT_EQ(hr, HR(0x8004B001));
    EXPECT_EQ(description, u"<LMError Desc=\"Object 'P-1' not found\" Src=\"ObjectDB\" HR=\"0x8004b001\" />");
}

TEST_F(ErrorDescription, ANewMessageOverAForeignErrorWrapsItBelow)
{
    // The null source means no Src in the wrapped element.
    SetForeignError(u"Attribute is read-only", nullptr);
    auto [hr, description] = Caught([] {
        LMComException e;
        // Assign has to follow the failing call directly, because it consumes the thread's error
        // object, which another call could replace.
        e.Assign(E_ACCESSDENIED);
        e.Throw(kHere, u"Cannot rename");
    });
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_EQ(description, u"<LMError Desc=\"Cannot rename\" HR=\"E_ACCESSDENIED\" File=\"rules.cpp\" Line=\"42\" />\r\n"
                           u"<LMError Desc=\"Attribute is read-only\" HR=\"E_ACCESSDENIED\" />");
}

// A request entry and its handler, as the module writes them.
void FailingHandler()
{
    LMTraceScope scope(u"LMDBPFDSvcs::Handler");
    // The scope's name becomes the Src of the element because a location is given.
    scope.Throw(kThere, E_FAIL, u"Diagram %ld is locked", static_cast<LONG>(5));
}

// Runs the body under the same frame as a module entry. There is no return statement here:
// LM_CATCH_FRAME closes the try block and supplies the returned HRESULT on both paths.
HRESULT Entry(void (*body)())
{
    LMTraceScope scope(u"RadAzuDiagram::AddFitting");
    try {
        body();
    } LM_CATCH_FRAME(scope)
}

TEST_F(ErrorDescription, TheEntryFrameAddsAnOuterElementRepeatingTheInnerDesc)
{
    // The error crosses two scopes, the handler's and Entry's. The frame sees that the error came
    // from another scope and adds its own element, without Src, File or Line.
    HRESULT hr = Entry(FailingHandler);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(TakeThreadDescription(),
              u"<LMError Desc=\"Diagram 5 is locked\" HR=\"E_FAIL\" />\r\n"
              u"<LMError Desc=\"Diagram 5 is locked\" Src=\"LMDBPFDSvcs::Handler\" HR=\"E_FAIL\" File=\"handler.cpp\" Line=\"7\" />");
}

TEST_F(ErrorDescription, TheFrameLeavesItsOwnThrowAloneAndTracesIt)
{
    // A local function is needed because the throw must use the very scope that the frame is
    // given; a body passed to Entry cannot reach Entry's scope.
    struct Local {
        static HRESULT Run()
        {
            LMTraceScope scope(u"LMDBPFDSvcs::Own");
            try {
                scope.Throw(E_NOTIMPL, u"Not here");
            } LM_CATCH_FRAME(scope)
        }
    };
    EXPECT_EQ(Local::Run(), E_NOTIMPL);
    // One element only: scope and frame are the same, so repeating the Desc would add nothing.
    EXPECT_EQ(TakeThreadDescription(), u"<LMError Desc=\"Not here\" HR=\"E_NOTIMPL\" />");
    // The search starts after the line number, since the location in front depends on where the
    // frame is written.
    EXPECT_NE(hook.Joined().find(u") : ~~~~ Caught LMComException ~~~~\n"), std::u16string::npos);
}

TEST_F(ErrorDescription, TheFrameAnswersSuccessWithoutAnErrorObject)
{
    EXPECT_EQ(Entry([] {}), S_OK);
    EXPECT_EQ(TakeThreadDescription(), u"<no error object>");
}

TEST_F(ErrorDescription, TheFrameTurnsAComErrorIntoAnLMError)
{
    HRESULT hr = Entry([] {
        // Set before the throw, because all three expected elements take their Desc from this
        // error object.
        SetForeignError(u"No such interface here", nullptr);
        _com_issue_error(E_NOINTERFACE);
    });
    EXPECT_EQ(hr, E_NOINTERFACE);
    std::u16string description = TakeThreadDescription();
    // Newest first: the frame's element, the located record of the failed call, the wrapped error.
    std::vector<std::u16string> lines;
    for (size_t start = 0;;) {
        size_t end = description.find(u"\r\n", start);
        // For the last element end is npos, and the oversized length is cut by substr at the end
        // of the text.
        lines.push_back(description.substr(start, end - start));
        if (end == std::u16string::npos) break;
        // Skips the two characters of the line break.
        start = end + 2;
    }
    const std::u16string wrapped = u"<LMError Desc=\"No such interface here\" HR=\"E_NOINTERFACE\" />";
    // An ASSERT, because the checks below index the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], wrapped);
    // rfind from position 0 is a test for a prefix. The Line value is left open, as it moves with
    // edits to this source, but File must be the bare name without a directory.
    EXPECT_EQ(lines[1].rfind(u"<LMError Desc=\"No such interface here\" HR=\"E_NOINTERFACE\" "
                             u"File=\"lmcomexception_test.cpp\" Line=\"", 0), 0u);
    EXPECT_EQ(lines[2], wrapped);
}

TEST_F(ErrorDescription, TheFramePassesOtherExceptionsOnAfterTracingThem)
{
    // An exception that is neither an LMComException nor a COM error is not turned into an
    // HRESULT, so whoever calls such an entry must expect it to escape.
    EXPECT_THROW(Entry([] { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_NE(hook.Joined().find(u") : !!!! Unhandled Exception !!!!\n"), std::u16string::npos);
}

TEST_F(ErrorDescription, ErrorElementsAreTracedAtLevelThree)
{
    // Low is the strictest level that still lets level 3 through, so the element being written
    // shows that it has at least that level.
    LMCETracer::Instance().SetLevel(LMCE_TRACE_LOW);
    LMComException e;
    // Record builds and traces the element without throwing, so the test simply goes on.
    e.Record(kHere, E_FAIL, u"traced");
    EXPECT_NE(hook.Joined().find(u"rules.cpp(42) : !!!! LMComException Error !!!!\n"), std::u16string::npos);
    EXPECT_NE(hook.Joined().find(u"&LMCE& !!!! <LMError Desc=\"traced\" HR=\"E_FAIL\" File=\"rules.cpp\" Line=\"42\" />\n"),
              std::u16string::npos);
    hook.pieces.clear();
    LMCETracer::Instance().SetLevel(LMCE_TRACE_NONE);
    // Recorded without a location on purpose: located lines ignore the level and would be written
    // even at none.
    e.Record(E_FAIL, u"silent");
    EXPECT_EQ(hook.Joined(), u"");
}

TEST_F(ErrorDescription, RecordAssignAndReturnHRESULT)
{
    LMComException e;
    e.Record(E_UNEXPECTED, u"kept");
    EXPECT_EQ(e.hr, E_UNEXPECTED);
    // With the slot emptied, the description read below can come only from what e holds.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(e.ReturnHRESULT(), E_UNEXPECTED); // sets the held error object again
    EXPECT_EQ(TakeThreadDescription(), u"<LMError Desc=\"kept\" HR=\"E_UNEXPECTED\" />");

    SetForeignError(u"from a call", nullptr);
    e.Assign(E_FAIL);
    EXPECT_EQ(TakeThreadDescription(), u"<no error object>"); // taken into e
    // Assigning a success code drops the held error object, so an old failure cannot surface
    // later.
    e.Assign(S_OK);
    EXPECT_EQ(e.errorInfo, nullptr);
}

TEST(FormatSystemMessage, KnownCodesWithoutLineBreakAndUnknownCodesInHex)
{
    // The text must come without a trailing line break, since it is placed inside a Desc
    // attribute, as in "Error while opening 'the' diagram (Unspecified error)".
    EXPECT_EQ(FormatSystemMessage(E_FAIL).View(), u"Unspecified error");
    EXPECT_EQ(FormatSystemMessage(E_POINTER).View(), u"Invalid pointer");
    // The hex digits are upper case here, whereas the HR attribute writes the same code as
    // 0x8004b001.
    EXPECT_EQ(FormatSystemMessage(HR(0x8004B001)).View(), u"Unknown error 0x8004B001");
}

TEST(MergeLMErrorDescription, TakesTheFirstDescOrCopiesPlainText)
{
    // Text that begins with an LMError tag, in any case, is searched for Desc up to the end of its
    // first element; other text is copied whole. The attribute name must match completely, so
    // Descr is passed over and the Desc after it gives "y".
    struct Row {
        const OLECHAR* text;
        const OLECHAR* desc; // null: no value
    } rows[] = {
        {u"plain text", u"plain text"},
        {u"<LMError Desc=\"first\" HR=\"E_FAIL\" />", u"first"},
        {u"<lmerror HR=\"E_FAIL\"\tdesc=\"any case\" />", u"any case"},
        {u"<LMError Desc=\"a\" />\r\n<LMError Desc=\"b\" />", u"a"},
        {u"<LMError HR=\"E_FAIL\" />", nullptr},
        {u"<LMError Src=\"x\" />Desc=\"after the end\"", nullptr},
        {u"<LMError Desc=\"unterminated", nullptr},
        {u"<LMError Desc", nullptr},
        {u"<LMError", nullptr},
        {u"<LMError Descr=\"x\" Desc=\"y\" />", u"y"},
        {u"", u""},
    };
    for (const Row& r : rows) {
        BSTR out = nullptr;
        // The call succeeds even when there is no complete Desc, so a caller has to test the
        // result for null. An empty input differs: it gives an empty string.
        ASSERT_EQ(MergeLMErrorDescription(r.text, &out), S_OK);
        if (r.desc)
            EXPECT_EQ(std::u16string(out ? out : u"<null>"), r.desc);
        else
            EXPECT_EQ(out, nullptr);
        // SysFreeString accepts null, so the rows without a value need no branch.
        SysFreeString(out);
    }
    EXPECT_EQ(MergeLMErrorDescription(u"x", nullptr), E_POINTER);
}

TEST_F(ErrorDescription, ParseResults)
{
    LMComException stopped;
    stopped.Record(LM_E_PARSE_ABORTED, u"stopped by the handler");
    ComErrorRecord none;
    none.Set(S_OK);
    // A handler that stops the parse on purpose is not a failure: the answer is S_OK, and both the
    // held error and the thread's slot are cleared.
    EXPECT_EQ(ResolveParseResult(stopped, none), S_OK);
    EXPECT_EQ(stopped.errorInfo, nullptr);
    EXPECT_EQ(TakeThreadDescription(), u"<no error object>");

    SetForeignError(u"Unexpected element <Foo> at line 3", u"SAX");
    ComErrorRecord record;
    // Set copies text and source out of the thread's error object, so the record survives the
    // clearing of the slot below.
    record.Set(E_INVALIDARG);
    EXPECT_EQ(record.description.View(), u"Unexpected element <Foo> at line 3");
    EXPECT_EQ(record.source.View(), u"SAX");
    SetErrorInfo(0, nullptr);
    LMComException fine;
    // The handler has no failure, so the parser's record decides, and its text goes back to the
    // thread as plain text, not wrapped in an LMError element.
    EXPECT_EQ(ResolveParseResult(fine, record), E_INVALIDARG);
    EXPECT_EQ(TakeThreadDescription(), u"Unexpected element <Foo> at line 3");

    LMComException failed;
    failed.Record(E_FAIL, u"handler failed");
    SetErrorInfo(0, nullptr);
    // Here the handler failed and the parser reported nothing, so the handler's HRESULT is
    // answered and its error object set on the thread again.
    EXPECT_EQ(ResolveParseResult(failed, none), E_FAIL);
    EXPECT_EQ(TakeThreadDescription(), u"<LMError Desc=\"handler failed\" HR=\"E_FAIL\" />");
}

} // namespace
