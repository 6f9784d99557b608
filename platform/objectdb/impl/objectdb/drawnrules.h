#pragma once
/// Where a drawn element lies, stated once over the store (drawnrules.cpp): the keepers' rules,
/// the check of a whole plant and the service's reads of a frame all ask this.

#include "objectdb/store.h"

namespace objectdb {

class DrawnRules {
public:
    /// What `FrameOf` answers for an element on no frame, and on several.
    static constexpr ObjectId kNone = 0;
    static constexpr ObjectId kSeveral = -1;

    explicit DrawnRules(const Store& store);

    /// Whether the id names a live drawn element.
    bool IsDrawn(ObjectId id) const;
    /// Whether it names a live frame (a schematic).
    bool IsFrame(ObjectId id) const;

    /// The one frame the drawn element lies on: the frames that list it among their drawn
    /// elements, the frame that owns it and the frame of the drawn element that owns it (a
    /// connector's end, a symbol's label or fitting) are one. kNone when there is none (mark-up,
    /// which the frames of every review state list apart, lies on none), kSeveral when they differ.
    ObjectId FrameOf(ObjectId drawn) const;
    /// The frame that owns the element, directly or through the drawn elements that own it; 0 for
    /// none. In a whole plant this is `FrameOf`, found by its owners alone (no list is read).
    ObjectId OwningFrame(ObjectId drawn) const;

private:
    ObjectId FrameOf(ObjectId drawn, int depth) const;
    const ObjectRecord* Live(ObjectId id) const;

    const Store& store_;
    const ClassDef* drawn_;
    const ClassDef* frame_;
    LONG drawnElementsKey_; ///< the library's key of "DrawnElements"
};

} // namespace objectdb
