#pragma once
/// The copies a diagram's review states hold (reviewcopyrules.cpp). Submitting a diagram copies
/// each drawn element of its current frame onto a frame of its own, and each copy names in
/// "PreviousId" the element it was copied from; checking and issuing move that frame on. The
/// comparison of states, the changes shown since an issue, the deleted-item scan and a review
/// state's reads of what a copy presents all follow that id back to the current frame, and an
/// id no live object has tells them the element was deleted since. So a copy names an element
/// of its own diagram's current frame, or one since deleted: never another diagram's element
/// or a plant object, which those readers would take for the copy's source.

#include "objectdb/drawnrules.h"
#include "objectdb/store.h"

namespace topology {

class ReviewCopyRules {
public:
    using ObjectId = objectdb::ObjectId;

    explicit ReviewCopyRules(const objectdb::Store& store);

    /// The diagram whose submitted, checked or issued frame the drawn element lies on, or 0.
    ObjectId ReviewedDiagramOf(ObjectId drawn) const;
    /// What the copy's "PreviousId" holds: 0 when unset or not above 0 (it names nothing).
    ObjectId PreviousIdOf(ObjectId copy) const;
    /// Whether a copy of the diagram's review state may name the id as its original: 0 (none),
    /// an element of the diagram's current frame, or an id issued once that no live object has.
    bool MayBeOriginal(ObjectId diagram, ObjectId original) const;

private:
    ObjectId Held(ObjectId id, std::u16string_view attribute) const;

    const objectdb::Store& store_;
    const objectdb::ClassDef* diagram_;
    const objectdb::ClassDef* drawn_;
    const objectdb::DrawnRules& frames_;
};

} // namespace topology
