#pragma once
/// The bundled sample plant: what lmqhost serves without --db.

#include "objectdb/store.h"

/// Builds the sample plant into an empty store: the diagram set "Sample Set" holding the PFD
/// "PFD-1" (id 2: two symbols of a pump and a vessel joined by a connector, and a label) and
/// the P&ID "PID-1" (a symbol of a second pump), each with its current schematic frame.
void BuildSamplePlant(objectdb::Store& store);
