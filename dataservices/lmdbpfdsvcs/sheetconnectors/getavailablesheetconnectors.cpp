// "RadAzuDiagram::GetAvailableSheetConnectors": the drawn sheet connectors of other diagrams
// that one unlinked sheet connector may be linked to, for the client to offer before it sends
// the link request. Nothing is written to the plant.
#include "sheetconnectors/getavailablesheetconnectors.h"

#include <algorithm>
#include <string>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "privileges/requestprivileges.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "sheetconnectors/sheetconnectorqueries.h"
#include "sheetconnectors/sheetconnectorsinternal.h"
#include "topology/relationremoval.h"
#include "win/wintext.h"

namespace {

using lmdbpfdutils::Raise;
using lmsheetconnectors::IsEnd;
using lmsheetconnectors::IsStart;
using lmsheetconnectors::LookUp;
using lmsheetconnectors::Report;

namespace AvailableAttribute {
// These ids tie the schema table to SetAttribute, which switches on the same values. A further
// request attribute needs an id here, a row in the table and a case in the switch, since
// SetAttribute answers E_INVALIDARG to an id it does not know.
enum : ULONG { ThisDocumentId = 1, ThisSheetConnectorId = 2 };
}

const SAXSchemaRecord kAvailableSheetConSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"GetAvailableSheetConnectors", 0},
    {SAXRecordAttributeInteger, u"ThisDocumentId", AvailableAttribute::ThisDocumentId},
    {SAXRecordAttributeInteger, u"ThisSheetConnectorId", AvailableAttribute::ThisSheetConnectorId},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class AvailableSheetConSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kAvailableSheetConSchema; }
};

using AvailableSheetConnectorParser = RootParser<AvailableSheetConSchema, AvailableSheetConHandler>;

// The comparison ignores case. A direction that is neither In nor Out fits neither helper, so
// Compatible finds no conflict in it and lets the pair through.
bool IsIn(const OLECHAR* text) noexcept { return EqualNoCase(text, u"In"); }
bool IsOut(const OLECHAR* text) noexcept { return EqualNoCase(text, u"Out"); }
bool IsMissing(const OLECHAR* text) noexcept { return !text || !*text; }

/// -1, 0 or 1 as the new record goes before, on or after the listed one; a missing name reads
/// as empty.
int CompareRecords(const FieldRecord& added, const FieldRecord& listed)
{
    // Names compare without regard to case, so two that differ only in case count as equal and the
    // id decides. With equal names, an added id of 12 against a listed 7 gives -1 and goes before
    // it. The document is not compared: 0 means the same name and the same sheet connector.
    const OLECHAR* a = added.SheetConnectorName ? added.SheetConnectorName.m_str : u"";
    const OLECHAR* b = listed.SheetConnectorName ? listed.SheetConnectorName.m_str : u"";
    const int byName = _wcsicmp(a, b);
    if (byName != 0) return byName < 0 ? -1 : 1;
    // Equal names: the larger sheet connector id first.
    if (listed.OtherSheetConnectorId == added.OtherSheetConnectorId) return 0;
    return listed.OtherSheetConnectorId < added.OtherSheetConnectorId ? -1 : 1;
}

/// The sheet connector's drawing: the object of the first set value of its Representations;
/// null when no value is set, or the first set one holds no object.
ComPtr<LMObject> FirstRepresentation(LMObject* sheetConnector)
{
    ComPtr<LMAttribute> representations;
    GetAttributeObject(sheetConnector, u"Representations", representations);
    // Attribute values are numbered from 1, hence the loop from 1 up to and including the count.
    // Unset values may come before the first set one and are passed over.
    const LONG count = GetAttributeValueCount(representations);
    for (LONG i = 1; i <= count; ++i)
        if (IsAttributeValueSetAt(representations, i)) return GetAttributeObjectAtPtr(representations, i);
    return nullptr;
}

