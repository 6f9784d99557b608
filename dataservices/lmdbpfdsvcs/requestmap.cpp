/*
 * Builds the table that pairs request names with their handlers and, for one of them, an abort
 * handler.
 */
#include "main.h"
#include "requests.h"

namespace {

using RequestHandler = HRESULT (*)(Main&, BSTR);
using AbortHandler = HRESULT (*)(Main&, BSTR, BSTR);

/// Only "RadAzuDiagram::Modify" has an abort handler.
constexpr AbortHandler AbortHandlerOf(RequestHandler handler)
{
    return handler == &LMDBPFDSvcs::ModifyDiagramGraphics ? &LMDBPFDSvcs::ModifyAbortDiagramGraphics : nullptr;
}

} // namespace

const DataServiceMapEntry<Main>* Main::GetDataServiceMap()
{
#define LM_MAP_ENTRY(request, space, function) {u"" request, &space::function, AbortHandlerOf(&space::function)},
    // Static because callers keep a pointer into it; the entry with an empty name and null
    // handlers marks its end.
    static const DataServiceMapEntry<Main> kMap[] = {
        LM_DATASERVICE_REQUESTS(LM_MAP_ENTRY)
        {u"", nullptr, nullptr},
    };
#undef LM_MAP_ENTRY
    return kMap;
}
