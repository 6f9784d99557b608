// Where a drawn element lies: on the frame that lists it and owns it, or owns the drawn element
// it is a part of; which list frames what is the class library's declaration (`Frames=`). Each answer costs the element's owners and its referrers; nothing walks the
// plant.
#include "objectdb/drawnrules.h"

#include <algorithm>
#include <vector>
#include "objectdb/classlibrary.h"

namespace objectdb {

namespace {

/// Drawn elements lie a few owners below their frame; the bound ends a chain the store would
/// refuse (an ownership cycle).
constexpr int kMaxFrameDepth = 64;

/// The frames an element is found on: one, or a second that makes it lie on several (no more is
/// asked), kept in place: every verification of a drawn element asks.
struct FoundFrames {
    ObjectId first = 0, second = 0;
    size_t count = 0;
    void Note(ObjectId frame)
    {
        if ((count >= 1 && first == frame) || count >= 2) return;
        (count == 0 ? first : second) = frame;
        ++count;
    }
};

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

ObjectId DrawnRules::OwningFrame(ObjectId drawn) const
{
    ObjectId id = drawn;
    for (int depth = 0; IsDrawn(id) && depth < kMaxFrameDepth; ++depth) {
        const ObjectId owner = Live(id)->owner;
        if (IsFrame(owner)) return owner;
        id = owner;
    }
    return 0;
}

ObjectId DrawnRules::FrameOf(ObjectId drawn) const
{
    return FrameOf(drawn, kMaxFrameDepth);
}

ObjectId DrawnRules::FrameOf(ObjectId drawn, int depth) const
{
    const ObjectRecord* o = IsDrawn(drawn) ? Live(drawn) : nullptr;
    if (!o || depth == 0) return kNone;
    FoundFrames frames;
    for (const auto& [holder, slot] : o->referrers) {
        const ObjectRecord* h = IsFrame(holder) ? Live(holder) : nullptr;
        if (h && slot >= 0 && h->cls->slots[static_cast<size_t>(slot)]->nameKey == drawnElementsKey_) frames.Note(holder);
    }
    // An owner on no frame, or on several, makes its part's place as unsure as its own.
    if (IsFrame(o->owner)) frames.Note(o->owner);
    else if (IsDrawn(o->owner)) frames.Note(FrameOf(o->owner, depth - 1));
    return frames.count == 0 ? kNone : frames.count == 1 ? frames.first : kSeveral;
}

} // namespace objectdb
