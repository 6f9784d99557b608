/*
 * Runs registry scripts that add or remove keys and values. Tokenize cuts the text into tokens and
 * expands %NAME% replacements, Parser turns them into a tree of RootSpec, KeySpec and ValueSpec,
 * and Run passes each top-level key to RegisterKey or UnregisterKey, which walk the tree
 * recursively. Script errors travel as ScriptError as far as Parse, which turns them into an
 * HRESULT, so a malformed script changes nothing in the registry. Replacements must be added to
 * the CRegObject before the script that uses them is run, and they stay until cleared.
 */
#include "com/registrar.h"

#include <algorithm>
#include <cstring>

#include "win/winreg.h"

namespace {

using Text = std::u16string;

OLECHAR Fold(OLECHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c + 32) : c; }

bool SameNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool IsScriptBlank(OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// ---- The script, parsed whole before anything is written ----

struct Token {
    // Text is filled for Word and Quoted alone. End closes the list, so the parser has a token to
    // look at when the script runs out.
    enum Kind { Word, Quoted, Open, Close, Equals, End } kind;
    Text text;
};

struct ValueSpec {
    Text name;
    DWORD type = REG_SZ;
    // The bytes as RegSetValueExW takes them; for REG_SZ they include the terminating zero.
    std::vector<BYTE> data;
};

// ForceRemove clears the key's whole tree on both registration and unregistration, NoRemove
// matters only to unregistration, and Delete makes registration remove the tree and create
// nothing.
enum class KeyFlag { None, NoRemove, ForceRemove, Delete };

struct KeySpec {
    KeyFlag flag = KeyFlag::None;
    Text name;
    // Tells a missing default from an empty one: = s '' does set an empty text.
    bool hasDefault = false;
    ValueSpec defaultValue;
    std::vector<ValueSpec> values;
    std::vector<KeySpec> subkeys;
};

struct RootSpec {
    HKEY root;
    std::vector<KeySpec> keys;
};

using Replacements = std::vector<std::pair<Text, Text>>;

/// Why a script cannot be run: a malformed script or an unknown replacement name.
struct ScriptError {
    HRESULT hr;
};

/// Expands %NAME% from the map ("%%" is a percent sign).
Text Expand(std::u16string_view raw, const Replacements& map)
{
    Text out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'%') {
            out += raw[i];
            continue;
        }
        // Percent signs go in pairs: with APP mapped to Demo, "%APP%.1" gives "Demo.1", while a
        // sign without a partner fails the script.
        size_t close = raw.find(u'%', i + 1);
        if (close == std::u16string_view::npos) throw ScriptError{DISP_E_EXCEPTION};
        std::u16string_view name = raw.substr(i + 1, close - i - 1);
        if (name.empty()) {
            out += u'%';
        } else {
            auto it = std::find_if(map.begin(), map.end(), [&](const auto& e) { return SameNoCase(e.first, name); });
            if (it == map.end()) throw ScriptError{E_INVALIDARG};
            // The inserted text is not scanned again, so a percent sign inside a replacement stays
            // as it is.
            out += it->second;
        }
        i = close;
    }
    return out;
}

