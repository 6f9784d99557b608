#include "hostimpl/filetext.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <algorithm>
#include <memory>
#include <new>
#include "win/winutf.h"

namespace lmhost {
namespace {

using BufferPtr = std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)>;

/// libxml2's buffers count in int, and a conversion may double the size.
constexpr size_t kLargestConverted = 0x3FFFFFFF;

FileText Refused(std::u16string problem)
{
    FileText refused;
    refused.problem = std::move(problem);
    return refused;
}

/// The BOM's length for an encoding libxml2 found by it; 0 when it found the encoding by the
/// first characters alone ("<?xm" in UTF-16), which stay part of the text.
size_t MarkLength(xmlCharEncoding encoding, std::string_view bytes)
{
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    switch (encoding) {
    case XML_CHAR_ENCODING_UTF8: return starts("\xEF\xBB\xBF") ? 3 : 0;
    case XML_CHAR_ENCODING_UTF16LE: return starts("\xFF\xFE") ? 2 : 0;
    case XML_CHAR_ENCODING_UTF16BE: return starts("\xFE\xFF") ? 2 : 0;
    case XML_CHAR_ENCODING_UCS4LE: return starts(std::string_view("\xFF\xFE\0\0", 4)) ? 4 : 0;
    case XML_CHAR_ENCODING_UCS4BE: return starts(std::string_view("\0\0\xFE\xFF", 4)) ? 4 : 0;
    default: return 0;
    }
}

/// The encoding named by a declaration at the start of ASCII-compatible bytes; empty for none.
std::string DeclaredEncoding(std::string_view bytes)
{
    if (bytes.substr(0, 5) != "<?xml") return {};
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos) return {};
    const size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos) return {};
    return std::string(declaration.substr(at + 1, end - at - 1));
}

/// The bytes converted to UTF-8 by libxml2's converter; false when they are no text in its
/// encoding (a character cut short at the end included).
bool ConvertToUtf8(xmlCharEncodingHandler* handler, std::string_view bytes, std::string& utf8)
{
    BufferPtr in(xmlBufferCreateSize(bytes.size() + 1), xmlBufferFree), out(xmlBufferCreate(), xmlBufferFree);
    if (!in || !out) throw std::bad_alloc();
    if (xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(bytes.data()), static_cast<int>(bytes.size())) != 0)
        throw std::bad_alloc();
    // Each call converts as much as its output holds; one that converts nothing is stuck.
    while (xmlBufferLength(in.get()) > 0) {
        const int before = xmlBufferLength(in.get());
        if (xmlCharEncInFunc(handler, out.get(), in.get()) < 0 || xmlBufferLength(in.get()) == before) return false;
    }
    utf8.assign(reinterpret_cast<const char*>(xmlBufferContent(out.get())), static_cast<size_t>(xmlBufferLength(out.get())));
    return true;
}

/// XML 1.0's Char production; surrogates never reach here (the text was decoded strictly).
bool IsXmlChar(char16_t c)
{
    return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == u'\t' || c == u'\n' || c == u'\r';
}

std::u16string Hex(unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::u16string text;
    for (int shift = 12; shift >= 0; shift -= 4) text += static_cast<char16_t>(digits[(value >> shift) & 0xF]);
    return text;
}

/// The converter for bytes without a byte-order mark that begin ASCII-compatible, by their
/// declaration: null for UTF-8 (none needed), as for a declaration of UTF-16, which such bytes
/// cannot be in (a parser reads them as UTF-8 too). False for an encoding no converter knows.
bool DeclaredConverter(const std::string& declared, xmlCharEncodingHandler*& handler)
{
    handler = nullptr;
    if (declared.empty()) return true;
    switch (xmlParseCharEncoding(declared.c_str())) {
    case XML_CHAR_ENCODING_UTF8:
    case XML_CHAR_ENCODING_UTF16LE:
    case XML_CHAR_ENCODING_UTF16BE: return true;
    default: break;
    }
    handler = xmlFindCharEncodingHandler(declared.c_str());
    return handler != nullptr;
}

/// Strictly decoded UTF-8, every character one XML can carry.
FileText FromUtf8(std::string_view utf8, const std::u16string& encoding)
{
    FileText decoded;
    if (!Utf8ToUtf16(utf8, decoded.text)) return Refused(u"is not text in its encoding " + encoding);
    for (char16_t c : decoded.text)
        if (!IsXmlChar(c)) return Refused(u"holds the character U+" + Hex(c) + u", which XML cannot carry");
    decoded.ok = true;
    return decoded;
}

} // namespace

FileText DecodeXmlFileText(std::string_view bytes)
{
    char head[4] = {};
    bytes.copy(head, sizeof head);
    const xmlCharEncoding detected = xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(head),
                                                           static_cast<int>(std::min<size_t>(bytes.size(), 4)));
    const size_t mark = MarkLength(detected, bytes);
    const std::string_view body = bytes.substr(mark);
    // A byte-order mark, or UTF-16 or UTF-32 characters, decide; else the declaration.
    xmlCharEncodingHandler* handler = nullptr;
    if (detected != XML_CHAR_ENCODING_NONE && detected != XML_CHAR_ENCODING_UTF8) {
        handler = xmlGetCharEncodingHandler(detected);
        if (!handler) return Refused(u"is in an encoding that is not known");
    } else if (mark == 0) {
        const std::string declared = DeclaredEncoding(body);
        if (!DeclaredConverter(declared, handler))
            return Refused(u"names the encoding " + ToUtf16(declared) + u", which is not known");
    }
    if (!handler) return FromUtf8(body, u"UTF-8");
    std::string utf8;
    if (body.size() > kLargestConverted) {
        xmlCharEncCloseFunc(handler);
        return Refused(u"is too large to convert");
    }
    const bool converted = ConvertToUtf8(handler, body, utf8);
    const std::u16string name = ToUtf16(handler->name ? handler->name : "");
    xmlCharEncCloseFunc(handler);
    if (!converted) return Refused(u"is not text in its encoding " + name);
    return FromUtf8(utf8, name);
}

} // namespace lmhost
