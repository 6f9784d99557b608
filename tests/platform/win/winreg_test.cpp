/*
 * Exercises a registry that answers the Win32 Reg* calls, first in memory and then backed by a
 * text file. The registry is state of the whole process, so the fixture switches it to no file
 * around each test, and a test that needs a file takes a scratch path and hands it to
 * RegistryUseFile. Saving is checked by writing keys, switching to no file, naming the file again
 * and reading the values back. Further tests cover held saves, files that cannot be read or
 * written, and a child program that finds the file through LMQ_REGISTRY.
 */
#include "win/winreg.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratchpath.h"

// POSIX leaves it to the program to declare this; the last test copies it for its child.
extern char** environ;

namespace {

using Text = std::u16string;

// Stores text as REG_SZ with its terminator counted in the size: u"/opt/tool" is 9 units, so (9 +
// 1) * 2 = 20 bytes are written. The status is returned unchecked, since some tests expect it to
// be an error.
LONG SetText(HKEY key, const char16_t* name, const Text& text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// Passes the value's own 4 bytes in the machine's byte order, which is also how the tests read a
// REG_DWORD back.
LONG SetDword(HKEY key, const char16_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Reads through RegReadString, where a null or empty name means the default value. A failure is
// recorded without ending the test, and the text is returned as it then stands.
Text ReadText(HKEY key, const char16_t* subKey, const char16_t* name)
{
    Text text;
    EXPECT_EQ(RegReadString(key, subKey, name, text), static_cast<LONG>(ERROR_SUCCESS));
    return text;
}

// Binary mode gives the exact bytes, which the comparison with the garbage file relies on. A file
// that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Brackets each test with RegistryUseFile(nullptr), because the registry outlives the test objects
// and is shared by the tests in this process.
class WinReg : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a registry in
    // an unknown state.
    void SetUp() override { ASSERT_EQ(RegistryUseFile(nullptr), static_cast<LONG>(ERROR_SUCCESS)); }
    void TearDown() override
    {
        // The registry lets go of the file before the file is removed, so a later change has no
        // reason to write it again.
        RegistryUseFile(nullptr);
        if (!file_.empty()) std::remove(file_.c_str());
    }
    /// A registry file path of this test's own, absent at first.
    const std::string& File()
    {
        // Only the first call picks a path and clears what an earlier run left there. Later calls
        // return the same path and leave the file alone, so they may follow a save.
        if (file_.empty()) {
            file_ = ScratchPath("winreg", ".reg").string();
            std::remove(file_.c_str());
        }
        return file_;
    }

    std::string file_;
};

TEST_F(WinReg, CreateOpenAndQueryIgnoreCase)
{
    RegKeyHolder key;
    DWORD disposition = 0;
    // One call makes all three levels of the path; the disposition tells whether the last one is
    // new.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Maker\\Tool", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // A null name writes the key's default value; the read further down asks for the same value
    // with an empty name.
    ASSERT_EQ(SetText(key.Get(), nullptr, u"default"), 0);
    ASSERT_EQ(SetText(key.Get(), u"Path", u"/opt/tool"), 0);
    ASSERT_EQ(SetDword(key.Get(), u"Count", 42), 0);

    RegKeyHolder again;
    // The same path in other letter case must reach the existing key, so values written through
    // one handle are seen through the other.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\maker\\TOOL", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &again, &disposition),
              0);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(ReadText(again.Get(), nullptr, u"path"), u"/opt/tool");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, u"software\\MAKER\\tool", u""), u"default");

    DWORD type = 0, size = 0;
    // With no data buffer the call is a size query: it succeeds and reports type and size instead
    // of ERROR_MORE_DATA.
    ASSERT_EQ(RegQueryValueExW(again.Get(), u"COUNT", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    DWORD count = 0;
    // size still holds 4 from the query above and now serves as the capacity of count.
    ASSERT_EQ(RegQueryValueExW(again.Get(), u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size), 0);
    EXPECT_EQ(count, 42u);

    // A buffer too small is told the size it needs and left alone.
    char16_t small[4] = {u'x', 0, 0, 0};
    // 8 bytes are offered where 20 are needed: 9 units of text and the terminator, 2 bytes each.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Path", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 10u * sizeof(char16_t));
    EXPECT_EQ(small[0], u'x');
}

TEST_F(WinReg, MissingKeysAndValuesAreNotFound)
{
    RegKeyHolder key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"NoSuch\\Key", 0, KEY_READ, &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // A failed open leaves the holder empty, so there is no stale handle to use or close.
    EXPECT_EQ(key.Get(), nullptr);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Here", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Absent", nullptr, nullptr, nullptr, &size),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteValueW(key.Get(), u"Absent"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // Here the parent exists and only the last part of the path is missing, which gives the same
    // error as a wholly absent path.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Here\\Absent"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    Text text;
    EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, u"Absent", nullptr, text), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The roots are apart: a key made under one is not under another.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Here", 0, KEY_READ, &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(WinReg, DeleteKeyNeedsNoSubkeysAndTreeTakesAll)
{
    RegKeyHolder leaf;
    // Makes A, A\B and A\B\C, and leaf refers to the deepest of them.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &leaf, nullptr), 0);
    ASSERT_EQ(SetText(leaf.Get(), u"v", u"1"), 0);

    // B still has the subkey C, so the plain delete refuses it; once C is gone the same call
    // succeeds.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"A\\B"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"a\\b\\c"), 0);
    // A handle to a key deleted meanwhile fails without reaching the detached key.
    EXPECT_EQ(SetText(leaf.Get(), u"v", u"2"), static_cast<LONG>(ERROR_BADKEY));
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"A\\B"), 0);

    RegKeyHolder top;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"T\\X\\Y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &top, nullptr), 0);
    // Takes T, X and Y together, even though top still holds Y open.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"T"), 0);
    RegKeyHolder gone;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"T", 0, KEY_READ, &gone), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"T"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));

    // With no subkey named, the tree empties the key and keeps it.
    RegKeyHolder keep;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"K\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &keep, nullptr), 0);
    // The holder moves from K\Sub to K itself, so the value and the tree deletion below apply to
    // K.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"K", 0, KEY_ALL_ACCESS, &keep), 0);
    ASSERT_EQ(SetText(keep.Get(), u"v", u"1"), 0);
    ASSERT_EQ(RegDeleteTreeW(keep.Get(), nullptr), 0);
    DWORD size = 0;
    // The value must be gone as well as the subkey: emptying a key covers both.
    EXPECT_EQ(RegQueryValueExW(keep.Get(), u"v", nullptr, nullptr, nullptr, &size), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"K\\Sub", 0, KEY_READ, &top), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"K", 0, KEY_READ, &top), 0);
}

