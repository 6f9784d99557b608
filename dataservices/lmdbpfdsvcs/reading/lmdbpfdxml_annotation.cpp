// The annotation element of a drawn item: the element itself, its presented-object reference,
// and the hand-over of its primitive, sub-class, assembly reference and parts to their writers.
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlelements.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace lmdbpfdxml {

ComPtr<IXMLDOMElement> CreateElement(LMComException& scope, IXMLDOMDocument2* document, BSTR name)
{
    if (!document) Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<IXMLDOMElement> element;
    ThrowIfFailed(scope, document->createElement(name, &element));
    if (!element) Raise(scope, LM_LOCATION, E_FAIL);
    return element;
}

void AppendChild(LMComException& scope, IXMLDOMNode* parent, IXMLDOMNode* child)
{
    if (!parent || !child) Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<IXMLDOMNode> appended;
    ThrowIfFailed(scope, parent->appendChild(child, &appended));
}

void CopyAttributes(LMComException& scope, LMDBPFDXML& xml, IXMLDOMElement* element, LMObject* object,
                    std::initializer_list<AttributeCopy> copies)
{
    for (const AttributeCopy& copy : copies)
        ThrowIfFailed(scope, xml.AddAttributeToElement(element, object, copy.attribute,
                                                       xml.m_pMain->Name(copy.xmlName)));
}

ComPtr<IErrorInfo> ReportFailureToHost(Main& main, HRESULT hr)
{
    CComBSTR description;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&description);
    if (description.Length() == 0) description = FormatSystemMessage(hr);
    // A privilege refusal told the user its own words already.
    if (main.m_pContext && !main.IsToldRefusal(description)) main.m_messages.ReportError(description);
    return info;
}

void ReportItemFailure(Main& main, HRESULT hr)
{
    ReportFailureToHost(main, hr);
    SetErrorInfo(0, nullptr);
}

} // namespace lmdbpfdxml

namespace {

using lmdbpfdxml::AppendChild;
using lmdbpfdxml::CreateElement;
using lmdbpfdxml::kWriterTraceLevel;

/// The frame classes whose items present a plant object, in the order they are tested.
constexpr const OLECHAR* kPresentingClasses[] = {u"ObjectSymbol", u"Cloud", u"Connector", u"DrawingConnector"};

bool PresentsObject(const Main::FrameClassName& frameClass)
{
    for (const OLECHAR* cls : kPresentingClasses)
        if (frameClass.Is(cls)) return true;
    return false;
}

/// "True" or "False" as a BSTR VARIANT.
CComVariant FlagText(bool value) { return CComVariant(value ? u"True" : u"False"); }

/// Brings the other diagram's name of a sheet connector up to date before it is described. The
/// name is derived data that the rule refreshes; a reader that may not run the rule (or a rule
/// that is not there) still gets the connector's reference, so any failure here is dropped.
void RefreshSheetConnector(LMObject* sheetConnector)
{
    CComBSTR rule(u"Demon::PPID::OtherDiagramName::1");
    CComVariant holds;
    bool current = false;
    if (SUCCEEDED(sheetConnector->EvaluateRule(rule, &holds)) &&
        SUCCEEDED(VariantUtil::GetBoolean(holds, &current, true)) && !current)
        sheetConnector->ApplyRules(CComVariant(true));
    SetErrorInfo(0, nullptr);
}

/// The object the precedence attribute holds (null when the attribute cannot be read or holds
/// no object): a precedence that cannot be read is simply not written.
ComPtr<LMObject> PrecedingObject(LMObject* object, const OLECHAR* attributeName)
{
    CComBSTR name(attributeName);
    CComVariant attribute;
    ComPtr<LMObject> preceding;
    if (object->GetAttribute(name, CComVariant(), &attribute) == S_OK && attribute.vt == VT_DISPATCH &&
        attribute.pdispVal) {
        ComPtr<LMAttribute> values;
        CComVariant value;
        if (SUCCEEDED(attribute.pdispVal->QueryInterface(values.ReleaseAndGetAddressOf())) &&
            SUCCEEDED(values->GetValue(CComVariant(), CComVariant(), &value)))
            VariantToObject(value, preceding.ReleaseAndGetAddressOf());
    }
    SetErrorInfo(0, nullptr);
    return preceding;
}

} // namespace

