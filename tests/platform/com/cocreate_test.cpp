/*
 * Follows a class id to a live object by two roads: a class factory registered within the process,
 * and a registry key naming a library to load. PingObject serves the first road and a separate
 * test module the second, where a ProgID is first turned into a class id. The fixture calls
 * RegistryUseFile(nullptr) before and after each of its tests, as they share the process's
 * registry. Module lock counts taken before and after show whether objects were released, and
 * failures are checked for both their code and a null result.
 */
#include "com/cocreate.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "com/registrar.h"
#include "test_module.h"
#include "win/winreg.h"

namespace {

struct IPing : ComInterface<IUnknown, MakeGuid("C3D4E5F6-0003-4000-8000-00000000A001")> {
    virtual LONG Ping() = 0;
};
constexpr CLSID CLSID_Ping = MakeGuid("C3D4E5F6-0003-4000-8000-00000000A002");

// Supplies only Ping; reference counting and interface queries come from the base. The tests look
// for 42 as proof that the call reached this object.
class PingObject : public ComObjectRoot<IPing> {
public:
    LONG Ping() override { return 42; }
};

class CoCreateTest : public ::testing::Test {
protected:
    void SetUp() override { RegistryUseFile(nullptr); }
    void TearDown() override { RegistryUseFile(nullptr); }

    /// Registers a class under HKCR\CLSID with the given module path.
    static void RegisterModulePath(REFCLSID clsid, const char16_t* path)
    {
        // A GUID in text is 32 hex digits, 4 hyphens and 2 braces, 38 characters, plus the
        // terminator.
        OLECHAR text[39];
        StringFromGUID2(clsid, text, 39);
        std::u16string key = u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
        RegKeyHolder h;
        // A failed assertion returns from this helper only; the calling test carries on.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, 0, nullptr, &h, nullptr), 0);
        // A null value name sets the key's default value. The size is in bytes and includes the
        // terminator: "libm.so.6" has 9 characters, so (9 + 1) * 2 = 20.
        std::u16string value(path);
        ASSERT_EQ(RegSetValueExW(h.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * 2)),
                  0);
    }
};

TEST_F(CoCreateTest, InProcessClassesAreFoundUntilRevoked)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CreateClassFactory<PingObject>(IID_PPV_ARGS(factory.ReleaseAndGetAddressOf())), S_OK);
    DWORD cookie = 0;
    // The cookie is the only handle for taking the registration back, so it has to be kept until
    // the revoke.
    ASSERT_EQ(CoRegisterClassObject(CLSID_Ping, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);

    ComPtr<IPing> ping;
    ASSERT_EQ(CoCreateInstance(CLSID_Ping, nullptr, CLSCTX_ALL, IID_PPV_ARGS(ping.ReleaseAndGetAddressOf())), S_OK);
    EXPECT_EQ(ping->Ping(), 42);
    ComPtr<IClassFactory> again;
    EXPECT_EQ(CoGetClassObject(CLSID_Ping, CLSCTX_ALL, nullptr, IID_PPV_ARGS(again.ReleaseAndGetAddressOf())), S_OK);
    // The lookup gives back the very factory registered, not a new one.
    EXPECT_TRUE(again == factory);
    ComPtr<IPing> aggregated;
    // A non-null outer object asks for aggregation, which this class refuses.
    EXPECT_EQ(CoCreateInstance(CLSID_Ping, ping, CLSCTX_ALL, IID_PPV_ARGS(aggregated.ReleaseAndGetAddressOf())),
              CLASS_E_NOAGGREGATION);
    EXPECT_TRUE(aggregated == nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_Ping, nullptr, CLSCTX_ALL, IPing::iid, nullptr), E_POINTER);

    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie works once; the second revoke no longer finds a registration.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    // The old object is released before the call, so the null found afterwards shows that the
    // failure left nothing in the pointer.
    EXPECT_EQ(CoCreateInstance(CLSID_Ping, nullptr, CLSCTX_ALL, IID_PPV_ARGS(ping.ReleaseAndGetAddressOf())),
              REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(ping == nullptr);
    EXPECT_EQ(CoRegisterClassObject(CLSID_Ping, nullptr, 0, 0, &cookie), E_INVALIDARG);
    EXPECT_EQ(CoRegisterClassObject(CLSID_Ping, factory, 0, 0, nullptr), E_INVALIDARG);
}