// The order ignores case while the names keep theirs. By plain code units GAMMA would come before
// beta, as 'G' is 0x47 and 'b' is 0x62.
TEST_F(WinReg, EnumeratesInNameOrderKeepingCase)
{
    RegKeyHolder root;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"E", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr), 0);
    for (const char16_t* name : {u"beta", u"Alpha", u"GAMMA"}) {
        RegKeyHolder sub;
        ASSERT_EQ(RegCreateKeyExW(root.Get(), name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), 0);
        // The root gets a value named like each subkey, so one expected list serves both
        // enumerations.
        ASSERT_EQ(SetText(root.Get(), name, u"x"), 0);
    }
    std::vector<Text> keys, values;
    char16_t name[16];
    DWORD len = 16;
    // len goes in as the room in the buffer and comes back as the name's length without
    // terminator. It must be set to 16 again each round, or a short name would leave too little
    // room for a longer one.
    for (DWORD i = 0; RegEnumKeyExW(root.Get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) == 0; ++i, len = 16)
        keys.emplace_back(name, len);
    for (DWORD i = 0; RegEnumValueW(root.Get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) == 0; ++i, len = 16)
        values.emplace_back(name, len);
    EXPECT_EQ(keys, (std::vector<Text>{u"Alpha", u"beta", u"GAMMA"}));
    EXPECT_EQ(values, keys);
    len = 16;
    // Three subkeys have the indexes 0 to 2, so 3 is the first past the end.
    EXPECT_EQ(RegEnumKeyExW(root.Get(), 3, name, &len, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_NO_MORE_ITEMS));
    len = 5; // "Alpha" needs 6 units with its terminator
    EXPECT_EQ(RegEnumKeyExW(root.Get(), 0, name, &len, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_MORE_DATA));
}

