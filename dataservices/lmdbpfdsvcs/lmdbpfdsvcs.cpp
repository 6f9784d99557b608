// The module: its type library's facts, its object map, its registration script and the four
// exports by which the platform registers it and creates Main.
#include <dlfcn.h>

#include "com/cocreate.h"
#include "com/registrar.h"
#include "main.h"
#include "win/winutf.h"

// Describes this module to COM clients and connects them to its implementation. The TypeFacts
// records give each interface's identity and the table that maps a name or DISPID to an invoker;
// most invokers are generated by DispatchCall, while DiagramObjects has one written by hand.
// Activation takes a separate path: DllGetClassObject searches the object map, which offers a
// factory for Main alone, so the diagram and document set services are described here but cannot
// be created by CLSID through this module. Registration and unregistration run one shared script
// with one set of replacements, so both address the same keys.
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

// kMainMembers belongs to this interface, not to the coclass.
const TypeFacts kILMDBPFDSvcsMainFacts{&kLMDBPFDSvcsLibrary,       ILMDBPFDSvcsMain::iid,
                                       TKIND_DISPATCH,             u"ILMDBPFDSvcsMain",
                                       u"ILMDBPFDSvcsMain Interface", kMainMembers};
// The member list is empty because a coclass has no methods of its own; the callable members are
// listed with the interface.
const TypeFacts kMainClassFacts{&kLMDBPFDSvcsLibrary, CLSID_Main, TKIND_COCLASS, u"Main", u"LMDBPFDServices Main Class",
                                {}};

namespace {

/// DiagramObjects answers an array, which the table's generic invoker does not carry: the array
/// becomes the result as VT_ARRAY | VT_VARIANT.
HRESULT InvokeDiagramObjects(void* instance, WORD, DISPPARAMS* params, VARIANT* result, UINT*)
{
    // The instance arrives as an untyped pointer and is cast straight to ILMDiagramServices below,
    // so it must have been that interface's pointer when it was turned into void*; a pointer to
    // another base of the object would call through the wrong vtable.
    if (!instance || !params) return E_INVALIDARG;
    // The array is the return value and not an argument, so a caller passes nothing: cArgs of 1 is
    // refused here before the diagram is asked for its objects.
    if (params->cArgs > 0) return DISP_E_BADPARAMCOUNT;
    SAFEARRAY* objects = nullptr;
    HRESULT hr = static_cast<ILMDiagramServices*>(instance)->DiagramObjects(&objects);
    if (SUCCEEDED(hr) && result) {
        // Releases what the caller's variant held before it is overwritten. The array is then
        // handed over without a copy, so the caller's own VariantClear later frees it together
        // with the object references in it.
        VariantClear(result);
        result->vt = VT_ARRAY | VT_VARIANT;
        result->parray = objects;
    } else if (objects) {
        // Reached when the caller wants no result, or when the call failed after setting the
        // array. Nobody else owns the array then, and destroying it also clears its VARIANT
        // elements, which releases the objects they hold.
        SafeArrayDestroy(objects);
    }
    return hr;
}

// A caller may keep a DISPID and invoke by number, so an existing number must stay with its
// member; a new member needs an unused one.
const DispatchMember kDiagramServicesMembers[] = {
    {u"SubmitDiagram", 0x60020000, u"Submit the diagram", DispatchCall<&ILMDiagramServices::SubmitDiagram>},
    {u"CheckDiagram", 0x60020001, u"Check the submitted diagram", DispatchCall<&ILMDiagramServices::CheckDiagram>},
    {u"IssueDiagram", 0x60020002, u"Issue the checked diagram", DispatchCall<&ILMDiagramServices::IssueDiagram>},
    {u"RenameDiagram", 0x60020003, u"Rename the diagram", DispatchCall<&ILMDiagramServices::RenameDiagram>},
    {u"DeleteDiagram", 0x60020004, u"Delete the diagram or withdraw one of its states",
     DispatchCall<&ILMDiagramServices::DeleteDiagram>},
    {u"CreateLabelSymbol", 0x60020005, u"Create a LabelSymbol on a diagram",
     DispatchCall<&ILMDiagramServices::CreateLabelSymbol>},
    {u"DiagramObjects", 0x60020006, u"Return the objects drawn on the diagram", InvokeDiagramObjects},
    {u"GetRealFieldsWithUOM", 0x60020007, u"Return an XML containing all Real fields with UOM",
     DispatchCall<&ILMDiagramServices::GetRealFieldsWithUOM>},
};

// These numbers repeat those of the diagram interface without conflict, since a DISPID has meaning
// only within its own interface.
const DispatchMember kDocumentSetServicesMembers[] = {
    {u"RenameDocumentSet", 0x60020000, u"Rename the diagram set",
     DispatchCall<&ILMDocumentSetServices::RenameDocumentSet>},
    {u"DeleteDocumentSet", 0x60020001, u"Delete the diagram set and its diagrams",
     DispatchCall<&ILMDocumentSetServices::DeleteDocumentSet>},
};

} // namespace

