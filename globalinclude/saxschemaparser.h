#pragma once
/// The schema-driven request parser. A request declares its vocabulary in a static table of
/// SAXSchemaRecord rows; the parser drives the SAX reader, matches each element and attribute
/// against the table, converts values to their declared types and calls the request's element
/// handlers with ids and typed values. A handler ends the parse early, successfully, by
/// answering LM_E_PARSE_ABORTED.
///
/// A table: (0) start; then one flat block per complex element: (2, name, id), its attribute
/// records (8-11) and allowed-child records (12, -, child id) in any order, (3) end of block;
/// text elements (4-7, name, id) stand between blocks; (1) end. The root element has id 0.
///
///   static const SAXSchemaRecord kAddFitting[] = {
///       {SAXRecordTableStart, nullptr, 0}, {SAXRecordElement, u"AddFitting", 0},
///       {SAXRecordAttributeInteger, u"Parent", 1}, {SAXRecordAttributeString, u"Type", 2},
///       {SAXRecordElementEnd, nullptr, 0}, {SAXRecordTableEnd, nullptr, 0}};

#include <string>
#include "com/bstr.h"
#include "com/objectbase.h"
#include "containers.h"
#include "lmcomexception.h"
#include "msxml/sax.h"
#include "saxschemavalue.h"

/// Kinds of schema records.
enum SAXSchemaRecordKind : ULONG {
    SAXRecordTableStart = 0,
    SAXRecordTableEnd = 1,
    SAXRecordElement = 2,    ///< a complex element: opens its block
    SAXRecordElementEnd = 3, ///< ends the current complex element's block
    SAXRecordTextString = 4, ///< text elements, by value type (kind - 4 is the SAXSchemaValueType)
    SAXRecordTextReal = 5,
    SAXRecordTextInteger = 6,
    SAXRecordTextBoolean = 7,
    SAXRecordAttributeString = 8, ///< attributes, by value type (kind - 8 is the SAXSchemaValueType)
    SAXRecordAttributeReal = 9,
    SAXRecordAttributeInteger = 10,
    SAXRecordAttributeBoolean = 11,
    SAXRecordChild = 12, ///< id of an element allowed inside the current complex element
};

/// One row of a schema table (tables are static and read only).
struct SAXSchemaRecord {
    ULONG kind;
    const OLECHAR* name; ///< element or attribute local name; null for kinds 0, 1, 3, 12
    ULONG id;            ///< element or attribute id; the child's id for kind 12
};

/// What the parser calls while it reads a request. Every operation answers an HRESULT: a
/// failure ends the parse with that failure, LM_E_PARSE_ABORTED ends it early as a success.
class SAXSchemaElementHandler {
public:
    virtual ~SAXSchemaElementHandler() = default;
    /// The element is open; its attributes follow.
    virtual HRESULT OnElementStart(ULONG elementId) = 0;
    /// The element is closed: a request handler does its work here.
    virtual HRESULT OnElementEnd(ULONG elementId) = 0;
    /// The handler of a complex child element; leaving *handler null skips the child.
    virtual HRESULT GetChildHandler(ULONG childId, SAXSchemaElementHandler** handler) = 0;
    /// A complex child element has ended (child is the handler it was given, or null).
    virtual HRESULT OnChildEnd(ULONG childId, SAXSchemaElementHandler* child) = 0;
    /// An attribute's value; a string value's text lives only during the call.
    virtual HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) = 0;
    /// The converted content of a text child element (a string's text null when it had none).
    virtual HRESULT SetChildValue(ULONG elementId, const SAXSchemaValue& value) = 0;
    /// Character data inside the element: length units of text, not zero-terminated.
    virtual HRESULT OnCharacters(const OLECHAR* text, int length) = 0;
};

/// Answers S_OK from everything and does nothing; GetChildHandler leaves *handler as it is.
/// The base of every request handler and of SAXSchemaParser.
class DefaultSAXSchemaElementHandler : public SAXSchemaElementHandler {
public:
    HRESULT OnElementStart(ULONG) override { return S_OK; }
    HRESULT OnElementEnd(ULONG) override { return S_OK; }
    HRESULT GetChildHandler(ULONG, SAXSchemaElementHandler**) override { return S_OK; }
    HRESULT OnChildEnd(ULONG, SAXSchemaElementHandler*) override { return S_OK; }
    HRESULT SetAttribute(ULONG, const SAXSchemaValue&) override { return S_OK; }
    HRESULT SetChildValue(ULONG, const SAXSchemaValue&) override { return S_OK; }
    HRESULT OnCharacters(const OLECHAR*, int) override { return S_OK; }
};

namespace SAXSchemaParserImpl {
class ContentHandler;
}

