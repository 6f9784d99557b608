// The XML layer against libxml2 used directly on the same input: SAX parsing, DOM load and
// serialise, DOM build and serialise. The layer should cost at most twice libxml2's time.
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include "com/cocreate.h"
#include "com/objectbase.h"
#include "msxml/msxml.h"

namespace {

// Times the COM XML layer and plain libxml2 on equal work, in three pairs of benchmarks: SAX
// parsing, load and serialise, build and serialise. The parsing pairs read one generated text,
// held as UTF-8 for libxml2 and as UTF-16 for the layer; the building pair takes its item ids from
// one shared table. These inputs are kept in function statics, so they are made once. This
// constant sets the number of items in both the text and the built trees, which keeps the pairs
// comparable.
constexpr int kItems = 2000;

std::string InputUtf8()
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Plant Name=\"Sample\">\n";
    for (int i = 0; i < kItems; ++i) {
        std::string n = std::to_string(i);
        // An item has five attributes, an empty child and a child with text. The entity makes the
        // parser decode something, and the line breaks and indents add text that holds nothing but
        // white space.
        s += "  <Item ID=\"" + n + "\" Name=\"Item " + n + "\" X=\"1.5\" Y=\"-2.25\" Class=\"Equipment\">\n"
             "    <Point x=\"10\" y=\"20\"/>\n"
             "    <Label Style=\"bold\">Text of item " + n + " &amp; more</Label>\n"
             "  </Item>\n";
    }
    return s + "</Plant>\n";
}

const std::string& Utf8()
{
    static const std::string text = InputUtf8();
    return text;
}

const std::u16string& Utf16()
{
    // Widens byte by byte, one code unit for each. That is right for ASCII alone; a character of
    // several UTF-8 bytes would come out as several wrong units.
    static const std::u16string text(Utf8().begin(), Utf8().end());  // the input is ASCII
    return text;
}

/// A content handler that only counts, as a lower bound on any real handler.
class Counter : public ComObjectRoot<ISAXContentHandler> {
public:
    long long elements = 0, attributes = 0, units = 0;
    HRESULT putDocumentLocator(ISAXLocator*) override { return S_OK; }
    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startPrefixMapping(const OLECHAR*, int, const OLECHAR*, int) override { return S_OK; }
    HRESULT endPrefixMapping(const OLECHAR*, int) override { return S_OK; }
    // Asks for the attribute count through the interface, so the cost of reaching the attributes
    // is part of the measured time, but no name or value is read.
    HRESULT startElement(const OLECHAR*, int, const OLECHAR*, int, const OLECHAR*, int, ISAXAttributes* a) override
    {
        int n = 0;
        a->getLength(&n);
        ++elements;
        attributes += n;
        return S_OK;
    }
    HRESULT endElement(const OLECHAR*, int, const OLECHAR*, int, const OLECHAR*, int) override { return S_OK; }
    HRESULT characters(const OLECHAR*, int n) override
    {
        // Adds lengths and does not count calls, because a SAX parser may deliver one text in
        // several pieces.
        units += n;
        return S_OK;
    }
    HRESULT ignorableWhitespace(const OLECHAR*, int) override { return S_OK; }
    HRESULT processingInstruction(const OLECHAR*, int, const OLECHAR*, int) override { return S_OK; }
    HRESULT skippedEntity(const OLECHAR*, int) override { return S_OK; }
};

void SaxLayer(benchmark::State& state)
{
    ComPtr<ISAXXMLReader> reader;
    CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&reader));
    ComPtr<CComObject<Counter>> counter(new CComObject<Counter>());
    reader->putContentHandler(counter.Get());
    // The string and its variant are made before the loop, so converting the input is not timed.
    const CComBSTR source(Utf16());
    CComVariant text(source);
    for (auto _ : state) {
        if (reader->parse(text) != S_OK) state.SkipWithError("parse failed");
    }
    benchmark::DoNotOptimize(counter->elements);
    // Uses the UTF-8 size although the layer reads UTF-16, so that both sides of a pair report
    // bytes per second on the same scale.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Utf8().size()));
}
BENCHMARK(SaxLayer);

struct RawCounts {
    long long elements = 0, attributes = 0, characters = 0;
};

void SaxLibxml2(benchmark::State& state)
{
    // Handlers left null are skipped by libxml2, so just elements and characters are reported.
    xmlSAXHandler sax{};
    // libxml2 calls startElementNs only if the handler carries this SAX2 mark.
    sax.initialized = XML_SAX2_MAGIC;
    // The lambda captures nothing, so it converts to a C function pointer; the counts reach it
    // through the context pointer. Here n is the number of attributes.
    sax.startElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int n,
                            int, const xmlChar**) {
        auto* c = static_cast<RawCounts*>(ctx);
        ++c->elements;
        c->attributes += n;
    };
    sax.characters = [](void* ctx, const xmlChar*, int n) { static_cast<RawCounts*>(ctx)->characters += n; };
    RawCounts counts;
    for (auto _ : state) {
        if (xmlSAXUserParseMemory(&sax, &counts, Utf8().data(), static_cast<int>(Utf8().size())) != 0)
            state.SkipWithError("parse failed");
    }
    benchmark::DoNotOptimize(counts.elements);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Utf8().size()));
}
BENCHMARK(SaxLibxml2);

