// The host's pipe upkeep: after a link the joined P&ID lines lie on one pipe and the pipe marked
// "JoinPipe" is gone; after an unlink each line lies on a segment of a pipe; a segment left
// holding no connection is gone, and so is a pipe the upkeep leaves holding no segment.
#include "hostimpl/pipeupkeep.h"

#include <algorithm>
#include <string>
#include "hostimpl/dispatchless.h"
#include "objectdb/lmclass.h"
#include "objectdb/lmobject.h"

namespace lmhost::pipes {

namespace {

using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;
using objectdb::Store;

/// The bag keys the upkeep reads on a pipe, and on a segment; the upkeep takes them away once
/// it has acted on them, so a later call's write of the bag does not act on them again.
constexpr const char16_t* kPipeMarks[] = {u"JoinPipe", u"PipeID"};
constexpr const char16_t* kSegmentMarks[] = {u"LinkSheetConnectors", u"NoNozzleSelection", u"SplitPipe",
                                             u"PipeSegmentID", u"Dismiss"};

bool Is(const ObjectRecord* o, const objectdb::ClassDef* cls)
{
    return o && cls && !o->deleting && o->cls->IsKindOf(*cls);
}

/// The object values of an attribute's base list, holes left out.
std::vector<ObjectId> Listed(const ObjectRecord& o, std::u16string_view attribute)
{
    std::vector<ObjectId> ids;
    const LONG slot = o.cls->FindSlot(attribute);
    const objectdb::AttributeValues* values = slot < 0 ? nullptr : o.Values(slot);
    if (values)
        for (const Slot& value : values->base)
            if (value.state == Slot::State::Object) ids.push_back(value.object);
    return ids;
}

ObjectId Held(const ObjectRecord& o, std::u16string_view attribute)
{
    const std::vector<ObjectId> ids = Listed(o, attribute);
    return ids.empty() ? 0 : ids.front();
}

bool Lists(const ObjectRecord& o, std::u16string_view attribute, ObjectId id)
{
    const std::vector<ObjectId> ids = Listed(o, attribute);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

/// A mark's value as a whole number; 0 when absent or not a number.
LONG Mark(const objectdb::BagEntries& bag, const char16_t* key)
{
    auto it = bag.find(key);
    if (it == bag.end()) return 0;
    CComVariant value;
    return SUCCEEDED(VariantChangeType(&value, &it->second, 0, VT_I4)) ? value.lVal : 0;
}

bool HoldsAny(const objectdb::BagEntries& bag, const auto& keys)
{
    return std::any_of(std::begin(keys), std::end(keys), [&](const char16_t* key) { return bag.count(key) != 0; });
}

void Unique(std::vector<ObjectId>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

/// What the call's marks and writes ask of the upkeep.
struct Work {
    std::vector<std::pair<ObjectId, ObjectId>> joins; ///< (pipe that goes, pipe its lines join)
    std::vector<ObjectId> segments;                   ///< segments that may hold nothing now
    std::vector<ObjectId> pipesLeft;                  ///< pipes a segment of the call left
    std::vector<ObjectId> marked;                     ///< objects whose marks are taken away
    bool dismissed = false;                           ///< a segment was marked "Dismiss"
};

class Keeping {
public:
    Keeping(Store& store, const objectdb::ClassDef* connection, const objectdb::ClassDef* segment,
        const objectdb::ClassDef* pipe)
        : store_(store), connection_(connection), segment_(segment), pipe_(pipe)
    {
    }

    void Gather(Work& work) const
    {
        for (const Store::TransactionWrite& write : store_.TransactionWrites()) {
            const ObjectRecord* o = write.deleted ? nullptr : store_.Find(write.id);
            if (!o) continue;
            if (write.bag) GatherMarks(*o, work);
            if (Is(o, connection_)) GatherLeft(*o, write, u"PipeSegments", work.segments);
            else if (Is(o, segment_)) {
                if (Written(*o, write, u"Connections")) work.segments.push_back(o->id);
                GatherLeft(*o, write, u"PipeReference", work.pipesLeft);
            }
        }
    }

    HRESULT Join(ObjectId goner, ObjectId survivor)
    {
        const ObjectRecord* gone = store_.Find(goner);
        const ObjectRecord* kept = store_.Find(survivor);
        if (goner == survivor || !Is(gone, pipe_) || !Is(kept, pipe_)) return S_OK;
        // Single-valued sides first: the store keeps the pipes' lists in step.
        for (ObjectId segment : Listed(*gone, u"Segments"))
            if (HRESULT hr = Put(segment, u"PipeReference", survivor); FAILED(hr)) return hr;
        for (ObjectId subpipe : Listed(*gone, u"Subpipes"))
            if (subpipe != survivor)
                if (HRESULT hr = Put(subpipe, u"MainPipe", survivor); FAILED(hr)) return hr;
        for (const char16_t* relation : {u"Fittings", u"Terminators"})
            for (ObjectId item : Listed(*store_.Find(goner), relation))
                if (!Lists(*store_.Find(survivor), relation, item))
                    if (HRESULT hr = Add(survivor, relation, item); FAILED(hr)) return hr;
        return Delete(goner);
    }

    /// Deletes the segment when it holds no connection, then its pipe when that holds nothing.
    HRESULT Clear(ObjectId id)
    {
        const ObjectRecord* segment = store_.Find(id);
        if (!Is(segment, segment_) || !HoldsNoConnection(store_, *segment)) return S_OK;
        const ObjectId pipe = Held(*segment, u"PipeReference");
        if (HRESULT hr = Delete(id); FAILED(hr)) return hr;
        return ClearPipe(pipe);
    }

    HRESULT ClearPipe(ObjectId id)
    {
        const ObjectRecord* pipe = store_.Find(id);
        if (!Is(pipe, pipe_) || !Listed(*pipe, u"Segments").empty()) return S_OK;
        return Delete(id);
    }

    HRESULT TakeMarks(ObjectId id)
    {
        ComPtr<LMObject> object = store_.Find(id) ? store_.Handle(id) : nullptr;
        ComPtr<LMPropertyBag> bag;
        if (!object || FAILED(object->GetPropertyBag(&bag)) || !bag) return S_OK;
        for (const char16_t* key : kPipeMarks)
            if (HRESULT hr = bag->Remove(CComVariant(key)); FAILED(hr)) return hr;
        for (const char16_t* key : kSegmentMarks)
            if (HRESULT hr = bag->Remove(CComVariant(key)); FAILED(hr)) return hr;
        return S_OK;
    }

private:
    void GatherMarks(const ObjectRecord& o, Work& work) const
    {
        const objectdb::BagEntries& bag = o.bag.Get();
        if (Is(&o, pipe_) && HoldsAny(bag, kPipeMarks)) {
            if (Mark(bag, u"JoinPipe") != 0) work.joins.emplace_back(o.id, static_cast<ObjectId>(Mark(bag, u"PipeID")));
            work.marked.push_back(o.id);
        } else if (Is(&o, segment_) && HoldsAny(bag, kSegmentMarks)) {
            work.segments.push_back(o.id);
            work.dismissed = work.dismissed || Mark(bag, u"Dismiss") != 0;
            work.marked.push_back(o.id);
        }
    }

    /// Whether the call wrote the attribute of the object.
    static bool Written(const ObjectRecord& o, const Store::TransactionWrite& write, std::u16string_view attribute)
    {
        const LONG slot = o.cls->FindSlot(attribute);
        return slot >= 0 && std::find(write.slots.begin(), write.slots.end(), slot) != write.slots.end();
    }

    /// The objects the call's writes of the attribute took away from it (and those they gave:
    /// the upkeep weighs what each holds now).
    static void GatherLeft(const ObjectRecord& o, const Store::TransactionWrite& write, std::u16string_view attribute,
                           std::vector<ObjectId>& into)
    {
        const LONG slot = o.cls->FindSlot(attribute);
        if (slot < 0) return;
        for (const auto& [written, object] : write.objects)
            if (written == slot) into.push_back(object);
    }

    HRESULT Put(ObjectId id, std::u16string_view attribute, ObjectId value)
    {
        const ObjectRecord* o = store_.Find(id);
        const LONG slot = o ? o->cls->FindSlot(attribute) : -1;
        if (slot < 0) return S_OK;
        return Failed(store_.PutValue(id, slot, LM_CASE_BASE, 1, Slot::Object(value)), id);
    }

    HRESULT Add(ObjectId id, std::u16string_view attribute, ObjectId value)
    {
        const ObjectRecord* o = store_.Find(id);
        const LONG slot = o ? o->cls->FindSlot(attribute) : -1;
        if (slot < 0) return S_OK;
        return Failed(store_.AddObjectValue(id, slot, LM_CASE_BASE, value), id);
    }

    HRESULT Delete(ObjectId id)
    {
        ComPtr<LMObject> object = store_.Handle(id);
        return object ? Failed(object->Delete(), id) : S_OK;
    }

    /// A failed write of the upkeep, told with the object it concerned.
    static HRESULT Failed(HRESULT hr, ObjectId id)
    {
        if (SUCCEEDED(hr)) return hr;
        return ReportFailure(hr, u"The pipe upkeep could not write the object " + std::u16string(ToU16(id)));
    }

    static std::u16string ToU16(ObjectId id)
    {
        const std::string digits = std::to_string(id);
        return std::u16string(digits.begin(), digits.end());
    }

    Store& store_;
    const objectdb::ClassDef* connection_;
    const objectdb::ClassDef* segment_;
    const objectdb::ClassDef* pipe_;
};

/// Whether a connector draws the connection, on any frame: a review state's copy of a line is
/// a line as well.
bool IsDrawn(const Store& store, const ObjectRecord& connection)
{
    const objectdb::ClassDef* connector = store.Library().FindClass(u"Connector");
    const std::vector<ObjectId> drawings = Listed(connection, u"Representations");
    return std::any_of(drawings.begin(), drawings.end(), [&](ObjectId id) { return Is(store.Find(id), connector); });
}

} // namespace

LinePlace PlaceOfLine(const Store& store, const ObjectRecord& connection)
{
    const objectdb::ClassDef* segmentClass = store.Library().FindClass(u"PipeSegment");
    const objectdb::ClassDef* pipeClass = store.Library().FindClass(u"Pipe");
    LinePlace line;
    line.segment = Held(connection, u"PipeSegments");
    const ObjectRecord* segment = store.Find(line.segment);
    if (!Is(segment, segmentClass)) {
        line.place = IsDrawn(store, connection) ? Place::NoSegment : Place::Undrawn;
        return line;
    }
    if (!Lists(*segment, u"Connections", connection.id)) {
        line.place = Place::NotOnSegment;
        return line;
    }
    line.pipe = Held(*segment, u"PipeReference");
    const ObjectRecord* pipe = store.Find(line.pipe);
    if (!pipe) line.place = Place::NoPipe;
    else if (!Is(pipe, pipeClass) || !Lists(*pipe, u"Segments", segment->id))
        line.place = Place::NotOnPipe;
    return line;
}

bool HoldsNoConnection(const Store&, const ObjectRecord& segment)
{
    return Listed(segment, u"Connections").empty();
}

Upkeep::Upkeep(Store& store)
    : store_(store), connection_(store.Library().FindClass(u"PPIDConnection")),
      segment_(store.Library().FindClass(u"PipeSegment")), pipe_(store.Library().FindClass(u"Pipe"))
{
}

void Upkeep::AboutToDelete(ObjectId id)
{
    const ObjectRecord* o = store_.Find(id);
    if (!connection_ || !o || !o->cls->IsKindOf(*connection_)) return;
    if (const ObjectId segment = Held(*o, u"PipeSegments")) left_.push_back(segment);
}

HRESULT Upkeep::Run()
{
    if (!connection_ || !segment_ || !pipe_) return S_OK;
    Work work;
    work.segments = std::move(left_);
    left_.clear();
    Keeping run(store_, connection_, segment_, pipe_);
    run.Gather(work);
    if (work.joins.empty() && work.segments.empty() && work.marked.empty()) return S_OK;
    Unique(work.segments);
    Unique(work.marked);
    for (const auto& [goner, survivor] : work.joins)
        if (HRESULT hr = run.Join(goner, survivor); FAILED(hr)) return hr;
    for (ObjectId segment : work.segments)
        if (HRESULT hr = run.Clear(segment); FAILED(hr)) return hr;
    // A replacement hands the dismissed segment's pipe to the segment that takes its place: the
    // pipe that segment lay on is left holding nothing.
    if (work.dismissed) {
        Unique(work.pipesLeft);
        for (ObjectId pipe : work.pipesLeft)
            if (HRESULT hr = run.ClearPipe(pipe); FAILED(hr)) return hr;
    }
    for (ObjectId marked : work.marked)
        if (HRESULT hr = run.TakeMarks(marked); FAILED(hr)) return hr;
    return S_OK;
}

} // namespace lmhost::pipes
