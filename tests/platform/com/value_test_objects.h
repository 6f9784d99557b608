#pragma once
/// Test objects for the value tests: an object that counts its references, so a test can check
/// that every AddRef made by a copy is matched by a Release.

#include "com/dispatch.h"

/// Lives on the test's stack and starts with the test's own reference (refs == 1).
/// Answers IUnknown, and IDispatch unless made as a plain unknown.
class CountingObject final : public IDispatch {
public:
    explicit CountingObject(bool dispatch = true) : dispatch_(dispatch) {}

    ULONG refs = 1;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IUnknown::iid || (dispatch_ && riid == IDispatch::iid)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    IUnknown* Unknown() { return static_cast<IDispatch*>(this); }

private:
    bool dispatch_;
};
