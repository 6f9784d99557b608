// Piping networks in the plant data export: a pipe walked from its start terminator to its end
// along its segments, written as one PipingNetworkSegment group per run of segments with their
// drawn connections, the components and tees met on the way, flow arrows, sheet connectors and
// the run's end references; its sub pipes after it.
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <utility>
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

LONG ValueCount(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> list = object ? FindObjectAttribute(object, name, CComVariant()) : nullptr;
    return list ? GetAttributeValueCount(list) : 0;
}

bool Same(LMObject* a, LMObject* b)
{
    return a && b && GetObjectId(a) == GetObjectId(b);
}

/// A text attribute of an object, empty when the object, the attribute or its value is absent.
CComBSTR TextOf(LMObject* object, const OLECHAR* name)
{
    CComBSTR text;
    if (object)
        if (ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant(LM_CASE_BASE)))
            GetAttributeXMLText(attribute, text);
    return text.IsNull() ? CComBSTR(u"") : text;
}

/// Whether a text can name an element of the answer: the response writer writes group names as
/// they are, so a name taken from the plant must not carry markup.
bool IsElementName(BSTR text)
{
    const std::u16string_view name(text ? text : u"", SysStringLen(text));
    if (name.empty()) return false;
    auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0xC0; };
    if (!letter(name[0])) return false;
    for (char16_t c : name)
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'-' && c != u'.' && c != 0xB7) return false;
    return true;
}

/// The walk of one pipe: the run being written and what its Connection element will say.
class PipeWalk {
public:
    PipeWalk(LMComException& scope, Main& main, LMDBPFDXML& writer, ResponseRecord* record, LMObject* pipe,
             const VARIANT& serverReference, LONG schematicId, bool isSubPipe)
        : scope_(scope), main_(main), writer_(writer), record_(record), pipe_(pipe), serverReference_(serverReference),
          schematicId_(schematicId), isSubPipe_(isSubPipe), pipeId_(GetObjectId(pipe))
    {
    }

    void Run()
    {
        ComPtr<LMObject> from = GetHeldObject(pipe_, u"FromTerminator");
        ComPtr<LMObject> to = GetHeldObject(pipe_, u"ToTerminator");
        const LONG toId = GetObjectId(to.Get());
        ComPtr<LMAttribute> segments = FindObjectAttribute(pipe_, u"Segments", CComVariant());
        const LONG segmentCount = segments ? GetAttributeValueCount(segments) : 0;
        LONG endMarker = segmentCount ? GetObjectId(GetAttributeObjectAtPtr(segments, segmentCount).Get()) : 0;
        // Segments walked already: a pipe whose segments lead round without passing its end
        // (a broken plant) stops where it repeats itself rather than writing for ever.
        std::set<LONG> walked;
        ComPtr<LMObject> at = from;
        ComPtr<LMObject> previous; // the segment that led to `at`
        bool first = true;
        while (at) {
            if (GetObjectId(at.Get()) == toId) {
                const bool ringStart = first && Same(from.Get(), to.Get());
                const bool passesThrough = previous && GetObjectId(previous.Get()) != endMarker;
                if (!ringStart && !passesThrough) break;
            }
            ComPtr<LMObject> segment = SegmentFrom(at.Get());
            if (!segment || !walked.insert(GetObjectId(segment.Get())).second) break;
            if (first && GetObjectId(segment.Get()) == endMarker)
                endMarker = GetObjectId(GetAttributeObjectAtPtr(segments, 1).Get());
            first = false;
            ComPtr<LMObject> connection = FirstListed(segment.Get(), u"Connections");
            if (!connection)
                lmdbpfdxml::Raise(scope_, LM_LOCATION, E_POINTER,
                                  Format(u"The pipe segment %ld has no connection", GetObjectId(segment.Get())).c_str());
            ComPtr<LMObject> end = GetHeldObject(segment.Get(), u"ToTerminator");
            if (!started_) {
                // Segments of another diagram before the network starts write nothing of their own.
                const bool elsewhere = !IsISOShownOnDiagram(main_, end.Get(), schematicId_) &&
                                       ValueCount(connection.Get(), u"SheetConnectors") == 0;
                if (!elsewhere) started_ = true;
            }
            if (started_ && !open_) OpenRun(segment.Get(), connection.Get());
            WriteConnectionPart(segment.Get(), connection.Get());
            if (end) EndOfStep(segment.Get(), connection.Get(), end.Get(), toId, endMarker);
            previous = segment;
            at = end;
        }
        // A walk that stops inside a run closes it, so what follows nests where it belongs.
        if (open_) CloseRun(lastSegment_.Get(), lastConnection_.Get(), GetHeldObject(lastSegment_.Get(), u"ToTerminator").Get());
    }

private:
    void SetField(const OLECHAR* name, const VARIANT& value) { isoexport::SetField(scope_, record_, name, value); }
    void Clear() { ThrowIfFailed(scope_, record_->Clear()); }

