// Reading a plant database into a store. The file is read into a private staging store and
// checked whole; only a file that passed every check is moved into the caller's store, so a
// refused file leaves nothing behind.

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include "objectdb/plantfile.h"
#include "plantsql.h"
#include "win/winutf.h"

namespace objectdb {
namespace plantsql {
namespace {

std::u16string Quoted(std::u16string_view s)
{
    return u"'" + std::u16string(s) + u"'";
}

class Reader {
public:
    Reader(sqlite3* db, Store& stage, std::u16string& problem) : db_(db), stage_(stage), problem_(problem) {}

    bool Run(ObjectId& savedHighestId)
    {
        // User rows, triggers and data view status that files of earlier builds kept belonged to
        // services that are gone (a page records them again): they are not read.
        return Plant(savedHighestId) && Objects() && Owners() && Slots() && OwnersListParts() && Bag() && Privileges() &&
               Cases();
    }

private:
    bool Fail(const char16_t* table, const std::u16string& row, const std::u16string& what)
    {
        problem_ = u"table " + std::u16string(table) + u", row " + row + u": " + what;
        return false;
    }

    /// Runs a query and hands each row to `f`; a SQLite error (a missing table or column) names the table.
    template <class F>
    bool Each(const char16_t* table, const char* sql, F&& f)
    {
        Statement s(db_, sql);
        if (!s.Prepared()) {
            problem_ = u"table " + std::u16string(table) + u": " + ErrorText(db_);
            return false;
        }
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW)
            if (!f(s)) return false;
        if (rc == SQLITE_DONE) return true;
        problem_ = u"table " + std::u16string(table) + u": " + ErrorText(db_);
        return false;
    }

    /// The staged object a row belongs to; fails naming the row when there is none. Rows are
    /// described only when a message needs them (`row` makes the text).
    template <class Row>
    ObjectRecord* Holder(const Statement& s, const char16_t* table, const Row& row)
    {
        const sqlite3_int64 id = s.Int(0);
        ObjectRecord* o = id > 0 && id <= INT32_MAX ? stage_.Find(static_cast<ObjectId>(id)) : nullptr;
        if (!o) Fail(table, row(), u"object " + Num(id) + u" is not in table objects");
        return o;
    }

    template <class Row>
    bool Value(const Statement& s, int vtColumn, CComVariant& out, const char16_t* table, const Row& row)
    {
        std::u16string why;
        return s.ReadValue(vtColumn, out, why) || Fail(table, row(), why);
    }

    /// "(object 5, name 'x')": the first columns of a row, each a number or a quoted text.
    static std::u16string Key(const Statement& s, std::initializer_list<const char16_t*> names)
    {
        std::u16string key = u"(";
        int c = 0;
        for (const char16_t* name : names) {
            key += (c ? u", " : u"") + std::u16string(name) + u" ";
            key += s.Type(c) == SQLITE_TEXT ? Quoted(s.Text(c)) : s.Text(c);
            ++c;
        }
        return key + u")";
    }

    /// The slot of an attribute of a class by its stored name (UTF-8), remembered per class: a
    /// plant names few attributes per class, and comparing bytes costs less than converting.
    LONG SlotOf(const ClassDef& cls, std::string_view utf8Name)
    {
        auto& known = slots_[&cls];
        for (const auto& [name, slot] : known)
            if (name == utf8Name) return slot;
        known.emplace_back(std::string(utf8Name), cls.FindSlot(ToUtf16(utf8Name)));
        return known.back().second;
    }

    /// A class by its stored name (UTF-8), remembered.
    const ClassDef* ClassOf(std::string_view utf8Name)
    {
        auto it = classes_.find(utf8Name);
        if (it == classes_.end())
            it = classes_.emplace(std::string(utf8Name), stage_.Library().FindClass(ToUtf16(utf8Name))).first;
        return it->second;
    }

    bool Plant(ObjectId& savedHighestId)
    {
        savedHighestId = 0;
        return Each(u"plant", "SELECT highest_id FROM plant", [&](const Statement& s) {
            const bool integer = s.Type(0) == SQLITE_INTEGER; // asked before any conversion
            const sqlite3_int64 h = s.Int(0);
            if (!integer || h < 0 || h > Store::kMaxObjectId)
                return Fail(u"plant", u"1", u"highest_id " + s.Text(0) + u" is not an id up to " + Num(Store::kMaxObjectId));
            savedHighestId = static_cast<ObjectId>(h);
            stage_.SetHighestId(savedHighestId);
            return true;
        });
    }

