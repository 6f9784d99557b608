#pragma once
/// The rules of the object model as the class library declares them: a relation beyond one
/// attribute, declared by a class (`<Rule Name=""/>`) or by an attribute naming an object
/// (`Rule=""`). The class library records each declaration with its line; the object model
/// binds each name to its code (ClassLibrary::BindRules), and the verification of a call as it
/// commits, the keepers and the check of a whole plant ask the bound rules, never a list of
/// their own. The store knows no rule's meaning: a rule is its code.

#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "com/variant.h"

namespace objectdb {

using ObjectId = LONG;
class Store;
struct ObjectRecord;
struct ClassDef;
struct AttributeDef;
class ClassLibrary;
struct BoundRule;

/// One break of a declared relation: "the invariant: what breaks it", and the objects it lies
/// between (what the check of a whole plant holds back other findings on).
struct Finding {
    Finding(std::string said, std::vector<ObjectId> objects = {}, std::vector<const AttributeDef*> attributes = {})
        : text(std::move(said)), between(std::move(objects)), relation(std::move(attributes))
    {
    }
    std::string text;
    std::vector<ObjectId> between;
    /// The attributes of the relation a kind found broken (both sides of a pair, an owning list):
    /// a rule reading one of them about the same objects tells the same break again.
    std::vector<const AttributeDef*> relation;
    std::u16string rule; ///< the rule that told it, as a call's verification names it; empty for a kind
};
using Findings = std::vector<Finding>;

/// An attribute a rule reads, by the class declaring or inheriting it; `id` when the rule reads
/// its values as ids of objects, which the library must then declare (`Refers="id"`).
struct RuleRead {
    std::u16string_view cls;
    std::u16string_view attribute;
    bool id = false;
};

/// The code of one rule of the object model.
class ModelRule {
public:
    virtual ~ModelRule() = default;
    /// The name the class library declares it by.
    virtual std::u16string_view Name() const = 0;
    /// Every attribute it reads: each must resolve in the class library, or the binding fails.
    /// A change of one of them on an object may break the rule of the holders `Concerned` finds.
    virtual std::vector<RuleRead> Reads() const = 0;
    /// The classes its code asks objects to be of, resolved once as it is bound (`BoundRule::
    /// classes`, in this order), so that no call looks a class up by its name; one the library
    /// does not declare fails the binding.
    virtual std::vector<std::u16string_view> Classes() const { return {}; }
    /// Appends the holders (objects of a class declaring the rule) whose rule a change of the
    /// live object may break. `written`: the slots the call wrote of it itself; null when it
    /// changed only in step with another's write (a list its deleted value left, an inverse the
    /// store kept, an owner given). Costs what the object names, never the plant.
    virtual void Concerned(const BoundRule& bound, const Store& store, const ObjectRecord& changed, const std::vector<LONG>* written,
                           std::vector<ObjectId>& holders) const = 0;
    /// Appends each break of the rule on the holder.
    virtual void Verify(const BoundRule& bound, const Store& store, const ObjectRecord& holder, Findings& findings) const = 0;
};

/// Where the class library declares a rule.
struct RuleDeclaration {
    std::u16string name;
    const ClassDef* cls = nullptr;             ///< the class declaring it, the rule's holder
    const AttributeDef* attribute = nullptr;   ///< the attribute declaring it, or null for a class's
    int line = 0;                              ///< its line in the library file
};

/// A declared rule bound to its code.
struct BoundRule {
    std::shared_ptr<const ModelRule> code;
    std::vector<const ClassDef*> holders;      ///< the classes declaring it
    std::vector<const AttributeDef*> reads;    ///< what it reads, resolved
    std::vector<const ClassDef*> readClasses;  ///< the classes it reads them of
    std::vector<const ClassDef*> classes;      ///< what `ModelRule::Classes` names, resolved
    /// Whether an object of the class may hold the rule.
    bool IsHeldBy(const ClassDef& cls) const;
};

} // namespace objectdb
