#pragma once
/// The registry: a tree of keys and values held in memory, one per process. When the
/// environment variable LMQ_REGISTRY names a file, the tree is loaded from it at first use
/// and every change is saved back to it (a text file of our own, see README-registry.md).
/// Key names are compared without regard to case (ASCII); a key's default value has the empty
/// name (or a null one). Subkey paths use '\\' between names. Handles are checked: a closed,
/// forged or stale handle gives ERROR_INVALID_HANDLE, a handle to a key deleted meanwhile
/// gives ERROR_BADKEY.

#include <string>
#include "win/winerror.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results are Win32 error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a missing key or
// value, ERROR_INVALID_HANDLE, ERROR_MORE_DATA when the caller's buffer is too small,
// ERROR_NO_MORE_ITEMS at the end of an enumeration, ERROR_INVALID_PARAMETER, ERROR_ACCESS_DENIED
// when a change cannot be saved to the file (the change stays in memory).
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR cls, DWORD options, REGSAM sam,
                     const void* security, PHKEY result, DWORD* disposition);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
LONG RegCloseKey(HKEY key);
/// data and size are in bytes; REG_SZ data is OLECHAR text with its terminator.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
/// With data null, *size receives the size needed.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
/// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
/// Deletes a key with everything below it (subKey null: everything below key).
LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);
/// *nameLen is in units, in and out (without the terminator on the way out).
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLen, DWORD* reserved, LPWSTR cls,
                   DWORD* clsLen, FILETIME* lastWrite);
/// *nameLen and *dataLen as RegEnumKeyExW (name in units, data in bytes); values in name order.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLen, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataLen);

/// A REG_SZ (or REG_EXPAND_SZ) value read into text: ERROR_FILE_NOT_FOUND when the key or the
/// value is missing, ERROR_INVALID_PARAMETER when the value is of another type.
LONG RegReadString(HKEY key, LPCWSTR subKey, LPCWSTR name, std::u16string& text);

/// Makes path the registry's file from now on, as LMQ_REGISTRY does at start: the tree in memory
/// and every open handle are dropped, the file is loaded (a missing file is an empty registry).
/// A null path leaves the registry in memory only, empty. ERROR_BADKEY when the file cannot be
/// read as a registry file: the registry is then empty, and the file is left alone (never saved to).
LONG RegistryUseFile(const char* path);

/// Holds the registry's saves to its file while it lives: the changes made meanwhile are written
/// once, as the last hold ends (a registration's many steps, one write), and not at all when they
/// leave the tree as the file holds it. Release tells whether that save succeeded
/// (ERROR_ACCESS_DENIED when the file cannot be written); a holder not released saves as it ends.
class RegistrySaveHold {
public:
    RegistrySaveHold();
    RegistrySaveHold(const RegistrySaveHold&) = delete;
    RegistrySaveHold& operator=(const RegistrySaveHold&) = delete;
    ~RegistrySaveHold() { Release(); }
    LONG Release();

private:
    bool released_ = false;
};

/// Owns one opened key and closes it.
class RegKeyHolder {
public:
    RegKeyHolder() noexcept = default;
    explicit RegKeyHolder(HKEY key) noexcept : key_(key) {}
    RegKeyHolder(const RegKeyHolder&) = delete;
    RegKeyHolder& operator=(const RegKeyHolder&) = delete;
    ~RegKeyHolder() { Close(); }

    HKEY Get() const noexcept { return key_; }
    /// The slot for an out-parameter; what was held is closed first.
    HKEY* operator&() noexcept { Close(); return &key_; }
    void Close() noexcept
    {
        if (key_) RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
};
