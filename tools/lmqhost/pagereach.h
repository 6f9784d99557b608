#pragma once
/// Which diagrams' pages may read an object, so that a check after a step pages only the
/// diagrams the step touched (`lmqhost --check=touched`). A page of a diagram reads the diagram,
/// its frames, what the frames list (drawn elements, mark-up) and every part of those, and three
/// steps beyond: the objects they hold (what a drawn element represents, labels or links to), with
/// each such object's owner and parts (a nozzle's equipment, a pipe's segments), what those hold,
/// and what those hold (a connector's stream's segment's pipe). A step touched a
/// diagram when it changed (made, wrote or deleted) an object the diagram's pages read before the
/// step or after it; taken on the plant before and after, this finds a deleted object's former
/// diagrams as well as a new object's.

#include <set>
#include <vector>
#include "objectdb/store.h"

namespace plantcheck {

class PageReach {
public:
    /// The reach of every diagram's pages in the plant as the store holds it now: one walk.
    explicit PageReach(const objectdb::Store& store);

    /// Adds to `diagrams` every diagram whose pages read one of the objects (ids this plant never
    /// held read nothing).
    void AddReaders(const std::set<objectdb::ObjectId>& objects, std::set<objectdb::ObjectId>& diagrams) const;

private:
    std::vector<std::vector<objectdb::ObjectId>> readers_; ///< by object id: the diagrams reading it
};

} // namespace plantcheck