HRESULT LMDBPFDXML::MakeAnnotationXML(LMObject* item, VARIANT_BOOL withParts, BSTR* text)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeAnnotationXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        CheckPointerArgument(text, u"LMDBPFDXML::MakeAnnotationXML", LM_LOCATION);
        if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        Main& main = *m_pMain;
        const Main::ItemBeingWritten written(main, item);
        if (main.FrameClass(item, u"LabelSymbol") &&
            main.LabelIsHidden(item, GetObjectId(main.m_pCurrentDiagram)))
            return S_OK; // a hidden label: no text at all
        ComPtr<IXMLDOMDocument2> document = lmdbpfdxml::NewDocument(scope);
        ComPtr<IXMLDOMElement> element = CreateElement(scope, document, main.Name(MainName::AnnotationElement));
        ThrowIfFailed(scope, MakeAnnotationXMLBody(item, withParts, document, element));
        AppendChild(scope, document.Get(), element.Get());
        CComBSTR xml;
        ThrowIfFailed(scope, document->get_xml(&xml));
        *text = xml.Detach();
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakeAnnotationXMLBody(LMObject* item, VARIANT_BOOL withParts, IXMLDOMDocument2* document,
                                          IXMLDOMElement* element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeAnnotationXMLBody", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !document || !element) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        Main& main = *m_pMain;
        const Main::ItemBeingWritten written(main, item);
        auto name = [&](MainName n) { return main.Name(n); };

        // Only items of the presenting classes carry the reference. One that cannot be written
        // is left out: the item itself is still worth drawing.
        const Main::FrameClassName frameClass = main.GetFrameClass(item);
        if (PresentsObject(frameClass)) {
            ComPtr<IXMLDOMElement> presented = CreateElement(scope, document, name(MainName::PresentedObjectReference));
            if (SUCCEEDED(MakePresentedObjectXML(item, presented)))
                AppendChild(scope, element, presented.Get());
            else
                SetErrorInfo(0, nullptr);
        }

        if (!frameClass.Is(u"Connector")) {
            ComPtr<IXMLDOMElement> primitive = CreateElement(scope, document, name(MainName::Primitive));
            HRESULT hr = MakePrimitiveXML(item, document, primitive);
            if (SUCCEEDED(hr)) {
                AppendChild(scope, element, primitive.Get());
            } else if (frameClass.Is(u"LabelSymbol") || frameClass.Is(u"Arrow")) {
                // A label or arrow is still worth drawing without its picture, and a reader
                // must never delete: the host hears why the picture is missing.
                lmdbpfdxml::ReportItemFailure(main, hr);
            } else {
                ThrowIfFailed(scope, hr);
            }
        }

        ComPtr<IXMLDOMElement> subClass = CreateElement(scope, document, name(MainName::SubClass));
        ThrowIfFailed(scope, MakeSubClassXML(item, document, subClass));
        lmdbpfdxml::CopyAttributes(scope, *this, element, item,
                                   {{u"Category", MainName::Category2}, {u"ClientID", MainName::ClientId}});
        if (LONG id = GetObjectId(item); id > 0)
            lmdbpfdxml::SetAttribute(scope, element, name(MainName::ServerReference), CComVariant(id));
        if (main.IsMarkUp(item)) lmdbpfdxml::SetAttribute(scope, element, name(MainName::MarkUp), FlagText(true));
        lmdbpfdxml::SetAttribute(scope, element, name(MainName::IsRepresentedObjEditable),
                                 FlagText(main.RepresentedObjIsEditable(item)));
        lmdbpfdxml::SetAttribute(scope, element, name(MainName::IsRepresentedObjConnectable),
                                 FlagText(main.RepresentedObjIsConnectable(item)));
        AppendChild(scope, element, subClass.Get());

        // An item attached to nothing has no assembly reference: that failure only leaves it out.
        ComPtr<IXMLDOMElement> assembly = CreateElement(scope, document, name(MainName::AssemblyReference));
        if (SUCCEEDED(MakeAssemblyXML(item, document, assembly)))
            AppendChild(scope, element, assembly.Get());
        else
            SetErrorInfo(0, nullptr);

        if (withParts != VARIANT_FALSE) {
            ComPtr<IXMLDOMElement> parts = CreateElement(scope, document, name(MainName::Parts));
            // The parts written before a failing one still belong to the assembly.
            if (FAILED(MakePartsXML(item, document, parts))) SetErrorInfo(0, nullptr);
            VARIANT_BOOL hasParts = VARIANT_FALSE;
            ThrowIfFailed(scope, parts->hasChildNodes(&hasParts));
            if (hasParts != VARIANT_FALSE) AppendChild(scope, element, parts.Get());
        }
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakePresentedObjectXML(LMObject* item, IXMLDOMElement* element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakePresentedObjectXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !element) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        Main& main = *m_pMain;
        if (!PresentsObject(main.GetFrameClass(item))) return E_FAIL;
        ComPtr<LMObject> represented = main.Represented(item);
        if (!represented) return S_OK;
        if (main.FrameClass(represented, u"SheetConnector")) RefreshSheetConnector(represented);
        ThrowIfFailed(scope, MakeObjectXML(represented, element));
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakeObjectXML(LMObject* object, IXMLDOMElement* element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeObjectXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!object || !element) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        Main& main = *m_pMain;
        auto set = [&](MainName n, const VARIANT& value) { lmdbpfdxml::SetAttribute(scope, element, main.Name(n), value); };

        if (CComBSTR objectName = GetObjectName(object); !objectName.IsNull()) set(MainName::Name3, CComVariant(objectName));
        ComPtr<LMClass> cls = GetObjectClass(object);
        if (cls) {
            if (CComBSTR className = GetClassName(cls); !className.IsNull()) set(MainName::Type, CComVariant(className));
            if (CComBSTR display = GetClassDisplayName(cls); !display.IsNull()) set(MainName::DisplayName, CComVariant(display));
        }
        if (LONG id = GetObjectId(object); id > 0) set(MainName::ServerReference, CComVariant(id));
        lmdbpfdxml::CopyAttributes(scope, *this, element, object, {{u"ClientID", MainName::ClientId}});
        CComBSTR symbol;
        ThrowIfFailed(scope, DefaultSymbolName(object, AnyDiagram(), &symbol));
        if (!symbol.IsNull()) set(MainName::DefaultSymbol, CComVariant(symbol));
        // A connection names what precedes it "Preceded", any other object "Precede"; the client
        // reads both as "Preceded".
        const OLECHAR* precedence = IsObjectClassMember(object, u"Connection") ? u"Preceded" : u"Precede";
        if (ComPtr<LMObject> preceding = PrecedingObject(object, precedence)) {
            CComBSTR preceded(u"Preceded");
            lmdbpfdxml::SetAttribute(scope, element, preceded, CComVariant(GetObjectId(preceding)));
        }
    }
    LM_WRITER_CATCH(scope)
}
