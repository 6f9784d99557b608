#pragma once
// The text a BSTR holds, a null BSTR as the empty text: what the COM tests compare.

#include <string_view>
#include "com/bstr.h"

inline std::u16string_view View(BSTR b)
{
    return {b ? b : u"", SysStringLen(b)};
}
