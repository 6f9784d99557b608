// IXMLDOMNode over libxml2: navigation, tree changes, text; and the node objects' lifetime.
#include <bit>
#include <charconv>
#include <cstring>
#include "domtree.h"
#include "msxml/msxml.h"
#include "xmltext.h"

namespace msxml {

// --- XmlTree ---

std::shared_ptr<XmlTree> XmlTree::Create(xmlDocPtr doc)
{
    // A null doc is tested twice: the first test makes an empty document when none was given, the
    // second catches xmlNewDoc running out of memory.
    if (!doc) doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc) throw std::bad_alloc();
    return std::make_shared<XmlTree>(doc);
}

XmlTree::XmlTree(xmlDocPtr doc) : doc_(doc)
{
    // XmlTree::Of reads this pointer through node->doc, so it must be set before the first node
    // object is made.
    doc_->_private = this;
}

XmlTree::~XmlTree()
{
    // Frees only what is still linked into the document. Subtrees taken out of it were freed
    // earlier, by the destructor of the last object in them.
    xmlFreeDoc(doc_);
}

// --- Lifetime of node objects ---

NodeCore::NodeCore(std::shared_ptr<XmlTree> tree, xmlNode* node) : tree_(std::move(tree)), node_(node)
{
    // The document's own _private already holds the XmlTree, so its object is registered in the
    // tree instead. Storing it in _private would break XmlTree::Of for every node.
    if (node_->type == XML_DOCUMENT_NODE)
        tree_->documentObject = this;
    else
        node_->_private = this;
}

NodeCore::~NodeCore()
{
    if (node_->type == XML_DOCUMENT_NODE) {
        // Cleared only when it still names this object, so a different document object registered
        // since stays known.
        if (tree_->documentObject == this) tree_->documentObject = nullptr;
        return;
    }
    // Cleared before the release test, or HasObjects would find this dying object and the detached
    // subtree would not be freed. tree_ is a member and is destroyed after this body, so the
    // document still exists while the subtree is freed.
    node_->_private = nullptr;
    ReleaseIfDetached(node_);
}

void NodeCore::Rebind(std::shared_ptr<XmlTree> tree)
{
    // The old tree forgets this object first, because nodes still held there keep that tree alive
    // and must not be led to a document object that now stands for another tree. Assigning tree_
    // drops this object's share and may destroy the old tree, so node_ is replaced straight after.
    if (tree_->documentObject == this) tree_->documentObject = nullptr;
    tree_ = std::move(tree);
    node_ = tree_->DocNode();
    tree_->documentObject = this;
}

