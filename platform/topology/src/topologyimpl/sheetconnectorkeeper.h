#pragma once
/// The keeper of the relations of sheet connectors (sheetconnectorkeeper.cpp).

#include <memory>
#include "objectdb/classlibrary.h"
#include "objectdb/store.h"

namespace topology {

/// Keeps what the rules of `SheetConnectorRules` answer: two drawing connectors linked exactly
/// when the link holds both ways on current frames, a linked one naming the connector ending on
/// its partner and its sheet connector naming the partner's diagram, one not linked recording
/// no link; the diagram and the stream each sheet connector stands on; and it refuses a call
/// that leaves a sheet connector drawn twice on current frames. The store settles it after every
/// change that concerns it.
std::shared_ptr<objectdb::Keeper> MakeSheetConnectorKeeper(const objectdb::ClassLibrary& library);

} // namespace topology