std::vector<Token> Tokenize(std::u16string_view s, const Replacements& map)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (true) {
        while (i < s.size() && IsScriptBlank(s[i])) ++i;
        if (i >= s.size()) break;
        OLECHAR c = s[i];
        // A brace is structure only when a blank, another brace or the end follows it. In
        // {1234-AB} the opening brace therefore starts a word, which runs on through the closing
        // one, so a class id can be a key name without quotes.
        bool alone = i + 1 >= s.size() || IsScriptBlank(s[i + 1]) || s[i + 1] == u'{' || s[i + 1] == u'}';
        if ((c == u'{' || c == u'}') && alone) {
            tokens.push_back({c == u'{' ? Token::Open : Token::Close, {}});
            ++i;
        } else if (c == u'=') {
            tokens.push_back({Token::Equals, {}});
            ++i;
        } else if (c == u'\'') {
            // A quote inside quoted text is doubled.
            Text raw;
            for (++i;; ++i) {
                if (i >= s.size()) throw ScriptError{DISP_E_EXCEPTION};
                if (s[i] == u'\'') {
                    if (i + 1 < s.size() && s[i + 1] == u'\'') {
                        raw += u'\'';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                raw += s[i];
            }
            // Expanded after the closing quote is found, so a quote inside a replacement cannot
            // end the text early.
            tokens.push_back({Token::Quoted, Expand(raw, map)});
        } else {
            size_t start = i;
            while (i < s.size() && !IsScriptBlank(s[i]) && s[i] != u'=' && s[i] != u'\'') ++i;
            // At least one character is taken here, as c is no blank, equals sign or quote, so the
            // outer loop moves on. Expansion follows the cut: a replacement with blanks or braces
            // still gives one word.
            tokens.push_back({Token::Word, Expand(s.substr(start, i - start), map)});
        }
    }
    tokens.push_back({Token::End, {}});
    return tokens;
}

// Recursive descent over the tokens, with pos_ at the next one to read. Items and Key call each
// other, so nested braces become nested KeySpecs.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::vector<RootSpec> Script()
    {
        std::vector<RootSpec> roots;
        while (Peek().kind != Token::End) {
            RootSpec root{RootKey(Take(Token::Word).text), {}};
            Take(Token::Open);
            // The null list makes a value placed directly under a root an error.
            Items(root.keys, nullptr);
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    static HKEY RootKey(const Text& name)
    {
        static const struct {
            const char16_t* shortName;
            const char16_t* longName;
            HKEY key;
        } kRoots[] = {{u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                      {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                      {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                      {u"HKU", u"HKEY_USERS", HKEY_USERS}};
        for (const auto& r : kRoots)
            if (SameNoCase(name, r.shortName) || SameNoCase(name, r.longName)) return r.key;
        throw ScriptError{DISP_E_EXCEPTION};
    }

    // Clamped to the End token, so looking one or two tokens ahead near the end of the script
    // stays inside the list.
    const Token& Peek(size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
    const Token& Take(Token::Kind kind)
    {
        if (Peek().kind != kind) throw ScriptError{DISP_E_EXCEPTION};
        return tokens_[pos_++];
    }
    bool IsName(size_t ahead) const { return Peek(ahead).kind == Token::Word || Peek(ahead).kind == Token::Quoted; }
    Text Name()
    {
        // Refuses an empty name too, whether from '' or from a replacement that expands to
        // nothing.
        if (!IsName(0) || Peek().text.empty()) throw ScriptError{DISP_E_EXCEPTION};
        return tokens_[pos_++].text;
    }

    /// Keys and values up to the closing brace; values only inside a key.
    void Items(std::vector<KeySpec>& keys, std::vector<ValueSpec>* values)
    {
        // If the script ends before the brace, Key asks for a name, meets End and throws, so the
        // loop cannot run forever.
        while (Peek().kind != Token::Close) {
            // All three tokens must fit, so a key may itself be called val: "val { }" is read as a
            // key, "val Size = d '5'" as a value.
            if (Peek().kind == Token::Word && SameNoCase(Peek().text, u"val") && IsName(1) &&
                Peek(2).kind == Token::Equals) {
                if (!values) throw ScriptError{DISP_E_EXCEPTION};
                ++pos_;
                ValueSpec v;
                v.name = Name();
                Data(v);
                values->push_back(std::move(v));
            } else {
                keys.push_back(Key());
            }
        }
        Take(Token::Close);
    }

    KeySpec Key()
    {
        KeySpec key;
        // A flag word counts only when a name follows it: "Delete Old" flags the key Old, but
        // "Delete { }" is a key called Delete. In quotes it is a name in either case.
        if (Peek().kind == Token::Word && IsName(1)) {
            static const std::pair<const char16_t*, KeyFlag> kFlags[] = {
                {u"NoRemove", KeyFlag::NoRemove}, {u"ForceRemove", KeyFlag::ForceRemove}, {u"Delete", KeyFlag::Delete}};
            for (const auto& [word, flag] : kFlags) {
                if (SameNoCase(Peek().text, word)) {
                    key.flag = flag;
                    ++pos_;
                    break;
                }
            }
        }
        key.name = Name();
        if (Peek().kind == Token::Equals) {
            key.hasDefault = true;
            Data(key.defaultValue);
        }
        if (Peek().kind == Token::Open) {
            ++pos_;
            Items(key.subkeys, &key.values);
        }
        return key;
    }

    /// `= s 'text'`, `= d 'number'` (decimal or 0x hexadecimal) or `= b 'hex bytes'`.
    void Data(ValueSpec& v)
    {
        Take(Token::Equals);
        Text type = Take(Token::Word).text;
        Text text = Take(Token::Quoted).text;
        if (SameNoCase(type, u"s")) {
            v.type = REG_SZ;
            // Counts the terminating zero, which c_str() supplies: "ab" takes (2 + 1) * 2 = 6
            // bytes.
            v.data.resize((text.size() + 1) * sizeof(OLECHAR));
            std::memcpy(v.data.data(), text.c_str(), v.data.size());
        } else if (SameNoCase(type, u"d")) {
            DWORD d = Number(text);
            v.type = REG_DWORD;
            v.data.resize(sizeof d);
            std::memcpy(v.data.data(), &d, sizeof d);
        } else if (SameNoCase(type, u"b")) {
            v.type = REG_BINARY;
            v.data = Bytes(text);
        } else {
            throw ScriptError{DISP_E_EXCEPTION};
        }
    }

    static int Digit(OLECHAR c, int base)
    {
        // 99 is above both bases, so other characters give -1, as do the letters a to f in base
        // 10.
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                   : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                                            : 99;
        return d < base ? d : -1;
    }

    static DWORD Number(std::u16string_view text)
    {
        int base = 10;
        // '0x1F' becomes 1 * 16 + 15 = 31. A bare '0x' is too short for this branch and fails
        // below as decimal, at the x.
        if (text.size() > 2 && text[0] == u'0' && Fold(text[1]) == u'x') {
            base = 16;
            text.remove_prefix(2);
        }
        if (text.empty()) throw ScriptError{DISP_E_EXCEPTION};
        uint64_t value = 0;
        for (OLECHAR c : text) {
            int d = Digit(c, base);
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            // Checked after each digit, so value is at most 0xFFFFFFFF before the next step and
            // the 64-bit arithmetic cannot overflow. A d of -1 spoils value, but throws here
            // before it is used.
            if (d < 0 || value > 0xFFFFFFFFu) throw ScriptError{DISP_E_EXCEPTION};
        }
        return static_cast<DWORD>(value);
    }

    static std::vector<BYTE> Bytes(std::u16string_view text)
    {
        // Two digits make a byte: '0aFF' gives 0x0A and 0xFF, and an empty text gives no bytes.
        if (text.size() % 2) throw ScriptError{DISP_E_EXCEPTION};
        std::vector<BYTE> out;
        for (size_t i = 0; i < text.size(); i += 2) {
            int hi = Digit(text[i], 16), lo = Digit(text[i + 1], 16);
            if (hi < 0 || lo < 0) throw ScriptError{DISP_E_EXCEPTION};
            out.push_back(static_cast<BYTE>(hi << 4 | lo));
        }
        return out;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

HRESULT Parse(LPCOLESTR script, const Replacements& map, std::vector<RootSpec>& roots)
{
    if (!script) return E_INVALIDARG;
    try {
        // Assigned only once the whole script has parsed, so roots is not half filled on an error.
        roots = Parser(Tokenize(script, map)).Script();
        return S_OK;
    } catch (const ScriptError& e) {
        return e.hr;
    }
}

// ---- Running the script against the registry ----

HRESULT FromWin32(LONG rc) { return HRESULT_FROM_WIN32(static_cast<DWORD>(rc)); }

/// A missing key or value is what unregistration wants anyway.
HRESULT IgnoringMissing(LONG rc) { return rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND) ? S_OK : FromWin32(rc); }

HRESULT SetValue(HKEY key, const Text& name, const ValueSpec& v)
{
    // A null name addresses the key's default value, which RegisterKey asks for with an empty
    // name.
    return FromWin32(RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, v.type, v.data.data(),
                                    static_cast<DWORD>(v.data.size())));
}

HRESULT RegisterKey(HKEY parent, const KeySpec& entry)
{
    // The entry ends here: its own values and subkeys are not looked at.
    if (entry.flag == KeyFlag::Delete) return IgnoringMissing(RegDeleteTreeW(parent, entry.name.c_str()));
    if (entry.flag == KeyFlag::ForceRemove) {
        // The old tree goes first, so the key is rebuilt with just what the script lists.
        if (HRESULT hr = IgnoringMissing(RegDeleteTreeW(parent, entry.name.c_str())); FAILED(hr)) return hr;
    }
    RegKeyHolder key;
    // Opens the key if it exists already, so registering again writes over the same values.
    HRESULT hr = FromWin32(
        RegCreateKeyExW(parent, entry.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (SUCCEEDED(hr) && entry.hasDefault) hr = SetValue(key.Get(), {}, entry.defaultValue);
    for (size_t i = 0; SUCCEEDED(hr) && i < entry.values.size(); ++i)
        hr = SetValue(key.Get(), entry.values[i].name, entry.values[i]);
    // The key stays open during the recursion, because its children are created relative to this
    // handle.
    for (size_t i = 0; SUCCEEDED(hr) && i < entry.subkeys.size(); ++i)
        hr = RegisterKey(key.Get(), entry.subkeys[i]);
    return hr;
}

bool HasSubkeys(HKEY key)
{
    OLECHAR name[256];
    DWORD len = 256;
    LONG rc = RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr);
    // Only the existence of a first subkey matters, so a name too long for the buffer also counts
    // as one.
    return rc == static_cast<LONG>(ERROR_SUCCESS) || rc == static_cast<LONG>(ERROR_MORE_DATA);
}

/// NoRemove keys stay (their listed children are processed); ForceRemove keys go with all they
/// hold; other keys go when no subkey is left after their children were processed, and the
/// values listed under a key that stays are deleted.
HRESULT UnregisterKey(HKEY parent, const KeySpec& entry)
{
    if (entry.flag == KeyFlag::ForceRemove) return IgnoringMissing(RegDeleteTreeW(parent, entry.name.c_str()));
    RegKeyHolder key;
    LONG rc = RegOpenKeyExW(parent, entry.name.c_str(), 0, KEY_ALL_ACCESS, &key);
    // If the key is gone, so is all that was under it, and the entry counts as done.
    if (rc != static_cast<LONG>(ERROR_SUCCESS)) return IgnoringMissing(rc);
    HRESULT hr = S_OK;
    // Children go first, because the key itself is deleted only once no subkey is left.
    for (size_t i = 0; SUCCEEDED(hr) && i < entry.subkeys.size(); ++i)
        hr = UnregisterKey(key.Get(), entry.subkeys[i]);
    if (FAILED(hr)) return hr;
    // Subkeys that the script does not list keep the key in place, so what others stored below it
    // survives.
    if (entry.flag != KeyFlag::NoRemove && !HasSubkeys(key.Get())) {
        // Closed first, so that this function holds no handle to the key it deletes.
        key.Close();
        return IgnoringMissing(RegDeleteKeyW(parent, entry.name.c_str()));
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < entry.values.size(); ++i)
        hr = IgnoringMissing(RegDeleteValueW(key.Get(), entry.values[i].name.c_str()));
    return hr;
}

/// Runs the script's steps with the registry's saves held: one write for the whole run (none
/// when a registration finds itself already in place), whose failure fails the run.
template <class Step>
HRESULT Run(LPCOLESTR script, const Replacements& map, Step step)
{
    std::vector<RootSpec> roots;
    HRESULT hr = Parse(script, map, roots);
    RegistrySaveHold hold;
    for (size_t r = 0; SUCCEEDED(hr) && r < roots.size(); ++r)
        for (size_t k = 0; SUCCEEDED(hr) && k < roots[r].keys.size(); ++k)
            hr = step(roots[r].root, roots[r].keys[k]);
    // Released by hand to get the save's result, and also after a failed step, whose error then
    // takes precedence over that of the save.
    const HRESULT saved = FromWin32(hold.Release());
    return FAILED(hr) ? hr : saved;
}

} // namespace

HRESULT CRegObject::AddReplacement(LPCOLESTR key, LPCOLESTR item)
{
    // An empty name could never be used, since %% already stands for a percent sign.
    if (!key || !item || !*key) return E_INVALIDARG;
    for (auto& [name, value] : replacements_) {
        // Compared as in Expand, without regard to ASCII case, so adding "app" after "APP"
        // replaces the value instead of leaving an entry that is never found.
        if (SameNoCase(name, key)) {
            value = item;
            return S_OK;
        }
    }
    replacements_.emplace_back(key, item);
    return S_OK;
}

HRESULT CRegObject::ClearReplacements()
{
    replacements_.clear();
    return S_OK;
}

HRESULT CRegObject::StringRegister(LPCOLESTR script) { return Run(script, replacements_, RegisterKey); }

// Meant for the script given to StringRegister, with the same replacements: where these form key
// names, other values would address other keys.
HRESULT CRegObject::StringUnregister(LPCOLESTR script) { return Run(script, replacements_, UnregisterKey); }
