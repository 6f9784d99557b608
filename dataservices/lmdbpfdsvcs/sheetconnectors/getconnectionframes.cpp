// "RadAzuDiagram::GetConnectionFrames": the piping systems of the connections drawn on a
// diagram (or on all of them), for the client to pick the one a sheet connector continues.
// Nothing is written to the plant.
#include "sheetconnectors/getconnectionframes.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/postprocess.h"
#include "reading/responserecordwriter.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "sheetconnectors/sheetconnectorqueries.h"
#include "sheetconnectors/sheetconnectorsinternal.h"
#include "variantutil.h"

namespace {

using lmdbpfdutils::Raise;
using lmsheetconnectors::LookUp;

namespace FramesAttribute {
// Ties the schema row below to the test in SetAttribute: the parser hands back this number in
// place of the attribute's name, so both must use it.
enum : ULONG { DocumentId = 1 };
}

// The integer row is what makes value.integer the member to read in SetAttribute. A further
// attribute needs its row between the element's two rows, an id of its own and a branch there.
const SAXSchemaRecord kGetConnectionFramesSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"GetConnectionFrames", 0},
    {SAXRecordAttributeInteger, u"DocumentId", FramesAttribute::DocumentId},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class GetConnectionFramesSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kGetConnectionFramesSchema; }
};

using GetConnectionFramesParser = RootParser<GetConnectionFramesSchema, GetConnectionFramesHandler>;

/// Ids gathered in any order, made a set in one pass: inserted one at a time into the sorted
/// set, ids out of order would each shift the ones above them.
void InsertAll(SortedIdSet& set, std::vector<LONG>& ids)
{
    // InsertAscending relies on this order. Frame ids can repeat, since two lines may draw one
    // connection: 9, 4, 9 becomes 4, 9, 9 here. The caller's vector is left reordered.
    std::sort(ids.begin(), ids.end());
    if (!ids.empty() && !set.InsertAscending(ids.data(), static_cast<ULONG>(ids.size()))) {
        LMTraceScope scope(u"GetConnectionFrames::InsertAll");
        Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    }
}

/// The ids of the drawn elements of the frame whose class is exactly "Connector".
void ConnectorLinesOf(Main& main, LMObject* frame, SortedIdSet& connectorIds)
{
    LMTraceScope scope(u"GetConnectionFrames::ConnectorLinesOf");
    // A frame without the attribute is an error, while one whose attribute holds no values just
    // adds no ids.
    ComPtr<LMAttribute> elements = FindObjectAttribute(frame, u"DrawnElements", CComVariant());
    if (!elements) Raise(scope, LM_LOCATION, E_POINTER);
    const LONG count = GetAttributeValueCount(elements);
    std::vector<LONG> ids;
    for (LONG i = 1; i <= count; ++i) {
        if (!IsAttributeValueSetAt(elements, i)) continue;
        ComPtr<LMObject> element = GetAttributeObjectAtPtr(elements, i);
        if (element && main.FrameClass(element, u"Connector")) ids.push_back(GetObjectId(element));
    }
    InsertAll(connectorIds, ids);
}

} // namespace

// ---- The handler

HRESULT GetConnectionFramesHandler::OnElementStart(ULONG)
{
    // An element that carries no DocumentId keeps this 0, which OnElementEnd takes as a request
    // for the whole plant.
    DocumentId = 0;
    return S_OK;
}

HRESULT GetConnectionFramesHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    if (attributeId == FramesAttribute::DocumentId) DocumentId = value.integer;
    return S_OK;
}

// Collects the line ids first, by one of two routes, then hands them to GetUniqueConnectionFrames,
// which goes on to the answer. Failures in the collecting are therefore raised before the answer's
// group is opened.
HRESULT GetConnectionFramesHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetConnectionFrames");
    try {
        SortedIdSet connectorIds;
        if (DocumentId < 1) {
            // the plant's connections, no diagram's
            m_main.GetAllInstanceIds(u"Connector", &connectorIds);
        } else {
            ComPtr<LMObject> document = LookUp(scope, m_main, DocumentId);
            m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {document.Get()});
            // Lives to the end of this branch only: the connections and piping systems are looked
            // up after it has gone.
            CurrentDiagramScope current(m_main, document);
            ComPtr<LMObject> frame;
            m_main.DiagramSchematic(frame, document, SchematicCurrent);
            // A missing frame is a failure, not an empty list, so it differs from a diagram on
            // which no connections are drawn.
            if (!frame) Raise(scope, LM_LOCATION, E_FAIL, u"Schematic frame was not found");
            ConnectorLinesOf(m_main, frame, connectorIds);
        }
        SortedIdSet connectionFrameIds;
        ThrowIfFailed(scope, GetConnectionFrames::GetUniqueConnectionFrames(*this, connectorIds, connectionFrameIds));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

