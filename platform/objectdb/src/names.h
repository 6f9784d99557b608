#pragma once
// Names as the handles take them from their arguments: one reading of a BSTR and one rule for
// names that match without regard to case.

#include <string_view>
#include "com/bstr.h"
#include "objectdb/classlibrary.h"

namespace objectdb {

/// A BSTR's text, its length the BSTR's own (embedded NULs kept); null reads as empty.
inline std::u16string_view View(BSTR b) { return {b ? b : u"", SysStringLen(b)}; }

/// Whether two names are one name without regard to ASCII case (FoldName's rule).
inline bool SameName(std::u16string_view a, std::u16string_view b) { return FoldName(a) == FoldName(b); }

} // namespace objectdb
