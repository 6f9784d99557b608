/*
 * Implements the registry calls on an in-memory tree of keys, optionally mirrored in a text file.
 * Each public function takes the lock of the single Registry, most through WithKey, which turns a
 * handle into a key and runs the function's work on it. Work that alters the tree ends in Changed,
 * which saves at once or, while a RegistrySaveHold is active, leaves the saving to the last
 * release. Saving renders the whole tree as text and replaces the file; loading parses the same
 * format back. Choosing another file discards the tree and makes the opened handles invalid.
 */
#include "win/winreg.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "win/winutf.h"

namespace {

using Text = std::u16string;
using View = std::u16string_view;

// Folds A to Z and nothing else, so "É" and "é" remain different names.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

/// Key and value names compare without regard to ASCII case, as the platform's registry does.
struct NoCaseLess {
    using is_transparent = void;
    // Compares unit by unit after folding, and a prefix sorts first: "Run" comes before "RunOnce".
    // "CLSID" and "clsid" are equivalent, so a map holds one entry for both. The transparent tag
    // lets find take a view without building a string.
    bool operator()(View a, View b) const
    {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            char16_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};

// Holds the bytes just as the caller gave them, terminators included; their meaning depends on
// type.
struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key;
using KeyPtr = std::shared_ptr<Key>;

/// Keys are shared with the handles opened on them; a deleted key is marked so that those
/// handles fail instead of reaching a detached subtree.
struct Key {
    // Repeats the key under which the parent's map holds this entry, in the spelling used when it
    // was created.
    Text name;
    std::map<Text, KeyPtr, NoCaseLess> subkeys;
    // The empty name is the key's default value.
    std::map<Text, Value, NoCaseLess> values;
    bool deleted = false;
};

// The position is the root's offset from kFirstRoot and its index in roots_: 0x80000002 is entry
// 2, HKEY_LOCAL_MACHINE. Reordering the names would change which root a predefined handle reaches.
constexpr std::array<const char16_t*, 4> kRootNames = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER",
                                                       u"HKEY_LOCAL_MACHINE", u"HKEY_USERS"};
constexpr uintptr_t kFirstRoot = 0x80000000u;
// Opened handles are numbered above anything a 32-bit value or a predefined root can hold, and
// never reused, so a stale or forged handle is recognised rather than followed.
constexpr uintptr_t kFirstHandle = uintptr_t{1} << 32;
static_assert(sizeof(uintptr_t) == 8, "handle numbering assumes 64-bit pointers");

// The parts are views into path, so they live no longer than its text, and DeleteBelow relies on
// them pointing there. Empty parts are dropped: "\A\\B\" gives "A" and "B".
std::vector<View> SplitPath(View path)
{
    std::vector<View> parts;
    while (!path.empty()) {
        size_t cut = path.find(u'\\');
        View part = path.substr(0, cut);
        if (!part.empty()) parts.push_back(part);
        path = cut == View::npos ? View() : path.substr(cut + 1);
    }
    return parts;
}

// Null becomes the empty view, which means the key itself as a path and the default value as a
// value name.
View ViewOf(LPCWSTR text)
{
    if (!text) return {};
    size_t n = 0;
    while (text[n]) ++n;
    return {text, n};
}

// Handles keep a removed key alive, so the flag is what tells Resolve that it is gone. It has to
// reach the whole subtree, since handles may be open at any depth, and must be set before the key
// is detached from its parent.
void MarkDeleted(Key& key)
{
    key.deleted = true;
    for (auto& [name, child] : key.subkeys)
        MarkDeleted(*child);
}

// ---- The file format (README-registry.md) ----

bool IsLoneSurrogate(View text, size_t i)
{
    char16_t c = text[i];
    // A high surrogate needs a low one right after it, and a low one needs a high one right
    // before. In D83D DE00 neither is lone; D83D at the end of the text is.
    if (c >= 0xD800 && c <= 0xDBFF) return i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF;
    if (c >= 0xDC00 && c <= 0xDFFF) return i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF;
    return false;
}

/// Escapes with `escape`: the escape character doubled, the quote (when not 0) after an escape,
/// control characters and lone surrogates as escape + "uXXXX", so the file is valid UTF-8 text.
void AppendEscaped(Text& out, View text, char16_t escape, char16_t quote)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == escape || (quote && c == quote)) {
            out += escape;
            out += c;
        } else if (c < 0x20 || c == 0x7F || IsLoneSurrogate(text, i)) {
            out += escape;
            out += u'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(c >> shift) & 0xF];
        } else {
            out += c;
        }
    }
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

