// Plant database files: what a store holds comes back from its file, a save rewrites only the
// changed objects, a file that is not a plant database is refused whole, one session at a time
// saves to a file, and a process killed while it writes leaves a whole plant.

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sstream>
#include "com/errorinfo.h"
#include "fixture.h"
#include "objectdb/plantfile.h"
#include "scratchpath.h"

namespace {
/// Where the rename below kills the process: around the rename that puts a new plant in place.
enum class KillAtRename { Never, Before, After };
KillAtRename killAtRename = KillAtRename::Never;
} // namespace

/// The system's rename, killing the process before or after it once armed. For a forked child only.
extern "C" int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (killAtRename == KillAtRename::Before) std::raise(SIGKILL);
    const int rc = real(from, to);
    if (killAtRename == KillAtRename::After) std::raise(SIGKILL);
    return rc;
}

namespace objectdb::test {
namespace {

using IdList = std::vector<LONG>;

std::string Show(const VARIANT& v)
{
    std::ostringstream s;
    s << v.vt << ':';
    s.precision(17);
    switch (v.vt) {
    case VT_BSTR: s << ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal))) << '#' << SysStringLen(v.bstrVal); break;
    case VT_R8: s << v.dblVal; break;
    case VT_R4: s << v.fltVal; break;
    case VT_DATE: s << v.date; break;
    case VT_I2: s << v.iVal; break;
    case VT_I4: s << v.lVal; break;
    case VT_I8: s << v.llVal; break;
    case VT_CY: s << v.cyVal.int64; break;
    case VT_BOOL: s << v.boolVal; break;
    case VT_ARRAY | VT_UI1:
        for (ULONG i = 0; i < v.parray->rgsabound[0].cElements; ++i) s << int(static_cast<BYTE*>(v.parray->pvData)[i]) << ',';
        break;
    default: break;
    }
    return s.str();
}

void ShowList(std::ostream& s, const ValueList& list)
{
    for (const Slot& v : list) {
        s << " [";
        if (v.state == Slot::State::Object) s << "obj " << v.object;
        else if (v.state == Slot::State::Value) s << Show(v.value);
        else s << "hole";
        if (v.meta && !v.meta->IsEmpty())
            s << " meta " << ToUtf8(v.meta->prefix) << '|' << ToUtf8(v.meta->suffix) << '|' << ToUtf8(v.meta->substitution)
              << '|' << v.meta->flags << '|' << v.meta->hold;
        s << ']';
    }
}

/// Everything a store holds that a file keeps, as text: two stores with the same dump hold the same plant.
std::string Dump(Store& store)
{
    std::ostringstream s;
    s << "highest " << store.HighestId() << '\n';
    for (const auto& [id, name] : store.CaseNames()) s << "case " << id << ' ' << ToUtf8(name) << '\n';
    store.ForEachObject([&](const ObjectRecord& o) {
        s << "object " << o.id << ' ' << ToUtf8(o.cls->name) << " owner " << o.owner << '/' << o.ownerSlot << " name "
          << ToUtf8(o.name) << ' ' << o.editable << o.available << ' ' << o.claimStatus << '\n';
        for (const auto& entry : o.values) {
            auto list = [&](LONG q, const ValueList& l) {
                if (l.empty()) return;
                s << "  " << ToUtf8(o.cls->slots[entry.slot]->name) << '(' << q << "):";
                ShowList(s, l);
                s << '\n';
            };
            list(LM_CASE_BASE, entry.values.base);
            for (const auto& [q, l] : entry.values.cases) list(q, l);
        }
        for (const auto& [k, v] : o.bag) s << "  bag " << ToUtf8(k) << '=' << Show(v) << '\n';
        for (const auto& p : o.privileges) s << "  privilege " << ToUtf8(p.name) << '=' << Show(p.value) << '\n';
        auto referrers = o.referrers;
        std::sort(referrers.begin(), referrers.end());
        s << "  referrers";
        for (const auto& [holder, slot] : referrers) s << ' ' << holder << '/' << slot;
        s << '\n';
    });
    return s.str();
}

void Sql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

CComVariant Bytes(std::initializer_list<BYTE> bytes)
{
    CComVariant v;
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(v.parray->pvData));
    return v;
}

CComVariant Typed(VARTYPE vt, LONGLONG bits)
{
    CComVariant v;
    v.vt = vt;
    v.llVal = bits;
    return v;
}

/// Makes SQLite's default file system one that kills the process right after the first page it
/// writes into a main database file once `Arm` was called: a save torn after its journal was
/// written, part way through the database file. For a forked child only.
class TearingVfs {
public:
    static void Install()
    {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "tearing";
        vfs_.xOpen = Open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    static void Arm() { armed_ = true; }

private:
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        const int rc = real_->xOpen(real_, name, file, flags, outFlags);
        if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && file->pMethods) {
            // The system's methods, with a write that kills once armed.
            methods_ = *file->pMethods;
            write_ = methods_.xWrite;
            methods_.xWrite = Write;
            file->pMethods = &methods_;
        }
        return rc;
    }
    static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
    {
        const int rc = write_(file, data, amount, offset);
        if (armed_) std::raise(SIGKILL);
        return rc;
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline sqlite3_io_methods methods_{};
    static inline int (*write_)(sqlite3_file*, const void*, int, sqlite3_int64) = nullptr;
    static inline bool armed_ = false;
};

/// Makes SQLite's default file system one with no room for a main database file to grow once
/// `Fill` was called: a write past the file's end fails as on a full disk (SQLITE_FULL), while
/// its journal still grows and its own pages may be overwritten. A save then fails as it
/// commits, with the file already partly written. Only the file opened under the path `Watch`
/// named is affected; every other goes through unchanged.
class FullDiskVfs {
public:
    static void Watch(const std::string& path)
    {
        static const bool installed = [] {
            real_ = sqlite3_vfs_find(nullptr);
            vfs_ = *real_;
            vfs_.zName = "fulldisk";
            vfs_.xOpen = Open;
            return sqlite3_vfs_register(&vfs_, 1) == SQLITE_OK;
        }();
        ASSERT_TRUE(installed);
        watched_ = std::filesystem::weakly_canonical(path).string();
    }
    static void Fill() { full_ = true; }
    static void Clear()
    {
        watched_.clear();
        full_ = false;
    }

private:
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        const int rc = real_->xOpen(real_, name, file, flags, outFlags);
        if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && file->pMethods && name && watched_ == name) {
            methods_ = *file->pMethods;
            write_ = methods_.xWrite;
            methods_.xWrite = Write;
            file->pMethods = &methods_;
        }
        return rc;
    }
    static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
    {
        sqlite3_int64 size = 0;
        if (full_ && (methods_.xFileSize(file, &size) != SQLITE_OK || offset + amount > size)) return SQLITE_FULL;
        return write_(file, data, amount, offset);
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline sqlite3_io_methods methods_{};
    static inline int (*write_)(sqlite3_file*, const void*, int, sqlite3_int64) = nullptr;
    static inline std::string watched_;
    static inline bool full_ = false;
};

