#pragma once
// Parsing with libxml2 the way the layer needs it: no DTD, no external entity, no network,
// nothing printed, the first error kept with its place. Internal to the XML layer.

#include <string>
#include <string_view>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include "win/wintypes.h"

namespace msxml {

/// The first failure of a parse (or of an XPath evaluation).
struct ParseOutcome {
    bool failed = false;
    HRESULT hr = 0;
    std::u16string reason;
    int line = 0;
    int column = 0;
};

/// For its lifetime, every libxml2 error of this thread comes here instead of standard error;
/// the first error (not warning) is kept, and stops the attached parser. Scopes nest.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    /// Errors of this parser stop it; ctxt->_private is pointed here. Null detaches.
    void Attach(xmlParserCtxtPtr ctxt);
    /// Keeps the failure unless one is kept already or the capture was halted.
    void Record(HRESULT hr, std::u16string reason, int line, int column);
    /// Stops the attached parser and ignores whatever it reports afterwards (a callback failed).
    void Halt();
    bool Failed() const { return outcome_.failed; }
    bool Halted() const { return halted_; }
    const ParseOutcome& Outcome() const { return outcome_; }
    /// What the SAX reader hangs on the parser (ctxt->_private points at this capture).
    void* owner = nullptr;

private:
    static void OnStructuredError(void* data, xmlErrorPtr error);
    static void OnGenericError(void* data, const char* format, ...);

    xmlStructuredErrorFunc previousStructured_;
    void* previousStructuredContext_;
    xmlGenericErrorFunc previousGeneric_;
    void* previousGenericContext_;
    xmlParserCtxtPtr ctxt_ = nullptr;
    bool halted_ = false;
    ParseOutcome outcome_;
};

/// What to parse: UTF-8 from a BSTR (declared encoding ignored) or a file's bytes (declared
/// encoding honoured).
struct ParseSource {
    std::string_view bytes;
    bool fromText = true;
    /// Let libxml2 skip the white space it knows to be between elements (what it leaves, the
    /// DOM drops after loading): fewer nodes made only to be freed.
    bool skipBlanks = false;
};

/// The UTF-8 a BSTR source is parsed from, its leading byte order mark dropped from text (it
/// says nothing once the text is UTF-16). False, with the failure placed, for invalid UTF-16.
bool SourceBytes(std::u16string_view& text, std::string& bytes, ParseOutcome& failure);

/// Runs one parse with the given SAX handler (null: libxml2's tree builder). A DOCTYPE is
/// refused, nesting is limited to libxml2's 256 levels. Answers the tree when built and no
/// failure was captured (else null, the tree freed).
xmlDocPtr RunParser(const ParseSource& source, ErrorCapture& errors, const xmlSAXHandler* sax);

/// Reads a local file whole. S_OK, or HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND /
/// ERROR_PATH_NOT_FOUND / ERROR_ACCESS_DENIED), E_FAIL.
HRESULT ReadLocalFile(const std::string& path, std::string& bytes);

/// libxml2's message as UTF-16, without its final line break.
std::u16string MessageText(const char* message);

} // namespace msxml