/// Reads escaped text up to an unescaped `quote` (or the end when quote is 0); `pos` ends after it.
bool ReadEscaped(View line, size_t& pos, char16_t escape, char16_t quote, Text& out)
{
    // The caller sets pos past an opening quote. An escape must be followed by itself, by the
    // quote or by u and four hex digits; anything else, or text ending right after an escape,
    // fails.
    out.clear();
    while (pos < line.size()) {
        char16_t c = line[pos++];
        if (quote && c == quote) return true;
        if (c != escape) {
            out += c;
            continue;
        }
        if (pos >= line.size()) return false;
        char16_t e = line[pos++];
        if (e == escape || (quote && e == quote)) {
            out += e;
        } else if (e == u'u' && pos + 4 <= line.size()) {
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) {
                int d = HexDigit(line[pos++]);
                if (d < 0) return false;
                v = (v << 4) | static_cast<unsigned>(d);
            }
            out += static_cast<char16_t>(v);
        } else {
            return false;
        }
    }
    // Running out of text is the normal end without a quote, but means an unclosed string with
    // one.
    return quote == 0;
}

void AppendHex(Text& out, const std::vector<BYTE>& data)
{
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (BYTE b : data) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
}

// Takes digits in either case, two per byte: "0aFF" gives 10 and 255. Empty text gives empty data,
// and an odd count fails.
bool ReadHex(View text, std::vector<BYTE>& out)
{
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<BYTE>(hi << 4 | lo));
    }
    return true;
}

/// A REG_SZ-like value that is whole text with one terminator is written as text; anything
/// else keeps its exact bytes.
bool AsText(const Value& v, Text& text)
{
    // Removes just the last two bytes, so the reader can restore the value by adding one
    // terminator. "a" with two terminators leaves "a" plus a zero unit, which is written as an
    // escape and survives the round trip. Empty or odd-sized data cannot be text.
    size_t n = v.data.size();
    if (n < 2 || n % 2) return false;
    text.resize(n / 2 - 1);
    std::memcpy(text.data(), v.data.data(), n - 2);
    return v.data[n - 2] == 0 && v.data[n - 1] == 0;
}

void WriteValue(Text& out, const Text& name, const Value& v)
{
    if (name.empty()) {
        out += u'@';
    } else {
        out += u'"';
        AppendEscaped(out, name, u'\\', u'"');
        out += u'"';
    }
    out += u'=';
    Text text;
    // Strings and 4-byte numbers get readable forms, such as d:5. What does not fit falls through
    // to hex, with b for REG_BINARY or t and the type number, so a REG_SZ of three bytes keeps
    // both its type and its data.
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && AsText(v, text)) {
        out += v.type == REG_SZ ? u"s:\"" : u"x:\"";
        AppendEscaped(out, text, u'\\', u'"');
        out += u'"';
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        out += u"d:";
        for (char c : std::to_string(d))
            out += static_cast<char16_t>(c);
    } else {
        if (v.type == REG_BINARY) {
            out += u'b';
        } else {
            out += u't';
            for (char c : std::to_string(v.type))
                out += static_cast<char16_t>(c);
        }
        out += u':';
        AppendHex(out, v.data);
    }
    out += u'\n';
}

