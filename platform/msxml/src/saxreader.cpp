// SAXXMLReader60: libxml2's SAX2 events turned into ISAXContentHandler calls in UTF-16.
#include <unordered_map>
#include <vector>
#include "com/classfactory.h"
#include "msxml/msxml.h"
#include "xmlparse.h"
#include "xmltext.h"

namespace msxml {

namespace {

// Runs one XML parse and relays libxml2's events to COM handlers. The reader keeps the caller's
// handlers and builds a new session for each parse; the session's static callbacks recover it from
// the parser context, convert UTF-8 to UTF-16 and call the content handler. Names are cached for
// the session, while attribute values and other text go into buffers that later events overwrite,
// so pointers given to a handler are good only during the call. A failing handler halts the parse
// and its HRESULT becomes the result. The locator asks the session for the place, and keeps a
// stored one once the session is gone.
class SaxSession;

/// Offset and length of a string inside a buffer that may still grow.
struct Span {
    size_t offset = 0;
    size_t length = 0;
};

// The result is an offset and not a pointer because a later append may reallocate the buffer.
// Callers append all the strings they need first and only then add the offsets to data().
// Appending to a buffer that already holds 3 units gives offset 3 and, for "ab", length 2.
Span AppendSpan(std::u16string& buffer, std::string_view utf8)
{
    Span s{buffer.size(), 0};
    AppendUtf16(buffer, utf8);
    s.length = buffer.size() - s.offset;
    return s;
}

/// prefix:local (or local alone).
Span AppendQName(std::u16string& buffer, const xmlChar* prefix, const xmlChar* local)
{
    // The length is measured after the appends, since UTF-8 byte counts differ from UTF-16 unit
    // counts. Prefix "p" and local "item" give "p:item", length 6; a null prefix gives "item",
    // length 4, with no colon.
    Span s{buffer.size(), 0};
    if (prefix) {
        AppendUtf16(buffer, View(prefix));
        buffer += u':';
    }
    AppendUtf16(buffer, View(local));
    s.length = buffer.size() - s.offset;
    return s;
}

/// A name as callbacks hand it over (namespace URI, local name, qualified name), converted once
/// per parse: libxml2 interns names in the parser's dictionary, so its pointers name one text
/// for the whole parse and can key the conversion.
struct Names {
    std::u16string uri, local, qname;
};
// Equality compares the three pointers and not the text behind them. That holds only while one
// parser's dictionary is alive, so a cache with this key must not outlive its parse.
struct NameKey {
    const xmlChar* local;
    const xmlChar* prefix;
    const xmlChar* uri;
    bool operator==(const NameKey&) const = default;
};
struct NameKeyHash {
    size_t operator()(const NameKey& k) const noexcept
    {
        std::hash<const void*> h;
        // The multipliers keep the fields apart. In a name such as p:p the interned local and
        // prefix are the same pointer, and a plain xor would cancel them out.
        return h(k.local) ^ (h(k.prefix) * 31) ^ (h(k.uri) * 131);
    }
};

// Passed to the handlers, which may keep it longer than the parse lasts. While session is set the
// position comes from there; afterwards the stored line and column answer.
class Locator : public ComObjectRoot<ISAXLocator> {
public:
    // Not owned. The session sets it in its constructor and clears it in its destructor, so it
    // never points at a destroyed session.
    const SaxSession* session = nullptr;
    int line = 0;
    int column = 0;
    std::u16string systemId;

    // This and getLineNumber are defined after SaxSession, because their bodies need the complete
    // class.
    HRESULT getColumnNumber(int* value) override;
    HRESULT getLineNumber(int* value) override;
    HRESULT getPublicId(const OLECHAR** value) override
    {
        if (!value) return E_POINTER;
        *value = nullptr;
        return S_OK;
    }
    HRESULT getSystemId(const OLECHAR** value) override
    {
        if (!value) return E_POINTER;
        *value = systemId.empty() ? nullptr : systemId.c_str();
        return S_OK;
    }
};

/// The attributes of the start tag being reported; refilled for each element.
class Attributes : public ComObjectRoot<ISAXAttributes> {
public:
    struct Entry {
        // Points into the session's name cache and is not owned, so entries have to be cleared
        // before that cache is destroyed.
        const Names* names;
        Span value;
    };
    // Holds the values of one element end to end with no terminator between them: "ab" and "c" are
    // stored as "abc", with spans (0, 2) and (2, 1). Callers of getValue must therefore go by the
    // length.
    std::u16string text;
    std::vector<Entry> entries;