namespace {

// True when an object stands for top, a node below it or an attribute of an element there.
// NextInSubtree does not visit attributes, so they are checked from their element; missing one
// would free a node that an object still points at.
bool HasObjects(xmlNode* top)
{
    for (xmlNode* cur = top; cur; cur = NextInSubtree(top, cur)) {
        if (cur->_private) return true;
        if (cur->type == XML_ELEMENT_NODE)
            for (xmlAttr* a = cur->properties; a; a = a->next)
                if (a->_private) return true;
    }
    return false;
}

// Makes the object with its own share of the tree; the NodeCore constructor then records it on the
// node. A failed allocation gives a null pointer, which callers report as E_OUTOFMEMORY.
template <class T>
ComPtr<IXMLDOMNode> MakeNodeObject(xmlNode* node)
{
    XmlTree* tree = XmlTree::Of(node);
    auto* object = new (std::nothrow) CComObject<T>(tree->shared_from_this(), node);
    return ComPtr<IXMLDOMNode>(object ? object->Interface() : nullptr);
}

// Checked before reading children or last, because libxml2 also hangs a value's text nodes under
// an attribute.
bool CanHoldChildren(const xmlNode* node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE;
}

/// An attribute's text children are its value, not nodes of the DOM.
xmlNode* ChildrenOf(const xmlNode* node)
{
    return CanHoldChildren(node) ? node->children : nullptr;
}

// A node counts as within itself. The cost is the depth of node, as the walk goes up through its
// parents.
bool IsWithin(const xmlNode* node, const xmlNode* ancestor)
{
    for (; node; node = node->parent)
        if (node == ancestor) return true;
    return false;
}

// Links by hand because xmlAddChild may merge a text node into its neighbour and free it, while an
// object may still point at it. The child must already be unlinked and of the same document, and
// before must be a child of parent, or null to append.
void LinkBefore(xmlNode* parent, xmlNode* child, xmlNode* before)
{
    child->parent = parent;
    if (before) {
        child->next = before;
        child->prev = before->prev;
        if (before->prev)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
}

/// A detached element may point at namespace declarations of its former ancestors; declare
/// them on it so nothing points outside its tree.
void KeepNamespacesInScope(xmlNode* node)
{
    if (node->type == XML_ELEMENT_NODE && XmlTree::Of(node)->hasNamespaces) xmlReconciliateNs(node->doc, node);
}

// Comments and processing instructions may stand beside the root, so the first child is not
// necessarily the element. Null when the document has no root yet.
xmlNode* DocumentElement(xmlNode* doc)
{
    for (xmlNode* c = doc->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return c;
    return nullptr;
}

void AppendText(std::string& out, xmlNode* node)
{
    if (node->content) out += reinterpret_cast<const char*>(node->content);
}

/// Copies one node without its children, last under parent when given (an element with its
/// namespace declarations and attributes). What it uses from outside the copy is declared on
/// top (the copy itself when top is null), as libxml2's own copy does. Null when memory runs out.
xmlNode* CopyOne(xmlNode* from, xmlNode* parent, xmlNode* top)
{
    // An attribute's value is copied along with it, and text, comments and the like carry theirs
    // in the node itself.
    if (from->type != XML_ELEMENT_NODE) {
        xmlNode* copy = xmlDocCopyNode(from, from->doc, 1);
        if (copy && parent) LinkBefore(parent, copy, nullptr);
        return copy;
    }
    xmlNode* copy = xmlNewDocNode(from->doc, nullptr, from->name, nullptr);
    if (!copy) return nullptr;
    // Linked first, so names resolve to the declarations copied on its new ancestors.
    if (parent) LinkBefore(parent, copy, nullptr);
    // With no top given, this copy is the root of the new subtree and receives the declarations
    // missing from it.
    if (!top) top = copy;
    // The copy's own declarations come before the lookup below, which has to find them.
    bool ok = !from->nsDef || (copy->nsDef = xmlCopyNamespaceList(from->nsDef));
    // Not found means the prefix was declared above the copied subtree. Cloning p:b from under an
    // element with xmlns:p="u" finds nothing on the bare copy, finds the outer declaration from
    // the source, and declares p on top; a later p:c in the same copy then finds it there.
    if (ok && from->ns && !(copy->ns = xmlSearchNs(copy->doc, copy, from->ns->prefix))) {
        xmlNs* outer = xmlSearchNs(from->doc, from, from->ns->prefix);
        copy->ns = outer ? xmlNewNs(top, outer->href, outer->prefix) : nullptr;
    }
    // Attributes come last, since their prefixes are resolved from the copy and need its
    // declarations and ancestors in place.
    ok = ok && (!from->properties || (copy->properties = xmlCopyPropList(copy, from->properties)));
    if (ok) return copy;
    if (!parent) xmlFreeNode(copy);  // else it goes with the copy it was linked into
    return nullptr;
}

/// A deep copy made without recursion, so a tree of any depth copies (libxml2's own copy
/// recurses once per level and overflows the stack on a deep built tree). Detached, in the
/// same document; null when memory runs out.
xmlNode* CopySubtree(xmlNode* root)
{
    // from walks the source while into stays the copy of from's parent. For r with children a
    // (holding b) and c: a is copied under top, into becomes the copy of a, b is copied there, the
    // climb brings into back to top, and c is copied under it.
    xmlNode* top = CopyOne(root, nullptr, nullptr);
    if (!top || root->type != XML_ELEMENT_NODE) return top;
    xmlNode* into = top;
    for (xmlNode* from = root->children; from;) {
        xmlNode* copy = CopyOne(from, into, top);
        if (!copy) {
            // Each copy made so far is linked below top, so this one call frees them all.
            xmlFreeNode(top);
            return nullptr;
        }
        if (from->type == XML_ELEMENT_NODE && from->children) {
            into = copy;
            from = from->children;
            continue;
        }
        // Climbs from and into together, one level at a time, until a next sibling exists or from
        // is a child of root. In the latter case next is null and the walk ends.
        for (; !from->next && from->parent != root; from = from->parent) into = into->parent;
        from = from->next;
    }
    return top;
}

} // namespace

void ReleaseIfDetached(xmlNode* node)
{
    // A detached piece is freed whole or not at all, so an object anywhere in it, even above or
    // beside node, keeps node alive. Callers must not use node afterwards unless they hold an
    // object in that piece.
    xmlNode* top = node;
    while (top->parent) top = top->parent;
    if (top->type == XML_DOCUMENT_NODE || HasObjects(top)) return;
    xmlFreeNode(top);
}

void Discard(xmlNode* node)
{
    // Unlinking comes first, or the walk to the top would reach the document and free nothing.
    // Namespaces are settled before the release, because a piece that objects still hold lives on
    // without its old ancestors.
    xmlUnlinkNode(node);
    KeepNamespacesInScope(node);
    ReleaseIfDetached(node);
}

ComPtr<IXMLDOMNode> NodeObject(xmlNode* node)
{
    // The document is left out because its _private is an XmlTree, and the cast to NodeCore would
    // be wrong.
    if (node->type != XML_DOCUMENT_NODE && node->_private)
        return ComPtr<IXMLDOMNode>(static_cast<NodeCore*>(node->_private)->Interface());
    // A new kind of node needs a case here and in NodeName and NodeType, whose defaults answer an
    // empty name and NODE_INVALID.
    switch (node->type) {
    case XML_ELEMENT_NODE: return MakeNodeObject<ElementNode>(node);
    case XML_ATTRIBUTE_NODE: return MakeNodeObject<AttributeNode>(node);
    case XML_TEXT_NODE: return MakeNodeObject<TextNode>(node);
    case XML_CDATA_SECTION_NODE: return MakeNodeObject<CDataNode>(node);
    case XML_COMMENT_NODE: return MakeNodeObject<CommentNode>(node);
    case XML_PI_NODE: return MakeNodeObject<ProcessingInstructionNode>(node);
    case XML_DOCUMENT_NODE: {
        ComPtr<IXMLDOMNode> object;
        DocumentObject(*XmlTree::Of(node)).As(&object);
        return object;
    }
    default: return nullptr;
    }
}

NodeCore* CoreOf(IUnknown* p)
{
    INodeCoreAccess* access = nullptr;
    if (!p || p->QueryInterface(INodeCoreAccess::iid, reinterpret_cast<void**>(&access)) != S_OK || !access)
        return nullptr;
    NodeCore* core = access->Core();
    // The reference is dropped at once, so the returned pointer is not counted and is valid only
    // while the caller keeps p alive.
    access->Release();
    return core;
}

// --- Names and values ---

std::string QualifiedName(const xmlNode* node)
{
    std::string name;
    // An element in a default namespace has an ns without a prefix, so its name is just the local
    // part.
    if (node->ns && node->ns->prefix) {
        name = reinterpret_cast<const char*>(node->ns->prefix);
        name += ':';
    }
    name += reinterpret_cast<const char*>(node->name);
    return name;
}

bool HasQualifiedName(const xmlNode* node, std::string_view name)
{
    if (node->ns && node->ns->prefix) {
        std::string_view prefix = View(node->ns->prefix);
        // For prefix "p" and name "p:item": the name is longer than the prefix, starts with "p"
        // and has ':' at index 1, so two characters are dropped and "item" is left to compare. The
        // length test comes first because it keeps name[prefix.size()] in range.
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix || name[prefix.size()] != ':')
            return false;
        name.remove_prefix(prefix.size() + 1);
    }
    return name == View(node->name);
}

HRESULT NodeCore::NodeName(BSTR* name)
{
    if (!name) return E_POINTER;
    switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: return ReturnBstr(QualifiedName(node_), name);
    case XML_PI_NODE: return ReturnBstr(View(node_->name), name);
    case XML_TEXT_NODE: return ReturnBstr(u"#text", name);
    case XML_CDATA_SECTION_NODE: return ReturnBstr(u"#cdata-section", name);
    case XML_COMMENT_NODE: return ReturnBstr(u"#comment", name);
    case XML_DOCUMENT_NODE: return ReturnBstr(u"#document", name);
    default: return ReturnBstr(u"", name);
    }
}

