// The copies of a diagram's review states, stated once for the check of a whole plant. Each
// answer costs a few reads of the objects named; nothing walks the plant.
#include "topologyimpl/reviewcopyrules.h"

#include "objectdb/classlibrary.h"
#include "topologyimpl/modelreads.h"

namespace topology {

using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;

namespace {

/// The diagram's attributes that hold its review states' frames.
constexpr const char16_t* kReviewStates[] = {u"SubmittedSchematic", u"CheckedSchematic", u"IssuedSchematic"};

} // namespace

ReviewCopyRules::ReviewCopyRules(const objectdb::Store& store)
    : store_(store), diagram_(store.Library().FindClass(u"Diagram")),
      drawn_(store.Library().FindClass(u"DrawnElement")), frames_(store.Drawn())
{
}

ObjectId ReviewCopyRules::Held(ObjectId id, std::u16string_view attribute) const
{
    return topology::Held(store_, id, attribute);
}

ObjectId ReviewCopyRules::ReviewedDiagramOf(ObjectId drawn) const
{
    const ObjectId frame = frames_.FrameOf(drawn);
    const ObjectRecord* owner = frame ? store_.Find(store_.Find(frame)->owner) : nullptr;
    if (!owner || !diagram_ || !owner->cls->IsKindOf(*diagram_)) return 0;
    for (const char16_t* state : kReviewStates)
        if (Held(owner->id, state) == frame) return owner->id;
    return 0;
}

ObjectId ReviewCopyRules::PreviousIdOf(ObjectId copy) const
{
    const ObjectRecord* o = copy > 0 ? store_.Find(copy) : nullptr;
    const LONG slot = o ? o->cls->FindSlot(u"PreviousId") : -1;
    const objectdb::AttributeValues* values = slot < 0 ? nullptr : o->Values(slot);
    if (!values || values->base.empty() || values->base.front().state != Slot::State::Value) return 0;
    CComVariant id;
    if (FAILED(VariantChangeType(&id, &values->base.front().value, 0, VT_I4)) || id.lVal <= 0) return 0;
    return id.lVal;
}

bool ReviewCopyRules::MayBeOriginal(ObjectId diagram, ObjectId original) const
{
    if (original <= 0) return true;
    const ObjectRecord* o = store_.Find(original);
    if (!o) return original <= store_.HighestId();
    const ObjectId current = Held(diagram, u"CurrentSchematic");
    return current && drawn_ && o->cls->IsKindOf(*drawn_) && frames_.FrameOf(original) == current;
}

} // namespace topology
