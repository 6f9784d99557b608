#pragma once
// Private to the win library: the "C" locale as an object, so reals are read and written with
// '.' whatever the process locale says (setlocale is the host's business, never ours).

#include <locale.h>

inline locale_t CNumericLocale()
{
    static locale_t const c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

/// Switches the calling thread to the "C" locale for its lifetime.
class CNumericScope {
public:
    CNumericScope() : previous_(uselocale(CNumericLocale())) {}
    ~CNumericScope() { uselocale(previous_); }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t previous_;
};