HRESULT NodeCore::NodeType(DOMNodeType* type)
{
    if (!type) return E_POINTER;
    switch (node_->type) {
    case XML_ELEMENT_NODE: *type = NODE_ELEMENT; break;
    case XML_ATTRIBUTE_NODE: *type = NODE_ATTRIBUTE; break;
    case XML_TEXT_NODE: *type = NODE_TEXT; break;
    case XML_CDATA_SECTION_NODE: *type = NODE_CDATA_SECTION; break;
    case XML_COMMENT_NODE: *type = NODE_COMMENT; break;
    case XML_PI_NODE: *type = NODE_PROCESSING_INSTRUCTION; break;
    case XML_DOCUMENT_NODE: *type = NODE_DOCUMENT; break;
    default: *type = NODE_INVALID; break;
    }
    return S_OK;
}

HRESULT NodeCore::NodeValue(VARIANT* value)
{
    if (!value) return E_POINTER;
    VariantInit(value);
    // Elements and documents have no value of their own: the answer is VT_NULL with S_OK.
    if (CanHoldChildren(node_)) {
        value->vt = VT_NULL;
        return S_OK;
    }
    HRESULT hr = Text(&value->bstrVal);
    // The type is set only once the string exists, so a failure leaves the VARIANT empty and
    // clearing it frees nothing.
    if (SUCCEEDED(hr)) value->vt = VT_BSTR;
    return hr;
}

