#pragma once
/// Plant database files: a SQLite file read whole into a Store at start, and the objects changed
/// since the last save written back in one transaction. Schema: platform/objectdb/README.md.

#include <map>
#include <memory>
#include <string>
#include "objectdb/store.h"

struct sqlite3;

namespace objectdb {

namespace plantsql {
class Writer;
}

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
    /// `readOnly` opens the file read-only: SaveChanges then refuses.
    static std::unique_ptr<PlantFile> Open(const std::string& path, Store& store, bool readOnly,
                                           std::u16string& problem);
    /// Writes the whole store into a new file at `path` (replacing one there only once the new
    /// file is complete), keeps it open for SaveChanges and clears the store's change log.
    static std::unique_ptr<PlantFile> Create(const std::string& path, Store& store, std::u16string& problem);

    /// Open read-only, load, close.
    static bool Load(const std::string& path, Store& store, std::u16string& problem);
    /// Create, then close.
    static bool SaveAll(const std::string& path, Store& store, std::u16string& problem);

    ~PlantFile();
    PlantFile(const PlantFile&) = delete;
    PlantFile& operator=(const PlantFile&) = delete;

    /// Writes the objects the store changed since its last save (and the case names and highest
    /// id when they differ from the file's) in one transaction, then marks the store saved.
    /// On failure nothing is written and the change log is kept for the next attempt.
    bool SaveChanges(Store& store, std::u16string& problem);

    const std::string& Path() const { return path_; }
    bool ReadOnly() const { return readOnly_; }

private:
    PlantFile(std::string path, std::unique_ptr<sqlite3, SqliteCloser> db, bool readOnly);

    std::string path_;
    std::unique_ptr<sqlite3, SqliteCloser> db_;
    bool readOnly_;
    std::unique_ptr<plantsql::Writer> writer_; ///< made by the first save
    ObjectId savedHighestId_ = 0;
    std::map<LONG, std::u16string> savedCases_;
};

} // namespace objectdb
