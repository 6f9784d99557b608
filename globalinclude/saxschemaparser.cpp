/*
 * Reads an XML request through the MSXML SAX reader and turns it into calls on the request's
 * element handlers, steered by a static schema table. Parse creates the COM callback object once,
 * copies the options into it and hands over to ParseString, which puts the document's entry on the
 * stack of open elements, runs the reader and clears up. While the reader runs, startElement
 * pushes an entry and endElement pops one, and the handler on top decides where children,
 * attributes and character data go. Both callbacks turn the parser's exceptions into HRESULTs for
 * the reader. Unless a handler aborts, the first failure stays in errorRecord_, which ParseString
 * reads at the end.
 */
#include "saxschemaparser.h"

#include <new>
#include <optional>
#include "com/cocreate.h"
#include "msxml/msxml.h"
#include "numbertext.h"
#include "widebuffer.h"
#include "win/wintext.h"

using namespace SAXSchemaParserImpl;

namespace {

constexpr LONG kParserTraceLevel = 0;
constexpr LONG kErrorTraceLevel = 3;
/// Attribute values up to this length are converted without a heap allocation.
constexpr size_t kValueBufferLength = 2056;
// Size of the buffers in which the activity text of an error is put together.
constexpr size_t kMessageBufferLength = 1024;

// Relies on the four text kinds being consecutive, 4 to 7, as IsAttribute relies on 8 to 11. The
// value type is later derived by subtracting the first kind of the range, so a new kind must keep
// both the ranges and their order.
bool IsTextElement(ULONG kind) { return kind >= SAXRecordTextString && kind <= SAXRecordTextBoolean; }
bool IsAttribute(ULONG kind) { return kind >= SAXRecordAttributeString && kind <= SAXRecordAttributeBoolean; }
/// Records that may stand inside a complex element's block.
bool IsBlockMember(ULONG kind) { return IsAttribute(kind) || kind == SAXRecordChild; }

/// The platform's case rule: ASCII letters fold to lower case, every other character is itself
/// (so a name never matches through a locale's or Unicode's folding).
constexpr OLECHAR FoldAscii(OLECHAR c) noexcept
{
    return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c - u'A' + u'a') : c;
}

/// A counted text from the reader as a view; a null text reads as empty.
std::u16string_view CountedText(const OLECHAR* text, int length)
{
    return (text && length > 0) ? std::u16string_view(text, static_cast<size_t>(length)) : std::u16string_view();
}

/// Raises a new failure of the parser's own. The thread's error object is dropped first: it
/// belongs to whatever ran before and must not appear as this failure's cause.
template <class... Args>
[[noreturn]] void RaiseNew(const ErrorLocation& location, HRESULT hr, const OLECHAR* format, Args... args)
{
    SetErrorInfo(0, nullptr);
    LMComException e;
    e.Throw(location, hr, format, args...);
}

/// Carries a handler's answer: LM_E_PARSE_ABORTED ends the parse early, any other failure is
/// raised with the error object the handler left.
void CheckHandler(HRESULT hr)
{
    // The abort code is tested before the general failure test, because it must travel as its own
    // exception type to reach AbortParse instead of being described as an error.
    if (hr == LM_E_PARSE_ABORTED) throw LMSAXAbortException();
    if (SUCCEEDED(hr)) return;
    LMComException e;
    e.Assign(hr);
    throw e;
}

/// The locator's place; none without a locator.
std::optional<ReaderPlace> PlaceOf(ISAXLocator* locator)
{
    if (!locator) return std::nullopt;
    ReaderPlace place;
    locator->getLineNumber(&place.line);
    locator->getColumnNumber(&place.column);
    return place;
}

/// "(Ln %d, Col %d)" from the locator, or nothing without one.
void AppendPosition(WideBuffer& text, ISAXLocator* locator)
{
    if (std::optional<ReaderPlace> place = PlaceOf(locator))
        text.AppendFormat(u"(Ln %d, Col %d)", place->line, place->column);
}

} // namespace

// ---- SimpleElementHandler, IgnoreElementHandler ----

