// "RadAzuStockpile::ListViews" (read with the DOM): the views of the organisation its root names.
#include "stockpile/listviews.h"

#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "stockpile/stockpileinternal.h"
#include "stockpile/stockpiletexts.h"
#include "win/wintext.h"

namespace {

/// The organisation a request names: the root element's Name; null when there is none.
CComBSTR RequestedOrganisation(LMComException& scope, IXMLDOMElement* root)
{
    CComBSTR name;
    CComVariant value;
    CComBSTR attribute(u"Name");
    ThrowIfFailed(scope, root->getAttribute(attribute, &value));
    if (value.vt == VT_BSTR) {
        name = value.bstrVal;
        if (name.IsNull()) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    }
    return name;
}

/// The views of a database organisation: all instances of the class, written by the writer.
HRESULT DatabaseViews(Main& main, const OLECHAR* traceName, const OLECHAR* className, const OLECHAR* organisation,
                      HRESULT (LMDBPFDXML::*write)(const SortedIdSet&, BSTR))
{
    LMTraceScope scope(traceName);
    try {
        SortedIdSet ids;
        main.GetAllInstanceIds(className, &ids);
        CComBSTR name(organisation); // the canonical name, whatever case the request used
        if (name.IsNull()) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
        LMDBPFDXML xml(&main, 1);
        ThrowIfFailed(scope, (xml.*write)(ids, name));
    }
    LM_CATCH_FRAME(scope)
}

/// The views of a class organisation: from the site's file when one is named and can be read
/// (group named as the request names it), else the built-in text.
HRESULT ClassViews(LMComException& scope, Main& main, const ClassOrganisation& organisation,
                   const CComBSTR& requested, const CComBSTR& path)
{
    if (path.Length() > 0 && SUCCEEDED(LMDBPFDSvcs::getClassViews(main, requested, path, organisation.drawingItemView)))
        return S_OK;
    SetErrorInfo(0, nullptr); // the built-in views answer in its place
    return lmstockpile::WriteConstantText(scope, main, organisation.builtInText);
}

} // namespace

HRESULT LMDBPFDSvcs::getClassViews(Main& main, BSTR organisation, BSTR filePath, const OLECHAR* drawingItemView)
{
    LMTraceScope scope(u"LMDBPFDSvcs::getClassViews");
    try {
        ComPtr<IXMLDOMDocument2> file = lmdbpfdxml::NewDocument(scope);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        ThrowIfFailed(scope, file->load(CComVariant(filePath), &loaded));
        if (loaded == VARIANT_FALSE) {
            SetErrorInfo(0, nullptr);
            return E_FAIL;
        }
        ComPtr<IXMLDOMElement> root;
        ThrowIfFailed(scope, file->get_documentElement(&root));
        if (!root) return S_OK;
        ComPtr<IXMLDOMElement> view = lmstockpile::FindNamedChild(scope, root.Get(), drawingItemView);
        if (!view) return S_OK; // a file that does not define it: no views, and no built-in ones either
        LMDBPFDXML xml(&main, 1);
        ThrowIfFailed(scope, xml.MakeStockpileViewsXML(lmmanagement::RequestWriter(scope, main), view.Get(), organisation));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::getDiagramViews(Main& main)
{
    return DatabaseViews(main, u"LMDBPFDSvcs::getDiagramViews", u"Diagram", kByDiagram,
                         &LMDBPFDXML::MakeStockpileDiagramViewsXML);
}

HRESULT LMDBPFDSvcs::getPlotAreaViews(Main& main)
{
    return DatabaseViews(main, u"LMDBPFDSvcs::getPlotAreaViews", u"PlotArea", kByPlotArea,
                         &LMDBPFDXML::MakeStockpilePlotAreaViewsXML);
}

HRESULT LMDBPFDSvcs::ListViews(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ListViews", [&](LMComException& scope) -> HRESULT {
        ComPtr<IXMLDOMElement> request = lmdbpfdxml::LoadRequestRoot(scope, requestText);
        ComPtr<LMQSettings> settings = lmstockpile::HostSettings(scope, main);
        if (!settings) return S_OK;
        CComBSTR path = lmstockpile::ViewTabsPath(settings.Get());
        CComBSTR organisation = RequestedOrganisation(scope, request.Get());
        if (organisation.IsNull()) return S_OK;

        if (_wcsicmp(organisation, kByDiagram) == 0) return getDiagramViews(main);
        if (_wcsicmp(organisation, kByPlotArea) == 0) return getPlotAreaViews(main);
        for (const ClassOrganisation& classOrganisation : kClassOrganisations)
            if (_wcsicmp(organisation, classOrganisation.name) == 0)
                return ClassViews(scope, main, classOrganisation, organisation, path);
        return S_OK; // no such organisation: nothing to list
    });
}
