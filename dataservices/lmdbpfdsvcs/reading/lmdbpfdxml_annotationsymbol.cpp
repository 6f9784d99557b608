// Symbol instances (a library symbol with its parameters and placement), smart labels and the
// Transform element both carry.
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlelements.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace {

using lmdbpfdxml::kWriterTraceLevel;

/// Whether a label is drawn at its own scale: a LabelSymbol with a positive LocalScaleFactor
/// (set at case 0) that differs from its Scale. A factor of 0 or less never reaches the client.
bool LocalScaleApplies(Main& main, LMObject* item)
{
    if (!IsObjectClassMember(item, u"LabelSymbol") || !ObjectHasAttribute(item, u"LocalScaleFactor")) return false;
    ComPtr<LMAttribute> atCaseZero;
    GetAttributeObject(item, u"LocalScaleFactor", LONG{0}, atCaseZero);
    if (!IsAttributeValueSet(atCaseZero)) return false;
    double local = GetRealAttribute(item, u"LocalScaleFactor", main.m_currentCase);
    ComPtr<LMAttribute> scale = FindObjectAttribute(item, u"Scale", CComVariant(main.m_currentCase));
    double scaleValue = scale ? GetAttributeReal(scale) : 0.0;
    return local != scaleValue && local > 0.0;
}

/// The parameter name at index: a text value as it is, any other value as its XML text; false
/// when the slot holds no value.
bool ParameterName(LMComException& scope, LMAttribute* names, LONG index, CComBSTR& name)
{
    CComVariant value;
    ThrowIfFailed(scope, names->GetValue(CComVariant(index), CComVariant(), &value));
    if (!VariantUtil::HasValue(value)) return false;
    if (value.vt == VT_BSTR) {
        name = value.bstrVal;
        if (name.IsNull()) name = u"";
    } else {
        name.Empty();
        VariantUtil::FormatForXML(&name, value);
    }
    return true;
}

/// Builds a symbol instance or smart label of the item: its SymbolReference, the parameters when
/// asked for, and its Transform. The element is handed out only when it is complete.
void MakeSymbolElement(LMComException& scope, LMDBPFDXML& xml, LMObject* item, IXMLDOMDocument2* document,
                       MainName elementName, bool withParameters, IXMLDOMElement** element)
{
    *element = nullptr;
    if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    Main& main = *xml.m_pMain;
    ComPtr<IXMLDOMElement> symbol = lmdbpfdxml::CreateElement(scope, document, main.Name(elementName));
    lmdbpfdxml::CopyAttributes(scope, xml, symbol, item, {{u"Display", MainName::SymbolReference}});
    if (withParameters) ThrowIfFailed(scope, xml.MakeParametersXML(item, document, symbol));
    ComPtr<IXMLDOMElement> transform = lmdbpfdxml::CreateElement(scope, document, main.Name(MainName::Transform));
    ThrowIfFailed(scope, xml.MakeTransformXML(item, transform));
    lmdbpfdxml::AppendChild(scope, symbol.Get(), transform.Get());
    *element = symbol.Detach();
}

} // namespace

HRESULT LMDBPFDXML::MakeSymbolXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeSymbolXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        CheckPointerArgument(element, u"LMDBPFDXML::MakeSymbolXML", LM_LOCATION);
        MakeSymbolElement(scope, *this, item, document, MainName::SymbolInstance, true, element);
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakeSmartLabelXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeSmartLabelXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        CheckPointerArgument(element, u"LMDBPFDXML::MakeSmartLabelXML", LM_LOCATION);
        MakeSymbolElement(scope, *this, item, document, MainName::SmartLabel, false, element);
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakeParametersXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* symbol)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeParametersXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !symbol) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        if (!ObjectHasAttribute(item, u"ParameterName") || !ObjectHasAttribute(item, u"ParameterValue")) return S_OK;
        Main& main = *m_pMain;
        ComPtr<LMAttribute> names, values;
        GetAttributeObject(item, u"ParameterName", names);
        GetAttributeObject(item, u"ParameterValue", values);
        // Names and values pair by index; the names decide how many pairs there are.
        LONG count = GetAttributeValueCount(names);
        for (LONG i = 1; i <= count; ++i) {
            CComBSTR name;
            bool named = ParameterName(scope, names, i, name);
            double value = GetAttributeRealAt(values, i);
            if (!named || value == 0.0) continue;
            ComPtr<IXMLDOMElement> parameter =
                lmdbpfdxml::CreateElement(scope, document, main.Name(MainName::SymbolParameter));
            lmdbpfdxml::SetAttribute(scope, parameter, main.Name(MainName::SymbolParameterName), CComVariant(name));
            lmdbpfdxml::SetAttribute(scope, parameter, main.Name(MainName::SymbolParameterValue), CComVariant(value));
            lmdbpfdxml::AppendChild(scope, symbol, parameter.Get());
        }
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakeTransformXML(LMObject* item, IXMLDOMElement* transform)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeTransformXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !transform) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        const OLECHAR* scale = LocalScaleApplies(*m_pMain, item) ? u"LocalScaleFactor" : u"Scale";
        lmdbpfdxml::CopyAttributes(scope, *this, transform, item,
                                   {{u"X", MainName::ShiftX},
                                    {u"Y", MainName::ShiftY},
                                    {scale, MainName::ScaleFactor},
                                    {u"Rotation", MainName::RotationAngle},
                                    {u"Reflection", MainName::IsReflected}});
    }
    LM_WRITER_CATCH(scope)
}
