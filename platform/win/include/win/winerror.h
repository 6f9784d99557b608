/*
 * Gives the result codes their numeric values and the conversions between them, all at compile
 * time. A result is one signed 32-bit number whose top bit marks failure, so the two tests look
 * only at the sign. Win32 errors are plain positive numbers and must be converted before they are
 * returned or tested as results, since otherwise they would pass as success.
 */
#pragma once
/// HRESULT, the Windows result codes and the Win32 error codes the service and the platform rely on.

#include "win/wintypes.h"

// Holds for every non-negative value, S_FALSE included, so a caller that must tell S_FALSE from
// S_OK compares the value itself.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT MAKE_HRESULT(uint32_t sev, uint32_t fac, uint32_t code)
{
    // Only the code is masked to 16 bits; sev must be 0 or 1 and fac must leave the top bit alone,
    // or they spill into other fields.
    return static_cast<HRESULT>((sev << 31) | (fac << 16) | (code & 0xFFFFu));
}
constexpr HRESULT HRESULT_FROM_WIN32(DWORD x)
{
    // Zero stays S_OK rather than becoming a failure. Otherwise the low 16 bits go under facility
    // 7: 2 gives 0x80070002.
    return x == 0 ? 0 : static_cast<HRESULT>((x & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}
constexpr HRESULT HR(uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HR(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = HR(0x80004002);
inline constexpr HRESULT E_POINTER = HR(0x80004003);
inline constexpr HRESULT E_ABORT = HR(0x80004004);
inline constexpr HRESULT E_FAIL = HR(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = HR(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = HR(0x80070005);
inline constexpr HRESULT E_HANDLE = HR(0x80070006);
// Ends in 14 (0x0E), so it differs from a converted ERROR_NOT_ENOUGH_MEMORY, 0x80070008.
inline constexpr HRESULT E_OUTOFMEMORY = HR(0x8007000E);
// Equals a converted ERROR_INVALID_PARAMETER, as 87 is 0x57.
inline constexpr HRESULT E_INVALIDARG = HR(0x80070057);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HR(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HR(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = HR(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HR(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HR(0x80020006);
inline constexpr HRESULT DISP_E_BADVARTYPE = HR(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = HR(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = HR(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = HR(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HR(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = HR(0x8002000F);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = HR(0x8002000D);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = HR(0x8002802B);

inline constexpr HRESULT STG_E_ACCESSDENIED = HR(0x80030005);
inline constexpr HRESULT STG_E_INVALIDPOINTER = HR(0x80030009);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = HR(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HR(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HR(0x80040154);
inline constexpr HRESULT REGDB_E_READREGDB = HR(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = HR(0x80040151);
inline constexpr HRESULT CO_E_CLASSSTRING = HR(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = HR(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = HR(0x800401F9);

// Win32 error codes used with HRESULT_FROM_WIN32 or GetLastError.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
// Marks the normal end of a FindNextFileW listing, not a broken search.
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_BADKEY = 1010;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
