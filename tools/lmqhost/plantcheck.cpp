// One check of a whole plant. Each invariant below is stated with the readers that need it; a
// finding names the invariant and the objects that break it.
#include "plantcheck.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include "objectdb/classlibrary.h"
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
/// Every break is told, and each once: a finding keeps back only another told of the same
/// objects and the same relation (a rule reading, through a pair found broken, what that pair
/// names), never a break elsewhere on the frame, the diagram or the stream.
class Checker {
public:
    explicit Checker(const Store& store) : store_(store), verification_(store) {}

    objectdb::Findings Run()
    {
        objectdb::Findings kinds;
        store_.ForEachObject([&](const ObjectRecord& o) { verification_.Kinds(o, kinds); });
        verification_.Ties(kinds);
        for (objectdb::Finding& finding : kinds) {
            const bool again = SameBreak(finding, told_.size());
            Tell(std::move(finding), nullptr, again);
        }
        // One rule at a time, in the order the library declares them: a rule read through
        // another's objects comes after it.
        for (const objectdb::BoundRule& rule : store_.Library().Rules()) {
            const size_t before = told_.size();
            store_.ForEachObject([&](const ObjectRecord& o) {
                if (!rule.IsHeldBy(*o.cls)) return;
                objectdb::Findings found;
                rule.code->Verify(rule, store_, o, found);
                for (objectdb::Finding& finding : found) {
                    finding.between.push_back(o.id);
                    const bool again = TellsAgain(finding, rule, before);
                    Tell(std::move(finding), &rule, again);
                }
            });
        }
        objectdb::Findings findings;
        for (Told& told : told_) {
            if (told.keptBack) continue;
            if (told.rule) told.finding.rule = told.rule->code->Name();
            findings.push_back(std::move(told.finding));
        }
        return findings;
    }

private:
    /// A finding told, with what keeps back a later one: its objects and the attributes of its
    /// relation (a kind's own, or what its rule reads).
    /// A finding kept back keeps back nothing more: what it would have kept back is another
    /// break's, unless a finding told keeps it back.
    struct Told {
        objectdb::Finding finding;
        const objectdb::BoundRule* rule;
        bool keptBack;
    };

    void Tell(objectdb::Finding finding, const objectdb::BoundRule* rule, bool keptBack)
    {
        if (std::any_of(told_.begin(), told_.end(), [&](const Told& t) { return t.finding.text == finding.text; })) return;
        told_.push_back({std::move(finding), rule, keptBack});
    }

    /// Whether a kind's finding tells again a break a kind told before it (the first `before`):
    /// one cleared value of an owning side of a pair breaks the pair and the ownership alike.
    bool SameBreak(const objectdb::Finding& finding, size_t before) const
    {
        const std::set<ObjectId> objects(finding.between.begin(), finding.between.end());
        for (size_t i = 0; i < before; ++i) {
            if (told_[i].keptBack) continue;
            const objectdb::Finding& earlier = told_[i].finding;
            if (std::set<ObjectId>(earlier.between.begin(), earlier.between.end()) != objects || objects.empty()) continue;
            for (const objectdb::AttributeDef* def : finding.relation)
                if (def && std::find(earlier.relation.begin(), earlier.relation.end(), def) != earlier.relation.end()) return true;
        }
        return false;
    }

    /// Whether a finding of the rule tells again a break told before it by another kind or rule
    /// (the first `before` told): one about an object the finding names, of a relation the rule
    /// reads (a connector's end no longer listed, and the connector told as having no end).
    bool TellsAgain(const objectdb::Finding& finding, const objectdb::BoundRule& rule, size_t before) const
    {
        for (size_t i = 0; i < before; ++i) {
            const Told& earlier = told_[i];
            if (earlier.keptBack) continue;
            const std::vector<const objectdb::AttributeDef*>& relation = earlier.rule ? earlier.rule->reads : earlier.finding.relation;
            const bool read = std::any_of(relation.begin(), relation.end(), [&](const objectdb::AttributeDef* def) {
                return def && std::find(rule.reads.begin(), rule.reads.end(), def) != rule.reads.end();
            });
            if (read && std::any_of(earlier.finding.between.begin(), earlier.finding.between.end(), [&](ObjectId id) {
                    return id && std::find(finding.between.begin(), finding.between.end(), id) != finding.between.end();
                }))
                return true;
        }
        return false;
    }

    const Store& store_;
    objectdb::Verification verification_;
    std::vector<Told> told_;
};

/// The request that opens a diagram's state whole (a count of 0 pages each list whole).
std::u16string OpenText(ObjectId diagram, int status)
{
    return u"<Document ServerReference=\"" + ToUtf16(std::to_string(diagram)) + u"\" Status=\"" +
           ToUtf16(std::to_string(status)) + u"\" Start=\"0\" Count=\"0\"/>";
}

} // namespace

objectdb::Findings CheckRelationsByRule(const Store& store)
{
    // A library whose rules were never bound would check its kinds alone, and pass a plant its
    // rules call broken.
    if (store.Library().Rules().empty() && !store.Library().RuleDeclarations().empty())
        throw std::logic_error("the plant check needs the object model's rules bound to the class library");
    return Checker(store).Run();
}

Findings CheckRelations(const Store& store)
{
    Findings texts;
    for (objectdb::Finding& finding : CheckRelationsByRule(store)) texts.push_back(std::move(finding.text));
    return texts;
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
