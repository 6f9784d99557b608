// Writing a store to a plant database: the whole store into a new file, or the objects changed
// since the last save, each rewritten whole (its rows deleted and inserted again) in one transaction.

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "objectdb/plantfile.h"
#include "plantsql.h"
#include "win/winutf.h"

namespace objectdb {

namespace plantsql {

/// The writer's prepared statements, made once per file.
class Writer {
public:
    explicit Writer(sqlite3* db)
        : db_(db),
          objects_(db, "INSERT INTO objects VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
          slots_(db, "INSERT INTO slots VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
          bag_(db, "INSERT INTO bag VALUES(?1, ?2, ?3, ?4)"),
          privileges_(db, "INSERT INTO privileges VALUES(?1, ?2, ?3, ?4, ?5)"),
          clearCases_(db, "DELETE FROM cases"),
          case_(db, "INSERT INTO cases VALUES(?1, ?2)"),
          clearPlant_(db, "DELETE FROM plant"),
          plant_(db, "INSERT INTO plant VALUES(?1)")
    {
        for (const char* table : kTables) {
            const std::string key = table == std::string_view("objects") ? "id" : "object";
            erase_.push_back(std::make_unique<Statement>(db, ("DELETE FROM " + std::string(table) + " WHERE " + key + " = ?1").c_str()));
            Check(*erase_.back());
        }
        for (const Statement* s : {&objects_, &slots_, &bag_, &privileges_, &clearCases_, &case_, &clearPlant_, &plant_})
            Check(*s);
    }

    /// False with SQLite's message when the file lacks a table or column of the schema.
    bool Prepared(std::u16string& problem) const
    {
        if (!prepareError_.empty()) problem = u"the file does not have the plant schema: " + prepareError_;
        return prepareError_.empty();
    }

    /// Deletes every row of an object.
    bool Erase(ObjectId id, std::u16string& problem)
    {
        for (const auto& s : erase_)
            if (!s->Bind(1, id).Run()) return Failed(u"deleting", id, problem);
        return true;
    }

    /// Inserts every row of a live object.
    bool Write(const Store& store, const ObjectRecord& o, std::u16string& problem)
    {
        const ObjectRecord* owner = o.owner ? store.Find(o.owner) : nullptr;
        const bool owned = owner && o.ownerSlot >= 0 && static_cast<size_t>(o.ownerSlot) < owner->cls->slots.size();
        objects_.Bind(1, o.id).Bind(2, o.cls->name).Bind(3, owned ? owner->id : 0)
            .Bind(4, owned ? owner->cls->slots[static_cast<size_t>(o.ownerSlot)]->name : u"")
            .Bind(5, o.name).Bind(6, o.editable).Bind(7, o.available).Bind(8, o.claimStatus);
        if (!objects_.Run()) return Failed(u"writing", o.id, problem);
        return Slots(o, problem) && Rest(o, problem);
    }

    /// Rewrites the highest issued id and, when `cases`, the case names.
    bool WriteState(Store& store, bool cases, std::u16string& problem)
    {
        bool ok = clearPlant_.Run() && plant_.Bind(1, store.HighestId()).Run();
        if (ok && cases) {
            ok = clearCases_.Run();
            for (auto it = store.CaseNames().begin(); ok && it != store.CaseNames().end(); ++it)
                ok = case_.Bind(1, it->first).Bind(2, it->second).Run();
        }
        if (!ok) problem = u"writing the plant's cases and highest id: " + plantsql::ErrorText(db_);
        return ok;
    }

private:
    // Files of earlier builds kept user rows, triggers and data view status: erased with the
    // object's other rows, never written again.
    static constexpr const char* kTables[] = {"objects", "slots", "bag", "users", "privileges",
                                              "named_objects", "triggers", "trigger_keys", "trigger_reads"};

    void Check(const Statement& s)
    {
        if (!s.Prepared() && prepareError_.empty()) prepareError_ = plantsql::ErrorText(db_);
    }

    bool Failed(const char16_t* doing, ObjectId id, std::u16string& problem)
    {
        problem = std::u16string(doing) + u" object " + plantsql::Num(id) + u": " + plantsql::ErrorText(db_);
        return false;
    }

    bool Slots(const ObjectRecord& o, std::u16string& problem)
    {
        for (const auto& entry : o.values) {
            const AttributeValues* av = &entry.values;
            const AttributeDef& def = *o.cls->slots[entry.slot];
            if (!av || def.ownerDerived) continue;
            if (!List(o.id, def.name, LM_CASE_BASE, av->base, problem)) return false;
            for (const auto& [caseId, list] : av->cases)
                if (!List(o.id, def.name, caseId, list, problem)) return false;
        }
        return true;
    }

    bool List(ObjectId id, const std::u16string& attribute, LONG caseId, const ValueList& list, std::u16string& problem)
    {
        for (size_t i = 0; i < list.size(); ++i) {
            const Slot& s = list[i];
            slots_.Bind(1, id).Bind(2, attribute).Bind(3, caseId).Bind(4, static_cast<sqlite3_int64>(i + 1));
            if (s.state == Slot::State::Object) {
                slots_.Bind(5, plantsql::kObjectVt).Bind(6, s.object);
            } else if (s.state == Slot::State::Unset) {
                slots_.Bind(5, VT_EMPTY).BindNull(6);
            } else if (!Typed(slots_, 5, s.value, id,
                              u"attribute " + attribute + u", index " + plantsql::Num(static_cast<sqlite3_int64>(i + 1)),
                              problem)) {
                return false;
            }
            if (s.meta && !s.meta->IsEmpty()) {
                slots_.Bind(7, s.meta->prefix).Bind(8, s.meta->suffix).Bind(9, s.meta->substitution)
                    .Bind(10, s.meta->flags).Bind(11, s.meta->hold);
            } else {
                slots_.Bind(10, 0).Bind(11, 0);
            }
            if (!slots_.Run()) return Failed(u"writing", id, problem);
        }
        return true;
    }

    /// A typed value in a per-object table; `what` names it when its type cannot be kept.
    bool Typed(Statement& s, int vtColumn, const VARIANT& value, ObjectId id, const std::u16string& what,
               std::u16string& problem)
    {
        if (s.BindValue(vtColumn, value)) return true;
        s.Reset();
        problem = PlantFile::CannotKeep(id, what, value.vt);
        return false;
    }

    /// The bag and the privilege rows. User rows, triggers and data view status are working
    /// state of a running service and are not kept; an object's older rows of them are erased.
    bool Rest(const ObjectRecord& o, std::u16string& problem)
    {
        const ObjectId id = o.id;
        for (const auto& [name, value] : o.bag) {
            bag_.Bind(1, id).Bind(2, name);
            if (!Typed(bag_, 3, value, id, u"bag entry " + name, problem)) return false;
            if (!bag_.Run()) return Failed(u"writing", id, problem);
        }
        for (size_t i = 0; i < o.privileges.size(); ++i) {
            privileges_.Bind(1, id).Bind(2, static_cast<sqlite3_int64>(i + 1)).Bind(3, o.privileges[i].name);
            if (!Typed(privileges_, 4, o.privileges[i].value, id, u"privilege " + o.privileges[i].name, problem)) return false;
            if (!privileges_.Run()) return Failed(u"writing", id, problem);
        }
        return true;
    }

    sqlite3* db_;
    std::u16string prepareError_; ///< SQLite's message for the first statement that did not prepare
    std::vector<std::unique_ptr<Statement>> erase_;
    Statement objects_, slots_, bag_, privileges_;
    Statement clearCases_, case_, clearPlant_, plant_;
};

} // namespace plantsql

PlantFile::PlantFile(std::string path, std::unique_ptr<sqlite3, SqliteCloser> db, std::unique_ptr<plantsql::WriterLock> lock)
    : lock_(std::move(lock)), path_(std::move(path)), db_(std::move(db))
{
}

PlantFile::~PlantFile() = default; // the statements go before the connection

namespace {

/// Writes the whole store into a new file at `path`. Without a journal: a file that fails is
/// deleted rather than rolled back.
bool WriteNewFile(const std::string& path, Store& store, std::u16string& problem)
{
    using namespace plantsql;
    DbHandle db = OpenPlant(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, false, problem);
    if (!db) return false;
    const std::u16string where = ToUtf16(path) + u": ";
    const std::string version = "PRAGMA user_version=" + std::to_string(PlantFile::kSchemaVersion);
    if (!Exec(db.get(), "PRAGMA journal_mode=OFF; BEGIN", where, problem) || !Exec(db.get(), kSchema, where, problem) ||
        !Exec(db.get(), version.c_str(), where, problem))
        return false;
    bool ok = true;
    {
        Writer writer(db.get());
        ok = writer.Prepared(problem) && writer.WriteState(store, true, problem);
        store.ForEachObject([&](const ObjectRecord& o) { ok = ok && writer.Write(store, o, problem); });
    }
    if (!ok) problem = where + problem;
    return ok && Exec(db.get(), "COMMIT", where, problem);
}

/// Removes what SQLite may leave beside a database: its journal, and the files of the WAL mode,
/// which a plant never uses but SQLite would read into any file found under that name.
void RemoveSideFiles(const std::string& path)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

void RemoveWithSideFiles(const std::string& path)
{
    std::remove(path.c_str());
    RemoveSideFiles(path);
}

/// Makes the file at `path` whole on its own before a new one takes its name: a journal left by
/// a save cut short is played back into it (a file that cannot take it is being replaced
/// anyway), so no journal remains to be played into the new file.
void Settle(const std::string& path)
{
    std::u16string ignored;
    if (::access((path + "-journal").c_str(), F_OK) == 0) plantsql::RollBack(path, ignored);
    RemoveSideFiles(path);
}

} // namespace

std::unique_ptr<PlantFile> PlantFile::Create(const std::string& path, Store& store, std::u16string& problem)
{
    // The new file is complete before it takes the name, and rename replaces the old one at
    // once: at every moment the path holds one whole plant, the old or the new. The new file is
    // held from the start, so it is the held plant the moment it takes the name.
    const std::string fresh = path + ".new";
    auto lock = plantsql::WriterLock::TakeForReplacing(path, fresh, problem);
    if (!lock) return nullptr;
    RemoveSideFiles(fresh);
    if (!WriteNewFile(fresh, store, problem)) {
        RemoveWithSideFiles(fresh);
        return nullptr;
    }
    Settle(path);
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
        problem = u"cannot rename " + ToUtf16(fresh) + u" to " + ToUtf16(path) + u": " + ToUtf16(std::strerror(errno));
        RemoveWithSideFiles(fresh);
        return nullptr;
    }
    lock->Replaced();
    plantsql::DbHandle db = plantsql::OpenPlant(path, SQLITE_OPEN_READWRITE, true, problem);
    if (!db) return nullptr;
    std::unique_ptr<PlantFile> file(new PlantFile(path, std::move(db), std::move(lock)));
    file->savedHighestId_ = store.HighestId();
    file->savedCases_ = store.CaseNames();
    store.MarkSaved();
    return file;
}

const char* PlantFile::Schema()
{
    return plantsql::kSchema;
}

bool PlantFile::SaveAll(const std::string& path, Store& store, std::u16string& problem)
{
    return Create(path, store, problem) != nullptr;
}

bool PlantFile::SaveChanges(Store& store, std::u16string& problem)
{
    const std::u16string where = ToUtf16(path_) + u": ";
    if (ReadOnly()) {
        problem = where + u"the plant database was opened read-only";
        return false;
    }
    const bool plant = !store.ChangedObjects().empty() || store.CaseNames() != savedCases_;
    if (!plant && store.HighestId() == savedHighestId_) return true;
    // A file that refused a write (a full disk, say) is not tried again: a later save that fitted
    // would keep a session's small changes and drop its large ones at the disk's whim. Ids issued
    // alone (by work rolled back) are let go: nothing in the file names them.
    if (!failure_.empty()) {
        if (!plant) return true;
        problem = where + u"nothing more is saved after a failed save: " + failure_;
        return false;
    }
    // A name given to the file since the last save: a save cut short would leave its journal
    // where a session by that name would not find it. Refused before anything is written, and
    // not a failed write: once the other names go, the file takes saves again. Ids issued alone
    // are let go, as after a failed save.
    if (!lock_->HasOneName(path_, problem)) {
        if (plant) return false;
        problem.clear();
        return true;
    }
    if (WriteChanges(store, problem)) return true;
    failure_ = problem;
    problem = where + problem;
    return false;
}

bool PlantFile::WriteChanges(Store& store, std::u16string& problem)
{
    const bool highest = store.HighestId() != savedHighestId_;
    const bool cases = store.CaseNames() != savedCases_;
    if (!writer_) writer_ = std::make_unique<plantsql::Writer>(db_.get());
    if (!writer_->Prepared(problem)) {
        writer_.reset();
        return false;
    }
    if (!plantsql::Exec(db_.get(), "BEGIN IMMEDIATE", u"", problem)) return false;
    bool ok = true;
    for (auto it = store.ChangedObjects().begin(); ok && it != store.ChangedObjects().end(); ++it) {
        ok = writer_->Erase(*it, problem);
        if (const ObjectRecord* o = store.Find(*it); ok && o) ok = writer_->Write(store, *o, problem);
    }
    ok = ok && ((!highest && !cases) || writer_->WriteState(store, cases, problem));
    if (!ok || !plantsql::Exec(db_.get(), "COMMIT", u"", problem)) {
        // SQLite may have rolled back already (a full disk does); the file is as after the last save.
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    savedHighestId_ = store.HighestId();
    savedCases_ = store.CaseNames();
    store.MarkSaved();
    return true;
}

bool PlantFile::LimitSize(std::int64_t bytes, std::u16string& problem)
{
    plantsql::Statement size(db_.get(), "PRAGMA page_size");
    if (!size.Prepared() || size.Step() != SQLITE_ROW || size.Int(0) <= 0) {
        problem = ToUtf16(path_) + u": " + plantsql::ErrorText(db_.get());
        return false;
    }
    const std::string limit = "PRAGMA max_page_count=" + std::to_string(std::max<std::int64_t>(bytes / size.Int(0), 1));
    return plantsql::Exec(db_.get(), limit.c_str(), ToUtf16(path_) + u": ", problem);
}

} // namespace objectdb
