// What the sheet-connector queries share: look-ups, messages, the writer, the case of the
// reads and the reported failure tail.
#include "sheetconnectors/sheetconnectorqueries.h"

#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"

namespace lmsheetconnectorqueries {

ComPtr<LMObject> LookUp(LMComException& scope, Main& main, LONG id)
{
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, lmdbpfdutils::StoreOf(scope, main)->GetObject(id, object.ReleaseAndGetAddressOf()));
    return object;
}

void Report(LMComException& scope, Main& main, const OLECHAR* text)
{
    CComBSTR message(text);
    if (!message) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    ThrowIfFailed(scope, lmdbpfdutils::ContextOf(scope, main)->ReportMessage(message));
}

ResponseWriter* WriterOf(LMComException& scope, Main& main)
{
    if (!main.m_pWriter)
        lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"Cannot access the LMQResponse object to write to it");
    return main.m_pWriter.Get();
}

DefaultCaseScope::DefaultCaseScope(Main& main, LMObject* diagram) : main_(main), previous_(main.m_currentCase)
{
    if (previous_ != -1 || !diagram) return;
    // A document of another class has no DefaultCase: the case stays as it is.
    ComPtr<LMAttribute> attribute = FindObjectAttribute(diagram, u"DefaultCase", CComVariant(LONG{-1}));
    if (!attribute) return;
    bool present = false;
    const LONG defaultCase = GetAttributeInteger(attribute, &present);
    if (present) main_.m_currentCase = defaultCase;
}

DefaultCaseScope::~DefaultCaseScope() { main_.m_currentCase = previous_; }

HRESULT ReportFailure(Main& main, HRESULT hr)
{
    if (SUCCEEDED(hr)) return hr;
    ComPtr<IErrorInfo> info = lmdbpfdxml::ReportFailureToHost(main, hr);
    SetErrorInfo(0, info.Get());
    return hr;
}

} // namespace lmsheetconnectorqueries
