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
/// ancestor cannot make the walk endless. A name is one path component whatever it holds (the
/// directory search reports a backslash in a name as U+F05C, which names it again), so the walk
/// stays inside the library and enters each folder once; it ends, since each level lengthens
/// the path and a folder whose path is too long for the system cannot be searched. Such a
/// folder is listed without entries, and the request reports it as a message.

#include <string>
#include <vector>
#include "lmxmlutils.h"
#include "win/winfile.h"

/// Appends the entries of one folder to the listing. pattern is the directory search's ("*").
/// S_OK when the search ran to its end, S_FALSE when the folder holds nothing to search,
/// E_FAIL for a missing or empty folder text or any other search failure (the entries appended
/// before it stay). A listing that cannot grow is raised (E_OUTOFMEMORY). The folders whose
/// paths were too long to be searched, this one's included, are added to tooLong when given.
HRESULT ListSymbolFolder(const OLECHAR* folder, const OLECHAR* pattern, ilmXMLStringWriter* listing,
                         std::vector<std::u16string>* tooLong = nullptr);

/// Appends the entry of one search record found in folder (which ends with a separator): nothing
/// for "." and "..", nor for a name XML cannot carry (a control character, a lone surrogate); a
/// folder's entry holds its own entries. A listing that cannot grow is raised.
void WriteSymbolItem(const OLECHAR* folder, const OLECHAR* pattern, const WIN32_FIND_DATAW& record,
                     ilmXMLStringWriter* listing, std::vector<std::u16string>* tooLong = nullptr);
