// DOMDocument60: loading, creating nodes, properties, and the parse error of the last load.
#include <cstring>
#include "com/classfactory.h"
#include "domtree.h"
#include "win/winutf.h"
#include "msxml/msxml.h"
#include "xmlparse.h"
#include "xmltext.h"

namespace msxml {

namespace {

/// The outcome of one load, fixed when made.
class ParseError : public ComObjectRoot<DispatchStub<IXMLDOMParseError>> {
public:
    // Zero stands for success, so a fresh object whose fields are left alone reports a load that
    // went well.
    LONG code = 0;
    std::u16string url, reason, source;
    // Line and column are 1-based when an error was placed in the text; 0 means there is no place
    // to report.
    LONG line = 0, column = 0, position = 0;

    HRESULT get_errorCode(LONG* value) override { return Give(code, value); }
    HRESULT get_url(BSTR* value) override { return ReturnBstr(std::u16string_view(url), value); }
    HRESULT get_reason(BSTR* value) override { return ReturnBstr(std::u16string_view(reason), value); }
    HRESULT get_srcText(BSTR* value) override { return ReturnBstr(std::u16string_view(source), value); }
    HRESULT get_line(LONG* value) override { return Give(line, value); }
    HRESULT get_linepos(LONG* value) override { return Give(column, value); }
    HRESULT get_filepos(LONG* value) override { return Give(position, value); }

private:
    static HRESULT Give(LONG v, LONG* out)
    {
        if (!out) return E_POINTER;
        *out = v;
        return S_OK;
    }
};

using ParseErrorObject = CComObject<ParseError>;

// Just the four characters XML counts as white space. isspace would also take vertical tab and
// form feed and depends on the locale.
bool IsXmlSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Works on UTF-8 bytes, so a no-break space (C2 A0) counts as text. Null or empty content answers
// true, and Tidy then drops such a node too.
bool IsWhitespaceOnly(const xmlChar* text)
{
    for (; text && *text; ++text)
        if (!IsXmlSpace(*text)) return false;
    return true;
}

/// What loading does after libxml2 built the tree: drops white-space-only text (MSXML's
/// preserveWhiteSpace false) and notes whether namespaces are used.
void Tidy(XmlTree& tree, bool preserveWhiteSpace)
{
    xmlNode* root = tree.DocNode();
    for (xmlNode* cur = root; cur;) {
        // CDATA sections have a node type of their own, so a blank one is kept whatever
        // preserveWhiteSpace says.
        if (cur->type == XML_TEXT_NODE && !preserveWhiteSpace && IsWhitespaceOnly(cur->content)) {
            // The successor is fetched before the node is unlinked and freed, because the walk
            // needs the links of cur.
            xmlNode* next = NextInSubtree(root, cur, false);
            xmlUnlinkNode(cur);
            xmlFreeNode(cur);
            cur = next;
            continue;
        }
        // The flag is only ever raised here. A declaration counts even when no element uses it,
        // hence the test of nsDef beside ns.
        if (cur->type == XML_ELEMENT_NODE && (cur->ns || cur->nsDef)) tree.hasNamespaces = true;
        cur = NextInSubtree(root, cur);
    }
}

// Skips a UTF-8 byte order mark, then wants white space right after "<?xml": "<?xml version" is a
// declaration, "<?xml-stylesheet" is a processing instruction and is not. The size test keeps
// bytes[5] in range.
bool StartsWithDeclaration(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes.size() > 5 && bytes.substr(0, 5) == "<?xml" && IsXmlSpace(static_cast<unsigned char>(bytes[5]));
}

// The document object is itself a node, bound to the document node of its tree. A load swaps the
// whole tree through Rebind while the object, its settings and its identity stay, so no method may
// keep a tree pointer across a load.
class Document : public NodeImpl<IXMLDOMDocument2> {
public:
    Document() : Document(XmlTree::Create()) {}
    // The tree is passed on without a move, because the second argument reads it too and the order
    // of evaluation is not fixed.
    explicit Document(std::shared_ptr<XmlTree> tree) : NodeImpl(tree, tree->DocNode()) {}

