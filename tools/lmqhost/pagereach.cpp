// Which diagrams' pages may read each object (pagereach.h).
#include "pagereach.h"

#include "objectdb/classlibrary.h"
#include "plantcheck.h"

namespace plantcheck {

namespace {

using objectdb::ClassDef;
using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;
using objectdb::Store;

/// How far beyond what lies on a diagram its pages read: rounds of following what an object
/// holds (a connector's page reads its stream, the stream's segment and the segment's pipe).
constexpr int kRounds = 3;
/// A frame's attributes that list what lies on it.
constexpr const char16_t* kFrameLists[] = {u"DrawnElements", u"MarkUp"};

/// Calls `f` with every object the record holds, in every case.
template <class F>
void ForEachHeld(const ObjectRecord& o, F&& f)
{
    auto list = [&](const objectdb::ValueList& values) {
        for (const Slot& value : values)
            if (value.state == Slot::State::Object) f(value.object);
    };
    for (const auto& entry : o.values) {
        list(entry.values.base);
        for (const auto& [caseId, values] : entry.values.cases.Get()) list(values);
    }
}

/// Calls `f` with every object the attribute holds, in every case (none for a class without it).
template <class F>
void ForEachIn(const ObjectRecord& o, std::u16string_view attribute, F&& f)
{
    const LONG slot = o.cls->FindSlot(attribute);
    const objectdb::AttributeValues* values = slot < 0 ? nullptr : o.Values(slot);
    if (!values) return;
    auto list = [&](const objectdb::ValueList& held) {
        for (const Slot& value : held)
            if (value.state == Slot::State::Object) f(value.object);
    };
    list(values->base);
    for (const auto& [caseId, held] : values->cases.Get()) list(held);
}

} // namespace

PageReach::PageReach(const Store& store)
{
    const size_t size = static_cast<size_t>(store.HighestId()) + 1;
    const ClassDef* diagramClass = store.Library().FindClass(u"Diagram");
    const ClassDef* frameClass = store.Library().FindClass(u"Schematic");
    std::vector<std::vector<ObjectId>> parts(size);
    std::vector<ObjectId> diagrams;
    store.ForEachObject([&](const ObjectRecord& o) {
        if (o.owner > 0 && static_cast<size_t>(o.owner) < size) parts[static_cast<size_t>(o.owner)].push_back(o.id);
        if (diagramClass && o.cls->IsKindOf(*diagramClass)) diagrams.push_back(o.id);
    });
    readers_.resize(size);
    std::vector<ObjectId> readBy(size, 0); // the diagram last found reading the object
    auto find = [&](ObjectId id) { return id > 0 && static_cast<size_t>(id) < size ? store.Find(id) : nullptr; };
    for (ObjectId diagram : diagrams) {
        auto read = [&](ObjectId id) {
            if (id <= 0 || static_cast<size_t>(id) >= size || readBy[static_cast<size_t>(id)] == diagram) return false;
            readBy[static_cast<size_t>(id)] = diagram;
            readers_[static_cast<size_t>(id)].push_back(diagram);
            return true;
        };
        // What lies on the diagram: itself, its frames, what they list, and every part of those.
        std::vector<ObjectId> on{diagram};
        read(diagram);
        const ObjectRecord* d = store.Find(diagram);
        for (const FrameState& state : kFrameStates)
            ForEachIn(*d, state.attribute, [&](ObjectId frame) {
                if (read(frame)) on.push_back(frame);
            });
        for (size_t i = 0; i < on.size(); ++i) {
            const ObjectRecord* o = find(on[i]);
            if (!o) continue;
            if (frameClass && o->cls->IsKindOf(*frameClass))
                for (const char16_t* attribute : kFrameLists)
                    ForEachIn(*o, attribute, [&](ObjectId element) {
                        if (read(element)) on.push_back(element);
                    });
            for (ObjectId part : parts[static_cast<size_t>(on[i])])
                if (read(part)) on.push_back(part);
        }
        // Beyond: what those hold, with its owner and its parts, and so on for kRounds rounds (a
        // connector's page reads its stream's segment's pipe), and the diagram's owner.
        read(d->owner);
        std::vector<ObjectId> round = on, next;
        for (int i = 0; i < kRounds && !round.empty(); ++i) {
            auto reach = [&](ObjectId id) {
                if (read(id)) next.push_back(id);
            };
            for (ObjectId id : round) {
                const ObjectRecord* o = find(id);
                if (!o) continue;
                ForEachHeld(*o, [&](ObjectId held) {
                    reach(held);
                    const ObjectRecord* h = find(held);
                    if (!h) return;
                    reach(h->owner);
                    for (ObjectId part : parts[static_cast<size_t>(held)]) reach(part);
                });
            }
            round.swap(next);
            next.clear();
        }
    }
}

void PageReach::AddReaders(const std::set<ObjectId>& objects, std::set<ObjectId>& diagrams) const
{
    for (ObjectId id : objects)
        if (id > 0 && static_cast<size_t>(id) < readers_.size())
            diagrams.insert(readers_[static_cast<size_t>(id)].begin(), readers_[static_cast<size_t>(id)].end());
}

} // namespace plantcheck
