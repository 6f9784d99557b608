#pragma once
/// The user locale's number separators. The process always formats and scans with '.';
/// the service reads the user's decimal point and thousands separator from here to translate,
/// and tests set them to check the comma-locale paths.

#include "win/wintypes.h"

inline constexpr DWORD LOCALE_SDECIMAL = 0x0000000E;
inline constexpr DWORD LOCALE_STHOUSAND = 0x0000000F;

/// Copies the locale's text for type into data (at most size units with the terminator);
/// answers the units written with the terminator, or the size needed when size is 0; 0 on failure.
int GetLocaleInfoW(LCID locale, DWORD type, LPWSTR data, int size);

/// The hook: sets the user locale's separators for this process ('.' and ',' by default).
void SetUserNumberSeparators(OLECHAR decimalPoint, OLECHAR thousandsSeparator);
OLECHAR GetUserDecimalPoint();
OLECHAR GetUserThousandsSeparator();
