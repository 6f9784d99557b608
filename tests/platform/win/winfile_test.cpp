/*
 * Exercises the Win32-style search calls against a real folder that the fixture builds before each
 * test and removes after it. List runs a search from opening to closing and keeps the records, and
 * Names reduces them to the names, so that a test compares whole lists or looks records up by
 * name. Tests about errors and handles call the search functions directly. They read GetLastError
 * straight after the call that failed, because a later call may replace it.
 */
#include "win/winfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include "scratchpath.h"
#include "win/winmessage.h"
#include "win/winutf.h"

namespace {

namespace fs = std::filesystem;

/// A temporary folder holding a few files, a folder, and hidden entries of both kinds.
class WinFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder left at this path by a run that never reached TearDown would make
        // create_directory return false and fail the assertion, so it is removed first.
        root_ = ScratchPath("winfile");
        fs::remove_all(root_);
        ASSERT_TRUE(fs::create_directory(root_));
        // The sizes and the mixed case matter to the tests: "12345" gives the 5 bytes checked
        // later, and plain byte order would put "Sub" before "beta.TXT", unlike the order the
        // tests expect.
        Write("Alpha.txt", "12345");
        Write("beta.TXT", "");
        Write("gamma.xml", "x");
        Write("noext", "ab");
        Write(".hidden", "h");
        fs::create_directory(root_ / "Sub");
        fs::create_directory(root_ / ".hiddenfolder");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The stream is a temporary that closes at the end of the statement, so the content is on file
    // before a search starts. Folders within the name must already exist, as ofstream creates
    // none.
    void Write(const std::string& name, const std::string& content) { std::ofstream(root_ / name) << content; }

    /// The pattern below the temporary folder, with the platform's backslash.
    std::u16string Pattern(const std::string& tail) const { return ToUtf16(root_.string() + "\\" + tail); }

