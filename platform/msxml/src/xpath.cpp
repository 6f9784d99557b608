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

/// The nodes the expression selects from node, in document order.
HRESULT Evaluate(xmlNode* node, BSTR query, std::vector<xmlNode*>& nodes)
{
    std::string expression;
    HRESULT hr = ArgumentUtf8(query, expression);
    if (FAILED(hr)) return hr;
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
