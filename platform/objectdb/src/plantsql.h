#pragma once
// What the plant file's reader and writer share: the schema, prepared statements with sticky
// errors, and the encoding of typed values as a (vt, value) column pair.

#include <sqlite3.h>
#include <memory>
#include <string>
#include <string_view>
#include "objectdb/plantfile.h"
#include "objectdb/store.h"

namespace objectdb::plantsql {

/// The tables of a plant database, version PlantFile::kSchemaVersion (README: "Plant database files").
extern const char* const kSchema;

using DbHandle = std::unique_ptr<sqlite3, SqliteCloser>;

/// Opens a plant database (SQLITE_OPEN_* flags) and checks that it is one of this schema
/// version; null with a message naming the file otherwise.
DbHandle OpenPlant(const std::string& path, int flags, bool checkVersion, std::u16string& problem);

/// Plays back the journal of a save cut short through a read-write connection, so the file is
/// as after its last save and the journal goes; false with a message when it cannot.
bool RollBack(const std::string& path, std::u16string& problem);

/// For a reader of a file with more than one name: plays back, as RollBack does, the journal of
/// a save cut short that lies beside another name of the file in its folder, which SQLite, opening
/// `path`, would not look for. Names in other folders are not found. False with a message when
/// a journal found cannot be played back.
bool RollBackOtherNames(const std::string& path, std::u16string& problem);

/// The mark of the one session that writes a plant file: an exclusive flock on the plant file
/// itself, so that every path to it (links, hard links) meets the same lock; held while this
/// lives and dropped by the system when its process dies.
class WriterLock {
public:
    /// Takes the lock of the file `plant` names. Null with a message when another session holds
    /// it or the file has more than one name (`refused` set for both), or it cannot be opened.
    static std::unique_ptr<WriterLock> Take(const std::string& plant, std::u16string& problem, bool* refused = nullptr);
    /// For a new file that will replace `plant`: takes the lock of `fresh` (made, and emptied)
    /// and then of the file `plant` names now, when there is one. Null with a message when
    /// either is held by another session; `fresh` is then left as it was found or removed.
    static std::unique_ptr<WriterLock> TakeForReplacing(const std::string& plant, const std::string& fresh,
                                                        std::u16string& problem);
    /// Whether the held file has one name (one `fstat`); false with the message a writable open
    /// of a file with more names gives, naming `plant`.
    bool HasOneName(const std::string& plant, std::u16string& problem) const;
    /// Once `fresh` took the plant's name: lets go of the file it replaced.
    void Replaced();
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    WriterLock(int fd, int replaced) : fd_(fd), replaced_(replaced) {}
    int fd_;            ///< the held file: the plant, or the file that will replace it
    int replaced_ = -1; ///< the plant being replaced, held until its replacement has its name
};

/// Reads every table of an open plant database into `stage`, an empty store; false with a
/// message naming the table and row. `savedHighestId` receives the file's highest issued id.
bool ReadPlant(sqlite3* db, Store& stage, ObjectId& savedHighestId, std::u16string& problem);

/// SQLite's last message for the connection, as UTF-16.
std::u16string ErrorText(sqlite3* db);
/// Runs SQL without results; on failure sets `problem` to what SQLite said, after `context`.
bool Exec(sqlite3* db, const char* sql, std::u16string_view context, std::u16string& problem);

/// A prepared statement. A failed bind is remembered and answered by the next Step, so a row's
/// binds need no checks of their own.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared() const { return s_ != nullptr; }
    Statement& Bind(int i, sqlite3_int64 v);
    Statement& Bind(int i, std::u16string_view text);
    Statement& BindNull(int i);
    /// Binds a typed value to columns (vtColumn, vtColumn + 1); false for a type the file cannot keep.
    bool BindValue(int vtColumn, const VARIANT& value);
    /// SQLITE_ROW, SQLITE_DONE or an error code (a failed bind's, if any).
    int Step();
    /// Steps a statement without results and resets it; false on error.
    bool Run();
    void Reset();

    int Type(int c) const { return sqlite3_column_type(s_, c); }
    sqlite3_int64 Int(int c) const { return sqlite3_column_int64(s_, c); }
    double Real(int c) const { return sqlite3_column_double(s_, c); }
    std::u16string Text(int c) const;
    /// The column as UTF-8 text, valid until the next step: for comparing names without converting.
    std::string_view Utf8(int c) const
    {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string_view();
    }
    /// Reads the typed value of columns (vtColumn, vtColumn + 1); false with `why` when the stored
    /// value does not fit its type.
    bool ReadValue(int vtColumn, CComVariant& out, std::u16string& why) const;

private:
    sqlite3_stmt* s_ = nullptr;
    int bindError_ = SQLITE_OK;
};

/// Decimal text of a number, for messages.
std::u16string Num(sqlite3_int64 n);

/// The VARTYPE a slot row uses for an object value (its id in the value column).
inline constexpr sqlite3_int64 kObjectVt = VT_DISPATCH;

} // namespace objectdb::plantsql
