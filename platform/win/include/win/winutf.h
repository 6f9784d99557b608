#pragma once
/// UTF-8 at the edges (files, libxml2, the terminal); UTF-16 inside.

#include <string>
#include <string_view>
#include "win/wintypes.h"

/// Strict conversions: false on a lone surrogate or invalid UTF-8, leaving out unspecified.
bool Utf16ToUtf8(std::u16string_view text, std::string& out);
bool Utf8ToUtf16(std::string_view text, std::u16string& out);
/// The same, telling where text that is no UTF-8 goes wrong: on false, *invalidAt is the byte
/// offset of the first sequence that is not well-formed (a stray or missing continuation byte,
/// an overlong form, a surrogate, past U+10FFFF, cut short at the end).
bool Utf8ToUtf16(std::string_view text, std::u16string& out, size_t* invalidAt);
/// Lenient conversions for messages and the terminal: invalid input becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);
/// Null-safe overloads for zero-terminated text (null gives "").
std::string ToUtf8(const OLECHAR* text);

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
/// Fail (ERROR_NO_UNICODE_TRANSLATION) on invalid input instead of writing U+FFFD or '?'.
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
/// The platform's conversion calls; every code page is UTF-8 here. The count rules are the
/// platform's: -1 for a zero-terminated source (the terminator counts), size 0 asks the size.
/// 0 on failure, with GetLastError ERROR_INVALID_PARAMETER (null source, zero source length),
/// ERROR_INSUFFICIENT_BUFFER or ERROR_NO_UNICODE_TRANSLATION. Invalid input without the
/// *_ERR_INVALID_CHARS flag becomes U+FFFD; *usedDefault (when given) tells whether it did.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dest, int destLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dest, int destLen,
                        LPCSTR defaultChar, BOOL* usedDefault);
