#pragma once
/// The object store's in-memory model: the working set of a plant. Every read is answered from
/// here (attribute values by class slot, objects by id: both O(1)); a plant file is read into it
/// whole at start and the objects changed since the last save are written back.
///
/// Loading (what a plant-file reader does):
///   auto store = std::make_shared<Store>(library);
///   ObjectRecord& o = store.LoadObject(id, *library.FindClass(u"Schematic"));  // any order of ids
///   o.owner = 7; o.ownerSlot = slotOfDrawnElements; o.name = u"...";          // plain fields
///   store.LoadValue(o, slot, LM_CASE_BASE or case n, index1, Slot::Text(u"..."));  // or Slot::Object(id)
///   store.CaseNames()[3] = u"Design case";  store.SetHighestId(n);
///   std::u16string problem; if (store.FinishLoad(problem) fails) refuse the file.
/// FinishLoad checks what the records name (owners, object values) and builds the derived
/// indexes (who lists whom, trigger dependencies); nothing notifies while loading.
///
/// Saving: ChangedObjects() lists the ids changed since MarkSaved() (created, written, deleted);
/// Find(id) answers null for a deleted one. StoreStateChanged() covers case names and the
/// highest id. Call MarkSaved() once the file's transaction committed, between the store's own
/// transactions or as one commits (never where a rollback may still follow).
///
/// Transactions (the host runs each request as one):
///   Store::Savepoint t = store.Mark();      // begins a transaction when none is open
///   ... writes ...                          // each write logs how to undo itself
///   Store::Savepoint s = store.Mark();      // a savepoint inside it
///   ... writes ...; store.RollbackTo(s);    // undone; s stays open for another try
///   store.Release(s);                       // closes s, keeping what is left
///   store.Release(t);                       // releasing the first mark commits (the log goes)
/// A rollback restores everything the writes since the mark changed (values, holes, metadata,
/// owners, inverse sides, created objects gone, deleted ones back with their ids and places,
/// bags, users, privileges, claim status, flags, names, triggers and keys, named-object records,
/// case names, gone marks) and the derived indexes and the change log with them, but the ids
/// issued stay issued. It costs what the writes changed: every write logs only what it
/// overwrites. Nothing is logged while no mark is open. A handle that changes a plain field of a
/// record directly calls the field's WillChange... first, then Touched.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <functional>
#include <tuple>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "com/variant.h"
#include "objectdb/classlibrary.h"
#include "objectdb/codes.h"
#include "objectdb/ondemand.h"

struct LMObject;
struct LMAttribute;
struct LMQTrigger;

namespace objectdb {

using ObjectId = LONG;

class ChangeListener;
class ListPositions;

/// Metadata of one value slot; it belongs to the slot, with or without a value.
struct SlotMeta {
    std::u16string prefix;
    std::u16string suffix;
    std::u16string substitution;
    LONG flags = 0;          ///< LM_SLOT_* bits
    ObjectId hold = 0;       ///< the hold object, or 0

    bool IsEmpty() const { return prefix.empty() && suffix.empty() && substitution.empty() && flags == 0 && hold == 0; }
};

/// One position of a value list: unset (a hole), a typed value (VT_NULL counts as set), or an object.
/// Ordered so that the id fills the padding after the state: 32 bytes, not 40.
struct Slot {
    enum class State : uint8_t { Unset, Value, Object };
    State state = State::Unset;
    bool closeLater = false;        ///< a hole made by deletion or inverse upkeep: closes with the bracket
    ObjectId object = 0;            ///< State::Object
    CComVariant value;              ///< State::Value: VT_BSTR, VT_R8, VT_I4, VT_BOOL, VT_DATE, VT_NULL, ...
    std::unique_ptr<SlotMeta> meta; ///< null when the slot has no metadata

    Slot() = default;
    Slot(const Slot& o);
    Slot& operator=(const Slot& o);
    Slot(Slot&&) noexcept = default;
    Slot& operator=(Slot&&) noexcept = default;

    bool IsSet() const { return state != State::Unset; }
    SlotMeta& Meta();               ///< creates the metadata on first use
    static Slot Text(std::u16string_view text);
    static Slot Of(const VARIANT& value);
    static Slot Object(ObjectId id);
};

/// A value list: position i holds value i+1. Most attributes hold one value, so the first
/// slot lives in the list itself and a list of one allocates nothing; a longer list moves to
/// the heap as a vector does (its slots' addresses change as a vector's do, and also when a
/// list of one is moved). Iterators are pointers.
class SlotList {
public:
    using value_type = Slot;
    using size_type = size_t;
    using iterator = Slot*;
    using const_iterator = const Slot*;

    SlotList() noexcept {}
    SlotList(const SlotList& o);
    SlotList(SlotList&& o) noexcept { TakeFrom(o); }
    /// The values of a range (of move iterators, to move them).
    template <class It>
    SlotList(It first, It last)
    {
        for (; first != last; ++first) emplace_back(*first);
    }
    ~SlotList() { Release(); }
    SlotList& operator=(const SlotList& o);
    SlotList& operator=(SlotList&& o) noexcept;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    Slot* data() { return OnHeap() ? heap_ : Inline(); }
    const Slot* data() const { return OnHeap() ? heap_ : Inline(); }
    Slot* begin() { return data(); }
    Slot* end() { return data() + size_; }
    const Slot* begin() const { return data(); }
    const Slot* end() const { return data() + size_; }
    Slot& operator[](size_t i) { return data()[i]; }
    const Slot& operator[](size_t i) const { return data()[i]; }
    const Slot& at(size_t i) const
    {
        if (i >= size_) throw std::out_of_range("no value at that position");
        return data()[i];
    }
    Slot& front() { return data()[0]; }
    const Slot& front() const { return data()[0]; }
    Slot& back() { return data()[size_ - 1]; }
    const Slot& back() const { return data()[size_ - 1]; }

