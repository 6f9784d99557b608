// The module: its type library's facts, its object map, its registration script and the four
// exports by which the platform registers it and creates Main.
#include <dlfcn.h>

#include "com/cocreate.h"
#include "com/registrar.h"
#include "main.h"
#include "win/winutf.h"

const TypeLibraryFacts kLMDBPFDSvcsLibrary{u"LMDBPFDSvcs", LIBID_LMDBPFDSvcs, kLMDBPFDSvcsMajorVersion,
                                           kLMDBPFDSvcsMinorVersion, u"LMDBPFDSvcs Version 38.0"};

namespace {

// DISPID 0x60020109 is not used.
const DispatchMember kMainMembers[] = {
    {u"UpdateDiagramsWithNewObject", 0x60020101,
     u"Call to notify diagrams that a new object has been created on them.",
     DispatchCall<&ILMDBPFDSvcsMain::UpdateDiagramsWithNewObject>},
    {u"CreateDocumentSet", 0x60020102, u"Create a document set", DispatchCall<&ILMDBPFDSvcsMain::CreateDocumentSet>},
    {u"CreateDiagram", 0x60020103, u"Create a diagram", DispatchCall<&ILMDBPFDSvcsMain::CreateDiagram>},
    {u"UpdateDiagramsWithObject", 0x60020104, u"Call to notify diagrams that an object has been modified on them.",
     DispatchCall<&ILMDBPFDSvcsMain::UpdateDiagramsWithObject>},
    {u"TransferDataOnTemplate", 0x60020105, u"Transfer data on Expansion Template",
     DispatchCall<&ILMDBPFDSvcsMain::TransferDataOnTemplate>},
    {u"ListDrawingTemplates", 0x60020106, u"Return the list of DrawingTemplate",
     DispatchCall<&ILMDBPFDSvcsMain::ListDrawingTemplates>},
    {u"PackageImport", 0x60020107, u"Start Package Import", DispatchCall<&ILMDBPFDSvcsMain::PackageImport>},
    {u"LinkFlowsheets", 0x60020108, u"Link Flowsheet", DispatchCall<&ILMDBPFDSvcsMain::LinkFlowsheets>},
    {u"ChangeDiagramDimensionSet", 0x6002010A, u"Change diagrams dimension set",
     DispatchCall<&ILMDBPFDSvcsMain::ChangeDiagramDimensionSet>},
};

} // namespace

const TypeFacts kILMDBPFDSvcsMainFacts{&kLMDBPFDSvcsLibrary,       ILMDBPFDSvcsMain::iid,
                                       TKIND_DISPATCH,             u"ILMDBPFDSvcsMain",
                                       u"ILMDBPFDSvcsMain Interface", kMainMembers};
const TypeFacts kMainClassFacts{&kLMDBPFDSvcsLibrary, CLSID_Main, TKIND_COCLASS, u"Main", u"LMDBPFDServices Main Class",
                                {}};

namespace {

const ObjectMapEntry kObjectMap[] = {{&CLSID_Main, CreateClassFactory<Main>}};

/// The registration script of Main; the registrar fills in the replacement map.
constexpr const OLECHAR* kMainRegistrationScript = uR"(
HKCR
{
    LMDBPFDSvcs.Main.%MajorVersion% = s 'LMDBPFDServices Main Class'
    {
        CLSID = s '%CLSID_Main%'
    }
    LMDBPFDSvcs.Main = s 'LMDBPFDServices Main Class'
    {
        CLSID = s '%CLSID_Main%'
        CurVer = s 'LMDBPFDSvcs.Main.%MajorVersion%'
    }
    NoRemove CLSID
    {
        ForceRemove %CLSID_Main% = s 'LMDBPFDSvcs Main Class'
        {
            ProgID = s 'LMDBPFDSvcs.Main.%MajorVersion%'
            VersionIndependentProgID = s 'LMDBPFDSvcs.Main'
            Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s '%ThreadingModel%'
            }
            TypeLib = s '%LIBID%'
        }
    }
}
)";

constexpr ULONG kRegistryMajorVersion = 380;
constexpr ULONG kRegistryMinorVersion = 0;

/// Runs the script with the replacement map: the versions, the identifiers and this module's
/// own path (whatever name it was loaded under).
HRESULT RunRegistrationScript(bool registering)
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&RunRegistrationScript), &info) || !info.dli_fname) return E_FAIL;
    OLECHAR libid[39];
    OLECHAR clsid[39];
    if (!StringFromGUID2(LIBID_LMDBPFDSvcs, libid, 39) || !StringFromGUID2(CLSID_Main, clsid, 39)) return E_FAIL;
    CRegObject registrar;
    registrar.AddReplacement(u"ThreadingModel", u"Apartment");
    registrar.AddReplacement(u"MajorVersion", ToUtf16(std::to_string(kRegistryMajorVersion)).c_str());
    registrar.AddReplacement(u"MinorVersion", ToUtf16(std::to_string(kRegistryMinorVersion)).c_str());
    registrar.AddReplacement(u"LIBID", libid);
    registrar.AddReplacement(u"CLSID_Main", clsid);
    registrar.AddReplacement(u"MODULE", ToUtf16(info.dli_fname).c_str());
    return registering ? registrar.StringRegister(kMainRegistrationScript)
                       : registrar.StringUnregister(kMainRegistrationScript);
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return GetClassObjectFromMap(std::begin(kObjectMap), std::end(kObjectMap), rclsid, riid, ppv);
}
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return ComModule::GetLockCount() == 0 ? S_OK : S_FALSE;
}
__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return RunRegistrationScript(true);
}
__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return RunRegistrationScript(false);
}
}