/// The drawing connector at the other end of the drawing connector's line; null also when that
/// cannot be found (no line, an end that is neither Start nor End, no far end), which for the
/// ring test means the way goes no further.
ComPtr<LMObject> OtherDrawingConnectorOrNone(Main& main, LMObject* drawingConnector)
{
    try {
        return main.GetOtherDrawingConnector(drawingConnector);
    } catch (const LMComException&) {
        // The swallowed failure may have left its error object on the thread. Dropping it keeps a
        // later, unrelated failure from being described with it. Exceptions of other types are not
        // caught here and pass on to the caller.
        SetErrorInfo(0, nullptr);
        return nullptr;
    }
}

/// The diagram whose DefaultCase the reads take while no case is chosen: the one the request
/// names, when it is a diagram the store still has.
ComPtr<LMObject> CaseDiagram(LMComException& scope, Main& main, LONG documentId)
{
    ComPtr<LMObject> document = lmdbpfdutils::LiveObject(scope, main, documentId);
    // An id may belong to an object that is no diagram; without a DefaultCase attribute there is
    // no case to take from it, so it counts as none.
    return document && ObjectHasAttribute(document, u"DefaultCase") ? document : nullptr;
}

void SetField(LMComException& scope, ResponseRecord* record, const OLECHAR* name, const VARIANT& value)
{
    CComBSTR fieldName(name);
    if (!fieldName) Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    ThrowIfFailed(scope, record->SetField(fieldName, value));
}

/// A VT_BSTR holding a copy of the text (a null text stays null).
CComVariant TextValue(LMComException& scope, const CComBSTR& text)
{
    CComVariant value;
    // The type is set with a null string first, so the variant is already a valid VT_BSTR if the
    // allocation fails and the exception destroys it. Once filled, the variant owns the copy and
    // frees it, and the candidate keeps its own string.
    value.vt = VT_BSTR;
    value.bstrVal = nullptr;
    if (text) {
        value.bstrVal = SysAllocStringLen(text, text.Length());
        if (!value.bstrVal) Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    }
    return value;
}

/// The group of candidates, or the message that there is none beside the empty group.
void WriteCandidates(LMComException& scope, Main& main, const FieldRecordArray& candidates)
{
    ResponseWriter* writer = lmsheetconnectorqueries::WriterOf(scope, main);
    CComBSTR group(u"GetAvailableSheetConnectors");
    ThrowIfFailed(scope, writer->OpenGroup(group, nullptr));
    ComPtr<ResponseRecord> record;
    // One record serves all the candidates: it is filled, added to the group and cleared again for
    // the next.
    ThrowIfFailed(scope, writer->NewRecord(&record));
    if (!record) return;
    CComBSTR any(u"");
    if (candidates.Count() == 0) {
        // The group is closed before the message is reported, so the message stands beside the
        // group and not inside it.
        ThrowIfFailed(scope, writer->CloseGroup(any));
        Report(scope, main, u"No linkable connectors found");
        return;
    }
    CComBSTR element(u"SheetConnectorRef");
    for (LONG i = 0; i < candidates.Count(); ++i) {
        const FieldRecord& candidate = candidates[i];
        // Without clearing, fields of the candidate before would still be in the record when this
        // one is filled.
        ThrowIfFailed(scope, record->Clear());
        SetField(scope, record, u"DocumentName", TextValue(scope, candidate.DocumentName));
        SetField(scope, record, u"DocumentId", CComVariant(candidate.DocumentId));
        SetField(scope, record, u"OtherSheetConnectorId", CComVariant(candidate.OtherSheetConnectorId));
        SetField(scope, record, u"SheetConnectorName", TextValue(scope, candidate.SheetConnectorName));
        ThrowIfFailed(scope, writer->AddElement(element, record.Get(), nullptr));
    }
    ThrowIfFailed(scope, writer->CloseGroup(any));
}

} // namespace

// ---- The candidate list