    void reserve(size_t n);
    void resize(size_t n);
    template <class... A>
    Slot& emplace_back(A&&... a)
    {
        if (size_ == capacity_) reserve(capacity_ * 2);
        Slot* at = new (data() + size_) Slot(std::forward<A>(a)...);
        ++size_;
        return *at;
    }
    void push_back(Slot s) { emplace_back(std::move(s)); }
    void pop_back() { data()[--size_].~Slot(); }
    void clear() { resize(0); }
    /// Gives back the room past the end (a list grown one by one, as a loader grows it).
    void shrink_to_fit();
    Slot* erase(const Slot* first, const Slot* last);
    Slot* erase(const Slot* at) { return erase(at, at + 1); }
    /// The values of a range put before `at`.
    template <class It>
    Slot* insert(const Slot* at, It first, It last)
    {
        const size_t from = static_cast<size_t>(at - data());
        SlotList moved(first, last);
        const size_t n = moved.size();
        OpenGap(from, n);
        for (size_t i = 0; i < n; ++i) new (data() + from + i) Slot(std::move(moved[i]));
        return data() + from;
    }
    Slot* insert(const Slot* at, Slot s)
    {
        Slot* one = &s;
        return insert(at, std::make_move_iterator(one), std::make_move_iterator(one + 1));
    }

private:
    bool OnHeap() const { return capacity_ > 1; }
    Slot* Inline() { return std::launder(reinterpret_cast<Slot*>(inline_)); }
    const Slot* Inline() const { return std::launder(reinterpret_cast<const Slot*>(inline_)); }
    /// Moves the slots from `from` on by n places, leaving raw room.
    void OpenGap(size_t from, size_t n);
    void TakeFrom(SlotList& o) noexcept;
    void Release() noexcept;

    // The one slot, or the slots on the heap once there is room for more than one.
    union {
        alignas(Slot) unsigned char inline_[sizeof(Slot)];
        Slot* heap_;
    };
    uint32_t size_ = 0;
    uint32_t capacity_ = 1;
};

using ValueList = SlotList;

/// The lists of a case-dependent attribute by case, ascending. An attribute has values in a
/// case or two, so a sorted vector, not a tree: making a case's list moves the others.
class CaseLists {
public:
    using value_type = std::pair<LONG, ValueList>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;
    using size_type = size_t;

private:
    template <class V>
    static auto Place(V& lists, LONG q)
    {
        return std::lower_bound(lists.begin(), lists.end(), q, [](const value_type& l, LONG k) { return l.first < k; });
    }

public:
    iterator begin() { return lists_.begin(); }
    iterator end() { return lists_.end(); }
    const_iterator begin() const { return lists_.begin(); }
    const_iterator end() const { return lists_.end(); }
    bool empty() const { return lists_.empty(); }
    size_t size() const { return lists_.size(); }
    iterator find(LONG q)
    {
        auto it = Place(lists_, q);
        return it != lists_.end() && it->first == q ? it : lists_.end();
    }
    const_iterator find(LONG q) const
    {
        auto it = Place(lists_, q);
        return it != lists_.end() && it->first == q ? it : lists_.end();
    }
    size_t count(LONG q) const { return find(q) != end() ? 1 : 0; }
    const ValueList& at(LONG q) const;
    /// The case's list, made empty when missing.
    ValueList& operator[](LONG q);
    size_t erase(LONG q);
    friend bool operator==(const CaseLists&, const CaseLists&) = default;

private:
    std::vector<value_type> lists_;
};

/// The values of one attribute of one object: the base list and, for a case-dependent
/// attribute, one list per case (case n >= 0). A case-independent attribute uses only `base`.
struct AttributeValues {
    ValueList base;
    OnDemand<CaseLists> cases; ///< most attributes have none

