/*
 * Opens plant databases, holds their table layout, and moves typed values between VARIANTs and
 * SQLite columns. An open that meets the journal of an unfinished save through a read-only
 * connection has it played back through a short-lived read-write one, then tries once more.
 * Statements are bound, run and reset in a cycle, with the first bind error held until the step,
 * so callers can chain binds and test one result. One rule table decides which VARTYPEs are kept
 * and how, and writing, reading and the check made ahead of a save all consult it, so they agree
 * on what a plant can hold.
 */
#include "plantsql.h"

#include <sys/stat.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>
#include "com/safearray.h"
#include "win/winutf.h"

namespace objectdb {

void SqliteCloser::operator()(sqlite3* db) const
{
    // The v2 close accepts a null handle, and while a statement is still open it puts the real
    // close off until that statement is finalized.
    sqlite3_close_v2(db);
}

namespace plantsql {

// Per-object tables are keyed by the object first (WITHOUT ROWID clusters an object's rows), so
// rewriting one object is a few range deletes and inserts whatever the plant's size.
const char* const kSchema = R"sql(
CREATE TABLE plant(highest_id INTEGER NOT NULL);
CREATE TABLE cases(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE objects(
  id INTEGER PRIMARY KEY,
  class TEXT NOT NULL,
  owner INTEGER NOT NULL DEFAULT 0,
  owner_attribute TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL DEFAULT '',
  editable INTEGER NOT NULL DEFAULT 1,
  available INTEGER NOT NULL DEFAULT 1,
  claim_status INTEGER NOT NULL DEFAULT 0);
CREATE TABLE slots(
  object INTEGER NOT NULL,
  attribute TEXT NOT NULL,
  case_id INTEGER NOT NULL DEFAULT -1,
  idx INTEGER NOT NULL DEFAULT 1,
  vt INTEGER NOT NULL,
  value,
  prefix TEXT,
  suffix TEXT,
  substitution TEXT,
  flags INTEGER NOT NULL DEFAULT 0,
  hold INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(object, attribute, case_id, idx)) WITHOUT ROWID;
CREATE TABLE bag(
  object INTEGER NOT NULL, name TEXT NOT NULL, vt INTEGER NOT NULL, value,
  PRIMARY KEY(object, name)) WITHOUT ROWID;
CREATE TABLE users(
  object INTEGER NOT NULL, position INTEGER NOT NULL, client TEXT NOT NULL, vt INTEGER NOT NULL, value,
  PRIMARY KEY(object, position)) WITHOUT ROWID;
CREATE TABLE privileges(
  object INTEGER NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL, vt INTEGER NOT NULL, value,
  PRIMARY KEY(object, position)) WITHOUT ROWID;
CREATE TABLE named_objects(
  object INTEGER NOT NULL, name TEXT NOT NULL, status INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(object, name)) WITHOUT ROWID;
CREATE TABLE triggers(
  object INTEGER NOT NULL, name TEXT NOT NULL, mode INTEGER NOT NULL DEFAULT 0, service TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(object, name)) WITHOUT ROWID;
CREATE TABLE trigger_keys(
  object INTEGER NOT NULL, trigger TEXT NOT NULL, key TEXT NOT NULL,
  PRIMARY KEY(object, trigger, key)) WITHOUT ROWID;
CREATE TABLE trigger_reads(
  object INTEGER NOT NULL, trigger TEXT NOT NULL, key TEXT NOT NULL, position INTEGER NOT NULL,
  read_object INTEGER NOT NULL, read_attribute TEXT NOT NULL,
  read_case INTEGER NOT NULL DEFAULT -1, read_idx INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(object, trigger, key, position)) WITHOUT ROWID;
)sql";

namespace {

/// Opens and checks the version; `hotJournal` tells that a read-only connection met the
/// journal of a save cut short, which it cannot play back.
DbHandle OpenOnce(const std::string& path, int flags, bool checkVersion, std::u16string& problem, bool& hotJournal)
{
    // OpenPlant passes the same flag to its second try, so the first try's answer must not linger.
    hotJournal = false;
    sqlite3* raw = nullptr;
    // One thread uses a connection: SQLite's own locking is not needed.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually returns a handle even when the open fails, and it must be closed too. Owning
    // it before the result is tested covers both paths and keeps it alive while ErrorText reads
    // its message.
    DbHandle db(raw);
    if (rc != SQLITE_OK) {
        problem = u"cannot open " + ToUtf16(path) + u": " + ErrorText(raw);
        return nullptr;
    }
    // Waits up to five seconds for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(db.get(), 5000);
    // A file being created has no version yet, so its writer asks for no check.
    if (!checkVersion) return db;
    Statement version(db.get(), "PRAGMA user_version");
    // SQLite opens lazily: this is the first real read, so a file that is no database, or one with
    // a hot journal, shows itself here and not at the open.
    if (!version.Prepared() || version.Step() != SQLITE_ROW) {
        // The error code belongs to the connection's latest call, so it is read before anything
        // else uses the connection. Only a read-only open reports a hot journal; a read-write one
        // plays it back during the read above.
        hotJournal = (flags & SQLITE_OPEN_READONLY) && sqlite3_extended_errcode(db.get()) == SQLITE_READONLY_ROLLBACK;
        problem = ToUtf16(path) + u" is not a plant database: " + ErrorText(db.get());
        return nullptr;
    }
    // Older and newer versions are refused alike.
    if (version.Int(0) != PlantFile::kSchemaVersion) {
        problem = ToUtf16(path) + u" is not a plant database of schema version " + Num(PlantFile::kSchemaVersion) +
                  u": its user_version is " + Num(version.Int(0));
        return nullptr;
    }
    return db;
}

} // namespace

// Plays back the journal beside this exact name, if it is hot. Without the create flag a missing
// file is a failure and is not made anew. True means the file could be read, not that a journal
// was found; a journal whose writer still holds its lock is not hot and stays.
bool RollBack(const std::string& path, std::u16string& problem)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle writer(raw);
    sqlite3_busy_timeout(writer.get(), 5000); // a reader of the plant holds it briefly
    // Any read through a read-write connection plays a hot journal back.
    if (rc == SQLITE_OK && sqlite3_exec(writer.get(), "PRAGMA user_version", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    problem = u"cannot roll back the unfinished save of " + ToUtf16(path) + u": " + ErrorText(writer.get());
    return false;
}

// Plays back journals lying beside other hard links of the file in the same directory. SQLite
// looks only beside the name it opens, so it would miss them. A file that is missing, not regular
// or has a single name needs nothing and gives true.
bool RollBackOtherNames(const std::string& path, std::u16string& problem)
{
    namespace fs = std::filesystem;
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_nlink <= 1) return true;
    // SQLite resolves symbolic links: a journal lies beside the file's real name, never a link's.
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error) return true; // the open says what is wrong with the path
    constexpr std::string_view kJournal = "-journal";
    std::vector<fs::path> others;
    for (fs::directory_iterator it(real.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // A file called just "-journal" is skipped too, as no database name would be left. From
        // "b.db-journal" the next line gets "b.db".
        if (name.size() <= kJournal.size() || !name.ends_with(kJournal)) continue;
        const fs::path named = it->path().parent_path() / name.substr(0, name.size() - kJournal.size());
        struct stat other {};
        // Device and inode together identify the file, so an unrelated database's journal is left
        // alone. lstat does not follow symbolic links, so a link to the plant does not count as
        // another name. The real name's own journal is left to the open.
        if (named != real && ::lstat(named.c_str(), &other) == 0 && other.st_dev == file.st_dev && other.st_ino == file.st_ino)
            others.push_back(named);
    }
    // Done after the scan because a playback deletes its journal, which would change the directory
    // while it is being walked.
    for (const fs::path& other : others) {
        if (RollBack(other.string(), problem)) continue;
        problem += u" (another name of " + ToUtf16(path) + u")";
        return false;
    }
    return true;
}

// Tries at most twice. The first try's text can remain in `problem` although the second succeeds,
// so callers must test the handle, not the text.
DbHandle OpenPlant(const std::string& path, int flags, bool checkVersion, std::u16string& problem)
{
    bool hotJournal = false;
    DbHandle db = OpenOnce(path, flags, checkVersion, problem, hotJournal);
    if (!hotJournal) return db;
    // A process killed during a save left its journal: put the file back as after the last
    // save, then read it as asked.
    if (!RollBack(path, problem)) return nullptr;
    return OpenOnce(path, flags, checkVersion, problem, hotJournal);
}

std::u16string ErrorText(sqlite3* db)
{
    // The message is SQLite's own and lasts only until the connection's next call, so ask for it
    // right after the failure. A null handle means SQLite could not allocate even the connection.
    return ToUtf16(db ? sqlite3_errmsg(db) : "out of memory");
}

// Runs one or more statements separated by semicolons and stops at the first that fails; those
// before it stay in effect unless a transaction undoes them.
bool Exec(sqlite3* db, const char* sql, std::u16string_view context, std::u16string& problem)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    problem = std::u16string(context) + ErrorText(db);
    return false;
}

std::u16string Num(sqlite3_int64 n)
{
    return ToUtf16(std::to_string(n));
}

Statement::Statement(sqlite3* db, const char* sql)
{
    // The persistent flag tells SQLite the statement will be kept and reused. After a failed
    // prepare the null statement makes each bind return a misuse error, which Step then reports
    // instead of running.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
}

Statement& Statement::Bind(int i, sqlite3_int64 v)
{
    int rc = sqlite3_bind_int64(s_, i, v);
    // The first error is kept, so a later bind that succeeds cannot hide it.
    if (bindError_ == SQLITE_OK) bindError_ = rc;
    return *this;
}

Statement& Statement::Bind(int i, std::u16string_view text)
{
    // SQLite binds a null pointer as NULL, which the NOT NULL text columns refuse, so an empty
    // view without data becomes an empty string. The length is in bytes: three characters are 6.
    // SQLITE_TRANSIENT copies the text, so a temporary may end before the step.
    int rc = sqlite3_bind_text16(s_, i, text.data() ? text.data() : u"",
                                 static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    if (bindError_ == SQLITE_OK) bindError_ = rc;
    return *this;
}

Statement& Statement::BindNull(int i)
{
    int rc = sqlite3_bind_null(s_, i);
    if (bindError_ == SQLITE_OK) bindError_ = rc;
    return *this;
}

int Statement::Step()
{
    // A row with a parameter that failed to bind is not run, as it would store NULL there.
    if (bindError_ != SQLITE_OK) return bindError_;
    return sqlite3_step(s_);
}

// For statements that return no rows: a row counts as failure. The reset comes even after an
// error, so the statement is ready for the next object.
bool Statement::Run()
{
    int rc = Step();
    Reset();
    return rc == SQLITE_DONE;
}

void Statement::Reset()
{
    sqlite3_reset(s_);
    // sqlite3_reset keeps the bindings. The slot writer binds prefix, suffix and substitution only
    // for slots that have them, so without this a slot would inherit those of the row before.
    sqlite3_clear_bindings(s_);
    bindError_ = SQLITE_OK;
}

std::u16string Statement::Text(int c) const
{
    // The text is fetched before its byte count, since the fetch may convert it to UTF-16 and the
    // count must be of that form. NULL and empty text both come back empty; a caller that must
    // tell them apart asks the column's type first.
    auto* p = static_cast<const char16_t*>(sqlite3_column_text16(s_, c));
    if (!p) return {};
    return std::u16string(p, static_cast<size_t>(sqlite3_column_bytes16(s_, c)) / sizeof(char16_t));
}

namespace {

enum class Storage { Null, Integer, Real, Text, Blob };

/// How a VARTYPE is kept, and the range of an integer type.
struct TypeRule {
    VARTYPE vt;
    Storage storage;
    // Read for Integer rules only.
    sqlite3_int64 min = 0, max = 0;
};

constexpr sqlite3_int64 kI64Min = std::numeric_limits<sqlite3_int64>::min();
constexpr sqlite3_int64 kI64Max = std::numeric_limits<sqlite3_int64>::max();

// A type without a row here is refused both ways. A new integer type also needs a case in
// IntegerOf and SetInteger, whose defaults would otherwise store 0 and leave the value unset.
constexpr TypeRule kRules[] = {
    {VT_EMPTY, Storage::Null},
    {VT_NULL, Storage::Null},
    {VT_I1, Storage::Integer, -128, 127},
    {VT_UI1, Storage::Integer, 0, 255},
    {VT_I2, Storage::Integer, -32768, 32767},
    {VT_UI2, Storage::Integer, 0, 65535},
    {VT_I4, Storage::Integer, INT32_MIN, INT32_MAX},
    {VT_INT, Storage::Integer, INT32_MIN, INT32_MAX},
    {VT_ERROR, Storage::Integer, INT32_MIN, INT32_MAX},
    {VT_UI4, Storage::Integer, 0, UINT32_MAX},
    {VT_UINT, Storage::Integer, 0, UINT32_MAX},
    {VT_I8, Storage::Integer, kI64Min, kI64Max},
    {VT_UI8, Storage::Integer, kI64Min, kI64Max}, // kept as the same 64 bits
    {VT_CY, Storage::Integer, kI64Min, kI64Max},  // the scaled integer
    {VT_BOOL, Storage::Integer, kI64Min, kI64Max}, // 1 or 0; any non-zero reads as true
    {VT_R4, Storage::Real},
    {VT_R8, Storage::Real},
    {VT_DATE, Storage::Real},
    {VT_BSTR, Storage::Text},
    {VT_ARRAY | VT_UI1, Storage::Blob},
};

// Takes the full 64 bits so that a bad number in a file is not cut down to a valid type: 65539
// would become 3, VT_I4, as a VARTYPE.
const TypeRule* RuleOf(sqlite3_int64 vt)
{
    for (const TypeRule& r : kRules)
        if (r.vt == vt) return &r;
    return nullptr;
}

/// A byte array is kept as one blob: only one dimension comes back.
bool KeptWhole(const TypeRule& rule, const VARIANT& v)
{
    return rule.storage != Storage::Blob || (v.parray && v.parray->cDims == 1);
}

sqlite3_int64 IntegerOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_ERROR: return v.scode;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    case VT_I8: return v.llVal;
    // The largest unsigned value is stored as -1, and SetInteger's cast turns it back into the
    // same bits.
    case VT_UI8: return static_cast<sqlite3_int64>(v.ullVal);
    case VT_CY: return v.cyVal.int64;
    case VT_BOOL: return v.boolVal ? 1 : 0;
    default: return 0;
    }
}

// The caller has checked the range against the type's rule, so the narrowing casts lose nothing.
void SetInteger(VARIANT& v, VARTYPE vt, sqlite3_int64 n)
{
    v.vt = vt;
    switch (vt) {
    case VT_I1: v.cVal = static_cast<CHAR>(n); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(n); break;
    case VT_I2: v.iVal = static_cast<SHORT>(n); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(n); break;
    case VT_I4: v.lVal = static_cast<LONG>(n); break;
    case VT_INT: v.intVal = static_cast<INT>(n); break;
    case VT_ERROR: v.scode = static_cast<SCODE>(n); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(n); break;
    case VT_UINT: v.uintVal = static_cast<UINT>(n); break;
    case VT_I8: v.llVal = n; break;
    case VT_UI8: v.ullVal = static_cast<ULONGLONG>(n); break;
    case VT_CY: v.cyVal.int64 = n; break;
    case VT_BOOL: v.boolVal = n ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: break;
    }
}

double RealOf(const VARIANT& v)
{
    // Every float is exact as a double, so a VT_R4 returns from the file as the same number.
    return v.vt == VT_R4 ? static_cast<double>(v.fltVal) : v.vt == VT_DATE ? v.date : v.dblVal;
}

void SetReal(VARIANT& v, VARTYPE vt, double d)
{
    v.vt = vt;
    if (vt == VT_R4) v.fltVal = static_cast<float>(d);
    else if (vt == VT_DATE) v.date = d;
    else v.dblVal = d;
}

const char16_t* StorageName(int type)
{
    switch (type) {
    case SQLITE_INTEGER: return u"an integer";
    case SQLITE_FLOAT: return u"a real";
    case SQLITE_TEXT: return u"text";
    case SQLITE_BLOB: return u"a blob";
    default: return u"null";
    }
}

} // namespace

