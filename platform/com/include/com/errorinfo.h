#pragma once
/// Error objects: one slot per thread holds the current error object. GetErrorInfo hands the
/// object over and clears the slot. Error objects are reference-counted and compared by identity.

#include "com/comptr.h"

struct IErrorInfo : ComInterface<IUnknown, MakeGuid("1CF2B120-547D-101B-8E65-08002B2BD119")> {
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

struct ICreateErrorInfo : ComInterface<IUnknown, MakeGuid("22F03340-547D-101B-8E65-08002B2BD119")> {
    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;
};

struct ISupportErrorInfo : ComInterface<IUnknown, MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BD119")> {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

/// ISupportErrorInfo answering S_OK for the listed interfaces and S_FALSE for any other.
/// List it in the object base in place of ISupportErrorInfo:
/// `class Foo : public ComObjectRoot<DispatchImpl<IFoo, kFooFacts>, SupportErrorInfoImpl<IFoo>>`.
template <class... Interfaces>
class SupportErrorInfoImpl : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return ((riid == Interfaces::iid) || ...) ? S_OK : S_FALSE;
    }
};

/// A new, empty error object; query it for IErrorInfo when filled. Error objects belong to the
/// platform: they do not count in ComModule's lock count.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
/// Makes perrinfo (or nothing, for null) the thread's error object; dwReserved must be 0.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
/// Takes the thread's error object and clears the slot: S_OK with the object, S_FALSE and
/// null when there is none. E_INVALIDARG when dwReserved is not 0, E_POINTER for a null out.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
