// What the template requests share.
#include "templates/templatesinternal.h"

#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/valueoperations.h"

namespace lmtemplates {

void RequireInitialised(LMComException& scope, const void* hostObject)
{
    if (hostObject) return;
    SetErrorInfo(0, nullptr);
    scope.Throw(LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
}

HRESULT StoreText(OwnedWideString& holder, const OLECHAR* text)
{
    LMTraceScope scope(u"StoreText", 0);
    try {
        AssignWString(holder, text);
    }
    LM_CATCH_FRAME(scope)
}

ComPtr<LMClass> TemplateClass(LMComException& scope, Main& main)
{
    ComPtr<LMClass> cls = lmmanagement::FindClass(scope, main, u"ExpansionTemplate");
    if (!cls) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"There is no class named ExpansionTemplate");
    }
    return cls;
}

HRESULT TextRequestHandler::OnElementStart(ULONG elementId)
{
    if (elementId != 0) return E_INVALIDARG;
    m_text.reset();
    return S_OK;
}

HRESULT TextRequestHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    if (attributeId != 1) return E_INVALIDARG;
    return StoreText(m_text, value.text);
}

} // namespace lmtemplates
