// The lists the database derives instead of storing: a connection's terminators, the items its
// start and end links name.
#include <algorithm>
#include "handles.h"
#include "objectdb/views.h"

namespace objectdb {

namespace {

/// The first object of a single-valued attribute of the record, or 0.
ObjectId FirstObject(Store& store, const ObjectRecord& o, std::u16string_view attribute)
{
    LONG slot = o.cls->FindSlot(attribute);
    if (slot < 0) return 0;
    const ValueList* list = store.ReadList(o, slot, LM_CASE_BASE, 1);
    if (!list || list->empty() || (*list)[0].state != Slot::State::Object) return 0;
    return store.Find((*list)[0].object) ? (*list)[0].object : 0;
}

} // namespace

bool DerivedLinkItems(Store& store, const ObjectRecord& object, const AttributeDef& def, std::vector<LONG>& items)
{
    const ViewTable* table = store.Library().Views();
    if (!table || std::find(table->linkDerived.begin(), table->linkDerived.end(), &def) == table->linkDerived.end())
        return false;
    items.clear();
    for (const char16_t* link : {u"StartLink", u"EndLink"}) {
        ObjectId l = FirstObject(store, object, link);
        ObjectRecord* rec = l ? store.Find(l) : nullptr;
        ObjectId item = rec ? FirstObject(store, *rec, u"Item") : 0;
        if (item) items.push_back(item);
    }
    return true;
}

} // namespace objectdb
