// Registration with the host at start-up: the service's name, the drawing privileges, the two
// object services and the database events the handlers of this folder answer.
#include <memory>

#include "dataservicemap.h"
#include "main.h"

namespace {

struct PrivilegeRow {
    MainName name;
    const OLECHAR* description;
};

// "Print Drawing" is in the name table but is not offered to the host.
const PrivilegeRow kPrivileges[] = {
    {MainName::AuthorDrawing, u"The privilege required to create, edit or delete a drawing"},
    {MainName::ViewDrawing, u"The privilege required to view a drawing"},
    {MainName::MarkupDrawing, u"The privilege required to \"mark up\" or \"redline\" a drawing"},
    {MainName::ExportDrawing, u"The privilege required to export a drawing"},
};

struct SubscriptionRow {
    LONG code;
    LONG kind;
    const OLECHAR* className; ///< null: the connector classes' array
    const OLECHAR* failure;
};

const SubscriptionRow kSubscriptions[] = {
    {1, LMQ_EVENT_CONSTRUCTED, u"DrawnElement", u"Failed to register construct event for DrawnElement"},
    {4, LMQ_EVENT_DELETED, u"DrawnElement", u"Failed to register delete event for DrawnElement"},
    {5, LMQ_EVENT_DELETED, u"ItemsWithClientIds", u"Failed to register delete event for ItemsWithClientIds"},
    {6, LMQ_EVENT_DELETED, u"Diagram", u"Failed to register delete event for Diagrams"},
    {2, LMQ_EVENT_ATTRIBUTE_MODIFIED, u"ItemsWithClientIds",
     u"Failed to register modify attribute event for ItemsWithClientIds"},
    {2, LMQ_EVENT_ATTRIBUTE_MODIFIED, nullptr, u"Failed to register modify attribute event for ItemsWithClientIds"},
    {3, LMQ_EVENT_ATTRIBUTE_MODIFIED, u"Schematic", u"Failed to register modify attribute event for Schematic"},
    {9, LMQ_EVENT_CLAIM_STATUS_CHANGED, u"DrawingItem", u"Failed to register Claim Status Change event for DrawnElement"},
};

/// A text the call needs; E_OUTOFMEMORY when it cannot be made.
CComBSTR Text(LMComException& scope, const OLECHAR* text)
{
    CComBSTR made(text);
    if (made.IsNull()) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, static_cast<const OLECHAR*>(nullptr));
    }
    return made;
}

/// A call whose failure does not stop start-up: its error object is taken off the thread.
HRESULT Untested(HRESULT hr)
{
    if (FAILED(hr)) SetErrorInfo(0, nullptr);
    return hr;
}

/// "Connector" and "ConnectorFeature" as one array of texts, from 1; a failed store is raised.
CComVariant ConnectorClasses(LMComException& scope)
{
    SAFEARRAYBOUND bound{2, 1};
    std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> array(SafeArrayCreate(VT_BSTR, 1, &bound),
                                                                  SafeArrayDestroy);
    if (!array) scope.Throw(LM_LOCATION, E_OUTOFMEMORY, static_cast<const OLECHAR*>(nullptr));
    LONG index = 1;
    for (const OLECHAR* name : {u"Connector", u"ConnectorFeature"}) {
        CComBSTR text = Text(scope, name);
        ThrowIfFailed(scope, SafeArrayPutElement(array.get(), &index, text.m_str));
        ++index;
    }
    CComVariant classes;
    classes.vt = VT_ARRAY | VT_BSTR;
    classes.parray = array.release();
    return classes;
}

} // namespace

HRESULT Main::RegisterWithHost(LMQRegistrar* registrar)
{
    LMTraceScope scope(u"Main::RegisterWithHost");
    try {
        CheckPointerArgument(registrar, u"Main::RegisterWithHost", LM_LOCATION);
        HRESULT hr = Untested(registrar->SetServiceName(Text(scope, u"DrawingServices")));
        const CComBSTR group = Text(scope, u"Drawing Editor");
        for (const PrivilegeRow& row : kPrivileges)
            hr = Untested(registrar->RegisterPrivilege(Name(row.name), group, Text(scope, row.description)));
        for (const auto& [kind, service] : {std::pair<LONG, const OLECHAR*>{7, u"Diagram"}, {8, u"DocumentSet"}}) {
            const CComBSTR name = Text(scope, service);
            hr = Untested(registrar->RegisterObjectService(kind, name, CComVariant(name)));
        }
        const CComVariant connectorClasses = ConnectorClasses(scope);
        for (const SubscriptionRow& row : kSubscriptions) {
            const CComVariant classes = row.className ? CComVariant(Text(scope, row.className)) : connectorClasses;
            hr = registrar->SubscribeEvent(row.code, CComVariant(row.kind), classes, VARIANT_FALSE);
            if (FAILED(hr)) {
                SetErrorInfo(0, nullptr);
                scope.Throw(LM_LOCATION, E_FAIL, u"%ls", row.failure);
            }
        }
        return hr;
    }
    LM_CATCH_FRAME(scope)
}