void WriteKey(Text& out, const Key& key, const Text& path, bool isRoot)
{
    // A key without values still gets its section line, or it would vanish on the next load. Roots
    // exist anyway, so an empty one is left out.
    if (!isRoot || !key.values.empty()) {
        out += u'[';
        out += path;
        out += u"]\n";
        for (const auto& [name, value] : key.values)
            WriteValue(out, name, value);
    }
    for (const auto& [name, child] : key.subkeys) {
        Text childPath = path + u'\\';
        // The path is escaped with % because the backslash separates its parts. The parent's path
        // is already escaped and must not be escaped again.
        AppendEscaped(childPath, child->name, u'%', 0);
        WriteKey(out, *child, childPath, false);
    }
}

bool ParseUnsigned(View text, uint64_t limit, uint64_t& out)
{
    if (text.empty() || text.size() > 20) return false;
    out = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        out = out * 10 + static_cast<uint64_t>(c - u'0');
        // Checking after each digit keeps the sum within 64 bits for the 32-bit limits used here.
        // With limit 0xFFFFFFFF, 4294967295 passes and 4294967296 fails at its last digit.
        if (out > limit) return false;
    }
    return true;
}

bool ParseValue(View entry, Value& v)
{
    size_t colon = entry.find(u':');
    if (colon == View::npos) return false;
    View kind = entry.substr(0, colon), body = entry.substr(colon + 1);
    if (kind == u"s" || kind == u"x") {
        v.type = kind == u"s" ? REG_SZ : REG_EXPAND_SZ;
        Text text;
        // Starts past the opening quote. The closing quote must also end the entry, so trailing
        // text is refused.
        size_t pos = 1;
        if (body.empty() || body[0] != u'"' || !ReadEscaped(body, pos, u'\\', u'"', text) || pos != body.size())
            return false;
        // Restores the terminator that AsText left out.
        text += u'\0';
        v.data.resize(text.size() * 2);
        std::memcpy(v.data.data(), text.data(), v.data.size());
        return true;
    }
    if (kind == u"d") {
        uint64_t d;
        if (!ParseUnsigned(body, 0xFFFFFFFFu, d)) return false;
        v.type = REG_DWORD;
        DWORD d32 = static_cast<DWORD>(d);
        v.data.resize(4);
        std::memcpy(v.data.data(), &d32, 4);
        return true;
    }
    uint64_t type = REG_BINARY;
    // A type given with t needs at least one digit and must fit 32 bits; b keeps the default set
    // above.
    if (kind != u"b" && (kind.size() < 2 || kind[0] != u't' || !ParseUnsigned(kind.substr(1), 0xFFFFFFFFu, type)))
        return false;
    v.type = static_cast<DWORD>(type);
    return ReadHex(body, v.data);
}

// Also drops the carriage return, so files with CRLF line ends load.
View Trim(View s)
{
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t' || s.front() == u'\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r')) s.remove_suffix(1);
    return s;
}

// Owns the tree, the handle table and the link to the file. Its methods do not lock for
// themselves: callers hold Lock() throughout, and the mutex is not recursive, so code running
// under it must not call the public registry functions.
class Registry {
public:
    static Registry& Instance()
    {
        // Immortal: handles and saves may come from other libraries' static destructors.
        static Registry* registry = new Registry();
        return *registry;
    }