void SimpleElementHandler::Prepare(SAXSchemaElementHandler* parent, ULONG elementId, LONG valueType) noexcept
{
    // Must run before OnElementStart. It binds only the target of the value; text left from an
    // earlier element is cleared by OnElementStart.
    parent_ = parent;
    elementId_ = elementId;
    valueType_ = valueType;
}

HRESULT SimpleElementHandler::OnElementStart(ULONG)
{
    // One handler object serves one text element after another, so the previous text has to go
    // first. With hasText_ false, Text() answers null rather than an empty string until characters
    // arrive.
    text_.clear();
    text_.shrink_to_fit();
    hasText_ = false;
    return S_OK;
}

// The reader may deliver one element's text in several pieces, so each call appends. Running out
// of memory becomes an HRESULT here because characters() has no catch around this call.
HRESULT SimpleElementHandler::OnCharacters(const OLECHAR* text, int length)
{
    // Character data is counted, never terminated: exactly length units are read.
    if (!text || length <= 0) return S_OK;
    try {
        text_.append(text, static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    hasText_ = true;
    return S_OK;
}

// Conversion waits for the end tag, since only then is the text complete. A text that does not
// convert fails the parse with FromText's HRESULT, and the parent's SetChildValue is not called.
HRESULT SimpleElementHandler::OnElementEnd(ULONG)
{
    if (!parent_) return S_OK;
    SAXSchemaValue value;
    HRESULT hr = SAXSchemaValue::FromText(&value, valueType_, Text());
    if (FAILED(hr)) return hr;
    return parent_->SetChildValue(elementId_, value);
}

// Reached when a name the table knows stands inside an ignored element: the lookup still finds its
// record, and the parent asked for a handler is this one.
HRESULT IgnoreElementHandler::GetChildHandler(ULONG, SAXSchemaElementHandler** handler)
{
    if (!handler) return E_POINTER;
    *handler = this;
    return S_OK;
}

// ---- ElementStack ----

HRESULT ElementStack::Push(const ElementStackEntry& entry)
{
    // The slot is made first and filled afterwards; when it cannot be made, the entries already on
    // the stack stay and the caller gets the failure.
    HRESULT hr = entries_.InsertAt(entries_.Count());
    if (FAILED(hr)) return hr;
    *entries_.SlotAt(entries_.Count() - 1) = entry;
    return S_OK;
}

bool ElementStack::Pop(ElementStackEntry* entry) noexcept
{
    const ElementStackEntry* top = Top();
    if (!top) return false;
    // Copied out before the removal, because top points into the array itself. A null entry just
    // discards the top.
    if (entry) *entry = *top;
    return entries_.RemoveAt(entries_.Count() - 1);
}

// ---- ContentHandler: parse lifetime ----

ContentHandler::~ContentHandler() = default;

// The object is reused from one parse to the next, so the error, the abort flag and the stack of
// the previous parse are dropped here. The root handler is kept as a plain pointer and has to
// outlive the parse.
HRESULT ContentHandler::BeginParse(SAXSchemaElementHandler* root)
{
    errorRecord_ = ComErrorRecord{};
    aborted = false;
    stack_.Clear();
    return stack_.Push({table_, root});
}

// Leaves errorRecord_ and aborted alone: ParseString and Parse read them after this call.
void ContentHandler::EndParse() noexcept
{
    stack_.Clear();
    currentAttributes_.Reset();
    locator_.Reset();
}

HRESULT ContentHandler::putDocumentLocator(ISAXLocator* pLocator)
{
    // Held by reference so that callbacks can ask for the position of a failure; EndParse lets it
    // go.
    locator_ = pLocator;
    return S_OK;
}

// ---- ContentHandler: table lookups ----

bool ContentHandler::NameMatches(const OLECHAR* recordName, std::u16string_view name) const noexcept
{
    // The record's name is zero-terminated while the reader's is counted, so both ends are
    // checked. For the record name "Type", the text "Typ" passes the loop but fails at the end,
    // where recordName[3] is still 'e'; "Types" fails inside the loop at the terminator.
    if (!recordName) return false;
    size_t i = 0;
    for (; i < name.size(); ++i) {
        OLECHAR a = recordName[i];
        if (a == u'\0') return false;
        OLECHAR b = name[i];
        if (caseInsensitive ? FoldAscii(a) != FoldAscii(b) : a != b) return false;
    }
    return recordName[i] == u'\0';
}

// Looks through the whole table whatever element is open, and the first record with the name wins;
// whether it may stand here is IsAllowedHere's question. The scan starts after the start record
// and stops only at SAXRecordTableEnd, so a table must have one.
const SAXSchemaRecord* ContentHandler::FindElement(std::u16string_view name) const noexcept
{
    for (const SAXSchemaRecord* r = table_ + 1; r->kind != SAXRecordTableEnd; ++r) {
        if ((r->kind == SAXRecordElement || IsTextElement(r->kind)) && NameMatches(r->name, name)) return r;
    }
    return nullptr;
}

const SAXSchemaRecord* ContentHandler::FindAttribute(const SAXSchemaRecord* element,
                                                     std::u16string_view name) const noexcept
{
    // Only the element's own block: a text element has none, and the scan never runs into
    // the next block or past the table's end.
    for (const SAXSchemaRecord* r = element + 1; IsBlockMember(r->kind); ++r) {
        if (IsAttribute(r->kind) && NameMatches(r->name, name)) return r;
    }
    return nullptr;
}

// Compares ids, not names: with a complex element on top, its block must hold a child record whose
// id is the element's. A child record with id 3 therefore admits whichever element record carries
// id 3. An unknown element, or one below an ignored element, is not allowed.
bool ContentHandler::IsAllowedHere(const SAXSchemaRecord* element) const noexcept
{
    const ElementStackEntry* top = stack_.Top();
    if (!element || !top || !top->record) return false;
    if (top->record->kind == SAXRecordTableStart) return true; // any element may be the root
    if (top->record->kind != SAXRecordElement) return false;
    for (const SAXSchemaRecord* r = top->record + 1; IsBlockMember(r->kind); ++r) {
        if (r->kind == SAXRecordChild && r->id == element->id) return true;
    }
    return false;
}

// ---- ContentHandler: elements ----

HRESULT ContentHandler::startElement(const OLECHAR*, int, const OLECHAR* pwchLocalName, int cchLocalName,
                                     const OLECHAR*, int, ISAXAttributes* pAttributes)
{
    std::u16string_view name = CountedText(pwchLocalName, cchLocalName);
    // LMSAXAbortException derives from LMComException, so its catch has to stand first; otherwise
    // an abort would be recorded as an ordinary failure. Each catch also drops the attributes, in
    // case the parent's handler threw while they were held.
    try {
        StartElementSteps(name, pAttributes);
        return S_OK;
    } catch (const LMSAXAbortException&) {
        currentAttributes_.Reset();
        return AbortParse();
    } catch (const LMComException& caught) {
        currentAttributes_.Reset();
        return CallbackFailure(u"SAXSchemaParser::startElement()", caught, name);
    } catch (const _com_error& caught) {
        currentAttributes_.Reset();
        LMComException recorded;
        recorded.Assign(caught.Error());
        return CallbackFailure(u"SAXSchemaParser::startElement()", recorded, name);
    }
}

void ContentHandler::StartElementSteps(std::u16string_view name, ISAXAttributes* attributes)
{
    // The stack is empty only outside a parse or after AbortParse has popped everything; during a
    // normal parse the document's entry remains at the bottom.
    const ElementStackEntry* top = stack_.Top();
    if (!top) RaiseNew(LM_LOCATION, E_UNEXPECTED, u"Element <%.*ls> after the end of the parse",
                       static_cast<int>(name.size()), name.data());

    const SAXSchemaRecord* record = FindElement(name);
    if (!IsAllowedHere(record) && !ignoreUnexpected)
        RaiseNew(LM_LOCATION, E_FAIL, u"Unexpected element <%.*ls>", static_cast<int>(name.size()), name.data());

    // Chooses the handler. It stays null when the parent answers none for a complex child or is
    // itself skipped; the entry is pushed all the same.
    SAXSchemaElementHandler* parentHandler = top->handler;
    SAXSchemaElementHandler* handler = nullptr;
    if (top->handler == &simpleHandler_) {
        // A text element holds text only: whatever it contains is ignored.
        record = nullptr;
        handler = &ignoreHandler_;
    } else if (!record) {
        handler = &ignoreHandler_;
    } else if (!parentHandler) {
        // Inside a skipped element everything is skipped.
    } else if (record->kind == SAXRecordElement) {
        currentAttributes_ = attributes; // held while the parent chooses
        HRESULT hr = parentHandler->GetChildHandler(record->id, &handler);
        // Released before the answer is checked, so the reference is not kept when CheckHandler
        // throws.
        currentAttributes_.Reset();
        CheckHandler(hr);
    } else {
        // The kind's distance from the first text kind is the value type: SAXRecordTextInteger is
        // 6, and 6 - 4 = 2.
        simpleHandler_.Prepare(parentHandler, record->id, static_cast<LONG>(record->kind - SAXRecordTextString));
        handler = &simpleHandler_;
    }

    // Pushed for ignored and skipped elements too, because endElement pops one entry for each end
    // tag. It also comes before OnElementStart, so that an element whose start aborts the parse
    // still gets its end calls from AbortParse.
    ElementStackEntry entry{record, handler};
    if (FAILED(stack_.Push(entry))) RaiseNew(LM_LOCATION, E_OUTOFMEMORY, u"Out of memory while parsing");
    if (!record || !handler) return;
    // The handler hears of the element before its attributes, so state it resets in OnElementStart
    // does not wipe out values from SetAttribute.
    CheckHandler(handler->OnElementStart(record->id));
    SetAttributes(entry, attributes);
}

// Passes the attributes on in the reader's order, each one converted before the handler sees it. A
// failure part way leaves the earlier attributes already delivered.
void ContentHandler::SetAttributes(const ElementStackEntry& entry, ISAXAttributes* attributes)
{
    int count = 0;
    if (!attributes || FAILED(attributes->getLength(&count))) return;
    for (int i = 0; i < count; ++i) {
        const OLECHAR* localName = nullptr;
        int localNameLength = 0;
        if (FAILED(attributes->getLocalName(i, &localName, &localNameLength))) continue;
        std::u16string_view name = CountedText(localName, localNameLength);
        const SAXSchemaRecord* record = FindAttribute(entry.record, name);
        if (!record) {
            if (ignoreUnexpected) continue;
            RaiseNew(LM_LOCATION, E_FAIL, u"Unexpected Attribute %.*ls", static_cast<int>(name.size()), name.data());
        }
        const OLECHAR* valueText = nullptr;
        int valueLength = 0;
        CheckHandler(attributes->getValue(i, &valueText, &valueLength));
        // The reader's value is counted, not terminated, while FromText takes a plain pointer; the
        // copy supplies the terminated text. It lives for one pass of the loop, which is why a
        // string value is valid only during SetAttribute.
        FixedWideBuffer<kValueBufferLength> buffer;
        std::u16string_view text = CountedText(valueText, valueLength);
        if (FAILED(buffer.Append(text.data(), text.size())))
            RaiseNew(LM_LOCATION, E_OUTOFMEMORY, u"Out of memory while parsing");
        SAXSchemaValue value;
        // As with text elements, the distance is the value type: SAXRecordAttributeInteger is 10,
        // and 10 - 8 = 2.
        const LONG type = static_cast<LONG>(record->kind - SAXRecordAttributeString);
        if (FAILED(SAXSchemaValue::FromText(&value, type, buffer.Text()))) {
            // Refused before the handler hears of the attribute, named as the request wrote it.
            LMComException e;
            RaiseMalformedNumber(e, LM_LOCATION, type == SAXValueInteger ? NumberForm::Whole : NumberForm::FiniteReal,
                                 name, buffer.Text());
        }
        CheckHandler(entry.handler->SetAttribute(record->id, value));
    }
}

HRESULT ContentHandler::endElement(const OLECHAR*, int, const OLECHAR* pwchLocalName, int cchLocalName,
                                   const OLECHAR*, int)
{
    std::u16string_view name = CountedText(pwchLocalName, cchLocalName);
    // As in startElement, the abort exception must be caught before its base class.
    try {
        EndElementSteps();
        return S_OK;
    } catch (const LMSAXAbortException&) {
        return AbortParse();
    } catch (const LMComException& caught) {
        return CallbackFailure(u"SAXSchemaParser::endElement()", caught, name);
    }
}

void ContentHandler::EndElementSteps()
{
    // The bottom entry belongs to the document; only the elements above it are closed here.
    ElementStackEntry entry;
    // With the root element open the count is 2; its end brings it to 1, and a further end is
    // refused instead of popping the document's entry.
    if (stack_.Count() < 2 || !stack_.Pop(&entry))
        RaiseNew(LM_LOCATION, E_UNEXPECTED, u"End of an element that was not started");
    CheckHandler(EndCalls(entry));
}

// Expects the entry to be popped already, so that the stack's top is the parent. Being noexcept,
// it needs handlers to report trouble by HRESULT: an exception leaving OnElementEnd or OnChildEnd
// would terminate the process. When OnElementEnd fails, the parent's OnChildEnd is not called.
HRESULT ContentHandler::EndCalls(const ElementStackEntry& entry) noexcept
{
    if (!entry.record) return S_OK; // ignored elements call nothing
    if (entry.handler) {
        HRESULT hr = entry.handler->OnElementEnd(entry.record->id);
        if (FAILED(hr)) return hr;
    }
    if (entry.record->kind != SAXRecordElement) return S_OK; // text elements reported their value
    const ElementStackEntry* parent = stack_.Top();
    // A complex child that was skipped is still reported, with a null handler, as long as its
    // parent has one.
    if (!parent || !parent->handler) return S_OK;
    return parent->handler->OnChildEnd(entry.record->id, entry.handler);
}

// Gives the text to the handler on top, whether it belongs to a text element, a complex one or an
// ignored one. Success codes go back to the reader unchanged.
HRESULT ContentHandler::characters(const OLECHAR* pwchChars, int cchChars)
{
    const ElementStackEntry* top = stack_.Top();
    if (!top || !top->handler || !pwchChars || cchChars <= 0) return S_OK;
    HRESULT hr = top->handler->OnCharacters(pwchChars, cchChars);
    if (hr == LM_E_PARSE_ABORTED) return AbortParse();
    if (SUCCEEDED(hr)) return hr;
    LMComException caught;
    caught.Assign(hr);
    // The document's entry and ignored elements have no name; the failure is then described with
    // an empty one.
    const OLECHAR* name = top->record ? top->record->name : nullptr;
    return CallbackFailure(u"SAXSchemaParser::characters()", caught, name ? std::u16string_view(name) : u"");
}

// ---- ContentHandler: ending and errors ----

HRESULT ContentHandler::AbortParse() noexcept
{
    // Replaces an error recorded earlier, so the abort decides the outcome. The flag and the
    // record are set before the end calls run.
    aborted = true;
    errorRecord_ = ComErrorRecord{};
    errorRecord_.hr = LM_E_PARSE_ABORTED;
    // Every open element still gets its end calls, the document's entry too (the root parser
    // sees OnElementEnd(0)); their answers no longer change the outcome.
    ElementStackEntry entry;
    // Popping before EndCalls leaves the parent on top, which EndCalls needs in order to find whom
    // to tell.
    while (stack_.Pop(&entry))
        EndCalls(entry);
    return LM_E_PARSE_ABORTED;
}

HRESULT ContentHandler::CallbackFailure(const OLECHAR* source, const LMComException& caught,
                                        std::u16string_view name)
{
    // The caught code is kept for the reader; a caught exception without a failure code becomes
    // E_FAIL, so the parse does not go on as if nothing had happened.
    HRESULT hr = FAILED(caught.hr) ? caught.hr : E_FAIL;
    try {
        FixedWideBuffer<kMessageBufferLength> activity;
        activity.AppendFormat(u"Parsing element %.*ls", static_cast<int>(name.size()), name.data());
        AppendPosition(activity, locator_);
        LMComException e(source, activity.Text());
        AssignCaughtError(e, caught, LM_LOCATION);
        // Restores the code chosen above, so that the described error and the answer to the reader
        // carry the same HRESULT.
        e.hr = hr;
        e.Format(nullptr, S_OK, nullptr);
    } catch (const LMComException&) {
        // Out of memory while describing it: the failure itself is still recorded.
    }
    StoreError(hr);
    return hr;
}

void ContentHandler::StoreError(HRESULT hr)
{
    if (FAILED(errorRecord_.hr)) return; // the first error of a parse is the one reported
    errorRecord_.Set(hr);
}

HRESULT ContentHandler::ReportReaderError(ISAXLocator* locator, const OLECHAR* format, const OLECHAR* message,
                                          HRESULT hr)
{
    // A handler's failure or an abort is already recorded; a report from the reader that follows
    // it must not take its place.
    if (FAILED(errorRecord_.hr)) return hr;
    // An abort is no error to describe: only the code is recorded, without a message.
    if (hr == LM_E_PARSE_ABORTED) {
        errorRecord_ = ComErrorRecord{};
        errorRecord_.hr = LM_E_PARSE_ABORTED;
        return hr;
    }
    // Only the locator of the call gives a position: without one the activity is empty.
    std::optional<ReaderPlace> place = PlaceOf(locator);
    // The answer may differ from the code passed in: a report with S_OK comes back as E_FAIL, and
    // that is what gets recorded.
    hr = RecordReaderFailure(hr, format, message, place ? &*place : nullptr);
    errorRecord_.Set(hr);
    return hr;
}

HRESULT ContentHandler::error(ISAXLocator* pLocator, const OLECHAR* pwchErrorMessage, HRESULT hrErrorCode)
{
    return ReportReaderError(pLocator, u"MSXML Error: %ls", pwchErrorMessage, hrErrorCode);
}

HRESULT ContentHandler::fatalError(ISAXLocator* pLocator, const OLECHAR* pwchErrorMessage, HRESULT hrErrorCode)
{
    return ReportReaderError(pLocator, u"MSXML Fatal error: %ls", pwchErrorMessage, hrErrorCode);
}

HRESULT RecordReaderFailure(HRESULT hr, const OLECHAR* format, const OLECHAR* message, const ReaderPlace* place)
{
    // Done before anything can throw, so the caller gets a failure code even when the description
    // below cannot be built.
    if (!FAILED(hr)) hr = E_FAIL;
    try {
        FixedWideBuffer<kMessageBufferLength> activity;
        if (place) {
            activity.AppendFormat(u"Parsing XML (Ln %d, Col %d)", place->line, place->column);
            LMCETracer::Instance().Write(kErrorTraceLevel, LMCE_MARK_INFO, activity.Text());
        }
        // The reader's message is the whole story: nothing that ran before is its cause.
        SetErrorInfo(0, nullptr);
        LMComException e(nullptr, activity.IsEmpty() ? nullptr : activity.Text());
        e.Record(hr, format, message ? message : u"");
    } catch (const LMComException&) {
    }
    return hr;
}

// ---- SAXSchemaParser ----

SAXSchemaParser::SAXSchemaParser() noexcept = default;

SAXSchemaParser::~SAXSchemaParser() = default;

HRESULT SAXSchemaParser::Parse(BSTR text)
{
    LMTraceScope scope(u"SAXSchemaParser::Parse", kParserTraceLevel);
    try {
        if (!contentHandler_) {
            // Asked for at the first parse rather than in the constructor, where a virtual call
            // would not reach the derived class. The content handler keeps the pointer, so the
            // table has to live as long as the parser.
            const SAXSchemaRecord* table = GetSchemaTable();
            if (!table || table->kind != SAXRecordTableStart)
                scope.Throw(LM_LOCATION, E_INVALIDARG, u"Failed to instanciate SAXSchemaParser");
            ComPtr<CComObject<ContentHandler>> handler;
            try {
                handler = MakeComObject<ContentHandler>(table);
            } catch (const std::bad_alloc&) {
                scope.Throw(LM_LOCATION, E_OUTOFMEMORY, u"Failed to instanciate SAXSchemaParser");
            }
            ComPtr<ISAXContentHandler> face;
            HRESULT hr = handler->QueryInterface(IID_PPV_ARGS(&face));
            if (FAILED(hr)) scope.Throw(LM_LOCATION, hr, u"Failed to instanciate SAXSchemaParser");
            // contentHandler_ holds the reference and impl_ is a plain pointer to the same object,
            // so the two must be set together. Later parses reuse them and do not ask for the
            // table again.
            contentHandler_ = face;
            impl_ = handler.Get();
        }
        // Copied at each parse, so a changed option takes effect from the next call of Parse.
        impl_->caseInsensitive = caseInsensitive_;
        impl_->ignoreUnexpected = ignoreUnexpected_;
        // Cleared up front and set again only after success: a parse that fails leaves Aborted()
        // false.
        aborted_ = false;
        HRESULT hr = ParseString(impl_, text, this);
        if (FAILED(hr)) {
            scope.Assign(hr);
            throw LMComException(scope);
        }
        aborted_ = impl_->aborted;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT SAXSchemaParser::ParseString(ContentHandler* handler, BSTR text, SAXSchemaElementHandler* root)
{
    if (!handler) return E_POINTER;
    LMTraceScope scope(u"SAXSchemaParser::ParseString", kParserTraceLevel);
    ComPtr<ISAXXMLReader> reader;
    // Failures inside the block are thrown and caught below into scope, so they share the clean-up
    // and the one place that settles the result.
    try {
        HRESULT hr = handler->BeginParse(root);
        if (FAILED(hr)) RaiseNew(LM_LOCATION, hr, u"Out of memory while parsing");
        hr = CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&reader));
        if (FAILED(hr) || !reader) {
            scope.Assign(hr);
            // A success code that comes without a reader is turned into E_NOINTERFACE, as the
            // calls below need the object.
            scope.Throw(LM_LOCATION, FAILED(hr) ? hr : E_NOINTERFACE, u"Could not connect to MSXML6::SAXXMLReader");
        }
        reader->putContentHandler(handler);
        reader->putErrorHandler(handler);
        // The VARIANT is deliberately not cleared afterwards: VariantClear would free the caller's
        // BSTR.
        VARIANT input;
        VariantInit(&input);
        input.vt = VT_BSTR;
        input.bstrVal = text; // lent for the call, not owned
        hr = reader->parse(input);
        // The code a callback answered comes back from parse. An abort is noted without raising
        // anything, so no error is made of it here.
        if (hr == LM_E_PARSE_ABORTED) {
            handler->aborted = true;
            scope.hr = LM_E_PARSE_ABORTED;
        } else if (FAILED(hr)) {
            scope.Assign(hr);
            throw LMComException(scope);
        }
    } catch (const LMComException& caught) {
        AssignCaughtError(scope, caught, LM_LOCATION);
    } catch (const _com_error& caught) {
        scope.Assign(caught.Error());
    } catch (...) {
        // The clean-up is done here first, so that it does not depend on HandleUnhandledException
        // returning.
        if (reader) {
            reader->putContentHandler(nullptr);
            reader->putErrorHandler(nullptr);
        }
        handler->EndParse();
        HandleUnhandledException(LM_LOCATION);
    }
    // The reader was given the handler, and the handler holds the locator. Both sides are
    // detached, so neither keeps the other beyond this parse, although the handler object itself
    // lives on for the next one.
    if (reader) {
        reader->putContentHandler(nullptr);
        reader->putErrorHandler(nullptr);
        reader.Reset();
    }
    handler->EndParse();
    // Weighs what scope caught against the error recorded by the callbacks, which is why the
    // record has to survive EndParse.
    return ResolveParseResult(scope, handler->ErrorRecord());
}
