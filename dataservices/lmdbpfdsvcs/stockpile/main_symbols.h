#pragma once
/// "RadAzuStockpile::ListSymbols": the tree of files and folders of the symbol library (the host
/// setting "SymbolPath"), walked depth first in the order of the directory search, as one text:
///   <root>\r\n
///   <item dir='0' size='123' timelow='...' timehigh='...' name='Tank.sym'></item>\r\n
///   <item dir='1' name='Valves'><item dir='0' ...></item>\r\n</item>\r\n
///   </root>\r\n
/// Sizes are the low 32 bits of a file's size, times the two halves of its last-write time
/// (100 ns units since 1601), all unsigned decimal. Hidden entries are left out, hidden folders
/// with all they hold; a folder that is a link is listed but not entered, so that a link to an
/// ancestor cannot make the walk endless.

#include "lmxmlutils.h"
#include "win/winfile.h"

/// Appends the entries of one folder to the listing. pattern is the directory search's ("*").
/// S_OK when the search ran to its end, S_FALSE when the folder holds nothing to search,
/// E_FAIL for a missing or empty folder text or any other search failure (the entries appended
/// before it stay). A listing that cannot grow is raised (E_OUTOFMEMORY).
HRESULT ListSymbolFolder(const OLECHAR* folder, const OLECHAR* pattern, ilmXMLStringWriter* listing);

/// Appends the entry of one search record found in folder (which ends with a separator): nothing
/// for "." and "..", nor for a name XML cannot carry (a control character, a lone surrogate); a
/// folder's entry holds its own entries. A listing that cannot grow is raised.
void WriteSymbolItem(const OLECHAR* folder, const OLECHAR* pattern, const WIN32_FIND_DATAW& record,
                     ilmXMLStringWriter* listing);