    /// The first segment of this pipe that starts at the terminator.
    ComPtr<LMObject> SegmentFrom(LMObject* terminator)
    {
        ComPtr<LMAttribute> list = FindObjectAttribute(terminator, u"TerminatedPipeSegments_From", CComVariant());
        const LONG count = list ? GetAttributeValueCount(list) : 0;
        for (LONG i = 1; i <= count; ++i) {
            ComPtr<LMObject> segment = GetAttributeObjectAtPtr(list, i);
            if (segment && GetObjectId(GetHeldObject(segment.Get(), u"PipeReference").Get()) == pipeId_) return segment;
        }
        return nullptr;
    }

    bool IsComponent(LMObject* item)
    {
        return main_.ClassMember(item, u"ControlEquipment") || main_.ClassMember(item, u"MechanicalComponent");
    }

    /// The group of a new run: its identity, piping class, bore and what it starts at.
    void OpenRun(LMObject* segment, LMObject* connection)
    {
        const LONG connectionId = GetObjectId(connection);
        ComPtr<LMObject> data = GetHeldObject(connection, u"PipeSegments");
        Clear();
        SetField(u"ID", CComVariant(Format(u"XMP_%d", connectionId).c_str()));
        if (data) {
            VNIInfo vni;
            GetVNIInfo(main_, data.Get(), vni);
            SetField(u"TagName", CComVariant(vni.tagName.Length() ? vni.tagName : TextOf(data.Get(), u"PipeSegmentNameText")));
            if (vni.componentClass.Length()) SetField(u"ComponentClass", CComVariant(vni.componentClass));
            CComBSTR pipingClass = vni.pipingClass;
            if (!pipingClass.Length()) pipingClass = GetISOPipingClassDesignation(data.Get());
            if (pipingClass.Length()) SetField(u"Specification", CComVariant(pipingClass));
            if (vni.stockNumber.Length()) SetField(u"StockNumber", CComVariant(vni.stockNumber));
        }
        isoexport::OpenGroup(scope_, main_, u"PipingNetworkSegment", record_);
        open_ = true;
        const CComBSTR name = GetObjectName(connection);
        Clear();
        SetField(u"Identifier", CComVariant(Format(u"%s{%d}", name.IsNull() ? u"" : name.m_str, connectionId).c_str()));
        isoexport::AddElement(scope_, main_, u"PersistentID", record_);
        // Without its pipe-segment object a connection has no piping class nor sets to write.
        if (data) {
            if (ComPtr<LMObject> pipeClass = GetHeldObject(data.Get(), u"PipeClass")) {
                Clear();
                SetField(u"Value", CComVariant(GetISOConstructionMaterial(pipeClass.Get())));
                isoexport::AddElement(scope_, main_, u"Material", record_);
                Clear();
                SetField(u"Number", CComVariant(u"1"));
                SetField(u"Set", CComVariant(u"FluidMedium"));
                isoexport::OpenGroup(scope_, main_, u"GenericAttributes", record_);
                Clear();
                SetField(u"Name", CComVariant(u"FluidMedium"));
                SetField(u"Value", CComVariant(GetISOFluidMedium(pipeClass.Get())));
                isoexport::AddElement(scope_, main_, u"GenericAttribute", record_);
                isoexport::CloseGroup(scope_, main_);
            }
            ThrowIfFailed(scope_, writer_.MakeISOGenericAttributesXML(data.Get()));
        }
        Clear();
        SetField(u"Value", CComVariant(StoredReal(segment, u"NominalBore")));
        SetField(u"Units", CComVariant(u"m"));
        isoexport::AddElement(scope_, main_, u"NominalDiameter", record_);

        ComPtr<LMObject> start = GetHeldObject(segment, u"FromTerminator");
        if (start && IsISOShownOnDiagram(main_, start.Get(), schematicId_)) {
            if (main_.ClassMember(start.Get(), u"PipeTerminator")) {
                startReference_.reset();
            } else {
                CComBSTR reference;
                ThrowIfFailed(scope_, writer_.GetISOEndReference(start.Get(), segment, std::addressof(reference)));
                startReference_ = std::move(reference);
            }
            if (IsComponent(start.Get())) ThrowIfFailed(scope_, writer_.MakeISOPipingComponentXML(start.Get()));
        }
    }