    std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }

    /// The key a handle names: ERROR_INVALID_HANDLE for an unknown one, ERROR_BADKEY when deleted.
    LONG Resolve(HKEY handle, KeyPtr& key) const
    {
        // Predefined roots are found by their offset and need no table entry. For a deleted key
        // the error is returned although key is set.
        auto value = reinterpret_cast<uintptr_t>(handle);
        if (value >= kFirstRoot && value < kFirstRoot + roots_.size()) {
            key = roots_[value - kFirstRoot];
            return ERROR_SUCCESS;
        }
        auto it = handles_.find(value);
        if (it == handles_.end()) return ERROR_INVALID_HANDLE;
        key = it->second;
        return key->deleted ? ERROR_BADKEY : ERROR_SUCCESS;
    }

    HKEY NewHandle(KeyPtr key)
    {
        // The counter is not reset when another file is chosen, so handles from before cannot
        // match new ones.
        uintptr_t value = nextHandle_++;
        handles_.emplace(value, std::move(key));
        return reinterpret_cast<HKEY>(value);
    }

    LONG CloseHandle(HKEY handle)
    {
        auto value = reinterpret_cast<uintptr_t>(handle);
        // Closing a predefined root succeeds and changes nothing. A handle to a deleted key can
        // still be closed; closing it a second time gives ERROR_INVALID_HANDLE.
        if (value >= kFirstRoot && value < kFirstRoot + roots_.size()) return ERROR_SUCCESS;
        return handles_.erase(value) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }

    /// Follows path below key; creates what is missing when `create` (setting *created).
    static KeyPtr Walk(KeyPtr key, View path, bool create, bool* created = nullptr)
    {
        // An empty path returns the starting key with *created false. When several levels are
        // missing, one new level is enough to set it.
        if (created) *created = false;
        for (View part : SplitPath(path)) {
            auto it = key->subkeys.find(part);
            if (it == key->subkeys.end()) {
                if (!create) return nullptr;
                auto child = std::make_shared<Key>();
                child->name = Text(part);
                it = key->subkeys.emplace(child->name, child).first;
                if (created) *created = true;
            }
            key = it->second;
        }
        return key;
    }

    /// Saves the tree when a file is in use, or once the last hold ends while saves are held;
    /// ERROR_ACCESS_DENIED when it cannot be written.
    LONG Changed()
    {
        if (holds_ > 0) {
            unsaved_ = true;
            return ERROR_SUCCESS;
        }
        return Save();
    }

    void HoldSaves() { ++holds_; }

    /// Ends one hold; the last saves what the held changes left.
    LONG ReleaseSaves()
    {
        // With two holds the first release just lowers the count, and the second saves if
        // something changed. A release without a hold does nothing.
        if (holds_ == 0 || --holds_ > 0 || !unsaved_) return ERROR_SUCCESS;
        unsaved_ = false;
        return Save();
    }

    LONG UseFile(const char* path)
    {
        // Runs before the file is looked at, so even a failed switch discards the old tree and its
        // handles.
        Reset();
        file_ = path ? path : "";
        readOnly_ = false;
        unsaved_ = false;
        saved_.reset();
        if (file_.empty()) return ERROR_SUCCESS;
        std::ifstream in(file_, std::ios::binary);
        // A missing file is a normal start. As saved_ is empty, the first save writes whatever the
        // tree holds.
        if (!in) return ERROR_SUCCESS;
        std::ostringstream all;
        all << in.rdbuf();
        Text text;
        if (Utf8ToUtf16(all.str(), text) && Load(text)) {
            // Keeps the bytes as read, not as Save would render them, so a hand-edited file is
            // rewritten in Save's form, without its comments, when the next change is saved.
            saved_ = all.str();
            return ERROR_SUCCESS;
        }
        // Never overwrite a file we could not read: it may hold registrations worth keeping.
        Reset();
        // From here on Save reports success without writing.
        readOnly_ = true;
        std::fprintf(stderr, "registry: cannot read %s; the registry stays in memory only\n", file_.c_str());
        return ERROR_BADKEY;
    }