    HRESULT getLength(int* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<int>(entries.size());
        return S_OK;
    }
    HRESULT getURI(int i, const OLECHAR** s, int* n) override { return GiveName(i, &Names::uri, s, n); }
    HRESULT getLocalName(int i, const OLECHAR** s, int* n) override { return GiveName(i, &Names::local, s, n); }
    HRESULT getQName(int i, const OLECHAR** s, int* n) override { return GiveName(i, &Names::qname, s, n); }
    HRESULT getValue(int i, const OLECHAR** s, int* n) override { return GiveValue(i, s, n); }
    HRESULT getName(int i, const OLECHAR** uri, int* uriLength, const OLECHAR** local, int* localLength,
                    const OLECHAR** qname, int* qnameLength) override
    {
        HRESULT hr = GiveName(i, &Names::uri, uri, uriLength);
        if (SUCCEEDED(hr)) hr = GiveName(i, &Names::local, local, localLength);
        if (SUCCEEDED(hr)) hr = GiveName(i, &Names::qname, qname, qnameLength);
        return hr;
    }
    HRESULT getIndexFromName(const OLECHAR* uri, int uriLength, const OLECHAR* local, int localLength,
                             int* index) override
    {
        if (!index) return E_POINTER;
        *index = Find(uri, uriLength, local, localLength);
        return *index < 0 ? E_INVALIDARG : S_OK;
    }
    HRESULT getIndexFromQName(const OLECHAR* qname, int qnameLength, int* index) override
    {
        if (!index) return E_POINTER;
        *index = Find(nullptr, -1, qname, qnameLength);
        return *index < 0 ? E_INVALIDARG : S_OK;
    }
    HRESULT getType(int i, const OLECHAR** type, int* length) override
    {
        if (!type || !length) return E_POINTER;
        if (i < 0 || static_cast<size_t>(i) >= entries.size()) return E_INVALIDARG;
        return GiveType(type, length);
    }
    HRESULT getTypeFromName(const OLECHAR* uri, int uriLength, const OLECHAR* local, int localLength,
                            const OLECHAR** type, int* length) override
    {
        if (!type || !length) return E_POINTER;
        return Find(uri, uriLength, local, localLength) < 0 ? E_INVALIDARG : GiveType(type, length);
    }
    HRESULT getTypeFromQName(const OLECHAR* qname, int qnameLength, const OLECHAR** type, int* length) override
    {
        if (!type || !length) return E_POINTER;
        return Find(nullptr, -1, qname, qnameLength) < 0 ? E_INVALIDARG : GiveType(type, length);
    }
    HRESULT getValueFromName(const OLECHAR* uri, int uriLength, const OLECHAR* local, int localLength,
                             const OLECHAR** value, int* length) override
    {
        // A failed lookup passes -1 on, which GiveValue's range check turns into E_INVALIDARG, so
        // no separate test is needed here.
        return GiveValue(Find(uri, uriLength, local, localLength), value, length);
    }
    HRESULT getValueFromQName(const OLECHAR* qname, int qnameLength, const OLECHAR** value, int* length) override
    {
        return GiveValue(Find(nullptr, -1, qname, qnameLength), value, length);
    }

private:
    // The member pointer selects which of the three cached strings to return, so the null and
    // range checks are written once. These strings are NUL-terminated, unlike the attribute
    // values.
    HRESULT GiveName(int i, std::u16string Names::*field, const OLECHAR** s, int* n) const
    {
        if (!s || !n) return E_POINTER;
        if (i < 0 || static_cast<size_t>(i) >= entries.size()) return E_INVALIDARG;
        const std::u16string& name = entries[static_cast<size_t>(i)].names->*field;
        *s = name.c_str();
        *n = static_cast<int>(name.size());
        return S_OK;
    }
    HRESULT GiveValue(int i, const OLECHAR** s, int* n) const
    {
        if (!s || !n) return E_POINTER;
        if (i < 0 || static_cast<size_t>(i) >= entries.size()) return E_INVALIDARG;
        const Span span = entries[static_cast<size_t>(i)].value;
        *s = text.data() + span.offset;
        *n = static_cast<int>(span.length);
        return S_OK;
    }
    // Attribute types are not recorded during the parse, so an attribute that exists is reported
    // as CDATA. Callers check that it exists first.
    static HRESULT GiveType(const OLECHAR** type, int* length)
    {
        *type = u"CDATA";
        *length = 5;
        return S_OK;
    }
    /// By namespace and local name, or (uri null, uriLength -1) by qualified name; -1 when absent.
    int Find(const OLECHAR* uri, int uriLength, const OLECHAR* name, int nameLength) const
    {
        // A null uri with length 0 is accepted and means no namespace; a null uri with a positive
        // length cannot be read and counts as absent.
        if (!name || nameLength < 0 || (uri == nullptr && uriLength > 0)) return -1;
        const std::u16string_view wantedName(name, static_cast<size_t>(nameLength));
        const std::u16string_view wantedUri(uri ? uri : u"", uri ? static_cast<size_t>(uriLength) : 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            // For p:id bound to "u", the qualified search matches "p:id", while the other search
            // needs local "id" and uri "u", whatever the prefix is.
            bool match = uriLength == -1 ? e.names->qname == wantedName
                                         : e.names->local == wantedName && e.names->uri == wantedUri;
            if (match) return static_cast<int>(i);
        }
        return -1;
    }
};

/// One run of the reader: libxml2's callbacks come here (ctxt->_private is the error capture,
/// whose owner is the session) and go on to the caller's handlers.
class SaxSession {
public:
    // The session holds its own references to the handlers, so a handler that is replaced on the
    // reader during a parse still serves this run to its end.
    SaxSession(ISAXContentHandler* content, ISAXErrorHandler* errors, std::u16string systemId)
        : content_(content), errorHandler_(errors),
          locator_(new CComObject<Locator>()), attributes_(new CComObject<Attributes>())
    {
        locator_->session = this;
        locator_->systemId = std::move(systemId);
    }
    ~SaxSession()
    {
        // The handler may keep the locator: it answers the last place from now on.
        locator_->line = Line();
        locator_->column = Column();
        locator_->session = nullptr;
        // The handler may also keep the attributes object. Its entries point into names_, which is
        // destroyed with the session, so they are dropped here and later lookups find an empty
        // list.
        attributes_->entries.clear();
    }

