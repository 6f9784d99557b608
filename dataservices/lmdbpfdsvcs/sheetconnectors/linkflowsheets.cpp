// Main::LinkFlowsheets: scripts link two sheet connectors through the very request a client
// sends, so the link passes the same checks and messages; the request is built from the ids
// the method resolved and checked, whatever type they arrived in. The second sheet connector's
// connection survives a merge.
#include <cmath>
#include <cstdint>
#include "com/cocreate.h"
#include "attributeaccess.h"
#include "dataserviceutils.h"
#include "dataservicemap.h"
#include "main.h"
#include "msxml/msxml.h"
#include "numbertext.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"

namespace {

/// The id an argument names, whatever type it arrives in: an object's own id, a number that is
/// whole, or a text that is one (ReadWholeNumberText). Anything else is
/// E_INVALIDARG naming the argument: the request is then built from the very ids checked.
LONG WholeId(LMComException& scope, Main& main, const VARIANT& argument, const OLECHAR* name)
{
    const VARIANT& value = argument.vt == (VT_BYREF | VT_VARIANT) && argument.pvarVal ? *argument.pvarVal : argument;
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
        ComPtr<LMObject> object;
        CoerceToObject(object, value, main.m_pObjectStore.Get());
        return object ? GetObjectId(object.Get()) : 0;
    }
    if (value.vt == VT_BSTR) {
        LONG id = 0;
        if (ReadWholeNumberText(value.bstrVal, &id)) return id;
    } else {
        CComVariant real;
        if (SUCCEEDED(VariantChangeType(&real, &value, 0, VT_R8)) && std::isfinite(real.dblVal) &&
            real.dblVal == std::trunc(real.dblVal) && real.dblVal >= INT32_MIN && real.dblVal <= INT32_MAX)
            return static_cast<LONG>(real.dblVal);
    }
    SetErrorInfo(0, nullptr);
    scope.Throw(LM_LOCATION, E_INVALIDARG, u"The argument %ls is not a whole number", name);
}

} // namespace

HRESULT Main::LinkFlowsheets(VARIANT vSheetConnector1Id, VARIANT vDiagram1Id, VARIANT vSheetConnector2Id,
                             VARIANT vDiagram2Id)
{
    LMTraceScope scope(u"LMDiagramServices::LinkFlowsheets");
    try {
        const CComVariant diagram1(WholeId(scope, *this, vDiagram1Id, u"vDiagram1Id"));
        const CComVariant diagram2(WholeId(scope, *this, vDiagram2Id, u"vDiagram2Id"));
        const CComVariant connector1(WholeId(scope, *this, vSheetConnector1Id, u"vSheetConnector1Id"));
        const CComVariant connector2(WholeId(scope, *this, vSheetConnector2Id, u"vSheetConnector2Id"));
        // Both diagrams it names, which the link it builds from these very ids records.
        Authorise(LMDBPFDSvcs::PrivilegeNeed::Author,
                  {LMDBPFDSvcs::ObjectWithId(*this, diagram1.lVal).Get(), LMDBPFDSvcs::ObjectWithId(*this, diagram2.lVal).Get()});
        ComPtr<IXMLDOMDocument2> document;
        ThrowIfFailed(scope, CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document)));
        ComPtr<IXMLDOMNode> documentNode;
        ThrowIfFailed(scope, document.As(&documentNode));
        ComPtr<IXMLDOMElement> element;
        CComBSTR tag(u"LinkSheetConnectors");
        ThrowIfFailed(scope, document->createElement(tag, &element));
        CComVariant keepOriginal(u"False");
        const struct {
            const OLECHAR* name;
            VARIANT value;
        } attributes[] = {
            {u"ThisDocumentId", diagram1},
            {u"OtherDocumentId", diagram2},
            {u"ThisSheetConnectorId", connector1},
            {u"OtherSheetConnectorId", connector2},
            {u"KeepOriginalConnection", keepOriginal},
        };
        // An attribute that cannot be written is left out: the request reads it as 0.
        for (const auto& attribute : attributes) element->setAttribute(CComBSTR(attribute.name), attribute.value);
        SetErrorInfo(0, nullptr);
        ComPtr<IXMLDOMNode> appended;
        ThrowIfFailed(scope, documentNode->appendChild(element.Get(), &appended));
        CComBSTR text;
        ThrowIfFailed(scope, documentNode->get_xml(&text));
        return LMDBPFDSvcs::LinkSheetConnectors(*this, text);
    }
    LM_CATCH_FRAME(scope)
}
