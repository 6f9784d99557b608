/*
 * Parses XML text into flat tables by running libxml2 with two callbacks of its own in place of
 * the tree builder. Each start event appends the names and values to one text buffer, adds an
 * element and links it to its parent or previous sibling; each end event closes the innermost
 * element. Names and values are kept as offsets, so they survive the buffer growing. A failed
 * parse empties the element table, which makes the root node empty.
 */
#include "xmlnode.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <cstring>
#include <memory>

namespace objectdb {

/// Fills a file's tables from libxml2's SAX2 events, which hand each name and value where it lies.
class XmlFileBuilder {
public:
    XmlFileBuilder(XmlFile& file, xmlParserCtxt& context) : file_(file), context_(context) {}

    static void OnStart(void* self, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                        int attributeCount, int, const xmlChar** attributes)
    {
        static_cast<XmlFileBuilder*>(self)->Start(name, attributeCount, attributes);
    }
    static void OnEnd(void* self, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        XmlFileBuilder& b = *static_cast<XmlFileBuilder*>(self);
        // Both stacks are pushed together in Start and must be popped together, so that their tops
        // describe the same element.
        b.open_.pop_back();
        b.lastChild_.pop_back();
    }

private:
    XmlFile::Span Keep(const xmlChar* begin, const xmlChar* end)
    {
        // The offset is taken before the append, when the buffer's size is where the new text will
        // begin.
        const XmlFile::Span span{static_cast<uint32_t>(file_.text_.size()), static_cast<uint32_t>(end - begin)};
        file_.text_.append(reinterpret_cast<const char*>(begin), span.size);
        return span;
    }

    void Start(const xmlChar* name, int attributeCount, const xmlChar** attributes)
    {
        const auto index = static_cast<uint32_t>(file_.elements_.size());
        XmlFile::Element e;
        e.name = Keep(name, name + std::strlen(reinterpret_cast<const char*>(name)));
        e.line = context_.input ? context_.input->line : 0;
        e.firstAttribute = static_cast<uint32_t>(file_.attributes_.size());
        e.attributeCount = static_cast<uint32_t>(attributeCount);
        // Five pointers an attribute: its local name, prefix, namespace, and its value's bounds.
        for (int i = 0; i < attributeCount; ++i) {
            // For example the third attribute, i = 2, starts at pointer 10. Its value runs from
            // a[3] up to a[4] and is not null-terminated, hence the two bounds.
            const xmlChar* const* a = attributes + 5 * i;
            const XmlFile::Span attributeName = Keep(a[0], a[0] + std::strlen(reinterpret_cast<const char*>(a[0])));
            file_.attributes_.push_back({attributeName, Keep(a[3], a[4])});
        }
        file_.elements_.push_back(e);
        if (!open_.empty()) {
            // Here 0 means no child yet, which is unambiguous because element 0 is the root and
            // never a child. With children 1 and 2 under the root, the first sets the root's
            // firstChild to 1 and the second sets element 1's nextSibling to 2.
            uint32_t& last = lastChild_.back();
            (last ? file_.elements_[last].nextSibling : file_.elements_[open_.back()].firstChild) = index;
            last = index;
        }
        open_.push_back(index);
        lastChild_.push_back(0);
    }

    XmlFile& file_;
    xmlParserCtxt& context_;
    std::vector<uint32_t> open_, lastChild_; ///< the open elements, and the last child of each so far
};

bool XmlFile::Parse(std::string_view xml, std::string& error)
{
    text_.clear();
    elements_.clear();
    attributes_.clear();
    text_.reserve(xml.size());
    xmlInitParser();
    const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(
        xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size())), xmlFreeParserCtxt);
    if (!context || !context->sax) {
        error = "the parser could not start";
        return false;
    }
    XmlFileBuilder builder(*this, *context);
    xmlSAXHandler handler{};
    // Without this mark libxml2 ignores the namespace-aware callbacks set below.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &XmlFileBuilder::OnStart;
    handler.endElementNs = &XmlFileBuilder::OnEnd;
    *context->sax = handler;
    // libxml2 passes this pointer as self to the callbacks, so the builder must outlive the parse.
    context->userData = &builder;
    // References are replaced in the values handed over (else "&amp;" comes as "&#38;"): with no
    // handler for declarations, the only entities known are XML's own five.
    xmlCtxtUseOptions(context.get(), XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const int status = xmlParseDocument(context.get());
    if (status == 0 && context->wellFormed && !elements_.empty()) return true;
    const xmlError* e = xmlCtxtGetLastError(context.get());
    error = e && e->message ? e->message : "no root element";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    // Elements read before the error are dropped, so that Root gives no node for a half-read file.
    elements_.clear();
    return false;
}

} // namespace objectdb
