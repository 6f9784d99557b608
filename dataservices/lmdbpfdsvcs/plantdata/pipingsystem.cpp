// Piping systems of an import: each PipingNetworkSystem's segments, chained by their
// Connection's ToID and the next one's FromID, become pipes of the system's tag; once every
// system is in, each pipe's missing end is completed from its fittings, every object made loses
// its import marker, and each pipe runs its own post-processing.
#include <algorithm>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoimport.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"

namespace LMDBPFDSvcs {

SegmentChains::SegmentChains(std::vector<std::pair<std::u16string, std::u16string>> fromTo)
    : ends_(std::move(fromTo)), used_(ends_.size(), false)
{
    for (size_t i = 0; i < ends_.size(); ++i) {
        byFrom_[ends_[i].first].numbers.push_back(i);
        if (!ends_[i].second.empty()) ++freeByTo_[ends_[i].second];
    }
    for (size_t i = 0; i < ends_.size(); ++i)
        if (LeadsNowhereIn(i)) starts_.insert(i);
}

bool SegmentChains::LeadsNowhereIn(size_t i) const
{
    const std::u16string& from = ends_[i].first;
    if (from.empty()) return true;
    auto leading = freeByTo_.find(from);
    return leading == freeByTo_.end() || leading->second == 0;
}

void SegmentChains::Use(size_t i)
{
    used_[i] = true;
    starts_.erase(i);
    const std::u16string& to = ends_[i].second;
    if (to.empty() || --freeByTo_[to] != 0) return;
    // Nothing free leads into the segments that start where this one ended: they may start chains.
    auto following = byFrom_.find(to);
    if (following == byFrom_.end()) return;
    for (size_t j : following->second.numbers)
        if (!used_[j]) starts_.insert(j);
}

size_t SegmentChains::FindFirstSegment()
{
    size_t found = 0;
    if (!starts_.empty()) {
        found = *starts_.begin();
    } else {
        // Only loops are left: the lowest free segment starts one.
        while (lowestFree_ < used_.size() && used_[lowestFree_]) ++lowestFree_;
        if (lowestFree_ == used_.size()) return 0;
        found = lowestFree_;
    }
    Use(found);
    return found + 1;
}

size_t SegmentChains::FindNextSegment(const std::u16string& toId)
{
    auto following = byFrom_.find(toId);
    if (toId.empty() || following == byFrom_.end()) return 0;
    Candidates& candidates = following->second;
    while (candidates.next < candidates.numbers.size() && used_[candidates.numbers[candidates.next]]) ++candidates.next;
    if (candidates.next == candidates.numbers.size()) return 0;
    const size_t found = candidates.numbers[candidates.next];
    Use(found);
    return found + 1;
}

namespace {

/// A PipingNetworkSegment with the key it is told by.
struct SegmentElement {
    ComPtr<IXMLDOMElement> element;
    std::u16string key;
};

/// A new pipe of the system: its tag, marker, VNIInfo and (with the option) generic attributes.
ComPtr<LMObject> MakePipe(ImportState& import, IXMLDOMElement* system, const CComBSTR& tag)
{
    LMTraceScope scope(u"LMDBPFDSvcs::MakePipe", 2);
    ComPtr<LMObject> pipe = CreateObject(import, u"Pipe");
    PutBagValue(scope, pipe.Get(), u"ImportInProgress", CComVariant(LONG{1}));
    SaveVNIInfo(import, pipe.Get(), system, u"", u"");
    if (import.importGenericAttributes) ParseGenericAttributes(import, system, pipe.Get());
    import.RegisterId(GetObjectId(pipe));
    SetStringAttribute(pipe, u"VNITagName", tag, -1);
    ThrowIfFailed(scope, pipe->PutName(CComVariant(), tag));
    return pipe;
}

} // namespace

void AddPipingSystem(ImportState& import, IXMLDOMElement* system, LMObject* frame, LONG position)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddPipingSystem", 2);
    CComBSTR tag = GetAttributeText(scope, system, u"TagName");
    if (tag.IsNull()) tag = u"";
    std::vector<SegmentElement> segments;
    std::vector<std::pair<std::u16string, std::u16string>> ends;
    LONG place = 0;
    ForEachChild(scope, system, [&](IXMLDOMNode* child, const CComBSTR& name) {
        ++place;
        ComPtr<IXMLDOMElement> element;
        if (name != u"PipingNetworkSegment" || FAILED(ComPtr<IXMLDOMNode>(child).As(&element))) return;
        const std::u16string key = ReportKey(scope, element.Get(), place);
        ComPtr<IXMLDOMElement> connection = SelectChild(scope, element.Get(), u"Connection");
        if (!connection) {
            import.skipped.Add(u"PipingNetworkSegment", u"it has no Connection, so no pipe can hold it", key);
            return;
        }
        segments.push_back({element, key});
        ends.emplace_back(GetAttributeText(scope, connection.Get(), u"FromID").View(),
                          GetAttributeText(scope, connection.Get(), u"ToID").View());
    });
    SegmentChains chains(ends);
    const std::u16string systemKey = ReportKey(scope, system, position);
    for (size_t number = chains.FindFirstSegment(); number; number = chains.FindFirstSegment()) {
        ComPtr<LMObject> pipe;
        import.RunElement(u"PipingNetworkSystem", systemKey, [&] { pipe = MakePipe(import, system, tag); });
        if (!pipe) return; // told: no pipe can be made of this system
        while (number) {
            const SegmentElement& segment = segments[number - 1];
            import.RunElement(u"PipingNetworkSegment", segment.key,
                              [&] { AddPipingSegment(import, segment.element.Get(), frame, pipe.Get()); });
            // A segment that failed still leads on: its Connection names the next.
            const std::u16string& toId = ends[number - 1].second;
            number = toId.empty() ? 0 : chains.FindNextSegment(toId);
        }
    }
}

