// Signal lines and connection geometry in the plant data export: the SignalLine groups of an
// instrument loop, found from one instrument by walking its lines to the instruments at their
// far ends, and the drawn shape of one connection on the exported diagram.
#include <memory>
#include <set>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoexport.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "win/winformat.h"

namespace {

/// The objects of a list attribute, in order, positions without an object left out; none when
/// the class lacks the attribute.
std::vector<ComPtr<LMObject>> ListedObjects(LMObject* object, const OLECHAR* name)
{
    std::vector<ComPtr<LMObject>> objects;
    ComPtr<LMAttribute> list = FindObjectAttribute(object, name, CComVariant());
    const LONG count = list ? GetAttributeValueCount(list) : 0;
    for (LONG i = 1; i <= count; ++i)
        if (ComPtr<LMObject> value = GetAttributeObjectAtPtr(list, i)) objects.push_back(value);
    return objects;
}

bool IsLine(Main& main, LMObject* object)
{
    return main.ClassMember(object, u"SignalLine") || main.ClassMember(object, u"LogicLine");
}

bool IsInstrument(Main& main, LMObject* object)
{
    return main.ClassMember(object, u"Bubbles") || main.ClassMember(object, u"Instrument");
}

/// The real at the 1-based index of a list of the representation (0 when unset or absent).
double RealAt(LMObject* representation, const OLECHAR* name, LONG index)
{
    ComPtr<LMAttribute> list = FindObjectAttribute(representation, name, CComVariant());
    return list ? GetAttributeRealAt(list, index) : 0.0;
}

/// Adds the element (X, Y) of a point feature of the representation ("Start" or "End"), when it
/// has one; the record is cleared first.
void WritePointElement(LMComException& scope, Main& main, ResponseRecord* record, LMObject* representation,
                       const OLECHAR* feature)
{
    ComPtr<LMObject> point = GetHeldObject(representation, feature);
    if (!point) return;
    ThrowIfFailed(scope, record->Clear());
    for (const OLECHAR* axis : {u"X", u"Y"}) {
        ComPtr<LMAttribute> value = FindObjectAttribute(point.Get(), axis, CComVariant(LM_CASE_BASE));
        isoexport::SetField(scope, record, axis, CComVariant(value ? GetAttributeReal(value) : 0.0));
    }
    isoexport::AddElement(scope, main, feature, record);
}

/// Start, the kept bend points and End of the representation. A bend point with x or y 0.0 or
/// status 0 counts as unset and is left out.
void WriteShape(LMComException& scope, Main& main, ResponseRecord* record, LMObject* representation)
{
    WritePointElement(scope, main, record, representation, u"Start");
    ComPtr<LMAttribute> xs = FindObjectAttribute(representation, u"ConnectorPointX", CComVariant());
    ComPtr<LMAttribute> statuses = FindObjectAttribute(representation, u"ConnectorPointStatus", CComVariant());
    const LONG count = xs ? GetAttributeValueCount(xs) : 0;
    for (LONG i = 1; i <= count; ++i) {
        const double x = GetAttributeRealAt(xs, i);
        const double y = RealAt(representation, u"ConnectorPointY", i);
        const LONG status = statuses ? GetAttributeIntegerAt(statuses, i) : 0;
        if (x == 0.0 || y == 0.0 || status == 0) continue;
        ThrowIfFailed(scope, record->Clear());
        isoexport::SetField(scope, record, u"X", CComVariant(x));
        isoexport::SetField(scope, record, u"Y", CComVariant(y));
        isoexport::AddElement(scope, main, u"Point", record);
    }
    WritePointElement(scope, main, record, representation, u"End");
}

/// Where the walk of an instrument's lines stands: the lines collected from it, the next to
/// look at, and for the line at hand its part and the step reached (0: not begun, 1: the second
/// terminator's lines are to be walked, 2: the first's, 3: the part is to be written).
struct InstrumentVisit {
    ComPtr<LMObject> instrument;
    std::vector<LONG> lines;
    size_t next = 0;
    ComPtr<LMObject> line;
    ComPtr<LMObject> part;
    ComPtr<LMObject> terminators[2];
    int step = 0;
};

} // namespace

bool IsISOFreePipeNode(Main& main, LMObject* object)
{
    return object && main.ClassMember(object, u"PipeNode") && !HoldsValue(object, u"TerminatedPipeSegments");
}

void CollectISOSignalLines(Main& main, LMObject* object, std::set<LONG>& lines)
{
    LMTraceScope scope(u"CollectISOSignalLines", 2);
    // Pipe nodes still to look at, with a stack of our own: a chain of nodes as long as the
    // plant costs memory, not a call frame per node; a line already collected is not followed
    // again, so a ring of nodes ends.
    std::vector<ComPtr<LMObject>> pending{ComPtr<LMObject>(object)};
    while (!pending.empty()) {
        ComPtr<LMObject> at = pending.back();
        pending.pop_back();
        std::vector<ComPtr<LMObject>> reached;
        for (const ComPtr<LMObject>& line : ListedObjects(at.Get(), u"TerminatedPipingSystems")) {
            if (!IsLine(main, line.Get()) || !lines.insert(GetObjectId(line.Get())).second) continue;
            for (const ComPtr<LMObject>& end : ListedObjects(line.Get(), u"Terminators"))
                if (main.ClassMember(end.Get(), u"PipeNode")) reached.push_back(end);
        }
        // Last first on the stack, so that the nodes are looked at in the order they were reached.
        pending.insert(pending.end(), reached.rbegin(), reached.rend());
    }
}