    bool Objects()
    {
        const char* sql = "SELECT id, class, owner, owner_attribute, name, editable, available, claim_status "
                          "FROM objects ORDER BY id";
        return Each(u"objects", sql, [&](const Statement& s) {
            const bool integer = s.Type(0) == SQLITE_INTEGER;
            const sqlite3_int64 id = s.Int(0);
            if (!integer || id <= 0 || id > Store::kMaxObjectId)
                return Fail(u"objects", u"id " + s.Text(0), u"an id is a positive integer up to " + Num(Store::kMaxObjectId));
            const ClassDef* cls = ClassOf(s.Utf8(1));
            if (!cls) return Fail(u"objects", u"id " + s.Text(0), u"unknown class " + Quoted(s.Text(1)));
            ObjectRecord& o = stage_.LoadObject(static_cast<ObjectId>(id), *cls);
            o.name = s.Text(4);
            o.editable = s.Int(5) != 0;
            o.available = s.Int(6) != 0;
            o.claimStatus = static_cast<LONG>(s.Int(7));
            if (s.Int(2) != 0) owners_.push_back({o.id, s.Int(2), s.Text(3)});
            return true;
        });
    }

    /// Owners may come after what they own, so they are resolved once every object is staged.
    bool Owners()
    {
        const ClassDef* lastClass = nullptr;
        const std::u16string* lastName = nullptr;
        LONG slot = -1;
        for (const PendingOwner& p : owners_) {
            auto row = [&] { return u"id " + Num(p.id); };
            ObjectRecord* owner = p.owner > 0 && p.owner <= INT32_MAX ? stage_.Find(static_cast<ObjectId>(p.owner)) : nullptr;
            if (!owner) return Fail(u"objects", row(), u"its owner " + Num(p.owner) + u" is not in table objects");
            if (owner->cls != lastClass || !lastName || *lastName != p.attribute) {
                lastClass = owner->cls;
                lastName = &p.attribute;
                slot = owner->cls->FindSlot(p.attribute);
            }
            if (slot < 0)
                return Fail(u"objects", row(), u"unknown attribute " + Quoted(p.attribute) + u" of class " + owner->cls->name);
            if (!owner->cls->slots[static_cast<size_t>(slot)]->Owns())
                return Fail(u"objects", row(), u"attribute " + Quoted(p.attribute) + u" of class " + owner->cls->name +
                                                 u" does not own its values");
            ObjectRecord* o = stage_.Find(p.id);
            o->owner = owner->id;
            o->ownerSlot = slot;
        }
        return NoOwnerLoops();
    }

    /// An object may not own itself through its owners: ownership walks up the chain.
    bool NoOwnerLoops()
    {
        std::vector<uint8_t> state(static_cast<size_t>(stage_.HighestId()) + 1, 0); // 0 new, 1 on the walk, 2 checked
        for (const PendingOwner& p : owners_) {
            std::vector<ObjectId> walk;
            for (const ObjectRecord* o = stage_.Find(p.id); o && state[static_cast<size_t>(o->id)] != 2;
                 o = stage_.Find(o->owner)) {
                if (state[static_cast<size_t>(o->id)] == 1)
                    return Fail(u"objects", u"id " + Num(o->id), u"it is among its own owners");
                state[static_cast<size_t>(o->id)] = 1;
                walk.push_back(o->id);
            }
            for (ObjectId id : walk) state[static_cast<size_t>(id)] = 2;
        }
        return true;
    }