// ---- The lists

HRESULT GetConnectionFrames::GetUniqueConnectionFrames(GetConnectionFramesHandler& handler,
                                                       const SortedIdSet& connectorIds,
                                                       SortedIdSet& connectionFrameIds)
{
    LMTraceScope scope(u"GetConnectionFrames::GetUniqueConnectionFrames");
    try {
        std::vector<LONG> frames;
        for (LONG id : connectorIds) {
            ComPtr<LMObject> connector = LookUp(scope, handler.m_main, id);
            if (!connector) continue;
            if (ComPtr<LMObject> connection = GetHeldObject(connector, u"Represents"))
                frames.push_back(GetObjectId(connection));
        }
        // The set holds the ids in ascending order, on which the choice of the lowest connection
        // in GetUniquePipingSystemList rests.
        InsertAll(connectionFrameIds, frames);
        // Called for an empty set too, which gives an answer with an empty group.
        ThrowIfFailed(scope, GetUniquePipingSystemList(handler, connectionFrameIds));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

// Walks the connections by ascending id, so the first one let through for a piping system is its
// lowest. Say 12 and 15 belong to system 7 and 20 to system 8, and 12 is excluded: 15 is listed
// for system 7 and 20 for system 8.
HRESULT GetConnectionFrames::GetUniquePipingSystemList(GetConnectionFramesHandler& handler,
                                                       const SortedIdSet& connectionFrameIds)
{
    LMTraceScope scope(u"GetConnectionFrames::GetUniquePipingSystemList");
    try {
        Main& main = handler.m_main;
        ResponseRecordWriter::Open(main);
        if (handler.DocumentId >= 1) ResponseRecordWriter::SetLong(main, u"DocumentId", handler.DocumentId);
        CComBSTR group(u"GetConnectionFrames");
        ThrowIfFailed(scope, main.m_pWriter->OpenGroup(group, main.m_pHeldRecord.Get()));
        // The group has been opened with the held record's fields; cleared here, they do not turn
        // up again in the first ConnectionFrame.
        main.m_pHeldRecord->Clear();

        std::unordered_set<LONG> listed; // piping systems
        for (LONG id : connectionFrameIds) {
            ComPtr<LMObject> connection = LookUp(scope, main, id);
            if (!connection) continue;
            ComPtr<LMObject> pipingSystem = GetHeldObject(connection, u"PipingSystem");
            if (!pipingSystem) continue;
            const LONG systemId = GetObjectId(pipingSystem);
            // Tested before IncludePipingSystem, which may invoke a method of the connection: a
            // system already listed costs no further call.
            if (listed.count(systemId)) continue;
            // An excluded connection leaves its piping system to a later connection of it.
            if (!IncludePipingSystem(handler, connection)) continue;
            listed.insert(systemId);
            CComBSTR name = GetObjectName(pipingSystem, false);
            ResponseRecordWriter::SetString(main, u"DisplayName", name);
            ResponseRecordWriter::SetLong(main, u"ConnectionId", id);
            ResponseRecordWriter::Commit(main, u"ConnectionFrame");
        }
        // The request's end ends the answer once, as Main holds the record.
        ThrowIfFailed(scope, main.m_pWriter->CloseGroup(group));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

bool IncludePipingSystem(GetConnectionFramesHandler&, LMObject* connection)
{
    LMTraceScope scope(u"IncludePipingSystem");
    // The connection's own method decides alone: when it answers false, the class list below is
    // not consulted.
    if (ObjectHasMethod(connection, u"IncludePipingSystem")) {
        CComBSTR method(u"IncludePipingSystem");
        CComVariant answer;
        ThrowIfFailed(scope, connection->InvokeMethod(method, nullptr, &answer));
        bool include = false;
        const HRESULT hr = VariantUtil::GetBoolean(answer, &include, true);
        if (FAILED(hr)) Raise(scope, LM_LOCATION, hr, u"Invalid result from IncludePipingSystem");
        return include;
    }
    // Membership of one of these classes is enough; a connection in none of them is left out.
    for (const OLECHAR* cls : {u"PrimaryConnection", u"SecondaryConnection", u"UtilityConnection",
                               u"MaterialPfdConnection", u"UoConnection"})
        if (IsObjectClassMember(connection, cls)) return true;
    return false;
}

// ---- The entry

HRESULT LMDBPFDSvcs::GetConnectionFrames(Main& main, BSTR requestText)
{
    // The handler does the work during the parse, when the element ends, so nothing remains to be
    // done with the result here.
    return lmsheetconnectorqueries::ParseReported<GetConnectionFramesParser>(main, requestText,
                                                                       u"LMDBPFDSvcs::GetConnectionFrames");
}
