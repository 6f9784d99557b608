#pragma once
// The DOM's objects over libxml2's tree. Internal to the XML layer.
//
// The libxml2 node is the truth. Each COM node object holds its xmlNode and a reference on the
// tree (XmlTree) that owns the libxml2 document, so an object never outlives what it points
// into. xmlNode::_private points back at the object, so one node has at most one object and
// asking twice answers the same pointer. A subtree taken out of the document stays owned by
// the tree; it is freed when no object in it remains (see ReleaseIfDetached).

#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <libxml/tree.h>
#include "com/objectbase.h"
#include "msxml/dom.h"

namespace msxml {

class NodeCore;

/// Owns one libxml2 document; xmlDoc::_private points at it.
class XmlTree : public std::enable_shared_from_this<XmlTree> {
public:
    /// Takes over doc; null makes a new empty document. Throws std::bad_alloc.
    static std::shared_ptr<XmlTree> Create(xmlDocPtr doc = nullptr);
    explicit XmlTree(xmlDocPtr doc);
    ~XmlTree();
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    xmlDocPtr Doc() const { return doc_; }
    xmlNode* DocNode() const { return reinterpret_cast<xmlNode*>(doc_); }
    static XmlTree* Of(const xmlNode* node) { return static_cast<XmlTree*>(node->doc->_private); }

    /// The Document object currently over this tree (not counted), or null.
    NodeCore* documentObject = nullptr;
    /// Some node carries a namespace: moves must then keep namespace declarations in scope.
    bool hasNamespaces = false;
    /// The loaded text began with an XML declaration, which `xml` then writes back.
    bool hasDeclaration = false;

private:
    xmlDocPtr doc_;
};

/// The IDispatch part of every DOM interface: no type information, no members by name.
using ::DispatchStub;

/// How the layer recognises its own node objects behind an interface pointer (cheaper than a
/// dynamic_cast across shared libraries). Never handed outside the layer.
struct INodeCoreAccess : ComInterface<IUnknown, MakeGuid("0B6C2E61-6F0D-4B8E-9A55-3C1F7D2A9E40")> {
    virtual NodeCore* Core() = 0;
};

/// What every node object shares: its node, its tree, and the IXMLDOMNode operations.
class NodeCore {
public:
    xmlNode* Node() const { return node_; }
    XmlTree& Tree() const { return *tree_; }
    const std::shared_ptr<XmlTree>& TreeRef() const { return tree_; }
    virtual IXMLDOMNode* Interface() = 0;

    HRESULT NodeName(BSTR* name);
    HRESULT NodeValue(VARIANT* value);
    HRESULT NodeType(DOMNodeType* type);
    HRESULT ParentNode(IXMLDOMNode** parent);
    HRESULT ChildNodes(IXMLDOMNodeList** children);
    HRESULT FirstChild(IXMLDOMNode** child);
    HRESULT LastChild(IXMLDOMNode** child);
    HRESULT PreviousSibling(IXMLDOMNode** sibling);
    HRESULT NextSibling(IXMLDOMNode** sibling);
    HRESULT Attributes(IXMLDOMNamedNodeMap** attributes);
    HRESULT InsertBefore(IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** outNewChild);
    HRESULT ReplaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild);
    HRESULT RemoveChild(IXMLDOMNode* child, IXMLDOMNode** oldChild);
    HRESULT AppendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild);
    HRESULT HasChildNodes(VARIANT_BOOL* hasChild);
    HRESULT OwnerDocument(IXMLDOMDocument** document);
    HRESULT CloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone);
    HRESULT Text(BSTR* text);
    HRESULT PutText(BSTR text);
    HRESULT Xml(BSTR* xml);                                     // serialise.cpp
    HRESULT SelectNodes(BSTR query, IXMLDOMNodeList** list);    // xpath.cpp
    HRESULT SelectSingleNode(BSTR query, IXMLDOMNode** node);   // xpath.cpp
    // Character data (text, CDATA, comments).
    HRESULT Data(BSTR* data);
    HRESULT PutData(BSTR data);
    HRESULT DataLength(LONG* length);

protected:
    NodeCore(std::shared_ptr<XmlTree> tree, xmlNode* node);
    virtual ~NodeCore();
    /// The document object moves to a newly loaded tree.
    void Rebind(std::shared_ptr<XmlTree> tree);