    bool Slots()
    {
        const char* sql = "SELECT object, attribute, case_id, idx, vt, value, prefix, suffix, substitution, flags, hold "
                          "FROM slots ORDER BY object, attribute, case_id, idx";
        return Each(u"slots", sql, [&](const Statement& s) {
            const bool vtInteger = s.Type(4) == SQLITE_INTEGER, valueInteger = s.Type(5) == SQLITE_INTEGER;
            const sqlite3_int64 caseId = s.Int(2), index = s.Int(3), vt = s.Int(4);
            auto row = [&] { return Key(s, {u"object", u"attribute", u"case", u"index"}); };
            ObjectRecord* o = Holder(s, u"slots", row);
            if (!o) return false;
            const LONG slot = SlotOf(*o->cls, s.Utf8(1));
            if (slot < 0) return Fail(u"slots", row(), u"unknown attribute " + Quoted(s.Text(1)) + u" of class " + o->cls->name);
            const AttributeDef& def = *o->cls->slots[static_cast<size_t>(slot)];
            // A value the database derives (a plant saved while it was stored) is read afresh.
            if (def.ownerDerived) return true;
            if (caseId != LM_CASE_BASE && (!def.caseDependent || caseId < 0 || caseId > INT32_MAX))
                return Fail(u"slots", row(), def.caseDependent ? u"a case is -1 (base) or a case id"
                                                               : u"the attribute has no values per case");
            // Every position has a row, holes included, so each row extends its list by one.
            const ValueList* list = o->Values(slot) ? o->Values(slot)->List(static_cast<LONG>(caseId), false) : nullptr;
            const sqlite3_int64 expected = list ? static_cast<sqlite3_int64>(list->size()) + 1 : 1;
            if (index != expected)
                return Fail(u"slots", row(), u"index " + Num(index) + u" where " + Num(expected) + u" comes next");
            if (index > 1 && !def.many) return Fail(u"slots", row(), u"a second value of a single-valued attribute");
            Slot value;
            if (vt == kObjectVt && vtInteger) {
                const sqlite3_int64 target = s.Int(5);
                const ObjectRecord* t =
                    valueInteger && target > 0 && target <= INT32_MAX ? stage_.Find(static_cast<ObjectId>(target)) : nullptr;
                if (!t) return Fail(u"slots", row(), u"the value names the missing object " + s.Text(5));
                if (!stage_.Library().Admits(def, *t->cls))
                    return Fail(u"slots", row(), u"the value is object " + s.Text(5) + u", a " + t->cls->name + u", not a " +
                                                     def.valueClass);
                value = Slot::Object(t->id);
            } else if (vt != VT_EMPTY || !vtInteger) {
                if (!Value(s, 4, value.value, u"slots", row)) return false;
                value.state = Slot::State::Value;
            }
            if (s.Type(6) != SQLITE_NULL || s.Type(7) != SQLITE_NULL || s.Type(8) != SQLITE_NULL || s.Int(9) || s.Int(10)) {
                SlotMeta& m = value.Meta();
                m.prefix = s.Text(6);
                m.suffix = s.Text(7);
                m.substitution = s.Text(8);
                m.flags = static_cast<LONG>(s.Int(9));
                m.hold = static_cast<ObjectId>(s.Int(10)); // a hold may outlive its object: it then reads as none
            }
            stage_.LoadValue(*o, slot, static_cast<LONG>(caseId), static_cast<LONG>(index), std::move(value));
            return true;
        });
    }

    /// An owner lists each of its parts in the owning attribute the part names: otherwise
    /// deleting the owner would leave the part alive and framed by nothing.
    bool OwnersListParts()
    {
        std::unordered_set<ObjectId> listed; // parts seen in their own owner's owning attribute
        for (const PendingOwner& p : owners_) {
            if (listed.count(p.id)) continue;
            const ObjectRecord& part = *stage_.Find(p.id);
            auto scan = [&](const ValueList& list) {
                for (const Slot& s : list) {
                    const ObjectRecord* o = s.state == Slot::State::Object ? stage_.Find(s.object) : nullptr;
                    if (o && o->owner == part.owner && o->ownerSlot == part.ownerSlot) listed.insert(o->id);
                }
            };
            if (const AttributeValues* av = stage_.Find(part.owner)->Values(part.ownerSlot)) {
                scan(av->base);
                for (const auto& [q, list] : av->cases) scan(list);
            }
            if (!listed.count(p.id))
                return Fail(u"objects", u"id " + Num(p.id),
                            u"its owner " + Num(p.owner) + u" does not list it in " + Quoted(p.attribute));
        }
        return true;
    }

    bool Bag()
    {
        return Each(u"bag", "SELECT object, name, vt, value FROM bag", [&](const Statement& s) {
            auto row = [&] { return Key(s, {u"object", u"name"}); };
            ObjectRecord* o = Holder(s, u"bag", row);
            if (!o) return false;
            // Files of earlier builds kept the clients' working state of a document in its bag
            // (page lists, copy marker, id maps): it belonged to sessions that are gone.
            if (o->cls->sessionBag) return true;
            return Value(s, 2, o->bag[s.Text(1)], u"bag", row);
        });
    }

    bool Privileges()
    {
        const char* sql = "SELECT object, position, name, vt, value FROM privileges ORDER BY object, position";
        return Each(u"privileges", sql, [&](const Statement& s) {
            auto row = [&] { return Key(s, {u"object", u"position"}); };
            ObjectRecord* o = Holder(s, u"privileges", row);
            if (!o) return false;
            PrivilegeRow privilege{s.Text(2), {}};
            if (!Value(s, 3, privilege.value, u"privileges", row)) return false;
            o->privileges.push_back(std::move(privilege));
            return true;
        });
    }

    bool Cases()
    {
        return Each(u"cases", "SELECT id, name FROM cases", [&](const Statement& s) {
            stage_.CaseNames()[static_cast<LONG>(s.Int(0))] = s.Text(1);
            return true;
        });
    }

