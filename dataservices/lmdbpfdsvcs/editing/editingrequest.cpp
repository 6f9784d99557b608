// The entry frame of the editing requests and routines.
#include "editing/editingrequest.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "reading/lmdbpfdxmlinternal.h"

namespace lmediting {

ComPtr<LMObject> MessageDiagram(LMComException& scope, Main& main, LONG id)
{
    ComPtr<LMObject> diagram;
    // Without an object store the result is E_UNEXPECTED, so a Main that has none fails through
    // the same throw as a failed lookup.
    HRESULT hr = main.m_pObjectStore ? main.m_pObjectStore->GetObject(id, &diagram) : E_UNEXPECTED;
    // A lookup that succeeds but yields no object becomes LM_E_NOOBJECT, so the class check below
    // and the callers never get a null diagram.
    if (FAILED(hr) || !diagram)
        scope.Throw(LM_LOCATION, FAILED(hr) ? hr : LM_E_NOOBJECT, u"Cannot complete action as diagram is not defined");
    if (!IsObjectClassMember(diagram, u"Diagram"))
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The object with id %ld is not a diagram", id);
    return diagram;
}

CComBSTR RequiredText(LMComException& scope, IXMLDOMElement* root, BSTR attribute)
{
    CComBSTR text = AttributeText(scope, root, attribute);
    if (!text) Fail(scope, LM_LOCATION, E_INVALIDARG, u"The request has no %ls", static_cast<const OLECHAR*>(attribute));
    return text;
}

void ForEachObjectElement(LMComException& scope, IXMLDOMElement* root, const std::function<void(IXMLDOMElement*)>& read)
{
    ComPtr<IXMLDOMNode> child;
    ThrowIfFailed(scope, root->get_firstChild(&child));
    while (child) {
        ComPtr<IXMLDOMElement> element = AsElement(child.Get());
        CComBSTR name;
        if (element) ThrowIfFailed(scope, element->get_nodeName(&name));
        // Text and comment nodes among the children give a null element and are passed over, as
        // are elements of other names.
        if (element && name.View() == u"Object") read(element.Get());
        ComPtr<IXMLDOMNode> next;
        // The next sibling is fetched only after read returns, so read must leave its element
        // under root: a removed node has no sibling, and the walk would end early.
        ThrowIfFailed(scope, child->get_nextSibling(&next));
        child = std::move(next);
    }
}

} // namespace lmediting
