#pragma once
// The baseline of the reading road: the same annotation XML text as the service writes for the
// items of a generated plant, built and serialised directly with libxml2's tree API from the
// store's records, without COM, the DOM layer, the host or the service.

#include <string>
#include <unordered_map>
#include <vector>
#include "objectdb/classlibrary.h"
#include "objectdb/store.h"

namespace bench {

class LibxmlBaseline {
public:
    /// Reads values of the case (the diagram's default case).
    LibxmlBaseline(objectdb::Store& store, LONG caseId)
        : store_(store), case_(caseId), equipment_(store.Library().FindClass(u"Equipment"))
    {
    }

    /// The ids a client pages through, in page order: object symbols with the frame's markup,
    /// connectors, then labels drawn on their own (each list ascending).
    std::vector<objectdb::ObjectId> PageOrder(objectdb::ObjectId schematic);
    /// Appends the annotation element of one item (UTF-8) to out.
    void WriteItem(objectdb::ObjectId id, std::string& out);

private:
    const objectdb::Slot* Value(const objectdb::ObjectRecord& o, LONG slot, LONG index = 1) const;

    objectdb::Store& store_;
    LONG case_;
    const objectdb::ClassDef* equipment_; ///< the class the tags' template reads items of
    std::unordered_map<const objectdb::ClassDef*, std::vector<LONG>> slots_; ///< the slots read, per class
};

} // namespace bench
