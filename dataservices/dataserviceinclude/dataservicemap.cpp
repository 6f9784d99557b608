#include "dataservicemap.h"

#include "win/winbase.h"
#include "win/wintext.h"

bool DataServiceNameMatches(const OLECHAR* entryName, const OLECHAR* requestName) noexcept
{
    return _wcsicmp(entryName ? entryName : u"", requestName ? requestName : u"") == 0;
}

void PauseBeforeDataServiceRetry() noexcept
{
    Sleep(1);
}

// Both failures start a description of their own: whatever error object the thread still
// holds belongs to an earlier call.
void ThrowDataServiceMapNotInitialised()
{
    SetErrorInfo(0, nullptr);
    LMComException e;
    e.Throw(LM_LOCATION, E_FAIL, u"Data service map not initialised");
}

void ThrowDataServiceRequestNotFound(const OLECHAR* requestName)
{
    SetErrorInfo(0, nullptr);
    LMComException e;
    // Named, so that a misspelt request is seen at once among a session's requests.
    e.Throw(LM_LOCATION, E_FAIL, u"Data service request handler not found: %ls", requestName ? requestName : u"");
}

void ThrowIfFailed(LMComException& scope, HRESULT hr)
{
    if (SUCCEEDED(hr)) return;
    scope.Assign(hr);
    scope.Throw(static_cast<const OLECHAR*>(nullptr));
}
