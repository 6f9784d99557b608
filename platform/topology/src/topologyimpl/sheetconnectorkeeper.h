#pragma once
/// The keeper of which stream each sheet connector stands on (sheetconnectorkeeper.cpp).

#include <memory>
#include "objectdb/classlibrary.h"
#include "objectdb/store.h"

namespace topology {

/// A sheet connector stands on the stream of a connector ending on one of its drawing
/// connectors; failing one, when a drawing connector is linked, on the stream its partner's
/// connector draws; else on none. The store settles it after every change that concerns it.
std::shared_ptr<objectdb::Keeper> MakeSheetConnectorKeeper(const objectdb::ClassLibrary& library);

} // namespace topology
