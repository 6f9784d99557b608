// "RadAzuDiagram::HighlightSheetConnectors": shows which sheet connectors of an open diagram
// are linked to another diagram (green) and which are not (red), as highlight sets of their
// drawings in a "ModifyDoc" group. Nothing is written to the plant.
#include <algorithm>
#include <vector>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxml.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "saxschemaparser.h"
#include "sheetconnectors/sheetconnectorqueries.h"
#include "sheetconnectors/sheetconnectorsinternal.h"

namespace {

using lmdbpfdutils::Raise;

// Red sits in the lowest byte and green in the next: 255 * 256 = 65280 is full green, 255 full
// red.
constexpr LONG kLinkedColour = 65280;  // green
constexpr LONG kUnlinkedColour = 255;  // red

namespace HighlightAttribute {
enum : ULONG { DocumentId = 1 };
}

// DocumentId is the sole attribute listed, so nothing in the request can change Status.
const SAXSchemaRecord kHighlightSheetConnectorsSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"HighlightSheetConnectors", 0},
    {SAXRecordAttributeInteger, u"DocumentId", HighlightAttribute::DocumentId},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class HighlightSheetConnectorsSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kHighlightSheetConnectorsSchema; }
};

/// The handler of the request's HighlightSheetConnectors element: keeps its DocumentId and
/// answers when the element ends. The answer's Status is always the current state's.
class HighlightSheetConnectorsHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit HighlightSheetConnectorsHandler(Main* main) noexcept : m_main(*main) {}

    // Both fields are set afresh for each element; without the attribute DocumentId stays 0 and
    // OnElementEnd finds no document.
    HRESULT OnElementStart(ULONG) override
    {
        DocumentId = 0;
        Status = SchematicCurrent;
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        if (attributeId == HighlightAttribute::DocumentId) DocumentId = value.integer;
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override;

private:
    Main& m_main;
    LONG DocumentId = 0;
    LONG Status = SchematicCurrent;
};

using HighlightSheetConnectorsParser = RootParser<HighlightSheetConnectorsSchema, HighlightSheetConnectorsHandler>;

/// Ids gathered in drawing order, made a set in one pass.
void InsertAll(LMComException& scope, SortedIdSet& set, std::vector<LONG>& ids)
{
    // InsertAscending relies on this order, which drawing order does not give. An empty list
    // leaves its set empty, and OnElementEnd then makes no highlight for it.
    std::sort(ids.begin(), ids.end());
    if (!ids.empty() && !set.InsertAscending(ids.data(), static_cast<ULONG>(ids.size())))
        Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
}

void SetField(LMComException& scope, ResponseRecord* record, const OLECHAR* name, LONG value)
{
    // A null string here means that its allocation failed, which is raised before the record is
    // given the name.
    CComBSTR fieldName(name);
    if (!fieldName) Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    ThrowIfFailed(scope, record->SetField(fieldName, CComVariant(value)));
}

// Sorts the drawn sheet connectors into two id lists before the writer is touched, then writes
// ModifyDoc with one or two highlight sets. With no document, no schematic or no sheet connector
// drawn, it returns S_OK without having begun an answer.
HRESULT HighlightSheetConnectorsHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"LMDBPFDSvcs::HighlightSheetConnectors");
    try {
        // An id below 1 is not looked up; it is treated like one whose object is gone.
        ComPtr<LMObject> document = DocumentId < 1 ? nullptr : lmsheetconnectors::LookUp(scope, m_main, DocumentId);
        m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {document.Get()});
        if (!document) return S_OK;
        // Holds until the function returns, so the highlights are made under it too.
        CurrentDiagramScope current(m_main, document);
        ComPtr<LMObject> frame;
        m_main.DiagramSchematic(frame, document, SchematicCurrent);
        if (!frame) return S_OK;

        ComPtr<LMAttribute> elements = FindObjectAttribute(frame, u"DrawnElements", CComVariant());
        if (!elements) Raise(scope, LM_LOCATION, E_POINTER);
        const LONG count = GetAttributeValueCount(elements);
        // Each drawing's id goes into one list or the other by its link state, which later decides
        // its colour.
        std::vector<LONG> linkedIds, unlinkedIds;
        for (LONG i = 1; i <= count; ++i) {
            if (!IsAttributeValueSetAt(elements, i)) continue;
            // A value whose object is gone is passed over: it hides no other connector.
            ComPtr<LMObject> item = GetAttributeObjectAtPtr(elements, i);
            if (!item || !m_main.ClassMember(item, u"DrawingConnector")) continue;
            (m_main.IsDrawingConnectorLinked(item) ? linkedIds : unlinkedIds).push_back(GetObjectId(item));
        }
        // Leaves ahead of Begin, so a diagram without sheet connectors gets no empty ModifyDoc.
        if (linkedIds.empty() && unlinkedIds.empty()) return S_OK;
        SortedIdSet linked, unlinked;
        InsertAll(scope, linked, linkedIds);
        InsertAll(scope, unlinked, unlinkedIds);

        ResponseWriter* writer = lmsheetconnectorqueries::WriterOf(scope, m_main);
        ThrowIfFailed(scope, writer->Begin());
        ComPtr<ResponseRecord> record;
        ThrowIfFailed(scope, writer->NewRecord(&record));
        if (!record) return S_OK;
        // Both fields go in before OpenGroup is given the record: they tell which diagram and
        // state the highlights belong to.
        SetField(scope, record, m_main.Name(MainName::DocumentId), DocumentId);
        SetField(scope, record, u"Status", Status);
        ThrowIfFailed(scope, writer->OpenGroup(CComBSTR(u"ModifyDoc"), record.Get()));
        LMDBPFDXML xml(&m_main, Status);
        // Empty sets are skipped: with three connectors linked and none unlinked, only the green
        // set is made. Both calls belong between OpenGroup and End, so that the sets land inside
        // ModifyDoc.
        if (linked.Count() > 0) ThrowIfFailed(scope, xml.MakeHighlightXML(linked, kLinkedColour));
        if (unlinked.Count() > 0) ThrowIfFailed(scope, xml.MakeHighlightXML(unlinked, kUnlinkedColour));
        // End closes ModifyDoc with the answer.
        ThrowIfFailed(scope, writer->End());
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

} // namespace

HRESULT LMDBPFDSvcs::HighlightSheetConnectors(Main& main, BSTR requestText)
{
    // The answer comes from OnElementEnd, which the parser calls once the element's attributes
    // have been read.
    return lmsheetconnectorqueries::ParseReported<HighlightSheetConnectorsParser>(main, requestText,
                                                                            u"LMDBPFDSvcs::HighlightSheetConnectors");
}
