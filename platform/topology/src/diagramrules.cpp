// The rule of a diagram's frames, stated once: the check of a whole plant compares the plant with
// it. Each answer reads the diagram, its current frame and the diagrams that frame lists.
#include "topologyimpl/diagramrules.h"

#include <algorithm>

#include "objectdb/classlibrary.h"
#include "topologyimpl/modelreads.h"
#include "win/winutf.h"

namespace topology {

using objectdb::ObjectId;
using objectdb::ObjectRecord;

DiagramRules::DiagramRules(const objectdb::Store& store) : store_(store), diagram_(store.Library().FindClass(u"Diagram")) {}

std::u16string DiagramRules::Breach(ObjectId diagram) const
{
    const ObjectRecord* self = IsLive(store_, diagram, diagram_) ? store_.Find(diagram) : nullptr;
    if (!self) return {};
    const ObjectId frame = Held(store_, diagram, u"CurrentSchematic");
    const std::u16string head = u"The diagram " + Named(store_, diagram);
    if (!frame) return head + u" has no current frame";
    const ObjectRecord* kept = store_.Find(frame);
    if (const ObjectRecord* owner = store_.Find(kept->owner); owner && owner->cls->IsKindOf(*diagram_))
        return head + u" has as its current frame " + Named(store_, frame) + u", a review state kept by " + Named(store_, owner->id);
    // Told of the diagram that came later to a frame: the one listed first holds it rightly. A
    // diagram made in a set shares the frame of the set's first diagram, which may be another
    // set's part the set lists (a set based on a diagram).
    const std::vector<ObjectId> ofItsSet = Listed(store_, self->owner, u"SharedDocuments");
    for (ObjectId other : Listed(store_, frame, u"Documents")) {
        if (other == diagram) break;
        if (std::find(ofItsSet.begin(), ofItsSet.end(), other) == ofItsSet.end())
            return head + u" shares its current frame " + Named(store_, frame) + u" with " + Named(store_, other) + u", which its set does not list";
    }
    return {};
}

} // namespace topology
