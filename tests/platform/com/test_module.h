#pragma once
// The interface and identities of com_test_module, the in-process server the end-to-end test loads.

#include "com/dispatch.h"

struct ITestGreeter : ComInterface<IDispatch, MakeGuid("5D1C2A10-7B3E-4C55-9A61-0E2F4B8C9D01")> {
    virtual HRESULT Greet(BSTR name, BSTR* greeting) = 0;
};

inline constexpr CLSID CLSID_TestGreeter = MakeGuid("5D1C2A10-7B3E-4C55-9A61-0E2F4B8C9D02");
inline constexpr const char16_t* kTestGreeterProgID = u"LmTest.Greeter";
