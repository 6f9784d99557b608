#pragma once
/// IClassFactory and the standard factory of a creatable class.

#include "com/objectbase.h"

struct IClassFactory : ComInterface<IUnknown, MakeGuid("00000001-0000-0000-C000-000000000046")> {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};

/// A new CComObject<T> asked for riid: CreateInstance's failure as it is, else QueryInterface's
/// answer. The object is held across the query, so a refused interface frees it.
template <class T>
HRESULT CreateAndQuery(REFIID riid, void** ppv)
{
    CComObject<T>* p = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    p->AddRef();
    hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
}

/// The standard factory: CComObject<T>::CreateInstance, then QueryInterface for riid.
/// No aggregation (CLASS_E_NOAGGREGATION).
template <class T>
class CComClassFactory : public ComObjectRoot<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override
    {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter) return CLASS_E_NOAGGREGATION;
        return CreateAndQuery<T>(riid, ppvObject);
    }
    HRESULT LockServer(BOOL fLock) override
    {
        if (fLock) ComModule::Lock(); else ComModule::Unlock();
        return S_OK;
    }
};

/// One entry of a module's object map: the class, its factory maker, its registration script.
struct ObjectMapEntry {
    const CLSID* clsid;
    HRESULT (*createFactory)(REFIID riid, void** ppv);
};

/// The factory maker for an object map entry.
template <class T>
HRESULT CreateClassFactory(REFIID riid, void** ppv)
{
    return CreateAndQuery<CComClassFactory<T>>(riid, ppv);
}

/// DllGetClassObject over an object map: the factory of the class, CLASS_E_CLASSNOTAVAILABLE otherwise.
HRESULT GetClassObjectFromMap(const ObjectMapEntry* begin, const ObjectMapEntry* end, REFCLSID rclsid, REFIID riid,
                              void** ppv);
