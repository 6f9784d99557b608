#pragma once
/// Where a drawn element lies, stated once over the store (drawnrules.cpp): the keepers' rules,
/// the check of a whole plant and the service's reads of a frame all ask this.

#include "objectdb/store.h"

namespace objectdb {

class DrawnRules {
public:
    explicit DrawnRules(const Store& store);

    /// Whether the id names a live drawn element.
    bool IsDrawn(ObjectId id) const;
    /// Whether it names a live frame (a schematic).
    bool IsFrame(ObjectId id) const;

    /// The frame the drawn element lies on: the frame that lists it among its drawn elements, or,
    /// for a part no frame lists (a connector's end, a fitting), the frame that owns it through
    /// the drawn elements that own it; 0 for none (mark-up, which the frames of every review state
    /// list apart, lies on none). The one answer every reader of a place asks; where a broken plant
    /// gives two, the frame of its owners when a frame listing it is that one.
    ObjectId FrameOf(ObjectId drawn) const;
    /// A second frame the element is found on (one listing it, or the frame of what owns it) beside
    /// `FrameOf`'s, 0 for none: what the verification of a place asks, since in a whole plant an
    /// element is found on one frame alone. Only the element itself is asked, not its owners.
    ObjectId SecondFrame(ObjectId drawn) const;

private:
    /// The frames the element is found on: the frame its owners lead to, and the smallest and the
    /// largest id of a frame listing it.
    struct Found {
        ObjectId owning = 0, firstListing = 0, lastListing = 0;
    };
    Found FramesOf(ObjectId drawn) const;
    const ObjectRecord* Live(ObjectId id) const;

    const Store& store_;
    const ClassDef* drawn_;
    const ClassDef* frame_;
    LONG drawnElementsKey_; ///< the library's key of "DrawnElements"
};

} // namespace objectdb