    // The capture lives on this stack frame, and callbacks reach the session through its owner
    // field, so owner and errors_ must both be set before the parser starts. Both borrowed
    // pointers are cleared again before the result is worked out.
    HRESULT Run(const ParseSource& source)
    {
        ErrorCapture errors;
        errors.owner = this;
        errors_ = &errors;
        RunParser(source, errors, &Handler());
        ctxt_ = nullptr;
        errors_ = nullptr;
        // A handler's failure comes first: it stopped the parse itself, so its HRESULT is returned
        // without a call to fatalError.
        if (FAILED(failure_)) return failure_;
        if (errors.Failed()) return Report(errors.Outcome());
        return S_OK;
    }

    /// Tells the error handler, sets the error object, answers the parse's result.
    HRESULT Report(const ParseOutcome& outcome)
    {
        Fail(outcome.hr, outcome.reason);
        if (!errorHandler_) return outcome.hr;
        // The parser's position is not available here, as ctxt_ is null, so the error's own line
        // and column are pinned for a handler that asks the locator during fatalError.
        pinned_ = true;
        pinnedLine_ = outcome.line;
        pinnedColumn_ = outcome.column;
        const std::u16string message = outcome.reason;
        HRESULT hr = errorHandler_->fatalError(locator_.Get(), message.c_str(), outcome.hr);
        pinned_ = false;
        // The error handler may replace the code with another failure, but its success does not
        // turn a failed parse into a successful one.
        return FAILED(hr) ? hr : outcome.hr;
    }

