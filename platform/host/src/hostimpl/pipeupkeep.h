#pragma once
/// The pipes of P&ID lines. A P&ID connection a connector draws (a line) lies on one segment of
/// one pipe, each naming the other, and a segment holds a connection: the pipe browser, the
/// diagram's objects, the export and the link of P&ID lines follow a line to its segment and
/// pipe. A connection no connector draws (constructed, not drawn yet) may lie on none: the
/// readers take a connection without a segment as a line of no pipe, and the first connector
/// drawing it puts it on a segment of a pipe of its own. The rules are written here once: the
/// host's pipe upkeep keeps them as each call ends, and the plant check tells them.
///
/// The upkeep acts on what the call did, never on the whole plant: the marks the call wrote in
/// the property bags of pipes and segments (a link's "JoinPipe" and "PipeID" on the pipe that
/// goes, its "LinkSheetConnectors" on both segments; an unlink's "SplitPipe", "PipeSegmentID"
/// and "NoNozzleSelection"; a replacement's "Dismiss"), the segments of the connections it
/// deleted, and the segments its writes took off a connection.

#include <utility>
#include <vector>
#include "objectdb/store.h"

namespace lmhost::pipes {

/// How a P&ID connection lies on its segment and pipe.
enum class Place {
    Whole,            ///< on a segment that lists it, of a pipe that lists the segment
    Undrawn,          ///< on no segment, and no connector draws it: not a line yet
    NoSegment,        ///< drawn by a connector, and on no segment
    NotOnSegment,     ///< its segment does not list it
    NoPipe,           ///< its segment lies on no pipe
    NotOnPipe,        ///< the segment's pipe does not list it (or is no pipe)
};

struct LinePlace {
    Place place = Place::Whole;
    objectdb::ObjectId segment = 0;
    objectdb::ObjectId pipe = 0;
};

/// Where a P&ID connection lies.
LinePlace PlaceOfLine(const objectdb::Store& store, const objectdb::ObjectRecord& connection);
/// Whether a pipe segment holds no connection: a segment is the part of a pipe that lines lie
/// on, and one that holds none is left over.
bool HoldsNoConnection(const objectdb::Store& store, const objectdb::ObjectRecord& segment);

/// The host's pipe upkeep for one store.
class Upkeep {
public:
    explicit Upkeep(objectdb::Store& store);
    /// An object is about to be deleted in the call: a connection's segment may be left holding
    /// nothing. A few reads; nothing is written.
    void AboutToDelete(objectdb::ObjectId id);
    /// Brings the pipes the call's work concerns in line, from the open transaction's writes
    /// and what was noted; a failure (error object set) leaves the rest to the caller's
    /// rollback. Forgets what was noted.
    HRESULT Run();
    /// Forgets what was noted (a call that is rolled back or not kept).
    void Forget() { left_.clear(); }

private:
    objectdb::Store& store_;
    const objectdb::ClassDef* connection_;
    const objectdb::ClassDef* segment_;
    const objectdb::ClassDef* pipe_;
    std::vector<objectdb::ObjectId> left_; ///< segments of connections deleted in the call
};

} // namespace lmhost::pipes
