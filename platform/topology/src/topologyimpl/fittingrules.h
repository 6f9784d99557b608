#pragma once
/// The rule of fittings, stated once over the store (fittingrules.cpp): a fitting (a symbol placed
/// on another, its "Symbol") presents a part of what its symbol presents. The keeper refuses a
/// call that breaks it; the check of a whole plant compares what the plant holds with it.

#include <string>
#include <vector>
#include "objectdb/store.h"

namespace topology {

class FittingRules {
public:
    using ObjectId = objectdb::ObjectId;

    explicit FittingRules(const objectdb::Store& store);

    /// Whether the id names a live object of the class (one being deleted counts as gone).
    bool IsSymbol(ObjectId id) const;
    bool IsPlantItem(ObjectId id) const;
    /// The symbol the fitting is placed on, or 0 for a symbol placed on none.
    ObjectId SymbolOf(ObjectId fitting) const;
    /// Whether the part is owned by the whole, directly (an item's nozzle) or deeper.
    bool IsPartOf(ObjectId part, ObjectId whole) const;
    /// Why the fitting breaks the rule, naming the fitting, its symbol, what it presents instead
    /// and what the symbol presents; empty when it holds (a symbol placed on none holds).
    std::u16string Breach(ObjectId fitting) const;
    /// The fittings whose rule a change of the object may break: a symbol placed on another
    /// and the fittings placed on it; an item's nozzles' fittings and the fittings of its symbols.
    std::vector<ObjectId> Concerned(ObjectId id) const;

private:
    const objectdb::Store& store_;
    const objectdb::ClassDef* symbol_;
    const objectdb::ClassDef* plantItem_;
};

} // namespace topology
