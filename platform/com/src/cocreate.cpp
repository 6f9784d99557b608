#include "com/cocreate.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win/winreg.h"
#include "win/winutf.h"

namespace {

struct ClassEntry {
    DWORD cookie;
    CLSID clsid;
    ComPtr<IUnknown> factory;
};

/// The classes registered in the process. Immortal: factories stay callable from other
/// libraries' static destructors, and are never released behind their module's back.
class ClassTable {
public:
    static ClassTable& Instance()
    {
        static auto* table = new ClassTable();
        return *table;
    }

    DWORD Add(REFCLSID clsid, IUnknown* factory)
    {
        std::lock_guard lock(mutex_);
        DWORD cookie = nextCookie_++;
        entries_.push_back({cookie, clsid, ComPtr<IUnknown>(factory)});
        return cookie;
    }
    /// The entry's factory, handed to the caller so its release happens outside the lock.
    bool Remove(DWORD cookie, ComPtr<IUnknown>& factory)
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->cookie == cookie) {
                factory = std::move(it->factory);
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }
    /// The latest registration of the class wins.
    ComPtr<IUnknown> Find(REFCLSID clsid)
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
            if (it->clsid == clsid) return it->factory;
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::vector<ClassEntry> entries_;
    DWORD nextCookie_ = 1;
};

/// Loads a module once per path and keeps it for the process's life; answers its
/// DllGetClassObject, or the HRESULT that says why there is none.
HRESULT ModuleEntryPoint(const std::string& path, DllGetClassObjectFn& entry)
{
    static auto* mutex = new std::mutex();
    static auto* modules = new std::map<std::string, void*>();
    void* handle = nullptr;
    {
        std::lock_guard lock(*mutex);
        auto it = modules->find(path);
        if (it != modules->end()) {
            handle = it->second;
        } else {
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) return CO_E_DLLNOTFOUND;
            modules->emplace(path, handle);
        }
    }
    entry = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    return entry ? S_OK : CO_E_ERRORINDLL;
}

HRESULT ClassObjectFromRegistry(REFCLSID rclsid, REFIID riid, void** ppv)
{
    OLECHAR clsidText[39];
    StringFromGUID2(rclsid, clsidText, 39);
    std::u16string keyPath = u"CLSID\\" + std::u16string(clsidText) + u"\\InprocServer32";
    std::u16string modulePath;
    if (RegReadString(HKEY_CLASSES_ROOT, keyPath.c_str(), nullptr, modulePath) != ERROR_SUCCESS ||
        modulePath.empty())
        return REGDB_E_CLASSNOTREG;
    std::string path;
    if (!Utf16ToUtf8(modulePath, path)) return CO_E_DLLNOTFOUND;
    DllGetClassObjectFn entry = nullptr;
    HRESULT hr = ModuleEntryPoint(path, entry);
    return SUCCEEDED(hr) ? entry(rclsid, riid, ppv) : hr;
}

} // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD, void*, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (ComPtr<IUnknown> factory = ClassTable::Instance().Find(rclsid)) return factory->QueryInterface(riid, ppv);
    return ClassObjectFromRegistry(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IClassFactory::iid,
                                  reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, riid, ppv);
}

HRESULT CLSIDFromProgID(LPCOLESTR progid, CLSID* clsid)
{
    if (!progid || !clsid) return E_INVALIDARG;
    std::u16string name(progid);
    // A version-independent ProgID names its current version in CurVer; a few steps at most,
    // so a registry that loops cannot hang the caller.
    for (int step = 0; step < 4 && !name.empty(); ++step) {
        std::u16string text;
        if (RegReadString(HKEY_CLASSES_ROOT, (name + u"\\CLSID").c_str(), nullptr, text) == ERROR_SUCCESS)
            return CLSIDFromString(text.c_str(), clsid) == S_OK ? S_OK : CO_E_CLASSSTRING;
        if (RegReadString(HKEY_CLASSES_ROOT, (name + u"\\CurVer").c_str(), nullptr, text) != ERROR_SUCCESS) break;
        name = text;
    }
    return CO_E_CLASSSTRING;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie)
{
    if (!factory || !cookie) return E_INVALIDARG;
    *cookie = ClassTable::Instance().Add(rclsid, factory);
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    ComPtr<IUnknown> factory;
    return ClassTable::Instance().Remove(cookie, factory) ? S_OK : E_INVALIDARG;
}

HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}
