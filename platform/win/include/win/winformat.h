#pragma once
/// The one formatter for OLECHAR text, with the platform's printf semantics:
///   %s and %ls are wide (OLECHAR) strings, %S and %hs narrow (UTF-8) strings; a null string
///   prints "(null)"; a precision bounds the units read, so "%.*ls" suits a counted text;
///   %c is a wide character, %hc and %C narrow;
///   %d %i %u %x %X %o with `l` meaning 32 bits (as `int`), `h` 16 bits, `hh` 8, `ll` and `I64`
///   64 bits, `z` and `I` pointer size;
///   %e %E %f %F %g %G %a with `l` accepted and ignored, `L` long double; '.' is the decimal point
///   always and the digits are C printf's exactly;
///   flags - + space # 0, width and precision, both also as `*`; %% a percent sign;
///   %p all the pointer's hex digits, upper case; %n writes nothing; an unknown conversion is
///   copied out as it stands.
/// glibc's wide printf is never used on OLECHAR text.

#include <cstdarg>
#include <string>
#include "win/wintypes.h"

/// The whole formatted text.
std::u16string FormatV(const OLECHAR* format, va_list args);
std::u16string Format(const OLECHAR* format, ...);

/// Writes at most count units (no terminator when the text fills them); answers the units
/// written, or -1 when the text did not fit (the platform's _vsnwprintf contract). A null
/// buffer with count 0 asks the length.
int _vsnwprintf(OLECHAR* buffer, size_t count, const OLECHAR* format, va_list args);
int _snwprintf(OLECHAR* buffer, size_t count, const OLECHAR* format, ...);
/// Writes at most size - 1 units and a terminator; answers the full length the text needed,
/// or -1 for a null buffer with a non-zero size (C99 vsnprintf contract on wide text).
int vswprintf(OLECHAR* buffer, size_t size, const OLECHAR* format, va_list args);
int swprintf(OLECHAR* buffer, size_t size, const OLECHAR* format, ...);
/// The platform's wsprintfW: at most 1024 units with the terminator; answers the units written.
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
