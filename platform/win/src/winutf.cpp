/*
 * Converts text between UTF-8 and UTF-16, strictly or leniently, and builds two platform-style
 * conversion calls on the same core. Each conversion runs through Convert, which pairs a decoder
 * that reads one character at an offset with an appender that writes it in the target encoding.
 * The string functions hand back the converted string, while the platform-style calls convert into
 * a temporary one and let CopyOut apply the buffer rules. Those calls report failure by returning
 * 0 after SetLastError.
 */
#include "win/winutf.h"

#include <cstring>
#include "win/winmessage.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

/// One decoded character: len units consumed; on invalid input len covers the maximal
/// invalid subpart, so lenient decoding writes one U+FFFD per broken sequence.
struct Step {
    char32_t cp;
    // At least 1 even on failure: Convert advances by it and would otherwise never leave its loop.
    size_t len;
    bool ok;
};

Step DecodeUtf8(std::string_view s, size_t i)
{
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    int need = 0;
    char32_t cp = 0;
    // Allowed range of the next continuation byte. Some lead bytes narrow it, which rejects bad
    // forms before the value is complete: E0 80 fails at the 80 because lo is then A0.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only encode values below 0x80, which take one
    // byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // an encoded surrogate
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return {0, 1, false};
    }
    size_t len = 1;
    for (int k = 0; k < need; ++k) {
        if (i + len >= s.size()) return {0, len, false};
        auto b = static_cast<unsigned char>(s[i + len]);
        // The offending byte is not counted, so decoding resumes at it: E2 82 41 gives one failure
        // of length 2 and then a plain "A".
        if (b < lo || b > hi) return {0, len, false};
        cp = (cp << 6) | (b & 0x3Fu);
        ++len;
        // Only the byte right after the lead has a narrowed range; later ones take any
        // continuation byte.
        lo = 0x80;
        hi = 0xBF;
    }
    return {cp, len, true};
}

Step DecodeUtf16(std::u16string_view s, size_t i)
{
    char16_t u = s[i];
    if (u < 0xD800 || u > 0xDFFF) return {u, 1, true};
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high surrogate without a low one
    // after it fails alone, so the next unit is still decoded on its own.
    if (u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
        return {0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00), 2, true};
    return {0, 1, false};
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Inverse of the pair arithmetic in DecodeUtf16: U+1F600 leaves 0xF600, whose upper bits
        // 0x3D give D83D and lower ten bits 0x200 give DE00.
        out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

/// Converts text; strict stops at the first invalid sequence (answering false, with its offset
/// in *invalidAt), lenient writes U+FFFD for it. *replaced tells whether any replacement happened.
template <class In, class Out, class Decode, class Append>
bool Convert(In text, Out& out, bool strict, Decode decode, Append append, bool* replaced = nullptr,
             size_t* invalidAt = nullptr)
{
    out.clear();
    // A starting size, not a bound: one UTF-16 unit can become three UTF-8 bytes.
    out.reserve(text.size());
    bool any = false;
    for (size_t i = 0; i < text.size();) {
        Step step = decode(text, i);
        if (!step.ok) {
            if (strict) {
                // The offset counts input units. On this path out keeps the part already converted
                // and *replaced is not written.
                if (invalidAt) *invalidAt = i;
                return false;
            }
            any = true;
            step.cp = kReplacement;
        }
        append(out, step.cp);
        i += step.len;
    }
    if (replaced) *replaced = any;
    return true;
}

/// Copies converted units out with the platform's count rules: destLen 0 asks the size.
template <class Unit>
int CopyOut(const std::basic_string<Unit>& converted, Unit* dest, int destLen)
{
    auto n = static_cast<int>(converted.size());
    // Answered before dest is examined, so a size query may pass a null buffer.
    if (destLen == 0) return n;
    if (!dest || destLen < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (n > destLen) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // No terminator is added; one is present only if the source text included it.
    std::memcpy(dest, converted.data(), converted.size() * sizeof(Unit));
    return n;
}

}  // namespace

bool Utf16ToUtf8(std::u16string_view text, std::string& out)
{
    return Convert(text, out, true, DecodeUtf16, AppendUtf8);
}

bool Utf8ToUtf16(std::string_view text, std::u16string& out)
{
    return Convert(text, out, true, DecodeUtf8, AppendUtf16);
}

bool Utf8ToUtf16(std::string_view text, std::u16string& out, size_t* invalidAt)
{
    return Convert(text, out, true, DecodeUtf8, AppendUtf16, nullptr, invalidAt);
}

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    Convert(text, out, false, DecodeUtf16, AppendUtf8);
    return out;
}

std::u16string ToUtf16(std::string_view text)
{
    std::u16string out;
    Convert(text, out, false, DecodeUtf8, AppendUtf16);
    return out;
}

std::string ToUtf8(const OLECHAR* text)
{
    return text ? ToUtf8(std::u16string_view(text)) : std::string();
}

int MultiByteToWideChar(UINT, DWORD flags, LPCSTR src, int srcLen, LPWSTR dest, int destLen)
{
    if (!src || srcLen == 0 || srcLen < -1 || destLen < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is part of the text, so it is converted and counted: "abc" yields 4.
    std::string_view text(src, srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen));
    std::u16string converted;
    if (!Convert(text, converted, (flags & MB_ERR_INVALID_CHARS) != 0, DecodeUtf8, AppendUtf16)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return CopyOut(converted, dest, destLen);
}

int WideCharToMultiByte(UINT, DWORD flags, LPCWSTR src, int srcLen, LPSTR dest, int destLen, LPCSTR,
                        BOOL* usedDefault)
{
    if (!src || srcLen == 0 || srcLen < -1 || destLen < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t len = srcLen == -1 ? std::u16string_view(src).size() + 1 : static_cast<size_t>(srcLen);
    std::string converted;
    bool replaced = false;
    if (!Convert(std::u16string_view(src, len), converted, (flags & WC_ERR_INVALID_CHARS) != 0, DecodeUtf16,
                 AppendUtf8, &replaced)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Set before CopyOut, so the flag is also valid after a size query or when the buffer is too
    // small.
    if (usedDefault) *usedDefault = replaced ? TRUE : FALSE;
    return CopyOut(converted, dest, destLen);
}
