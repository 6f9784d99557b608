// Drives the XML text writer with a sequence of operations read from the input. In the
// well-formed mode the sequence keeps one root element open, uses fixed names and distinct
// attributes, and closes what it opened; the writer's text must then parse as XML, whatever
// the values, texts and CDATA held (escaping, illegal characters, "]]>" splitting). In the
// free mode any call may come in any order and must only answer, never crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include "com/cocreate.h"
#include "com/errorinfo.h"
#include "lmxmlutils.h"
#include "msxml/msxml.h"
#include "sanitizeroptions.h"

namespace {

void Require(bool condition)
{
    if (!condition) __builtin_trap();
}

/// Deeper documents are refused by the reader, so the well-formed mode stays below.
constexpr size_t kMaxDepth = 200;

const OLECHAR* const kNames[] = {u"A", u"B", u"Item", u"x", u"Name", u"v1", u"_u", u"b.c"};

/// Reads the operation sequence.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return position_ >= size_; }
    uint8_t Byte() { return Empty() ? 0 : data_[position_++]; }
    const OLECHAR* Name() { return kNames[Byte() % std::size(kNames)]; }
    /// A text of up to 63 UTF-16 units taken whole from the input (any value, NUL aside).
    std::u16string Text()
    {
        size_t length = Byte() % 64;
        std::u16string text;
        for (size_t i = 0; i < length && !Empty(); ++i) {
            // Each byte read in a statement of its own: the operands of | may be evaluated in
            // either order, and the low byte comes first.
            const unsigned low = Byte();
            const unsigned high = Byte();
            OLECHAR c = static_cast<OLECHAR>(low | (high << 8));
            if (c) text.push_back(c);
        }
        return text;
    }
    LONG Long()
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<LONG>(bits);
    }
    double Real()
    {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<uint64_t>(Byte()) << (8 * i);
        double d;
        static_assert(sizeof d == sizeof bits);
        __builtin_memcpy(&d, &bits, sizeof d);
        return d;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

/// One VARIANT of a kind chosen by the input, the unconvertible object included.
CComVariant MakeVariant(Input& in, IUnknown* object)
{
    switch (in.Byte() % 7) {
    case 0: return CComVariant();
    case 1: return CComVariant(in.Long());
    case 2: return CComVariant(in.Real());
    case 3: return CComVariant(in.Byte() & 1 ? true : false);
    case 4: return CComVariant(in.Text().c_str());
    case 5: return CComVariant(object);
    default: {
        CComVariant v;
        v.vt = VT_NULL;
        return v;
    }
    }
}

void ParseMustSucceed(const CComBSTR& xml)
{
    ComPtr<ISAXXMLReader> reader;
    Require(SUCCEEDED(CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&reader))));
    VARIANT input;
    VariantInit(&input);
    input.vt = VT_BSTR;
    input.bstrVal = xml.m_str;
    if (reader->parse(input) == S_OK) return;
    std::fprintf(stderr, "not well-formed:\n");
    for (OLECHAR c : xml.View().substr(0, 4000))
        std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\u%04X", static_cast<unsigned>(c));
    std::fprintf(stderr, "\n");
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterXmlClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    const bool wellFormed = !(in.Byte() & 1);
    ComPtr<ilmXMLStringWriter> w;
    Require(CreateXMLStringWriter(IID_PPV_ARGS(&w)) == S_OK);
    w->SetIndent(in.Byte() & 1);
    ComPtr<ISequentialStream> stream;
    Require(w.As(&stream) == S_OK);
    ComPtr<IUnknown> object(stream.Get());

    // The well-formed mode's own view of the document: open elements and the attribute names
    // already in the open start tag.
    std::vector<const OLECHAR*> open;
    std::set<std::u16string> attributes;
    bool inStartTag = false;
    if (wellFormed) {
        if (in.Byte() & 1) w->StartDocument();
        open.push_back(u"Root");
        Require(w->StartElement(u"Root") == S_OK);
        inStartTag = true;
    }

    while (!in.Empty()) {
        const uint8_t op = in.Byte() % 18;
        if (wellFormed) {
            switch (op) {
            case 0: case 1: {
                const OLECHAR* name = in.Name();
                if (open.size() >= kMaxDepth) break;
                Require(w->StartElement(name) == S_OK);
                open.push_back(name);
                attributes.clear();
                inStartTag = true;
                break;
            }
            case 2: case 3:
                if (open.size() > 1) {
                    Require(w->EndElement(open.back()) == S_OK);
                    open.pop_back();
                    inStartTag = false;
                }
                break;
            case 4: case 5: case 6: case 7: case 8: {
                const OLECHAR* name = in.Name();
                std::u16string text = in.Text();
                if (!inStartTag || !attributes.insert(name).second) break;
                HRESULT hr = S_OK;
                switch (op) {
                case 4: hr = w->WriteAttributeString(name, text.c_str()); break;
                case 5: hr = w->WriteAttributeLong(name, in.Long()); break;
                case 6: hr = w->WriteAttributeReal(name, in.Real()); break;
                case 7: hr = w->WriteAttributeBool(name, in.Byte() & 1); break;
                default: {
                    CComVariant v = MakeVariant(in, object);
                    hr = w->WriteAttribute(name, v);
                    if (FAILED(hr)) attributes.erase(name);
                    break;
                }
                }
                Require(SUCCEEDED(hr) || op == 8);
                break;
            }
            case 9: Require(w->WriteText(in.Text().c_str()) == S_OK); inStartTag = false; break;
            case 10: Require(w->WriteCData(in.Text().c_str()) == S_OK); inStartTag = false; break;
            case 11: Require(w->CloseStartTag() == S_OK); inStartTag = false; break;
            // The name is read before the value: the arguments of one call may be evaluated in
            // any order.
            case 12: {
                const OLECHAR* name = in.Name();
                Require(w->WriteElementString(name, in.Text().c_str()) == S_OK);
                inStartTag = false;
                break;
            }
            case 13: {
                const OLECHAR* name = in.Name();
                Require(w->WriteElementLong(name, in.Long()) == S_OK);
                inStartTag = false;
                break;
            }
            case 14: {
                const OLECHAR* name = in.Name();
                Require(w->WriteElementReal(name, in.Real()) == S_OK);
                inStartTag = false;
                break;
            }
            case 15: {
                const OLECHAR* name = in.Name();
                Require(w->WriteElementBool(name, in.Byte() & 1) == S_OK);
                inStartTag = false;
                break;
            }
            default: {
                const OLECHAR* name = in.Name();
                CComVariant v = MakeVariant(in, object);
                if (SUCCEEDED(w->WriteElement(name, v))) inStartTag = false;
                break;
            }
            }
        } else {
            std::u16string text = in.Text();
            const OLECHAR* name = (in.Byte() & 7) ? in.Name() : nullptr;
            switch (op) {
            case 0: w->StartElement(name); break;
            case 1: w->EndElement(name); break;
            case 2: w->WriteAttributeString(name, (in.Byte() & 1) ? text.c_str() : nullptr); break;
            case 3: w->WriteAttributeLong(name, in.Long()); break;
            case 4: w->WriteAttribute(name, MakeVariant(in, object)); break;
            case 5: w->WriteText(text.c_str()); break;
            case 6: w->WriteCData(text.c_str()); break;
            case 7: w->CloseStartTag(); break;
            case 8: w->WriteElement(name, MakeVariant(in, object)); break;
            case 9: w->WriteElementString(name, text.c_str()); break;
            case 10: w->AppendXML(text.c_str(), static_cast<ULONG>(text.size())); break;
            case 11: w->Reset(); break;
            case 12: {
                ULONG written = 0;
                stream->Write(text.data(), static_cast<ULONG>(text.size() * 2) - (in.Byte() & 1), &written);
                break;
            }
            case 13: {
                char buffer[8];
                ULONG read = 0;
                Require(stream->Read(buffer, sizeof buffer, &read) == STG_E_ACCESSDENIED);
                break;
            }
            case 14: w->SetIndent(!w->GetIndent()); break;
            case 15: w->StartDocument(); break;
            default: w->WriteElementReal(name, in.Real()); break;
            }
        }
    }

    if (wellFormed) {
        while (!open.empty()) {
            Require(w->EndElement(open.back()) == S_OK);
            open.pop_back();
        }
    }
    CComBSTR xml;
    Require(w->GetXML(&xml) == S_OK);
    Require(xml.Length() == w->GetLength());
    std::u16string copy(static_cast<size_t>(w->GetLength()) + 1, u'?');
    Require(w->CopyXML(copy.data()) == S_OK && copy.back() == u'\0');
    Require(copy.compare(0, xml.Length(), xml.View()) == 0);
    if (wellFormed) ParseMustSucceed(xml);
    SetErrorInfo(0, nullptr);
    return 0;
}
