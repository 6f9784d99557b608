#include "com/errorinfo.h"

#include <new>

#include "com/bstr.h"
#include "com/objectbase.h"

namespace {

/// Copies a text into a holder; a null text leaves it null.
HRESULT CopyText(LPCOLESTR text, CComBSTR& into)
{
    BSTR copy = text ? SysAllocString(text) : nullptr;
    if (text && !copy) return E_OUTOFMEMORY;
    into.Attach(copy);
    return S_OK;
}

/// The error object. It belongs to the platform, not to a module: it does not count in
/// ComModule's lock count (an error object may wait in a thread's slot for any length of time).
class ErrorObject final : public ComObjectRoot<ICreateErrorInfo, IErrorInfo> {
public:
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override
    {
        ULONG n = InternalRelease();
        if (n == 0) delete this;
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return InternalQueryInterface(riid, ppv); }

    HRESULT SetGUID(REFGUID rguid) override
    {
        guid_ = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) override { return CopyText(text, source_); }
    HRESULT SetDescription(LPOLESTR text) override { return CopyText(text, description_); }
    HRESULT SetHelpFile(LPOLESTR text) override { return CopyText(text, helpFile_); }
    HRESULT SetHelpContext(DWORD context) override
    {
        helpContext_ = context;
        return S_OK;
    }

    HRESULT GetGUID(GUID* out) override
    {
        if (!out) return E_INVALIDARG;
        *out = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return source_.CopyTo(out); }
    HRESULT GetDescription(BSTR* out) override { return description_.CopyTo(out); }
    HRESULT GetHelpFile(BSTR* out) override { return helpFile_.CopyTo(out); }
    HRESULT GetHelpContext(DWORD* out) override
    {
        if (!out) return E_INVALIDARG;
        *out = helpContext_;
        return S_OK;
    }

private:
    GUID guid_{};
    CComBSTR source_;
    CComBSTR description_;
    CComBSTR helpFile_;
    DWORD helpContext_ = 0;
};

/// The thread's current error object.
ComPtr<IErrorInfo>& ThreadSlot()
{
    thread_local ComPtr<IErrorInfo> slot;
    return slot;
}

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo)
{
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    auto* object = new (std::nothrow) ErrorObject();
    if (!object) return E_OUTOFMEMORY;
    ComPtr<ICreateErrorInfo> held(object);
    *pperrinfo = held.Detach();
    return S_OK;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo)
{
    if (dwReserved != 0) return E_INVALIDARG;
    ThreadSlot() = perrinfo;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo)
{
    if (dwReserved != 0) return E_INVALIDARG;
    if (!pperrinfo) return E_POINTER;
    *pperrinfo = ThreadSlot().Detach();
    return *pperrinfo ? S_OK : S_FALSE;
}