// Each call must look its handle up before using it; a value that is not an open key or a root
// gives ERROR_INVALID_HANDLE rather than a crash.
TEST_F(WinReg, BadHandlesAndArgumentsFailCleanly)
{
    HKEY closed = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"H", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &closed, nullptr), 0);
    ASSERT_EQ(RegCloseKey(closed), 0);
    // A handle already closed, null, an arbitrary number, and a number from the Win32 range of
    // predefined keys that is no root here. The opens in the loop are expected to fail, so the
    // closed value should not be handed out again meanwhile.
    const HKEY bad[] = {closed, nullptr, reinterpret_cast<HKEY>(uintptr_t{0x1234}),
                        reinterpret_cast<HKEY>(uintptr_t{0x80000004u})};
    for (HKEY h : bad) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        HKEY out = nullptr;
        DWORD size = 0;
        char16_t name[8];
        DWORD len = 8;
        EXPECT_EQ(RegCloseKey(h), static_cast<LONG>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegOpenKeyExW(h, u"x", 0, KEY_READ, &out), static_cast<LONG>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegCreateKeyExW(h, u"x", 0, nullptr, 0, 0, nullptr, &out, nullptr), static_cast<LONG>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(SetDword(h, u"x", 1), static_cast<LONG>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegQueryValueExW(h, u"x", nullptr, nullptr, nullptr, &size), static_cast<LONG>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegDeleteKeyW(h, u"x"), static_cast<LONG>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegDeleteTreeW(h, nullptr), static_cast<LONG>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegEnumKeyExW(h, 0, name, &len, nullptr, nullptr, nullptr, nullptr), static_cast<LONG>(ERROR_INVALID_HANDLE));
    }
    // Predefined roots need no closing and survive it.
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), 0);
    // Closing a handle does not delete its key, so H can still be opened.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"H", 0, KEY_READ, &closed), 0);
    EXPECT_EQ(RegCloseKey(closed), 0);

    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"H", 0, KEY_READ, nullptr), static_cast<LONG>(ERROR_INVALID_PARAMETER));
    // A REG_DWORD must be 4 bytes long, so 2 bytes are refused.
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"d", 0, REG_DWORD, reinterpret_cast<const BYTE*>(u"ab"), 2),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
    // A null data pointer is refused when the size claims 4 bytes.
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"d", 0, REG_SZ, nullptr, 4), static_cast<LONG>(ERROR_INVALID_PARAMETER));
    // An empty subkey would mean the root itself, which this call must not delete.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), static_cast<LONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(WinReg, FileRoundTripKeepsEveryValueExactly)
{
    ASSERT_EQ(RegistryUseFile(File().c_str()), 0); // a missing file is an empty registry
    // Covers what a line-based text file finds hard: quotes, backslashes, a line break, a
    // surrogate pair, and a lone surrogate that has no valid UTF-8 form. The space after \xD800
    // ends the hex escape; without it the 'e' of "end" would be read as another digit.
    const Text tricky = u"quote\" back\\slash\nnew line \u00e9\U0001F600 lone\xD800 end";
    const BYTE blob[] = {0, 1, 0xFE, 0xFF};
    const BYTE odd[] = {'a', 0, 'b'}; // REG_SZ data that is not whole text
    {
        RegKeyHolder key;
        // The closing bracket inside the name must not be taken for the end of the key's line in
        // the file.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{0000}\\In%Proc]\u00c5", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  0);
        ASSERT_EQ(SetText(key.Get(), nullptr, u"/lib/module.so"), 0);
        ASSERT_EQ(SetText(key.Get(), u"ThreadingModel", u"Apartment"), 0);
        ASSERT_EQ(SetText(key.Get(), u"Tricky \"name\"", tricky), 0);
        ASSERT_EQ(SetDword(key.Get(), u"Count", 0xFFFFFFFFu), 0);
        ASSERT_EQ(RegSetValueExW(key.Get(), u"Blob", 0, REG_BINARY, blob, sizeof blob), 0);
        ASSERT_EQ(RegSetValueExW(key.Get(), u"Odd", 0, REG_SZ, odd, sizeof odd), 0);
        RegKeyHolder empty;
        // A key without values has no value lines to imply it, so it needs a line of its own to
        // survive the reload.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Empty\\Programmable", 0, nullptr, 0, 0, nullptr, &empty, nullptr), 0);
    }
    std::string saved = ReadFile(File());
    EXPECT_NE(saved.find("\"ThreadingModel\"=s:\"Apartment\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("[HKEY_CURRENT_USER\\Empty\\Programmable]"), std::string::npos) << saved;

    // Going through no file first makes the next call load from disk, so the checks below test the
    // saved text and not the tree that wrote it.
    ASSERT_EQ(RegistryUseFile(nullptr), 0);
    ASSERT_EQ(RegistryUseFile(file_.c_str()), 0);
    const char16_t* path = u"clsid\\{0000}\\in%proc]\u00c5";
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, path, nullptr), u"/lib/module.so");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, path, u"Tricky \"name\""), tricky);
    RegKeyHolder key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key), 0);
    // Values are compared by type and raw bytes, because a text read could hide a lost type or the
    // odd third byte.
    struct Expected {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    } expected[] = {{u"Count", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
                    {u"Blob", REG_BINARY, {blob, blob + sizeof blob}},
                    {u"Odd", REG_SZ, {odd, odd + sizeof odd}}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.type);
        BYTE data[16];
        // size is both the capacity going in and the length coming out, so it starts at 16 for
        // each value.
        DWORD type = 0, size = sizeof data;
        ASSERT_EQ(RegQueryValueExW(key.Get(), e.name, nullptr, &type, data, &size), 0);
        EXPECT_EQ(type, e.type);
        EXPECT_EQ(std::vector<BYTE>(data, data + size), e.data);
    }
    RegKeyHolder empty;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Empty\\Programmable", 0, KEY_READ, &empty), 0);
}