    /// One segment's connection in the run: a sheet connector at its start, its PipeSegment
    /// group with the drawn geometry, its flow arrows.
    void WriteConnectionPart(LMObject* segment, LMObject* connection)
    {
        lastSegment_ = segment;
        lastConnection_ = connection;
        const bool shown = IsISOShownOnDiagram(main_, connection, schematicId_);
        bool deferred = false;
        CComBSTR found;
        if (shown && GetISOSheetConnectorName(connection, u"StartLink", serverReference_, found)) {
            if (!startReference_) {
                CComBSTR name;
                bool written = false;
                ThrowIfFailed(scope_, writer_.MakeISOCrossPageConnectionXML(connection, u"StartLink", serverReference_,
                                                                            std::addressof(name), &written));
                if (written) startReference_ = std::move(name);
            } else {
                startConnectorName_ = std::move(found);
                deferred = started_;
                if (!deferred)
                    ThrowIfFailed(scope_, writer_.MakeISOCrossPageConnectionXML(connection, u"StartLink", serverReference_,
                                                                                nullptr, nullptr));
            }
        }
        if (started_ && shown) {
            Clear();
            const CComBSTR name = GetObjectName(connection);
            SetField(u"Identifier", CComVariant(name.IsNull() ? u"" : name.m_str));
            SetField(u"ServerReference", CComVariant(GetObjectId(connection)));
            if (isSubPipe_) SetField(u"Subpipe", CComVariant(pipeId_));
            if (!EndsFollow(segment, connection)) SetField(u"Reverse", CComVariant(u"true"));
            isoexport::OpenGroup(scope_, main_, u"PipeSegment", record_);
            Clear();
            WriteISOConnectionGeometry(main_, connection, schematicId_);
            isoexport::CloseGroup(scope_, main_);
        }
        if (deferred)
            ThrowIfFailed(scope_, writer_.MakeISOCrossPageConnectionXML(connection, u"StartLink", serverReference_,
                                                                        nullptr, nullptr));
        ThrowIfFailed(scope_, writer_.MakeISOFlowArrowsXML(connection, schematicId_));
    }

    /// Whether the connection is drawn the segment's way: its start at the segment's start
    /// item, else its end at the segment's end item. A line whose ends name no item (its pipe
    /// runs between open ends) tells nothing against it and is drawn as it runs.
    bool EndsFollow(LMObject* segment, LMObject* connection)
    {
        auto linkItem = [&](const OLECHAR* link) -> ComPtr<LMObject> {
            ComPtr<LMObject> held = GetHeldObject(connection, link);
            return held ? GetHeldObject(held.Get(), u"Item") : nullptr;
        };
        const ComPtr<LMObject> from = GetHeldObject(segment, u"FromTerminator"), start = linkItem(u"StartLink");
        const ComPtr<LMObject> to = GetHeldObject(segment, u"ToTerminator"), end = linkItem(u"EndLink");
        if (Same(from.Get(), start.Get()) || Same(to.Get(), end.Get())) return true;
        if (Same(from.Get(), end.Get()) || Same(to.Get(), start.Get())) return false;
        return !(from && start) && !(to && end);
    }