private:
    HRESULT Link(IXMLDOMNode* newChild, xmlNode* before, IXMLDOMNode** outNewChild);

    std::shared_ptr<XmlTree> tree_;
    xmlNode* node_;
};

/// IXMLDOMNode for a node object of interface Iface, forwarded to NodeCore.
template <class Iface>
class NodeImpl : public ComObjectRoot<DispatchStub<Iface>, INodeCoreAccess>, public NodeCore {
public:
    IXMLDOMNode* Interface() override { return static_cast<Iface*>(this); }
    NodeCore* Core() override { return this; }

    HRESULT get_nodeName(BSTR* name) override { return NodeName(name); }
    HRESULT get_nodeValue(VARIANT* value) override { return NodeValue(value); }
    HRESULT get_nodeType(DOMNodeType* type) override { return NodeType(type); }
    HRESULT get_parentNode(IXMLDOMNode** parent) override { return ParentNode(parent); }
    HRESULT get_childNodes(IXMLDOMNodeList** children) override { return ChildNodes(children); }
    HRESULT get_firstChild(IXMLDOMNode** child) override { return FirstChild(child); }
    HRESULT get_lastChild(IXMLDOMNode** child) override { return LastChild(child); }
    HRESULT get_previousSibling(IXMLDOMNode** sibling) override { return PreviousSibling(sibling); }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return NextSibling(sibling); }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override { return Attributes(attributes); }
    HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** out) override
    {
        return InsertBefore(newChild, refChild, out);
    }
    HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out) override
    {
        return ReplaceChild(newChild, oldChild, out);
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) override { return RemoveChild(child, out); }
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** out) override { return AppendChild(newChild, out); }
    HRESULT hasChildNodes(VARIANT_BOOL* has) override { return HasChildNodes(has); }
    HRESULT get_ownerDocument(IXMLDOMDocument** document) override { return OwnerDocument(document); }
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override { return CloneNode(deep, clone); }
    HRESULT get_text(BSTR* text) override { return Text(text); }
    HRESULT put_text(BSTR text) override { return PutText(text); }
    HRESULT get_xml(BSTR* xml) override { return Xml(xml); }
    HRESULT selectNodes(BSTR query, IXMLDOMNodeList** list) override { return SelectNodes(query, list); }
    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** node) override { return SelectSingleNode(query, node); }

protected:
    NodeImpl(std::shared_ptr<XmlTree> tree, xmlNode* node) : NodeCore(std::move(tree), node) {}
};

/// Text, CDATA sections and comments.
template <class Iface>
class CharacterDataNode : public NodeImpl<Iface> {
public:
    CharacterDataNode(std::shared_ptr<XmlTree> tree, xmlNode* node) : NodeImpl<Iface>(std::move(tree), node) {}
    HRESULT get_data(BSTR* data) override { return this->Data(data); }
    HRESULT put_data(BSTR data) override { return this->PutData(data); }
    HRESULT get_length(LONG* length) override { return this->DataLength(length); }
};
using TextNode = CharacterDataNode<IXMLDOMText>;
using CDataNode = CharacterDataNode<IXMLDOMCDATASection>;
using CommentNode = CharacterDataNode<IXMLDOMComment>;

class ElementNode : public NodeImpl<IXMLDOMElement> {
public:
    ElementNode(std::shared_ptr<XmlTree> tree, xmlNode* node) : NodeImpl(std::move(tree), node) {}
    HRESULT get_tagName(BSTR* tagName) override { return NodeName(tagName); }
    HRESULT getAttribute(BSTR name, VARIANT* value) override;
    HRESULT setAttribute(BSTR name, VARIANT value) override;
    HRESULT removeAttribute(BSTR name) override;
    HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** list) override;
};

class AttributeNode : public NodeImpl<IXMLDOMAttribute> {
public:
    AttributeNode(std::shared_ptr<XmlTree> tree, xmlNode* node) : NodeImpl(std::move(tree), node) {}
    HRESULT get_name(BSTR* name) override { return NodeName(name); }
    HRESULT get_value(VARIANT* value) override { return NodeValue(value); }
    HRESULT put_value(VARIANT value) override;
};