private:
    Registry()
    {
        const char* path = std::getenv("LMQ_REGISTRY");
        UseFile(path && *path ? path : nullptr);
    }

    void Reset()
    {
        // Also runs from the constructor, when the roots are still null. Afterwards each root
        // exists, which Resolve and Save depend on.
        for (auto& root : roots_) {
            if (root) MarkDeleted(*root);
            root = std::make_shared<Key>();
        }
        handles_.clear();
    }

    bool Load(View text)
    {
        // The section that value lines belong to; a value before the first section fails the load.
        // One bad line rejects the whole file, and UseFile then clears what was already built.
        KeyPtr current;
        while (!text.empty()) {
            size_t end = text.find(u'\n');
            View line = Trim(text.substr(0, end));
            text = end == View::npos ? View() : text.substr(end + 1);
            if (line.empty() || line[0] == u';') continue;
            if (line.front() == u'[') {
                if (line.back() != u']') return false;
                current = OpenSection(line.substr(1, line.size() - 2));
            } else if (!current || !LoadValue(line, *current)) {
                return false;
            }
            if (!current) return false;
        }
        return true;
    }

    KeyPtr OpenSection(View path)
    {
        std::vector<View> parts = SplitPath(path);
        if (parts.empty()) return nullptr;
        KeyPtr key;
        // Root names must match exactly, case included, unlike the keys below them. An unknown
        // root leaves key null, which Load treats as an error.
        for (size_t i = 0; i < kRootNames.size(); ++i)
            if (parts[0] == kRootNames[i]) key = roots_[i];
        for (size_t i = 1; key && i < parts.size(); ++i) {
            Text name;
            size_t pos = 0;
            // Unescaping comes after splitting, so "A%%B" is one key named "A%B".
            if (!ReadEscaped(parts[i], pos, u'%', 0, name) || name.empty()) return nullptr;
            // Creates missing levels, so a section may appear without one for its parent.
            key = Walk(key, name, true);
        }
        return key;
    }

    static bool LoadValue(View line, Key& key)
    {
        Text name;
        size_t pos = 1;
        if (line[0] == u'@') {
            // The default value has its own sign, so a quoted empty name is refused.
            name.clear();
        } else if (line[0] != u'"' || !ReadEscaped(line, pos, u'\\', u'"', name) || name.empty()) {
            return false;
        }
        if (pos >= line.size() || line[pos] != u'=') return false;
        Value v;
        if (!ParseValue(line.substr(pos + 1), v)) return false;
        // If a name occurs twice in a section, ignoring case, the later line wins.
        key.values[name] = std::move(v);
        return true;
    }

    /// Writes the tree to the file, unless the file already holds these very bytes.
    LONG Save()
    {
        if (file_.empty() || readOnly_) return ERROR_SUCCESS;
        Text text = u"; registry\n";
        for (size_t i = 0; i < roots_.size(); ++i)
            WriteKey(text, *roots_[i], kRootNames[i], true);
        std::string bytes;
        if (!Utf16ToUtf8(text, bytes)) return ERROR_ACCESS_DENIED;
        // The maps are sorted, so an unchanged tree yields the same bytes and the file is left
        // alone.
        if (bytes == saved_) return ERROR_SUCCESS;
        if (!WriteWhole(bytes)) return ERROR_ACCESS_DENIED;
        // Set only after a successful write; after a failure the next change tries again.
        saved_ = std::move(bytes);
        return ERROR_SUCCESS;
    }

    bool WriteWhole(const std::string& bytes) const
    {
        // The new content goes to a neighbour in the same directory and is then renamed over the
        // file, so a reader sees the old file or the new one, not a half-written one. The process
        // id keeps two processes from sharing a temporary file.
        std::string temp = file_ + ".tmp" + std::to_string(getpid());
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        size_t done = 0;
        // write may take fewer bytes than asked, so the loop continues from where it stopped.
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        bool ok = done == bytes.size() && fsync(fd) == 0;
        // close stands first so that it runs even when writing failed.
        ok = close(fd) == 0 && ok;
        if (ok && std::rename(temp.c_str(), file_.c_str()) == 0) return true;
        std::remove(temp.c_str());
        return false;
    }

    std::mutex mutex_;
    std::array<KeyPtr, kRootNames.size()> roots_;
    std::map<uintptr_t, KeyPtr> handles_;
    uintptr_t nextHandle_ = kFirstHandle;
    std::string file_;
    bool readOnly_ = false;
    std::optional<std::string> saved_; ///< the file's bytes as last loaded or written
    int holds_ = 0;
    bool unsaved_ = false; ///< a change made while saves were held
};

