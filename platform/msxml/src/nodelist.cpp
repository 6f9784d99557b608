// IXMLDOMNodeList and IXMLDOMNamedNodeMap: fixed lists of results, live lists of children and
// attributes.
#include "domtree.h"
#include "xmltext.h"

namespace msxml {

namespace {

/// Results fixed when made; holding the objects keeps every listed node alive.
class StaticList : public ComObjectRoot<DispatchStub<IXMLDOMNodeList>> {
public:
    std::vector<ComPtr<IXMLDOMNode>> items;

    HRESULT get_item(LONG index, IXMLDOMNode** item) override
    {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= items.size()) return S_FALSE;
        return items[static_cast<size_t>(index)].CopyTo(item);
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(items.size());
        return S_OK;
    }
    HRESULT nextNode(IXMLDOMNode** item) override
    {
        HRESULT hr = get_item(static_cast<LONG>(next_), item);
        if (hr == S_OK) ++next_;
        return hr;
    }
    HRESULT reset() override
    {
        next_ = 0;
        return S_OK;
    }

private:
    size_t next_ = 0;
};

/// A live walk over the nodes a parent chains from `first` (children or attributes): counts
/// and items are read from the tree at each call, so changes show at once.
template <class Iface>
class LiveList : public ComObjectRoot<DispatchStub<Iface>> {
public:
    LiveList(NodeCore& owner, xmlNode* parent, bool attributes)
        : owner_(owner.Interface()), tree_(owner.TreeRef()), parent_(parent), attributes_(attributes)
    {
    }

    HRESULT get_item(LONG index, IXMLDOMNode** item) override
    {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (index < 0) return S_FALSE;
        xmlNode* cur = First();
        for (LONG i = 0; cur && i < index; ++i) cur = cur->next;
        return ReturnNode(cur, item);
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length) return E_POINTER;
        LONG n = 0;
        for (xmlNode* cur = First(); cur; cur = cur->next) ++n;
        *length = n;
        return S_OK;
    }
    HRESULT nextNode(IXMLDOMNode** item) override
    {
        if (!item) return E_POINTER;
        *item = nullptr;
        // Go on from the node handed out last while it is still here (it cannot be freed: we
        // hold its object); after a change that took it away, count from the start again.
        xmlNode* cur = nullptr;
        if (!current_) {
            cur = position_ == 0 ? First() : nullptr;
        } else if (NodeCore* core = CoreOf(current_); core && core->Node()->parent == parent_) {
            cur = core->Node()->next;
        } else {
            cur = First();
            for (size_t i = 0; cur && i < position_; ++i) cur = cur->next;
        }
        if (!cur) return S_FALSE;
        current_ = NodeObject(cur);
        if (!current_) return E_OUTOFMEMORY;
        ++position_;
        return current_.CopyTo(item);
    }
    HRESULT reset() override
    {
        current_ = nullptr;
        position_ = 0;
        return S_OK;
    }

protected:
    xmlNode* First() const
    {
        if (!parent_) return nullptr;
        return attributes_ ? reinterpret_cast<xmlNode*>(parent_->properties) : parent_->children;
    }

private:
    // Keep parent_ alive: the element's object holds the element, the tree holds a document
    // the document object may have let go of by loading another.
    ComPtr<IXMLDOMNode> owner_;
    std::shared_ptr<XmlTree> tree_;
    xmlNode* parent_;  // null: no children
    bool attributes_;
    ComPtr<IXMLDOMNode> current_;
    size_t position_ = 0;
};

class AttributeMap : public LiveList<IXMLDOMNamedNodeMap> {
public:
    using LiveList::LiveList;
    HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) override
    {
        if (!item) return E_POINTER;
        *item = nullptr;
        std::string key;
        HRESULT hr = ArgumentUtf8(name, key);
        if (FAILED(hr)) return hr;
        for (xmlNode* cur = First(); cur; cur = cur->next)
            if (HasQualifiedName(cur, key)) return ReturnNode(cur, item);
        return S_FALSE;
    }
};

template <class T, class I, class... Args>
HRESULT Make(I** out, Args&&... args)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* object = new (std::nothrow) CComObject<T>(std::forward<Args>(args)...);
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    *out = object;
    return S_OK;
}

} // namespace

HRESULT NewStaticList(const std::vector<xmlNode*>& nodes, IXMLDOMNodeList** out)
{
    HRESULT hr = Make<StaticList>(out);
    if (FAILED(hr)) return hr;
    auto* list = static_cast<CComObject<StaticList>*>(*out);
    list->items.reserve(nodes.size());
    for (xmlNode* node : nodes) {
        ComPtr<IXMLDOMNode> object = NodeObject(node);
        if (!object) {
            (*out)->Release();
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        list->items.push_back(std::move(object));
    }
    return S_OK;
}

HRESULT NewChildList(NodeCore& parent, IXMLDOMNodeList** out)
{
    // An attribute's text children are its value: it lists no children.
    xmlNode* node = parent.Node();
    bool holds = node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE;
    return Make<LiveList<IXMLDOMNodeList>>(out, parent, holds ? node : nullptr, false);
}

HRESULT NewAttributeMap(NodeCore& element, IXMLDOMNamedNodeMap** out)
{
    return Make<AttributeMap>(out, element, element.Node(), true);
}

} // namespace msxml