    // Three sources in order: a pinned place, the parser's current input while it runs, and
    // finally the place noted at the last callback.
    int Line() const { return pinned_ ? pinnedLine_ : ctxt_ && ctxt_->input ? ctxt_->input->line : lastLine_; }
    int Column() const { return pinned_ ? pinnedColumn_ : ctxt_ && ctxt_->input ? ctxt_->input->col : lastColumn_; }

private:
    static const xmlSAXHandler& Handler()
    {
        static const xmlSAXHandler handler = [] {
            // Zero-initialising leaves the other events null, so comments, for example, are not
            // reported. The SAX2 magic number is what makes libxml2 use the two namespace-aware
            // element callbacks.
            xmlSAXHandler h{};
            h.initialized = XML_SAX2_MAGIC;
            h.startDocument = OnStartDocument;
            h.endDocument = OnEndDocument;
            h.startElementNs = OnStartElement;
            h.endElementNs = OnEndElement;
            h.characters = OnCharacters;
            // CDATA sections go through the same callback as ordinary text, so the content handler
            // cannot tell them apart.
            h.cdataBlock = OnCharacters;
            h.processingInstruction = OnProcessingInstruction;
            return h;
        }();
        return handler;
    }

    /// The session of a callback, or null when events are no longer wanted.
    static SaxSession* Active(void* ctx)
    {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        auto* self = static_cast<SaxSession*>(static_cast<ErrorCapture*>(ctxt->_private)->owner);
        // The context and place are noted before deciding whether to pass the event on, so the
        // position stays current even without a content handler. In that case the document is
        // still parsed and its errors are still found.
        self->ctxt_ = ctxt;
        self->lastLine_ = ctxt->input ? ctxt->input->line : 0;
        self->lastColumn_ = ctxt->input ? ctxt->input->col : 0;
        if (!self->content_ || self->errors_->Failed() || self->errors_->Halted()) return nullptr;
        return self;
    }

    /// A failing callback ends the parse with its HRESULT.
    void Check(HRESULT hr)
    {
        if (SUCCEEDED(hr)) return;
        failure_ = hr;
        errors_->Halt();
    }

    static void OnStartDocument(void* ctx)
    {
        SaxSession* self = Active(ctx);
        if (!self) return;
        // The locator is handed over before startDocument, so that the handler can already ask for
        // positions there.
        self->Check(self->content_->putDocumentLocator(self->locator_.Get()));
        if (!FAILED(self->failure_)) self->Check(self->content_->startDocument());
    }

    static void OnEndDocument(void* ctx)
    {
        if (SaxSession* self = Active(ctx)) self->Check(self->content_->endDocument());
    }

    static void OnStartElement(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri,
                               int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                               const xmlChar** attributes)
    {
        SaxSession* self = Active(ctx);
        if (!self) return;
        // A count is pushed for each element, even when it is 0, so that the matching end tag
        // knows how many prefixes are its own.
        self->prefixCounts_.push_back(namespaceCount);
        for (int i = 0; i < namespaceCount && !FAILED(self->failure_); ++i) {
            // The namespaces array holds prefix and URI pairs, so declaration i is at 2*i and
            // 2*i+1. Keeping only the pointer is enough, because the dictionary holds the prefix
            // until the parse ends.
            self->prefixes_.push_back(namespaces[2 * i]);
            std::u16string& b = self->scratch_;
            b.clear();
            Span p = AppendSpan(b, View(namespaces[2 * i]));
            Span u = AppendSpan(b, View(namespaces[2 * i + 1]));
            self->Check(self->content_->startPrefixMapping(b.data() + p.offset, int(p.length), b.data() + u.offset,
                                                           int(u.length)));
        }
        if (FAILED(self->failure_)) return;
        self->FillAttributes(attributeCount, attributes);
        const Names& n = self->NamesOf(local, prefix, uri);
        // The place reported during startElement is just after the start tag, as MSXML
        // reports it; libxml2 calls back before reading the closing '>' or "/>".
        self->pinned_ = true;
        self->pinnedLine_ = self->ctxt_->input->line;
        const xmlChar* cur = self->ctxt_->input->cur;
        // With the parser at column 3, a following '>' gives 4 and "/>" gives 5. Other characters
        // leave the column as it is.
        self->pinnedColumn_ = self->ctxt_->input->col + (cur[0] == '>' ? 1 : cur[0] == '/' && cur[1] == '>' ? 2 : 0);
        HRESULT hr = self->content_->startElement(n.uri.c_str(), int(n.uri.size()), n.local.c_str(),
                                                  int(n.local.size()), n.qname.c_str(), int(n.qname.size()),
                                                  self->attributes_.Get());
        // Unpinned before anything else runs, so that later callbacks report the parser's moving
        // position again.
        self->pinned_ = false;
        self->Check(hr);
    }

