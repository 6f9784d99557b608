#include "saxschemavalue.h"

#include <limits>
#include "lmcomexception.h"
#include "numbertext.h"
#include "win/wintext.h"

namespace {

bool IsEmptyText(const OLECHAR* text)
{
    return !text || text[0] == u'\0';
}

/// The boolean words of request values; anything else is no value.
bool ParseSchemaBoolean(const OLECHAR* text, bool* value)
{
    static constexpr struct {
        const OLECHAR* word;
        bool value;
    } kWords[] = {{u"1", true},      {u"true", true}, {u"on", true},  {u"yes", true}, {u"t", true},
                  {u"0", false},     {u"false", false}, {u"off", false}, {u"no", false}, {u"f", false}};
    for (const auto& entry : kWords) {
        if (_wcsicmp(text, entry.word) == 0) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

/// E_INVALIDARG with an error object naming the text; the parser, which knows the attribute's
/// name, describes the failure again with it.
HRESULT RefuseNumber(const OLECHAR* text, const OLECHAR* form)
{
    SetErrorInfo(0, nullptr); // an earlier call's error object is no cause of this one
    LMComException e;
    e.Record(LM_LOCATION, E_INVALIDARG, u"The value '%ls' is not %ls", text, form);
    return e.ReturnHRESULT();
}

} // namespace

HRESULT SAXSchemaValue::FromText(SAXSchemaValue* value, LONG type, const OLECHAR* text)
{
    if (!value) return E_POINTER;
    value->type = type;
    value->isNull = false;
    switch (type) {
    case SAXValueString:
        value->text = text;
        return S_OK;
    case SAXValueReal:
        // No text is no value; text that is no finite real is refused, never read as NaN or as
        // the number it begins with.
        value->real = std::numeric_limits<double>::quiet_NaN();
        value->isNull = !text;
        return !text || ReadFiniteRealText(text, &value->real) ? S_OK : RefuseNumber(text, u"a number");
    case SAXValueInteger:
        value->integer = 0;
        value->isNull = !text;
        return !text || ReadWholeNumberText(text, &value->integer) ? S_OK : RefuseNumber(text, u"a whole number");
    case SAXValueBoolean:
        value->boolean = false;
        value->isNull = IsEmptyText(text) || !ParseSchemaBoolean(text, &value->boolean);
        return S_OK;
    default: {
        LMComException e;
        e.Record(LM_LOCATION, E_FAIL, u"Unknown data type specified for conversion");
        return e.ReturnHRESULT();
    }
    }
}

CComBSTR TypedValueToXML(const SAXSchemaValue& value)
{
    CComVariant variant;
    switch (value.type) {
    case SAXValueString: variant = CComVariant(value.text); break;
    case SAXValueReal: variant = CComVariant(value.real); break;
    case SAXValueInteger: variant = CComVariant(value.integer); break;
    case SAXValueBoolean: variant = CComVariant(value.boolean); break;
    default: LMComException().Throw(LM_LOCATION, E_INVALIDARG, u"No defined XML format for given type");
    }
    HRESULT hr = variant.ChangeType(VT_BSTR);
    if (FAILED(hr)) {
        LMComException e;
        e.Assign(hr);
        e.Throw(LM_LOCATION, nullptr);
    }
    return CComBSTR(variant.bstrVal);
}
