// Feeds arbitrary text to request parsers over request tables: three written here and the
// service's own DocumentSchema, whose source the target compiles. The first byte chooses the
// table, the parser's flags, the text's encoding (UTF-8 or raw UTF-16) and which handler call
// answers the early end or a failure. Whatever the text, the parse must not crash, leak or
// read out of bounds, and a successful parse must have ended every element it started.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "msxml/msxml.h"
#include "reading/documentschema.h"
#include "sanitizeroptions.h"
#include "saxschemaparser.h"
#include "win/winutf.h"

namespace {

// "RadAzuDiagram::ShowLabels": a root listing one kind of child.
const SAXSchemaRecord kShowLabels[] = {
    {SAXRecordTableStart, nullptr, 0},        {SAXRecordElement, u"ShowLabels", 0},
    {SAXRecordChild, nullptr, 1},             {SAXRecordAttributeInteger, u"DocumentId", 2},
    {SAXRecordElementEnd, nullptr, 0},        {SAXRecordElement, u"Label", 1},
    {SAXRecordAttributeInteger, u"ServerReference", 3}, {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

// "RadAzuDiagram::AddFitting": one element with typed attributes.
const SAXSchemaRecord kAddFitting[] = {
    {SAXRecordTableStart, nullptr, 0},   {SAXRecordElement, u"AddFitting", 0},
    {SAXRecordAttributeInteger, u"Parent", 1}, {SAXRecordAttributeString, u"Type", 2},
    {SAXRecordElementEnd, nullptr, 0},   {SAXRecordTableEnd, nullptr, 0},
};

// A document request with text elements of every type and a block no parent lists.
const SAXSchemaRecord kDocument[] = {
    {SAXRecordTableStart, nullptr, 0},         {SAXRecordElement, u"Document", 0},
    {SAXRecordAttributeInteger, u"DocumentId", 1}, {SAXRecordAttributeReal, u"Scale", 2},
    {SAXRecordAttributeBoolean, u"Last", 3},   {SAXRecordAttributeString, u"Case", 4},
    {SAXRecordChild, nullptr, 1},              {SAXRecordChild, nullptr, 2},
    {SAXRecordChild, nullptr, 3},              {SAXRecordChild, nullptr, 4},
    {SAXRecordChild, nullptr, 5},              {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordElement, u"Item", 1},            {SAXRecordAttributeInteger, u"Id", 1},
    {SAXRecordChild, nullptr, 1},              {SAXRecordChild, nullptr, 2},
    {SAXRecordElementEnd, nullptr, 0},         {SAXRecordTextString, u"Name", 2},
    {SAXRecordTextReal, u"Width", 3},          {SAXRecordTextInteger, u"Count", 4},
    {SAXRecordTextBoolean, u"Flag", 5},        {SAXRecordElement, u"Port", 6},
    {SAXRecordAttributeString, u"Id", 1},      {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

// Null: the service's document request table.
const SAXSchemaRecord* const kTables[] = {kShowLabels, kAddFitting, kDocument, nullptr};

void Require(bool condition)
{
    if (!condition) __builtin_trap();
}

/// Checks that every value it is given is readable, hands itself out for every complex child,
/// and counts starts and ends; answers `answer` from call number `failAt` of its kind.
class CheckingHandler : public DefaultSAXSchemaElementHandler {
public:
    LONG started = 0;
    LONG ended = 0;
    int failAt = -1;
    HRESULT answer = S_OK;

    HRESULT OnElementStart(ULONG) override { ++started; return Answer(0); }
    HRESULT OnElementEnd(ULONG) override { ++ended; return Answer(1); }
    HRESULT GetChildHandler(ULONG, SAXSchemaElementHandler** handler) override
    {
        *handler = this;
        return Answer(2);
    }
    HRESULT OnChildEnd(ULONG, SAXSchemaElementHandler* child) override
    {
        Require(!child || child == this);
        return Answer(3);
    }
    HRESULT SetAttribute(ULONG, const SAXSchemaValue& value) override { return Check(value, 4); }
    HRESULT SetChildValue(ULONG, const SAXSchemaValue& value) override { return Check(value, 5); }
    HRESULT OnCharacters(const OLECHAR* text, int length) override
    {
        Require(text && length > 0);
        volatile OLECHAR last = text[length - 1];
        (void)last;
        return Answer(6);
    }

private:
    HRESULT Check(const SAXSchemaValue& value, int call)
    {
        Require(value.type >= SAXValueString && value.type <= SAXValueBoolean);
        if (value.type == SAXValueString && value.text) {
            volatile size_t n = std::u16string_view(value.text).size();
            (void)n;
        }
        return Answer(call);
    }
    HRESULT Answer(int call) { return call == failAt ? answer : S_OK; }
};

class FuzzParser : public DocumentSchema {
public:
    explicit FuzzParser(const SAXSchemaRecord* table) : table_(table) {}
    const SAXSchemaRecord* GetSchemaTable() override
    {
        return table_ ? table_ : DocumentSchema::GetSchemaTable();
    }
    HRESULT GetChildHandler(ULONG id, SAXSchemaElementHandler** handler) override
    {
        if (id == 0) *handler = &handler_;
        return id == 0 ? S_OK : E_INVALIDARG;
    }
    CheckingHandler handler_;

private:
    const SAXSchemaRecord* table_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterXmlClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t control = data[0];
    const uint8_t failure = data[1];
    data += 2;
    size -= 2;

    std::u16string text;
    if (control & 0x10) {
        text.assign(reinterpret_cast<const char16_t*>(data), size / 2);
    } else {
        text = ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    }

    FuzzParser parser(kTables[control & 0x3]);
    parser.SetCaseInsensitive(control & 0x4);
    parser.SetIgnoreUnexpected(!(control & 0x8));
    parser.handler_.failAt = (failure & 0x7) < 7 ? (failure & 0x7) : -1;
    parser.handler_.answer = (failure & 0x8) ? LM_E_PARSE_ABORTED : E_FAIL;

    CComBSTR bstr(static_cast<UINT>(text.size()), text.data());
    HRESULT hr = parser.Parse(bstr);
    if (hr == S_OK) Require(parser.handler_.started == parser.handler_.ended);
    else Require(FAILED(hr) && !parser.Aborted());
    // A second parse with the same parser starts afresh.
    if (control & 0x20) {
        parser.handler_.failAt = -1;
        parser.Parse(bstr);
    }
    SetErrorInfo(0, nullptr);
    return 0;
}
