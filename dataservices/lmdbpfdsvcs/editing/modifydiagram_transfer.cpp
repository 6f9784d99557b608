// Attribute transfer: one XML attribute onto one object attribute, written only when the value
// differs, so that a message resending what is stored changes nothing.
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"

using namespace lmediting;

namespace {

/// Whether the text would change the attribute: one it holds already (without regard to case)
/// is kept as it is.
bool Differs(LMAttribute* attribute, const OLECHAR* text)
{
    CComBSTR current = GetAttributeXMLTextBSTR(attribute);
    return !(IsAttributeValueSet(attribute) && current && _wcsicmp(current, text) == 0);
}

void TransferString(LMAttribute* attribute, const OLECHAR* text)
{
    if (Differs(attribute, text)) PutAttributeValueString(attribute, text);
}

struct LabelRescale {
    ComPtr<LMObject> label;
    double factor;
};

/// The new scale factors that keep a symbol's labels in scale with it, each checked to be
/// finite before the symbol's scale is written. A label of no scale has no factor to keep.
std::vector<LabelRescale> LabelRescales(Main& main, LMObject* symbol)
{
    std::vector<LabelRescale> rescales;
    PointerArray<LMObject> labels;
    GetObjectListAttribute(labels, symbol, u"LabelSymbols", true);
    for (LONG i = 0; i < labels.Count(); ++i) {
        LMObject* label = labels[i];
        bool scaled = false;
        double scale = GetRealAttribute(label, u"Scale", main.m_currentCase, &scaled);
        if (!scaled || scale == 0.0) continue;
        double local = GetRealAttribute(label, u"LocalScaleFactor", main.m_currentCase);
        rescales.push_back({label, FiniteReal(-(local / scale), u"LocalScaleFactor", GetObjectId(label))});
    }
    return rescales;
}

} // namespace

bool ModifyDiagram::TransferXMLAttribute(IXMLDOMElement* element, LMObject* object, BSTR xmlName,
                                         const OLECHAR* objectName, Kind kind)
{
    LMTraceScope scope(u"ModifyDiagram::TransferXMLAttribute");
    CComVariant value;
    if (FAILED(element->getAttribute(xmlName, &value))) {
        CComBSTR name = GetObjectName(object);
        scope.Throw(LM_LOCATION, E_FAIL,
                    u"ModifyDiagram::TransferXMLAttribute\nUnable to retrieve attribute %ls of type %ls%ls%ls", objectName,
                    kind == Kind::String ? u"String" : u"Real", name && *name ? u" from item " : u"",
                    name && *name ? static_cast<const OLECHAR*>(name) : u"");
    }
    if (value.vt != VT_BSTR) return false;
    const OLECHAR* text = value.bstrVal ? value.bstrVal : u"";
    ComPtr<LMAttribute> attribute;
    GetAttributeObject(object, objectName, main.m_currentCase, attribute);
    if (kind == Kind::String) {
        TransferString(attribute, text);
        return true;
    }
    if (!*text) {
        if (IsAttributeValueSet(attribute)) UnsetAttributeValue(attribute, 0);
        return true;
    }
    double real = FiniteRealAttribute(scope, xmlName, text); // named as the client sent it
    bool stored = false;
    double previous = GetAttributeReal(attribute, &stored);
    if (stored && previous == real) return true;
    std::vector<LabelRescale> rescales;
    if (stored && previous != 0.0 && _wcsicmp(objectName, u"Scale") == 0 && IsObjectClassMember(object, u"ObjectSymbol"))
        rescales = LabelRescales(main, object);
    ThrowIfFailed(scope, attribute->PutValue(CComVariant(), CComVariant(), CComVariant(real)));
    for (const LabelRescale& rescale : rescales)
        SetRealAttribute(rescale.label.Get(), u"LocalScaleFactor", main.m_currentCase, rescale.factor);
    return true;
}

void ModifyDiagram::TransferFields(IXMLDOMNode* node, LMObject* object, std::span<const Field> fields)
{
    ComPtr<IXMLDOMElement> element = AsElement(node);
    if (!element) return;
    for (const Field& field : fields)
        TransferXMLAttribute(element.Get(), object, main.Name(field.xml), field.attribute, field.kind);
}
