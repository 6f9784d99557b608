// A tiny in-process server: one class, registered by its own registration script.
#include <dlfcn.h>

#include <string>

#include "com/cocreate.h"
#include "com/registrar.h"
#include "test_module.h"
#include "win/winutf.h"

namespace {

const TypeLibraryFacts kLibrary{u"LmTestModule", MakeGuid("5D1C2A10-7B3E-4C55-9A61-0E2F4B8C9D03"), 1, 0,
                                u"Test module library"};
const DispatchMember kGreeterMembers[] = {
    {u"Greet", 1, u"Says hello", DispatchCall<&ITestGreeter::Greet>},
};
const TypeFacts kGreeterFacts{&kLibrary, ITestGreeter::iid, TKIND_DISPATCH, u"ITestGreeter", u"Greeter", kGreeterMembers};

class Greeter : public ComObjectRoot<DispatchImpl<ITestGreeter, kGreeterFacts>> {
public:
    HRESULT Greet(BSTR name, BSTR* greeting) override
    {
        // COM callers may pass a null out pointer, so it is refused before any string is built.
        if (!greeting) return E_POINTER;
        CComBSTR text(u"Hello, ");
        // The text is built in an owning holder and handed over with Detach, so the caller
        // receives the string and must free it. For "Bob" the result is "Hello, Bob".
        text.Append(name);
        *greeting = text.Detach();
        return S_OK;
    }
};

// The entry stores the address of the class identifier beside the factory function, and
// DllGetClassObject searches this table by rclsid.
const ObjectMapEntry kObjectMap[] = {{&CLSID_TestGreeter, CreateClassFactory<Greeter>}};

// CLSID is marked NoRemove because other classes keep their keys there too. ForceRemove on the
// class's own key clears whatever an earlier registration left beneath it.
constexpr const char16_t* kScript = uR"(
HKCR
{
    LmTest.Greeter.1 = s 'Test Greeter'
    {
        CLSID = s '%CLSID%'
    }
    LmTest.Greeter = s 'Test Greeter'
    {
        CurVer = s 'LmTest.Greeter.1'
    }
    NoRemove CLSID
    {
        ForceRemove %CLSID% = s 'Test Greeter'
        {
            ProgID = s 'LmTest.Greeter.1'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

/// Runs the script with this module's own path and class identifier.
HRESULT RunScript(bool registering)
{
    // dladdr looks up the module that contains this very function, so the path registered is this
    // library's and not that of the process that loaded it.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&RunScript), &info) || !info.dli_fname) return E_FAIL;
    // The braced text form takes 38 characters, and the terminating null makes 39.
    OLECHAR clsid[39];
    StringFromGUID2(CLSID_TestGreeter, clsid, 39);
    CRegObject registrar;
    registrar.AddReplacement(u"MODULE", ToUtf16(info.dli_fname).c_str());
    registrar.AddReplacement(u"CLSID", clsid);
    return registering ? registrar.StringRegister(kScript) : registrar.StringUnregister(kScript);
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return GetClassObjectFromMap(std::begin(kObjectMap), std::end(kObjectMap), rclsid, riid, ppv);
}
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    // Live objects raise the lock count. S_FALSE tells the host to keep the library mapped, since
    // unloading it would leave those objects without their code.
    return ComModule::GetLockCount() == 0 ? S_OK : S_FALSE;
}
__attribute__((visibility("default"))) HRESULT DllRegisterServer() { return RunScript(true); }
__attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return RunScript(false); }
}
