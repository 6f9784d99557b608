// "RadAzuDiagram::SheetConnectorInfo": where one sheet connector of a diagram leads: the other
// diagram's name and id, whether that diagram belongs to a set, and the connection drawn at the
// partner. The other diagram is the one the sheet connector's connectivity record for this
// diagram names; without records, a shared document of the other diagram's set named as the
// sheet connector says; else the sheet connector's own OtherDiagram. Nothing is written to the
// plant.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "reading/responserecordwriter.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "saxschemaparser.h"
#include "sheetconnectors/sheetconnectorqueries.h"
#include "sheetconnectors/sheetconnectorsinternal.h"

namespace {

using lmdbpfdutils::Raise;
using lmsheetconnectors::LookUp;

namespace InfoAttribute {
enum : ULONG { DiagramId = 1, SheetConnectorId = 2 };
}

const SAXSchemaRecord kSheetConnectorInfoSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"SheetConnectorInfo", 0},
    {SAXRecordAttributeInteger, u"DiagramId", InfoAttribute::DiagramId},
    {SAXRecordAttributeInteger, u"SheetConnectorId", InfoAttribute::SheetConnectorId},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class SheetConnectorInfoSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kSheetConnectorInfoSchema; }
};

/// The handler of the request's SheetConnectorInfo element: keeps its two ids and answers when
/// the element ends.
class SheetConnectorInfoHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit SheetConnectorInfoHandler(Main* main) noexcept : m_main(*main) {}

    HRESULT OnElementStart(ULONG) override
    {
        DiagramId = SheetConnectorId = 0;
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        if (attributeId == InfoAttribute::DiagramId) DiagramId = value.integer;
        else if (attributeId == InfoAttribute::SheetConnectorId) SheetConnectorId = value.integer;
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override;

private:
    /// The diagram the connectivity record for this diagram leads to: the first record whose
    /// ThisDocumentId is the diagram's; other stays when the record's diagram is gone.
    void FollowConnectivity(LMComException& scope, LMAttribute* connectivity, LMObject* diagram,
                            ComPtr<LMObject>& other);
    /// The shared document of the other diagram's set whose DocumentName is the sheet
    /// connector's OtherDiagramName (read in the diagram's DefaultCase); other stays without one.
    void FindSharedDocument(LMObject* sheetConnector, LMObject* diagram, ComPtr<LMObject>& other);

    Main& m_main;
    LONG DiagramId = 0;
    LONG SheetConnectorId = 0;
};

using SheetConnectorInfoParser = RootParser<SheetConnectorInfoSchema, SheetConnectorInfoHandler>;

/// Whether two texts are equal as the database's texts are compared: exactly, a null text as empty.
bool SameText(BSTR a, BSTR b) { return VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ; }

void SheetConnectorInfoHandler::FollowConnectivity(LMComException& scope, LMAttribute* connectivity,
                                                   LMObject* diagram, ComPtr<LMObject>& other)
{
    const LONG diagramId = GetObjectId(diagram);
    for (LONG i = 1; i <= GetAttributeValueCount(connectivity); ++i) {
        ComPtr<LMObject> record = GetAttributeObjectAtPtr(connectivity, i);
        if (!record) Raise(scope, LM_LOCATION, E_POINTER);
        if (GetIntegerAttribute(record, u"ThisDocumentId", -1) != diagramId) continue;
        // The record outlives the diagram it leads to: an id naming nothing, or no diagram, leads nowhere.
        const LONG toId = GetIntegerAttribute(record, u"ToDocumentId", -1);
        VARIANT_BOOL exists = VARIANT_FALSE;
        if (toId <= 0 || FAILED(m_main.m_pObjectStore->ObjectExists(toId, &exists)) || exists == VARIANT_FALSE) return;
        if (ComPtr<LMObject> to = LookUp(scope, m_main, toId); to && IsObjectClassMember(to, u"Diagram")) other = to;
        return;
    }
}

