#include "xmltext.h"

#include <libxml/tree.h>
#include <algorithm>
#include <array>
#include <cstring>
#include "com/errorinfo.h"

namespace msxml {

// Both conversions write through a pointer into room made beforehand (at most 3 bytes per
// UTF-16 unit, at most 1 unit per byte) and give back what was not used: they sit on every
// path of every parse, and appending unit by unit costs more than libxml2's own work.

namespace {

// Nearly all text is ASCII. Its leading ASCII run is found eight bytes (four units) at a time
// and copied by a plain loop the compiler vectorises; the unit-by-unit conversion starts at the
// first wider character.

size_t AsciiRun(const unsigned char* s, size_t n)
{
    size_t i = 0;
    for (uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < n && s[i] < 0x80) ++i;
    return i;
}

size_t AsciiRun(const char16_t* s, size_t n)
{
    size_t i = 0;
    for (uint64_t w; i + 4 <= n; i += 4) {
        std::memcpy(&w, s + i, 8);
        if (w & 0xFF80FF80FF80FF80ull) break;
    }
    while (i < n && s[i] < 0x80) ++i;
    return i;
}

template <class From, class To>
void CopyUnits(const From* s, size_t n, To* o)
{
    for (size_t i = 0; i < n; ++i) o[i] = static_cast<To>(s[i]);
}

} // namespace

bool AppendUtf8(std::string& out, std::u16string_view text, size_t* badIndex)
{
    const char16_t* s = text.data();
    const size_t n = text.size();
    // Names and numbers are ASCII: room for one byte per unit keeps a short text within the
    // string's own buffer (three bytes per unit took it to the heap), and the ASCII run is
    // copied by a plain loop. Room for the rest is made at the first wider character.
    const size_t start = out.size();
    out.resize(start + n);
    const size_t ascii = AsciiRun(s, n);
    CopyUnits(s, ascii, out.data() + start);
    if (ascii == n) return true;
    out.resize(start + ascii + 3 * (n - ascii));
    auto* o = reinterpret_cast<unsigned char*>(out.data() + start + ascii);
    bool ok = true;
    for (size_t i = ascii; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            if (badIndex) *badIndex = i;
            ok = false;
            break;
        }
    }
    out.resize(static_cast<size_t>(reinterpret_cast<char*>(o) - out.data()));
    return ok;
}

namespace {

/// Writes the UTF-8 text as UTF-16 from o on (room for one unit per byte is enough); answers
/// the end of what it wrote.
char16_t* Widen(std::string_view text, char16_t* o)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const size_t ascii = AsciiRun(s, n);
    CopyUnits(s, ascii, o);
    o += ascii;
    for (size_t i = ascii; i < n;) {
        char32_t c = s[i];
        if (c < 0x80) {
            *o++ = static_cast<char16_t>(c);
            ++i;
            continue;
        }
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : 0x1F;
        ++i;
        for (int k = 0; k < extra && i < n; ++k, ++i)
            c = (c << 6) | (s[i] & 0x3F);
        if (c < 0x10000) {
            *o++ = static_cast<char16_t>(c);
        } else {
            *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return o;
}

} // namespace

void AppendUtf16(std::u16string& out, std::string_view text)
{
    const size_t start = out.size();
    out.resize(start + text.size());
    char16_t* end = Widen(text, out.data() + start);
    out.resize(static_cast<size_t>(end - out.data()));
}

bool IsQualifiedName(std::string_view utf8)
{
    // An ASCII letter or '_' followed by ASCII letters, digits, '_', '-' and '.' is a name
    // without asking libxml2, which looks every character up in the Unicode tables; nearly
    // every name set while writing is of that kind.
    // Per byte: 1 may start a name, 2 may follow in one.
    static constexpr auto kKind = [] {
        std::array<unsigned char, 256> kind{};
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            kind[c] = static_cast<unsigned char>((letter ? 1 : 0) | (letter || (c >= '0' && c <= '9') || c == '-' || c == '.' ? 2 : 0));
        }
        return kind;
    }();
    auto byte = [](char c) { return static_cast<unsigned char>(c); };
    if (!utf8.empty() && (kKind[byte(utf8[0])] & 1) &&
        std::all_of(utf8.begin(), utf8.end(), [&](char c) { return (kKind[byte(c)] & 2) != 0; }))
        return true;
    return !utf8.empty() && xmlValidateQName(BAD_CAST std::string(utf8).c_str(), 0) == 0;
}

HRESULT ReturnBstr(std::u16string_view text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnBstr(std::string_view utf8, BSTR* out)
{
    // Widened straight into the BSTR, which is cut to length only when the text was not all
    // ASCII: a document's text is large, and a UTF-16 copy made only to be copied again cost
    // a large block (and the allocator's tidying that comes with one) per call.
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(nullptr, static_cast<UINT>(utf8.size()));
    if (!*out) return E_OUTOFMEMORY;
    const UINT units = static_cast<UINT>(Widen(utf8, *out) - *out);
    if (units != utf8.size() && !SysReAllocStringLen(out, *out, units)) {
        SysFreeString(*out);
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void LineAndColumn(std::u16string_view text, size_t index, int* line, int* column)
{
    int l = 1;
    size_t start = 0;
    for (size_t i = 0; i < index && i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++l;
            start = i + 1;
        }
    }
    *line = l;
    *column = static_cast<int>(index - start) + 1;
}

std::u16string_view LineText(std::u16string_view text, int line, size_t* start)
{
    size_t begin = 0;
    for (int l = 1; l < line; ++l) {
        size_t nl = text.find(u'\n', begin);
        if (nl == std::u16string_view::npos) {
            begin = text.size();
            break;
        }
        begin = nl + 1;
    }
    size_t end = text.find(u'\n', begin);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > begin && text[end - 1] == u'\r') --end;
    *start = begin;
    return text.substr(begin, end - begin);
}

HRESULT Fail(HRESULT hr, std::u16string_view description)
{
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create))) return hr;
    std::u16string text(description);
    std::u16string source(u"msxml");
    create->SetSource(source.data());
    create->SetDescription(text.data());
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.As(&info))) SetErrorInfo(0, info);
    return hr;
}

} // namespace msxml
