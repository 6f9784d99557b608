#pragma once
/// Plant database files: a SQLite file read whole into a Store at start, and the objects changed
/// since the last save written back in one transaction. Schema: platform/objectdb/README.md.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include "objectdb/store.h"

struct sqlite3;

namespace objectdb {

namespace plantsql {
class Writer;
class WriterLock;
} // namespace plantsql

/// Closes a SQLite connection (the holder of PlantFile's).
struct SqliteCloser {
    void operator()(sqlite3* db) const;
};

class PlantFile {
public:
    /// The schema version this code reads and writes (`PRAGMA user_version`).
    static constexpr int kSchemaVersion = 1;

    /// The SQL that makes the tables of an empty plant database (set `user_version` too): for
    /// plants written as SQL scripts.
    static const char* Schema();

    /// Opens a plant database and reads it into `store`, which must be empty. On failure answers
    /// null with a message naming the table and row, and the store is left as it was.
    /// `readOnly` opens the file read-only: SaveChanges then refuses. A writable open holds the
    /// file for its life: while it does, another writable open, Create or SaveAll of that file,
    /// by any path to it, fails with "<path> is in use by another session that saves to it";
    /// readers may still open. A writable open of a file that cannot be written (no write
    /// permission, a read-only file system) fails with "<path> cannot be written: <reason>", and
    /// one of a file with more than one name (a hard link) with "<path> cannot be saved to: the
    /// file has N names (hard links), ...": a save cut short leaves its journal beside one name
    /// only. The hold and those checks come before the plant is read: when another session holds
    /// the file, it has more names or it cannot be written, `unheld` (if given) is set and the
    /// file is not read at all. A read-only open of a file with more names first plays back a
    /// journal left beside another name in its folder.
    static std::unique_ptr<PlantFile> Open(const std::string& path, Store& store, bool readOnly,
                                           std::u16string& problem, bool* unheld = nullptr);
    /// Writes the whole store into a new file at `path` (replacing one there by rename, only once
    /// the new file is complete), keeps it open for SaveChanges and clears the store's change log.
    static std::unique_ptr<PlantFile> Create(const std::string& path, Store& store, std::u16string& problem);

    /// Open read-only, load, close.
    static bool Load(const std::string& path, Store& store, std::u16string& problem);
    /// Create, then close.
    static bool SaveAll(const std::string& path, Store& store, std::u16string& problem);

    /// Whether a plant database can keep the value (its type is in the file's table of types):
    /// the store refuses any other at the write, so that no save meets one.
    static bool Keeps(const VARIANT& value);
    /// Why a value cannot be kept: "object 4, <what>: a value of type 8195 cannot be kept in a
    /// plant database", `what` naming the attribute or entry.
    static std::u16string CannotKeep(ObjectId id, std::u16string_view what, VARTYPE vt);

    ~PlantFile();
    PlantFile(const PlantFile&) = delete;
    PlantFile& operator=(const PlantFile&) = delete;

    /// Writes the objects the store changed since its last save (and the case names and highest
    /// id when they differ from the file's) in one transaction, then marks the store saved.
    /// On failure nothing is written, the change log is kept, and the file takes no more writes:
    /// every later save with objects or case names to write fails with the first one's reason
    /// (one with nothing to write, or only the highest id, succeeds and writes nothing). A save
    /// with objects or case names to write to a file that has been given another name since it
    /// was opened (a hard link) is refused, before anything is written, with the message a
    /// writable open of it gives (one with only the highest id succeeds and writes nothing);
    /// that is no failed write: once the other names go, saves go on.
    bool SaveChanges(Store& store, std::u16string& problem);

    /// The file may not grow beyond `bytes` (whole pages, and never less than it holds now): a
    /// save that needs more fails as it would on a full disk. A way to meet that failure without
    /// filling a disk. False with SQLite's message when the limit cannot be set.
    bool LimitSize(std::int64_t bytes, std::u16string& problem);

    const std::string& Path() const { return path_; }
    bool ReadOnly() const { return !lock_; }
    /// Why the first failed save failed; empty while every save succeeded.
    const std::u16string& Failure() const { return failure_; }

private:
    /// SaveChanges' transaction; on failure `problem` says why, without the file's path.
    bool WriteChanges(Store& store, std::u16string& problem);

    PlantFile(std::string path, std::unique_ptr<sqlite3, SqliteCloser> db, std::unique_ptr<plantsql::WriterLock> lock);

    std::unique_ptr<plantsql::WriterLock> lock_; ///< null when read-only; let go after the connection closes
    std::string path_;
    std::unique_ptr<sqlite3, SqliteCloser> db_;
    std::unique_ptr<plantsql::Writer> writer_; ///< made by the first save
    ObjectId savedHighestId_ = 0;
    std::map<LONG, std::u16string> savedCases_;
    std::u16string failure_; ///< the first failed save's reason: no more is written
};

} // namespace objectdb