    /// At the segment's end item: the component met, whether the run goes on through it, the
    /// run's end and the line a pipe node carries.
    void EndOfStep(LMObject* segment, LMObject* connection, LMObject* end, LONG toId, LONG endMarker)
    {
        const bool pipeEnd = GetObjectId(end) == toId && GetObjectId(segment) == endMarker;
        const bool nozzled = ValueCount(end, u"Nozzles") > 0;
        const bool shown = IsISOShownOnDiagram(main_, end, schematicId_);
        if ((!pipeEnd || IsComponent(end)) && !nozzled && shown)
            ThrowIfFailed(scope_, writer_.MakeISOPipingComponentXML(end));
        const bool goesOn = !pipeEnd && !nozzled && !main_.ClassMember(end, u"LineBoreChange") &&
                            !main_.ClassMember(end, u"PipeNode") && ValueCount(end, u"TerminatedPipeSegments") < 3 &&
                            GetObjectId(end) != toId;
        if (goesOn) return;
        if (open_) CloseRun(segment, connection, end);
        if (shown && main_.ClassMember(end, u"PipeNode")) WriteNodeLine(end);
    }

    /// The run's Connection element, its group closed; the next run starts from nothing.
    void CloseRun(LMObject* segment, LMObject* connection, LMObject* end)
    {
        CComBSTR endName;
        bool endWritten = false;
        if (connection)
            ThrowIfFailed(scope_, writer_.MakeISOCrossPageConnectionXML(connection, u"EndLink", serverReference_, std::addressof(endName),
                                                                        &endWritten));
        if (end) {
            Clear();
            SetField(u"FromID", CComVariant(startReference_ ? startReference_->m_str : u""));
            CComBSTR to;
            if (endWritten) {
                to = endName;
            } else if (startConnectorName_) {
                to = *startConnectorName_;
            } else {
                ThrowIfFailed(scope_, writer_.GetISOEndReference(end, segment, std::addressof(to)));
            }
            SetField(u"ToID", CComVariant(to.IsNull() ? u"" : to.m_str));
            SetField(u"NominalBore", CComVariant(StoredReal(segment, u"NominalBore")));
            SetField(u"Unit", CComVariant(u"m"));
            isoexport::AddElement(scope_, main_, u"Connection", record_);
        }
        isoexport::CloseGroup(scope_, main_);
        open_ = false;
        startReference_.reset();
        startConnectorName_.reset();
    }

    /// A signal or logic line that a pipe node carries, as a network segment of its own.
    void WriteNodeLine(LMObject* node)
    {
        ComPtr<LMObject> line = FirstListed(node, u"TerminatedPipingSystems");
        if (!line || !(main_.ClassMember(line.Get(), u"SignalLine") || main_.ClassMember(line.Get(), u"LogicLine"))) return;
        ComPtr<LMObject> part = FirstListed(line.Get(), u"ConnectionParts");
        if (!part) return;
        const CComBSTR name = GetObjectName(part.Get());
        const OLECHAR* text = name.IsNull() ? u"" : name.m_str;
        Clear();
        SetField(u"ID", CComVariant(Format(u"XMP_%d", GetObjectId(part.Get())).c_str()));
        isoexport::OpenGroup(scope_, main_, u"PipingNetworkSegment", record_);
        Clear();
        SetField(u"Identifier", CComVariant(text));
        isoexport::AddElement(scope_, main_, u"PersistentID", record_);
        isoexport::OpenGroup(scope_, main_, u"PipeSegment", record_);
        Clear();
        WriteISOConnectionGeometry(main_, part.Get(), schematicId_);
        isoexport::CloseGroup(scope_, main_);
        CComBSTR ends[2];
        const OLECHAR* links[2] = {u"StartLink", u"EndLink"};
        for (int i = 0; i < 2; ++i) {
            ComPtr<LMObject> link = GetHeldObject(part.Get(), links[i]);
            ComPtr<LMObject> item = link ? GetHeldObject(link.Get(), u"Item") : nullptr;
            // An end joined to nothing names nothing.
            if (item) ThrowIfFailed(scope_, writer_.GetISOEndReference(item.Get(), line.Get(), std::addressof(ends[i])));
        }
        Clear();
        SetField(u"FromID", CComVariant(ends[0].IsNull() ? u"" : ends[0].m_str));
        SetField(u"ToID", CComVariant(ends[1].IsNull() ? u"" : ends[1].m_str));
        isoexport::AddElement(scope_, main_, u"Connection", record_);
        isoexport::CloseGroup(scope_, main_);
    }