/// The base of a request's Schema class, which returns its table from GetSchemaTable. The
/// parser itself is the handler of the document: its GetChildHandler hands out the handler of
/// the root element (id 0).
class SAXSchemaParser : public DefaultSAXSchemaElementHandler {
public:
    SAXSchemaParser() noexcept;
    ~SAXSchemaParser() override;
    SAXSchemaParser(const SAXSchemaParser&) = delete;
    SAXSchemaParser& operator=(const SAXSchemaParser&) = delete;

    /// The table's first record.
    virtual const SAXSchemaRecord* GetSchemaTable() = 0;

    /// Parses a request. S_OK when the document was parsed, also when a handler ended it early
    /// (Aborted() then says so); otherwise the failure with the thread's error object set.
    HRESULT Parse(BSTR text);
    /// One parse with the given content handler, whose stack starts with the root handler.
    static HRESULT ParseString(SAXSchemaParserImpl::ContentHandler* handler, BSTR text,
                               SAXSchemaElementHandler* root);

    /// Names compared without regard to ASCII case (false in request parsers).
    bool CaseInsensitive() const noexcept { return caseInsensitive_; }
    void SetCaseInsensitive(bool value) noexcept { caseInsensitive_ = value; }
    /// Elements and attributes the table does not allow are skipped rather than refused
    /// (true in request parsers).
    bool IgnoreUnexpected() const noexcept { return ignoreUnexpected_; }
    void SetIgnoreUnexpected(bool value) noexcept { ignoreUnexpected_ = value; }
    /// Whether a handler ended the last parse early.
    bool Aborted() const noexcept { return aborted_; }

private:
    ComPtr<ISAXContentHandler> contentHandler_;      ///< the reference that keeps it alive
    SAXSchemaParserImpl::ContentHandler* impl_ = nullptr; ///< the same object, its own face
    bool caseInsensitive_ = false;
    bool ignoreUnexpected_ = true;
    bool aborted_ = false;
};

/// Where the XML reader stopped: 1-based line and column.
struct ReaderPlace {
    int line = 0;
    int column = 0;
};

/// Makes the XML reader's report of a request's text the thread's error object, as every request
/// reports it, whether read by a schema or loaded into a DOM: format takes the reader's message as
/// its one %ls; the activity is "Parsing XML (Ln <line>, Col <column>)" when the place is known
/// (and is traced). Answers hr, E_FAIL when hr is no failure.
HRESULT RecordReaderFailure(HRESULT hr, const OLECHAR* format, const OLECHAR* message, const ReaderPlace* place);

namespace SAXSchemaParserImpl {

/// The handler of text elements: collects the character data and hands the converted value to
/// the parent's SetChildValue when the element ends.
class SimpleElementHandler final : public SAXSchemaElementHandler {
public:
    /// Binds the handler to a text element about to open.
    void Prepare(SAXSchemaElementHandler* parent, ULONG elementId, LONG valueType) noexcept;

    HRESULT OnElementStart(ULONG) override;
    HRESULT OnElementEnd(ULONG) override;
    HRESULT GetChildHandler(ULONG, SAXSchemaElementHandler**) override { return E_INVALIDARG; }
    HRESULT OnChildEnd(ULONG, SAXSchemaElementHandler*) override { return E_INVALIDARG; }
    HRESULT SetAttribute(ULONG, const SAXSchemaValue&) override { return E_INVALIDARG; }
    HRESULT SetChildValue(ULONG, const SAXSchemaValue&) override { return E_INVALIDARG; }
    /// Appends exactly length units; nothing for null text or a length below 1.
    HRESULT OnCharacters(const OLECHAR* text, int length) override;

    /// The text collected so far, or null when there is none.
    const OLECHAR* Text() const noexcept { return hasText_ ? text_.c_str() : nullptr; }

private:
    std::u16string text_;
    bool hasText_ = false;
    SAXSchemaElementHandler* parent_ = nullptr;
    LONG valueType_ = SAXValueString;
    ULONG elementId_ = 0;
};

/// The handler of whatever the table does not know: accepts everything and hands itself out
/// for every child, so an ignored element's descendants are ignored too.
class IgnoreElementHandler final : public DefaultSAXSchemaElementHandler {
public:
    HRESULT GetChildHandler(ULONG, SAXSchemaElementHandler** handler) override;
};

/// Raised inside the parser when a handler answers LM_E_PARSE_ABORTED; never leaves it.
struct LMSAXAbortException : LMComException {};

/// One open element: its record (null when ignored) and its handler (null when skipped).
struct ElementStackEntry {
    const SAXSchemaRecord* record = nullptr;
    SAXSchemaElementHandler* handler = nullptr;
};

/// The open elements, the document's own entry at the bottom.
class ElementStack {
public:
    LONG Count() const noexcept { return entries_.Count(); }
    LONG Capacity() const noexcept { return entries_.Capacity(); }
    /// E_OUTOFMEMORY when the stack cannot grow.
    HRESULT Push(const ElementStackEntry& entry);
    /// Removes the top entry into *entry; false when the stack is empty.
    bool Pop(ElementStackEntry* entry) noexcept;
    /// The top entry, or null when the stack is empty.
    const ElementStackEntry* Top() const noexcept { return entries_.SlotAt(entries_.Count() - 1); }
    void Clear() noexcept { entries_.RemoveAll(); }

private:
    GrowableArray<ElementStackEntry, 4> entries_;
};

/// The SAX content and error handler of a parser. It keeps the stack of open elements, chooses
/// each element's handler, converts attributes, and records the first error of a parse.
class ContentHandler : public ComObjectRoot<ISAXContentHandler, ISAXErrorHandler> {
public:
    bool caseInsensitive = false;
    bool ignoreUnexpected = true;
    bool aborted = false;

