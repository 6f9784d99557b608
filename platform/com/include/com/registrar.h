#pragma once
/// The registrar: runs a registration script with a replacement map against the registry.
///
/// Script syntax (as the module's script is written):
///   HKCR
///   {
///       NoRemove CLSID
///       {
///           ForceRemove %CLSID_Main% = s 'Description'
///           {
///               ProgID = s 'X.Y.1'
///               InprocServer32 = s '%MODULE%'
///               {
///                   val ThreadingModel = s '%ThreadingModel%'
///               }
///           }
///       }
///   }
/// Root keys HKCR, HKCU, HKLM (and their long names). A key is `[NoRemove|ForceRemove|Delete]
/// name [= s 'default value'] [{ subkeys and values }]`; a value is `val name = s 'text'`,
/// `val name = d 'number'` (decimal or 0x hex) or `val name = b 'hex bytes'`. %NAME% is replaced
/// from the map ("%%" is a percent sign); a quote inside a quoted text is doubled. Register
/// creates what is missing and sets the values (a ForceRemove key is first deleted whole, a
/// Delete key is only deleted); Unregister deletes the keys the script names, except NoRemove
/// keys, keeps keys that still have subkeys unless ForceRemove, and deletes ForceRemove keys
/// with all they hold. See platform/com/README.md.

#include <string>
#include <utility>
#include <vector>
#include "com/hresult.h"

class CRegObject {
public:
    /// Adds (or replaces) one entry of the replacement map.
    HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item);
    HRESULT ClearReplacements();
    /// DISP_E_EXCEPTION for a malformed script (nothing is written), E_INVALIDARG for an unknown
    /// replacement name; otherwise the registry's result.
    HRESULT StringRegister(LPCOLESTR script);
    HRESULT StringUnregister(LPCOLESTR script);

private:
    std::vector<std::pair<std::u16string, std::u16string>> replacements_;
};
