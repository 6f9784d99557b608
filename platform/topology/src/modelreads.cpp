// The reads the object model's rules share: each reads the few objects named, live ones only.
#include "topologyimpl/modelreads.h"

#include <algorithm>
#include "objectdb/classlibrary.h"

namespace topology {

using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;

bool IsLive(const objectdb::Store& store, ObjectId id, const objectdb::ClassDef* cls)
{
    const ObjectRecord* o = id > 0 && cls ? store.Find(id) : nullptr;
    return o && !o->deleting && o->cls->IsKindOf(*cls);
}

std::vector<ObjectId> Listed(const objectdb::Store& store, ObjectId id, std::u16string_view attribute)
{
    std::vector<ObjectId> objects;
    const ObjectRecord* o = id > 0 ? store.Find(id) : nullptr;
    const LONG slot = o && !o->deleting ? o->cls->FindSlot(attribute) : -1;
    const objectdb::AttributeValues* values = slot < 0 ? nullptr : o->Values(slot);
    if (!values) return objects;
    for (const Slot& s : values->base) {
        const ObjectRecord* held = s.state == Slot::State::Object ? store.Find(s.object) : nullptr;
        if (held && !held->deleting) objects.push_back(s.object);
    }
    return objects;
}

ObjectId Held(const objectdb::Store& store, ObjectId id, std::u16string_view attribute)
{
    const std::vector<ObjectId> objects = Listed(store, id, attribute);
    return objects.empty() ? 0 : objects.front();
}

void SortUnique(std::vector<ObjectId>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

} // namespace topology