void SheetConnectorInfoHandler::FindSharedDocument(LMObject* sheetConnector, LMObject* diagram,
                                                   ComPtr<LMObject>& other)
{
    const LONG defaultCase = GetIntegerAttribute(diagram, u"DefaultCase", -1);
    ComPtr<LMAttribute> otherName = FindObjectAttribute(sheetConnector, u"OtherDiagramName", CComVariant(defaultCase));
    if (!otherName || !IsAttributeValueSet(otherName)) return;
    // Without another diagram there is no set to search: the answer is "UnKnown".
    if (!other) return;
    const CComBSTR name = GetAttributeXMLTextBSTR(otherName);
    CComBSTR parentAttribute;
    GetNamedAttributeXMLText(other, u"ParentAttribute", -1, parentAttribute);
    ComPtr<LMObject> owner = GetObjectFrame(other);
    if (!SameText(parentAttribute, CComBSTR(u"SharedDocuments")) || !owner) return;
    ComPtr<LMAttribute> shared;
    GetAttributeObject(owner, u"SharedDocuments", shared);
    const LONG count = GetAttributeValueCount(shared);
    for (LONG j = 1; j <= count; ++j) {
        if (!IsAttributeValueSetAt(shared, j)) continue;
        ComPtr<LMObject> document = GetAttributeObjectAtPtr(shared, j);
        if (!document) continue;
        CComBSTR documentName;
        GetNamedAttributeXMLText(document, u"DocumentName", -1, documentName);
        if (SameText(documentName, name)) {
            other = document;
            return;
        }
    }
}

HRESULT SheetConnectorInfoHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"LMDBPFDSvcs::SheetConnectorInfo");
    try {
        // The diagram named, before the sheet connector is looked up: a client that may not view
        // it learns nothing of the ids it names; then those that draw the sheet connector, before
        // anything is answered.
        ComPtr<LMObject> diagram = DiagramId != 0 ? LookUp(scope, m_main, DiagramId) : nullptr;
        m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {diagram.Get()});
        ComPtr<LMObject> sheetConnector = LookUp(scope, m_main, SheetConnectorId);
        // Read at the case of a diagram that draws it while none is current.
        if (sheetConnector) m_main.AdoptCaseOfDrawings({sheetConnector});
        if (sheetConnector) m_main.AuthoriseDrawingsOf(LMDBPFDSvcs::PrivilegeNeed::View, {sheetConnector});
        if (!sheetConnector) {
            lmsheetconnectors::Report(scope, m_main, u"The selected sheet connector no longer exists");
            return S_OK;
        }
        ComPtr<LMObject> drawingConnector = m_main.GetDrawingConnector(sheetConnector);
        if (!drawingConnector) return S_OK;

        CComBSTR connectionName(u"UnKnown");
        ComPtr<LMObject> partnerLine = GetHeldObject(drawingConnector, u"LinkedConnector");
        if (ComPtr<LMObject> connection = partnerLine ? GetHeldObject(partnerLine, u"Represents") : nullptr)
            connectionName = GetObjectName(connection, false);

        ComPtr<LMObject> other = GetHeldObject(sheetConnector, u"OtherDiagram");
        if (DiagramId != 0) {
            ComPtr<LMAttribute> connectivity;
            GetAttributeObject(sheetConnector, u"Connectivity", connectivity);
            if (GetAttributeValueCount(connectivity) > 0) FollowConnectivity(scope, connectivity, diagram, other);
            else FindSharedDocument(sheetConnector, diagram, other);
        }

        CComBSTR diagramName(u"UnKnown");
        LONG otherId = 0, inSet = 0;
        if (other) {
            diagramName.Empty();
            GetNamedAttributeXMLText(other, u"DocumentDisplayName", m_main.m_currentCase, diagramName);
            if (diagramName.Length() == 0) GetNamedAttributeXMLText(other, u"DocumentName", m_main.m_currentCase, diagramName);
            otherId = GetObjectId(other);
            inSet = GetObjectFrame(other) ? 1 : 0;
        }
        ResponseRecordWriter::SetString(m_main, m_main.Name(MainName::OtherDiagram), diagramName);
        ResponseRecordWriter::SetString(m_main, m_main.Name(MainName::OtherConnection), connectionName);
        ResponseRecordWriter::SetLong(m_main, m_main.Name(MainName::OtherDiagramId), otherId);
        ResponseRecordWriter::SetLong(m_main, u"DocumentSet", inSet);
        ResponseRecordWriter::Commit(m_main, m_main.Name(MainName::SheetConnectorInfo));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

} // namespace

HRESULT LMDBPFDSvcs::SheetConnectorInfo(Main& main, BSTR requestText)
{
    return lmsheetconnectorqueries::ParseReported<SheetConnectorInfoParser>(main, requestText,
                                                                      u"LMDBPFDSvcs::SheetConnectorInfo");
}
