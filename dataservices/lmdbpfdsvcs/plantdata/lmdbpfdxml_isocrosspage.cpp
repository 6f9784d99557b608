// Cross-page connections in the plant data export: the sheet connector at an end of a pipe's
// run, as a PipeConnectorSymbol group, with the diagram its linked partner lies on and the link
// label both ends share.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "numbertext.h"
#include "plantdata/isoexport.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "win/winformat.h"
#include "win/wintext.h"

namespace {

/// The connector chosen at an end of a connection: on the exported diagram, and for a linked
/// pair the partner on the other diagram.
struct ChosenConnector {
    ComPtr<LMObject> connector;
    ComPtr<LMObject> partner;
};

bool IsStartLink(const OLECHAR* linkName)
{
    return isoexport::SameText(CComBSTR(linkName), u"StartLink");
}

/// One connector at a free end, or of a linked pair (looked at from the start only) the one
/// that lies on the exported diagram; nothing in every other case.
ChosenConnector ChooseConnector(LMObject* connection, const OLECHAR* linkName, const VARIANT& serverReference)
{
    ChosenConnector chosen;
    ComPtr<LMAttribute> connectors = FindObjectAttribute(connection, u"SheetConnectors", CComVariant());
    const LONG count = connectors ? GetAttributeValueCount(connectors) : 0;
    if (count == 1) {
        ComPtr<LMObject> link = GetHeldObject(connection, linkName);
        if (link && GetHeldObject(link.Get(), u"Item")) return chosen;
        chosen.connector = GetAttributeObjectAtPtr(connectors, 1);
        return chosen;
    }
    if (count != 2 || !IsStartLink(linkName)) return chosen;
    const LONG diagramId = isoexport::ServerReferenceId(serverReference);
    for (LONG i = 1; i <= 2; ++i) {
        ComPtr<LMObject> connector = GetAttributeObjectAtPtr(connectors, i);
        ComPtr<LMObject> diagram = connector ? GetHeldObject(connector.Get(), u"ThisDiagram") : nullptr;
        if (!diagram || GetObjectId(diagram.Get()) != diagramId) continue;
        chosen.connector = connector;
        chosen.partner = GetAttributeObjectAtPtr(connectors, i == 1 ? 2 : 1);
        return chosen;
    }
    return chosen;
}

} // namespace

namespace isoexport {

LONG ServerReferenceId(const VARIANT& serverReference)
{
    LONG id = 0;
    // The request's entry has read the text as a whole number already.
    return serverReference.vt == VT_BSTR && ReadWholeNumberText(serverReference.bstrVal, &id) ? id : 0;
}

} // namespace isoexport

bool GetISOSheetConnectorName(LMObject* connection, const OLECHAR* linkName, const VARIANT& serverReference,
                              CComBSTR& name)
{
    LMTraceScope scope(u"GetISOSheetConnectorName", 2);
    if (!connection) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    ChosenConnector chosen = ChooseConnector(connection, linkName, serverReference);
    name.Empty();
    if (!chosen.connector) return false;
    name = GetObjectName(chosen.connector.Get());
    return true;
}

bool IsISOSheetConnectorAtEnd(LONG connectorId, LMObject* connection, const OLECHAR* linkName)
{
    LMTraceScope scope(u"IsISOSheetConnectorAtEnd", 2);
    ComPtr<LMAttribute> representations = FindObjectAttribute(connection, u"Representations", CComVariant());
    if (!representations || GetAttributeValueCount(representations) < 1) return false;
    ComPtr<LMObject> representation = GetAttributeObjectAtPtr(representations, 1);
    if (!representation) return false;
    ComPtr<LMObject> point = GetHeldObject(representation.Get(), IsStartLink(linkName) ? u"Start" : u"End");
    ComPtr<LMObject> drawing = point ? GetHeldObject(point.Get(), u"DrawingConnector") : nullptr;
    ComPtr<LMObject> represents = drawing ? GetHeldObject(drawing.Get(), u"Represents") : nullptr;
    return represents && GetObjectId(represents.Get()) == connectorId;
}

HRESULT LMDBPFDXML::MakeISOCrossPageConnectionXML(LMObject* connection, const OLECHAR* linkName,
                                                  const VARIANT& serverReference, CComBSTR* name, bool* written)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeISOCrossPageConnectionXML");
    try {
        Main& main = *m_pMain;
        if (name) name->Empty();
        if (written) *written = false;
        if (!connection) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
        if (!record) return S_OK;
        ChosenConnector chosen = ChooseConnector(connection, linkName, serverReference);
        if (!chosen.connector) return S_OK;
        const LONG connectorId = GetObjectId(chosen.connector.Get());
        // A lone connector is written only where the connection's drawing ends at it.
        if (!chosen.partner && !IsISOSheetConnectorAtEnd(connectorId, connection, linkName)) return S_OK;
        const CComBSTR connectorName = GetObjectName(chosen.connector.Get());
        const OLECHAR* text = connectorName.IsNull() ? u"" : connectorName.m_str;
        ThrowIfFailed(scope, record->Clear());
        isoexport::SetField(scope, record.Get(), u"ID", CComVariant(Format(u"XMP_%d", connectorId).c_str()));
        isoexport::OpenGroup(scope, main, u"PipeConnectorSymbol", record.Get());
        ThrowIfFailed(scope, record->Clear());
        isoexport::SetField(scope, record.Get(), u"Identifier", CComVariant(text));
        isoexport::AddElement(scope, main, u"PersistentID", record.Get());
        ThrowIfFailed(scope, MakeISOGenericAttributesXML(chosen.connector.Get()));
        if (chosen.partner) {
            ComPtr<LMObject> other = GetHeldObject(chosen.connector.Get(), u"OtherDiagram");
            const CComBSTR otherName = other ? GetObjectName(other.Get()) : CComBSTR(u"");
            ThrowIfFailed(scope, record->Clear());
            isoexport::SetField(scope, record.Get(), u"DrawingName", CComVariant(otherName.IsNull() ? u"" : otherName.m_str));
            isoexport::SetField(scope, record.Get(), u"LinkLabel",
                                CComVariant(Format(u"CN_%d", GetObjectId(connection)).c_str()));
            isoexport::AddElement(scope, main, u"CrossPageConnection", record.Get());
        }
        isoexport::CloseGroup(scope, main);
        if (name) *name = text;
        if (written) *written = true;
    }
    LM_CATCH_FRAME(scope)
}
