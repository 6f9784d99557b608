#pragma once
/// Text functions of the C runtime and the Windows API over OLECHAR (UTF-16) text.
/// Case folding is ASCII only: non-ASCII letters do not fold. Comparisons fold to lower case
/// (so "_" sorts before letters), as the platform's C runtime does.

#include "win/wintypes.h"

// The C runtime's wide functions, for OLECHAR text. A null text reads as an empty one.
size_t wcslen(const OLECHAR* s);
/// At most max units, stopping at the terminator.
size_t wcsnlen(const OLECHAR* s, size_t max);
int wcscmp(const OLECHAR* a, const OLECHAR* b);
int wcsncmp(const OLECHAR* a, const OLECHAR* b, size_t n);
OLECHAR* wcscpy(OLECHAR* dest, const OLECHAR* src);
OLECHAR* wcsncpy(OLECHAR* dest, const OLECHAR* src, size_t n);
OLECHAR* wcscat(OLECHAR* dest, const OLECHAR* src);
const OLECHAR* wcschr(const OLECHAR* s, OLECHAR c);
OLECHAR* wcschr(OLECHAR* s, OLECHAR c);
const OLECHAR* wcsrchr(const OLECHAR* s, OLECHAR c);
const OLECHAR* wcsstr(const OLECHAR* s, const OLECHAR* find);

/// Case-insensitive comparison (ASCII letters folded to lower case before comparing).
int _wcsicmp(const OLECHAR* a, const OLECHAR* b);
int _wcsnicmp(const OLECHAR* a, const OLECHAR* b, size_t n);
/// Leading blanks, an optional sign, decimal digits up to the first non-digit; no digits give 0.
/// The value is 32-bit: it wraps as the platform's does on overflow.
LONG _wtol(const OLECHAR* s);
int _wtoi(const OLECHAR* s);
/// Leading blanks and a decimal real ('.' always); no number gives 0.0.
double _wtof(const OLECHAR* s);
/// Decimal (or radix 2..36, lower-case digits) text of a 32-bit value into buf; answers buf.
OLECHAR* _ltow(LONG value, OLECHAR* buf, int radix);
OLECHAR* _ultow(ULONG value, OLECHAR* buf, int radix);
OLECHAR towupper(OLECHAR c);
OLECHAR towlower(OLECHAR c);
bool iswspace(OLECHAR c);
bool iswdigit(OLECHAR c);
bool iswalpha(OLECHAR c);

/// Upper-cases len units in place (ASCII letters); answers len.
DWORD CharUpperBuffW(LPWSTR text, DWORD len);
DWORD CharLowerBuffW(LPWSTR text, DWORD len);
int lstrlenW(LPCWSTR s);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);

/// Reads values from text by a scanf-style format: %d, %ld (32-bit), %i, %u, %x, %o, %lf, %f
/// (float), %g, %e, %le, widths, `*` suppression, blanks, and literal characters; reals always
/// with '.'. Answers the number of values assigned, or -1 (EOF) when the text ends before the
/// first conversion. Trailing text is ignored ("2.5e1xyz" is 25.0). Other conversions stop it.
int swscanf(const OLECHAR* text, const OLECHAR* format, ...);