void WriteISOConnectionGeometry(Main& main, LMObject* connection, LONG schematicId)
{
    LMTraceScope scope(u"WriteISOConnectionGeometry", 2);
    if (!connection) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
    if (!record) return;
    for (const auto& [field, link] : {std::pair{u"From", u"StartLink"}, std::pair{u"To", u"EndLink"}}) {
        ComPtr<LMObject> held = GetHeldObject(connection, link);
        ComPtr<LMObject> item = held ? GetHeldObject(held.Get(), u"Item") : nullptr;
        isoexport::SetField(scope, record.Get(), field, CComVariant(GetObjectId(item.Get())));
    }
    isoexport::AddElement(scope, main, u"Connect", record.Get());
    for (const ComPtr<LMObject>& representation : ListedObjects(connection, u"Representations")) {
        ComPtr<LMObject> frame = lmdbpfdxml::SchematicOwner(main, representation.Get());
        if (!frame || GetObjectId(frame.Get()) != schematicId) continue;
        return WriteShape(scope, main, record.Get(), representation.Get());
    }
}

HRESULT LMDBPFDXML::MakeISOSignalLinesXML(LMObject* object, BSTR, SortedIdSet& handled, SortedIdSet& members)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeISOSignalLinesXML");
    try {
        Main& main = *m_pMain;
        if (!object) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
        if (!record) return S_OK;
        // The instruments whose lines are being walked, innermost last: an instrument reached
        // over a line has its own lines written first, with a stack of our own, so that a chain
        // of instruments as long as the plant costs memory, not a call frame per instrument.
        std::vector<InstrumentVisit> walk;
        auto begin = [&](LMObject* instrument) {
            std::set<LONG> lines;
            CollectISOSignalLines(main, instrument, lines);
            walk.emplace_back();
            walk.back().instrument = instrument;
            walk.back().lines.assign(lines.begin(), lines.end());
        };
        begin(object);
        while (!walk.empty()) {
            InstrumentVisit& visit = walk.back();
            if (visit.step == 0) {
                if (visit.next == visit.lines.size()) {
                    walk.pop_back();
                    continue;
                }
                visit.line = lmdbpfdxml::GetObjectById(scope, main, visit.lines[visit.next++]);
                visit.part = visit.line ? FirstListed(visit.line.Get(), u"ConnectionParts") : nullptr;
                if (!visit.part || handled.Contains(GetObjectId(visit.part.Get()))) continue;
                std::vector<ComPtr<LMObject>> ends = ListedObjects(visit.part.Get(), u"Terminators");
                if (ends.size() != 2) continue; // a part that joins no two items is no line of a loop
                visit.terminators[0] = ends[0];
                visit.terminators[1] = ends[1];
                const bool toInstrument = IsInstrument(main, ends[0].Get()) || IsInstrument(main, ends[1].Get());
                visit.step = toInstrument ? 1 : 3;
                continue;
            }
            if (visit.step == 1 || visit.step == 2) {
                // The second terminator first, then the first, each once for the whole export.
                LMObject* end = visit.terminators[visit.step == 1 ? 1 : 0].Get();
                ++visit.step;
                const LONG endId = GetObjectId(end);
                if (endId == GetObjectId(visit.instrument.Get()) || handled.Contains(endId)) continue;
                handled.Insert(endId);
                members.Insert(endId);
                begin(end); // visit may move: nothing of it is used after this
                continue;
            }
            visit.step = 0;
            LMObject* t1 = visit.terminators[0].Get();
            LMObject* t2 = visit.terminators[1].Get();
            // A line that meets a pipe belongs to the piping network and is written there.
            const bool written = IsISOFreePipeNode(main, t1) || IsISOFreePipeNode(main, t2) ||
                                 !(main.ClassMember(t1, u"PipeNode") || main.ClassMember(t2, u"PipeNode"));
            const LONG partId = GetObjectId(visit.part.Get());
            if (!written || !handled.Insert(partId)) continue;
            ThrowIfFailed(scope, record->Clear());
            isoexport::SetField(scope, record.Get(), u"ID", CComVariant(Format(u"XMP_%d", partId).c_str()));
            isoexport::OpenGroup(scope, main, u"SignalLine", record.Get());
            const CComBSTR partName = GetObjectName(visit.part.Get());
            ThrowIfFailed(scope, record->Clear());
            isoexport::SetField(scope, record.Get(), u"Identifier", CComVariant(partName.IsNull() ? u"" : partName.m_str));
            isoexport::AddElement(scope, main, u"PersistentID", record.Get());
            ThrowIfFailed(scope, record->Clear());
            CComBSTR from, to;
            ThrowIfFailed(scope, GetISOEndReference(t1, visit.line.Get(), std::addressof(from)));
            ThrowIfFailed(scope, GetISOEndReference(t2, visit.line.Get(), std::addressof(to)));
            isoexport::SetField(scope, record.Get(), u"FromID", CComVariant(from));
            isoexport::SetField(scope, record.Get(), u"ToID", CComVariant(to));
            isoexport::AddElement(scope, main, u"Connection", record.Get());
            ThrowIfFailed(scope, record->Clear());
            isoexport::OpenGroup(scope, main, u"Connector", record.Get());
            if (ComPtr<LMObject> representation = FirstListed(visit.part.Get(), u"Representations")) {
                ComPtr<ResponseRecord> points = isoexport::NewRecord(scope, main);
                if (points) WriteShape(scope, main, points.Get(), representation.Get());
            }
            isoexport::CloseGroup(scope, main);
            isoexport::CloseGroup(scope, main);
        }
    }
    LM_CATCH_FRAME(scope)
}