    /// Every record of a search by name, in the order reported; empty when it cannot open.
    std::vector<std::pair<std::string, WIN32_FIND_DATAW>> List(const std::string& tail) const
    {
        std::vector<std::pair<std::string, WIN32_FIND_DATAW>> found;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(Pattern(tail).c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return found;
        // FindFirstFileW has already filled in the first record, so the body runs before
        // FindNextFileW is asked; a plain while loop would lose that record. Each record is copied
        // out before data is overwritten.
        do found.emplace_back(ToUtf8(data.cFileName), data);
        while (FindNextFileW(h, &data));
        // The loop stops on any failure, and this tells the normal end from an error. It has to
        // come before FindClose, which could change the last error.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return found;
    }

    std::vector<std::string> Names(const std::string& tail) const
    {
        std::vector<std::string> names;
        for (const auto& [name, data] : List(tail)) names.push_back(name);
        return names;
    }

    fs::path root_;
};

using NameList = std::vector<std::string>;

TEST_F(WinFile, WildcardsMatchTheLastPartIgnoringCase)
{
    // A final ".*" also accepts a name without a dot, so "*.*" lists "noext" and "noext.*" finds
    // it. A '?' takes one character: "?eta.*" matches "beta.TXT" with 'b'. Names are expected in
    // an order that ignores case, with the two dot entries first.
    const std::pair<std::string, NameList> rows[] = {
        {"*", {".", "..", ".hidden", ".hiddenfolder", "Alpha.txt", "beta.TXT", "gamma.xml", "noext", "Sub"}},
        {"*.txt", {"Alpha.txt", "beta.TXT"}},
        {"?eta.*", {"beta.TXT"}},
        {"*.*", {".", "..", ".hidden", ".hiddenfolder", "Alpha.txt", "beta.TXT", "gamma.xml", "noext", "Sub"}},
        {"noext.*", {"noext"}},
        {"ALPHA.TXT", {"Alpha.txt"}},
        {"g*m*.x?l", {"gamma.xml"}},
        {"sub", {"Sub"}},
    };
    // Comparing whole lists checks the order and catches duplicates as well as missing names.
    for (const auto& [pattern, names] : rows) EXPECT_EQ(Names(pattern), names) << pattern;
}

TEST_F(WinFile, RecordsCarryAttributesSizeAndTime)
{
    std::map<std::string, WIN32_FIND_DATAW> records;
    // A name that the search missed would be created by operator[] with zero attributes, so the
    // attribute checks below would fail on it.
    for (const auto& [name, data] : List("*")) records[name] = data;
    // FILE_ATTRIBUTE_NORMAL is expected only when no other attribute applies; ".hidden" below has
    // the hidden bit alone.
    EXPECT_EQ(records["Alpha.txt"].dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(records["Alpha.txt"].nFileSizeLow, 5u);
    EXPECT_EQ(records["Alpha.txt"].nFileSizeHigh, 0u);
    EXPECT_EQ(records["Sub"].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    // The leading dot that hides ".hidden" must not mark the folder's own "." entry as hidden.
    EXPECT_EQ(records["."].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(records[".hidden"].dwFileAttributes, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(records[".hiddenfolder"].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

    // 100 ns units since 1601: the file's modification time, seen through stat.
    struct stat st;
    ASSERT_EQ(stat((root_ / "Alpha.txt").c_str(), &st), 0);
    const FILETIME& t = records["Alpha.txt"].ftLastWriteTime;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    uint64_t ticks = (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    // Adds the 11644473600 seconds between 1601 and stat's 1970 epoch, then counts ten million
    // ticks a second. For example, 1 s and 250 ns after 1970 gives 116444736010000002, the odd 50
    // ns being cut off.
    EXPECT_EQ(ticks, (uint64_t(st.st_mtim.tv_sec) + 11644473600u) * 10000000u + uint64_t(st.st_mtim.tv_nsec) / 100u);
}

TEST_F(WinFile, ReadOnlyFilesAreMarked)
{
    // This replaces the whole mode, so no write permission remains. TearDown can still delete the
    // file, because POSIX removal depends on the permissions of the folder.
    fs::permissions(root_ / "gamma.xml", fs::perms::owner_read);
    EXPECT_EQ(List("gamma.xml").at(0).second.dwFileAttributes, FILE_ATTRIBUTE_READONLY);
}

TEST_F(WinFile, SymbolicLinksAreReparsePointsBesideWhatTheyName)
{
    fs::create_directory_symlink(root_ / "Sub", root_ / "ToSub");
    fs::create_symlink(root_ / "Alpha.txt", root_ / "ToAlpha");
    // The target never exists, so following this link fails; the entry must still be listed, as a
    // link and not as a folder.
    fs::create_symlink(root_ / "nowhere", root_ / "Broken");
    std::map<std::string, WIN32_FIND_DATAW> records;
    for (const auto& [name, data] : List("*")) records[name] = data;
    EXPECT_EQ(records["ToSub"].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(records["ToAlpha"].dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    // The link's own size would be the length of its target path, so 5 shows that the size comes
    // from the target.
    EXPECT_EQ(records["ToAlpha"].nFileSizeLow, 5u) << "the size of the file it names";
    EXPECT_EQ(records["Broken"].dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(records["Sub"].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(records["."].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
}

// A backslash is the platform's separator and never part of its names: a name holding one is
// reported with U+F05C in its place, which names it again in a path, so that "x\y" is searched
// as itself and not as x/y, and "x\..\.." never leads out of the folder.
TEST_F(WinFile, ANameHoldingABackslashStaysOneComponent)
{
    fs::create_directories(root_ / "x" / "y");
    Write("x/y/inner.txt", "");
    fs::create_directory(root_ / "x\\y");
    Write("x\\y/own.txt", "");
    // Read as a path, this single name would go into x, back to the root folder and then on to its
    // parent.
    fs::create_directory(root_ / "x\\..\\..");
    const std::string mark = "\xEF\x81\x9C"; // U+F05C
    EXPECT_EQ(Names("x*"), (std::vector<std::string>{"x", "x" + mark + ".." + mark + "..", "x" + mark + "y"}));
    // Finding own.txt and not inner.txt shows that the marked name opened the folder "x\y" and not
    // the nested x/y.
    EXPECT_EQ(Names("x" + mark + "y\\*.txt"), std::vector<std::string>{"own.txt"});
    EXPECT_EQ(Names("x" + mark + ".." + mark + "..\\*"), (std::vector<std::string>{".", ".."})) << "its own, empty";
}

TEST_F(WinFile, AFolderPathTooLongForTheSystemIsToldApart)
{
    WIN32_FIND_DATAW data;
    // 5000 characters exceed Linux's limits of 255 bytes for a name and 4096 for a path, so the
    // folder cannot even be looked up. That must not be reported as a missing path.
    EXPECT_EQ(FindFirstFileW(Pattern(std::string(5000, 'd') + "\\*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(WinFile, ForwardSlashesSeparateToo)
{
    WIN32_FIND_DATAW data;
    // Both separators are mixed here: "Sub/.." leads back to the root folder, and what follows the
    // last separator is the name searched for.
    HANDLE h = FindFirstFileW(ToUtf16(root_.string() + "/Sub/..\\gamma.xml").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ToUtf8(data.cFileName), "gamma.xml");
    EXPECT_TRUE(FindClose(h));
}

TEST_F(WinFile, MissingEntriesAndFoldersFailWithTheirErrors)
{
    WIN32_FIND_DATAW data;
    // The folder exists but nothing matches, which is a missing file; the next two searches fail
    // on the folder part, once because it is absent and once because it is a file.
    EXPECT_EQ(FindFirstFileW(Pattern("*.none").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(Pattern("missing\\*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(Pattern("Alpha.txt\\*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // The pattern ends in a backslash, so the last part is empty and matches nothing, not even the
    // dots.
    EXPECT_EQ(FindFirstFileW(Pattern("").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(nullptr, &data), INVALID_HANDLE_VALUE);
}

TEST_F(WinFile, AnEmptyFolderStillListsItsDots)
{
    EXPECT_EQ(Names("Sub\\*"), (NameList{".", ".."}));
}

TEST_F(WinFile, ClosedOrForeignHandlesAreRefused)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(Pattern("*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FindClose(h));
    // h keeps its old value after FindClose, so these calls must recognise a search that has
    // ended, both when reading on and when closing twice.
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    // The address of a local variable is a plausible non-null pointer that no search handed out.
    int local = 0;
    EXPECT_FALSE(FindNextFileW(&local, &data));
}

TEST_F(WinFile, EntriesRemovedDuringASearchAreSkipped)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(Pattern("*.txt").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ToUtf8(data.cFileName), "Alpha.txt");
    // beta.TXT would be the next match after Alpha.txt. Once it is gone the search must end
    // normally instead of returning a record for it or failing with another error.
    fs::remove(root_ / "beta.TXT");
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
}

}  // namespace
