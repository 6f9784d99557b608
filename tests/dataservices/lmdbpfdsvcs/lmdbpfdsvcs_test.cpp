// The module's registration: the keys DllRegisterServer writes into the registry and what
// DllUnregisterServer leaves.
#include "main.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "com/guid.h"
#include "win/winreg.h"
#include "win/winutf.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

namespace {

// Gives the GUID in the braced form used as a key name, so that the tests can build the paths and
// values they expect.
std::u16string GuidText(REFGUID guid)
{
    // The braced form takes 38 characters (32 digits, 4 hyphens, 2 braces), and the terminating
    // null makes 39.
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

/// Every key below the open key as "path", and every value as "path|name=text" ("@" for the
/// default value), keys and values in name order.
void Dump(HKEY key, const std::u16string& path, std::vector<std::u16string>& lines)
{
    // Values are read by rising index until the call returns anything but success, so a failure
    // ends the list just as running out of values does.
    for (DWORD i = 0;; ++i) {
        OLECHAR name[256];
        // The call overwrites both lengths with what it stored, so they are set afresh on each
        // pass.
        DWORD nameLength = 256;
        OLECHAR data[1024] = {};
        // One character of the zeroed buffer is held back, so the text still ends in a null if the
        // stored data lacks one.
        DWORD dataSize = sizeof data - sizeof(OLECHAR);
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
            ERROR_SUCCESS)
            break;
        // Data that is not a plain string is shown by its type number, so a REG_DWORD reads "<type
        // 4>".
        std::u16string value = type == REG_SZ ? std::u16string(data) : u"<type " + ToUtf16(std::to_string(type)) + u">";
        lines.push_back(path + u"|" + (nameLength ? std::u16string(name) : u"@") + u"=" + value);
    }
    for (DWORD i = 0;; ++i) {
        OLECHAR name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        RegKeyHolder subkey;
        // A subkey that cannot be opened is left out altogether, without even its path line.
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &subkey) != ERROR_SUCCESS) continue;
        const std::u16string subpath = path + u"\\" + name;
        // The key's own line goes in before the recursion adds its values and then its subkeys;
        // the expected lists follow this order.
        lines.push_back(subpath);
        Dump(subkey.Get(), subpath, lines);
    }
}

/// HKEY_CLASSES_ROOT, its module path value replaced by "<module>" once it was checked to name
/// this very program (the module's code is linked into it).
std::vector<std::u16string> ClassesRoot()
{
    std::vector<std::u16string> lines;
    Dump(HKEY_CLASSES_ROOT, u"HKCR", lines);
    // The "|@=" limits the match to the default value, so the ThreadingModel line of the same key
    // is left alone.
    const std::u16string serverValue = u"\\InprocServer32|@=";
    for (auto& line : lines) {
        size_t at = line.find(serverValue);
        // The neighbouring test class is passed over because its "other.so" does not name this
        // program.
        if (at == std::u16string::npos || line.find(u"{0D0C0B0A") != std::u16string::npos) continue;
        std::filesystem::path module(ToUtf8(line.substr(at + serverValue.size())));
        std::error_code ec;
        // This compares the files themselves rather than the spelling of their paths. With the
        // error code, a path that does not exist fails the expectation instead of throwing.
        EXPECT_TRUE(std::filesystem::equivalent(module, "/proc/self/exe", ec)) << module;
        line = line.substr(0, at + serverValue.size()) + u"<module>";
    }
    return lines;
}

// Creates the key under HKEY_CLASSES_ROOT with any missing parents; a null value leaves it without
// a default value.
void CreateKey(const std::u16string& path, const OLECHAR* value)
{
    RegKeyHolder key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (value) {
        const std::u16string text(value);
        // The size is in bytes and counts the terminating null: "other.so" gives (8 + 1) * 2 = 18.
        RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(OLECHAR)));
    }
}

/// Each test starts and ends with an empty registry held in memory only.
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RegistryUseFile(nullptr), ERROR_SUCCESS); }
    void TearDown() override { RegistryUseFile(nullptr); }
};

