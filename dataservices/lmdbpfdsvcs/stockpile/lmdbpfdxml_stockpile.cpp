// The view records of the stockpile: one group "Organisation" holding a leaf "View" per view, all
// made from one record that is cleared before each view.
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "stockpile/stockpileinternal.h"

namespace {

using lmdbpfdxml::kWriterTraceLevel;

/// Opens the group Organisation named organisation from a new record and answers the record.
ComPtr<ResponseRecord> OpenOrganisation(LMComException& scope, Main& main, ResponseWriter* writer, BSTR organisation)
{
    if (!writer) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<ResponseRecord> record;
    ThrowIfFailed(scope, writer->NewRecord(&record));
    if (!record) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL);
    lmdbpfdxml::SetField(scope, record, main.Name(MainName::OrganisationName), CComVariant(organisation));
    ThrowIfFailed(scope, writer->OpenGroup(main.Name(MainName::Organisation), record.Get()));
    return record;
}

/// One leaf View: FilterName, then Name, on the cleared record.
void AddView(LMComException& scope, Main& main, ResponseWriter* writer, ResponseRecord* record,
             const VARIANT& filterName, BSTR name)
{
    ThrowIfFailed(scope, record->Clear());
    lmdbpfdxml::SetField(scope, record, main.Name(MainName::FilterName), filterName);
    lmdbpfdxml::SetField(scope, record, main.Name(MainName::ViewName), CComVariant(name));
    ThrowIfFailed(scope, writer->AddElement(main.Name(MainName::View), record, nullptr));
}

void CloseOrganisation(LMComException& scope, ResponseWriter* writer)
{
    CComBSTR any(u"");
    ThrowIfFailed(scope, writer->CloseGroup(any));
}

/// The name a database view shows for its object; empty for an object without one.
using ViewNameOf = CComBSTR (*)(Main& main, LMObject* object);

CComBSTR DiagramViewName(Main& main, LMObject* diagram)
{
    CComBSTR name;
    main.DiagramName(name, diagram);
    return name;
}

CComBSTR PlotAreaViewName(Main&, LMObject* plotArea)
{
    return GetObjectName(plotArea);
}

/// The views of a database organisation: one per object of the set that is there, available and
/// named (an empty name is no name: a tab without a label could not be told from another).
void WriteObjectViews(LMComException& scope, Main& main, const SortedIdSet& ids, BSTR organisation, ViewNameOf nameOf)
{
    ResponseWriter* writer = main.m_pWriter.Get();
    ComPtr<ResponseRecord> record = OpenOrganisation(scope, main, writer, organisation);
    for (LONG id : ids) {
        ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope, main, id);
        if (!object) continue;
        VARIANT_BOOL available = VARIANT_FALSE;
        ThrowIfFailed(scope, object->IsAvailable(&available));
        if (available == VARIANT_FALSE) continue;
        CComBSTR name = nameOf(main, object.Get());
        if (name.Length() == 0) continue;
        AddView(scope, main, writer, record.Get(), CComVariant(id), name);
    }
    CloseOrganisation(scope, writer);
}

} // namespace

HRESULT LMDBPFDXML::MakeStockpileViewsXML(ResponseWriter* writer, IXMLDOMElement* drawingItemView, BSTR organisation)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeStockpileViewsXML", kWriterTraceLevel);
    try {
        Main& main = *m_pMain;
        if (!drawingItemView) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<ResponseRecord> record = OpenOrganisation(scope, main, writer, organisation);
        lmstockpile::ForEachNamedChild(scope, drawingItemView, [&](IXMLDOMElement*, BSTR name) {
            AddView(scope, main, writer, record.Get(), CComVariant(name), name);
            return true;
        });
        CloseOrganisation(scope, writer);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeStockpileDiagramViewsXML(const SortedIdSet& ids, BSTR organisation)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeStockpileDiagramViewsXML", kWriterTraceLevel);
    try {
        WriteObjectViews(scope, *m_pMain, ids, organisation, DiagramViewName);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeStockpilePlotAreaViewsXML(const SortedIdSet& ids, BSTR organisation)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeStockpilePlotAreaViewsXML", kWriterTraceLevel);
    try {
        WriteObjectViews(scope, *m_pMain, ids, organisation, PlotAreaViewName);
    }
    LM_CATCH_FRAME(scope)
}
