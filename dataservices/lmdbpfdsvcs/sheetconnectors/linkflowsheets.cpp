// Main::LinkFlowsheets: scripts link two sheet connectors through the very request a client
// sends, so the link passes the same checks and messages; the request is built from the ids
// the method resolved and checked, whatever type they arrived in. The second sheet connector's
// connection survives a merge.
#include <cmath>
#include <cstdint>
#include <string_view>
#include "com/cocreate.h"
#include "attributeaccess.h"
#include "dataserviceutils.h"
#include "dataservicemap.h"
#include "main.h"
#include "msxml/msxml.h"
#include "requests.h"

namespace {

/// The id an argument names, whatever type it arrives in: an object's own id, a number that is
/// whole, or a text of blanks, an optional sign and decimal digits. Anything else is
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
        std::u16string_view text(value.bstrVal ? value.bstrVal : u"");
        const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
        while (!text.empty() && blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        const bool negative = !text.empty() && text.front() == u'-';
        if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) text.remove_prefix(1);
        int64_t id = 0;
        bool whole = !text.empty() && text.size() <= 10;
        for (char16_t c : text) {
            if (c < u'0' || c > u'9') whole = false;
            else if (whole) id = id * 10 + (c - u'0');
        }
        if (negative) id = -id;
        if (whole && id >= INT32_MIN && id <= INT32_MAX) return static_cast<LONG>(id);
    } else {
        CComVariant real;
        if (SUCCEEDED(VariantChangeType(&real, &value, 0, VT_R8)) && std::isfinite(real.dblVal) &&
            real.dblVal == std::trunc(real.dblVal) && real.dblVal >= INT32_MIN && real.dblVal <= INT32_MAX)
            return static_cast<LONG>(real.dblVal);
    }
    SetErrorInfo(0, nullptr);
    scope.Throw(LM_LOCATION, E_INVALIDARG, u"The argument %ls is not a whole number", name);
}

/// The object of an id; null for an id the store lacks (the link request says so).
ComPtr<LMObject> ObjectOf(Main& main, LONG id)
{
    ComPtr<LMObject> object;
    if (id < 1 || !main.m_pObjectStore || FAILED(main.m_pObjectStore->GetObject(id, &object))) {
        SetErrorInfo(0, nullptr);
        return nullptr;
    }
    return object;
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
        // Both diagrams, and every diagram that draws either sheet connector.
        Authorise(LMDBPFDSvcs::PrivilegeNeed::Author,
                  {ObjectOf(*this, diagram1.lVal).Get(), ObjectOf(*this, diagram2.lVal).Get()});
        AuthoriseDrawingsOf(LMDBPFDSvcs::PrivilegeNeed::Author,
                            {ObjectOf(*this, connector1.lVal), ObjectOf(*this, connector2.lVal)});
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
