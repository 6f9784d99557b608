// "RadAzuDiagram::GetDrawingTemplateFolders": the request is read with the DOM (any root element,
// its Name attribute); text that is no XML, no root or no Name attach nothing and succeed.
#include "templates/getdrawingtemplatefolders.h"

#include <algorithm>
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "templates/listdrawingtemplates.h"

namespace {

/// Whether the name stays inside the folder: no path separator of either kind, no NUL that
/// would end the path early.
bool IsPlainFileName(const CComBSTR& name)
{
    const OLECHAR* begin = name.m_str;
    const OLECHAR* end = begin + name.Length();
    return std::none_of(begin, end, [](OLECHAR c) { return c == u'/' || c == u'\\' || c == u'\0'; });
}

} // namespace

void AttachDrawingTemplateFile(Main& main, const CComBSTR& name)
{
    LMTraceScope scope(u"AttachDrawingTemplateFile");
    if (!IsPlainFileName(name)) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"The drawing template name %ls is not a file name",
                    name.m_str ? name.m_str : u"");
    }
    CComBSTR path = DrawingTemplateFolder(scope, main);
    // No store, no folder: the path would name a file of the working directory.
    if (path.Length() == 0) return;
    path.Append(name);
    path.Append(u".xml");
    lmmanagement::RequestWriter(scope, main)->AttachFile(path, CComVariant(false));
    SetErrorInfo(0, nullptr);
}

HRESULT LMDBPFDSvcs::GetDrawingTemplateFolders(Main& main, BSTR requestText)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetDrawingTemplateFolders");
    try {
        ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
        CComVariant name;
        ThrowIfFailed(scope, root->getAttribute(CComBSTR(u"Name"), &name));
        if (name.vt != VT_BSTR) return S_OK;
        AttachDrawingTemplateFile(main, CComBSTR(SysStringLen(name.bstrVal), name.bstrVal));
    }
    LM_CATCH_FRAME(scope)
}
