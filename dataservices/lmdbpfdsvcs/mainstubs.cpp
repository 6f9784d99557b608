// Members of Main that belong to subsystems not built yet. Triggers and the handlers of delete
// events answer S_OK and do nothing, so the delivery of database events goes on; the object
// services and the automation methods answer E_NOTIMPL.
// Each subsystem takes its members out of here when it is built.
#include "main.h"

// ---- Object-database events and diagram upkeep

HRESULT Main::ProcessTrigger(LMQTrigger*, LMQContext*)
{
    LMTraceScope scope(u"Main::ProcessTrigger");
    return S_OK;
}

HRESULT LMDBPFDSvcs::OnDeleteGraphicObject(Main&, LMObject*)
{
    LMTraceScope scope(u"LMDBPFDSvcs::OnDeleteGraphicObject");
    return S_OK;
}

HRESULT LMDBPFDSvcs::OnDeleteItemsWithClientIds(Main&, LMObject*)
{
    LMTraceScope scope(u"LMDBPFDSvcs::OnDeleteItemsWithClientIds");
    return S_OK;
}

HRESULT Main::OnDeleteDiagrams(LMObject*)
{
    LMTraceScope scope(u"Main::OnDeleteDiagrams");
    return S_OK;
}

HRESULT Main::PackageImport(VARIANT_BOOL, VARIANT, VARIANT_BOOL, VARIANT_BOOL)
{
    return AnswerNotImplemented(u"Main::PackageImport", u"PackageImport is not implemented yet");
}

// ---- Diagram management and review

HRESULT Main::GetObjectServices(LONG, VARIANT, IDispatch*, LMQContext*, IDispatch** services)
{
    if (services) *services = nullptr;
    return AnswerNotImplemented(u"Main::GetObjectServices", u"Object services are not implemented yet");
}

// ---- Sheet connectors

HRESULT Main::LinkFlowsheets(VARIANT, VARIANT, VARIANT, VARIANT)
{
    return AnswerNotImplemented(u"Main::LinkFlowsheets", u"LinkFlowsheets is not implemented yet");
}

// ---- Labels and data fields

HRESULT Main::ChangeDiagramDimensionSet(BSTR)
{
    return AnswerNotImplemented(u"Main::ChangeDiagramDimensionSet", u"ChangeDiagramDimensionSet is not implemented yet");
}
