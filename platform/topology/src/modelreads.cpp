// The reads the object model's rules share: each reads the few objects named, live ones only.
#include "topologyimpl/modelreads.h"

#include <algorithm>
#include "objectdb/classlibrary.h"
#include "win/winutf.h"

namespace topology {

using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;

// An id of 0 or below, or a null class, answers false before the store is asked. An object marked
// as deleting can still be found but counts as gone.
bool IsLive(const objectdb::Store& store, ObjectId id, const objectdb::ClassDef* cls)
{
    const ObjectRecord* o = id > 0 && cls ? store.Find(id) : nullptr;
    return o && !o->deleting && o->cls->IsKindOf(*cls);
}

const objectdb::ValueList* BaseValues(const ObjectRecord* o, std::u16string_view attribute)
{
    const LONG slot = o && !o->deleting ? o->cls->FindSlot(attribute) : -1;
    const objectdb::AttributeValues* values = slot < 0 ? nullptr : o->Values(slot);
    // This points into the object's own record, so read it again after a write to the store.
    // Values set only in a case are not seen here.
    return values ? &values->base : nullptr;
}

std::vector<ObjectId> Listed(const objectdb::Store& store, ObjectId id, std::u16string_view attribute)
{
    std::vector<ObjectId> objects;
    const objectdb::ValueList* values = BaseValues(id > 0 ? store.Find(id) : nullptr, attribute);
    if (!values) return objects;
    // Dead references and values that are no objects are dropped, so positions shift: {A, deleted,
    // B} gives {A, B}. Code that needs the stored position, such as `LabelRules::BindingOf`, must
    // read `BaseValues` instead. Duplicates stay.
    for (const Slot& s : *values) {
        const ObjectRecord* held = s.state == Slot::State::Object ? store.Find(s.object) : nullptr;
        if (held && !held->deleting) objects.push_back(s.object);
    }
    return objects;
}

ObjectId Held(const objectdb::Store& store, ObjectId id, std::u16string_view attribute)
{
    // The first live value, read in place: the rules ask this of every object they touch.
    const objectdb::ValueList* values = BaseValues(id > 0 ? store.Find(id) : nullptr, attribute);
    if (!values) return 0;
    for (const Slot& s : *values) {
        const ObjectRecord* held = s.state == Slot::State::Object ? store.Find(s.object) : nullptr;
        if (held && !held->deleting) return s.object;
    }
    return 0;
}

std::u16string Text(const objectdb::Store& store, ObjectId id, std::u16string_view attribute)
{
    const objectdb::ValueList* values = BaseValues(id > 0 ? store.Find(id) : nullptr, attribute);
    CComVariant text;
    // Only the first base value is read. A number is converted, so 12 gives "12"; an object
    // reference or a value that cannot become text gives an empty string.
    if (!values || values->empty() || values->front().state != Slot::State::Value ||
        FAILED(VariantChangeType(&text, &values->front().value, 0, VT_BSTR)))
        return {};
    return std::u16string(text.bstrVal, SysStringLen(text.bstrVal));
}

void SortUnique(std::vector<ObjectId>& ids)
{
    // `std::unique` drops only neighbouring equals, so the sort must come first: {5, 3, 5} becomes
    // {3, 5}. The label keeper's binary search also relies on this order.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

std::u16string Named(const objectdb::Store& store, ObjectId id)
{
    // The deleting mark is not tested, so a message can still name an object on its way out. An
    // unnamed object goes by its class, as in "Connector (12)".
    const ObjectRecord* o = id > 0 ? store.Find(id) : nullptr;
    if (!o) return u"nothing";
    return (o->name.empty() ? o->cls->name : o->name) + u" (" + ToUtf16(std::to_string(id)) + u")";
}

} // namespace topology
