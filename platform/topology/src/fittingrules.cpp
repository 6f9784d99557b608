// The rule of fittings, stated once: the keeper refuses what breaks it, the check of a whole
// plant compares the plant with it. A fitting draws a part of what its symbol draws (a nozzle
// on its vessel): the symbol's page lists it among its parts, the export writes an item's
// nozzles by their drawings, and a copy of the symbol copies its fittings as the new item's
// parts. Each answer costs a few reads of the objects named; nothing walks the plant.
#include "topologyimpl/fittingrules.h"

#include <algorithm>
#include "objectdb/classlibrary.h"
#include "topologyimpl/modelreads.h"
#include "win/winutf.h"

namespace topology {

using objectdb::ObjectId;
using objectdb::ObjectRecord;

FittingRules::FittingRules(const objectdb::Store& store)
    : store_(store), symbol_(store.Library().FindClass(u"ObjectSymbol")), plantItem_(store.Library().FindClass(u"PlantItem"))
{
}

bool FittingRules::IsSymbol(ObjectId id) const { return IsLive(store_, id, symbol_); }

bool FittingRules::IsPlantItem(ObjectId id) const { return IsLive(store_, id, plantItem_); }

ObjectId FittingRules::SymbolOf(ObjectId fitting) const { return IsSymbol(fitting) ? Held(store_, fitting, u"Symbol") : 0; }

bool FittingRules::IsPartOf(ObjectId part, ObjectId whole) const
{
    const ObjectRecord* o = part > 0 && whole > 0 ? store_.Find(part) : nullptr;
    // Parts lie a few owners below their whole; the bound ends an ownerless chain.
    for (int depth = 0; o && !o->deleting && depth < 64; ++depth) {
        o = store_.Find(o->owner);
        if (o && !o->deleting && o->id == whole) return true;
    }
    return false;
}

std::u16string FittingRules::Breach(ObjectId fitting) const
{
    const ObjectId symbol = SymbolOf(fitting);
    if (!symbol) return {};
    const ObjectId part = Held(store_, fitting, u"Represents");
    const ObjectId whole = Held(store_, symbol, u"Represents");
    if (part && whole && IsPartOf(part, whole)) return {};
    const std::u16string head = u"The fitting " + ToUtf16(std::to_string(fitting)) + u" on the symbol " +
                                ToUtf16(std::to_string(symbol)) + u" cannot present " + Named(store_, part) + u": ";
    if (!whole) return head + u"the symbol presents nothing it could be a part of";
    return head + u"it is no part of " + Named(store_, whole) + u", which the symbol presents";
}

std::vector<ObjectId> FittingRules::Concerned(ObjectId id) const
{
    std::vector<ObjectId> fittings;
    auto placedOn = [&](ObjectId symbol) {
        const std::vector<ObjectId> placed = Listed(store_, symbol, u"Fittings");
        fittings.insert(fittings.end(), placed.begin(), placed.end());
    };
    if (IsSymbol(id)) {
        if (SymbolOf(id)) fittings.push_back(id);
        placedOn(id);
    } else if (IsPlantItem(id)) {
        // A nozzle moved between items: the fittings drawing it on a symbol of either.
        for (ObjectId drawing : Listed(store_, id, u"Representations"))
            if (IsSymbol(drawing)) placedOn(drawing);
        for (ObjectId nozzle : Listed(store_, id, u"Nozzles"))
            for (ObjectId drawing : Listed(store_, nozzle, u"Representations"))
                if (SymbolOf(drawing)) fittings.push_back(drawing);
    }
    SortUnique(fittings);
    return fittings;
}

} // namespace topology
