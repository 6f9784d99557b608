// What the sheet-connector queries share: the writer and the reported failure tail.
#include "sheetconnectors/sheetconnectorqueries.h"

#include "main.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutilsinternal.h"

namespace lmsheetconnectorqueries {

ResponseWriter* WriterOf(LMComException& scope, Main& main)
{
    if (!main.m_pWriter)
        lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"Cannot access the LMQResponse object to write to it");
    return main.m_pWriter.Get();
}

HRESULT ReportFailure(Main& main, HRESULT hr)
{
    if (SUCCEEDED(hr)) return hr;
    ComPtr<IErrorInfo> info = lmdbpfdxml::ReportFailureToHost(main, hr);
    SetErrorInfo(0, info.Get());
    return hr;
}

} // namespace lmsheetconnectorqueries
