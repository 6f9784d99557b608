// Members of Main that belong to subsystems not built yet. Triggers answer S_OK and do nothing,
// so the delivery of database events goes on; the automation methods answer E_NOTIMPL.
// Each subsystem takes its members out of here when it is built.
#include "main.h"

// ---- Object-database events and diagram upkeep

HRESULT Main::ProcessTrigger(LMQTrigger*, LMQContext*)
{
    LMTraceScope scope(u"Main::ProcessTrigger");
    return S_OK;
}

HRESULT Main::PackageImport(VARIANT_BOOL, VARIANT, VARIANT_BOOL, VARIANT_BOOL)
{
    return AnswerNotImplemented(u"Main::PackageImport", u"PackageImport is not implemented yet");
}
