#include "win/winlocale.h"

#include <atomic>
#include "win/winmessage.h"

namespace {

// The user locale is one per process, as on the platform; atomics let any thread read it
// while a test changes it.
std::atomic<char16_t>& DecimalPoint()
{
    static std::atomic<char16_t> value{u'.'};
    return value;
}

std::atomic<char16_t>& ThousandsSeparator()
{
    static std::atomic<char16_t> value{u','};
    return value;
}

}  // namespace

void SetUserNumberSeparators(OLECHAR decimalPoint, OLECHAR thousandsSeparator)
{
    DecimalPoint().store(decimalPoint);
    ThousandsSeparator().store(thousandsSeparator);
}

OLECHAR GetUserDecimalPoint()
{
    return DecimalPoint().load();
}

OLECHAR GetUserThousandsSeparator()
{
    return ThousandsSeparator().load();
}

int GetLocaleInfoW(LCID, DWORD type, LPWSTR data, int size)
{
    OLECHAR value;
    if (type == LOCALE_SDECIMAL) {
        value = GetUserDecimalPoint();
    } else if (type == LOCALE_STHOUSAND) {
        value = GetUserThousandsSeparator();
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    constexpr int kUnits = 2;  // the separator and the terminator
    if (size == 0) return kUnits;
    if (!data || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (size < kUnits) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    data[0] = value;
    data[1] = 0;
    return kUnits;
}