    static void OnEndElement(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri)
    {
        SaxSession* self = Active(ctx);
        if (!self) return;
        const Names& n = self->NamesOf(local, prefix, uri);
        self->Check(self->content_->endElement(n.uri.c_str(), int(n.uri.size()), n.local.c_str(),
                                               int(n.local.size()), n.qname.c_str(), int(n.qname.size())));
        if (self->prefixCounts_.empty()) return;
        std::u16string& b = self->scratch_;
        // Prefixes end after endElement and in reverse order of declaration. If an element
        // declared the default namespace and then p, the count is 2, p is popped and ended first,
        // then the default.
        for (int n = self->prefixCounts_.back(); n > 0 && !FAILED(self->failure_); --n) {
            b.clear();
            Span p = AppendSpan(b, View(self->prefixes_.back()));
            self->prefixes_.pop_back();
            self->Check(self->content_->endPrefixMapping(b.data() + p.offset, int(p.length)));
        }
        self->prefixCounts_.pop_back();
    }

    static void OnCharacters(void* ctx, const xmlChar* chars, int length)
    {
        SaxSession* self = Active(ctx);
        if (!self || length <= 0) return;
        std::u16string& b = self->scratch_;
        b.clear();
        // libxml2 passes text by length and without a terminator, so the view must be built from
        // both arguments. One run of text may arrive in several calls.
        AppendUtf16(b, std::string_view(reinterpret_cast<const char*>(chars), static_cast<size_t>(length)));
        self->Check(self->content_->characters(b.data(), int(b.size())));
    }

    static void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
    {
        SaxSession* self = Active(ctx);
        if (!self) return;
        std::u16string& b = self->scratch_;
        b.clear();
        // Both strings are appended before either pointer is taken, since the second append may
        // move the buffer.
        Span t = AppendSpan(b, View(target));
        Span d = AppendSpan(b, View(data));
        self->Check(self->content_->processingInstruction(b.data() + t.offset, int(t.length), b.data() + d.offset,
                                                          int(d.length)));
    }

    void FillAttributes(int count, const xmlChar** attributes)
    {
        Attributes& a = *attributes_;
        a.text.clear();
        a.entries.clear();
        for (int i = 0; i < count; ++i) {
            // libxml2 gives five pointers per attribute: local name, prefix, URI, start of value
            // and end of value. The second attribute therefore starts at slot 5, and the value's
            // length is at[4] - at[3], as it is not terminated.
            const xmlChar** at = attributes + 5 * i;
            Attributes::Entry e;
            e.names = &NamesOf(at[0], at[1], at[2]);
            std::string_view value(reinterpret_cast<const char*>(at[3]), static_cast<size_t>(at[4] - at[3]));
            // DecodeAmpersands may return a view of a buffer that its next call overwrites, so the
            // value is copied into text at once.
            e.value = AppendSpan(a.text, DecodeAmpersands(value));
            a.entries.push_back(e);
        }
    }

    const Names& NamesOf(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri)
    {
        // try_emplace does one lookup for both cases: a new key gets empty strings that are filled
        // below, a known one returns the earlier conversion. The reference stays valid when the
        // map rehashes, which Entry::names relies on.
        auto [it, made] = names_.try_emplace(NameKey{local, prefix, uri});
        Names& n = it->second;
        if (made) {
            AppendUtf16(n.uri, View(uri));
            AppendUtf16(n.local, View(local));
            AppendQName(n.qname, prefix, local);
        }
        return n;
    }

    /// Without entity substitution libxml2 hands an attribute's '&' over as "&#38;" (for its
    /// tree builder to decode); nothing else can put "&#38;" there, so it is decoded back.
    std::string_view DecodeAmpersands(std::string_view value)
    {
        if (value.find('&') == std::string_view::npos) return value;
        decoded_.clear();
        for (size_t i = 0; i < value.size(); ++i) {
            if (value.compare(i, 5, "&#38;") == 0) {
                decoded_ += '&';
                // Together with the loop's own step this skips the five characters. In "a&#38;b"
                // the match is at 1, i becomes 5 and then 6, and the result is "a&b". Decoded
                // output is not scanned again, so "&#38;#38;" gives "&#38;".
                i += 4;
            } else {
                decoded_ += value[i];
            }
        }
        return decoded_;
    }

