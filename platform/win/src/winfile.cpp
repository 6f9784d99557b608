#include "win/winfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "win/winmessage.h"
#include "win/wintext.h"
#include "win/winutf.h"

namespace {

/// An open search: the matching names, read when it opened, and the next one to report.
struct Search {
    std::string folder;  // UTF-8, empty or ending with '/'
    std::vector<std::string> names;
    size_t next = 0;
};

/// The platform's names cannot hold a backslash, its separator; the file system's can. Such a
/// name is reported with this private-use character in the backslash's place, and a path given
/// back with it names the backslash, so that the name stays one path component.
constexpr char16_t kBackslashInName = u'\uF05C';
constexpr std::string_view kBackslashInNameUtf8 = "\xEF\x81\x9C";

/// A path as the system spells it: either separator becomes '/', and kBackslashInName the
/// backslash it stands for.
std::string SystemPath(LPCWSTR pattern)
{
    std::string path = ToUtf8(pattern);
    std::replace(path.begin(), path.end(), '\\', '/');
    for (size_t at = path.find(kBackslashInNameUtf8); at != std::string::npos; at = path.find(kBackslashInNameUtf8, at))
        path.replace(at, kBackslashInNameUtf8.size(), 1, '\\');
    return path;
}

/// A name as the platform reports it.
std::u16string PlatformName(const std::string& name)
{
    std::u16string wide = ToUtf16(name);
    std::replace(wide.begin(), wide.end(), u'\\', kBackslashInName);
    return wide;
}

/// The process's open searches by handle: a handle that is not here is refused, never followed.
struct SearchTable {
    std::mutex lock;
    std::unordered_map<HANDLE, std::unique_ptr<Search>> searches;
};

SearchTable& Searches()
{
    static SearchTable table;
    return table;
}

Search* FindSearch(HANDLE handle)
{
    SearchTable& table = Searches();
    std::lock_guard guard(table.lock);
    auto it = table.searches.find(handle);
    return it == table.searches.end() ? nullptr : it->second.get();
}

/// '*' any run, '?' one unit, ASCII case folded; backtracks to the last '*' only, which is enough.
bool Matches(std::u16string_view pattern, std::u16string_view name)
{
    size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || towlower(pattern[p]) == towlower(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

/// The platform's reading of a pattern: "name.*" also finds "name" (so "*.*" finds everything).
bool MatchesName(std::u16string_view pattern, const std::string& name)
{
    std::u16string wide = ToUtf16(name);
    if (Matches(pattern, wide)) return true;
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" &&
           Matches(pattern.substr(0, pattern.size() - 2), wide);
}

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return _wcsicmp(ToUtf16(a).c_str(), ToUtf16(b).c_str()) < 0;
}

FILETIME ToFileTime(const timespec& t)
{
    constexpr long long kSecondsFrom1601To1970 = 11644473600LL;
    long long seconds = t.tv_sec + kSecondsFrom1601To1970;
    uint64_t ticks = seconds < 0 ? 0 : static_cast<uint64_t>(seconds) * 10000000u + static_cast<uint64_t>(t.tv_nsec) / 100u;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

/// stat or lstat of an entry of a folder. An entry whose whole path is too long for the system
/// is still found: through the folder, whose own path the search could open.
bool StatEntry(const std::string& folder, const std::string& name, struct stat& st, bool follow)
{
    const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(AT_FDCWD, (folder + name).c_str(), &st, flags) == 0) return true;
    if (errno != ENAMETOOLONG) return false;
    const int at = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return false;
    const bool found = fstatat(at, name.c_str(), &st, flags) == 0;
    close(at);
    return found;
}

/// Fills the record of one entry; false when it vanished since the search opened.
bool Describe(const Search& search, const std::string& name, WIN32_FIND_DATAW& data)
{
    struct stat own;
    if (!StatEntry(search.folder, name, own, false)) return false;
    const bool link = S_ISLNK(own.st_mode);
    struct stat st = own;
    if (link && !StatEntry(search.folder, name, st, true)) st = own;  // a broken link: the link itself
    data = WIN32_FIND_DATAW{};
    bool folder = S_ISDIR(st.st_mode);
    bool dots = name == "." || name == "..";
    DWORD attributes = 0;
    if (folder) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // A walk that enters folders must know a link from the folder it names: a link to an
    // ancestor would take it round for ever.
    if (link) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (name[0] == '.' && !dots) attributes |= FILE_ATTRIBUTE_HIDDEN;
    // The attribute belongs to the file, not to who asks: its owner's write permission.
    if (!folder && !(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    data.dwFileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    data.ftLastWriteTime = ToFileTime(st.st_mtim);
    data.ftLastAccessTime = ToFileTime(st.st_atim);
    data.ftCreationTime = ToFileTime(st.st_mtim);  // Linux keeps no creation time in stat
    auto size = folder ? 0u : static_cast<uint64_t>(st.st_size);
    data.nFileSizeLow = static_cast<DWORD>(size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    std::u16string wide = PlatformName(name);
    size_t units = std::min<size_t>(wide.size(), MAX_PATH - 1);
    std::copy_n(wide.data(), units, data.cFileName);
    return true;
}

/// Reports the next entry that still exists.
bool Next(Search& search, WIN32_FIND_DATAW& data)
{
    while (search.next < search.names.size())
        if (Describe(search, search.names[search.next++], data)) return true;
    return false;
}

DWORD ErrorOfOpenDir(int error)
{
    switch (error) {
    case EACCES: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_PATH_NOT_FOUND;
    }
}

HANDLE FailedSearch(DWORD error)
{
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data)
{
    if (!pattern || !data) return FailedSearch(ERROR_INVALID_PARAMETER);
    std::string path = SystemPath(pattern);
    size_t slash = path.rfind('/');
    auto search = std::make_unique<Search>();
    search->folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::u16string namePattern = ToUtf16(path.substr(slash == std::string::npos ? 0 : slash + 1));
    if (namePattern.empty()) return FailedSearch(ERROR_FILE_NOT_FOUND);

    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(search->folder.empty() ? "." : search->folder.c_str()), closedir);
    if (!dir) return FailedSearch(ErrorOfOpenDir(errno));
    std::vector<std::string>& names = search->names;
    while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && MatchesName(namePattern, name)) names.push_back(std::move(name));
    }
    // A stable order (the platform's file systems list by name), with "." and ".." first as
    // they are everywhere but at the root.
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    if (search->folder != "/")
        for (const char* dots : {"..", "."})
            if (MatchesName(namePattern, dots)) names.insert(names.begin(), dots);

    if (!Next(*search, *data)) return FailedSearch(ERROR_FILE_NOT_FOUND);
    HANDLE handle = search.get();
    SearchTable& table = Searches();
    std::lock_guard guard(table.lock);
    table.searches.emplace(handle, std::move(search));
    return handle;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data)
{
    Search* search = FindSearch(find);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Next(*search, *data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    SearchTable& table = Searches();
    std::lock_guard guard(table.lock);
    if (table.searches.erase(find) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
