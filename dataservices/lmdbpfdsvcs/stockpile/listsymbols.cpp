// "RadAzuStockpile::ListSymbols": the symbol library's tree, listed by a depth-first walk of
// directory searches into one text held in memory and handed over in one piece.
#include "stockpile/listsymbols.h"

#include <charconv>
#include <new>
#include <string>
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "requests.h"
#include "stockpile/stockpileinternal.h"
#include "win/winmessage.h"

namespace {

/// Closes a directory search when it goes out of scope.
class SearchHandle {
public:
    explicit SearchHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~SearchHandle()
    {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    SearchHandle(const SearchHandle&) = delete;
    SearchHandle& operator=(const SearchHandle&) = delete;
    HANDLE Get() const noexcept { return handle_; }
    bool IsOpen() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

/// Appends ready-made text; a listing that cannot grow is raised.
void Append(LMComException& scope, ilmXMLStringWriter* listing, std::u16string_view text)
{
    ThrowIfFailed(scope, listing->AppendXML(text.data(), static_cast<ULONG>(text.size())));
}

/// Appends an unsigned 32-bit number in plain decimal digits.
void AppendNumber(LMComException& scope, ilmXMLStringWriter* listing, DWORD value)
{
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    OLECHAR text[16];
    size_t length = 0;
    for (const char* c = digits; c != end; ++c)
        text[length++] = static_cast<OLECHAR>(*c);
    Append(scope, listing, std::u16string_view(text, length));
}

bool IsSeparator(OLECHAR c)
{
    return c == u'\\' || c == u'/';
}

/// Whether an XML attribute can carry the name as it is: no control character (line breaks and
/// tabs would come back as blanks), no non-character, no surrogate without its partner.
bool IsListableName(std::u16string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        OLECHAR c = name[i];
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) return false;
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)) return false;
        if (high) ++i; // its partner, checked
        else if (low) return false;
    }
    return true;
}

/// Tells the client of each folder listed without its entries because its path is too long for
/// the system to search: the listing is then not the whole library.
void ReportTooLong(LMComException& scope, Main& main, const std::vector<std::u16string>& tooLong)
{
    if (tooLong.empty() || !main.m_pContext) return;
    for (const std::u16string& folder : tooLong) {
        CComBSTR message(u"The symbol folder " + folder + u" is listed without its contents: its path is too long to be searched");
        if (message.IsNull()) scope.Throw(LM_LOCATION, E_OUTOFMEMORY, u"Out of memory while listing the symbol folder");
        ThrowIfFailed(scope, main.m_messages.ReportMessage(message));
    }
}

} // namespace

HRESULT ListSymbolFolder(const OLECHAR* folder, const OLECHAR* pattern, ilmXMLStringWriter* listing,
                         std::vector<std::u16string>* tooLong)
{
    LMTraceScope scope(u"ListSymbolFolder", 0);
    if (!folder || !*folder) return E_FAIL;
    std::u16string prefix(folder);
    if (!IsSeparator(prefix.back())) prefix += u'\\';
    const std::u16string search = prefix + pattern;
    WIN32_FIND_DATAW record;
    SearchHandle find(FindFirstFileW(search.c_str(), &record));
    if (!find.IsOpen()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILENAME_EXCED_RANGE && tooLong) tooLong->emplace_back(folder);
        return error == ERROR_NO_MORE_FILES ? S_FALSE : E_FAIL;
    }
    do {
        if (!(record.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            WriteSymbolItem(prefix.c_str(), pattern, record, listing, tooLong);
    } while (FindNextFileW(find.Get(), &record));
    return GetLastError() == ERROR_NO_MORE_FILES ? S_OK : E_FAIL;
}

void WriteSymbolItem(const OLECHAR* folder, const OLECHAR* pattern, const WIN32_FIND_DATAW& record,
                     ilmXMLStringWriter* listing, std::vector<std::u16string>* tooLong)
{
    LMTraceScope scope(u"WriteSymbolItem", 0);
    const std::u16string_view name(record.cFileName);
    if (name == u"." || name == u".." || !IsListableName(name)) return;
    const bool isFolder = record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    Append(scope, listing, u"<item dir=");
    if (isFolder) {
        Append(scope, listing, u"'1'");
    } else {
        Append(scope, listing, u"'0' size='");
        AppendNumber(scope, listing, record.nFileSizeLow);
        Append(scope, listing, u"' timelow='");
        AppendNumber(scope, listing, record.ftLastWriteTime.dwLowDateTime);
        Append(scope, listing, u"' timehigh='");
        AppendNumber(scope, listing, record.ftLastWriteTime.dwHighDateTime);
        Append(scope, listing, u"'");
    }
    Append(scope, listing, u" name='");
    ThrowIfFailed(scope, listing->WriteText(record.cFileName)); // escaped, quotes included
    Append(scope, listing, u"'>");
    // A link is listed as what it names but not entered: one to an ancestor would never end.
    if (isFolder && !(record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        ListSymbolFolder((std::u16string(folder) + record.cFileName).c_str(), pattern, listing, tooLong);
    Append(scope, listing, u"</item>\r\n");
}

HRESULT LMDBPFDSvcs::ListSymbols(Main& main, BSTR)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ListSymbols", [&](LMComException& scope) -> HRESULT {
        ComPtr<LMQSettings> settings = lmstockpile::HostSettings(scope, main);
        if (!settings) return S_OK;
        CComBSTR key(u"SymbolPath"), path;
        if (key.IsNull()) scope.Throw(LM_LOCATION, E_OUTOFMEMORY, u"Out of memory while listing the symbol folder");
        ThrowIfFailed(scope, settings->GetPath(key, &path));
        ComPtr<ilmXMLStringWriter> listing;
        ThrowIfFailed(scope, CreateXMLStringWriter(IID_PPV_ARGS(&listing)));
        CComBSTR text;
        std::vector<std::u16string> tooLong;
        try {
            Append(scope, listing.Get(), u"<root>\r\n");
            ListSymbolFolder(path, u"*", listing.Get(), &tooLong); // a root that cannot be searched lists nothing
            Append(scope, listing.Get(), u"</root>\r\n");
        } catch (const std::bad_alloc&) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_OUTOFMEMORY, u"Out of memory while listing the symbol folder");
        }
        ThrowIfFailed(scope, listing->GetXML(&text));
        ThrowIfFailed(scope, lmmanagement::RequestWriter(scope, main)->WriteText(text));
        ReportTooLong(scope, main, tooLong);
        return S_OK;
    });
}
