// Where a drawn element lies: on the frame that lists it, or owns the drawn element it is a part
// of; which list frames what is the class library's declaration (`Frames=`). An answer costs the
// element's referrers and owners; nothing walks the plant.
#include "objectdb/drawnrules.h"

#include <algorithm>
#include "objectdb/classlibrary.h"

namespace objectdb {

namespace {

/// Drawn elements lie a few owners below their frame; the bound ends a chain the store would
/// refuse (an ownership cycle).
constexpr int kMaxFrameDepth = 64;

} // namespace

DrawnRules::DrawnRules(const objectdb::Store& store) : store_(store), drawn_(nullptr), frame_(nullptr), drawnElementsKey_(-1)
{
    // The class library says which list frames what: no class is named here.
    if (const AttributeDef* frames = store.Library().FramesAttribute()) {
        frame_ = frames->declaringClass;
        drawn_ = store.Library().FindClass(frames->valueClass);
        drawnElementsKey_ = frames->nameKey;
    }
}

const ObjectRecord* DrawnRules::Live(ObjectId id) const
{
    const ObjectRecord* o = id > 0 ? store_.Find(id) : nullptr;
    return o && !o->deleting ? o : nullptr;
}

bool DrawnRules::IsDrawn(ObjectId id) const
{
    const ObjectRecord* o = Live(id);
    return o && drawn_ && o->cls->IsKindOf(*drawn_);
}

bool DrawnRules::IsFrame(ObjectId id) const
{
    const ObjectRecord* o = Live(id);
    return o && frame_ && o->cls->IsKindOf(*frame_);
}

DrawnRules::Found DrawnRules::FramesOf(ObjectId drawn) const
{
    Found found;
    const ObjectRecord* o = IsDrawn(drawn) ? Live(drawn) : nullptr;
    if (!o) return found;
    for (const auto& [holder, slot] : o->referrers) {
        const ObjectRecord* h = IsFrame(holder) ? Live(holder) : nullptr;
        if (!h || slot < 0 || h->cls->slots[static_cast<size_t>(slot)]->nameKey != drawnElementsKey_) continue;
        if (!found.firstListing || holder < found.firstListing) found.firstListing = holder;
        found.lastListing = std::max(found.lastListing, holder);
    }
    ObjectId id = drawn;
    for (int depth = 0; IsDrawn(id) && depth < kMaxFrameDepth; ++depth) {
        const ObjectId owner = Live(id)->owner;
        if (IsFrame(owner)) {
            found.owning = owner;
            break;
        }
        id = owner;
    }
    return found;
}

ObjectId DrawnRules::FrameOf(ObjectId drawn) const
{
    const Found found = FramesOf(drawn);
    if (!found.firstListing || found.owning == found.firstListing || found.owning == found.lastListing) return found.owning;
    return found.firstListing;
}

ObjectId DrawnRules::SecondFrame(ObjectId drawn) const
{
    const Found found = FramesOf(drawn);
    const ObjectId frame = FrameOf(drawn);
    for (const ObjectId other : {found.owning, found.firstListing, found.lastListing})
        if (other && other != frame) return other;
    return 0;
}

} // namespace objectdb