HRESULT NodeCore::Text(BSTR* text)
{
    if (!text) return E_POINTER;
    *text = nullptr;
    if (node_->type == XML_ATTRIBUTE_NODE)
        return ReturnBstr(AttributeValue(reinterpret_cast<xmlAttr*>(node_)), text);
    if (!CanHoldChildren(node_)) return ReturnBstr(View(node_->content), text);
    std::string all;
    // Joins text and CDATA in document order and leaves comments and processing instructions out:
    // x, a comment, then an element holding y gives "xy". The walk does not recurse, so depth
    // costs no stack.
    for (xmlNode* cur = node_; cur; cur = NextInSubtree(node_, cur))
        if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) AppendText(all, cur);
    return ReturnBstr(all, text);
}

HRESULT NodeCore::PutText(BSTR text)
{
    std::string utf8;
    HRESULT hr = ArgumentUtf8(text, utf8);
    if (FAILED(hr)) return hr;
    switch (node_->type) {
    case XML_ATTRIBUTE_NODE:
        return SetAttributeValue(reinterpret_cast<xmlAttr*>(node_), utf8) ? S_OK : E_OUTOFMEMORY;
    case XML_ELEMENT_NODE: {
        xmlNode* replacement = nullptr;
        // Made before the old children go, so running out of memory leaves the element unchanged.
        // Empty text makes no node and the element ends up without children. The text is literal:
        // an ampersand is not read as an entity.
        if (!utf8.empty() && !(replacement = xmlNewDocTextLen(node_->doc, BAD_CAST utf8.data(), static_cast<int>(utf8.size()))))
            return E_OUTOFMEMORY;
        while (node_->children) Discard(node_->children);
        // By now each old child has been unlinked; those with live objects in them survive as
        // detached subtrees.
        if (replacement) LinkBefore(node_, replacement, nullptr);
        return S_OK;
    }
    case XML_DOCUMENT_NODE: return Fail(E_FAIL, u"The text of a document cannot be set.");
    default: xmlNodeSetContentLen(node_, BAD_CAST utf8.data(), static_cast<int>(utf8.size())); return S_OK;
    }
}

HRESULT NodeCore::Data(BSTR* data) { return Text(data); }
HRESULT NodeCore::PutData(BSTR data) { return PutText(data); }