void DomLoadAndSerialiseLayer(benchmark::State& state)
{
    ComPtr<IXMLDOMDocument2> doc;
    // One document serves the whole run, so a later load also pays for replacing the tree before
    // it. The libxml2 side frees its document in each round instead.
    CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&doc));
    CComBSTR text(Utf16());
    for (auto _ : state) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        doc->loadXML(text, &ok);
        CComBSTR xml;
        doc->get_xml(&xml);
        if (!ok || xml.Length() == 0) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Utf8().size()));
}
BENCHMARK(DomLoadAndSerialiseLayer);

void DomLoadAndSerialiseLibxml2(benchmark::State& state)
{
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(Utf8().data(), static_cast<int>(Utf8().size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        xmlChar* out = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc, &out, &size);
        if (!doc || size == 0) state.SkipWithError("load failed");
        // The dumped buffer belongs to the caller and needs freeing apart from the document.
        xmlFree(out);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Utf8().size()));
}
BENCHMARK(DomLoadAndSerialiseLibxml2);

/// The names and values both sides build from, made once.
struct BuildInput {
    std::vector<std::string> ids;
    std::vector<CComBSTR> idTexts;
    BuildInput()
    {
        for (int i = 0; i < kItems; ++i) {
            ids.push_back(std::to_string(i));
            std::u16string wide(ids.back().begin(), ids.back().end());
            idTexts.emplace_back(wide);
        }
    }
};

const BuildInput& Input()
{
    static const BuildInput input;
    return input;
}

void DomBuildAndSerialiseLayer(benchmark::State& state)
{
    // Fetched before the loop, so filling the table is not timed.
    const BuildInput& in = Input();
    const CComBSTR plant(u"Plant"), item(u"Item"), point(u"Point"), id(u"ID"), name(u"Name"), x(u"X"), y(u"y"),
        label(u"Label");
    // X and y are numbers here, so turning 1.5 and 20 into text is part of the layer's measured
    // time. The libxml2 side is given the finished strings.
    const CComVariant nameValue(u"Item name"), xValue(1.5), yValue(LONG(20));
    const CComBSTR labelText(u"Text of item & more");
    for (auto _ : state) {
        ComPtr<IXMLDOMDocument2> doc;
        CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&doc));
        ComPtr<IXMLDOMElement> root;
        doc->createElement(plant, &root);
        doc->appendChild(root, nullptr);
        for (int i = 0; i < kItems; ++i) {
            // Declared inside the loop so that the references to the item's nodes are released at
            // the end of each round, as a caller building a document would do.
            ComPtr<IXMLDOMElement> e, p, l;
            ComPtr<IXMLDOMText> t;
            doc->createElement(item, &e);
            e->setAttribute(id, CComVariant(in.idTexts[static_cast<size_t>(i)]));
            e->setAttribute(name, nameValue);
            e->setAttribute(x, xValue);
            doc->createElement(point, &p);
            p->setAttribute(y, yValue);
            e->appendChild(p, nullptr);
            doc->createElement(label, &l);
            doc->createTextNode(labelText, &t);
            l->appendChild(t, nullptr);
            e->appendChild(l, nullptr);
            // The item joins the root after its children are in place. The libxml2 version
            // attaches nodes in the same order, so both build the same tree.
            root->appendChild(e, nullptr);
        }
        CComBSTR xml;
        doc->get_xml(&xml);
        benchmark::DoNotOptimize(xml.m_str);
    }
}
BENCHMARK(DomBuildAndSerialiseLayer);

void DomBuildAndSerialiseLibxml2(benchmark::State& state)
{
    const BuildInput& in = Input();
    for (auto _ : state) {
        xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
        xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "Plant", nullptr);
        xmlDocSetRootElement(doc, root);
        for (int i = 0; i < kItems; ++i) {
            xmlNodePtr e = xmlNewDocNode(doc, nullptr, BAD_CAST "Item", nullptr);
            xmlNewProp(e, BAD_CAST "ID", BAD_CAST in.ids[static_cast<size_t>(i)].c_str());
            xmlNewProp(e, BAD_CAST "Name", BAD_CAST "Item name");
            xmlNewProp(e, BAD_CAST "X", BAD_CAST "1.5");
            xmlNodePtr p = xmlNewDocNode(doc, nullptr, BAD_CAST "Point", nullptr);
            xmlNewProp(p, BAD_CAST "y", BAD_CAST "20");
            xmlAddChild(e, p);
            xmlNodePtr l = xmlNewDocNode(doc, nullptr, BAD_CAST "Label", nullptr);
            // xmlNewDocText takes the string as plain text and the ampersand is escaped on output.
            // Passed as the content argument of xmlNewDocNode, it would be read as the start of an
            // entity reference.
            xmlAddChild(l, xmlNewDocText(doc, BAD_CAST "Text of item & more"));
            xmlAddChild(e, l);
            // Linked nodes belong to the document, so the single xmlFreeDoc below releases the
            // whole tree.
            xmlAddChild(root, e);
        }
        xmlChar* out = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc, &out, &size);
        benchmark::DoNotOptimize(out);
        xmlFree(out);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(DomBuildAndSerialiseLibxml2);

} // namespace
