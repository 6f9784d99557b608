// One check of a whole plant. Each invariant below is stated with the readers that need it; a
// finding names the invariant and the objects that break it.
#include "plantcheck.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include "objectdb/classlibrary.h"
#include "objectdb/drawnrules.h"
#include "objectdb/verification.h"
#include "win/winutf.h"

namespace plantcheck {

namespace {

using objectdb::ClassDef;
using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;
using objectdb::Store;

/// What the check reads of the store: classes by name, single and listed object values, texts.
class Plant {
public:
    explicit Plant(const Store& store) : store_(store) {}

    const Store& store() const { return store_; }
    const ObjectRecord* Find(ObjectId id) const { return id > 0 ? store_.Find(id) : nullptr; }
    const ClassDef* Class(std::u16string_view name) const { return store_.Library().FindClass(name); }
    static bool Is(const ObjectRecord* o, const ClassDef* cls) { return o && cls && o->cls->IsKindOf(*cls); }

    /// The first object the attribute holds (base values); 0 for none.
    static ObjectId Held(const ObjectRecord& o, std::u16string_view attribute)
    {
        const LONG slot = o.cls->FindSlot(attribute);
        const objectdb::AttributeValues* values = slot < 0 ? nullptr : o.Values(slot);
        if (!values) return 0;
        for (const Slot& value : values->base)
            if (value.state == Slot::State::Object) return value.object;
        return 0;
    }
    /// An object as a finding names it: its class, id and name.
    std::string Describe(ObjectId id) const { return objectdb::Verification(store_).Describe(id); }

private:
    const Store& store_;
};

/// The check of every object: the kinds each attribute declaration states and the object
/// model's rules the class library binds, each asked of every object of a class declaring it.
class Checker {
public:
    explicit Checker(const Store& store) : store_(store), verification_(store), frames_(store.Drawn()) {}

    /// The relations the class library declares by kind first, then its rules. A rule is not
    /// asked of an object a break was found on or near (NamesBroken): its answer would tell the
    /// same break again in other words.
    Findings Run()
    {
        objectdb::Findings kinds;
        store_.ForEachObject([&](const ObjectRecord& o) { verification_.Kinds(o, kinds); });
        verification_.Ties(kinds);
        for (objectdb::Finding& finding : kinds) Broken(std::move(finding));
        // One rule at a time, in the order the library declares them: a rule read through
        // another's objects comes after it, and is not asked where that one found a break. A
        // rule's own findings are each a relation of their own: they hold back later rules only.
        for (const objectdb::BoundRule& rule : store_.Library().Rules()) {
            if (!broken_.empty()) ForgetReached();
            std::set<ObjectId> found;
            store_.ForEachObject([&](const ObjectRecord& o) {
                if (!rule.IsHeldBy(*o.cls) || NamesBroken(o)) return;
                objectdb::Findings told;
                rule.code->Verify(rule, store_, o, told);
                for (objectdb::Finding& finding : told)
                    if (std::find(findings_.begin(), findings_.end(), finding.text) == findings_.end())
                        findings_.push_back(std::move(finding.text));
                if (!told.empty()) BrokenAround(o, found);
            });
            broken_.merge(found);
        }
        return std::move(findings_);
    }

private:
    /// A declared relation broken between the objects.
    void Broken(objectdb::Finding finding)
    {
        findings_.push_back(std::move(finding.text));
        broken_.insert(finding.between.begin(), finding.between.end());
    }
    /// The objects the object names (base values), live ones.
    template <typename Visit>
    void ForEachNamed(const ObjectRecord& o, Visit visit) const
    {
        for (const auto& entry : o.values)
            for (const Slot& value : entry.values.base)
                if (const ObjectRecord* named = value.state == Slot::State::Object ? Find(value.object) : nullptr) visit(*named);
    }
    const ObjectRecord* Find(ObjectId id) const { return id > 0 ? store_.Find(id) : nullptr; }
    /// The object whose part the object is (a feature's connector, a label's drawing); none for
    /// what a container holds (a frame's elements, a set's diagrams), which stands on its own.
    const ObjectRecord* WholeOf(const ObjectRecord& o) const
    {
        const ObjectRecord* owner = Find(o.owner);
        if (!owner || o.ownerSlot < 0 || static_cast<size_t>(o.ownerSlot) >= owner->cls->slots.size()) return nullptr;
        return owner->cls->slots[static_cast<size_t>(o.ownerSlot)]->ownership == objectdb::Ownership::Parts ? owner : nullptr;
    }
    /// A rule broken on the object: it, what it names and the wholes those are parts of are where
    /// the break lies (a drawing connector's end feature and the connector whose end it is).
    void BrokenAround(const ObjectRecord& o, std::set<ObjectId>& found) const
    {
        found.insert(o.id);
        ForEachNamed(o, [&](const ObjectRecord& named) {
            found.insert(named.id);
            if (const ObjectRecord* whole = WholeOf(named)) found.insert(whole->id);
        });
    }
    /// The objects the object names, the whole it is a part of and the frame it lies on: what a
    /// rule of it reads first.
    template <typename Visit>
    void ForEachNear(const ObjectRecord& o, Visit visit) const
    {
        if (const ObjectRecord* whole = WholeOf(o)) visit(*whole);
        if (frames_.IsDrawn(o.id))
            if (const ObjectRecord* frame = Find(frames_.FrameOf(o.id))) visit(*frame);
        ForEachNamed(o, visit);
    }
    /// Whether a relation was found broken on the object or within `reach` steps from it to an
    /// object near: what a rule of the object reads (a sheet connector's: its stream, the stream's
    /// connector, that connector's end).
    bool NamesBroken(const ObjectRecord& o, int reach = kReach) const
    {
        if (broken_.empty()) return false;
        // Each answer once per pass: a frame is near each of its elements.
        int8_t& known = reached_[static_cast<size_t>(reach)][static_cast<size_t>(o.id)];
        if (known >= 0) return known != 0;
        bool found = broken_.count(o.id) > 0;
        if (!found && reach > 0) ForEachNear(o, [&](const ObjectRecord& near) { found = found || NamesBroken(near, reach - 1); });
        known = found ? 1 : 0;
        return found;
    }
    /// Forgets the answers above: the broken objects changed.
    void ForgetReached() const
    {
        for (std::vector<int8_t>& answers : reached_) answers.assign(static_cast<size_t>(store_.HighestId()) + 1, -1);
    }

