/*
 * Converts GUIDs to and from their braced 38-character text, and supplies the task memory for
 * allocated texts. StringFromGUID2 does the formatting for StringFromCLSID and StringFromIID too,
 * and IIDFromString reuses the parser of CLSIDFromString with another error code. Task memory is
 * plain malloc and free, so the caller releases such a text with CoTaskMemFree.
 */
#include "com/guid.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr char16_t kHex[] = u"0123456789ABCDEF";

void PutHex(OLECHAR*& out, uint32_t value, int digits)
{
    // Highest digit first: 0x2A written with four digits gives 002A.
    for (int i = digits - 1; i >= 0; --i)
        *out++ = kHex[(value >> (4 * i)) & 0xF];
}

int HexValue(OLECHAR c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool ReadHex(const OLECHAR*& in, int digits, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexValue(*in);
        if (d < 0) return false;
        value = (value << 4) | static_cast<uint32_t>(d);
        ++in;
    }
    return true;
}

HRESULT StringFromGuidAlloc(REFGUID guid, LPOLESTR* text)
{
    if (!text) return E_POINTER;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*text) return E_OUTOFMEMORY;
    StringFromGUID2(guid, *text, 39);
    return S_OK;
}
} // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size)
{
    // Room is needed for 38 characters and the terminating zero.
    if (!buffer || size < 39) return 0;
    OLECHAR* out = buffer;
    *out++ = u'{';
    PutHex(out, guid.Data1, 8);
    *out++ = u'-';
    PutHex(out, guid.Data2, 4);
    *out++ = u'-';
    PutHex(out, guid.Data3, 4);
    *out++ = u'-';
    PutHex(out, guid.Data4[0], 2);
    PutHex(out, guid.Data4[1], 2);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i)
        PutHex(out, guid.Data4[i], 2);
    *out++ = u'}';
    *out = 0;
    return 39;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) { return StringFromGuidAlloc(clsid, text); }
HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return StringFromGuidAlloc(iid, text); }

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!text || !clsid) return E_INVALIDARG;
    const OLECHAR* in = text;
    GUID g{};
    uint32_t v = 0;
    // Each step runs only if those before it matched, so a short text stops at its terminating
    // zero and nothing after it is read.
    bool ok = *in++ == u'{' && ReadHex(in, 8, g.Data1) && *in++ == u'-' && ReadHex(in, 4, v);
    g.Data2 = static_cast<uint16_t>(v);
    ok = ok && *in++ == u'-' && ReadHex(in, 4, v);
    g.Data3 = static_cast<uint16_t>(v);
    ok = ok && *in++ == u'-';
    for (int i = 0; ok && i < 8; ++i) {
        // The last dash stands after the first two bytes of Data4.
        if (i == 2) ok = *in++ == u'-';
        ok = ok && ReadHex(in, 2, v);
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    ok = ok && *in++ == u'}' && *in == 0;
    if (!ok) return CO_E_CLASSSTRING;
    *clsid = g;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid)
{
    HRESULT hr = CLSIDFromString(text, iid);
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

// malloc(0) may return null, which callers would take for out of memory.
void* CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* block) { std::free(block); }
