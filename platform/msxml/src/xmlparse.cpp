/*
 * Turns UTF-16 text or the bytes of a file into a libxml2 tree, or into calls on a SAX handler,
 * and reduces whatever goes wrong to one ParseOutcome. SourceBytes or ReadLocalFile yields the
 * bytes; RunParser then parses them under an ErrorCapture that the caller has already made. Inside
 * libxml2's callbacks that capture is found again through the handler's data pointer or
 * ctxt->_private, so it must outlive the parse.
 */
#include "xmlparse.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libxml/parserInternals.h>
#include "msxml/msxml.h"
#include "xmltext.h"

namespace msxml {

// The outgoing handlers are saved before the body replaces them, so nested captures must end in
// reverse order for each to restore the right ones.
ErrorCapture::ErrorCapture()
    : previousStructured_(xmlStructuredError),
      previousStructuredContext_(xmlStructuredErrorContext),
      previousGeneric_(xmlGenericError),
      previousGenericContext_(xmlGenericErrorContext)
{
    xmlSetStructuredErrorFunc(this, &ErrorCapture::OnStructuredError);
    xmlSetGenericErrorFunc(this, &ErrorCapture::OnGenericError);
}

ErrorCapture::~ErrorCapture()
{
    xmlSetStructuredErrorFunc(previousStructuredContext_, previousStructured_);
    xmlSetGenericErrorFunc(previousGenericContext_, previousGeneric_);
}

// Detaching leaves the old parser's _private as it was; it only keeps a later Record or Halt from
// stopping a parser that is gone.
void ErrorCapture::Attach(xmlParserCtxtPtr ctxt)
{
    ctxt_ = ctxt;
    if (ctxt) ctxt->_private = this;
}

void ErrorCapture::Record(HRESULT hr, std::u16string reason, int line, int column)
{
    // After Halt nothing is kept, so Failed() can be false for a stopped parse: test Halted() too.
    if (outcome_.failed || halted_) return;
    outcome_.failed = true;
    outcome_.hr = hr;
    outcome_.reason = std::move(reason);
    outcome_.line = line;
    outcome_.column = column;
    if (ctxt_) xmlStopParser(ctxt_);
}

void ErrorCapture::Halt()
{
    if (ctxt_ && !halted_ && !outcome_.failed) xmlStopParser(ctxt_);
    halted_ = true;
}

void ErrorCapture::OnStructuredError(void* data, xmlErrorPtr error)
{
    auto* self = static_cast<ErrorCapture*>(data);
    // Warnings end here and let the parse go on.
    if (!self || !error || error->level < XML_ERR_ERROR) return;
    // For parser errors libxml2 puts the column in int2.
    self->Record(XML_E_MALFORMED, MessageText(error->message), error->line, error->int2);
}

void ErrorCapture::OnGenericError(void*, const char*, ...)
{
    // Generic messages duplicate structured ones or are debugging noise: never printed.
}

std::u16string MessageText(const char* message)
{
    std::string_view text(message ? message : "");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    std::u16string out;
    AppendUtf16(out, text);
    return out;
}

namespace {

// MSXML 6.0 prohibits DTDs by default, and so do we: the refusal comes before any declaration
// of the internal subset is read, so no entity (external or recursive) is ever defined.
void RefuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    // Relies on Attach having run before the parse starts.
    auto* errors = static_cast<ErrorCapture*>(ctxt->_private);
    int line = ctxt->input ? ctxt->input->line : 0;
    int column = ctxt->input ? ctxt->input->col : 0;
    errors->Record(XML_E_MALFORMED, u"A DOCTYPE is not allowed: documents with a DTD are refused.", line, column);
}

} // namespace

bool SourceBytes(std::u16string_view& text, std::string& bytes, ParseOutcome& failure)
{
    if (!text.empty() && text.front() == u'\uFEFF') text.remove_prefix(1);
    size_t bad = 0;
    if (AppendUtf8(bytes, text, &bad)) return true;
    failure.failed = true;
    failure.hr = XML_E_MALFORMED;
    failure.reason = u"The text is not valid UTF-16: an unpaired surrogate.";
    LineAndColumn(text, bad, &failure.line, &failure.column);
    return false;
}

xmlDocPtr RunParser(const ParseSource& source, ErrorCapture& errors, const xmlSAXHandler* sax)
{
    // libxml2 takes the size as an int, which a larger value would not fit.
    if (source.bytes.size() > static_cast<size_t>(INT_MAX)) {
        errors.Record(XML_E_MALFORMED, u"The text is too long.", 0, 0);
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(source.bytes.data(), static_cast<int>(source.bytes.size()));
    if (!ctxt) {
        // An empty buffer gets no parser at all.
        errors.Record(XML_E_MALFORMED, u"The document is empty.", 1, 1);
        return nullptr;
    }
    int options = XML_PARSE_NONET | (source.skipBlanks ? XML_PARSE_NOBLANKS : 0);
    if (source.fromText) {
        // The text was UTF-16 and is UTF-8 now, whatever its declaration says: presetting the
        // encoding skips detection and conversion, and IGNORE_ENC skips the declaration.
        options |= XML_PARSE_IGNORE_ENC;
        // A heap copy, because freeing the context frees this string.
        ctxt->encoding = xmlStrdup(BAD_CAST "UTF-8");
    }
    xmlCtxtUseOptions(ctxt, options);
    if (sax) *ctxt->sax = *sax;
    // Must follow the copy of the caller's handler, which would otherwise overwrite the refusal.
    ctxt->sax->internalSubset = RefuseDoctype;
    errors.Attach(ctxt);
    xmlParseDocument(ctxt);
    // Freeing the context does not free the tree, so from here it is either returned or freed
    // below.
    xmlDocPtr doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    // Covers a parse that failed without reporting an error; a halted one was stopped on purpose
    // and gets no reason.
    if (!ctxt->wellFormed && !errors.Failed() && !errors.Halted())
        errors.Record(XML_E_MALFORMED, u"The document is not well-formed.", 0, 0);
    bool ok = !errors.Failed() && !errors.Halted();
    errors.Attach(nullptr);
    xmlFreeParserCtxt(ctxt);
    // A failed parse can leave a partial tree. With a handler that builds none, null is also the
    // answer on success, so the capture decides.
    if (!ok && doc) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    return doc;
}

HRESULT ReadLocalFile(const std::string& path, std::string& bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
        case ENOENT: {
            // As on the platform: a missing folder is another fault than a missing file.
            size_t slash = path.rfind('/');
            struct stat folder {};
            // For "/a/b.xml" this tests "/a"; a bare name or a file directly under the root has no
            // folder to test.
            if (slash != std::string::npos && slash > 0 && ::stat(path.substr(0, slash).c_str(), &folder) != 0)
                return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        case ENOTDIR: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        case EACCES: return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        default: return E_FAIL;
        }
    }
    struct stat st {};
    HRESULT hr = S_OK;
    // Opening a directory for reading succeeds, so it is refused here, on the descriptor itself.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        hr = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    } else {
        // Earlier failures leave the caller's bytes untouched; a failed read leaves the part
        // already read.
        bytes.clear();
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A signal interrupted the read before any data came: try again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                hr = E_FAIL;
                break;
            }
            if (n == 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return hr;
}

} // namespace msxml
