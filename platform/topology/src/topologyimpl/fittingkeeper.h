#pragma once
/// The keeper of the rule of fittings (fittingkeeper.cpp).

#include <memory>
#include "objectdb/classlibrary.h"
#include "objectdb/store.h"

namespace topology {

/// Refuses (E_INVALIDARG, naming the fitting, its symbol and what each presents) a call that
/// leaves a fitting presenting no part of what its symbol presents, whatever path makes it: a
/// fitting or a symbol re-presented, a fitting placed on another symbol, a nozzle moved to
/// another item or deleted from under its drawing. Nothing is written: no choice of part would be
/// the one the user meant.
std::shared_ptr<objectdb::Keeper> MakeFittingKeeper(const objectdb::ClassLibrary& library);

} // namespace topology