    LMComException& scope_;
    Main& main_;
    LMDBPFDXML& writer_;
    ResponseRecord* record_;
    LMObject* pipe_;
    const VARIANT& serverReference_;
    const LONG schematicId_;
    const bool isSubPipe_;
    const LONG pipeId_;
    bool started_ = false; ///< a segment of the exported diagram has been met
    bool open_ = false;    ///< a PipingNetworkSegment group is open
    ComPtr<LMObject> lastSegment_, lastConnection_;
    /// What the run's FromID names; unset until the run's start is known (a start terminator
    /// of no item of its own leaves it unset for a sheet connector to fill).
    std::optional<CComBSTR> startReference_;
    /// A sheet connector found at a start that already had a reference.
    std::optional<CComBSTR> startConnectorName_;
};

} // namespace

bool IsISOShownOnDiagram(Main& main, LMObject* object, LONG schematicId)
{
    LMTraceScope scope(u"IsISOShownOnDiagram", 2);
    if (!object) return false;
    ComPtr<LMAttribute> representations = FindObjectAttribute(object, u"Representations", CComVariant());
    const LONG count = representations ? GetAttributeValueCount(representations) : 0;
    bool any = false;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMObject> representation = GetAttributeObjectAtPtr(representations, i);
        if (!representation) continue;
        any = true;
        ComPtr<LMObject> frame = lmdbpfdxml::SchematicOwner(main, representation.Get());
        if (frame && GetObjectId(frame.Get()) == schematicId) return true;
    }
    // A terminator the import made for an end that names nothing is drawn nowhere.
    return !any && main.ClassMember(object, u"PipeTerminator");
}

CComBSTR GetISOPipingClassDesignation(LMObject* object)
{
    ComPtr<LMObject> pipeClass = object ? GetHeldObject(object, u"PipeClass") : nullptr;
    return TextOf(pipeClass.Get(), u"PipingClassDesignation");
}

CComBSTR GetISOConstructionMaterial(LMObject* pipeClass)
{
    ComPtr<LMObject> material = pipeClass ? GetHeldObject(pipeClass, u"ConstructionMaterial") : nullptr;
    return TextOf(material.Get(), u"MaterialName");
}

CComBSTR GetISOFluidMedium(LMObject* pipeClass)
{
    ComPtr<LMObject> medium = pipeClass ? GetHeldObject(pipeClass, u"FluidMedium") : nullptr;
    return TextOf(medium.Get(), u"MediumName");
}