LONG CountPipeSegments(LMAttribute* segments, LMObject* pipe)
{
    LONG count = 0;
    const LONG pipeId = GetObjectId(pipe);
    for (LONG i = 1, n = GetAttributeValueCount(segments); i <= n; ++i) {
        // A hole (a segment gone in this request) leads nowhere.
        ComPtr<LMObject> segment = GetAttributeObjectAtPtr(segments, i);
        if (segment && GetObjectId(Held(segment.Get(), u"PipeReference").Get()) == pipeId) ++count;
    }
    return count;
}

void CompletePipeTerminators(LMObject* pipe)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CompletePipeTerminators", 2);
    const LONG fromId = GetObjectId(Held(pipe, u"FromTerminator").Get());
    const LONG toId = GetObjectId(Held(pipe, u"ToTerminator").Get());
    ComPtr<LMAttribute> fittings;
    GetAttributeObject(pipe, u"Fittings", fittings);
    auto takeOut = [&](LMObject* fitting) { PutAttributeValueObject(fittings, fitting); };
    auto makeEnd = [&](LMObject* fitting, const OLECHAR* end) {
        takeOut(fitting);
        SetPipeEnd(pipe, end, fitting);
    };
    if (!fromId && !toId) {
        // A ring: its first segment starts and its last ends at one item, listed as both ends.
        ComPtr<LMAttribute> segments;
        GetAttributeObject(pipe, u"Segments", segments);
        const LONG n = GetAttributeValueCount(segments);
        if (n < 1) return;
        ComPtr<LMObject> first = GetAttributeObjectAtPtr(segments, 1), last = GetAttributeObjectAtPtr(segments, n);
        ComPtr<LMObject> from = first ? Held(first.Get(), u"FromTerminator") : nullptr;
        ComPtr<LMObject> to = last ? Held(last.Get(), u"ToTerminator") : nullptr;
        if (!from || !to || GetObjectId(from.Get()) != GetObjectId(to.Get())) return;
        makeEnd(from.Get(), u"FromTerminator");
        SetPipeEnd(pipe, u"ToTerminator", from.Get());
        return;
    }
    for (LONG i = 1; i <= GetAttributeValueCount(fittings); ++i) {
        ComPtr<LMObject> fitting = GetAttributeObjectAtPtr(fittings, i);
        if (!fitting) continue;
        ComPtr<LMAttribute> from, to, all;
        GetAttributeObject(fitting, u"TerminatedPipeSegments_From", from);
        GetAttributeObject(fitting, u"TerminatedPipeSegments_To", to);
        const LONG starting = CountPipeSegments(from.Get(), pipe), ending = CountPipeSegments(to.Get(), pipe);
        const LONG id = GetObjectId(fitting);
        if ((id == fromId || id == toId) && starting + ending == 1) {
            // An end listed as a fitting too: out of the fittings, and the scan starts again,
            // unless it could not be taken out (that would start it for ever).
            const LONG before = GetAttributeValueCount(fittings);
            takeOut(fitting.Get());
            if (GetAttributeValueCount(fittings) < before) i = 0;
            continue;
        }
        GetAttributeObject(fitting, u"TerminatedPipeSegments", all);
        if (GetAttributeValueCount(all) == 0) continue;
        if (starting == 0 && toId == 0) return makeEnd(fitting.Get(), u"ToTerminator");
        if (ending == 0 && fromId == 0) return makeEnd(fitting.Get(), u"FromTerminator");
    }
}

