#pragma once
/// ErrorLocation: the source file and line of a located throw or trace line.

#include "win/wintypes.h"

struct ErrorLocation {
    const OLECHAR* file; ///< the source file's name, or null for no location
    ULONG line;
};

namespace errorlocation_detail {
/// The file name without its directories, so descriptions do not depend on where the tree was built.
consteval const OLECHAR* BaseName(const OLECHAR* path)
{
    const OLECHAR* name = path;
    for (const OLECHAR* p = path; *p; ++p)
        if (*p == u'/' || *p == u'\\') name = p + 1;
    return name;
}
} // namespace errorlocation_detail

#define LM_WIDEN_FILE(x) u"" x
/// The location of the line where it is written.
#define LM_LOCATION (ErrorLocation{errorlocation_detail::BaseName(LM_WIDEN_FILE(__FILE__)), static_cast<ULONG>(__LINE__)})
