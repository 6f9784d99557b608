#pragma once
/// The browser plant: the sample's set "Unit 100" (ids 1 to 67) and, from id 1001, what the
/// stockpile and the pipe browser list beside it, none of it drawn: the tank T-101 and the spare
/// pump P-101B; the plot area "Area 100" holding V-101, P-101, E-101 and T-101, with its plan
/// and the plans of the three items of Unit 100; the spare suction S-4 from T-101 to P-101B in
/// the piping system CW-100 (CW-200 holds nothing); the pipe 100-CW-003-1" below 100-CW-001-2"
/// (id 51), ending at nozzle V-101/N1, with its segment and connection; the gate valve HV-101
/// among 100-CW-001-2"'s fittings. The two pipes of PID-101 end at the nozzles they join.

#include "objectdb/store.h"

/// Builds the browser plant into an empty store.
void BuildBrowserPlant(objectdb::Store& store);
