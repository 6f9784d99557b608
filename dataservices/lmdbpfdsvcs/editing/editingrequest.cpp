// The entry frame of the editing requests and routines.
#include "editing/editingrequest.h"

#include <algorithm>
#include <cstdint>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "reading/lmdbpfdxmlinternal.h"

namespace lmediting {

ComPtr<LMObject> MessageDiagram(LMComException& scope, Main& main, LONG id)
{
    ComPtr<LMObject> diagram;
    HRESULT hr = main.m_pObjectStore ? main.m_pObjectStore->GetObject(id, &diagram) : E_UNEXPECTED;
    if (FAILED(hr) || !diagram)
        scope.Throw(LM_LOCATION, FAILED(hr) ? hr : LM_E_NOOBJECT, u"Cannot complete action as diagram is not defined");
    if (!IsObjectClassMember(diagram, u"Diagram"))
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The object with id %ld is not a diagram", id);
    return diagram;
}

LONG MessageDocumentId(LMComException& scope, const OLECHAR* text)
{
    auto isSpace = [](OLECHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    const OLECHAR* at = text ? text : u"";
    while (isSpace(*at)) ++at;
    const bool negative = *at == u'-';
    if (*at == u'-' || *at == u'+') ++at;
    const OLECHAR* digits = at;
    int64_t value = 0;
    for (; *at >= u'0' && *at <= u'9'; ++at)
        if (value <= INT32_MAX) value = value * 10 + (*at - u'0');
    const bool number = at != digits;
    while (isSpace(*at)) ++at;
    if (!number || *at) Fail(scope, LM_LOCATION, LM_E_NOOBJECT, u"Cannot complete action as diagram is not defined");
    return static_cast<LONG>(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
}

CComBSTR RequiredText(LMComException& scope, IXMLDOMElement* root, BSTR attribute)
{
    CComBSTR text = AttributeText(scope, root, attribute);
    if (!text) Fail(scope, LM_LOCATION, E_INVALIDARG, u"The request has no %ls", static_cast<const OLECHAR*>(attribute));
    return text;
}

} // namespace lmediting