    HRESULT get_documentElement(IXMLDOMElement** element) override
    {
        // Null for a document without an element, as after creation or a failed load.
        xmlNode* root = xmlDocGetRootElement(Tree().Doc());
        return ReturnNode(root, element);
    }
    HRESULT createElement(BSTR tagName, IXMLDOMElement** element) override;
    HRESULT createTextNode(BSTR data, IXMLDOMText** text) override { return CreateText(data, false, text); }
    HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override { return CreateText(data, true, cdata); }
    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** list) override
    {
        if (!list) return E_POINTER;
        *list = nullptr;
        std::string name;
        HRESULT hr = ArgumentUtf8(tagName, name);
        if (FAILED(hr)) return hr;
        return NewStaticList(ElementsByTagName(Tree().DocNode(), name, false), list);
    }
    HRESULT load(VARIANT source, VARIANT_BOOL* ok) override;
    HRESULT loadXML(BSTR text, VARIANT_BOOL* ok) override;
    HRESULT get_parseError(IXMLDOMParseError** error) override
    {
        if (!error) return E_POINTER;
        *error = parseError_.Get();
        // The added reference belongs to the caller. A later load puts a new object in parseError_
        // instead of changing this one, so an error object already handed out keeps its values.
        if (*error) (*error)->AddRef();
        return *error ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* value) override { return GiveBool(preserveWhiteSpace_, value); }
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL value) override
    {
        // Any value but VARIANT_FALSE counts as true. The setting is read during a load, so
        // changing it leaves the present tree as it is.
        preserveWhiteSpace_ = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_async(VARIANT_BOOL* value) override { return GiveBool(async_, value); }
    HRESULT put_async(VARIANT_BOOL value) override
    {
        async_ = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT setProperty(BSTR name, VARIANT value) override;
    HRESULT getProperty(BSTR name, VARIANT* value) override;

    // Makes the initial parse error, with code 0, so that get_parseError has an object to give
    // before the first load. It can fail, which a constructor could not report.
    HRESULT FinalConstruct()
    {
        parseError_ = new (std::nothrow) ParseErrorObject();
        return parseError_ ? S_OK : E_OUTOFMEMORY;
    }

private:
    static HRESULT GiveBool(bool v, VARIANT_BOOL* out)
    {
        if (!out) return E_POINTER;
        *out = v ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    template <class I>
    HRESULT CreateText(BSTR data, bool cdata, I** out);
    /// Parses and takes the tree, or empties the document and records why. `text` is the
    /// UTF-16 form of a BSTR source, used to place the error.
    HRESULT Load(const ParseSource& source, std::u16string_view text, const std::u16string& url, VARIANT_BOOL* ok);
    // Callers must have set their success flag to VARIANT_FALSE already; it is not touched here.
    HRESULT LoadFailed(ComPtr<ParseErrorObject> error);

    ComPtr<ParseErrorObject> parseError_;
    bool preserveWhiteSpace_ = false;
    bool async_ = true;
};

} // namespace

// Answers the object the tree already has, if there is one, so identity holds. Otherwise a new one
// is made over the same tree, with default settings and a parse error of code 0. The tree must be
// owned by a shared_ptr, or shared_from_this throws. Null means that memory ran out.
ComPtr<IXMLDOMDocument> DocumentObject(XmlTree& tree)
{
    if (tree.documentObject) return QueryTo<IXMLDOMDocument>(tree.documentObject->Interface());
    ComPtr<CComObject<Document>> p(new (std::nothrow) CComObject<Document>(tree.shared_from_this()));
    if (!p || FAILED(p->FinalConstruct())) return nullptr;
    return ComPtr<IXMLDOMDocument>(p.Get());
}

HRESULT Document::createElement(BSTR tagName, IXMLDOMElement** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    Utf8Argument name;
    HRESULT hr = name.Set(tagName);
    if (FAILED(hr)) return hr;
    // Checked before the prefix, so a malformed name gets this message, while a well-formed "a:b"
    // passes here and is refused by the next test.
    if (!IsQualifiedName(name.Text()))
        return Fail(E_FAIL, u"The name is not a valid XML name: '" + std::u16string(View(tagName)) + u"'.");
    // A new element is in no namespace scope, so no prefix of its name is declared.
    if (name.Text().find(':') != std::string_view::npos)
        return Fail(E_FAIL, u"The prefix of the name is not declared: '" + std::u16string(View(tagName)) + u"'.");
    // libxml2 copies the name, so the UTF-8 buffer may go when the method ends. The node belongs
    // to the document but is not linked into its tree.
    xmlNode* node = xmlNewDocNode(Tree().Doc(), nullptr, BAD_CAST name.CStr(), nullptr);
    if (!node) return E_OUTOFMEMORY;
    // A new node has no object yet: its element object is made over this very tree and handed
    // out as the element it is (a drawn item's document is built of a dozen of them).
    auto* object = new (std::nothrow) CComObject<ElementNode>(TreeRef(), node);
    // Until an object holds the node nobody else would free it: an unlinked node is not released
    // with its document.
    if (!object) {
        xmlFreeNode(node);
        return E_OUTOFMEMORY;
    }
    // This reference is the one the caller receives.
    object->AddRef();
    *element = object;
    return S_OK;
}

template <class I>
HRESULT Document::CreateText(BSTR data, bool cdata, I** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string text;
    HRESULT hr = ArgumentUtf8(data, text);
    if (FAILED(hr)) return hr;
    const auto* bytes = BAD_CAST text.data();
    // The length is passed along and the bytes are stored literally: "a&amp;b" stays those seven
    // characters and is not decoded to "a&b".
    const int len = static_cast<int>(text.size());
    xmlNode* node = cdata ? xmlNewCDataBlock(Tree().Doc(), bytes, len) : xmlNewDocTextLen(Tree().Doc(), bytes, len);
    if (!node) return E_OUTOFMEMORY;
    hr = ReturnNode(node, out);
    // Without an object to hold it the unlinked node would leak.
    if (FAILED(hr)) xmlFreeNode(node);
    return hr;
}

static ComPtr<ParseErrorObject> ErrorFrom(const ParseOutcome& outcome, std::u16string_view text, const std::u16string& url)
{
    ComPtr<ParseErrorObject> error(new (std::nothrow) ParseErrorObject());
    if (!error) return nullptr;
    error->code = outcome.hr;
    error->url = url;
    error->reason = outcome.reason;
    error->line = outcome.line;
    error->column = outcome.column;
    size_t start = 0;
    error->source = LineText(text, outcome.line, &start);
    // The start of the line plus the 0-based column. With a line starting at 4 and column 4, the
    // position is 4 + 3 = 7. Column 0 means no column is known and adds nothing.
    error->position = static_cast<LONG>(start) + (outcome.column > 0 ? outcome.column - 1 : 0);
    return error;
}

HRESULT Document::LoadFailed(ComPtr<ParseErrorObject> error)
{
    // Tested before anything changes, so when memory runs out the document keeps its old tree and
    // its old parse error.
    if (!error) return E_OUTOFMEMORY;
    Rebind(XmlTree::Create());
    parseError_ = std::move(error);
    // Called for the error it records; its result is dropped, because a failed load answers
    // S_FALSE and not a failing HRESULT.
    Fail(parseError_->code, parseError_->reason);
    return S_FALSE;
}

HRESULT Document::Load(const ParseSource& source, std::u16string_view text, const std::u16string& url,
                       VARIANT_BOOL* ok)
{
    ErrorCapture errors;
    ParseSource parse = source;
    // Set on a copy, since the caller's source is const and knows nothing of the document's
    // setting.
    parse.skipBlanks = !preserveWhiteSpace_;
    xmlDocPtr doc = RunParser(parse, errors, nullptr);
    if (!doc) {
        // A file's text is decoded (as UTF-8, leniently) only to show where it failed.
        const std::u16string fileText = source.fromText ? std::u16string() : ToUtf16(source.bytes);
        return LoadFailed(ErrorFrom(errors.Outcome(), source.fromText ? text : fileText, url));
    }
    auto tree = XmlTree::Create(doc);
    tree->hasDeclaration = StartsWithDeclaration(source.bytes);
    // Tidy frees nodes, so it runs before Rebind, while no node object can yet refer to one of
    // them.
    Tidy(*tree, preserveWhiteSpace_);
    Rebind(std::move(tree));
    // A new object with code 0 replaces the outcome of the previous load.
    ComPtr<ParseErrorObject> none(new (std::nothrow) ParseErrorObject());
    if (!none) return E_OUTOFMEMORY;
    none->url = url;
    parseError_ = std::move(none);
    if (ok) *ok = VARIANT_TRUE;
    return S_OK;
}

HRESULT Document::loadXML(BSTR bstrXML, VARIANT_BOOL* ok)
{
    // Set first, so each early return and the catch below leave it false; only the end of Load
    // sets it true. A null pointer is allowed.
    if (ok) *ok = VARIANT_FALSE;
    std::u16string_view text = View(bstrXML);
    try {
        std::string bytes;
        ParseOutcome failure;
        // Text that cannot be turned into bytes for the parser counts as a failed load: the
        // document is emptied and parseError filled, without the parser being run.
        if (!SourceBytes(text, bytes, failure)) return LoadFailed(ErrorFrom(failure, text, u""));
        return Load(ParseSource{bytes, true}, text, u"", ok);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Document::load(VARIANT source, VARIANT_BOOL* ok)
{
    if (ok) *ok = VARIANT_FALSE;
    const VARIANT* v = &source;
    // Unwraps one level of reference, as callers that pass variables by reference produce.
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    BSTR path = v->vt == VT_BSTR ? v->bstrVal : v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal ? *v->pbstrVal : nullptr;
    // A wrong type is an error of the call, not a failed load: the tree and parseError stay as
    // they were.
    if (v->vt != VT_BSTR && v->vt != (VT_BYREF | VT_BSTR))
        return Fail(E_INVALIDARG, u"load takes the path of a file.");
    try {
        std::string file;
        HRESULT hr = ArgumentUtf8(path, file);
        if (FAILED(hr)) return hr;
        std::string bytes;
        hr = ReadLocalFile(file, bytes);
        const std::u16string url(View(path));
        // From here on the failure is an outcome of the load: the document is emptied, the answer
        // is S_FALSE, and parseError holds the file's HRESULT with line and column 0.
        if (FAILED(hr)) {
            ParseOutcome failure{true, hr, u"The file cannot be read: '" + url + u"'.", 0, 0};
            return LoadFailed(ErrorFrom(failure, {}, url));
        }
        return Load(ParseSource{bytes, false}, {}, url, ok);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Nothing is stored: a call succeeds only when it asks for what already holds. Names and values
// are compared exactly, so "xpath" is refused, and ProhibitDTD takes a VT_BOOL only, not a VT_I4
// of 1.
HRESULT Document::setProperty(BSTR name, VARIANT value)
{
    std::u16string_view key = View(name);
    const VARIANT* v = &value;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    if (key == u"SelectionLanguage" && v->vt == VT_BSTR && View(v->bstrVal) == u"XPath") return S_OK;
    if (key == u"ProhibitDTD" && v->vt == VT_BOOL && v->boolVal != VARIANT_FALSE) return S_OK;
    return Fail(E_INVALIDARG, u"Unsupported property or value: '" + std::u16string(key) + u"'.");
}

HRESULT Document::getProperty(BSTR name, VARIANT* value)
{
    if (!value) return E_POINTER;
    // Initialises without clearing, as for an out-parameter: whatever the VARIANT held before is
    // overwritten, not released. For an unknown name it is left VT_EMPTY.
    VariantInit(value);
    std::u16string_view key = View(name);
    if (key == u"SelectionLanguage") {
        value->vt = VT_BSTR;
        return ReturnBstr(u"XPath", &value->bstrVal);
    }
    if (key == u"ProhibitDTD") {
        value->vt = VT_BOOL;
        value->boolVal = VARIANT_TRUE;
        return S_OK;
    }
    return Fail(E_INVALIDARG, u"Unsupported property: '" + std::u16string(key) + u"'.");
}

/// The creatable document class, for the class factory.
HRESULT CreateDocumentInstance(REFIID riid, void** ppv)
{
    return CreateAndQuery<Document>(riid, ppv);
}

} // namespace msxml