bool FieldRecordArray::InsertSorted(const FieldRecord& record)
{
    // Binary search that carries the insertion point along. Adding D to A, C, E: middle 1 is C, so
    // low and position become 2; middle 2 is E, so high becomes 1 and position stays 2, giving A,
    // C, D, E. In an empty list high is -1, the loop is skipped and position 0 stands. The list
    // must already be in CompareRecords order, which holds as long as records enter through here.
    LONG low = 0, high = Count() - 1, position = 0;
    while (low <= high) {
        const LONG middle = low + (high - low) / 2;
        const int order = CompareRecords(record, records_[static_cast<size_t>(middle)]);
        // An equal record is already listed; the list stays as it is and false tells the caller
        // that nothing was added.
        if (order == 0) return false;
        if (order < 0) {
            high = middle - 1;
            position = middle;
        } else {
            low = middle + 1;
            position = middle + 1;
        }
    }
    InsertAt(position);
    records_[static_cast<size_t>(position)] = record;
    return true;
}

void FieldRecordArray::InsertAt(LONG index)
{
    // The index is clamped to the list: a negative one becomes 0, and 9 in a list of three becomes
    // 3, the end. The new record is empty and the later ones move up by one, so references to
    // records taken before the call must not be used after it.
    const size_t at = std::min(static_cast<size_t>(std::max<LONG>(index, 0)), records_.size());
    records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(at), FieldRecord{});
}

// ---- The handler

HRESULT AvailableSheetConHandler::OnElementStart(ULONG)
{
    // Each element starts from nothing: an attribute the request leaves out reads as id 0, and a
    // diagram remembered from an earlier element is not taken for this one's.
    ThisDocumentId = ThisSheetConnectorId = 0;
    m_thisDocument = nullptr;
    m_thisDocumentRead = false;
    return S_OK;
}

HRESULT AvailableSheetConHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    switch (attributeId) {
    case AvailableAttribute::ThisDocumentId: ThisDocumentId = value.integer; break;
    case AvailableAttribute::ThisSheetConnectorId: ThisSheetConnectorId = value.integer; break;
    default: return E_INVALIDARG;
    }
    return S_OK;
}

LMObject* AvailableSheetConHandler::ThisDocument()
{
    // The flag, and not the pointer, tells whether the look-up was made, so a null result is
    // remembered too and not looked up again for each candidate. If the look-up throws, the flag
    // stays false and the next call tries again. The handler keeps the reference; the returned
    // pointer is good until the next element starts.
    if (!m_thisDocumentRead) {
        LMTraceScope scope(u"AvailableSheetConHandler::ThisDocument");
        m_thisDocument = LookUp(scope, m_main, ThisDocumentId);
        m_thisDocumentRead = true;
    }
    return m_thisDocument.Get();
}

