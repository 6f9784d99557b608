#pragma once
/// The DOM interfaces of the XML layer, shaped like MSXML 6.0's (DOMDocument60). Every node
/// object wraps one libxml2 node; asking twice for the same node answers the same object, so
/// interface pointers compare by identity. Navigation that finds nothing (no child, no parent,
/// no match) answers S_FALSE with a null node. Text is UTF-16 in and out.

#include "com/dispatch.h"

struct IXMLDOMNode;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

/// Any node. Derives from IDispatch as on the platform; the dispatch methods answer nothing
/// (no type information, DISP_E_UNKNOWNNAME, DISP_E_MEMBERNOTFOUND).
struct IXMLDOMNode : ComInterface<IDispatch, MakeGuid("88159A35-0302-4453-93BC-B266906D1A68")> {
    /// The qualified name of an element or attribute, the target of a processing instruction,
    /// "#text", "#cdata-section", "#comment" or "#document".
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    /// VT_BSTR for text, CDATA, comments, processing instructions and attributes; VT_NULL otherwise.
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    /// The children as a live list (an attribute has none).
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
    /// The attributes of an element as a live map; S_FALSE and null for any other node.
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
    /// Inserts newChild before the node refChild holds (VT_DISPATCH or VT_UNKNOWN), or last
    /// for VT_EMPTY/VT_NULL. A node already in a tree is moved. E_INVALIDARG for a node of
    /// another document, a refChild that is not a child, or an insertion that would make a
    /// node its own ancestor; E_FAIL for a second document element or text at the top level.
    virtual HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) = 0;
    virtual HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) = 0;
    /// Takes the child out of the tree; it lives on, detached, while referenced.
    virtual HRESULT removeChild(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) = 0;
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* hasChild) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    /// A detached copy in the same document, with its subtree when deep.
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) = 0;
    /// The text of the node and its descendants (text and CDATA, as written; no trimming).
    virtual HRESULT get_text(BSTR* text) = 0;
    /// Replaces the content with the text: an element's children by one text node.
    virtual HRESULT put_text(BSTR text) = 0;
    /// The node serialised (see README): no declaration, `<a x="1"/>` for empty elements,
    /// double quotes; a document ends each top-level node with CR LF.
    virtual HRESULT get_xml(BSTR* xml) = 0;
    /// XPath 1.0 from this node, results in document order. A malformed expression or one that
    /// is not a node-set fails with E_FAIL and an error object.
    virtual HRESULT selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) = 0;
    /// The first result in document order; S_FALSE and null when none.
    virtual HRESULT selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) = 0;
};

/// An ordered list of nodes; indexes are 0-based. get_item past the end and nextNode at the end
/// answer S_FALSE and null.
struct IXMLDOMNodeList : ComInterface<IDispatch, MakeGuid("B55ABAFA-42C3-4D6D-B403-785C4592BA01")> {
    virtual HRESULT get_item(LONG index, IXMLDOMNode** listItem) = 0;
    virtual HRESULT get_length(LONG* listLength) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** nextItem) = 0;
    virtual HRESULT reset() = 0;
};

/// An element's attributes, in the order set (namespace declarations left out).
struct IXMLDOMNamedNodeMap : ComInterface<IDispatch, MakeGuid("7C81A5FC-3AB6-476A-8DAF-7B6225EE3FC7")> {
    virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** namedItem) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** listItem) = 0;
    virtual HRESULT get_length(LONG* listLength) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** nextItem) = 0;
    virtual HRESULT reset() = 0;
};

struct IXMLDOMAttribute : ComInterface<IXMLDOMNode, MakeGuid("916C0BAD-452A-485D-9E9E-4E9C65F9FB5A")> {
    virtual HRESULT get_name(BSTR* attributeName) = 0;
    virtual HRESULT get_value(VARIANT* attributeValue) = 0;
    /// The value converted to text as setAttribute does.
    virtual HRESULT put_value(VARIANT attributeValue) = 0;
};

struct IXMLDOMElement : ComInterface<IXMLDOMNode, MakeGuid("63A39CB7-3980-4BA0-BCFF-A15EC13BF4AE")> {
    virtual HRESULT get_tagName(BSTR* tagName) = 0;
    /// S_OK with VT_BSTR (possibly empty) when present; S_FALSE with VT_NULL when absent.
    /// Names are matched exactly (qualified name, case-sensitive).
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
    /// Adds the attribute last, or replaces its value in place. VT_BSTR is taken as is; any
    /// other type is converted to text by OLE Automation's rules (VT_I4 decimal, VT_R8 at most
    /// 15 significant digits with '.', VT_BOOL "-1"/"0"); DISP_E_TYPEMISMATCH when it cannot be.
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    /// S_FALSE when there was no such attribute.
    virtual HRESULT removeAttribute(BSTR name) = 0;
    virtual HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attributeNode) = 0;
    /// Every descendant element with that qualified name ("*" for all), in document order.
    virtual HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) = 0;
};

