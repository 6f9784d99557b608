#pragma once
/// The text of a file that goes into an answer: its bytes read as an XML parser reads a
/// document's, so that the answer stays XML whatever encoding the file was saved in.

#include <string>
#include <string_view>

namespace lmhost {

/// A file's text, or why it has none that XML can carry.
struct FileText {
    bool ok = false;
    std::u16string text;    ///< without its byte-order mark
    std::u16string problem; ///< when !ok: what is wrong, as the end of a sentence
};

/// Decodes bytes by their byte-order mark (UTF-8, UTF-16 LE or BE, UTF-32), else by the
/// encoding their XML declaration names, else as UTF-8. Refused: bytes that are not text in
/// that encoding, an encoding no converter knows, and a character XML 1.0 cannot carry (a
/// control character other than TAB, LF and CR, U+FFFE, U+FFFF).
FileText DecodeXmlFileText(std::string_view bytes);

} // namespace lmhost
