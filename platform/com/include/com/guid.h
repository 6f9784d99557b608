#pragma once
/// GUID, IID and CLSID, with compile-time construction from registry-form text
/// ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" or without braces).

#include <compare>
#include "com/hresult.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
    /// Total order, so GUIDs can key ordered maps.
    friend constexpr std::strong_ordering operator<=>(const GUID& a, const GUID& b)
    {
        if (auto c = a.Data1 <=> b.Data1; c != 0) return c;
        if (auto c = a.Data2 <=> b.Data2; c != 0) return c;
        if (auto c = a.Data3 <=> b.Data3; c != 0) return c;
        for (int i = 0; i < 8; ++i)
            if (auto c = a.Data4[i] <=> b.Data4[i]; c != 0) return c;
        return std::strong_ordering::equal;
    }
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

namespace com_detail {
consteval uint32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
    throw "not a hexadecimal digit in a GUID literal";
}
consteval uint32_t HexRun(const char* s, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 4) | HexDigit(s[i]);
    return v;
}
} // namespace com_detail

/// GUID from its registry-form text, checked at compile time.
template <size_t N>
consteval GUID MakeGuid(const char (&text)[N])
{
    static_assert(N == 37 || N == 39, "a GUID literal has 36 characters, or 38 with braces");
    const char* s = N == 39 ? text + 1 : text;
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        throw "malformed GUID literal";
    GUID g{};
    g.Data1 = com_detail::HexRun(s, 8);
    g.Data2 = static_cast<uint16_t>(com_detail::HexRun(s + 9, 4));
    g.Data3 = static_cast<uint16_t>(com_detail::HexRun(s + 14, 4));
    g.Data4[0] = static_cast<uint8_t>(com_detail::HexRun(s + 19, 2));
    g.Data4[1] = static_cast<uint8_t>(com_detail::HexRun(s + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(com_detail::HexRun(s + 24 + 2 * i, 2));
    return g;
}

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

/// Registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case) into a caller buffer of
/// at least 39 units; answers the count written including the terminator, 0 when too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
/// Registry form as a new task-allocated text, freed with CoTaskMemFree. E_POINTER for a null out.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
/// Parses the braced registry form; CO_E_CLASSSTRING for anything else (E_INVALIDARG for null).
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);

void* CoTaskMemAlloc(SIZE_T bytes);
void CoTaskMemFree(void* block);
