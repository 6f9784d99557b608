#pragma once
/// The rule of a diagram's frames (diagramrules.cpp). A diagram holds a current frame, the one
/// its Open pages, ListDiagrams lists and a delete takes with its drawing; only diagrams of one
/// set share a current frame (a diagram made in a set shares the frame of the first diagram the
/// set lists, its own or one it was based on). Each review state a diagram
/// keeps (submitted, checked, issued) is a frame of its own, owned by that diagram alone (the
/// class library's owning attributes state that): no diagram's current frame, or a withdraw of
/// the one state would delete the other diagram's drawing.

#include <string>
#include "objectdb/store.h"

namespace topology {

class DiagramRules {
public:
    using ObjectId = objectdb::ObjectId;

    explicit DiagramRules(const objectdb::Store& store);

    /// Why the diagram breaks the rule, naming it, its current frame and what else holds that
    /// frame; empty when it holds.
    std::u16string Breach(ObjectId diagram) const;

private:
    const objectdb::Store& store_;
    const objectdb::ClassDef* diagram_;
};

} // namespace topology
