// Reading the plant-information document: child elements, attribute texts and numbers, item keys.
#include <cmath>
#include "dataservicemap.h"
#include "plantdata/isoimport.h"
#include "variantutil.h"

namespace LMDBPFDSvcs {

// Wraps the DOM calls the import reads its elements with: a failed call throws through the
// caller's scope, while an absent child or attribute comes back as a null, false or empty result.
// Two walkers hand nodes to a callback in list order, and the key functions build on the single
// lookups. Nothing is kept between calls.
ComPtr<IXMLDOMElement> SelectChild(LMComException& scope, IXMLDOMNode* parent, const OLECHAR* name)
{
    ComPtr<IXMLDOMNode> node;
    ThrowIfFailed(scope, parent->selectSingleNode(CComBSTR(name), &node));
    ComPtr<IXMLDOMElement> element;
    // A match that is no element throws here rather than counting as absent.
    if (node) ThrowIfFailed(scope, node.As(&element));
    return element;
}

CComBSTR GetAttributeText(LMComException& scope, IXMLDOMElement* element, const OLECHAR* name)
{
    CComVariant value;
    ThrowIfFailed(scope, element->getAttribute(CComBSTR(name), &value));
    // An absent attribute gives the null text callers test with IsNull, as ItemClassName does to
    // go from OVSClass to ComponentClass.
    if (value.vt != VT_BSTR) return CComBSTR();
    // An attribute present with no text is an empty text, not an absent one.
    return value.bstrVal ? CComBSTR(SysStringLen(value.bstrVal), value.bstrVal) : CComBSTR(u"");
}

// Writes the value only on success, so a caller's preset default, such as the scale of 1.0 in
// ReadPlacement, survives a missing or unusable attribute.
bool ReadAttributeReal(LMComException& scope, IXMLDOMElement* element, const OLECHAR* name, double* value)
{
    CComVariant text;
    ThrowIfFailed(scope, element->getAttribute(CComBSTR(name), &text));
    if (text.vt != VT_BSTR) return false;
    double read = 0.0;
    if (FAILED(VariantUtil::GetReal(text, &read, true)) || !std::isfinite(read)) {
        // The failure ends here as false; its error object must not linger and be taken for a
        // later one's.
        SetErrorInfo(0, nullptr);
        return false;
    }
    *value = read;
    return true;
}

void ForEachChild(LMComException& scope, IXMLDOMNode* parent,
                  const std::function<void(IXMLDOMNode* child, const CComBSTR& name)>& visit)
{
    ComPtr<IXMLDOMNodeList> children;
    ThrowIfFailed(scope, parent->get_childNodes(&children));
    LONG count = 0;
    ThrowIfFailed(scope, children->get_length(&count));
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> child;
        ThrowIfFailed(scope, children->nextNode(&child));
        // The count predates the visits, so the list may run out sooner.
        if (!child) break;
        CComBSTR name;
        ThrowIfFailed(scope, child->get_nodeName(&name));
        visit(child.Get(), name);
    }
}

void ForEachSelectedElement(LMComException& scope, IXMLDOMNode* node, const OLECHAR* query,
                            const std::function<void(IXMLDOMElement* element, const CComBSTR& name)>& visit)
{
    ComPtr<IXMLDOMNodeList> nodes;
    ThrowIfFailed(scope, node->selectNodes(CComBSTR(query), &nodes));
    LONG count = 0;
    ThrowIfFailed(scope, nodes->get_length(&count));
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> selected;
        ThrowIfFailed(scope, nodes->nextNode(&selected));
        if (!selected) break;
        ComPtr<IXMLDOMElement> element;
        // A query can also match attributes or text, which are passed over.
        if (FAILED(selected.As(&element))) continue;
        CComBSTR name;
        ThrowIfFailed(scope, selected->get_nodeName(&name));
        visit(element.Get(), name);
    }
}

std::u16string GetPersistentID(LMComException& scope, IXMLDOMElement* element)
{
    // A PersistentID child decides alone: without an Identifier the key is empty, and ID is not
    // tried.
    if (ComPtr<IXMLDOMElement> persistent = SelectChild(scope, element, u"PersistentID"))
        return std::u16string(GetAttributeText(scope, persistent, u"Identifier").View());
    return std::u16string(GetAttributeText(scope, element, u"ID").View());
}

std::u16string ReportKey(LMComException& scope, IXMLDOMElement* element, LONG position)
{
    std::u16string key = GetPersistentID(scope, element);
    if (!key.empty()) return key;
    // Appended, not "#" + the number: g++ 12 falsely reports an overlapping copy (-Wrestrict) there.
    std::string number = "#";
    number += std::to_string(position);
    // All characters are ASCII, so each widens unchanged: position 3 gives "#3".
    return std::u16string(number.begin(), number.end());
}

} // namespace LMDBPFDSvcs