// A namespace-scope const has internal linkage by default; the extern declarations in the header
// are what make these records visible to other sources.
const TypeFacts kILMDiagramServicesFacts{&kLMDBPFDSvcsLibrary,   ILMDiagramServices::iid,
                                         TKIND_DISPATCH,         u"ILMDiagramServices",
                                         u"ILMDiagramServices Interface", kDiagramServicesMembers};
const TypeFacts kDiagramServicesClassFacts{&kLMDBPFDSvcsLibrary, CLSID_DiagramServices, TKIND_COCLASS,
                                           u"DiagramServices", u"DiagramServices Class", {}};
const TypeFacts kILMDocumentSetServicesFacts{&kLMDBPFDSvcsLibrary,      ILMDocumentSetServices::iid,
                                            TKIND_DISPATCH,            u"ILMDocumentSetServices",
                                            u"ILMDocumentSetServices Interface", kDocumentSetServicesMembers};
const TypeFacts kDocumentSetServicesClassFacts{&kLMDBPFDSvcsLibrary, CLSID_DocumentSetServices, TKIND_COCLASS,
                                               u"DocumentSetServices", u"DocumentSetServices Class", {}};

namespace {

// A class listed here can be created by any client that knows its CLSID.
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

// Separate from the type library's version 38.0: this number becomes the ProgID suffix, so 380
// gives LMDBPFDSvcs.Main.380. Changing one does not change the other.
constexpr ULONG kRegistryMajorVersion = 380;
constexpr ULONG kRegistryMinorVersion = 0;

/// Runs the script with the replacement map: the versions, the identifiers and this module's
/// own path (whatever name it was loaded under).
HRESULT RunRegistrationScript(bool registering)
{
    Dl_info info{};
    // Looks up the loaded module that contains this very function, so the address must be of
    // something defined in this module; a function from another library would register that
    // library's path as the server.
    if (!dladdr(reinterpret_cast<void*>(&RunRegistrationScript), &info) || !info.dli_fname) return E_FAIL;
    OLECHAR libid[39];
    OLECHAR clsid[39];
    // A GUID in text form is 38 characters: 32 hex digits, 4 hyphens and 2 braces. With the
    // terminator that makes 39, and a smaller buffer makes StringFromGUID2 return 0.
    if (!StringFromGUID2(LIBID_LMDBPFDSvcs, libid, 39) || !StringFromGUID2(CLSID_Main, clsid, 39)) return E_FAIL;
    CRegObject registrar;
    // The replacements must be in place before the script runs, and unregistering needs them as
    // well, because the names of the keys to remove contain MajorVersion and CLSID_Main.
    registrar.AddReplacement(u"ThreadingModel", u"Apartment");
    registrar.AddReplacement(u"MajorVersion", ToUtf16(std::to_string(kRegistryMajorVersion)).c_str());
    registrar.AddReplacement(u"MinorVersion", ToUtf16(std::to_string(kRegistryMinorVersion)).c_str());
    registrar.AddReplacement(u"LIBID", libid);
    registrar.AddReplacement(u"CLSID_Main", clsid);
    registrar.AddReplacement(u"MODULE", ToUtf16(info.dli_fname).c_str());
    // When unregistering, NoRemove keeps the CLSID key, which all registered classes share, while
    // the class's own key below it is removed. When registering, ForceRemove clears that key
    // first, so no values of an earlier registration remain.
    return registering ? registrar.StringRegister(kMainRegistrationScript)
                       : registrar.StringUnregister(kMainRegistrationScript);
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    // The end pointer lies one past the last entry, so a new row in the map is found without a
    // change here.
    return GetClassObjectFromMap(std::begin(kObjectMap), std::end(kObjectMap), rclsid, riid, ppv);
}
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    // S_FALSE keeps the library loaded while the lock count is above zero; unloading it then would
    // leave clients with pointers into unmapped code.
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