void FinishImportedObjects(ImportState& import)
{
    LMTraceScope scope(u"LMDBPFDSvcs::FinishImportedObjects");
    std::vector<LONG> ids(import.importedIds);
    std::sort(ids.begin(), ids.end());
    for (LONG id : ids) {
        ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope, import.main, id);
        if (!object) continue;
        const bool pipe = IsObjectClassMember(object, u"Pipe");
        const std::u16string key(GetObjectName(object).View());
        if (pipe) import.RunElement(u"Pipe", key, [&] { CompletePipeTerminators(object.Get()); }, u"its ends could not be completed");
        PutBagValue(scope, object.Get(), u"ImportInProgress", CComVariant(LONG{0}));
        if (!pipe) continue;
        VARIANT_BOOL has = VARIANT_FALSE;
        ThrowIfFailed(scope, GetObjectClass(object)->HasMethod(CComBSTR(u"ImportPostProcess"), &has));
        if (!has) continue;
        // One pipe's failure is told and the others are still finished.
        import.RunElement(u"Pipe", key, [&] {
            LMTraceScope invoke(u"LMDBPFDSvcs::ImportPostProcess", 2);
            SAFEARRAYBOUND bound{0, 1};
            SAFEARRAY* arguments = SafeArrayCreate(VT_VARIANT, 1, &bound);
            if (!arguments) lmdbpfdxml::Raise(invoke, LM_LOCATION, E_OUTOFMEMORY);
            CComVariant result;
            const HRESULT hr = object->InvokeMethod(CComBSTR(u"ImportPostProcess"), arguments, &result);
            SafeArrayDestroy(arguments);
            ThrowIfFailed(invoke, hr);
        }, u"its post-processing failed");
    }
}

void ParsePipes(ImportState& import, IXMLDOMElement* root, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParsePipes");
    LONG place = 0;
    ForEachChild(scope, root, [&](IXMLDOMNode* child, const CComBSTR& name) {
        ++place;
        ComPtr<IXMLDOMElement> system;
        if (name == u"PipingNetworkSystem" && SUCCEEDED(ComPtr<IXMLDOMNode>(child).As(&system)))
            AddPipingSystem(import, system.Get(), frame, place);
    });
    FinishImportedObjects(import);
}

} // namespace LMDBPFDSvcs
