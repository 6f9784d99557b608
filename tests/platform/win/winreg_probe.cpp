// A separate program for winreg_test: its registry comes from LMQ_REGISTRY at first use.
// It reads HKEY_CURRENT_USER\Probe "In" and writes "Out" = In + "!"; exit status 0 on success.
#include "win/winreg.h"

int main()
{
    std::u16string text;
    if (RegReadString(HKEY_CURRENT_USER, u"Probe", u"In", text) != static_cast<LONG>(ERROR_SUCCESS)) return 2;
    text += u"!";
    RegKeyHolder key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Probe", 0, KEY_ALL_ACCESS, &key) != static_cast<LONG>(ERROR_SUCCESS)) return 3;
    auto size = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    return RegSetValueExW(key.Get(), u"Out", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size) == 0 ? 0 : 4;
}
