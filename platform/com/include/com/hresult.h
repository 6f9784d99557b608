#pragma once
/// HRESULT and its codes live with the Windows base headers; COM code includes them from here.
#include "win/winerror.h"
