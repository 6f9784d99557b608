// The host lookups and view tabs walk the stockpile requests share.
#include "stockpile/stockpileinternal.h"

#include <memory>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "win/wintext.h"

namespace lmstockpile {

// Joins the stockpile requests to the host's objects and to the XML of the view tabs. A request
// first gets the settings from the host and then reads the view tabs path from them; the walk over
// named children starts at a DOM node its caller supplies, and the search by name is that walk
// stopped at the first match. Failed calls are raised through the caller's scope, except that the
// writer's own result is returned and an unreadable path setting becomes an empty path.
HRESULT WriteConstantText(LMComException& scope, Main& main, const OLECHAR* text)
{
    ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
    CComBSTR copy(text);
    if (copy.IsNull()) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    return writer->WriteText(copy);
}

bool InvokeClassMethod(LMComException& scope, LMObject* object, const OLECHAR* method, CComVariant& result)
{
    ComPtr<LMClass> cls = GetObjectClass(object);
    CComBSTR name(method);
    if (name.IsNull()) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    VARIANT_BOOL has = VARIANT_FALSE;
    if (cls) ThrowIfFailed(scope, cls->HasMethod(name, &has));
    if (has == VARIANT_FALSE) return false;
    // InvokeMethod gets an array of zero elements rather than a null pointer; the unique_ptr
    // destroys it even when the call's failure is raised.
    std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> args(SafeArrayCreateVector(VT_VARIANT, 0, 0),
                                                                 &SafeArrayDestroy);
    if (!args) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    ThrowIfFailed(scope, object->InvokeMethod(name, args.get(), &result));
    return true;
}

ComPtr<LMQSettings> HostSettings(LMComException& scope, Main& main)
{
    if (!main.m_pContext) lmdbpfdxml::Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    ComPtr<LMQSettings> settings;
    ThrowIfFailed(scope, main.m_pContext->GetSettings(&settings));
    return settings;
}

// The caller must rule out null settings first, since HostSettings can return null.
CComBSTR ViewTabsPath(LMQSettings* settings)
{
    CComBSTR key(u"StockpileViewTabs");
    CComBSTR path;
    if (key.IsNull() || FAILED(settings->GetPath(key, &path))) {
        // The failure ends here, so its error object is cleared, lest a later failure on this
        // thread be reported with its text.
        SetErrorInfo(0, nullptr);
        path.Empty();
    }
    return path;
}

void ForEachNamedChild(LMComException& scope, IXMLDOMNode* parent,
                       const std::function<bool(IXMLDOMElement*, BSTR)>& visit)
{
    ComPtr<IXMLDOMNodeList> children;
    ThrowIfFailed(scope, parent->get_childNodes(&children));
    LONG count = 0;
    if (children) ThrowIfFailed(scope, children->get_length(&count));
    CComBSTR nameAttribute(u"Name");
    if (nameAttribute.IsNull()) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> child;
        ThrowIfFailed(scope, children->nextNode(&child));
        if (!child) continue;
        DOMNodeType type = NODE_INVALID;
        ThrowIfFailed(scope, child->get_nodeType(&type));
        if (type != NODE_ELEMENT) continue;
        ComPtr<IXMLDOMElement> element;
        ThrowIfFailed(scope, child.As(&element));
        CComVariant name;
        ThrowIfFailed(scope, element->getAttribute(nameAttribute, &name));
        if (name.vt != VT_BSTR) continue; // no Name
        // The BSTR belongs to name, which is destroyed at the end of this pass: a visitor that
        // keeps the text must copy it.
        if (!visit(element.Get(), name.bstrVal)) return;
    }
}

ComPtr<IXMLDOMElement> FindNamedChild(LMComException& scope, IXMLDOMNode* parent, const OLECHAR* name)
{
    ComPtr<IXMLDOMElement> found;
    ForEachNamedChild(scope, parent, [&](IXMLDOMElement* child, BSTR childName) {
        // True means go on: among Pumps, Control and Vessels, a search for "control" passes the
        // first, keeps the second and never reaches the third.
        if (_wcsicmp(childName, name) != 0) return true;
        found = child;
        return false;
    });
    return found;
}

} // namespace lmstockpile
