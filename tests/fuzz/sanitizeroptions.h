#pragma once
// AddressSanitizer's defaults for a fuzz target; include it in one source file of the target.
// The quarantine holds 256 MB of released memory back from reuse by default, so each allocation
// lands on memory long out of the caches: at 16 MB the targets serve a quarter to a third more
// inputs a second, and it still holds every release of the last few inputs (a well-formed modify
// message releases up to 0.6 MB here, an import 3.4 MB), and so a use after release within one.
// ASAN_OPTIONS still overrides it.

extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