HRESULT NodeCore::DataLength(LONG* length)
{
    if (!length) return E_POINTER;
    std::u16string text;
    // The length is in UTF-16 units, not in the UTF-8 bytes libxml2 stores: é is two bytes but one
    // unit, and a character beyond U+FFFF is four bytes and two units.
    AppendUtf16(text, View(node_->content));
    *length = static_cast<LONG>(text.size());
    return S_OK;
}

// --- Navigation ---

HRESULT NodeCore::ParentNode(IXMLDOMNode** parent)
{
    // libxml2 gives an attribute its element as parent, but here it has none: ReturnNode turns the
    // null into S_FALSE. The sibling methods do the same, as an attribute's prev and next are
    // other attributes.
    return ReturnNode(node_->type == XML_ATTRIBUTE_NODE ? nullptr : node_->parent, parent);
}
HRESULT NodeCore::FirstChild(IXMLDOMNode** child) { return ReturnNode(ChildrenOf(node_), child); }
HRESULT NodeCore::LastChild(IXMLDOMNode** child) { return ReturnNode(CanHoldChildren(node_) ? node_->last : nullptr, child); }
HRESULT NodeCore::PreviousSibling(IXMLDOMNode** sibling)
{
    return ReturnNode(node_->type == XML_ATTRIBUTE_NODE ? nullptr : node_->prev, sibling);
}
HRESULT NodeCore::NextSibling(IXMLDOMNode** sibling)
{
    return ReturnNode(node_->type == XML_ATTRIBUTE_NODE ? nullptr : node_->next, sibling);
}

HRESULT NodeCore::HasChildNodes(VARIANT_BOOL* hasChild)
{
    if (!hasChild) return E_POINTER;
    *hasChild = ChildrenOf(node_) ? VARIANT_TRUE : VARIANT_FALSE;
    return *hasChild ? S_OK : S_FALSE;
}

HRESULT NodeCore::ChildNodes(IXMLDOMNodeList** children) { return NewChildList(*this, children); }

HRESULT NodeCore::Attributes(IXMLDOMNamedNodeMap** attributes)
{
    if (!attributes) return E_POINTER;
    *attributes = nullptr;
    if (node_->type != XML_ELEMENT_NODE) return S_FALSE;
    return NewAttributeMap(*this, attributes);
}

HRESULT NodeCore::OwnerDocument(IXMLDOMDocument** document)
{
    if (!document) return E_POINTER;
    *document = nullptr;
    if (node_->type == XML_DOCUMENT_NODE) return S_FALSE;
    *document = DocumentObject(*tree_).Detach();
    return *document ? S_OK : E_OUTOFMEMORY;
}

// --- Changes ---

HRESULT NodeCore::Link(IXMLDOMNode* newChild, xmlNode* before, IXMLDOMNode** outNewChild)
{
    // Cleared first, so each refusal below leaves the caller a null pointer. The checks all come
    // before the tree is touched, and ReplaceChild relies on a refused call changing nothing.
    if (outNewChild) *outNewChild = nullptr;
    NodeCore* core = CoreOf(newChild);
    if (!core) return Fail(E_INVALIDARG, u"The new child is not a node of this document.");
    xmlNode* child = core->node_;
    // Nodes do not move between trees: ownership goes by tree, and linking does not rewrite the
    // doc pointers in the subtree.
    if (child->doc != node_->doc) return Fail(E_INVALIDARG, u"The node belongs to another document.");
    if (!CanHoldChildren(node_)) return Fail(E_FAIL, u"This node cannot have children.");
    if (child->type == XML_DOCUMENT_NODE || child->type == XML_ATTRIBUTE_NODE)
        return Fail(E_INVALIDARG, u"A document or an attribute cannot be a child.");
    // A leaf holds no node but itself: no walk up from the new parent (building a deep tree
    // downward would otherwise cost the square of its depth).
    if (child->children ? IsWithin(node_, child) : node_ == child)
        return Fail(E_INVALIDARG, u"A node cannot be inserted under itself.");
    if (node_->type == XML_DOCUMENT_NODE) {
        // The test root != child lets the document element itself be moved, for example past a
        // comment.
        xmlNode* root = DocumentElement(node_);
        if (child->type == XML_ELEMENT_NODE && root && root != child)
            return Fail(E_FAIL, u"Only one top level element is allowed in an XML document.");
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            return Fail(E_FAIL, u"Text is not allowed at the top level of a document.");
    }
    // A node put before itself is already in place. Going on would unlink it and then make it its
    // own next sibling.
    if (before != child) {
        // Unlinking before LinkBefore reads before->prev or parent->last matters when the child
        // already sits there, such as when the last child is appended again.
        xmlUnlinkNode(child);
        LinkBefore(node_, child, before);
        KeepNamespacesInScope(child);
    }
    if (outNewChild) {
        *outNewChild = newChild;
        newChild->AddRef();
    }
    return S_OK;
}

