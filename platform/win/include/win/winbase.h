#pragma once
/// Pauses, module paths and environment: the few kernel functions the service calls.

#include "win/wintypes.h"

void Sleep(DWORD milliseconds);
/// Milliseconds since some fixed moment, wrapping at 2^32.
DWORD GetTickCount();