/// Resolves a handle under the registry's lock and runs `work` on its key.
template <class Work>
LONG WithKey(HKEY handle, Work work)
{
    // The lock is held until work returns, so a lookup and the change that follows form one step
    // for other threads.
    Registry& registry = Registry::Instance();
    auto lock = registry.Lock();
    KeyPtr key;
    if (LONG rc = registry.Resolve(handle, key)) return rc;
    return work(registry, key);
}

/// Copies a name (without terminator counted on the way out) into a caller buffer of *len units.
LONG GiveName(const Text& name, LPWSTR out, DWORD* len)
{
    if (!out || !len) return ERROR_INVALID_PARAMETER;
    // The buffer must also hold the terminator: "CLSID" needs *len of at least 6 and sets it to 5.
    // When it is too small, *len stays as it was.
    if (name.size() + 1 > *len) return ERROR_MORE_DATA;
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    *len = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

/// Copies value bytes into a caller buffer: with data null only the size is told.
LONG GiveData(const Value& v, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size) return ERROR_INVALID_PARAMETER;
    if (type) *type = v.type;
    if (!size) return ERROR_SUCCESS;
    auto needed = static_cast<DWORD>(v.data.size());
    // A short buffer gets no data, but *size tells how much to provide. The type has been reported
    // by then as well.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, v.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG OpenOrCreate(HKEY key, LPCWSTR subKey, PHKEY result, DWORD* disposition, bool create)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return WithKey(key, [&](Registry& registry, KeyPtr& base) -> LONG {
        bool created = false;
        // An empty subKey yields another handle to the same key, which must be closed separately.
        KeyPtr target = Registry::Walk(base, ViewOf(subKey), create, &created);
        if (!target) return ERROR_FILE_NOT_FOUND;
        *result = registry.NewHandle(target);
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return created ? registry.Changed() : ERROR_SUCCESS;
    });
}

/// Deletes the key at subKey below base; `tree` also takes its subkeys, else it must have none.
LONG DeleteBelow(Registry& registry, const KeyPtr& base, View subKey, bool tree)
{
    std::vector<View> parts = SplitPath(subKey);
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    View last = parts.back();
    // Cuts the path where its last part begins. For "A\B\C" that leaves "A\B\", whose trailing
    // separator SplitPath ignores; for "C" it leaves nothing, so the parent is base.
    KeyPtr parent = Registry::Walk(base, subKey.substr(0, last.data() - subKey.data()), false);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    auto it = parent->subkeys.find(last);
    if (it == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
    if (!tree && !it->second->subkeys.empty()) return ERROR_ACCESS_DENIED;
    // Must come before the erase, which invalidates the iterator and may free the key.
    MarkDeleted(*it->second);
    parent->subkeys.erase(it);
    return registry.Changed();
}

} // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, const void*, PHKEY result,
                     DWORD* disposition)
{
    return OpenOrCreate(key, subKey, result, disposition, true);
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result)
{
    return OpenOrCreate(key, subKey, result, nullptr, false);
}