// A refused interface leaves no object behind: the module's count is back where it was.
TEST(CreateAndQuery, AnswersTheInterfaceOrFreesTheObject)
{
    LONG before = ComModule::GetLockCount();
    {
        // The inner scope releases the object before the count is compared again; while it lives,
        // it adds one.
        ComPtr<IPing> ping;
        ASSERT_EQ(CreateAndQuery<PingObject>(IID_PPV_ARGS(ping.ReleaseAndGetAddressOf())), S_OK);
        EXPECT_EQ(ping->Ping(), 42);
        EXPECT_EQ(ComModule::GetLockCount(), before + 1);
    }
    // Starts as a non-null address that is never used as an object, so that the failed call can be
    // seen to clear it.
    void* none = &before;
    EXPECT_EQ(CreateAndQuery<PingObject>(IClassFactory::iid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ComModule::GetLockCount(), before);
}

// The whole road: the module registers itself, and the class is created by its ProgID.
TEST_F(CoCreateTest, ModuleRegisteredByItsScriptIsLoadedAndCalled)
{
    // RTLD_LOCAL keeps the module's symbols out of the global scope, so its entry points are
    // fetched by name with dlsym.
    void* module = dlopen(COM_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(module, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<DllRegisterServerFn>(dlsym(module, "DllUnregisterServer"));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
    ASSERT_TRUE(registerServer && unregisterServer && canUnload);
    // Must come before the lookups below, which read the keys it writes.
    ASSERT_EQ(registerServer(), S_OK);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kTestGreeterProgID, &clsid), S_OK); // through CurVer
    EXPECT_EQ(clsid, CLSID_TestGreeter);
    ASSERT_EQ(CLSIDFromProgID(u"lmtest.greeter.1", &clsid), S_OK);

    // Taken before any greeter exists, so that the count can be seen to rise and to fall back.
    LONG before = ComModule::GetLockCount();
    {
        ComPtr<ITestGreeter> greeter;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(greeter.ReleaseAndGetAddressOf())),
                  S_OK);
        CComBSTR name(u"world"), greeting;
        ASSERT_EQ(greeter->Greet(name, &greeting), S_OK);
        EXPECT_EQ(greeting, u"Hello, world");

        // And late-bound, through its table.
        LPOLESTR names[] = {const_cast<LPOLESTR>(u"greet")};
        DISPID id = 0;
        ASSERT_EQ(greeter->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        CComVariant arg(u"you"), result;
        // One positional argument and no named ones.
        DISPPARAMS params{&arg, nullptr, 1, 0};
        ASSERT_EQ(greeter->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
        // The comparison works on a copy; the variant still owns its string and frees it.
        EXPECT_EQ(CComBSTR(result.bstrVal), u"Hello, you");
        // The greeter comes from the loaded module, yet it is counted in the same lock count this
        // program reads.
        EXPECT_GT(ComModule::GetLockCount(), before);
    }
    EXPECT_EQ(ComModule::GetLockCount(), before);

    ASSERT_EQ(unregisterServer(), S_OK);
    // With the registration removed, both the ProgID and the class id stop resolving, although the
    // library is still loaded.
    EXPECT_EQ(CLSIDFromProgID(kTestGreeterProgID, &clsid), CO_E_CLASSSTRING);
    ComPtr<ITestGreeter> gone;
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IID_PPV_ARGS(gone.ReleaseAndGetAddressOf())),
              REGDB_E_CLASSNOTREG);
    dlclose(module); // the class loader keeps its own handle
}

TEST_F(CoCreateTest, FailuresOfTheRegistryRoad)
{
    constexpr CLSID missingModule = MakeGuid("C3D4E5F6-0003-4000-8000-00000000A0F1");
    constexpr CLSID noEntryPoint = MakeGuid("C3D4E5F6-0003-4000-8000-00000000A0F2");
    RegisterModulePath(missingModule, u"/nonexistent/libnothing.so");
    // The maths library does load but has no class entry point, which sets this failure apart from
    // a missing file.
    RegisterModulePath(noEntryPoint, u"libm.so.6");
    struct {
        CLSID clsid;
        HRESULT hr;
    } cases[] = {{missingModule, CO_E_DLLNOTFOUND},
                 {noEntryPoint, CO_E_ERRORINDLL},
                 {MakeGuid("C3D4E5F6-0003-4000-8000-00000000A0F3"), REGDB_E_CLASSNOTREG}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.hr);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
                  c.hr);
        EXPECT_TRUE(object == nullptr);
    }
}

TEST_F(CoCreateTest, ProgIDLookups)
{
    // Starts as a valid id, so the failures below must be told by the return code and not by an
    // empty id.
    CLSID clsid = CLSID_Ping;
    EXPECT_EQ(CLSIDFromProgID(u"No.Such.Thing", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromProgID(u"x", nullptr), E_INVALIDARG);
    // A CLSID that is not a GUID, and a CurVer loop, fail without hanging.
    CRegObject reg;
    ASSERT_EQ(reg.StringRegister(uR"(HKCR {
        Bad.Text { CLSID = s 'not a guid' }
        Loop.A { CurVer = s 'Loop.B' }
        Loop.B { CurVer = s 'Loop.A' } })"),
              S_OK);
    EXPECT_EQ(CLSIDFromProgID(u"Bad.Text", &clsid), CO_E_CLASSSTRING);
    // Neither loop key has a CLSID, so following CurVer leads from Loop.A to Loop.B and back. The
    // lookup has to give up by itself, and it answers as it does for an unknown name.
    EXPECT_EQ(CLSIDFromProgID(u"Loop.A", &clsid), CO_E_CLASSSTRING);
}

} // namespace