HRESULT NodeCore::AppendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild)
{
    return Link(newChild, nullptr, outNewChild);
}

HRESULT NodeCore::InsertBefore(IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** outNewChild)
{
    const VARIANT* ref = &refChild;
    // A VARIANT that refers to another is unwrapped one level; the inner one then decides.
    if (ref->vt == (VT_BYREF | VT_VARIANT) && ref->pvarVal) ref = ref->pvarVal;
    switch (ref->vt) {
    case VT_EMPTY:
    case VT_NULL: return Link(newChild, nullptr, outNewChild);
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // A null object pointer means the same as VT_NULL: append. punkVal also serves
        // VT_DISPATCH, as both pointers share the union and IDispatch derives from IUnknown.
        if (!ref->punkVal) return Link(newChild, nullptr, outNewChild);
        NodeCore* before = CoreOf(ref->punkVal);
        // The parent test alone would let an attribute of this element through, since its parent
        // is the element too.
        if (!before || before->node_->parent != node_ || before->node_->type == XML_ATTRIBUTE_NODE) {
            if (outNewChild) *outNewChild = nullptr;
            return Fail(E_INVALIDARG, u"The reference node is not a child of this node.");
        }
        return Link(newChild, before->node_, outNewChild);
    }
    default:
        if (outNewChild) *outNewChild = nullptr;
        return Fail(E_INVALIDARG, u"The reference node must be a node or null.");
    }
}

HRESULT NodeCore::RemoveChild(IXMLDOMNode* child, IXMLDOMNode** oldChild)
{
    if (oldChild) *oldChild = nullptr;
    NodeCore* core = CoreOf(child);
    if (!core || core->node_->parent != node_ || core->node_->type == XML_ATTRIBUTE_NODE)
        return Fail(E_INVALIDARG, u"The node is not a child of this node.");
    // Nothing is freed here: the caller's reference to child keeps an object on the subtree, and
    // the last such object to go releases it.
    xmlUnlinkNode(core->node_);
    KeepNamespacesInScope(core->node_);
    if (oldChild) {
        *oldChild = child;
        child->AddRef();
    }
    return S_OK;
}

HRESULT NodeCore::ReplaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild)
{
    if (outOldChild) *outOldChild = nullptr;
    NodeCore* old = CoreOf(oldChild);
    if (!old || old->node_->parent != node_ || old->node_->type == XML_ATTRIBUTE_NODE)
        return Fail(E_INVALIDARG, u"The node to replace is not a child of this node.");
    // Holds the old child's object until the end, so its node survives being unlinked.
    ComPtr<IXMLDOMNode> keep(oldChild);
    // Replacing a node by itself changes nothing. The nodes are compared too, because two
    // different interface pointers can lead to the same one.
    if (newChild == oldChild || (CoreOf(newChild) && CoreOf(newChild)->node_ == old->node_))
        return outOldChild ? keep.CopyTo(outOldChild) : S_OK;
    // The new child goes in first, so a refused insertion leaves the tree as it was.
    xmlNode* oldNode = old->node_;
    if (node_->type == XML_DOCUMENT_NODE && oldNode->type == XML_ELEMENT_NODE) {
        // Replacing the document element: take it out first, or the one-root rule refuses.
        xmlNode* next = oldNode->next;
        xmlUnlinkNode(oldNode);
        // If the new child is next itself, such as a comment after the root, Link sees before ==
        // child and leaves it in place, which is the right position.
        HRESULT hr = Link(newChild, next, nullptr);
        if (FAILED(hr)) {
            // A refused Link has changed nothing, so next still marks the old element's place.
            LinkBefore(node_, oldNode, next);
            return hr;
        }
    } else {
        HRESULT hr = Link(newChild, oldNode, nullptr);
        if (FAILED(hr)) return hr;
        xmlUnlinkNode(oldNode);
    }
    KeepNamespacesInScope(oldNode);
    return outOldChild ? keep.CopyTo(outOldChild) : S_OK;
}