/// Runs `f` in a forked child, which is to be killed in it by a shim that `f` arms.
void DiesKilled(const std::function<void()>& f)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        f();
        _exit(3); // not killed: the test proves nothing
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
}

/// The text of the thread's error object ("" for none).
std::string ErrorDescription()
{
    ComPtr<IErrorInfo> info;
    CComBSTR text;
    if (GetErrorInfo(0, &info) == S_OK) info->GetDescription(&text);
    return ToUtf8(text.View());
}

class PlantFileTest : public DatabaseTest {
protected:
    PlantFileTest()
    {
        path = ScratchPath("plantfile", ".db").string();
        std::remove(path.c_str());
    }
    ~PlantFileTest() override
    {
        FullDiskVfs::Clear();
        for (const char* suffix : {"", "-journal", ".new", ".lock", ".old", ".link", ".hard"})
            std::remove((path + suffix).c_str());
    }

    LONG SlotOf(ObjectId id, const char16_t* attribute) { return store().Find(id)->cls->FindSlot(attribute); }
    void Put(ObjectId id, const char16_t* attribute, const VARIANT& value, LONG index = 1, LONG caseId = LM_CASE_BASE)
    {
        ASSERT_EQ(store().PutValue(id, SlotOf(id, attribute), caseId, index, Slot::Of(value)), S_OK) << ToUtf8(attribute);
    }
    void Save()
    {
        std::u16string problem;
        ASSERT_TRUE(PlantFile::SaveAll(path, store(), problem)) << ToUtf8(problem);
    }
    /// The file loaded into a fresh database over its own copy of the class library.
    std::unique_ptr<Database> Reload()
    {
        auto loaded = Database::CreateDefault();
        std::u16string problem;
        EXPECT_TRUE(PlantFile::Load(path, loaded->GetStore(), problem)) << ToUtf8(problem);
        return loaded;
    }

