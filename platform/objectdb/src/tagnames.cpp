// Names that follow a tag: an item, a stream, a pipe or a piping system is named by its tag, a
// diagram and a set by their document names, a nozzle by its owner's name and its mark, whoever
// writes the tag (a label field, a modify, a copy, an import, a data transfer, a create or rename
// of a diagram): a name is what the stockpile, the pipe browser, the export, the sheet
// connectors' lists, the review's messages and the events show, and a name a retag left behind
// would show the old tag beside the new one.
// The class library says which attribute names which class (`Names=`).
#include "objectdb/store.h"

namespace objectdb {

namespace {

/// The text of the slot's single value; none when it holds no text (unset, null or empty).
std::optional<std::u16string> TextOf(const ObjectRecord& o, LONG slot)
{
    AttributeValues* values = o.Values(slot);
    const ValueList* list = values ? values->List(LM_CASE_BASE, false) : nullptr;
    if (!list || list->empty() || list->front().state != Slot::State::Value) return std::nullopt;
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &list->front().value, 0, VT_BSTR)) || SysStringLen(text.bstrVal) == 0)
        return std::nullopt;
    return std::u16string(text.bstrVal, SysStringLen(text.bstrVal));
}

/// Whether the object is named by a mark it holds: a part whose name its owner's makes.
bool HoldsMark(const ObjectRecord& o)
{
    return o.cls->naming == Naming::Mark && TextOf(o, o.cls->namingSlot);
}

} // namespace

std::optional<std::u16string> Store::NameFromTag(const ObjectRecord& o) const
{
    std::optional<std::u16string> tag = TextOf(o, o.cls->namingSlot);
    if (o.cls->naming == Naming::Tag) return tag ? *tag : std::u16string();
    const ObjectRecord* owner = Find(o.owner);
    if (!owner) return std::nullopt; // the owner's name is the first half of a mark's
    return tag ? owner->name + u"/" + *tag : std::u16string();
}

void Store::Rename(ObjectId id, std::u16string_view name)
{
    ObjectRecord* o = Find(id);
    if (!o) return;
    WillChangeName(id);
    o->name = name;
    Changed(id);
    for (LONG slot : o->cls->markedPartSlots) {
        const AttributeValues* values = o->Values(slot);
        if (!values) continue;
        for (const Slot& value : values->base) {
            const ObjectRecord* part = value.state == Slot::State::Object ? Find(value.object) : nullptr;
            if (part && part->owner == id) NameByOwner(*part);
        }
    }
}

void Store::FollowTag(const ObjectRecord& o)
{
    std::optional<std::u16string> name = NameFromTag(o);
    if (name && *name != o.name) Rename(o.id, *name);
}

void Store::NameByTag(ObjectId id, LONG slot)
{
    const ObjectRecord* o = Find(id);
    if (o && slot == o->cls->namingSlot) FollowTag(*o);
}

void Store::NameByOwner(const ObjectRecord& part)
{
    if (!part.deleting && HoldsMark(part)) FollowTag(part);
}

} // namespace objectdb
