#pragma once
/// IClassFactory and the standard factory of a creatable class.

#include "com/objectbase.h"

struct IClassFactory : ComInterface<IUnknown, MakeGuid("00000001-0000-0000-C000-000000000046")> {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};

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
        CComObject<T>* p = nullptr;
        HRESULT hr = CComObject<T>::CreateInstance(&p);
        if (FAILED(hr)) return hr;
        p->AddRef();
        hr = p->QueryInterface(riid, ppvObject);
        p->Release();
        return hr;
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
    CComObject<CComClassFactory<T>>* f = nullptr;
    HRESULT hr = CComObject<CComClassFactory<T>>::CreateInstance(&f);
    if (FAILED(hr)) return hr;
    f->AddRef();
    hr = f->QueryInterface(riid, ppv);
    f->Release();
    return hr;
}

/// DllGetClassObject over an object map: the factory of the class, CLASS_E_CLASSNOTAVAILABLE otherwise.
HRESULT GetClassObjectFromMap(const ObjectMapEntry* begin, const ObjectMapEntry* end, REFCLSID rclsid, REFIID riid,
                              void** ppv);
