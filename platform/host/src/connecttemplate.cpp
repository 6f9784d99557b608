#include "hostimpl/connecttemplate.h"

#include <string>
#include <vector>
#include "hostimpl/dispatchless.h"
#include "hostimpl/host.h"
#include "objectdb/objectdb.h"

namespace lmhost {
namespace {

/// Raised inside the method: the failure and its description.
struct Refusal {
    HRESULT hr;
    std::u16string text;
};

void Check(HRESULT hr)
{
    if (FAILED(hr)) throw Refusal{hr, {}};
}

ComPtr<LMAttribute> AttributeOf(LMObject* object, const char16_t* name, const VARIANT& qualifier)
{
    CComVariant attribute;
    Check(object->GetAttribute(CComBSTR(name), qualifier, &attribute));
    return attribute.vt == VT_DISPATCH ? QueryTo<LMAttribute>(attribute.pdispVal) : nullptr;
}

/// The value at a 1-based index (VT_EMPTY when the class has no such attribute).
CComVariant ValueOf(LMObject* object, const char16_t* name, LONG index = 1, const VARIANT& qualifier = CComVariant())
{
    CComVariant value;
    if (ComPtr<LMAttribute> attribute = AttributeOf(object, name, qualifier))
        Check(attribute->GetValue(CComVariant(index), CComVariant(), &value));
    return value;
}

ComPtr<LMObject> ObjectOf(const VARIANT& value)
{
    return (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && value.punkVal ? QueryTo<LMObject>(value.punkVal)
                                                                                 : nullptr;
}

LONG IdOf(LMObject* object)
{
    LONG id = 0;
    if (object) object->GetId(&id);
    return id;
}

double RealOf(LMObject* object, const char16_t* name)
{
    CComVariant value = ValueOf(object, name);
    return SUCCEEDED(value.ChangeType(VT_R8)) ? value.dblVal : 0.0;
}

/// The frame an element is drawn on, as the object model answers it (its "Frame" rule, which the
/// service, the keepers and the plant's verification ask too); null when it lies on none.
ComPtr<LMObject> FrameOf(LMObject* element)
{
    CComVariant frame;
    Check(element->EvaluateRule(CComBSTR(LM_RULE_FRAME), &frame));
    return frame.vt == VT_DISPATCH && frame.pdispVal ? QueryTo<LMObject>(frame.pdispVal) : nullptr;
}

/// The objects of a many-valued attribute, in order (null for a value that is no object).
std::vector<ComPtr<LMObject>> ObjectsOf(LMObject* object, const char16_t* name)
{
    std::vector<ComPtr<LMObject>> objects;
    ComPtr<LMAttribute> attribute = AttributeOf(object, name, CComVariant());
    LONG count = 0;
    if (attribute) Check(attribute->GetValueCount(&count));
    for (LONG i = 1; i <= count; ++i) {
        CComVariant value;
        Check(attribute->GetValue(CComVariant(i), CComVariant(), &value));
        objects.push_back(ObjectOf(value));
    }
    return objects;
}

/// Whether one of the item's representations is drawn on the frame.
bool Shows(LMObject* frame, LMObject* item)
{
    for (const ComPtr<LMObject>& representation : ObjectsOf(item, u"Representations"))
        if (representation && IdOf(FrameOf(representation.Get()).Get()) == IdOf(frame)) return true;
    return false;
}

std::u16string Escaped(std::u16string_view text)
{
    std::u16string out;
    for (char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

/// How far apart, in metres, the expanded items stand beside their target.
constexpr double kItemSpacing = 0.04;

std::u16string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.16g", value);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Number(LONG value)
{
    std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

/// A Construct of a symbol presenting the item at (x, y).
std::u16string Construct(LMObject* item, std::u16string_view symbol, double x, double y)
{
    return u"<Construct><AnnotationElement><SubClass><EquipmentAnnotation/></SubClass>"
           u"<PresentedObjectReference ServerReference=\"" + Number(IdOf(item)) +
           u"\"/><Primitive><SymbolInstance SymbolReference=\"" + Escaped(symbol) +
           u"\"><Transform ShiftX=\"" + Number(x) + u"\" ShiftY=\"" + Number(y) +
           u"\" ScaleFactor=\"1\" RotationAngle=\"0\"/></SymbolInstance></Primitive></AnnotationElement></Construct>";
}

/// The modify message that draws the template's items the target's frame does not show yet,
/// 40 mm (the diagram's unit is the metre) apart to the right of the target; empty when there is
/// nothing to draw.
std::u16string ConnectMessage(LMObject* expansion, LMObject* target)
{
    ComPtr<LMObject> frame = FrameOf(target);
    ComPtr<LMObject> diagram = frame ? ObjectOf(ValueOf(frame.Get(), u"Documents")) : nullptr;
    ComPtr<LMObject> current = diagram ? ObjectOf(ValueOf(diagram.Get(), u"CurrentSchematic")) : nullptr;
    if (!current || IdOf(current.Get()) != IdOf(frame.Get()))
        throw Refusal{E_INVALIDARG, u"The target " + Number(IdOf(target)) + u" is drawn on no current frame of a diagram"};
    CComVariant caseId = ValueOf(diagram.Get(), u"DefaultCase");
    if (FAILED(caseId.ChangeType(VT_I4))) caseId = CComVariant(LONG{-1});
    const double x = RealOf(target, u"X"), y = RealOf(target, u"Y");
    std::u16string constructs;
    int drawn = 0;
    for (const ComPtr<LMObject>& item : ObjectsOf(expansion, u"Items")) {
        if (!item || Shows(frame.Get(), item.Get())) continue;
        CComVariant symbol = ValueOf(item.Get(), u"DefaultSymbol", 1, caseId);
        if (symbol.vt != VT_BSTR || SysStringLen(symbol.bstrVal) == 0) continue;
        constructs += Construct(item.Get(), TextOf(symbol.bstrVal), x + kItemSpacing * ++drawn, y);
    }
    if (constructs.empty()) return {};
    return u"<Modifications DocumentId=\"" + Number(IdOf(diagram.Get())) + u"\">" + constructs + u"</Modifications>";
}

HRESULT ConnectTemplate(Host& host, LMObject* expansion, SAFEARRAY* args)
{
    try {
        CComVariant argument;
        LONG first = 1;
        if (!expansion || !args || FAILED(SafeArrayGetLBound(args, 1, &first)) ||
            FAILED(SafeArrayGetElement(args, &first, &argument)))
            throw Refusal{E_INVALIDARG, u"ConnectTemplate takes the drawn item to connect to"};
        ComPtr<LMObject> target = ObjectOf(argument);
        if (!target) throw Refusal{E_INVALIDARG, u"ConnectTemplate takes the drawn item to connect to"};
        std::u16string message = ConnectMessage(expansion, target.Get());
        if (message.empty()) return S_OK;
        // Served as the requesting client's own modify, nested in its request: the host rolls a
        // failed one back alone, and the constructs reach every viewer with the request's events.
        const std::u16string client = host.Store().CurrentClient();
        CallResult r = host.Call(u"RadAzuDiagram::Modify", message, client);
        return FAILED(r.hr) ? ReportFailure(r.hr, r.errorDescription) : S_OK;
    } catch (const Refusal& refusal) {
        if (refusal.text.empty()) return refusal.hr; // the failed call's error object stands
        return ReportFailure(refusal.hr, refusal.text);
    }
}

} // namespace

void InstallConnectTemplate(Host& host)
{
    host.Library().RegisterMethod(u"ExpansionTemplate", u"ConnectTemplate",
                                  [&host](LMObject* self, SAFEARRAY* args, VARIANT*) {
                                      return ConnectTemplate(host, self, args);
                                  });
}

} // namespace lmhost