struct IXMLDOMCharacterData : ComInterface<IXMLDOMNode, MakeGuid("8CB40459-89A8-4BC8-9131-F3C696CA5553")> {
    virtual HRESULT get_data(BSTR* data) = 0;
    virtual HRESULT put_data(BSTR data) = 0;
    /// Length in UTF-16 units.
    virtual HRESULT get_length(LONG* dataLength) = 0;
};

struct IXMLDOMText : ComInterface<IXMLDOMCharacterData, MakeGuid("6727D575-94E3-488D-83D0-11414DB6BA9C")> {};

/// Serialised as written; text holding "]]>" is split there into two sections, so no text
/// can end a section early.
struct IXMLDOMCDATASection : ComInterface<IXMLDOMText, MakeGuid("3DC80870-F12B-4DF0-9F1D-7282CE53EA2C")> {};

struct IXMLDOMComment : ComInterface<IXMLDOMCharacterData, MakeGuid("F8C43001-22A0-40E5-B328-6DAEF3891B3E")> {};

struct IXMLDOMProcessingInstruction
    : ComInterface<IXMLDOMNode, MakeGuid("99A2B4CD-2421-4A31-A6CA-DB8585C7D677")> {
    virtual HRESULT get_target(BSTR* name) = 0;
    virtual HRESULT get_data(BSTR* value) = 0;
};

/// The last load's outcome: errorCode 0 after a successful load, XML_E_MALFORMED for text that
/// is not well-formed (line, linepos 1-based; filepos 0-based in UTF-16 units of the text),
/// an HRESULT_FROM_WIN32 code for a file that cannot be read.
struct IXMLDOMParseError : ComInterface<IDispatch, MakeGuid("4308485E-1797-4ADF-B6DB-79EEE6AAA182")> {
    virtual HRESULT get_errorCode(LONG* errorCode) = 0;
    virtual HRESULT get_url(BSTR* urlString) = 0;
    virtual HRESULT get_reason(BSTR* reasonString) = 0;
    /// The text of the line where the error was found.
    virtual HRESULT get_srcText(BSTR* sourceString) = 0;
    virtual HRESULT get_line(LONG* lineNumber) = 0;
    virtual HRESULT get_linepos(LONG* linePosition) = 0;
    virtual HRESULT get_filepos(LONG* filePosition) = 0;
};

/// The document. Loading drops white-space-only text (unless preserveWhiteSpace), keeps
/// comments and processing instructions, refuses a DOCTYPE, never loads an external entity
/// and never touches the network. Loading is synchronous whatever async says.
struct IXMLDOMDocument : ComInterface<IXMLDOMNode, MakeGuid("5083EC71-E50B-476B-8E6D-F5DE45EF8C47")> {
    virtual HRESULT get_documentElement(IXMLDOMElement** domElement) = 0;
    /// E_FAIL with an error object for a name that is not an XML qualified name.
    virtual HRESULT createElement(BSTR tagName, IXMLDOMElement** element) = 0;
    virtual HRESULT createTextNode(BSTR data, IXMLDOMText** text) = 0;
    virtual HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) = 0;
    /// Every element with that qualified name ("*" for all), in document order.
    virtual HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) = 0;
    /// Reads a local file (VT_BSTR path) honouring its declared encoding. S_OK and VARIANT_TRUE
    /// when loaded; S_FALSE and VARIANT_FALSE when the file cannot be read or is not
    /// well-formed (the document is then empty and parseError tells why).
    virtual HRESULT load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) = 0;
    /// Parses the text, its declared encoding ignored; results as load.
    virtual HRESULT loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** errorObj) = 0;
    virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* isPreserving) = 0;
    virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL isPreserving) = 0;
    virtual HRESULT get_async(VARIANT_BOOL* isAsync) = 0;
    virtual HRESULT put_async(VARIANT_BOOL isAsync) = 0;
};

/// The second-level document: properties. "SelectionLanguage" is "XPath" (the only one);
/// "ProhibitDTD" is true (false is refused). Any other name gives E_INVALIDARG.
struct IXMLDOMDocument2 : ComInterface<IXMLDOMDocument, MakeGuid("9E208668-3041-42AE-B4E7-EA852FB43553")> {
    virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;
};