// Another class registered beside it, which neither registration nor unregistration touches.
const char16_t kOtherClass[] = u"HKCR\\CLSID\\{0D0C0B0A-0000-4000-8000-000000000001}";

TEST_F(RegistrationTest, RegisteringWritesBothProgIdsAndTheClassKey)
{
    const std::u16string clsid = GuidText(CLSID_Main), libid = GuidText(LIBID_LMDBPFDSvcs);
    // Dropping the first 5 characters removes "HKCR\", which belongs to the dump's lines and not
    // to the path CreateKey takes.
    CreateKey(std::u16string(kOtherClass).substr(5) + u"\\InprocServer32", u"other.so");
    // A key left under the class by an older registration goes: the class key is rewritten whole.
    CreateKey(u"CLSID\\" + clsid + u"\\Stale", nullptr);
    ASSERT_EQ(DllRegisterServer(), S_OK);

    const std::u16string cls = u"HKCR\\CLSID\\" + clsid;
    const std::vector<std::u16string> expected = {
        u"HKCR\\CLSID",
        std::u16string(kOtherClass),
        std::u16string(kOtherClass) + u"\\InprocServer32",
        std::u16string(kOtherClass) + u"\\InprocServer32|@=other.so",
        cls,
        cls + u"|@=LMDBPFDSvcs Main Class",
        cls + u"\\InprocServer32",
        cls + u"\\InprocServer32|@=<module>",
        cls + u"\\InprocServer32|ThreadingModel=Apartment",
        cls + u"\\ProgID",
        cls + u"\\ProgID|@=LMDBPFDSvcs.Main.380",
        cls + u"\\Programmable",
        cls + u"\\TypeLib",
        cls + u"\\TypeLib|@=" + libid,
        cls + u"\\VersionIndependentProgID",
        cls + u"\\VersionIndependentProgID|@=LMDBPFDSvcs.Main",
        u"HKCR\\LMDBPFDSvcs.Main",
        u"HKCR\\LMDBPFDSvcs.Main|@=LMDBPFDServices Main Class",
        u"HKCR\\LMDBPFDSvcs.Main\\CLSID",
        u"HKCR\\LMDBPFDSvcs.Main\\CLSID|@=" + clsid,
        u"HKCR\\LMDBPFDSvcs.Main\\CurVer",
        u"HKCR\\LMDBPFDSvcs.Main\\CurVer|@=LMDBPFDSvcs.Main.380",
        u"HKCR\\LMDBPFDSvcs.Main.380",
        u"HKCR\\LMDBPFDSvcs.Main.380|@=LMDBPFDServices Main Class",
        u"HKCR\\LMDBPFDSvcs.Main.380\\CLSID",
        u"HKCR\\LMDBPFDSvcs.Main.380\\CLSID|@=" + clsid,
    };
    // The whole tree is compared, so an extra key fails the test as surely as a missing one;
    // "Stale" must be gone because the list lacks it.
    EXPECT_EQ(ClassesRoot(), expected);

    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(ClassesRoot(), expected) << "registering again changes nothing";
}

TEST_F(RegistrationTest, UnregisteringRemovesAllItWroteAndKeepsTheClassesKey)
{
    CreateKey(std::u16string(kOtherClass).substr(5) + u"\\InprocServer32", u"other.so");
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    const std::vector<std::u16string> expected = {
        u"HKCR\\CLSID",
        std::u16string(kOtherClass),
        std::u16string(kOtherClass) + u"\\InprocServer32",
        std::u16string(kOtherClass) + u"\\InprocServer32|@=other.so",
    };
    EXPECT_EQ(ClassesRoot(), expected);

    // Starts again from an empty registry, without the other class, so that CLSID is left with
    // nothing beneath it.
    RegistryUseFile(nullptr);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(ClassesRoot(), std::vector<std::u16string>{u"HKCR\\CLSID"}) << "CLSID is never removed";
}

} // namespace
