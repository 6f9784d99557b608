#pragma once
/// Object creation: CoCreateInstance and CLSIDFromProgID look the class up in the registry
/// (HKEY_CLASSES_ROOT), load the in-process server module that InprocServer32 names (once per
/// process) and ask its DllGetClassObject. Classes registered in-process with
/// CoRegisterClassObject (the XML classes) are found first.

#include "com/classfactory.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

/// The signature of a module's DllGetClassObject export.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

/// Results: REGDB_E_CLASSNOTREG for a class neither registered in-process nor in the registry;
/// CO_E_DLLNOTFOUND when its module cannot be loaded; CO_E_ERRORINDLL when the module has no
/// DllGetClassObject; CLASS_E_NOAGGREGATION for an outer object; E_POINTER for a null out-parameter;
/// otherwise the factory's result. Modules stay loaded for the process's life.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* reserved, REFIID riid, void** ppv);
/// The class named by HKEY_CLASSES_ROOT\<progid>\CLSID, following CurVer when the ProgID has no
/// CLSID of its own; CO_E_CLASSSTRING for an unknown ProgID, E_INVALIDARG for null arguments.
HRESULT CLSIDFromProgID(LPCOLESTR progid, CLSID* clsid);
/// Registers a class factory in the process (held until revoked; the latest registration of a
/// class wins); the cookie names it. E_INVALIDARG for a null factory or cookie, or an unknown cookie.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* factory, DWORD dwClsContext, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
/// Nothing to set up on this platform: apartments are one thread per Main.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
