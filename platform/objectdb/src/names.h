#pragma once
// Names as the handles take them from their arguments: one reading of a BSTR, one of a name
// VARIANT, and one rule for names that match without regard to case.

#include <string_view>
#include "com/bstr.h"
#include "com/variant.h"
#include "objectdb/classlibrary.h"

namespace objectdb {

/// A BSTR's text, its length the BSTR's own (embedded NULs kept); null reads as empty.
inline std::u16string_view View(BSTR b) { return {b ? b : u"", SysStringLen(b)}; }

/// A name argument given as a VARIANT (a bag entry's name, a trigger's key) as text; false when
/// it does not convert to one. Such names keep their case.
inline bool NameOf(const VARIANT& name, std::u16string& out)
{
    CComVariant t;
    if (FAILED(VariantChangeType(&t, &name, 0, VT_BSTR))) return false;
    out.assign(t.bstrVal ? t.bstrVal : u"", SysStringLen(t.bstrVal));
    return true;
}

/// Whether two names are one name without regard to ASCII case (FoldName's rule).
inline bool SameName(std::u16string_view a, std::u16string_view b) { return FoldName(a) == FoldName(b); }

} // namespace objectdb