    ComPtr<ISAXContentHandler> content_;
    ComPtr<ISAXErrorHandler> errorHandler_;
    ComPtr<CComObject<Locator>> locator_;
    ComPtr<CComObject<Attributes>> attributes_;
    ErrorCapture* errors_ = nullptr;
    xmlParserCtxtPtr ctxt_ = nullptr;
    // The first handler failure; once it is set, the multi-step callbacks stop making further
    // calls.
    HRESULT failure_ = S_OK;
    bool pinned_ = false;
    int pinnedLine_ = 0, pinnedColumn_ = 0;
    int lastLine_ = 0, lastColumn_ = 0;
    std::u16string scratch_;
    std::string decoded_;
    std::unordered_map<NameKey, Names, NameKeyHash> names_;  // entries never move
    // One entry per open element, giving how many of the last items in prefixes_ belong to it.
    std::vector<int> prefixCounts_;
    std::vector<const xmlChar*> prefixes_;
};

HRESULT Locator::getColumnNumber(int* value)
{
    if (!value) return E_POINTER;
    *value = session ? session->Column() : column;
    return S_OK;
}

HRESULT Locator::getLineNumber(int* value)
{
    if (!value) return E_POINTER;
    *value = session ? session->Line() : line;
    return S_OK;
}

// Keeps only the handlers between parses. The rest of the state belongs to a session made for each
// call, which the name cache needs because its pointer keys mean nothing in another parse.
class SaxReader : public ComObjectRoot<ISAXXMLReader> {
public:
    HRESULT getContentHandler(ISAXContentHandler** handler) override { return content_.CopyTo(handler); }
    HRESULT putContentHandler(ISAXContentHandler* handler) override
    {
        content_ = handler;
        return S_OK;
    }
    HRESULT getErrorHandler(ISAXErrorHandler** handler) override { return errors_.CopyTo(handler); }
    HRESULT putErrorHandler(ISAXErrorHandler* handler) override
    {
        errors_ = handler;
        return S_OK;
    }

    HRESULT parse(VARIANT input) override
    {
        const VARIANT* v = &input;
        // One level of indirection is unwrapped, as script callers often pass a variant by
        // reference; a BSTR is then accepted directly or by reference.
        if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
        BSTR text = v->vt == VT_BSTR ? v->bstrVal : v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal ? *v->pbstrVal : nullptr;
        if (v->vt != VT_BSTR && v->vt != (VT_BYREF | VT_BSTR))
            return Fail(E_INVALIDARG, u"parse takes the text to parse as a BSTR.");
        try {
            std::u16string_view view = View(text);
            std::string bytes;
            ParseOutcome failure;
            SaxSession session(content_, errors_, u"");
            // Text that cannot be turned into bytes is reported through the session, so the error
            // handler hears of it just as it does of a parse error.
            if (!SourceBytes(view, bytes, failure)) return session.Report(failure);
            return session.Run(ParseSource{bytes, true});
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT parseURL(const OLECHAR* url) override
    {
        if (!url) return E_POINTER;
        try {
            std::string path, bytes;
            if (!AppendUtf8(path, url)) return Fail(E_INVALIDARG, u"The path is not valid UTF-16.");
            // The file is read whole before a session exists, so a bad path or unreadable file is
            // answered by the HRESULT and error object alone, with no call to the error handler.
            HRESULT hr = ReadLocalFile(path, bytes);
            if (FAILED(hr)) return Fail(hr, u"The file cannot be read: '" + std::u16string(url) + u"'.");
            // The caller's string is used unchanged as the system id that the locator reports.
            SaxSession session(content_, errors_, url);
            return session.Run(ParseSource{bytes, false});
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    ComPtr<ISAXContentHandler> content_;
    ComPtr<ISAXErrorHandler> errors_;
};

} // namespace

// Called by the class factory that is registered for the reader's CLSID; each call makes a
// separate reader and asks it for riid.
HRESULT CreateSaxReaderInstance(REFIID riid, void** ppv)
{
    return CreateAndQuery<SaxReader>(riid, ppv);
}

} // namespace msxml
