// "RadAzuStockpile::ListSymbols": the symbol library's tree as one text, names escaped so that
// the listing stays XML, links listed but not entered, hidden entries left out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "stockpile/listsymbols.h"
#include "stockpile/stockpilefixture.h"

namespace {

namespace fs = std::filesystem;

std::u16string Decimal(uint64_t value)
{
    std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

/// A file's entry: the low 32 bits of its size and the halves of its last-write time in 100 ns
/// units since 1601, read here with stat.
std::u16string FileItem(const fs::path& path, const std::u16string& escapedName)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    const uint64_t ticks = (uint64_t(st.st_mtim.tv_sec) + 11644473600u) * 10000000u + uint64_t(st.st_mtim.tv_nsec) / 100u;
    return u"<item dir='0' size='" + Decimal(uint64_t(st.st_size) & 0xFFFFFFFFu) + u"' timelow='" +
           Decimal(ticks & 0xFFFFFFFFu) + u"' timehigh='" + Decimal(ticks >> 32) + u"' name='" + escapedName +
           u"'></item>\r\n";
}

std::u16string FolderItem(const std::u16string& name, const std::u16string& entries)
{
    return u"<item dir='1' name='" + name + u"'>" + entries + u"</item>\r\n";
}

/// A chain of count folders named name, each in the last, below parent, with a file named file
/// in each: made through descriptors, since the chain's path is too long for the system's calls.
void MakeChain(const fs::path& parent, const std::string& name, int count, const std::string& file)
{
    int folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < count && folder >= 0; ++level) {
        EXPECT_EQ(mkdirat(folder, name.c_str(), 0755), 0) << level;
        const int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(folder);
        folder = next;
        const int made = openat(folder, file.c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_GE(made, 0) << level;
        if (made >= 0) close(made);
    }
    if (folder >= 0) close(folder);
}

/// Removes the entry name of the folder open as parent, with all it holds, by descriptors.
void RemoveChain(int parent, const char* name)
{
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (folder < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    if (DIR* entries = fdopendir(folder)) {
        while (dirent* entry = readdir(entries))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                RemoveChain(folder, entry->d_name);
        closedir(entries); // closes folder
    } else {
        close(folder);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

constexpr char16_t kEmptyListing[] = u"<Response><root>\r\n</root>\r\n</Response>";

class ListSymbolsTest : public StockpileTest {
protected:
    lmhost::CallResult ListSymbols(const std::u16string& symbolPath)
    {
        Reload({{u"SymbolPath", symbolPath}});
        return host->Call(u"RadAzuStockpile::ListSymbols", u"");
    }
    fs::path Make(const fs::path& path, const std::string& bytes = "")
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(ListSymbolsTest, TheTreeIsListedDepthFirstWithNamesEscapedAndLinksNotEntered)
{
    const fs::path root = scratch / "symbols";
    const fs::path ab = Make(root / "A&B.sym", "abc");
    const fs::path big = Make(root / "Big.sym"), bigger = Make(root / "Bigger.sym");
    fs::resize_file(big, uint64_t{1} << 32);          // sparse: 4 GiB shows as 0
    fs::resize_file(bigger, (uint64_t{1} << 32) + 5); // and 4 GiB and 5 bytes as 5
    const fs::path bobs = Make(root / "Bob's.sym");   // zero length
    fs::create_directories(root / "Empty");
    fs::create_directory_symlink(root, root / "loop"); // entered, it would never end
    const fs::path only = Make(root / "One" / "Only.sym", "x");
    const fs::path quoted = Make(root / "q\"<>.sym", "q");
    Make(root / ".hidden.sym", "h");
    Make(root / ".Hidden" / "Inside.sym", "h"); // a hidden folder goes with all it holds
    Make(root / "bad\x01.sym", "b");            // no XML attribute can carry it
    Make(root / "ctl\x02" / "Deep.sym", "d");

    const std::u16string expected =
        u"<Response><root>\r\n" + FileItem(ab, u"A&amp;B.sym") + FileItem(big, u"Big.sym") +
        FileItem(bigger, u"Bigger.sym") + FileItem(bobs, u"Bob&apos;s.sym") + FolderItem(u"Empty", u"") +
        FolderItem(u"loop", u"") + FolderItem(u"One", FileItem(only, u"Only.sym")) +
        FileItem(quoted, u"q&quot;&lt;&gt;.sym") + u"</root>\r\n</Response>";
    for (const char16_t* end : {u"", u"/", u"\\"}) { // with or without a separator at the end
        lmhost::CallResult r = ListSymbols(root.u16string() + end);
        EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        EXPECT_EQ(r.document, expected) << ToUtf8(end);
    }

    // The client reads it as XML and gets each name back as the file system spells it.
    ParsedXml listing(ListSymbols(root.u16string()).document);
    ASSERT_TRUE(listing.Loaded());
    std::vector<std::u16string> names;
    for (auto& item : listing.Select(u"//item"))
        names.push_back(ParsedXml::AttrOf(item, u"name"));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A&B.sym", u"Big.sym", u"Bigger.sym", u"Bob's.sym", u"Empty",
                                                  u"loop", u"One", u"Only.sym", u"q\"<>.sym"}));
}

TEST_F(ListSymbolsTest, ARootThatCannotBeSearchedListsNothing)
{
    const std::pair<const char*, std::u16string> roots[] = {
        {"empty", u""},
        {"missing", (scratch / "missing").u16string()},
        {"a file", WriteFile("file.sym", "x")},
    };
    for (const auto& [what, root] : roots) {
        lmhost::CallResult r = ListSymbols(root);
        EXPECT_EQ(r.hr, S_OK) << what;
        EXPECT_EQ(r.document, kEmptyListing) << what;
    }
    Reload({});
    EXPECT_EQ(host->Call(u"RadAzuStockpile::ListSymbols", u"").document, kEmptyListing) << "no setting";
}

TEST_F(ListSymbolsTest, AFolderSearchSaysWhetherItRanToItsEnd)
{
    const fs::path folder = Make(scratch / "lib" / "Valve.sym").parent_path();
    const std::pair<std::u16string, HRESULT> folders[] = {
        {folder.u16string(), S_OK},
        {u"", E_FAIL},
        {(scratch / "missing").u16string(), E_FAIL},
        {(folder / "Valve.sym").u16string(), E_FAIL},
    };
    for (const auto& [path, hr] : folders) {
        ComPtr<ilmXMLStringWriter> listing;
        ASSERT_EQ(CreateXMLStringWriter(IID_PPV_ARGS(&listing)), S_OK);
        EXPECT_EQ(ListSymbolFolder(path.c_str(), u"*", listing.Get()), hr) << ToUtf8(path);
        EXPECT_EQ(listing->GetLength() > 0, hr == S_OK) << ToUtf8(path);
    }
    ComPtr<ilmXMLStringWriter> listing;
    ASSERT_EQ(CreateXMLStringWriter(IID_PPV_ARGS(&listing)), S_OK);
    EXPECT_EQ(ListSymbolFolder(nullptr, u"*", listing.Get()), E_FAIL);
}

// A name is one component whatever it holds: "x\..\.." leads nowhere but into itself (two of
// them made the walk endless), "x\y" is listed with its own entries, not those of x/y. The
// walk ends where a folder's path is too long for the system to search: that folder is listed
// empty and told as a message, and a file whose own path is that long is still listed.
TEST_F(ListSymbolsTest, ANameIsOneComponentAndATooLongFolderIsTold)
{
    const fs::path root = scratch / "symbols";
    Make(root / "x" / "y" / "inner.sym");
    Make(root / "x\\y" / "own.sym");
    Make(root / "x\\..\\.." / "a.sym");
    Make(root / "y\\..\\.." / "b.sym");
    Make(scratch / "outside.sym"); // what leaving the library would list
    // Folders of 240 characters down to the first whose path the system refuses; the files of
    // 250 beside them pass its length from the level above that folder on.
    const std::string link(240, 'd'), file(250, 'f');
    int levels = 1;
    while (root.string().size() + std::string_view("/deep/").size() + levels * (link.size() + 1) < PATH_MAX) ++levels;
    fs::create_directories(root / "deep");
    MakeChain(root / "deep", link, levels, file);
    struct Cleanup {
        fs::path deep;
        ~Cleanup() { RemoveChain(AT_FDCWD, deep.c_str()); }
    } cleanup{root / "deep"};

    lmhost::CallResult r = ListSymbols(root.u16string());
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml listing(r.document);
    ASSERT_TRUE(listing.Loaded());
    // Each entry as its path below the root, "/"-joined, with the backslash a name holds.
    std::vector<std::string> paths;
    std::function<void(IXMLDOMNode*, const std::string&)> walk = [&](IXMLDOMNode* parent, const std::string& above) {
        ComPtr<IXMLDOMNodeList> children;
        parent->get_childNodes(&children);
        LONG count = 0;
        children->get_length(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IXMLDOMNode> child;
            children->get_item(i, &child);
            ComPtr<IXMLDOMElement> item = QueryTo<IXMLDOMElement>(child.Get());
            if (!item) continue;
            std::u16string name = ParsedXml::AttrOf(item, u"name");
            std::replace(name.begin(), name.end(), u'\uF05C', u'\\');
            const std::string path = above + ToUtf8(name);
            paths.push_back(path);
            walk(child.Get(), path + "/");
        }
    };
    std::vector<ComPtr<IXMLDOMElement>> roots = listing.Select(u"/Response/root");
    ASSERT_EQ(roots.size(), 1u);
    walk(roots[0].Get(), "");

    // Depth first: the chain of folders, then the files of all but the last, which cannot be
    // searched, from the deepest up.
    std::vector<std::string> expected = {"deep"}, chain = {"deep"};
    for (int level = 1; level <= levels; ++level) chain.push_back(chain.back() + "/" + link);
    expected.insert(expected.end(), chain.begin() + 1, chain.end());
    for (int level = levels - 1; level >= 1; --level) expected.push_back(chain[static_cast<size_t>(level)] + "/" + file);
    for (const char* entry : {"x", "x/y", "x/y/inner.sym", "x\\..\\..", "x\\..\\../a.sym", "x\\y", "x\\y/own.sym",
                              "y\\..\\..", "y\\..\\../b.sym"})
        expected.push_back(entry);
    EXPECT_EQ(paths, expected);

    std::u16string tooLong = root.u16string() + u"\\deep";
    for (int level = 1; level <= levels; ++level) tooLong += u"\\" + ToUtf16(link);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].kind, lmhost::HostMessage::Kind::Report);
    EXPECT_NE(r.messages[0].text.find(tooLong + u" is listed without its contents"), std::u16string::npos)
        << ToUtf8(r.messages[0].text);
}

} // namespace
