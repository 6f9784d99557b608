#pragma once
/// The system's message texts for HRESULTs (FormatMessage's role): a table of our own.

#include <cstdarg>
#include "win/winerror.h"

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

inline constexpr LANGID LANG_NEUTRAL = 0x00;
inline constexpr LANGID SUBLANG_DEFAULT = 0x01;
constexpr LANGID MAKELANGID(LANGID p, LANGID s) { return static_cast<LANGID>((s << 10) | p); }

/// With FORMAT_MESSAGE_FROM_SYSTEM: copies the system text of messageId (an HRESULT or a Win32
/// error code, also as HRESULT_FROM_WIN32) into buffer, ending with CR LF as the platform's texts
/// do (not with FORMAT_MESSAGE_MAX_WIDTH_MASK); answers the units written without the terminator,
/// or 0 when there is no text (GetLastError: ERROR_MR_MID_NOT_FOUND) or it does not fit in size
/// units with its terminator (ERROR_INSUFFICIENT_BUFFER). With ALLOCATE_BUFFER, buffer is an
/// LPWSTR* that receives a LocalAlloc'd text (free it with LocalFree). Any language is accepted;
/// our texts have no inserts. Other sources fail with ERROR_INVALID_PARAMETER.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* args);

inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
/// A block from the process heap (null when out of memory); free it with LocalFree.
void* LocalAlloc(UINT flags, SIZE_T bytes);
/// Frees a LocalAlloc'd block (null is accepted); answers null.
void* LocalFree(void* block);

inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
/// The calling thread's last error code.
DWORD GetLastError();
void SetLastError(DWORD code);