HRESULT AvailableSheetConHandler::OnElementEnd(ULONG)
{
    // The work waits for the element's end because both ids are known only then. The privilege
    // check comes first, before any connector is read; then this sheet connector is checked, then
    // every drawing connector of the plant is tested against it, and the answer is written once
    // after the loop.
    LMTraceScope scope(u"LMDBPFDSvcs::GetAvailableSheetConnectors");
    try {
        // No id (0) names no diagram to look up: the reads below then need none.
        m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {ThisDocumentId > 0 ? ThisDocument() : nullptr});
        SortedIdSet drawingConnectors;
        m_main.GetAllInstanceIds(u"DrawingConnector", &drawingConnectors);
        if (drawingConnectors.Count() == 0) {
            Report(scope, m_main, u"There are no sheet connectors in the database");
            return S_OK;
        }
        ComPtr<LMObject> sheetConnector = LookUp(scope, m_main, ThisSheetConnectorId);
        if (!sheetConnector) return S_OK;
        ComPtr<LMObject> thisConnector = FirstRepresentation(sheetConnector);
        if (!thisConnector) return S_OK;
        // A sheet connector that is already linked ends the request with a message, before any
        // candidate is looked at.
        if (m_main.IsDrawingConnectorLinked(thisConnector)) {
            Report(scope, m_main, u"This sheet connector is already linked");
            return S_OK;
        }

        // Must stand before the first read at m_currentCase and live through the loop: directions
        // here and the coordinates in DrawingConnectorDescription are read at that case.
        lmsheetconnectors::DiagramCaseScope caseScope(m_main, CaseDiagram(scope, m_main, ThisDocumentId));
        CComBSTR thisEnd, thisDirection;
        ThrowIfFailed(scope, LMDBPFDSvcs::GetPositionAndDirection(*this, thisConnector, thisEnd, thisDirection));
        // An empty end means the drawing connector has no line or no connector feature, so there
        // is nothing to compare candidates with; the request ends without a candidate group.
        if (IsMissing(thisEnd)) return S_OK;

        FieldRecordArray candidates;
        for (LONG id : drawingConnectors) {
            ComPtr<LMObject> candidate = LookUp(scope, m_main, id);
            // The ids were gathered beforehand, so one of them may no longer lead to an object; it
            // is skipped and the search goes on.
            if (!candidate) continue;
            CComBSTR end, direction;
            ThrowIfFailed(scope, LMDBPFDSvcs::GetPositionAndDirection(*this, candidate, end, direction));
            if (IsMissing(end)) continue;
            ComPtr<LMObject> otherSheetConnector = GetHeldObject(candidate, u"Represents");
            if (!otherSheetConnector) continue;
            const LONG otherId = GetObjectId(otherSheetConnector);
            if (otherId == ThisSheetConnectorId) continue; // a drawing of this very sheet connector
            if (m_main.IsDrawingConnectorLinked(candidate)) continue;
            if (!LMDBPFDSvcs::Compatible(*this, thisConnector, thisEnd, thisDirection, candidate, end, direction))
                continue;
            if (GetAvailableSheetConnectors::Circular(*this, thisConnector, candidate)) continue;
            FieldRecord record;
            ThrowIfFailed(scope, LMDBPFDSvcs::DrawingConnectorDescription(*this, candidate, end, record.SheetConnectorName));
            const HRESULT shown = LMDBPFDSvcs::SetDrawingConnectorDiagramInformation(*this, candidate, record.DocumentId,
                                                                                    record.DocumentName);
            // S_FALSE is a success code and passes this check, which is why the line below has to
            // test for it by itself.
            ThrowIfFailed(scope, shown);
            if (shown == S_FALSE) continue; // on diagrams the client may not view
            record.OtherSheetConnectorId = otherId;
            // The result is not needed: a false only means that a record with the same name and
            // sheet connector is listed already. Two drawings of one sheet connector both appear
            // when their descriptions differ.
            candidates.InsertSorted(record);
        }
        WriteCandidates(scope, m_main, candidates);
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

// ---- The tests of a candidate

HRESULT LMDBPFDSvcs::GetPositionAndDirection(AvailableSheetConHandler& handler, LMObject* drawingConnector,
                                             CComBSTR& end, CComBSTR& direction)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetPositionAndDirection");
    try {
        // Both texts are emptied first because the early returns also answer S_OK; callers
        // recognise a connector without line or feature by the empty end. The direction may be
        // empty although the end is set, and Compatible allows for that.
        end.Empty();
        direction.Empty();
        ComPtr<LMObject> line = GetHeldObject(drawingConnector, u"Connector");
        if (!line) return S_OK;
        if (!GetHeldObject(drawingConnector, u"ConnectorFeature")) return S_OK;
        end = GetDrawingConnectorEnd(drawingConnector);
        GetNamedAttributeXMLText(line, u"Direction", handler.m_main.m_currentCase, direction);
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

bool LMDBPFDSvcs::Compatible(AvailableSheetConHandler& handler, LMObject* /*thisConnector*/, const OLECHAR* thisEnd,
                             const OLECHAR* thisDirection, LMObject* candidate, const OLECHAR* candidateEnd,
                             const OLECHAR* candidateDirection)
{
    LMTraceScope scope(u"LMDBPFDSvcs::Compatible");
    // The result rests on three things in turn: the candidate must belong to another diagram, both
    // diagrams must be of the same kind, and the ends and directions must fit.
    LMObject* thisDocument = handler.ThisDocument();
    ComPtr<LMObject> sheetConnector = GetHeldObject(candidate, u"Represents");
    if (!sheetConnector) return false;
    ComPtr<LMObject> otherDocument = GetHeldObject(sheetConnector, u"ThisDiagram");
    // Never a connector of the diagram this one belongs to, nor one drawn on no diagram's
    // current frame (it names none): there is no diagram to link to.
    if (!otherDocument || IsSameObject(otherDocument, thisDocument)) return false;
    // Each kind must hold for both diagrams or for neither, so a PPID diagram is not offered
    // connectors of one that is not a PPID.
    for (const OLECHAR* kind : {u"PPID", u"Sim"})
        if (IsObjectClassMember(thisDocument, kind) != IsObjectClassMember(otherDocument, kind)) return false;
    // With a direction unknown on either side there is nothing to contradict, so the candidate is
    // accepted.
    if (IsMissing(thisDirection) || IsMissing(candidateDirection)) return true;

    // Start/In against Start/In is refused (like ends, same way), and so is Start/In against
    // End/Out (unlike ends, opposite ways). Start/In against Start/Out or End/In is accepted. An
    // end or direction outside the known words leaves its pair of flags false, which also accepts.
    const bool likeEnds = (IsStart(thisEnd) && IsStart(candidateEnd)) || (IsEnd(thisEnd) && IsEnd(candidateEnd));
    const bool unlikeEnds = (IsStart(thisEnd) && IsEnd(candidateEnd)) || (IsEnd(thisEnd) && IsStart(candidateEnd));
    const bool sameWay = (IsIn(thisDirection) && IsIn(candidateDirection)) ||
                         (IsOut(thisDirection) && IsOut(candidateDirection));
    const bool oppositeWays = (IsIn(thisDirection) && IsOut(candidateDirection)) ||
                              (IsOut(thisDirection) && IsIn(candidateDirection));
    // The connection must leave one diagram where it arrives at the other.
    return !((likeEnds && sameWay) || (unlikeEnds && oppositeWays));
}

bool GetAvailableSheetConnectors::Circular(AvailableSheetConHandler& handler, LMObject* thisConnector,
                                           LMObject* candidate)
{
    LMTraceScope scope(u"GetAvailableSheetConnectors::Circular");
    Main& main = handler.m_main;
    // Follows the way from this connector over its line, through the link at the far end and over
    // the partner's line. With line A1-A2 linked at A2 to B2 of line B2-B1, this connector A1
    // leads to A2, B2 and then B1; linking A1 to B1 would close a ring, so candidate B1 is
    // refused. Wherever a step finds nothing, the answer is false.
    ComPtr<LMObject> across = OtherDrawingConnectorOrNone(main, thisConnector);
    if (!across || !main.IsDrawingConnectorLinked(across)) return false;
    ComPtr<LMObject> link = GetHeldObject(across, u"DrawingConnectorLink");
    ComPtr<LMObject> partner = link ? GetHeldObject(link, u"DrawingConnector") : nullptr;
    ComPtr<LMObject> beyond = partner ? OtherDrawingConnectorOrNone(main, partner) : nullptr;
    return beyond && IsSameObject(beyond, candidate);
}

HRESULT LMDBPFDSvcs::DrawingConnectorDescription(AvailableSheetConHandler& handler, LMObject* candidate,
                                                 const OLECHAR* end, CComBSTR& description)
{
    LMTraceScope scope(u"LMDBPFDSvcs::DrawingConnectorDescription");
    try {
        // Builds the name the client shows, such as "P1: Top Left". A missing line, item or line
        // end leaves the description empty and still succeeds; CompareRecords then sorts the
        // record as an empty name.
        description.Empty();
        Main& main = handler.m_main;
        ComPtr<LMObject> line = GetHeldObject(candidate, u"Connector");
        if (!line) return S_OK;
        ComPtr<LMObject> item = GetHeldObject(line, u"Represents");
        if (!item) return S_OK;
        CComBSTR name = GetObjectName(item);
        // The name falls back step by step: the pipe's, the segment's when it has no pipe, and the
        // connection's own when it has no segment.
        if (IsObjectClassMember(item, u"PPIDConnection")) {
            // A pipe is known to the user by the pipe's name, not its segment's or connection's.
            if (ComPtr<LMObject> segment = GetHeldObject(item, u"PipeSegments")) {
                ComPtr<LMObject> pipe = GetHeldObject(segment, u"PipeReference");
                name = GetObjectName(pipe ? pipe.Get() : segment.Get());
            }
        }
        const bool atStart = IsStart(end);
        ComPtr<LMObject> here = GetHeldObject(line, atStart ? u"Start" : u"End");
        ComPtr<LMObject> there = GetHeldObject(line, atStart ? u"End" : u"Start");
        if (!here || !there) return S_OK;
        const LONG caseId = main.m_currentCase;
        // The differences run from this end to the far one, so a positive dx means this end lies
        // to the left, and a positive dy that it lies below. With this end at (10, 20) and the far
        // one at (50, 5), dx is 40 and dy is -15, which gives "Top Left". A difference of 0 counts
        // as positive: "Bottom" and "Left".
        const double dx = GetRealAttribute(there, u"X", caseId) - GetRealAttribute(here, u"X", caseId);
        const double dy = GetRealAttribute(there, u"Y", caseId) - GetRealAttribute(here, u"Y", caseId);
        std::u16string text(name ? name.m_str : u"");
        text += u": ";
        text += dy >= 0 ? u"Bottom " : u"Top ";
        text += dx >= 0 ? u"Left" : u"Right";
        description = text.c_str();
        if (!description) Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::SetDrawingConnectorDiagramInformation(AvailableSheetConHandler& handler,
                                                           LMObject* drawingConnector, LONG& diagramId,
                                                           CComBSTR& diagramName)
{
    LMTraceScope scope(u"LMDBPFDSvcs::SetDrawingConnectorDiagramInformation");
    try {
        // Three outcomes: S_OK with id and name filled; S_FALSE when there are diagrams but the
        // client may view none of them; S_OK with both outputs untouched when no diagram is found,
        // so the caller must initialise them.
        Main& main = handler.m_main;
        ComPtr<LMObject> diagram;
        bool hidden = false; // drawn on diagrams, none of which the client may view
        // The sheet connector's diagram is consulted only when there is no frame. A frame whose
        // documents yield no diagram does not fall back to it.
        if (ComPtr<LMObject> frame = lmdbpfdxml::SchematicOwner(main, drawingConnector)) {
            ComPtr<LMAttribute> documents;
            GetAttributeObject(frame, u"Documents", documents);
            const LONG count = GetAttributeValueCount(documents);
            // The first diagram the client may view ends the loop, so a hidden one listed before
            // it does no harm: hidden counts only if no diagram was found.
            for (LONG i = 1; i <= count && !diagram; ++i) {
                if (!IsAttributeValueSetAt(documents, i)) continue;
                ComPtr<LMObject> document = GetAttributeObjectAtPtr(documents, i);
                if (MayViewDiagram(main, document)) diagram = document;
                else hidden = hidden || document;
            }
        } else if (ComPtr<LMObject> sheetConnector = GetHeldObject(drawingConnector, u"Represents")) {
            // An undrawn drawing connector (a sub-flowsheet's) knows its diagram by its sheet connector.
            diagram = GetHeldObject(sheetConnector, u"ThisDiagram");
            if (diagram && !MayViewDiagram(main, diagram)) {
                diagram = nullptr;
                hidden = true;
            }
        }
        if (!diagram) return hidden ? S_FALSE : S_OK;
        diagramId = GetObjectId(diagram);
        diagramName = GetObjectName(diagram);
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

// ---- The entry

HRESULT LMDBPFDSvcs::GetAvailableSheetConnectors(Main& main, BSTR requestText)
{
    // The answer is produced during the parse: the handler collects the ids from the attributes
    // and does the search when the element ends.
    return lmsheetconnectorqueries::ParseReported<AvailableSheetConnectorParser>(main, requestText,
                                                                           u"LMDBPFDSvcs::GetAvailableSheetConnectors");
}
