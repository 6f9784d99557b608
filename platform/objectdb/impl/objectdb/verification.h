#pragma once
/// The relations the class library declares, verified over the store (verification.cpp): by
/// kind (inverse pairs, owners and their parts, derived values, references to live objects, ties,
/// names that follow tags) as the attribute declarations state them, and by the object model's
/// rules bound to the library (modelrules.h). A call is verified as it commits, on what it
/// changed and on what its rules read from that; the check of a whole plant is the same
/// verification over every object. Each finding is one line naming the relation and the objects.

#include <string>
#include <vector>
#include "objectdb/modelrules.h"
#include "objectdb/store.h"

namespace objectdb {

class Verification {
public:
    explicit Verification(const Store& store) : store_(store) {}

    /// An object as a finding names it: its class, id and name ("none" for no live object).
    std::string Describe(ObjectId id) const;

    // The relations each attribute declaration states, of one object: of every attribute it
    // holds, or of the slots given.
    /// No reference to a deleted object (an owner, an object value in any case).
    void References(const ObjectRecord& o, Findings& out, const std::vector<LONG>* slots = nullptr) const;
    /// Inverse pairs both ways.
    void Inverses(const ObjectRecord& o, Findings& out, const std::vector<LONG>* slots = nullptr) const;
    /// An owned object's owner lists it in an owning attribute.
    void Owner(const ObjectRecord& o, Findings& out) const;
    /// An owning attribute lists only parts it owns.
    void Parts(const ObjectRecord& o, Findings& out, const std::vector<LONG>* slots = nullptr) const;
    /// A derived attribute holds no value of its own.
    void Derived(const ObjectRecord& o, Findings& out, const std::vector<LONG>* slots = nullptr) const;
    /// Names follow tags.
    void Name(const ObjectRecord& o, Findings& out) const;
    /// An object of a class that cannot stand alone is held: owned, or named by an attribute
    /// declared to hold it.
    void Held(const ObjectRecord& o, Findings& out) const;
    /// Every one of them, of one object.
    void Kinds(const ObjectRecord& o, Findings& out, const std::vector<LONG>* slots = nullptr) const;
    /// A tie is held by one object: every tie two holders share (linear in the plant).
    void Ties(Findings& out) const;
    /// The ties the slots of the object hold, each held by it alone.
    void TiesOf(const ObjectRecord& o, const std::vector<LONG>& slots, Findings& out) const;

    /// The kinds one write of the open transaction touched: each value it gave an object
    /// attribute (a pair both ways, a part of its owner), a derived attribute it wrote, and, when
    /// it made the object or wrote its plain fields, its owner and its name. What the store keeps
    /// exact (referrers) is read, so a write of a long list costs what it wrote.
    void KindsOfWrite(const ObjectRecord& o, const Store::TransactionWrite& write, Findings& out) const;

    /// What the open transaction changed, verified: the kinds of the attributes each object it
    /// wrote itself holds, and every bound rule on each holder a changed object concerns (what
    /// it wrote or changed in step). Costs what the transaction changed and what the rules read
    /// from it, never the plant. Empty when every relation holds.
    Findings OfTransaction() const;

private:
    /// Whether the object's own write may break the rule: it made the object, wrote its plain
    /// fields, an object value, or a value the rule reads.
    static bool Concerns(const BoundRule& rule, const ObjectRecord& o, const Store::TransactionWrite& write);

    const Store& store_;
};

/// What a call refused for the breaks says: the first, naming its rule, and how many more.
std::u16string RefusalText(const Findings& findings);

} // namespace objectdb