HRESULT NodeCore::CloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone)
{
    if (!clone) return E_POINTER;
    *clone = nullptr;
    if (node_->type == XML_DOCUMENT_NODE) return Fail(E_NOTIMPL, u"A document cannot be cloned.");
    // A shallow copy of an element still has its attributes and namespace declarations; only its
    // children are left out.
    xmlNode* copy = deep ? CopySubtree(node_) : CopyOne(node_, nullptr, nullptr);
    if (!copy) return E_OUTOFMEMORY;
    ComPtr<IXMLDOMNode> object = NodeObject(copy);
    if (!object) {
        // Without an object nothing would ever release the detached copy, so it is freed by hand.
        // Once it has one, the object's destructor does that.
        xmlFreeNode(copy);
        return E_OUTOFMEMORY;
    }
    *clone = object.Detach();
    return S_OK;
}

// --- Arguments ---

HRESULT ArgumentUtf8(BSTR text, std::string& out)
{
    out.clear();
    if (!AppendUtf8(out, View(text))) return Fail(E_INVALIDARG, u"The text is not valid UTF-16.");
    return S_OK;
}

HRESULT Utf8Argument::Set(BSTR text)
{
    const std::u16string_view units = View(text);
    // Strictly less, so that at most 127 characters leave room for the NUL.
    if (units.size() < sizeof inPlace_) {
        // Four units at a time: tested for ASCII together, their low bytes packed into four.
        static_assert(std::endian::native == std::endian::little, "units are packed from the low end");
        size_t i = 0;
        for (uint64_t w; i + 4 <= units.size(); i += 4) {
            std::memcpy(&w, units.data() + i, sizeof w);
            // The mask covers bits 7 to 15 of each unit, so a single unit of 0x80 or more stops
            // the fast loop.
            if (w & 0xFF80FF80FF80FF80ull) break;
            // "abcd" is loaded as 0x0064006300620061; the shifts close the gaps to 0x64636261,
            // which is stored as the bytes a, b, c, d.
            const uint32_t bytes = static_cast<uint32_t>((w & 0xFF) | ((w >> 8) & 0xFF00) | ((w >> 16) & 0xFF0000) |
                                                         ((w >> 24) & 0xFF000000));
            std::memcpy(inPlace_ + i, &bytes, sizeof bytes);
        }
        // Takes the up to three units left over, or stops at the first unit that is not ASCII. Ten
        // ASCII units take two rounds above and two steps here.
        for (; i < units.size() && units[i] < 0x80; ++i) inPlace_[i] = static_cast<char>(units[i]);
        if (i == units.size()) {
            inPlace_[i] = '\0';
            text_ = std::string_view(inPlace_, i);
            return S_OK;
        }
    }
    // Long or non-ASCII text is converted from its start, and whatever was already packed in place
    // is ignored. text_ then views other_, whose data ends in a NUL as CStr needs.
    HRESULT hr = ArgumentUtf8(text, other_);
    text_ = other_;
    return hr;
}

void Utf8Argument::SetInteger(LONG n)
{
    // The last byte is kept for the NUL. The longest LONG is far shorter than the buffer, so the
    // conversion cannot run out of room and its error code is not read.
    char* end = std::to_chars(inPlace_, inPlace_ + sizeof inPlace_ - 1, n).ptr;
    *end = '\0';
    text_ = std::string_view(inPlace_, static_cast<size_t>(end - inPlace_));
}

} // namespace msxml