    struct PendingOwner {
        ObjectId id;
        sqlite3_int64 owner;
        std::u16string attribute;
    };

    sqlite3* db_;
    Store& stage_;
    std::u16string& problem_;
    std::vector<PendingOwner> owners_;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, const ClassDef*, NameHash, std::equal_to<>> classes_;
    std::unordered_map<const ClassDef*, std::vector<std::pair<std::string, LONG>>> slots_;
};

/// A library pointer that does not own: the staging store borrows the caller's library.
std::shared_ptr<ClassLibrary> Borrow(ClassLibrary& library)
{
    return std::shared_ptr<ClassLibrary>(std::shared_ptr<ClassLibrary>(), &library);
}

/// Moves every staged record into the (empty) target store.
void Transfer(Store& stage, Store& target)
{
    std::vector<ObjectId> ids;
    stage.ForEachObject([&](const ObjectRecord& o) { ids.push_back(o.id); });
    for (ObjectId id : ids) {
        ObjectRecord& from = *stage.Find(id);
        target.LoadObject(id, *from.cls) = std::move(from);
    }
    target.SetHighestId(stage.HighestId());
    target.CaseNames() = std::move(stage.CaseNames());
}

} // namespace

bool ReadPlant(sqlite3* db, Store& stage, ObjectId& savedHighestId, std::u16string& problem)
{
    try {
        return Reader(db, stage, problem).Run(savedHighestId);
    } catch (const std::bad_alloc&) {
        problem = u"the file needs more memory than there is";
    } catch (const std::length_error&) {
        problem = u"the file needs more memory than there is";
    }
    return false;
}

namespace {

/// Whether the connection may write the file. SQLite opens a file it may not write read-only
/// without a word, and every save then failed with "attempt to write a readonly database":
/// the file is refused at once instead, with the system's reason.
bool Writable(const std::string& path, sqlite3* db, std::u16string& problem)
{
    // Each save writes its journal beside the file: a folder that takes no new file would fail
    // every save as surely as a read-only file.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    errno = 0;
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        problem = ToUtf16(path) + u" cannot be written: its folder " + ToUtf16(folder) + u": " +
                  ToUtf16(std::strerror(errno ? errno : EACCES));
        return false;
    }
    if (sqlite3_db_readonly(db, "main") != 1) return true;
    errno = 0;
    const int why = (::access(path.c_str(), W_OK) != 0 && errno) ? errno : EACCES;
    problem = ToUtf16(path) + u" cannot be written: " + ToUtf16(std::strerror(why));
    return false;
}

} // namespace

} // namespace plantsql

std::unique_ptr<PlantFile> PlantFile::Open(const std::string& path, Store& store, bool readOnly, std::u16string& problem,
                                           bool* unheld)
{
    if (unheld) *unheld = false;
    using namespace plantsql;
    if (store.HighestId() != 0 || !store.CaseNames().empty()) {
        problem = u"a plant database is loaded into an empty store only";
        return nullptr;
    }
    std::unique_ptr<WriterLock> lock;
    if (!readOnly && !(lock = WriterLock::Take(path, problem, unheld))) return nullptr;
    // A writer's file has one name (the lock refuses more); a reader's may have others, beside
    // which a save cut short may have left its journal.
    if (readOnly && !RollBackOtherNames(path, problem)) return nullptr;
    DbHandle db = OpenPlant(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, true, problem);
    if (!db) return nullptr;
    if (!readOnly && !Writable(path, db.get(), problem)) {
        if (unheld) *unheld = true;
        return nullptr;
    }
    const std::u16string where = ToUtf16(path) + u": ";
    // One read transaction: every table is read from the same state of the file.
    if (!Exec(db.get(), "BEGIN", where, problem)) return nullptr;
    auto stage = std::make_shared<Store>(Borrow(store.Library()));
    ObjectId savedHighestId = 0;
    const bool read = ReadPlant(db.get(), *stage, savedHighestId, problem);
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    if (!read || FAILED(stage->FinishLoad(problem))) {
        problem = where + problem;
        return nullptr;
    }
    Transfer(*stage, store);
    if (FAILED(store.FinishLoad(problem))) { // cannot fail where the staged copy passed
        problem = where + problem;
        return nullptr;
    }
    std::unique_ptr<PlantFile> file(new PlantFile(path, std::move(db), std::move(lock)));
    file->savedHighestId_ = savedHighestId;
    file->savedCases_ = store.CaseNames();
    return file;
}

bool PlantFile::Load(const std::string& path, Store& store, std::u16string& problem)
{
    return Open(path, store, true, problem) != nullptr;
}

} // namespace objectdb