// The inode number tells whether the file was replaced by a new one. Failure gives 0, which would
// match another failure, so the test first reads the file's content to show that it exists.
ino_t FileIdentity(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

/// Writes HKCR\Held\Inner with V = text.
void WriteHeld(const Text& text)
{
    // A failed ASSERT here ends only this helper, and the calling test goes on. Creating the key
    // and setting the value are separate changes, which a hold gathers into one save.
    RegKeyHolder key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Held\\Inner", 0, nullptr, 0, 0, nullptr, &key, nullptr), 0);
    ASSERT_EQ(SetText(key.Get(), u"V", text), 0);
}

// Saves held (a registration's steps) are written once as the last hold ends; a save that would
// write the bytes the file already holds writes nothing, however the tree got there.
TEST_F(WinReg, HeldChangesAreSavedOnceAndOnlyWhenTheFileWouldChange)
{
    ASSERT_EQ(RegistryUseFile(File().c_str()), 0);
    {
        RegistrySaveHold hold;
        WriteHeld(u"one");
        // Holds nest: releasing the inner one succeeds but writes nothing, as the outer one is
        // still on.
        RegistrySaveHold inner;
        EXPECT_EQ(inner.Release(), 0);
        EXPECT_FALSE(std::filesystem::exists(file_)) << "saved while a hold was still on";
        // The last release does the save and returns its result.
        EXPECT_EQ(hold.Release(), 0);
    }
    EXPECT_NE(ReadFile(file_).find("\"V\"=s:\"one\""), std::string::npos) << ReadFile(file_);

    // Deleted and written anew as a registration's ForceRemove does, by this process and by one
    // that loads the file: the same tree, and the file is not replaced.
    for (bool reloaded : {false, true}) {
        SCOPED_TRACE(reloaded ? "loaded from the file" : "as saved");
        if (reloaded) ASSERT_EQ(RegistryUseFile(file_.c_str()), 0);
        // Taken after any reload and before the changes, so it is the identity of the file that
        // must stay in place.
        const ino_t before = FileIdentity(file_);
        // Without the hold, the deletion would be saved by itself and the file replaced before the
        // key is written anew.
        RegistrySaveHold hold;
        ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Held"), 0);
        WriteHeld(u"one");
        EXPECT_EQ(hold.Release(), 0);
        EXPECT_EQ(FileIdentity(file_), before);
    }

    WriteHeld(u"two"); // no hold: saved at once
    EXPECT_NE(ReadFile(file_).find("\"V\"=s:\"two\""), std::string::npos) << ReadFile(file_);
}

TEST_F(WinReg, AHeldSaveThatCannotBeWrittenFailsItsRelease)
{
    const std::string unwritable = File() + ".absent/registry.reg"; // a folder that does not exist
    // Naming a file in an absent folder succeeds, since a missing file counts as empty; only
    // writing shows the trouble.
    ASSERT_EQ(RegistryUseFile(unwritable.c_str()), 0);
    RegistrySaveHold hold;
    // Both changes succeed in memory while the save is held, so the error can only surface at the
    // release.
    WriteHeld(u"lost");
    EXPECT_EQ(hold.Release(), static_cast<LONG>(ERROR_ACCESS_DENIED));
    RegKeyHolder key;
    // With the hold released, the creating call saves at once and returns the write error itself.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Unheld", 0, nullptr, 0, 0, nullptr, &key, nullptr),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
}

TEST_F(WinReg, UnreadableFileIsLeftAlone)
{
    // The first line is well formed and the second is not, so a loader that kept what it had read
    // so far would leave key A behind.
    const std::string garbage = "[HKEY_CLASSES_ROOT\\A]\nthis is not a value line\n";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // registry loads it.
    std::ofstream(File()) << garbage;
    EXPECT_EQ(RegistryUseFile(file_.c_str()), static_cast<LONG>(ERROR_BADKEY));
    RegKeyHolder key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"A", 0, KEY_READ, &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The registry stays usable in memory after the failed load, but this change must not
    // overwrite the file.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"B", 0, nullptr, 0, 0, nullptr, &key, nullptr), 0);
    EXPECT_EQ(ReadFile(file_), garbage);
}

// The environment names the file at the registry's first use: a separate program shows it.
TEST_F(WinReg, EnvironmentNamesTheFileAtFirstUse)
{
    ASSERT_EQ(RegistryUseFile(File().c_str()), 0);
    RegKeyHolder key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Probe", 0, nullptr, 0, 0, nullptr, &key, nullptr), 0);
    ASSERT_EQ(SetText(key.Get(), u"In", u"hello"), 0);
    key.Close();
    // The parent drops the file before the child writes it, so the two do not work on it at once.
    ASSERT_EQ(RegistryUseFile(nullptr), 0);

    std::string setting = "LMQ_REGISTRY=" + file_;
    std::vector<char*> env;
    // An inherited setting is left out, so the child sees just the one added below; 13 is the
    // length of "LMQ_REGISTRY=" with its equals sign.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LMQ_REGISTRY=", 13) != 0) env.push_back(*e);
    // The list holds bare pointers, so setting must stay alive and unchanged until the spawn; the
    // null after it ends the list.
    env.push_back(setting.data());
    env.push_back(nullptr);
    // A writable array, because argv takes char* and not const char*. The build must define the
    // macro as a string literal with the program's path.
    char probe[] = WINREG_PROBE;
    char* argv[] = {probe, nullptr};
    pid_t pid = 0;
    // Returns an error number directly rather than through errno, and uses the path as given
    // without searching PATH.
    ASSERT_EQ(posix_spawn(&pid, probe, nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status means something only after a normal exit, so a child killed by a signal
    // stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    // The probe's other codes tell the step that failed: 2 reading In, 3 opening the key, 4
    // writing Out.
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The child changed only the file, so it has to be loaded again before Out can be seen.
    ASSERT_EQ(RegistryUseFile(file_.c_str()), 0);
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, u"Probe", u"Out"), u"hello!");
}

} // namespace
