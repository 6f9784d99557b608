// selectNodes and selectSingleNode: XPath 1.0 through libxml2, quietly.
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include "domtree.h"
#include "xmlparse.h"
#include "xmltext.h"

namespace msxml {

namespace {

struct XPathContext {
    xmlXPathContextPtr p;
    ~XPathContext() { xmlXPathFreeContext(p); }
};
struct XPathResult {
    xmlXPathObjectPtr p;
    ~XPathResult() { xmlXPathFreeObject(p); }
};

/// libxml2 answers a plain path (no predicate, function call, attribute or prefix) with a
/// streaming matcher that, once "//" lets it descend, silently stops about 10,000 levels below
/// where it starts. Only built trees get that deep (parsing stops at 256 levels).
bool MayStopShort(std::string_view expression)
{
    return expression.find_first_of("[(@:") == std::string_view::npos && expression.find("//") != std::string_view::npos;
}

/// Whether the subtree under top holds nodes more than levels below it.
bool NestedDeeperThan(xmlNode* top, int levels)
{
    int depth = 0;
    for (xmlNode* cur = top;;) {
        if (cur->children && (cur->type == XML_ELEMENT_NODE || cur->type == XML_DOCUMENT_NODE)) {
            if (++depth > levels) return true;
            cur = cur->children;
            continue;
        }
        for (; cur != top && !cur->next; --depth) cur = cur->parent;
        if (cur == top) return false;
        cur = cur->next;
    }
}

/// The expression libxml2 is given: in parentheses (the same value, but never streamed) when
/// the streaming matcher could miss nodes of a tree this deep. Without "(" in the expression,
/// the parentheses cannot pair with anything in it, so they make nothing well-formed that was not.
std::string Streamable(std::string expression, xmlNode* node)
{
    constexpr int kStreamingLevels = 9000;  // below libxml2's 10,000, whichever way it counts
    if (!MayStopShort(expression)) return expression;
    // Measured from the top of the node's tree, and from the document when the node is
    // detached, so whichever node the matcher starts from is covered.
    xmlNode* top = node;
    while (top->parent) top = top->parent;
    const bool deep = NestedDeeperThan(top, kStreamingLevels) ||
                      (top->type != XML_DOCUMENT_NODE && NestedDeeperThan(XmlTree::Of(node)->DocNode(), kStreamingLevels));
    return deep ? "(" + expression + ")" : expression;
}

/// The nodes the expression selects from node, in document order.
HRESULT Evaluate(xmlNode* node, BSTR query, std::vector<xmlNode*>& nodes)
{
    std::string expression;
    HRESULT hr = ArgumentUtf8(query, expression);
    if (FAILED(hr)) return hr;
    expression = Streamable(std::move(expression), node);
    const std::u16string quoted = u" in the XPath expression '" + std::u16string(View(query)) + u"'.";
    ErrorCapture errors;
    XPathContext context{xmlXPathNewContext(node->doc)};
    if (!context.p) return E_OUTOFMEMORY;
    context.p->node = node;
    XPathResult result{xmlXPathEval(BAD_CAST expression.c_str(), context.p)};
    if (!result.p || errors.Failed()) {
        std::u16string reason = errors.Failed() ? errors.Outcome().reason : u"Invalid expression";
        return Fail(E_FAIL, reason + quoted);
    }
    if (result.p->type != XPATH_NODESET) return Fail(E_FAIL, u"The result is not a node-set" + quoted);
    xmlNodeSetPtr set = result.p->nodesetval;
    if (!set) return S_OK;
    xmlXPathNodeSetSort(set);
    nodes.reserve(static_cast<size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
        // Namespace nodes are libxml2 pseudo-nodes, not nodes of the tree: never handed out.
        if (set->nodeTab[i] && set->nodeTab[i]->type != XML_NAMESPACE_DECL) nodes.push_back(set->nodeTab[i]);
    }
    return S_OK;
}

} // namespace

HRESULT NodeCore::SelectNodes(BSTR query, IXMLDOMNodeList** list)
{
    if (!list) return E_POINTER;
    *list = nullptr;
    std::vector<xmlNode*> nodes;
    HRESULT hr = Evaluate(Node(), query, nodes);
    if (FAILED(hr)) return hr;
    return NewStaticList(nodes, list);
}

HRESULT NodeCore::SelectSingleNode(BSTR query, IXMLDOMNode** node)
{
    if (!node) return E_POINTER;
    *node = nullptr;
    std::vector<xmlNode*> nodes;
    HRESULT hr = Evaluate(Node(), query, nodes);
    if (FAILED(hr)) return hr;
    return ReturnNode(nodes.empty() ? nullptr : nodes.front(), node);
}

} // namespace msxml