LONG RegCloseKey(HKEY key)
{
    Registry& registry = Registry::Instance();
    auto lock = registry.Lock();
    return registry.CloseHandle(key);
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size) return ERROR_INVALID_PARAMETER;
    // Keeps a number at the four bytes that WriteValue's decimal form expects.
    if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
    return WithKey(key, [&](Registry& registry, KeyPtr& k) -> LONG {
        // Creates the value or replaces its type and data; an existing value keeps the spelling it
        // was first given.
        Value& v = k->values[Text(ViewOf(name))];
        v.type = type;
        v.data.assign(data, data + size);
        return registry.Changed();
    });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    return WithKey(key, [&](Registry&, KeyPtr& k) -> LONG {
        auto it = k->values.find(ViewOf(name));
        if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
        return GiveData(it->second, type, data, size);
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name)
{
    return WithKey(key, [&](Registry& registry, KeyPtr& k) -> LONG {
        auto it = k->values.find(ViewOf(name));
        if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
        k->values.erase(it);
        return registry.Changed();
    });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    return WithKey(key, [&](Registry& registry, KeyPtr& k) { return DeleteBelow(registry, k, ViewOf(subKey), false); });
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    return WithKey(key, [&](Registry& registry, KeyPtr& k) -> LONG {
        if (subKey && *subKey) return DeleteBelow(registry, k, ViewOf(subKey), true);
        // Without a subkey name the key itself stays, along with handles on it, and loses its
        // values and subkeys. Handles below it then report ERROR_BADKEY.
        for (auto& [name, child] : k->subkeys)
            MarkDeleted(*child);
        k->subkeys.clear();
        k->values.clear();
        return registry.Changed();
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLen, DWORD*, LPWSTR cls, DWORD* clsLen,
                   FILETIME* lastWrite)
{
    return WithKey(key, [&](Registry&, KeyPtr& k) -> LONG {
        if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
        // The index counts in sorted order, so adding or deleting a key between calls shifts the
        // ones after it. A caller that deletes while enumerating should ask for index 0 again.
        auto it = std::next(k->subkeys.begin(), index);
        if (LONG rc = GiveName(it->second->name, name, nameLen)) return rc;
        // No class is stored for a key, so it is reported as empty.
        if (cls && clsLen && *clsLen) *cls = 0;
        if (clsLen) *clsLen = 0;
        if (lastWrite) *lastWrite = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLen, DWORD*, DWORD* type, BYTE* data,
                   DWORD* dataLen)
{
    return WithKey(key, [&](Registry&, KeyPtr& k) -> LONG {
        if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
        auto it = std::next(k->values.begin(), index);
        // The name must fit before type and data are touched.
        if (LONG rc = GiveName(it->first, name, nameLen)) return rc;
        return GiveData(it->second, type, data, dataLen);
    });
}

LONG RegReadString(HKEY key, LPCWSTR subKey, LPCWSTR name, std::u16string& text)
{
    return WithKey(key, [&](Registry&, KeyPtr& base) -> LONG {
        // Reaches the subkey without opening a handle, so there is nothing to close.
        KeyPtr k = Registry::Walk(base, ViewOf(subKey), false);
        if (!k) return ERROR_FILE_NOT_FOUND;
        auto it = k->values.find(ViewOf(name));
        if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
        const Value& v = it->second;
        if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
        // Halving the size drops an odd last byte, and stored terminators are stripped below, so
        // data without one reads the same as data with one.
        text.assign(reinterpret_cast<const char16_t*>(v.data.data()), v.data.size() / 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return ERROR_SUCCESS;
    });
}

LONG RegistryUseFile(const char* path)
{
    Registry& registry = Registry::Instance();
    auto lock = registry.Lock();
    return registry.UseFile(path);
}

// The hold count belongs to the whole process, so changes made by other threads wait too.
RegistrySaveHold::RegistrySaveHold()
{
    Registry& registry = Registry::Instance();
    auto lock = registry.Lock();
    registry.HoldSaves();
}

LONG RegistrySaveHold::Release()
{
    // Makes a second call harmless; otherwise it would end a hold that belongs to another object.
    if (released_) return ERROR_SUCCESS;
    released_ = true;
    Registry& registry = Registry::Instance();
    auto lock = registry.Lock();
    return registry.ReleaseSaves();
}