    const Store& store_;
    objectdb::Verification verification_;
    const objectdb::DrawnRules& frames_;
    Findings findings_;
    std::set<ObjectId> broken_; ///< the objects a declared relation was found broken on
    static constexpr int kReach = 3;
    /// By reach and id: whether NamesBroken answered yes (1), no (0) or not yet (-1) this pass.
    mutable std::vector<int8_t> reached_[kReach + 1];
};

/// The request that opens a diagram's state whole (a count of 0 pages each list whole).
std::u16string OpenText(ObjectId diagram, int status)
{
    return u"<Document ServerReference=\"" + ToUtf16(std::to_string(diagram)) + u"\" Status=\"" +
           ToUtf16(std::to_string(status)) + u"\" Start=\"0\" Count=\"0\"/>";
}

} // namespace

Findings CheckRelations(const Store& store)
{
    // A library whose rules were never bound would check its kinds alone, and pass a plant its
    // rules call broken.
    if (store.Library().Rules().empty() && !store.Library().RuleDeclarations().empty())
        throw std::logic_error("the plant check needs the object model's rules bound to the class library");
    return Checker(store).Run();
}

// Every diagram pages whole without an error message: whatever a client draws, a later Open of
// the diagram, in each review state it holds, serves every drawn item; a relation a page cannot
// read shows here as the failure or error message its Open answers.
Findings CheckPaging(const Store& store, const Caller& call, PagedDiagrams only)
{
    const Plant plant(store);
    std::vector<std::pair<ObjectId, int>> states;
    const ClassDef* diagram = plant.Class(u"Diagram");
    store.ForEachObject([&](const ObjectRecord& o) {
        if (!Plant::Is(&o, diagram) || (only && !only->count(o.id))) return;
        for (const FrameState& state : kFrameStates)
            if (Plant::Held(o, state.attribute)) states.emplace_back(o.id, state.status);
    });
    Findings findings;
    for (const auto& [id, status] : states) {
        const lmhost::CallResult page = call(u"RadAzuDiagram::Open", OpenText(id, status));
        std::string problem = FAILED(page.hr) ? "fails: " + ToUtf8(page.errorDescription) : "";
        for (const lmhost::HostMessage& m : page.messages)
            if (m.kind == lmhost::HostMessage::Kind::Error) problem += (problem.empty() ? "" : "; ") + ToUtf8(m.text);
        if (!problem.empty())
            findings.push_back("every diagram pages whole without an error message: " + plant.Describe(id) + " in status " +
                               std::to_string(status) + ": " + problem.substr(0, problem.find("\r\n")));
    }
    return findings;
}

Findings CheckPlant(lmhost::Host& host, const std::u16string& client, PagedDiagrams only)
{
    objectdb::Store& store = host.Store();
    Findings findings = CheckRelations(store);
    const Store::Savepoint mark = store.Mark();
    Findings paging = CheckPaging(store, [&](const std::u16string& request, const std::u16string& text) {
        return host.Call(request, text, client);
    }, only);
    store.RollbackTo(mark);
    store.Release(mark);
    host.EndClientSession(client);
    findings.insert(findings.end(), paging.begin(), paging.end());
    return findings;
}

} // namespace plantcheck