HRESULT LMDBPFDXML::MakeISOPipingNetworkSegmentsXML(LMObject* pipe, const VARIANT& serverReference, LONG schematicId,
                                                     bool isSubPipe)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeISOPipingNetworkSegmentsXML");
    try {
        Main& main = *m_pMain;
        if (!pipe) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
        if (!record) return S_OK;
        PipeWalk(scope, main, *this, record.Get(), pipe, serverReference, schematicId, isSubPipe).Run();
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeISOSubPipesXML(LMObject* pipe, const VARIANT& serverReference, LONG schematicId)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeISOSubPipesXML");
    try {
        if (!pipe) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        // Depth first, each sub pipe right after its parent, with a stack of our own: a chain
        // of sub pipes as deep as the plant costs memory, not a call frame per level; a pipe
        // met again (its own sub pipe, or a ring of them) is written once.
        struct Level {
            ComPtr<LMObject> pipe;
            LONG next = 1;
        };
        std::vector<Level> stack{{ComPtr<LMObject>(pipe)}};
        std::set<LONG> written{GetObjectId(pipe)};
        while (!stack.empty()) {
            Level& level = stack.back();
            ComPtr<LMAttribute> subPipes = FindObjectAttribute(level.pipe.Get(), u"SubPipes", CComVariant());
            if (!subPipes || level.next > GetAttributeValueCount(subPipes)) {
                stack.pop_back();
                continue;
            }
            ComPtr<LMObject> subPipe = GetAttributeObjectAtPtr(subPipes, level.next++);
            if (!subPipe || !written.insert(GetObjectId(subPipe.Get())).second) continue;
            ThrowIfFailed(scope, MakeISOPipingNetworkSegmentsXML(subPipe.Get(), serverReference, schematicId, true));
            stack.push_back({subPipe});
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeISOFlowArrowsXML(LMObject* connection, LONG schematicId)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeISOFlowArrowsXML");
    try {
        Main& main = *m_pMain;
        if (!connection) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMAttribute> representations = FindObjectAttribute(connection, u"Representations", CComVariant());
        const LONG count = representations ? GetAttributeValueCount(representations) : 0;
        ComPtr<LMObject> drawn;
        for (LONG i = 1; i <= count && !drawn; ++i) {
            ComPtr<LMObject> representation = GetAttributeObjectAtPtr(representations, i);
            ComPtr<LMObject> frame = representation ? lmdbpfdxml::SchematicOwner(main, representation.Get()) : nullptr;
            if (frame && GetObjectId(frame.Get()) == schematicId) drawn = representation;
        }
        ComPtr<LMAttribute> arrows = drawn ? FindObjectAttribute(drawn.Get(), u"Arrows", CComVariant()) : nullptr;
        const LONG arrowCount = arrows ? GetAttributeValueCount(arrows) : 0;
        if (arrowCount < 1) return S_OK;
        ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
        if (!record) return S_OK;
        for (LONG i = 1; i <= arrowCount; ++i) {
            if (!IsAttributeValueSetAt(arrows.Get(), i)) continue;
            ComPtr<LMObject> arrow = GetAttributeObjectAtPtr(arrows, i);
            if (!arrow) continue;
            ThrowIfFailed(scope, record->Clear());
            isoexport::SetField(scope, record.Get(), u"ID", CComVariant(Format(u"XMP_%d", GetObjectId(arrow.Get())).c_str()));
            isoexport::OpenGroup(scope, main, u"PipeFlowArrow", record.Get());
            const CComBSTR name = GetObjectName(arrow.Get());
            ThrowIfFailed(scope, record->Clear());
            isoexport::SetField(scope, record.Get(), u"Identifier", CComVariant(name.IsNull() ? u"" : name.m_str));
            isoexport::AddElement(scope, main, u"PersistentID", record.Get());
            isoexport::CloseGroup(scope, main);
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeISOPipingComponentXML(LMObject* object)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeISOPipingComponentXML");
    try {
        Main& main = *m_pMain;
        if (!object) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        const LONG id = GetObjectId(object);
        // A component is written once per export, however many runs meet it.
        if (!m_writtenComponents.Insert(id)) return S_OK;
        ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
        if (!record) return S_OK;
        const CComBSTR name = GetObjectName(object);
        const std::u16string identifier = Format(u"%ls{%ld}", name.IsNull() ? u"" : name.m_str, id);
        isoexport::SetField(scope, record.Get(), u"ID", CComVariant(Format(u"XMP_%ld", id).c_str()));
        CComBSTR group(u"PipingComponent");
        if (main.ClassMember(object, u"PipeNode")) {
            isoexport::SetField(scope, record.Get(), u"TagName", CComVariant(identifier.c_str()));
            isoexport::SetField(scope, record.Get(), u"ComponentClass", CComVariant(u"PipeTee"));
        } else {
            VNIInfo vni;
            GetVNIInfo(main, object, vni);
            // The node name the import read names the group, when it can name an element.
            if (IsElementName(vni.originalNode)) group = vni.originalNode;
            isoexport::SetField(scope, record.Get(), u"TagName",
                                CComVariant(vni.tagName.Length() ? vni.tagName.m_str : name.IsNull() ? u"" : name.m_str));
            CComBSTR componentClass = vni.componentClass;
            if (!componentClass.Length()) componentClass = GetClassName(GetObjectClass(object));
            isoexport::SetField(scope, record.Get(), u"ComponentClass", CComVariant(componentClass));
            if (vni.pipingClass.Length()) isoexport::SetField(scope, record.Get(), u"Specification", CComVariant(vni.pipingClass));
            if (vni.stockNumber.Length()) isoexport::SetField(scope, record.Get(), u"StockNumber", CComVariant(vni.stockNumber));
        }
        isoexport::OpenGroup(scope, main, group.m_str, record.Get());
        ThrowIfFailed(scope, record->Clear());
        isoexport::SetField(scope, record.Get(), u"Identifier", CComVariant(identifier.c_str()));
        isoexport::AddElement(scope, main, u"PersistentID", record.Get());
        ThrowIfFailed(scope, MakeISOGenericAttributesXML(object));
        isoexport::CloseGroup(scope, main);
    }
    LM_CATCH_FRAME(scope)
}
