/*
 * Gives each test a default database with a small diagram in it, and keeps what the store
 * announces as plain strings that a test can search or clear. The listener is set once the diagram
 * is built and taken off again in the destructor. Tests reach the model through its handles: an id
 * leads to an object, the object to an attribute, and the attribute to a value, a count or a list
 * of ids.
 */
#pragma once
// A database over the repository's class library, a small diagram, and a listener that
// records what it is told (with the object's id), for the object database tests.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/objectdb.h"
#include "win/winutf.h"
#include "com/enumvariant.h"

namespace objectdb::test {

struct Recorder : ChangeListener {
    std::vector<std::string> events;
    std::function<void(const std::string&, LMObject*)> hook;
    static LONG Id(LMObject* o)
    {
        LONG id = 0;
        if (o) o->GetId(&id);
        return id;
    }
    // The event goes in before the hook runs, so a hook that reads the events finds its own there.
    // For an object with id 12 the entry reads "created 12"; a null object gives 0.
    void Add(const std::string& what, LMObject* o)
    {
        events.push_back(what + " " + std::to_string(Id(o)));
        if (hook) hook(what, o);
    }
    void ObjectCreated(LMObject* o) override { Add("created", o); }
    void AttributeModified(LMObject* o, LMAttribute* a) override
    {
        CComBSTR name;
        a->GetName(&name);
        Add("modified " + ToUtf8(name.View()), o);
    }
    void AboutToDelete(LMObject* o) override { Add("deleting", o); }
    void ClaimStatusChanged(LMObject* o) override { Add("claim", o); }
    // Lists the keys in one entry without an id, such as "fired F1 F2", and does not run the hook.
    // The bound starts at -1, so a null array gives just "fired".
    void TriggerFired(LMQTrigger* t) override
    {
        SAFEARRAY* keys = nullptr;
        t->GetFieldKeys(&keys);
        std::string text = "fired";
        LONG ub = -1;
        if (keys) SafeArrayGetUBound(keys, 1, &ub);
        for (LONG i = 0; i <= ub; ++i) {
            CComBSTR k;
            SafeArrayGetElement(keys, &i, &k);
            text += ' ';
            text += ToUtf8(k.View());
        }
        if (keys) SafeArrayDestroy(keys);
        events.push_back(text);
    }
    // Matches the whole entry, id included.
    bool Saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

class DatabaseTest : public ::testing::Test {
protected:
    DatabaseTest() : db(Database::CreateDefault()), build(db->GetStore()), d(build.SmallDiagram())
    {
        db->GetStore().SetListener(&recorder);
    }
    ~DatabaseTest() override { db->GetStore().SetListener(nullptr); }

    Store& store() { return db->GetStore(); }
    ComPtr<LMObject> Obj(ObjectId id)
    {
        ComPtr<LMObject> o;
        EXPECT_EQ(db->ObjectStore()->GetObject(id, &o), S_OK) << id;
        return o;
    }
    // Null when the object is null or the answer is not S_OK, S_FALSE included.
    static ComPtr<LMAttribute> Attr(LMObject* o, const char16_t* name, CComVariant qualifier = CComVariant())
    {
        CComVariant v;
        CComBSTR n(name);
        if (!o || o->GetAttribute(n, qualifier, &v) != S_OK) return nullptr;
        return QueryTo<LMAttribute>(v.pdispVal);
    }
    ComPtr<LMAttribute> Attr(ObjectId id, const char16_t* name, CComVariant qualifier = CComVariant())
    {
        return Attr(Obj(id).Get(), name, qualifier);
    }
    static LONG Count(LMAttribute* a)
    {
        LONG n = -1;
        EXPECT_EQ(a->GetValueCount(&n), S_OK);
        return n;
    }
    /// The ids of the object values of a list, 0 for holes.
    static std::vector<LONG> Ids(LMAttribute* a)
    {
        std::vector<LONG> ids;
        // Positions count from 1. A failed count is -1, so the loop does not run.
        for (LONG i = 1, n = Count(a); i <= n; ++i) {
            CComVariant v;
            a->GetValue(CComVariant(i), CComVariant(), &v);
            ids.push_back(v.vt == VT_DISPATCH ? Recorder::Id(QueryTo<LMObject>(v.pdispVal).Get()) : 0);
        }
        return ids;
    }
    // Index 0 passes an empty variant instead of a position; list positions start at 1.
    static CComVariant Value(LMAttribute* a, LONG index = 0)
    {
        CComVariant v;
        EXPECT_EQ(a->GetValue(index ? CComVariant(index) : CComVariant(), CComVariant(), &v), S_OK);
        return v;
    }

    // The order of these members matters: the builder needs the database's store, and the diagram
    // needs the builder. The recorder is destroyed first, so the store must have let go of it by
    // then.
    std::unique_ptr<Database> db;
    Builder build;
    Builder::Diagram d;
    Recorder recorder;
};

} // namespace objectdb::test