class ProcessingInstructionNode : public NodeImpl<IXMLDOMProcessingInstruction> {
public:
    ProcessingInstructionNode(std::shared_ptr<XmlTree> tree, xmlNode* node) : NodeImpl(std::move(tree), node) {}
    HRESULT get_target(BSTR* name) override { return NodeName(name); }
    HRESULT get_data(BSTR* value) override { return Text(value); }
};

// --- Node objects ---

/// The object of a node (made on first request); null only when memory runs out or the node
/// is of a kind the layer never makes.
ComPtr<IXMLDOMNode> NodeObject(xmlNode* node);
/// Hands out NodeObject(node) as I: S_FALSE and null for a null node.
template <class I>
HRESULT ReturnNode(xmlNode* node, I** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!node) return S_FALSE;
    ComPtr<IXMLDOMNode> object = NodeObject(node);
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}
/// The layer's own object behind an interface pointer, or null for anything else.
NodeCore* CoreOf(IUnknown* p);
/// The Document object over a tree (made when there is none).
ComPtr<IXMLDOMDocument> DocumentObject(XmlTree& tree);

// --- Tree helpers ---

/// Next node in document order inside root (children first), or null after the last.
inline xmlNode* NextInSubtree(const xmlNode* root, xmlNode* cur, bool descend = true)
{
    if (descend && cur->children && (cur->type == XML_ELEMENT_NODE || cur->type == XML_DOCUMENT_NODE))
        return cur->children;
    while (cur != root) {
        if (cur->next) return cur->next;
        cur = cur->parent;
    }
    return nullptr;
}
/// Frees the subtree holding node when it is detached and no object is left in it.
void ReleaseIfDetached(xmlNode* node);
/// Takes node out of its parent (or element) and frees it unless objects hold a part of it.
void Discard(xmlNode* node);
/// The qualified name (prefix:local) of an element or attribute.
std::string QualifiedName(const xmlNode* node);
/// Compares a node's qualified name to utf8 without building it.
bool HasQualifiedName(const xmlNode* node, std::string_view name);
/// An attribute's value as UTF-8.
std::string AttributeValue(const xmlAttr* attr);
/// Replaces an attribute's value by literal text (no entity parsing).
bool SetAttributeValue(xmlAttr* attr, std::string_view value);
/// Every element under root (root itself too when includeRoot) named name ("*": all).
std::vector<xmlNode*> ElementsByTagName(xmlNode* root, std::string_view name, bool includeRoot);

// --- Lists ---

/// A list of nodes fixed when made (XPath results, getElementsByTagName).
HRESULT NewStaticList(const std::vector<xmlNode*>& nodes, IXMLDOMNodeList** out);
/// The live list of a node's children.
HRESULT NewChildList(NodeCore& parent, IXMLDOMNodeList** out);
/// The live map of an element's attributes.
HRESULT NewAttributeMap(NodeCore& element, IXMLDOMNamedNodeMap** out);

// --- Serialisation ---

/// Appends the node's `xml` text, in UTF-8.
void AppendXml(std::string& out, xmlNode* node);

/// Strict UTF-16 to UTF-8 of a BSTR argument; E_INVALIDARG (with an error object) when invalid.
HRESULT ArgumentUtf8(BSTR text, std::string& out);

/// A name or value argument in UTF-8, NUL-terminated. Short ASCII text is kept in place: many
/// names a drawn item's document is built with are longer than a std::string holds without the
/// heap, and each name and value of some 40 per item took a heap block and its release.
class Utf8Argument {
public:
    Utf8Argument() { inPlace_[0] = '\0'; }
    Utf8Argument(const Utf8Argument&) = delete;
    Utf8Argument& operator=(const Utf8Argument&) = delete;

    /// As ArgumentUtf8.
    HRESULT Set(BSTR text);
    /// The decimal text of n.
    void SetInteger(LONG n);
    std::string_view Text() const { return text_; }
    const char* CStr() const { return text_.data(); }

private:
    char inPlace_[128];
    std::string other_;
    std::string_view text_{inPlace_, 0};
};

/// The text a VARIANT gives as an attribute value (UTF-8): VT_BSTR as is, others through
/// VariantChangeType. E_INVALIDARG for invalid UTF-16, DISP_E_TYPEMISMATCH and the like.
HRESULT AttributeText(const VARIANT& value, Utf8Argument& out);

} // namespace msxml
