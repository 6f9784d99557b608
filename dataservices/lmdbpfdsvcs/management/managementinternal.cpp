// The entry frame and host lookups the management requests share.
#include "management/managementinternal.h"

#include "dataservicemap.h"
#include "main.h"
#include "reading/lmdbpfdxmlinternal.h"

namespace lmmanagement {

HRESULT ServeRequest(Main& main, const OLECHAR* traceName, const std::function<HRESULT(LMComException&)>& work)
{
    HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(traceName);
        try {
            scope.Assign(work(scope));
        }
        LM_CATCH_FRAME(scope)
    }();
    if (FAILED(hr)) {
        ComPtr<IErrorInfo> info = lmdbpfdxml::ReportFailureToHost(main, hr);
        SetErrorInfo(0, info.Get()); // the caller still receives the description
    }
    return hr;
}

ResponseWriter* RequestWriter(LMComException& scope, Main& main)
{
    if (!main.m_pWriter) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Cannot access the LMQResponse object to write to it");
    }
    return main.m_pWriter.Get();
}

ComPtr<LMClass> FindClass(LMComException& scope, Main& main, const OLECHAR* className)
{
    if (!main.m_pClassLibrary) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    }
    CComBSTR name(className);
    ComPtr<LMClass> cls;
    ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(name, &cls));
    return cls;
}

void DeleteUnfinished(std::initializer_list<LMObject*> objects) noexcept
{
    ComPtr<IErrorInfo> failure;
    GetErrorInfo(0, &failure);
    for (LMObject* object : objects)
        if (object) object->Delete();
    SetErrorInfo(0, failure.Get());
}

} // namespace lmmanagement