    /// Clears the error record and the stack and puts the document's entry (the table's start
    /// record with the root handler) at the bottom.
    HRESULT BeginParse(SAXSchemaElementHandler* root);
    /// Forgets the open elements and the held locator.
    void EndParse() noexcept;
    const ComErrorRecord& ErrorRecord() const noexcept { return errorRecord_; }
    const ElementStack& Stack() const noexcept { return stack_; }

    // ISAXContentHandler
    HRESULT putDocumentLocator(ISAXLocator* pLocator) override;
    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startPrefixMapping(const OLECHAR*, int, const OLECHAR*, int) override { return S_OK; }
    HRESULT endPrefixMapping(const OLECHAR*, int) override { return S_OK; }
    HRESULT startElement(const OLECHAR* pwchNamespaceUri, int cchNamespaceUri, const OLECHAR* pwchLocalName,
                         int cchLocalName, const OLECHAR* pwchQName, int cchQName,
                         ISAXAttributes* pAttributes) override;
    HRESULT endElement(const OLECHAR* pwchNamespaceUri, int cchNamespaceUri, const OLECHAR* pwchLocalName,
                       int cchLocalName, const OLECHAR* pwchQName, int cchQName) override;
    HRESULT characters(const OLECHAR* pwchChars, int cchChars) override;
    HRESULT ignorableWhitespace(const OLECHAR*, int) override { return S_OK; }
    HRESULT processingInstruction(const OLECHAR*, int, const OLECHAR*, int) override { return S_OK; }
    HRESULT skippedEntity(const OLECHAR*, int) override { return S_OK; }

    // ISAXErrorHandler
    HRESULT error(ISAXLocator* pLocator, const OLECHAR* pwchErrorMessage, HRESULT hrErrorCode) override;
    HRESULT fatalError(ISAXLocator* pLocator, const OLECHAR* pwchErrorMessage, HRESULT hrErrorCode) override;
    HRESULT ignorableWarning(ISAXLocator*, const OLECHAR*, HRESULT) override { return S_OK; }

protected:
    explicit ContentHandler(const SAXSchemaRecord* table) noexcept : table_(table) {}
    ~ContentHandler() override;

private:
    const SAXSchemaRecord* FindElement(std::u16string_view name) const noexcept;
    const SAXSchemaRecord* FindAttribute(const SAXSchemaRecord* element, std::u16string_view name) const noexcept;
    bool IsAllowedHere(const SAXSchemaRecord* element) const noexcept;
    bool NameMatches(const OLECHAR* recordName, std::u16string_view name) const noexcept;
    void StartElementSteps(std::u16string_view name, ISAXAttributes* attributes);
    void SetAttributes(const ElementStackEntry& entry, ISAXAttributes* attributes);
    void EndElementSteps();
    /// The end calls of a popped entry: OnElementEnd, then the parent's OnChildEnd for a
    /// complex element. Answers the first failure (or the abort code).
    HRESULT EndCalls(const ElementStackEntry& entry) noexcept;
    /// Ends the parse early: every open element gets its end calls, innermost first.
    HRESULT AbortParse() noexcept;
    /// Describes a callback's failure again with the element and the position, records it and
    /// answers its HRESULT.
    HRESULT CallbackFailure(const OLECHAR* source, const LMComException& caught, std::u16string_view name);
    /// Records a failure as the parse's error unless one is recorded already.
    void StoreError(HRESULT hr);
    HRESULT ReportReaderError(ISAXLocator* locator, const OLECHAR* format, const OLECHAR* message, HRESULT hr);

    ComPtr<ISAXLocator> locator_;
    ComPtr<ISAXAttributes> currentAttributes_;
    ComErrorRecord errorRecord_;
    SimpleElementHandler simpleHandler_;
    IgnoreElementHandler ignoreHandler_;
    ElementStack stack_;
    const SAXSchemaRecord* table_;
};

} // namespace SAXSchemaParserImpl