    /// A session opens the plant, makes a large change and is killed while its save writes the
    /// file, leaving the journal of a torn save for the next open to play back.
    void TearASave()
    {
        DiesKilled([&] {
            TearingVfs::Install();
            auto db = Database::CreateDefault();
            std::u16string problem;
            auto file = PlantFile::Open(path, db->GetStore(), false, problem);
            if (!file) _exit(2);
            Builder more(db->GetStore());
            for (int i = 0; i < 500; ++i)
                more.SetText(more.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol"), u"Display", u"a symbol added late");
            more.Name(d.item1, u"renamed");
            TearingVfs::Arm(); // only the save's writes kill
            file->SaveChanges(db->GetStore(), problem);
        });
        ASSERT_EQ(::access((path + "-journal").c_str(), F_OK), 0) << "the file was torn";
    }

    /// Fills every kind of thing a file keeps around the small diagram.
    void FillPlant()
    {
        Put(d.symbol1, u"X", CComVariant(1.5));
        Put(d.symbol1, u"PreviousId", CComVariant(42));
        Put(d.symbol1, u"Reflection", Typed(VT_NULL, 0));
        Put(d.symbol1, u"Scale", Typed(VT_R4, 0));
        Put(d.symbol1, u"Rotation", Typed(VT_DATE, 0));
        store().Find(d.symbol1)->Values(SlotOf(d.symbol1, u"Rotation"))->base[0].value.date = 45000.25;
        Put(d.symbol1, u"AttachX", Typed(VT_I8, -1234567890123LL));
        Put(d.symbol1, u"AttachY", Typed(VT_CY, 987654321));
        Put(d.symbol1, u"Colour", Typed(VT_I2, -7));
        Put(d.symbol1, u"Category", CComVariant(true));
        Put(d.symbol1, u"AttachIndex", Bytes({0, 1, 255}));
        Put(d.symbol1, u"ParameterName", CComVariant(u"a"), 1);
        CComVariant withNul;
        withNul.vt = VT_BSTR;
        withNul.bstrVal = SysAllocStringLen(u"c\0d \u00e9\u2713\U0001D11E", 8);
        Put(d.symbol1, u"ParameterName", withNul, 3);
        ASSERT_EQ(store().UnsetValue(d.symbol1, SlotOf(d.symbol1, u"ParameterName"), LM_CASE_BASE, 1), S_OK);
        Put(d.symbol1, u"Display", CComVariant(u"base"));
        Put(d.symbol1, u"ClientId", CComVariant(u"Sym-1")); // the loaded store indexes it again
        Put(d.symbol1, u"Display", CComVariant(u"case zero"), 1, 0);
        Put(d.symbol1, u"Changed", CComVariant(1), 1);
        Put(d.symbol1, u"Changed", CComVariant(5), 1, 2);
        Put(d.symbol1, u"Changed", CComVariant(7), 3, 2);
        ASSERT_EQ(store().UpdateMeta(d.symbol1, SlotOf(d.symbol1, u"X"), LM_CASE_BASE, 1, [&](SlotMeta& m) {
            m.prefix = u"~";
            m.suffix = u" mm";
            m.substitution = u"n/a";
            m.flags = LM_SLOT_LOCKED | LM_SLOT_HELD;
            m.hold = d.item1;
        }), S_OK);
        ASSERT_EQ(store().UpdateMeta(d.symbol1, SlotOf(d.symbol1, u"ParameterName"), LM_CASE_BASE, 5,
                                     [](SlotMeta& m) { m.flags = LM_SLOT_SECURE; }), S_OK);
        ObjectRecord& item1 = *store().Find(d.item1);
        item1.bag[u"Text"] = CComVariant(u"v");
        item1.bag[u"Real"] = CComVariant(3.25);
        item1.bag[u"Bytes"] = Bytes({9, 8});
        item1.bag[u"Empty"] = CComVariant();
        item1.privileges = {{u"View Drawing", CComVariant(-1)}, {u"Edit Drawing", CComVariant(0)}};
        ObjectRecord& item2 = *store().Find(d.item2);
        item2.editable = false;
        item2.available = false;
        item2.claimStatus = 3;
        item2.name = u"P-101 \u00fc";
        store().CaseNames()[0] = u"Design";
        store().CaseNames()[2] = u"Upset";
        ASSERT_EQ(store().Delete(build.Create(u"PlantItem")), S_OK); // the highest id outlives its object
    }

    std::string path;
};

TEST_F(PlantFileTest, EverythingComesBackFromTheFile)
{
    FillPlant();
    Save();
    const std::string before = Dump(store());
    ASSERT_NE(before.find("[hole meta"), std::string::npos) << "the fixture has a hole with metadata";
    auto loaded = Reload();
    EXPECT_EQ(Dump(loaded->GetStore()), before);
    EXPECT_TRUE(loaded->GetStore().ChangedObjects().empty());
    // What the store derives from its records comes back too: client ids and filled bags.
    const Store& derived = loaded->GetStore();
    const AttributeDef& clientId = *derived.Find(d.symbol1)->cls->slots[static_cast<size_t>(SlotOf(d.symbol1, u"ClientId"))];
    EXPECT_EQ(derived.FindIndexed(clientId, u"SYM-1"), std::vector<ObjectId>{d.symbol1});
    EXPECT_EQ(derived.InstancesWithBag(*derived.Find(d.item1)->cls), std::vector<ObjectId>{d.item1});
    // Ids go on from the saved highest id, not from the highest live object.
    Store& l = loaded->GetStore();
    EXPECT_EQ(l.CreateObject(*l.Library().FindClass(u"PlantItem")), store().HighestId() + 1);
}

/// How many rows a table of the file holds.
int RowCount(const std::string& path, const std::string& table)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    int count = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

const char* const kWorkingStateTables[] = {"users", "named_objects", "triggers", "trigger_keys", "trigger_reads"};

// Viewer rows, field triggers and a data view's status are what a running service records while
// it serves pages: writing them marks nothing to save, a save keeps none of them, and the rows a
// file of an earlier build holds are not read and go when their object is written again.
TEST_F(PlantFileTest, TheServicesWorkingStateIsNeitherSavedNorRead)
{
    FillPlant();
    std::u16string problem;
    auto file = PlantFile::Create(path, store(), problem);
    ASSERT_TRUE(file) << ToUtf8(problem);
    ASSERT_EQ(store().SetTriggerMode(d.label, u"Label", 1), S_OK);
    ASSERT_EQ(store().SetTriggerService(d.label, u"Label", u"Labels"), S_OK);
    ASSERT_EQ(store().BeginKey(d.label, u"Label", u"F1"), S_OK);
    store().ReadList(*store().Find(d.item2), SlotOf(d.item2, u"DefaultSymbol"), 2, 1);
    ASSERT_EQ(store().EndKey(d.label, u"Label"), S_OK);
    ASSERT_EQ(store().ClearKey(d.label, u"Label", u"Gone"), S_OK);
    EXPECT_TRUE(store().ChangedObjects().empty());
    store().Find(d.item1)->users = {{u"alice", CComVariant(1)}};
    store().Find(d.diagram)->namedObjects[u"Dataview"].status = 2;
    store().Touched(d.item1);
    store().Touched(d.label);
    store().Touched(d.diagram);
    ASSERT_TRUE(file->SaveChanges(store(), problem)) << ToUtf8(problem);
    for (const char* table : kWorkingStateTables) EXPECT_EQ(RowCount(path, table), 0) << table;

    // A file of an earlier build: its rows are not read, and the object's next save erases them.
    const std::string label = std::to_string(d.label);
    Sql(path, "INSERT INTO users VALUES(" + std::to_string(d.item1) + ", 1, 'ghost', 8, '1');"
              "INSERT INTO named_objects VALUES(" + std::to_string(d.diagram) + ", 'Dataview', 3);"
              "INSERT INTO triggers VALUES(" + label + ", 'Label', 0, 'DrawingServices');"
              "INSERT INTO trigger_keys VALUES(" + label + ", 'Label', 'F1');"
              "INSERT INTO trigger_reads VALUES(" + label + ", 'Label', 'F1', 1, " + std::to_string(d.item2) +
              ", 'DefaultSymbol', -1, 1);");
    auto loaded = Reload();
    Store& l = loaded->GetStore();
    EXPECT_TRUE(l.Find(d.item1)->users.empty());
    EXPECT_TRUE(l.Find(d.diagram)->namedObjects.empty());
    EXPECT_TRUE(l.Find(d.label)->triggers.empty());
    Recorder events;
    l.SetListener(&events);
    ASSERT_EQ(l.PutValue(d.item2, l.Find(d.item2)->cls->FindSlot(u"DefaultSymbol"), LM_CASE_BASE, 1, Slot::Text(u"s")), S_OK);
    l.SetListener(nullptr);
    EXPECT_FALSE(events.Saw("fired F1")) << ::testing::PrintToString(events.events);
    store().Find(d.label)->name = u"again";
    store().Touched(d.label);
    ASSERT_TRUE(file->SaveChanges(store(), problem)) << ToUtf8(problem);
    EXPECT_EQ(RowCount(path, "triggers"), 0);
    EXPECT_EQ(RowCount(path, "trigger_reads"), 0);
}

TEST_F(PlantFileTest, SavingWritesOnlyTheChangedObjects)
{
    std::u16string problem;
    auto file = PlantFile::Create(path, store(), problem);
    ASSERT_TRUE(file) << ToUtf8(problem);
    EXPECT_TRUE(store().ChangedObjects().empty());
    // Marks in the file on two objects; only the one the store changes is rewritten.
    Sql(path, "UPDATE objects SET name = 'marked' WHERE id IN (" + std::to_string(d.item1) + ", " + std::to_string(d.item2) + ")");
    Put(d.item1, u"ClientId", CComVariant(u"new"));
    ASSERT_EQ(store().ChangedObjects(), std::set<ObjectId>{d.item1});
    ASSERT_TRUE(file->SaveChanges(store(), problem)) << ToUtf8(problem);
    EXPECT_TRUE(store().ChangedObjects().empty());

    auto loaded = Reload();
    EXPECT_EQ(loaded->GetStore().Find(d.item1)->name, store().Find(d.item1)->name);
    EXPECT_EQ(loaded->GetStore().Find(d.item2)->name, u"marked");
    const ValueList& clientId = loaded->GetStore().Find(d.item1)->Values(SlotOf(d.item1, u"ClientId"))->base;
    ASSERT_EQ(clientId.size(), 1u);
    EXPECT_EQ(Show(clientId[0].value), Show(CComVariant(u"new")));
}

TEST_F(PlantFileTest, ChangesOfEveryKindReachTheFile)
{
    FillPlant();
    std::u16string problem;
    auto file = PlantFile::Create(path, store(), problem);
    ASSERT_TRUE(file) << ToUtf8(problem);

    ObjectId added = build.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
    build.SetText(added, u"Display", u"new", 1);
    ASSERT_EQ(store().Delete(d.symbol2), S_OK);  // listed by the schematic and its end feature
    ASSERT_EQ(store().Delete(d.item2), S_OK);
    ASSERT_EQ(store().RemoveValues(d.symbol1, SlotOf(d.symbol1, u"ParameterName"), LM_CASE_BASE, 1, 1), S_OK);
    store().Find(d.item1)->bag.erase(u"Real");
    store().Touched(d.item1);
    store().CaseNames()[2] = u"Upset 2";
    store().CaseNames().erase(0);
    ASSERT_TRUE(file->SaveChanges(store(), problem)) << ToUtf8(problem);

    auto loaded = Reload();
    EXPECT_EQ(Dump(loaded->GetStore()), Dump(store()));
}

TEST_F(PlantFileTest, AFailedSaveLeavesTheFileAndKeepsTheChanges)
{
    std::u16string problem;
    auto file = PlantFile::Create(path, store(), problem);
    ASSERT_TRUE(file) << ToUtf8(problem);
    const std::string saved = Dump(store());

    Put(d.item1, u"ClientId", CComVariant(u"lost"));
    store().Find(d.item2)->bag[u"Handle"] = CComVariant(static_cast<IUnknown*>(Obj(d.item1).Get()));
    store().Touched(d.item2);
    EXPECT_FALSE(file->SaveChanges(store(), problem));
    const std::u16string reason = u"object " + ToUtf16(std::to_string(d.item2)) + u", bag entry Handle";
    EXPECT_NE(problem.find(reason), std::u16string::npos) << ToUtf8(problem);
    EXPECT_EQ(store().ChangedObjects().size(), 2u);
    EXPECT_EQ(Dump(Reload()->GetStore()), saved);

    // The file takes no more from this session, even once the value is gone; the next session
    // saves the same changes.
    store().Find(d.item2)->bag.erase(u"Handle");
    EXPECT_FALSE(file->SaveChanges(store(), problem));
    EXPECT_NE(problem.find(reason), std::u16string::npos) << ToUtf8(problem);
    file.reset();
    auto next = Database::CreateDefault();
    file = PlantFile::Open(path, next->GetStore(), false, problem);
    ASSERT_TRUE(file) << ToUtf8(problem);
    ASSERT_EQ(next->GetStore().PutValue(d.item1, SlotOf(d.item1, u"ClientId"), LM_CASE_BASE, 1, Slot::Text(u"kept")), S_OK);
    ASSERT_TRUE(file->SaveChanges(next->GetStore(), problem)) << ToUtf8(problem);
    EXPECT_EQ(Dump(Reload()->GetStore()), Dump(next->GetStore()));
}

// A save the disk has no room for fails whole, whether the file may not grow past a limit or the
// disk fills while the save commits (the file half overwritten): the file is as the last save
// left it, whole and readable by another connection while this one stays open, and it takes no
// more writes from this session.
TEST_F(PlantFileTest, ASaveTheDiskHasNoRoomForLeavesTheFileAsLastSavedAndTakesNoMore)
{
    const struct {
        const char* how;
        std::function<void(PlantFile&)> fill;
    } rows[] = {
        {"a size limit", [&](PlantFile& file) {
             std::u16string problem;
             ASSERT_TRUE(file.LimitSize(static_cast<std::int64_t>(std::filesystem::file_size(path)), problem)) << ToUtf8(problem);
         }},
        {"a full disk", [](PlantFile&) { FullDiskVfs::Fill(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        std::remove(path.c_str());
        FullDiskVfs::Watch(path);
        std::u16string problem;
        auto file = PlantFile::Create(path, store(), problem);
        ASSERT_TRUE(file) << ToUtf8(problem);
        Put(d.item1, u"ClientId", CComVariant(u"saved"));
        ASSERT_TRUE(file->SaveChanges(store(), problem)) << ToUtf8(problem);
        const std::string saved = Dump(store());
        ASSERT_NO_FATAL_FAILURE(row.fill(*file));

        // As a host serves a request: in a transaction, rolled back when its save fails.
        Store::Savepoint request = store().BeginTransaction();
        for (int i = 0; i < 300; ++i)
            build.SetText(build.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol"), u"Display", u"a symbol with no room");
        Put(d.item1, u"ClientId", CComVariant(u"lost"));
        EXPECT_FALSE(file->SaveChanges(store(), problem));
        FullDiskVfs::Clear();
        EXPECT_EQ(problem.rfind(ToUtf16(path) + u": ", 0), 0u) << ToUtf8(problem);
        EXPECT_NE(problem.find(u"database or disk is full"), std::u16string::npos) << ToUtf8(problem);
        EXPECT_EQ(ToUtf16(path) + u": " + file->Failure(), problem);
        EXPECT_EQ(Dump(Reload()->GetStore()), saved);
        EXPECT_NE(::access((path + "-journal").c_str(), F_OK), 0) << "the save was rolled back whole";
        store().RollbackTo(request);
        store().Release(request);

        // Nothing to write but the ids the request issued: nothing to refuse. Anything else,
        // however small: the same reason.
        EXPECT_NE(store().HighestId(), Reload()->GetStore().HighestId());
        EXPECT_TRUE(file->SaveChanges(store(), problem)) << ToUtf8(problem);
        Put(d.item2, u"ClientId", CComVariant(u"small"));
        EXPECT_FALSE(file->SaveChanges(store(), problem));
        EXPECT_NE(problem.find(u"after a failed save: " + file->Failure()), std::u16string::npos) << ToUtf8(problem);
        EXPECT_EQ(Dump(Reload()->GetStore()), saved);
    }
}

TEST_F(PlantFileTest, AProcessKilledDuringASaveLeavesTheFileAsAfterTheLastSave)
{
    FillPlant();
    Save();
    const std::string saved = Dump(store());

    ASSERT_NO_FATAL_FAILURE(TearASave());

    // A read-only open (lmqhost without --save) plays the journal back like a read-write one.
    EXPECT_EQ(Dump(Reload()->GetStore()), saved);
    EXPECT_NE(::access((path + "-journal").c_str(), F_OK), 0);
    auto other = Database::CreateDefault();
    std::u16string problem;
    ASSERT_TRUE(PlantFile::Open(path, other->GetStore(), false, problem)) << ToUtf8(problem);
    EXPECT_EQ(Dump(other->GetStore()), saved);
}

/// A file's bytes.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SQLite finds the journal of a save cut short only beside the name that saved: a file of more
// than one name is saved to by none of them, and nothing is written, the journal kept for its
// name. A reader by another name of the folder plays it back through the name it lies beside; a
// name in another folder is not found, and its reader writes nothing.
TEST_F(PlantFileTest, AFileOfMoreNamesIsNotSavedToAndItsReadersFindAJournalBesideAnyNameOfItsFolder)
{
    FillPlant();
    Save();
    const std::string saved = Dump(store());
    ASSERT_NO_FATAL_FAILURE(TearASave());
    const std::string hard = path + ".hard", journal = path + "-journal";
    std::filesystem::create_hard_link(path, hard);
    const std::string torn = Contents(path), hot = Contents(journal);

    for (const std::string& name : {hard, path}) {
        bool unheld = false;
        std::u16string problem;
        EXPECT_FALSE(PlantFile::Open(name, Database::CreateDefault()->GetStore(), false, problem, &unheld));
        EXPECT_TRUE(unheld) << "refused before it is read";
        EXPECT_EQ(problem, ToUtf16(name) + u" cannot be saved to: the file has 2 names (hard links), and a save cut "
                                           u"short leaves its journal beside one of them only, where a session "
                                           u"opening another name would not find it");
    }
    EXPECT_TRUE(Contents(path) == torn && Contents(journal) == hot) << "nothing is written";
    EXPECT_NE(::access((hard + "-journal").c_str(), F_OK), 0);

    const std::string elsewhere = path + ".dir";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_hard_link(path, elsewhere + "/plant.db");
    std::u16string problem;
    PlantFile::Load(elsewhere + "/plant.db", Database::CreateDefault()->GetStore(), problem); // the torn file, as it stands
    std::filesystem::remove_all(elsewhere);
    EXPECT_TRUE(Contents(path) == torn && Contents(journal) == hot) << "a reader by a name in another folder writes nothing";

    auto reader = Database::CreateDefault();
    ASSERT_TRUE(PlantFile::Load(hard, reader->GetStore(), problem)) << ToUtf8(problem);
    EXPECT_EQ(Dump(reader->GetStore()), saved);
    EXPECT_NE(::access(journal.c_str(), F_OK), 0);

    // One name again: saved to.
    std::filesystem::remove(hard);
    auto writer = Database::CreateDefault();
    ASSERT_TRUE(PlantFile::Open(path, writer->GetStore(), false, problem)) << ToUtf8(problem);
    EXPECT_EQ(Dump(writer->GetStore()), saved);
}

// A name given to the file while a session holds it for saving, whether it opened the file or
// made it: the next save with objects to write is refused, before it writes, with the line an
// open of the file gives, and the session keeps its changes; with nothing to write, or ids
// issued alone, it is answered. Once the other name goes the session saves again, those changes included.
TEST_F(PlantFileTest, ANameGivenWhileASessionHoldsTheFileRefusesItsSavesUntilItGoes)
{
    Save();
    const struct {
        const char* how;
        std::unique_ptr<PlantFile> (*hold)(const std::string& path, Store& store, std::u16string& problem);
    } rows[] = {
        {"opened", [](const std::string& p, Store& s, std::u16string& problem) { return PlantFile::Open(p, s, false, problem); }},
        {"made", [](const std::string& p, Store& s, std::u16string& problem) {
             return PlantFile::Load(p, s, problem) ? PlantFile::Create(p, s, problem) : nullptr;
         }},
    };
    const std::string hard = path + ".hard";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        auto db = Database::CreateDefault();
        std::u16string problem;
        auto file = row.hold(path, db->GetStore(), problem);
        ASSERT_TRUE(file) << ToUtf8(problem);
        Store& session = db->GetStore();
        std::filesystem::create_hard_link(path, hard);
        EXPECT_TRUE(file->SaveChanges(session, problem)) << "nothing to write: " << ToUtf8(problem);
        session.SetHighestId(session.HighestId() + 5);
        EXPECT_TRUE(file->SaveChanges(session, problem)) << "ids issued alone are let go: " << ToUtf8(problem);
        ASSERT_EQ(session.PutValue(d.item1, SlotOf(d.item1, u"ClientId"), LM_CASE_BASE, 1, Slot::Text(u"linked")), S_OK);
        const std::string before = Contents(path);
        EXPECT_FALSE(file->SaveChanges(session, problem));
        EXPECT_EQ(problem, ToUtf16(path) + u" cannot be saved to: the file has 2 names (hard links), and a save cut "
                                           u"short leaves its journal beside one of them only, where a session "
                                           u"opening another name would not find it");
        EXPECT_TRUE(Contents(path) == before) << "nothing is written";
        EXPECT_NE(::access((path + "-journal").c_str(), F_OK), 0);
        EXPECT_EQ(session.ChangedObjects().size(), 1u) << "the change waits for the next save";

        std::filesystem::remove(hard);
        ASSERT_TRUE(file->SaveChanges(session, problem)) << ToUtf8(problem);
        EXPECT_EQ(Dump(Reload()->GetStore()), Dump(session));
    }
}

TEST_F(PlantFileTest, AProcessKilledWhileReplacingAPlantLeavesEitherPlantWhole)
{
    FillPlant();
    Save();
    const std::string oldPlant = Dump(store());
    const std::string kept = path + ".old";
    std::filesystem::copy_file(path, kept);
    build.Name(d.item1, u"renamed");
    build.Create(u"PlantItem");
    const std::string newPlant = Dump(store());
    const struct {
        const char* when;
        KillAtRename at;
        const std::string& plant;
    } rows[] = {{"before the rename", KillAtRename::Before, oldPlant}, {"after the rename", KillAtRename::After, newPlant}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.when);
        std::filesystem::copy_file(kept, path, std::filesystem::copy_options::overwrite_existing);
        // The old plant has the journal of a save cut short: it must never meet the new plant.
        ASSERT_NO_FATAL_FAILURE(TearASave());
        DiesKilled([&] {
            killAtRename = row.at;
            std::u16string problem;
            PlantFile::SaveAll(path, store(), problem);
        });
        EXPECT_EQ(Dump(Reload()->GetStore()), row.plant);
    }
}

TEST_F(PlantFileTest, AReadOnlyFileAndAFullStoreAreRefused)
{
    Save();
    auto other = Database::CreateDefault();
    std::u16string problem;
    auto file = PlantFile::Open(path, other->GetStore(), true, problem);
    ASSERT_TRUE(file) << ToUtf8(problem);
    other->GetStore().Find(d.item1)->name = u"x";
    other->GetStore().Touched(d.item1);
    EXPECT_FALSE(file->SaveChanges(other->GetStore(), problem));
    EXPECT_NE(problem.find(u"read-only"), std::u16string::npos) << ToUtf8(problem);

    EXPECT_FALSE(PlantFile::Open(path, other->GetStore(), false, problem));
    EXPECT_NE(problem.find(u"empty store"), std::u16string::npos) << ToUtf8(problem);
    EXPECT_FALSE(PlantFile::Load(path + ".missing", Database::CreateDefault()->GetStore(), problem));
    EXPECT_NE(problem.find(u"cannot open"), std::u16string::npos) << ToUtf8(problem);
}

TEST_F(PlantFileTest, SavingAllReplacesAnExistingFile)
{
    Save();
    build.Name(d.item1, u"renamed");
    ObjectId added = build.Create(u"PlantItem");
    Save();
    auto loaded = Reload();
    EXPECT_EQ(loaded->GetStore().Find(d.item1)->name, u"renamed");
    EXPECT_TRUE(loaded->GetStore().Find(added));
}

TEST_F(PlantFileTest, AHandWrittenPlantLoadsWithTheSchemasDefaults)
{
    Sql(path, std::string(PlantFile::Schema()) + R"sql(
        PRAGMA user_version = 1;
        INSERT INTO plant VALUES(9);
        INSERT INTO cases VALUES(0, 'Design');
        INSERT INTO objects(id, class) VALUES(1, 'schematic');
        INSERT INTO objects(id, class, owner, owner_attribute, name) VALUES(2, 'ObjectSymbol', 1, 'drawnelements', 'S1');
        INSERT INTO slots(object, attribute, vt, value) VALUES(1, 'DrawnElements', 9, 2), (2, 'x', 5, 12.5);
        INSERT INTO slots(object, attribute, case_id, vt, value) VALUES(2, 'Display', 0, 8, 'shown');
    )sql");
    auto loaded = Database::CreateDefault();
    std::u16string problem;
    ASSERT_TRUE(PlantFile::Load(path, loaded->GetStore(), problem)) << ToUtf8(problem);
    Store& l = loaded->GetStore();
    EXPECT_EQ(l.HighestId(), 9);
    EXPECT_EQ(l.CaseNames()[0], u"Design");
    const ObjectRecord& symbol = *l.Find(2);
    EXPECT_EQ(symbol.owner, 1);
    EXPECT_EQ(symbol.name, u"S1");
    EXPECT_TRUE(symbol.editable);
    EXPECT_EQ(Show(symbol.Values(symbol.cls->FindSlot(u"X"))->base.at(0).value), "5:12.5");
    EXPECT_EQ(Show(symbol.Values(symbol.cls->FindSlot(u"Display"))->cases.at(0).at(0).value), "8:shown#5");
    EXPECT_EQ(l.Find(1)->referrers.size(), 0u);
    EXPECT_EQ(std::vector(symbol.referrers.begin(), symbol.referrers.end()),
              (std::vector<std::pair<ObjectId, LONG>>{{1, l.Find(1)->cls->FindSlot(u"DrawnElements")}}));
}

TEST_F(PlantFileTest, ADrawnItemOfAFileThatKeptNoScaleReadsScale1AndTheFileStaysAsItWas)
{
    // Written before drawn items had a default Scale: an arrow that kept none, a label whose
    // Scale was unset, a symbol at scale 2 and one at scale 0.
    Sql(path, std::string(PlantFile::Schema()) + R"sql(
        PRAGMA user_version = 1;
        INSERT INTO plant VALUES(5);
        INSERT INTO objects(id, class) VALUES(1, 'Arrow'), (2, 'LabelSymbol'), (3, 'ObjectSymbol'), (4, 'ObjectSymbol');
        INSERT INTO slots(object, attribute, vt, value) VALUES(1, 'X', 5, 0.5), (2, 'Scale', 0, NULL), (3, 'Scale', 5, 2),
            (4, 'Scale', 5, 0);
    )sql");
    auto loaded = Database::CreateDefault();
    std::u16string problem;
    ASSERT_TRUE(PlantFile::Load(path, loaded->GetStore(), problem)) << ToUtf8(problem);
    Store& l = loaded->GetStore();
    const std::pair<ObjectId, const char*> rows[] = {{1, "5:1"}, {2, "5:1"}, {3, "5:2"}, {4, "5:0"}};
    for (const auto& [id, expected] : rows) {
        CComVariant value;
        ASSERT_EQ(l.Handle(id)->GetValue(CComVariant(u"Scale"), &value), S_OK) << id;
        EXPECT_EQ(Show(value), expected) << id;
    }
    EXPECT_EQ(l.Find(1)->Values(l.Find(1)->cls->FindSlot(u"Scale")), nullptr) << "the load wrote nothing for it";
    ASSERT_TRUE(PlantFile::SaveAll(path, l, problem)) << ToUtf8(problem);
    auto again = Database::CreateDefault();
    ASSERT_TRUE(PlantFile::Load(path, again->GetStore(), problem)) << ToUtf8(problem);
    EXPECT_EQ(Dump(again->GetStore()), Dump(l)) << "nor did the save";
}

TEST_F(PlantFileTest, APartLetGoThroughItsInverseStillLoads)
{
    // The label symbol leaves its item's LabelSymbols through LabelledObject: the file must
    // still show every owner listing its parts.
    ASSERT_EQ(store().UnsetValue(d.labelSymbol, SlotOf(d.labelSymbol, u"LabelledObject"), LM_CASE_BASE, 1), S_OK);
    Save();
    auto loaded = Reload();
    ASSERT_TRUE(loaded->GetStore().Find(d.labelSymbol));
    EXPECT_EQ(loaded->GetStore().Find(d.labelSymbol)->owner, d.schematic);
    EXPECT_EQ(Dump(loaded->GetStore()), Dump(store()));
}

struct Malformed {
    const char* name;
    std::string sql;        ///< run on a good file; empty: the file is replaced by text
    std::string expected;   ///< in the message
};

TEST_F(PlantFileTest, AFileThatIsNotAPlantDatabaseIsRefusedWhole)
{
    const std::string symbol = std::to_string(d.symbol1), start = std::to_string(d.start),
                      connector = std::to_string(d.connector);
    const std::string represents = "UPDATE slots SET value = 9999 WHERE object = " + symbol + " AND attribute = 'Represents'";
    const Malformed cases[] = {
        {"not SQLite", "", "is not a plant database: file is not a database"},
        {"another schema version", "PRAGMA user_version = 2", "schema version 1: its user_version is 2"},
        {"unknown class", "UPDATE objects SET class = 'Teapot' WHERE id = " + symbol,
         "table objects, row id " + symbol + ": unknown class 'Teapot'"},
        {"unknown attribute", "UPDATE slots SET attribute = 'Spout' WHERE object = " + symbol + " AND attribute = 'Represents'",
         "table slots, row (object " + symbol + ", attribute 'Spout', case -1, index 1): unknown attribute 'Spout' of class ObjectSymbol"},
        {"value naming a missing object", represents,
         "table slots, row (object " + symbol + ", attribute 'Represents', case -1, index 1): the value names the missing object 9999"},
        {"missing owner", "UPDATE objects SET owner = 9999 WHERE id = " + start,
         "table objects, row id " + start + ": its owner 9999 is not in table objects"},
        {"owner loop", "UPDATE objects SET owner = " + start + ", owner_attribute = 'Fittings' WHERE id = " + symbol +
                           "; UPDATE objects SET owner = " + symbol + ", owner_attribute = 'Fittings' WHERE id = " + start +
                           "; UPDATE objects SET class = 'ObjectSymbol' WHERE id = " + start,
         "it is among its own owners"},
        {"value of the wrong storage", "UPDATE slots SET vt = 5, value = 'abc' WHERE object = " + symbol + " AND attribute = 'Represents'",
         "a value of type 5 is stored as text"},
        {"a row for a missing object", "INSERT INTO bag VALUES(777, 'k', 8, 'v')",
         "table bag, row (object 777, name 'k'): object 777 is not in table objects"},
        {"a missing table", "DROP TABLE privileges", "table privileges: no such table: privileges"},
        {"a gap in a list", "UPDATE slots SET idx = 3 WHERE object = " + symbol + " AND attribute = 'Represents'",
         "index 3 where 1 comes next"},
        {"an owner that does not list its part", "DELETE FROM slots WHERE object = " + connector + " AND attribute = 'Start'",
         "table objects, row id " + start + ": its owner " + connector + " does not list it in 'Start'"},
        {"an id past the highest kept", "INSERT INTO objects(id, class) VALUES(2147483000, 'PlantItem')",
         "table objects, row id 2147483000: an id is a positive integer up to 100000000"},
        {"a highest id past the highest kept", "UPDATE plant SET highest_id = 2147483647",
         "table plant, row 1: highest_id 2147483647 is not an id up to 100000000"},
        {"an object value of another class",
         "UPDATE slots SET value = " + std::to_string(d.item1) + " WHERE object = " + std::to_string(d.schematic) +
             " AND attribute = 'DrawnElements' AND idx = 2",
         "table slots, row (object " + std::to_string(d.schematic) +
             ", attribute 'DrawnElements', case -1, index 2): the value is object " + std::to_string(d.item1) +
             ", a PlantItem, not a DrawnElement"},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sql.empty()) {
            std::ofstream(path, std::ios::trunc) << "this is a text file, not a plant database, padded to a page....."
                                                  << std::string(200, 'x');
        } else {
            Save();
            Sql(path, c.sql);
        }
        auto target = Database::CreateDefault();
        std::u16string problem;
        EXPECT_FALSE(PlantFile::Load(path, target->GetStore(), problem));
        EXPECT_NE(ToUtf8(problem).find(c.expected), std::string::npos) << ToUtf8(problem);
        EXPECT_NE(ToUtf8(problem).find(path), std::string::npos) << ToUtf8(problem);
        EXPECT_EQ(target->GetStore().HighestId(), 0);
        EXPECT_EQ(Dump(target->GetStore()), "highest 0\n");
    }
}

class PlantFaultTest;

/// A way editing once lost or corrupted a plant, as a small fixture.
struct PlantFault {
    const char* name;
    void (PlantFaultTest::*fixture)();
    friend void PrintTo(const PlantFault& f, std::ostream* os) { *os << f.name; }
};

class PlantFaultTest : public PlantFileTest, public ::testing::WithParamInterface<PlantFault> {
public:
    void UnkeepableValue();
    void SecondWriter();
    void DuplicatedListing();
    void RemovedPart();
    void NullText();

protected:
    static LONG IdOf(const VARIANT& v) { return v.vt == VT_DISPATCH ? Recorder::Id(QueryTo<LMObject>(v.pdispVal).Get()) : 0; }
    CComVariant Dispatch(ObjectId id) { return CComVariant(static_cast<IDispatch*>(Obj(id).Get())); }
    static ComPtr<LMPropertyBag> Bag(LMObject* o)
    {
        ComPtr<LMPropertyBag> bag;
        EXPECT_EQ(o->GetPropertyBag(&bag), S_OK);
        return bag;
    }
};

TEST_P(PlantFaultTest, IsMended)
{
    (this->*GetParam().fixture)();
}

INSTANTIATE_TEST_SUITE_P(EditingFaults, PlantFaultTest,
                         ::testing::Values(PlantFault{"AValueTheFileCannotKeep", &PlantFaultTest::UnkeepableValue},
                                           PlantFault{"ASecondWriter", &PlantFaultTest::SecondWriter},
                                           PlantFault{"ADuplicatedListing", &PlantFaultTest::DuplicatedListing},
                                           PlantFault{"ARemovedPart", &PlantFaultTest::RemovedPart},
                                           PlantFault{"ANullText", &PlantFaultTest::NullText}),
                         [](const ::testing::TestParamInfo<PlantFault>& info) { return std::string(info.param.name); });

// Refused at the write with the slot unchanged: taken in, it failed every later save of the session.
void PlantFaultTest::UnkeepableValue()
{
    std::u16string problem;
    auto file = PlantFile::Create(path, store(), problem);
    ASSERT_TRUE(file) << ToUtf8(problem);
    auto clientId = Attr(d.item1, u"ClientId");
    ASSERT_EQ(clientId->PutValue(CComVariant(), CComVariant(), CComVariant(u"kept")), S_OK);
    auto bag = Bag(Obj(d.item1).Get());
    const std::string item = std::to_string(d.item1);
    CComVariant integers, decimal, square, unknownType, handle(static_cast<IUnknown*>(Obj(d.item2).Get()));
    integers.vt = VT_ARRAY | VT_I4; // as a client once sent
    integers.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    decimal.vt = VT_DECIMAL;
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    square.vt = VT_ARRAY | VT_UI1;
    square.parray = SafeArrayCreate(VT_UI1, 2, bounds);
    unknownType.vt = VT_VOID; // no VARIANT holds it: not even copied
    for (const VARIANT* value : {&integers, &decimal, &square, &handle, &unknownType}) {
        const std::string type = std::to_string(value->vt);
        SCOPED_TRACE("type " + type);
        const std::string cannot = ": a value of type " + type + " cannot be kept in a plant database";
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(clientId->PutValue(CComVariant(), CComVariant(), *value), DISP_E_TYPEMISMATCH);
        if (value != &handle) {
            EXPECT_EQ(ErrorDescription(), "object " + item + ", attribute ClientId" + cannot);
        }
        EXPECT_EQ(Show(Value(clientId.Get())), Show(CComVariant(u"kept")));
        if (value == &unknownType) continue;
        EXPECT_EQ(bag->Write(CComVariant(u"Entry"), *value), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(ErrorDescription(), "object " + item + ", bag entry Entry" + cannot);
        EXPECT_EQ(Obj(d.item1)->AddUser(0, *value), DISP_E_TYPEMISMATCH);
    }
    EXPECT_TRUE(store().Find(d.item1)->bag.empty());
    EXPECT_TRUE(store().Find(d.item1)->users.empty());
    // Nor does a file keep an object of another class than the attribute's: the loader refuses it.
    auto drawn = Attr(d.schematic, u"DrawnElements");
    EXPECT_EQ(drawn->AddObjectValue(Dispatch(d.item1), CComVariant(), CComVariant(), nullptr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(ErrorDescription(), "object " + std::to_string(d.schematic) + ", attribute DrawnElements: object " + item +
                                      " is a PlantItem, not a DrawnElement");
    EXPECT_EQ(Count(drawn.Get()), 4);
    // What the session writes next reaches the file.
    ASSERT_EQ(clientId->PutValue(CComVariant(), CComVariant(), CComVariant(u"after")), S_OK);
    ASSERT_TRUE(file->SaveChanges(store(), problem)) << ToUtf8(problem);
    EXPECT_EQ(Dump(Reload()->GetStore()), Dump(store()));
}

// Two saving sessions each issued the same new ids and overwrote each other's objects.
void PlantFaultTest::SecondWriter()
{
    Save();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_NE(holder, -1);
    if (holder == 0) {
        auto db = Database::CreateDefault();
        std::u16string problem;
        auto file = PlantFile::Open(path, db->GetStore(), false, problem);
        const char opened = file ? 1 : 0;
        if (write(ready[1], &opened, 1) != 1) _exit(2);
        pause(); // saving until killed
        _exit(0);
    }
    struct Reaper { // ends the holder whatever the test's outcome
        pid_t pid;
        ~Reaper()
        {
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{holder};
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(opened, 1);

    const std::u16string inUse = ToUtf16(path) + u" is in use by another session that saves to it";
    auto second = Database::CreateDefault();
    std::u16string problem;
    EXPECT_FALSE(PlantFile::Open(path, second->GetStore(), false, problem));
    EXPECT_EQ(problem, inUse);
    EXPECT_EQ(second->GetStore().HighestId(), 0);
    const std::string link = path + ".link";
    std::filesystem::create_symlink(path, link);
    EXPECT_FALSE(PlantFile::Open(link, second->GetStore(), false, problem)) << "a link names the same plant";
    EXPECT_EQ(problem, ToUtf16(link) + u" is in use by another session that saves to it");
    // The lock is the file's own: a hard link, which no path resolution leads back, meets it too.
    const std::string hard = path + ".hard";
    std::filesystem::create_hard_link(path, hard);
    bool unheld = false;
    EXPECT_FALSE(PlantFile::Open(hard, second->GetStore(), false, problem, &unheld)) << "a hard link names the same plant";
    EXPECT_TRUE(unheld);
    EXPECT_EQ(problem, ToUtf16(hard) + u" is in use by another session that saves to it");
    EXPECT_FALSE(PlantFile::SaveAll(hard, store(), problem));
    problem.clear();
    EXPECT_FALSE(PlantFile::SaveAll(path, store(), problem)) << "nor is it replaced under the session";
    EXPECT_EQ(problem, inUse);
    EXPECT_TRUE(PlantFile::Load(path, second->GetStore(), problem)) << ToUtf8(problem) << ": readers are not blocked";

    // The lock dies with its process, and its file with the next writer that lets go (a file of
    // one name: one of more is not saved to).
    reaper.pid = 0;
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    std::filesystem::remove(hard);
    ASSERT_TRUE(PlantFile::Open(path, Database::CreateDefault()->GetStore(), false, problem)) << ToUtf8(problem);
    EXPECT_NE(::access((path + ".lock").c_str(), F_OK), 0);

    // A new file that replaced the plant by rename is held under the name from the start.
    auto created = PlantFile::Create(path, store(), problem);
    ASSERT_TRUE(created) << ToUtf8(problem);
    EXPECT_FALSE(PlantFile::Open(path, Database::CreateDefault()->GetStore(), false, problem, &unheld));
    EXPECT_TRUE(unheld) << ToUtf8(problem);
    EXPECT_NE(::access((path + ".new").c_str(), F_OK), 0);
}

// One of two listings goes; the back-reference and the ownership stay with the other.
void PlantFaultTest::DuplicatedListing()
{
    auto representations = Attr(d.item1, u"Representations");
    auto represents = Attr(d.symbol1, u"Represents");
    ASSERT_EQ(representations->AddObjectValue(Dispatch(d.symbol1), CComVariant(), CComVariant(), nullptr), S_OK);
    ASSERT_EQ(Ids(representations.Get()), (IdList{d.symbol1, d.symbol1}));
    ASSERT_EQ(representations->RemoveValue(CComVariant(1), 1), S_OK);
    EXPECT_EQ(IdOf(Value(represents.Get())), d.item1);
    auto drawn = Attr(d.schematic, u"DrawnElements");
    ASSERT_EQ(drawn->AddObjectValue(Dispatch(d.symbol2), CComVariant(), CComVariant(), nullptr), S_OK);
    ASSERT_EQ(drawn->RemoveValue(CComVariant(2), 1), S_OK); // the first of symbol 2's two listings
    EXPECT_EQ(store().Find(d.symbol2)->owner, d.schematic);
    Save();
    EXPECT_EQ(Dump(Reload()->GetStore()), Dump(store()));

    // The last listing takes the back-reference with it; the owner that lists its part deletes it.
    ASSERT_EQ(representations->RemoveValue(CComVariant(1), 1), S_OK);
    EXPECT_EQ(IdOf(Value(represents.Get())), 0);
    ASSERT_EQ(store().Delete(d.schematic), S_OK);
    EXPECT_FALSE(store().Find(d.symbol2));
}

// A part taken out of its owning list while a schematic lists it passes to the schematic and goes with it.
void PlantFaultTest::RemovedPart()
{
    ASSERT_EQ(Attr(d.symbol1, u"LabelSymbols")->RemoveValue(CComVariant(1), 1), S_OK);
    EXPECT_EQ(store().Find(d.labelSymbol)->owner, d.schematic) << "the schematic that lists it takes it over";
    // Listed by no other owner, a removed part is left without one, neither deleted nor framed.
    ASSERT_EQ(Attr(d.schematic, u"DrawnElements")->RemoveObjectValue(Dispatch(d.symbol2), CComVariant()), S_OK);
    EXPECT_EQ(store().Find(d.symbol2)->owner, 0);
    Save();
    auto loaded = Reload();
    EXPECT_EQ(Dump(loaded->GetStore()), Dump(store()));
    ASSERT_EQ(loaded->GetStore().Delete(d.schematic), S_OK);
    EXPECT_FALSE(loaded->GetStore().Find(d.labelSymbol));
    EXPECT_TRUE(loaded->GetStore().Find(d.symbol2));
}

// A null BSTR came back from the file as empty text.
void PlantFaultTest::NullText()
{
    const CComVariant null(static_cast<const OLECHAR*>(nullptr)), empty(u"");
    for (const auto& [id, value] : {std::pair{d.item1, &null}, std::pair{d.item2, &empty}}) {
        ASSERT_EQ(Attr(id, u"ClientId")->PutValue(CComVariant(), CComVariant(), *value), S_OK);
        ASSERT_EQ(Bag(Obj(id).Get())->Write(CComVariant(u"Text"), *value), S_OK);
    }
    Save();
    auto loaded = Reload();
    for (const auto& [id, isNull] : {std::pair{d.item1, true}, std::pair{d.item2, false}}) {
        SCOPED_TRACE(isNull ? "null" : "empty");
        ComPtr<LMObject> o;
        ASSERT_EQ(loaded->ObjectStore()->GetObject(id, &o), S_OK);
        CComVariant entry;
        ASSERT_EQ(Bag(o.Get())->Read(CComVariant(u"Text"), &entry), S_OK);
        for (const VARIANT& v : {Value(Attr(o.Get(), u"ClientId").Get()), entry}) {
            EXPECT_EQ(v.vt, VT_BSTR);
            EXPECT_EQ(v.bstrVal == nullptr, isNull);
            EXPECT_EQ(SysStringLen(v.bstrVal), 0u);
        }
    }
}

} // namespace
} // namespace objectdb::test