    /// The list addressed by a case qualifier (LM_CASE_BASE for base); null when absent and !create.
    ValueList* List(LONG caseQualifier, bool create);
};

/// One user row: a client and the status it registered (AddUser is idempotent per both).
struct UserRow {
    std::u16string client;  ///< the client id
    CComVariant status;
};

/// One privilege row: the privilege's name and its grant (-1) or deny (0) value.
struct PrivilegeRow {
    std::u16string name;
    CComVariant value;
};

/// A recorded read: object, attribute slot, case list (LM_CASE_BASE for base) and 1-based index
/// (0: the whole list, e.g. a count).
struct Dependency {
    ObjectId object = 0;
    LONG slot = 0;
    LONG list = LM_CASE_BASE;
    LONG index = 0;
    friend bool operator==(const Dependency&, const Dependency&) = default;
};

/// A field trigger of an object ("Label" on a label definition) with its keys and their reads.
struct TriggerRecord {
    LONG mode = 0;
    std::u16string service;
    std::map<std::u16string, std::vector<Dependency>> keys;
};

/// A named object's data that the file keeps (a data view's status); live named objects
/// ("Connection") are made by factories and keep nothing.
struct NamedObjectRecord {
    LONG status = 0;
};

/// A property bag's entries by exact name.
using BagEntries = std::map<std::u16string, CComVariant>;

/// An object's attribute values by class slot, holding the slots ever written and no others,
/// ascending, in one allocation: an object of a class of 40 attributes that writes 5 keeps 5
/// entries, not 40 pointers and 5 allocations. A lookup walks the few entries. Making an entry
/// moves the others, as a vector's growth does: the addresses of an object's values (and of
/// their lists) hold until a slot it never wrote is first written.
class SlotValues {
public:
    struct Entry {
        uint32_t slot;
        AttributeValues values;
    };
    AttributeValues* Find(LONG slot) const
    {
        for (const Entry& e : entries_)
            if (e.slot >= static_cast<uint32_t>(slot))
                return e.slot == static_cast<uint32_t>(slot) ? const_cast<AttributeValues*>(&e.values) : nullptr;
        return nullptr;
    }
    /// The slot's values, made empty when missing.
    AttributeValues& Make(LONG slot);
    /// Forgets the slot's values (a write undone: the slot reads as never written).
    void Erase(LONG slot);
    /// Gives back the room of entries added one by one (after loading).
    void Fit() { entries_.shrink_to_fit(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    CompactVector<Entry> entries_;
};

/// One object. Plain fields may be filled by a loader directly; values go through Store. The
/// fields are ordered to leave no padding: a large plant holds millions of records.
struct ObjectRecord {
    ObjectId id = 0;
    ObjectId owner = 0;                 ///< the owning object, or 0
    LONG ownerSlot = -1;                ///< slot of the owning attribute in the owner's class
    LONG claimStatus = 0;
    const ClassDef* cls = nullptr;
    std::u16string name;
    SlotValues values;
    // Fields most objects leave empty: a pointer each until written.
    OnDemand<BagEntries> bag; ///< property bag (names exact); for a class with a session bag see Store::BagOf
    OnDemand<std::vector<UserRow>> users;
    OnDemand<std::vector<PrivilegeRow>> privileges;
    OnDemand<std::map<std::u16string, TriggerRecord>> triggers;        ///< by exact name
    OnDemand<std::map<std::u16string, NamedObjectRecord>> namedObjects; ///< by exact name

    // Derived (rebuilt by FinishLoad, kept by the store): who lists this object, one entry per
    // (holder, slot) per occurrence; deletion walks it instead of the whole store.
    CompactVector<std::pair<ObjectId, LONG>> referrers;
    bool editable = true;
    bool available = true;
    bool deleting = false;

    /// The values of a slot; null when never written.
    AttributeValues* Values(LONG slot) const { return values.Find(slot); }
    AttributeValues& ValuesFor(LONG slot);
};

class Store;
class DrawnRules; // drawnrules.h

/// One step of the undo log: puts back what one write changed.
class UndoStep {
public:
    virtual ~UndoStep() = default;
    virtual void Undo(Store& store) = 0;
    /// A step holding a deleted object's record hands it over when the log is dropped.
    virtual void Bury(std::vector<std::unique_ptr<ObjectRecord>>&) {}
};

/// Receives the database's change notifications, each before the call that raised it returns.
class ChangeListener {
public:
    virtual ~ChangeListener() = default;
    /// A new object, once complete (its bracket closed, or it got its owner).
    virtual void ObjectCreated(LMObject* object) = 0;
    /// A value was stored; `attribute` addresses the written attribute with the write's qualifier.
    virtual void AttributeModified(LMObject* object, LMAttribute* attribute) = 0;
    /// Deletion starts: the object is still whole and fetchable.
    virtual void AboutToDelete(LMObject* object) = 0;
    virtual void ClaimStatusChanged(LMObject* object) = 0;
    /// A write touched a value read under one of the trigger's keys; the trigger's GetFieldKeys
    /// answers the fired keys while this runs.
    virtual void TriggerFired(LMQTrigger* trigger) = 0;
    /// The open transaction is about to change, for the first time, an object it did not make,
    /// by whatever path (its own write, a list or owner kept in step, a deletion, being listed):
    /// the object is still as it was before the transaction. Nothing may be written here.
    virtual void WillWrite(LMObject* /*object*/) {}
};

/// Keeps a relation between objects that no single attribute states (which stream a sheet
/// connector stands on follows from the connector ending on its drawing connector): the store
/// notes each object whose watched attributes change, by whatever path (a write, inverse upkeep,
/// a deletion leaving a list, ownership handed on), and asks the keeper to settle the noted
/// objects when the outermost bracket or host call ends, before holes close. What the keeper
/// writes is logged as any write, so a rollback undoes it with the change that caused it.
class Keeper {
public:
    virtual ~Keeper() = default;
    /// The rules of the object model it keeps, by the names the class library declares them by:
    /// the store notes each object whose attributes one of them reads (`ModelRule::Reads`: an
    /// attribute inherited by other classes on the class named and its subclasses only) changes.
    virtual std::vector<std::u16string> Kept() const = 0;
    /// Brings what the noted objects decide in line; the ids may repeat or name objects deleted
    /// since. Writes go through the store as any caller's.
    virtual void Settle(Store& store, const std::vector<ObjectId>& noted) = 0;
};

class Store : public std::enable_shared_from_this<Store> {
public:
    /// Make it with std::make_shared: handles keep the store alive.
    explicit Store(std::shared_ptr<ClassLibrary> library);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    ClassLibrary& Library() const { return library_; }

    /// The highest id the store issues or loads: objects are kept in a table indexed by id
    /// (8 bytes per id ever issued), so an id near 2^31 would ask for gigabytes.
    static constexpr ObjectId kMaxObjectId = 100'000'000;
    /// How far past a list's end a write may reach: the holes it leaves are allocated, so a
    /// bad index (2,000,000,000) must fail rather than exhaust memory. DISP_E_BADINDEX beyond.
    static constexpr LONG kMaxIndexGap = 1'000'000;

    // ---- Loading and saving -------------------------------------------------------------
    /// A new, empty record with a given id (ids above the highest issued raise it).
    ObjectRecord& LoadObject(ObjectId id, const ClassDef& cls);
    /// Puts one slot at a 1-based index of the (case) list, growing the list with holes.
    void LoadValue(ObjectRecord& object, LONG slot, LONG caseQualifier, LONG index, Slot slotValue);
    /// Validates and indexes what was loaded; E_FAIL with a message naming the object and
    /// attribute when a record names a missing object. Clears the change log.
    HRESULT FinishLoad(std::u16string& problem);

    std::map<LONG, std::u16string>& CaseNames() { return caseNames_; }
    ObjectId HighestId() const { return highestId_; }
    void SetHighestId(ObjectId id) { if (id > highestId_) highestId_ = id; }

    /// Ids created, changed or deleted since the last MarkSaved (ascending).
    const std::set<ObjectId>& ChangedObjects() const { return changed_; }
    /// Case names or the highest id changed since the last MarkSaved.
    bool StoreStateChanged() const { return stateChanged_; }
    /// Forgets the change log; call it after a save, outside a transaction or as it commits.
    void MarkSaved() { changed_.clear(); stateChanged_ = false; }

    // ---- Transactions and savepoints (the undo log) -------------------------------------
    /// A mark: its depth, 1 for the transaction's own.
    using Savepoint = size_t;
    /// Marks the store as it is now: with no transaction open it begins one, else it is a
    /// savepoint inside the open one.
    Savepoint Mark();
    /// Undoes every write made since the mark and drops the pending constructs, holes and
    /// trigger firings they left. The mark stays open; marks made after it are closed. Ids
    /// issued since stay issued (the highest id is saved), and notifications given stay given.
    void RollbackTo(Savepoint mark);
    /// Closes the mark and every mark made after it, keeping what was written; releasing the
    /// transaction's own mark (1) commits: the undo log is dropped.
    void Release(Savepoint mark);
    /// The same for the whole transaction: Mark(), Release(1), RollbackTo(1) then Release(1).
    Savepoint BeginTransaction() { return Mark(); }
    void Commit() { if (!marks_.empty()) Release(1); }
    /// What a rollback of the whole transaction does with the ids it issued.
    enum class IssuedIds {
        StayIssued, ///< a stale handle never finds a new object
        TakenBack,  ///< issued again from where the transaction began
    };
    /// TakenBack is for a caller that replays inputs from one state (a fuzz target): the store
    /// ends exactly as it was, highest id included, so that a replay issues the same ids and the
    /// id table does not grow. The caller must have let go of every handle taken during the
    /// transaction, since one kept would find the new object its id names next.
    void Rollback(IssuedIds ids = IssuedIds::StayIssued);
    bool InTransaction() const { return !marks_.empty(); }
    /// Open marks (0: no transaction).
    size_t Marks() const { return marks_.size(); }
    /// Steps in the undo log: what the open transaction would undo.
    size_t UndoSteps() const { return undo_.size(); }
    /// Steps ever logged, those rolled back since included: whether anything was written in a
    /// transaction between two moments, without comparing dumps.
    size_t StepsLogged() const { return stepsLogged_; }
    /// A text of everything the store holds, derived indexes and change log included (not the
    /// undo log): two stores that dump alike hold the same. For tests; costs the whole store.
    std::string Dump() const;
    /// A digest of what Dump shows after its first line (the highest id issued, and whether case
    /// names or the highest id changed), values taken as held rather than as text: for a caller
    /// that compares states often (a fuzz target checking each rollback). It reads the
    /// whole store as Dump does, but makes no text.
    uint64_t ContentsDigest() const;

    // ---- What the open transaction wrote ----------------------------------------------------
    /// One object the open transaction wrote itself: made, deleted, or written through its own
    /// attributes or the plain fields the plant keeps. A change that only keeps another object
    /// in step (an inverse list, an owner given or released with its holder's list, a list a
    /// deleted object leaves, a hole closing) is the written object's, and what is written while
    /// a field trigger is delivered is the firing write's: neither is listed on its own.
    struct TransactionWrite {
        ObjectId id = 0;
        const ClassDef* cls = nullptr; ///< its class, which names its slots after it is deleted
        bool created = false;
        bool deleted = false;
        bool fields = false; ///< a plain field but its bag (name, privileges, flags, claim), or its owner
        bool bag = false;    ///< its plant bag: an entry, or the whole bag emptied
        std::vector<LONG> slots; ///< the attributes written, first written first
        std::vector<std::pair<LONG, ObjectId>> objects; ///< (slot, an object value it gained or lost)
        /// What the object held as the transaction found it, for SlotChanged and the rest: each
        /// written attribute's values (by the position in `slots`; none for one of more than
        /// kMostValuesRecorded values), the plain fields and the plant bag, each taken before its
        /// first write; nothing for an object the transaction made.
        std::vector<std::optional<AttributeValues>> found;
        struct Fields {
            std::u16string name;
            ObjectId owner = 0;
            LONG ownerSlot = -1;
            LONG claimStatus = 0;
            bool editable = true;
            bool available = true;
            std::vector<PrivilegeRow> privileges;
        };
        std::optional<Fields> fieldsFound;
        std::optional<BagEntries> bagFound;
    };
    /// The objects written since the transaction began, first written first: kept in step with
    /// rollbacks to a savepoint, emptied when the transaction ends. What a caller that judges a
    /// transaction before it commits reads; it costs what the transaction wrote.
    const std::vector<TransactionWrite>& TransactionWrites() const { return writes_; }
    /// Every object the open transaction changed or made, by whatever path (its own write, a
    /// list or owner kept in step, a deletion, being listed), deleted ones included; a savepoint
    /// rolled back leaves its objects here. What the verification as a call commits starts from.
    const std::unordered_set<ObjectId>& TransactionChanged() const { return announced_; }
    /// The most values (base and case lists together) of an attribute whose values as found are
    /// kept when the transaction first writes it; one holding more (a frame's drawn elements)
    /// counts as changed once written, so that a write of one value of a long list costs what
    /// it did.
    static constexpr size_t kMostValuesRecorded = 16;
    /// Whether the write's attribute at a position of its `slots` holds other values now than as
    /// the transaction found it (a value, a hole, its metadata, in any case): one written with
    /// the values it held, or changed and changed back, is no change. What a field trigger's
    /// handler wrote is the firing write's: when any of that changed, every attribute written
    /// counts as changed. A made or deleted object's attributes are changed, and so is one that
    /// held more than kMostValuesRecorded values. It costs the attribute's values.
    bool SlotChanged(const TransactionWrite& write, size_t position) const;
    /// The same for the plain fields (`fields`: name, owner, claim status, flags, privileges)
    /// and the plant bag (`bag`); false for one not written.
    bool FieldsChanged(const TransactionWrite& write) const;
    bool BagChanged(const TransactionWrite& write) const;

    // ---- Objects ------------------------------------------------------------------------
    /// The live record, or null (never issued, deleted, or marked gone).
    ObjectRecord* Find(ObjectId id) const;
    /// Whether the id is marked "gone": GetObject answers S_OK with no object.
    bool IsGone(ObjectId id) const { return gone_.count(id) != 0; }
    /// Fixture marker: GetObject of this id answers S_OK with no object.
    void MarkGone(ObjectId id);
    /// Every live object, ascending id.
    template <class F>
    void ForEachObject(F&& f) const
    {
        for (const auto& o : objects_)
            if (o) f(*o);
    }
    /// Live instances of the class or its subclasses, ascending id.
    std::vector<ObjectId> Instances(const ClassDef& cls) const;
    /// Live instances of the class or its subclasses whose property bag holds an entry,
    /// ascending id: what a caller that empties every bag must visit, without the whole plant.
    std::vector<ObjectId> InstancesWithBag(const ClassDef& cls) const;
    /// Live objects holding, first in one of their lists (base or a case) of an indexed
    /// attribute, a value whose text is `text` without regard to case (as _wcsicmp compares);
    /// ascending id. Callers read the value to confirm what they look for.
    std::vector<ObjectId> FindIndexed(const AttributeDef& def, std::u16string_view text) const;
    /// Reads the objects written since the last lookup into the derived lookups now rather than
    /// at the next lookup: for a caller that counts the heap's allocations and frees around a
    /// transaction (a fuzz target, whose rollback leaves its objects to be read again).
    void SettleDerived() const { RefreshDerived(); }

    /// A new object with the next id; 0 (with E_OUTOFMEMORY in the error object) once
    /// kMaxObjectId has been issued.
    ObjectId CreateObject(const ClassDef& cls);
    /// A handle (LMObject) to a live object; null for none.
    ComPtr<LMObject> Handle(ObjectId id);
    /// What an attribute derived from an owner answers for the object: its owner, or (`Of`) the
    /// owner of the object the named attribute holds when that owner is of the attribute's
    /// class; 0 for none.
    ObjectId DerivedOwner(const ObjectRecord& o, const AttributeDef& def);
    /// The same, without recording the read under open trigger keys: for readers of the store
    /// that no trigger follows (a keeper, a check of the plant).
    ObjectId PeekDerivedOwner(const ObjectRecord& o, const AttributeDef& def) const;
    /// Where drawn elements lie (drawnrules.h), its classes looked up once for the store: the
    /// service asks it for every element a list or a page places.
    const DrawnRules& Drawn() const;

    // ---- Operation brackets and host calls ---------------------------------------------
    void BeginOperation();
    /// Tolerates an End without Begin.
    void EndOperation();
    /// The host wraps every call into the service in one; a bracket left open ends with it.
    void BeginHostCall();
    void EndHostCall();
    /// RAII form of BeginHostCall/EndHostCall.
    class HostCall {
    public:
        explicit HostCall(Store& s) : s_(s) { s_.BeginHostCall(); }
        ~HostCall() { s_.EndHostCall(); }
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

    private:
        Store& s_;
    };
    /// Every store operation runs inside one; the outermost closes holes and delivers
    /// constructs when no bracket or host call is open.
    class Call {
    public:
        explicit Call(Store& s) : s_(s) { ++s_.callDepth_; }
        ~Call() { s_.EndCall(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        Store& s_;
    };

    void SetListener(ChangeListener* listener) { listener_ = listener; }
    /// Installs a keeper (one per store; null removes it). E_FAIL, with `problem` naming it, for a
    /// keeper of a rule the class library has not bound (ClassLibrary::BindRules): the store then
    /// has no keeper, never one watching less than its rules read.
    HRESULT SetKeeper(std::shared_ptr<Keeper> keeper, std::u16string* problem = nullptr);
    /// How many times the keeper is asked to settle what one bracket noted, what its own writes
    /// noted included. A keeper still noting changes after these rounds fails the call.
    static constexpr int kKeeperRounds = 4;
    /// S_OK, or the failure of a keeper since the last call (one that did not settle: E_FAIL; a
    /// change the object model refuses: what `RefuseKept` gave), with the error object set, which
    /// it forgets: the host fails the call and rolls it back.
    HRESULT TakeKeeperFailure();
    /// Whether a keeper failure waits to be taken: a host skips the steps that would follow a
    /// call it is to fail, and takes the failure once, after the call's last bracket.
    bool KeeperFailed() const { return !keeperFailure_.empty(); }
    /// Called by a keeper while it settles: the object model refuses what the call changed (a
    /// relation no write may break, and which the keeper cannot put right). The first refusal
    /// of a call is kept, for `TakeKeeperFailure`.
    void RefuseKept(HRESULT hr, std::u16string text);
    ChangeListener* Listener() const { return listener_; }

    // ---- Current client (users) ---------------------------------------------------------
    void SetCurrentClient(std::u16string client) { currentClient_ = std::move(client); }
    const std::u16string& CurrentClient() const { return currentClient_; }
    /// The property bag of the object as the current client sees it: the record's own, saved
    /// with the plant; for a class marked `Bag="session"` the current client's working bag of
    /// the object, held in memory only, which no other client reads and which goes when the
    /// client's session ends (EndClientSession) or the store does.
    BagEntries& BagOf(ObjectRecord& o) { return BagOf(o, currentClient_); }
    BagEntries& BagOf(ObjectRecord& o, const std::u16string& client)
    {
        return o.cls->sessionBag ? workingBags_[client][o.id] : o.bag.Get();
    }
    /// The clients whose working bag of the object a write of the current client reaches: its
    /// own; when it does not view the object (holds no user row on it: a program filling a
    /// diagram, such as a package import), also every client that views it, whom the host tells
    /// of what the program drew. Only the current client for a plant bag.
    std::vector<std::u16string> BagWriteClients(const ObjectRecord& o) const;
    /// The client's session ended (it disconnected, or its script or process ended): its
    /// working bags and its user rows go.
    void EndClientSession(const std::u16string& client);
    /// Turns a client id into the object GetUsers hands out (the host's LMQClient); without one
    /// GetUsers gives the id as text.
    using ClientResolver = std::function<ComPtr<IUnknown>(const std::u16string& client)>;
    void SetClientResolver(ClientResolver r) { clientResolver_ = std::move(r); }
    const ClientResolver& GetClientResolver() const { return clientResolver_; }

    /// Fixture and host operation: sets the claim status and notifies.
    HRESULT SetClaimStatus(ObjectId id, LONG status);

    // ---- Values (used by the handles; the rules of the database live here) -----------------
    /// Which list a read for a qualifier uses: the case's list when it has values, else base.
    /// `listOut` receives the list's qualifier. Records the read under open trigger keys.
    const ValueList* ReadList(const ObjectRecord& o, LONG slot, LONG caseQualifier, LONG index, LONG* listOut = nullptr);
    HRESULT PutValue(ObjectId id, LONG slot, LONG caseQualifier, LONG index, Slot value);
    HRESULT UnsetValue(ObjectId id, LONG slot, LONG caseQualifier, LONG index);
    HRESULT RemoveValues(ObjectId id, LONG slot, LONG caseQualifier, LONG index, LONG count);
    HRESULT AddObjectValue(ObjectId id, LONG slot, LONG caseQualifier, ObjectId value);
    HRESULT RemoveObjectValue(ObjectId id, LONG slot, LONG caseQualifier, ObjectId value);
    /// Metadata writes: the slot is created (as a hole) when missing.
    HRESULT UpdateMeta(ObjectId id, LONG slot, LONG caseQualifier, LONG index, const std::function<void(SlotMeta&)>& f);
    HRESULT Delete(ObjectId id);
    HRESULT Detach(ObjectId id);
    HRESULT Copy(ObjectId id, ObjectId* copy);
    /// Copies the objects together, each as Copy copies one (its marked parts with it): a
    /// reference to an object of the same copy points at that object's copy, and a tie (an
    /// attribute the library declares `Copy="tie"`) to an object outside it is empty in the
    /// copy, so a copy never takes or shares its source's partner. copies[i] is the copy of
    /// sources[i]; an object given twice, or given and also a marked part of another, is copied
    /// once. A missing source is LM_E_NOOBJECT and copies nothing; no id left part way deletes
    /// what was made.
    HRESULT CopyAll(std::span<const ObjectId> sources, std::vector<ObjectId>& copies);
    /// Whether a copy keeps its source's value of the attribute when the value is left out of
    /// the copy: a plain reference is shared (one more drawing of an item, one more label of it);
    /// a tie is its holder's alone, and what Copy="empty" marks, what a copy makes anew and the
    /// many side of an inverse pair are held by none.
    static bool CopySharesValue(const AttributeDef& def);
    /// An object two holders hold in the same tie: what no copy may share with its source.
    struct SharedTie {
        ObjectId value;
        const AttributeDef* tie;
        ObjectId holder, otherHolder;
    };
    /// Every tie two objects share, by the referrers each object keeps (linear in the plant).
    std::vector<SharedTie> SharedTies() const;
    /// Notifies that a plain field the plant keeps (name, bag, privileges, ...) changed: change
    /// log only. User rows, triggers and data view status are working state of the running
    /// service: their writes are logged for a rollback but leave the object as saved.
    void Touched(ObjectId id) { Changed(id); }

    // ---- Plain fields a handle writes directly: call before the write, then Touched ---------
    void WillChangeName(ObjectId id);
    /// One property-bag entry (written or removed), in the bag the client sees.
    void WillChangeBagEntry(ObjectId id, const std::u16string& name, const std::u16string& client);
    /// The whole bag (cleared).
    void WillChangeBag(ObjectId id);
    /// After a bag write: Touched, unless the bag is a working bag, which the plant does not keep.
    void TouchedBag(ObjectId id);
    /// Empties the bag the current client sees; false for no such object. An empty bag changes
    /// nothing: the object is not written again.
    bool ClearBag(ObjectId id);
    /// A user row appended at the end of the rows.
    void WillAddUser(ObjectId id);
    /// The user row at position (0-based) removed.
    void WillRemoveUser(ObjectId id, size_t position);
    void WillChangePrivileges(ObjectId id);
    /// Editable and available.
    void WillChangeFlags(ObjectId id);
    void WillChangeNamedObject(ObjectId id, const std::u16string& name);

    // ---- Names that follow a tag (tagnames.cpp) ------------------------------------------
    /// Names the object (logged and noted as a plain field write, in the change log), and
    /// names again after it the parts named by a mark they hold that it owns (a nozzle:
    /// "<name>/<mark>"; those already so named are not written).
    void Rename(ObjectId id, std::u16string_view name);

    // ---- Triggers --------------------------------------------------------------------------
    /// The owner's trigger of that name, made when missing (the owner must be live).
    TriggerRecord& Trigger(ObjectId owner, const std::u16string& name);
    HRESULT SetTriggerMode(ObjectId owner, const std::u16string& trigger, LONG mode);
    HRESULT SetTriggerService(ObjectId owner, const std::u16string& trigger, std::u16string service);
    HRESULT BeginKey(ObjectId owner, const std::u16string& trigger, const std::u16string& key);
    HRESULT EndKey(ObjectId owner, const std::u16string& trigger);
    HRESULT ClearKey(ObjectId owner, const std::u16string& trigger, const std::u16string& key);
    /// The keys being delivered for this trigger, empty outside its firing.
    std::vector<std::u16string> FiredKeys(ObjectId owner, const std::u16string& trigger) const;

private:
    class DisposedRecord;
    template <class F>
    class FnStep final : public UndoStep {
    public:
        explicit FnStep(F f) : f_(std::move(f)) {}
        void Undo(Store& store) override { f_(store); }

    private:
        F f_;
    };
    /// Whether writes log their undo now (a mark is open and no rollback is running).
    bool Logging() const { return !marks_.empty() && !undoing_; }
    /// Logs a step (call only when Logging()).
    template <class F>
    void Log(F f)
    {
        undo_.push_back(std::make_unique<FnStep<F>>(std::move(f)));
        ++stepsLogged_;
    }
    /// Adds the id to the change log (logged).
    void Changed(ObjectId id);
    /// The open transaction is about to change the object, by whatever path (a write of its own,
    /// a list kept in step, an owner given or taken, a deletion, being listed by another): the
    /// listener is told of the first change of each object the transaction did not make, before
    /// it happens. Not logged: a savepoint rolled back leaves the object as it was told.
    void WillChange(ObjectId id);
    /// The transaction's entry of an object it writes itself (logged), or null when nothing is
    /// recorded (no transaction, a rollback running, a field trigger delivered); the listener is
    /// told first (WillChange).
    TransactionWrite* NoteWrite(ObjectId id);
    /// The same for a write of one of its attributes, with the object values it gains or loses.
    void NoteValueWrite(ObjectId id, LONG slot, std::span<const ObjectId> objects);
    /// The same for a plain field or its owner (`fields`), or its plant bag (`bag`) (logged flags).
    void NoteFieldWrite(ObjectId id, bool TransactionWrite::*field = &TransactionWrite::fields);
    void NoteDeleted(ObjectId id);
    /// A write made while a field trigger is delivered: its attribute as the transaction found
    /// it is kept (logged), and anything else it makes or changes is marked, for SlotChanged.
    void NoteDeliveredWrite(ObjectId id, LONG slot);
    void NoteDeliveredChange();
    /// Whether what field triggers' handlers wrote in the open transaction changed anything
    /// (kept for the state of the log it was worked out at).
    bool DeliveredWritesChanged() const;
    /// The list (caseQualifier < 0: base) an undo step names, or null.
    ValueList* ListAt(ObjectId id, LONG slot, LONG caseQualifier) const;
    // The writes of value lists, each logged.
    AttributeValues& EditValues(ObjectRecord& o, LONG slot);
    ValueList& EditList(ObjectRecord& o, LONG slot, LONG caseQualifier);
    void GrowList(ObjectRecord& o, LONG slot, LONG caseQualifier, ValueList& list, size_t size);
    Slot& EditSlot(ObjectRecord& o, LONG slot, LONG caseQualifier, ValueList& list, size_t position);
    void EraseSlots(ObjectRecord& o, LONG slot, LONG caseQualifier, ValueList& list, size_t first, size_t last);
    void SetOwner(ObjectRecord& o, ObjectId owner, LONG ownerSlot);
    /// A deleted object's record, kept by the log until the transaction ends.
    void LogDisposed(std::unique_ptr<ObjectRecord> record);
    void AddPendingHole(ObjectId holder, LONG slot);
    // The writes of triggers and the dependency index, each logged.
    TriggerRecord& TriggerOf(ObjectRecord& o, const std::u16string& name);
    std::vector<Dependency>& KeyOf(ObjectRecord& o, const std::u16string& trigger, const std::u16string& key);

    // Names that follow a tag (tagnames.cpp): each costs the object and the parts it names.
    /// After a write of the slot: names the object by its tag when the slot names its class.
    void NameByTag(ObjectId id, LONG slot);
    /// After a part got an owner: a part named by a mark it holds is named after its new owner.
    void NameByOwner(const ObjectRecord& part);
    /// Renames the object by its tag when the name differs from the one its tag gives.
    void FollowTag(const ObjectRecord& o);
    /// The name the object's tag gives it; none for a part named by its mark that has no owner.
    std::optional<std::u16string> NameFromTag(const ObjectRecord& o) const;

    void EndCall();
    void Settle(bool all);
    /// Notes the holder for the keeper when the slot is one it watches on the holder's class.
    void NoteKept(ObjectId id, LONG slot);
    void SettleKept();
    void CloseHoles();
    void DeliverConstructs(bool all);
    void DeliverConstruct(ObjectId id);
    void NoteOwnerGiven(ObjectId id);
    void NotifyModified(ObjectId id, LONG slot, LONG caseQualifier);
    /// Fires at once the keys that read (list, index) of the slot; index 0 = the whole list.
    void FireTriggers(ObjectId id, LONG slot, LONG list, LONG index);
    /// The same for a change the database makes itself (inverse upkeep, deletion, closing
    /// holes): the keys are gathered now and fired when the outermost call or bracket settles,
    /// so no handler sees an operation half done.
    void NoteChanged(ObjectId id, LONG slot, LONG list, LONG index);
    void DeliverNotedChanges();
    void AddReferrer(ObjectId target, ObjectId holder, LONG slot);
    void RemoveReferrer(ObjectId target, ObjectId holder, LONG slot);
    void TakeValue(ObjectRecord& holder, LONG slot, ObjectId value);
    void InverseAdd(ObjectRecord& holder, LONG slot, ObjectId value);
    void InverseRemove(ObjectRecord& holder, LONG slot, ObjectId value);
    void RemoveFromList(ObjectRecord& holder, LONG slot, ObjectId value, bool closeNow);
    /// The positions of the value in each list of the holder's slot (ForEachList's order),
    /// ascending: through the lists' position indexes where the lists are long.
    std::vector<std::vector<size_t>> PlacesOf(const ObjectRecord& holder, LONG slot, AttributeValues& av, ObjectId value);
    void ReleaseValue(ObjectRecord& holder, LONG slot, ObjectId value, bool deleteUnlessListed, bool transfer);
    bool WouldCycle(const ObjectRecord& holder, ObjectId value) const;
    HRESULT DeleteRecord(ObjectRecord& o);
    /// One copy: the copy of each object it takes, by the source's id, in the order made.
    struct CopySet {
        std::vector<std::pair<ObjectId, ObjectId>> made; ///< (source, copy)
        std::unordered_map<ObjectId, ObjectId> copyOf;
        ObjectId CopyOf(ObjectId source) const
        {
            auto it = copyOf.find(source);
            return it == copyOf.end() ? 0 : it->second;
        }
    };
    /// The copy of the object and of its marked parts (recursively) made empty, in the set, the
    /// object first; an object the set holds already is not made again. 0 once no id is left.
    ObjectId MakeCopy(const ObjectRecord& src, CopySet& set);
    /// The copy's values: the source's, object values pointed within the set (the copy's rule).
    void FillCopy(const ObjectRecord& src, ObjectId nid, const CopySet& set);
    /// The copies' object values take effect: referrers, ownership, inverses.
    void TakeCopiedValues(const CopySet& set);
    void Dispose(ObjectId id);

    // The derived lookups by bag and by indexed value (indexes.cpp). A write to a bag or to an
    // indexed attribute notes its object (logged, so a rollback notes it again); the lookups
    // read the noted objects afresh before they answer, so a write costs a set insertion.
    void NoteDerived(ObjectId id);
    void NoteIndexedWrite(const ObjectRecord& o, LONG slot)
    {
        if (o.cls->slots[static_cast<size_t>(slot)]->indexed) NoteDerived(o.id);
    }
    void RefreshDerived() const;
    void RefreshDerived(ObjectId id) const;
    /// Forgets and rebuilds them from every record (after loading).
    void RebuildDerived();
    /// Hands what Dump shows to the sink piece by piece, the first line only with `header` (undo.cpp).
    template <class Sink>
    void Describe(Sink& out, bool header) const;
    using IndexKey = std::pair<const AttributeDef*, std::u16string>; ///< attribute, folded text
    mutable std::set<ObjectId> derivedNoted_;
    mutable std::set<ObjectId> bagged_;                        ///< objects whose bag holds an entry
    mutable std::map<IndexKey, std::set<ObjectId>> valueIndex_;
    mutable std::unordered_map<ObjectId, std::vector<IndexKey>> indexKeys_; ///< each object's keys

    ClassLibrary& library_;
    std::shared_ptr<ClassLibrary> libraryHold_;
    std::vector<std::unique_ptr<ObjectRecord>> graveyard_; ///< deleted records, freed when the outermost call ends
    bool settling_ = false;
    std::vector<std::unique_ptr<ObjectRecord>> objects_; ///< by id; null for deleted and unused ids
    std::set<ObjectId> gone_;
    ObjectId highestId_ = 0;
    std::map<LONG, std::u16string> caseNames_;
    std::set<ObjectId> changed_;
    bool stateChanged_ = false;
    ChangeListener* listener_ = nullptr;
    std::shared_ptr<Keeper> keeper_;
    /// By attribute ordinal: the classes on which the keeper watches it (empty: not watched).
    std::vector<std::vector<const ClassDef*>> keptAttributes_;
    std::vector<ObjectId> keptNoted_; ///< holders of watched changes since the last settle (logged)
    bool keeping_ = false;            ///< the keeper is settling
    std::u16string keeperFailure_;    ///< why the keeper failed the call, until taken
    mutable std::unique_ptr<DrawnRules> drawn_; ///< made at the first ask
    HRESULT keeperFailureCode_ = S_OK; ///< its HRESULT
    std::u16string currentClient_;
    ClientResolver clientResolver_;
    /// The working bags of the classes marked `Bag="session"`: client -> object -> entries.
    std::map<std::u16string, std::unordered_map<ObjectId, BagEntries>> workingBags_;

    int callDepth_ = 0;
    int hostDepth_ = 0;
    int opDepth_ = 0;
    std::vector<int> opDepthAtHostCall_;
    /// Constructs not delivered yet, in creation order (entries no longer in pendingSet_ are
    /// stale and skipped). Only objects that gained an owner (ready_) are looked at between
    /// brackets, so a plant of many objects without owner never makes each call rescan them all.
    std::vector<ObjectId> pendingConstructs_;
    std::unordered_set<ObjectId> pendingSet_;
    std::vector<ObjectId> ready_;
    std::set<std::tuple<ObjectId, LONG>> pendingHoles_; ///< (holder, slot) with holes to close

    // trigger machinery
    struct TriggerRef {
        ObjectId owner;
        std::u16string trigger;
        std::u16string key;
        LONG index;
    };
    struct DepKeyHash {
        size_t operator()(const std::tuple<ObjectId, LONG, LONG>& k) const noexcept;
    };
    std::unordered_map<std::tuple<ObjectId, LONG, LONG>, std::vector<TriggerRef>, DepKeyHash> depIndex_;
    std::vector<std::tuple<ObjectId, std::u16string, std::u16string>> recording_; ///< open keys
    /// Fired keys per trigger (owner, name).
    using FiredKeyMap = std::map<std::pair<ObjectId, std::u16string>, std::vector<std::u16string>>;
    FiredKeyMap firing_;
    FiredKeyMap noted_; ///< keys fired by the database's own changes, not delivered yet
    void Record(ObjectId object, LONG slot, LONG list, LONG index);
    void CollectFired(FiredKeyMap& fired, ObjectId id, LONG slot, LONG list, LONG index) const;
    void DeliverFired(const FiredKeyMap& fired);
    using DepKey = std::tuple<ObjectId, LONG, LONG>;
    /// Adds a reference to the dependency index (logged).
    void AddTriggerRef(const DepKey& key, TriggerRef ref);
    /// Takes the references `which` picks out of the dependency index's entry (logged).
    void EraseTriggerRefs(const DepKey& key, const std::function<bool(const TriggerRef&)>& which);

    // The position indexes of long lists (listpositions.h), made at a removal from such a list,
    // told of every erasure and hole (EraseSlots, RemoveFromList, CloseHoles); a rollback drops
    // them all, and an index whose answer does not hold is made again.
    using ListKey = std::tuple<ObjectId, LONG, LONG>; ///< holder, slot, list
    std::map<ListKey, std::unique_ptr<ListPositions>> listPositions_;
    ListPositions* PositionsOf(ObjectId holder, LONG slot, LONG list) const;
    void DropPositions(ObjectId holder);

    // the undo log
    /// One open mark: where the undo log stood, and the small state restored as a whole.
    struct MarkState {
        size_t steps = 0;
        ObjectId highestId = 0;
        bool stateChanged = false;
        std::map<LONG, std::u16string> caseNames; ///< written directly through CaseNames()
        std::vector<std::tuple<ObjectId, std::u16string, std::u16string>> recording;
        FiredKeyMap noted;
    };
    std::vector<std::unique_ptr<UndoStep>> undo_;
    size_t stepsLogged_ = 0;
    std::vector<MarkState> marks_;
    bool undoing_ = false;
    std::vector<TransactionWrite> writes_;
    std::unordered_map<ObjectId, size_t> writeIndex_; ///< writes_ by id
    std::unordered_set<ObjectId> announced_;          ///< told of or made by the open transaction
    /// The attributes field triggers' handlers wrote, each as the open transaction found it.
    struct DeliveredWrite {
        ObjectId id = 0;
        LONG slot = 0;
        std::optional<AttributeValues> found; ///< none: too many values to keep (changed)
    };
    /// A copy of the attribute's values as they are, or none when it holds more than
    /// kMostValuesRecorded (never written: empty values).
    static std::optional<AttributeValues> RecordedValues(const AttributeValues* values);
    std::vector<DeliveredWrite> delivered_;
    std::set<std::pair<ObjectId, LONG>> deliveredSlots_;
    bool deliveredChange_ = false; ///< a handler made, deleted or wrote a plain field or bag
    /// DeliveredWritesChanged's answer and the log's state it holds for (steps logged, steps).
    mutable std::optional<std::tuple<size_t, size_t, bool>> deliveredAnswer_;
    int triggerDelivery_ = 0; ///< field triggers being delivered: their writes are not listed
};

} // namespace objectdb