// Fills two neighbouring parameters, the type at `vtColumn` and the value after it: 5 and 6 for a
// slot. False means the type or array shape cannot be kept, and nothing was bound by this call. A
// bind that SQLite refuses still gives true and shows at the step.
bool Statement::BindValue(int vtColumn, const VARIANT& value)
{
    const TypeRule* rule = RuleOf(value.vt);
    if (!rule || !KeptWhole(*rule, value)) return false;
    Bind(vtColumn, value.vt);
    const int c = vtColumn + 1;
    switch (rule->storage) {
    case Storage::Null: BindNull(c); break;
    case Storage::Integer: Bind(c, IntegerOf(value)); break;
    case Storage::Real: {
        int rc = sqlite3_bind_double(s_, c, RealOf(value)); // NaN is stored as NULL, read back as NaN
        if (bindError_ == SQLITE_OK) bindError_ = rc;
        break;
    }
    case Storage::Text:
        // A null BSTR is NULL, so that it comes back null rather than empty.
        if (!value.bstrVal) BindNull(c);
        else Bind(c, std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
        break;
    case Storage::Blob: {
        SAFEARRAY* a = value.parray;
        const ULONG n = a->rgsabound[0].cElements;
        // An empty array may have no data pointer, and a null one would bind NULL; the literal
        // makes it a blob of length 0. Elements are single bytes, so their count is the size.
        int rc = sqlite3_bind_blob(s_, c, n ? a->pvData : "", static_cast<int>(n), SQLITE_TRANSIENT);
        if (bindError_ == SQLITE_OK) bindError_ = rc;
        break;
    }
    }
    return true;
}

bool Statement::ReadValue(int vtColumn, CComVariant& out, std::u16string& why) const
{
    // Cleared first and set only once a value has passed its checks, so a failed read leaves it
    // empty.
    out.Clear();
    // Types are asked before any conversion: after one SQLite's answer is undefined.
    const int c = vtColumn + 1;
    const int type = Type(c);
    // SQLite would convert text such as "3" to the number 3, so a type column that is not stored
    // as an integer is refused.
    const bool vtInteger = Type(vtColumn) == SQLITE_INTEGER;
    const sqlite3_int64 vt = Int(vtColumn);
    const TypeRule* rule = vtInteger ? RuleOf(vt) : nullptr;
    if (!rule) {
        why = u"the value type " + Text(vtColumn) + u" is not one a plant database keeps";
        return false;
    }
    auto mismatch = [&] {
        why = u"a value of type " + Num(vt) + u" is stored as " + StorageName(type);
        return false;
    };
    switch (rule->storage) {
    case Storage::Null: out.vt = static_cast<VARTYPE>(vt); return true;
    case Storage::Integer: {
        if (type != SQLITE_INTEGER) return mismatch();
        const sqlite3_int64 n = Int(c);
        // Checked before the cast: 300 under VT_UI1 would otherwise come back as 44.
        if (n < rule->min || n > rule->max) {
            why = u"the value " + Num(n) + u" is out of range for type " + Num(vt);
            return false;
        }
        SetInteger(out, rule->vt, n);
        return true;
    }
    case Storage::Real:
        // The value column has no declared type, so a whole number put there as an integer stays
        // one; it is taken as a real.
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER && type != SQLITE_NULL) return mismatch();
        SetReal(out, rule->vt, type == SQLITE_NULL ? std::nan("") : Real(c));
        return true;
    case Storage::Text: {
        if (type != SQLITE_TEXT && type != SQLITE_NULL) return mismatch();
        out.vt = VT_BSTR;
        if (type == SQLITE_NULL) return true; // a null BSTR
        std::u16string text = Text(c);
        out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return true;
    }
    case Storage::Blob: {
        if (type != SQLITE_BLOB && type != SQLITE_NULL) return mismatch();
        // Fetched before its size, as with text. For an empty blob the pointer is null, hence the
        // test of `n` before the copy.
        const void* data = sqlite3_column_blob(s_, c);
        const ULONG n = static_cast<ULONG>(sqlite3_column_bytes(s_, c));
        SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, n);
        if (!a) {
            why = u"out of memory";
            return false;
        }
        if (n) std::memcpy(a->pvData, data, n);
        out.vt = VT_ARRAY | VT_UI1;
        // The variant owns the array from here and frees it when cleared.
        out.parray = a;
        return true;
    }
    }
    return mismatch();
}

} // namespace plantsql

// Applies the same two tests as BindValue, so a value accepted here is not refused there for its
// type or shape.
bool PlantFile::Keeps(const VARIANT& value)
{
    const plantsql::TypeRule* rule = plantsql::RuleOf(value.vt);
    return rule && plantsql::KeptWhole(*rule, value);
}

// Shared with the writer, so both word a refusal alike. An object reference, type 9, in entry X of
// object 12 gives "object 12, bag entry X: a value of type 9 cannot be kept in a plant database".
std::u16string PlantFile::CannotKeep(ObjectId id, std::u16string_view what, VARTYPE vt)
{
    return u"object " + plantsql::Num(id) + u", " + std::u16string(what) + u": a value of type " + plantsql::Num(vt) +
           u" cannot be kept in a plant database";
}

} // namespace objectdb
