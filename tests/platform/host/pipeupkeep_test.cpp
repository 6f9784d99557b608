// The host's pipe upkeep over a store in a transaction: each case writes what a link, an unlink,
// a replacement or a delete of P&ID lines writes, then the upkeep brings the pipes in line from
// the transaction's writes; marks and writes it is not asked about change nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <memory>
#include <vector>
#include "hostimpl/pipeupkeep.h"
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/lmclass.h"
#include "objectdb/lmobject.h"

namespace pipeupkeeptest {

using objectdb::Builder;
using objectdb::ObjectId;
using objectdb::Store;

/// Two pipes: p1 with the segments s1 (of the line c1) and s3 (c3), p2 with s2 (c2).
struct Pipes {
    ObjectId p1, p2, s1, s2, s3, c1, c2, c3;
};

class PipeUpkeepTest : public ::testing::Test {
public: // the cases below write through it
    PipeUpkeepTest()
    {
        x.p1 = build.Create(u"Pipe");
        x.p2 = build.Create(u"Pipe");
        auto line = [&](ObjectId pipe, ObjectId& segment, ObjectId& connection) {
            segment = build.Create(u"BasicPipeSegment");
            connection = build.Create(u"BasicPPIDConnection");
            build.SetObject(segment, u"PipeReference", pipe).SetObject(connection, u"PipeSegments", segment);
        };
        line(x.p1, x.s1, x.c1);
        line(x.p2, x.s2, x.c2);
        line(x.p1, x.s3, x.c3);
        store().Mark();
    }
    ~PipeUpkeepTest() override
    {
        if (store().InTransaction()) store().Commit();
    }
    Store& store() { return db->GetStore(); }
    void Mark(ObjectId id, const char16_t* key, LONG value)
    {
        ComPtr<LMPropertyBag> bag;
        ASSERT_EQ(store().Handle(id)->GetPropertyBag(&bag), S_OK);
        ASSERT_EQ(bag->Write(CComVariant(key), CComVariant(value)), S_OK);
    }
    /// A connection deleted as the host sees it: told before it goes.
    void DeleteLine(ObjectId connection)
    {
        upkeep.AboutToDelete(connection);
        ASSERT_EQ(store().Handle(connection)->Delete(), S_OK);
    }
    bool Exists(ObjectId id) { return store().Find(id) != nullptr; }
    ObjectId PipeOf(ObjectId segment)
    {
        const objectdb::ObjectRecord* o = store().Find(segment);
        const objectdb::AttributeValues* values = o ? o->Values(o->cls->FindSlot(u"PipeReference")) : nullptr;
        return values && !values->base.empty() ? values->base.front().object : 0;
    }
    LONG BagSize(ObjectId id) { return static_cast<LONG>(store().Find(id)->bag.Get().size()); }

    std::unique_ptr<objectdb::Database> db = objectdb::Database::CreateDefault();
    Builder build{db->GetStore()};
    Pipes x{};
    lmhost::pipes::Upkeep upkeep{db->GetStore()};
};

struct Case {
    const char* what;
    std::function<void(PipeUpkeepTest&, const Pipes&)> write; ///< what the call writes
    std::vector<ObjectId Pipes::*> gone;                     ///< what the upkeep deletes
    std::vector<std::pair<ObjectId Pipes::*, ObjectId Pipes::*>> on; ///< (segment, pipe) after it
};

class PipeUpkeepCaseTest : public PipeUpkeepTest, public ::testing::WithParamInterface<Case> {};

const Case kCases[] = {
    // c1 merged into c2 (the link keeps the other side's line): p1 goes with its segment of no
    // line, and the line c3 left on it joins p2.
    {"a link", [](PipeUpkeepTest& t, const Pipes& p) {
         t.DeleteLine(p.c1);
         t.Mark(p.p1, u"JoinPipe", 1);
         t.Mark(p.p1, u"PipeID", LONG(p.p2));
         t.Mark(p.s1, u"LinkSheetConnectors", 1);
         t.Mark(p.s2, u"LinkSheetConnectors", 1);
     },
     {&Pipes::p1, &Pipes::s1, &Pipes::c1}, {{&Pipes::s2, &Pipes::p2}, {&Pipes::s3, &Pipes::p2}}},
    // c1 merged into c3, both on p1: the pipe joins itself and stays.
    {"a link of two lines of one pipe", [](PipeUpkeepTest& t, const Pipes& p) {
         t.DeleteLine(p.c1);
         t.Mark(p.p1, u"JoinPipe", 1);
         t.Mark(p.p1, u"PipeID", LONG(p.p1));
     },
     {&Pipes::s1, &Pipes::c1}, {{&Pipes::s3, &Pipes::p1}, {&Pipes::s2, &Pipes::p2}}},
    // The joined pipe named is no more: nothing joins, the left-over segment goes.
    {"a link naming no pipe to join", [](PipeUpkeepTest& t, const Pipes& p) {
         t.DeleteLine(p.c1);
         t.Mark(p.p1, u"JoinPipe", 1);
         t.Mark(p.p1, u"PipeID", 999);
     },
     {&Pipes::s1, &Pipes::c1}, {{&Pipes::s3, &Pipes::p1}, {&Pipes::s2, &Pipes::p2}}},
    // An unlink's two lines each keep a segment of the pipe.
    {"an unlink", [](PipeUpkeepTest& t, const Pipes& p) {
         t.Mark(p.s3, u"SplitPipe", 1);
         t.Mark(p.s3, u"PipeSegmentID", LONG(p.s1));
         t.Mark(p.s1, u"SplitPipe", 1);
     },
     {}, {{&Pipes::s1, &Pipes::p1}, {&Pipes::s3, &Pipes::p1}, {&Pipes::s2, &Pipes::p2}}},
    // c2 replaces c1: the dismissed segment and the pipe c2's segment left go.
    {"a replacement", [](PipeUpkeepTest& t, const Pipes& p) {
         t.Mark(p.s1, u"Dismiss", 1);
         t.build.SetObject(p.s2, u"PipeReference", p.p1);
         t.DeleteLine(p.c1);
     },
     {&Pipes::s1, &Pipes::c1, &Pipes::p2}, {{&Pipes::s2, &Pipes::p1}, {&Pipes::s3, &Pipes::p1}}},
    // A line deleted takes its segment, and the pipe that then holds nothing.
    {"a line deleted", [](PipeUpkeepTest& t, const Pipes& p) { t.DeleteLine(p.c2); },
     {&Pipes::s2, &Pipes::c2, &Pipes::p2}, {{&Pipes::s1, &Pipes::p1}, {&Pipes::s3, &Pipes::p1}}},
    // A line moved to another segment leaves its own.
    {"a line moved to another segment", [](PipeUpkeepTest& t, const Pipes& p) { t.build.SetObject(p.c1, u"PipeSegments", p.s3); },
     {&Pipes::s1}, {{&Pipes::s3, &Pipes::p1}, {&Pipes::s2, &Pipes::p2}}},
    // A segment nobody touched is no concern of the call, nor is a bag without marks.
    {"an unmarked bag", [](PipeUpkeepTest& t, const Pipes& p) {
         t.Mark(p.p1, u"Postprocess", 1);
         t.Mark(p.s2, u"TagName", 1);
     },
     {}, {{&Pipes::s1, &Pipes::p1}, {&Pipes::s2, &Pipes::p2}, {&Pipes::s3, &Pipes::p1}}},
};

TEST_P(PipeUpkeepCaseTest, BringsThePipesInLine)
{
    GetParam().write(*this, x);
    ASSERT_EQ(upkeep.Run(), S_OK);
    for (ObjectId Pipes::*gone : GetParam().gone) EXPECT_FALSE(Exists(x.*gone)) << x.*gone;
    for (const auto& [segment, pipe] : GetParam().on) {
        ASSERT_TRUE(Exists(x.*segment)) << x.*segment;
        EXPECT_EQ(PipeOf(x.*segment), x.*pipe) << x.*segment;
    }
    // The marks acted on are taken; others stay.
    const bool unmarked = std::string(GetParam().what) == "an unmarked bag";
    for (ObjectId id : {x.p1, x.p2, x.s1, x.s2, x.s3})
        if (Exists(id)) EXPECT_EQ(BagSize(id), unmarked && (id == x.p1 || id == x.s2) ? 1 : 0) << id;
}

INSTANTIATE_TEST_SUITE_P(Calls, PipeUpkeepCaseTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

TEST_F(PipeUpkeepTest, WhatItWritesIsTheTransactionsAndARollbackTakesItBack)
{
    const std::string before = store().Dump();
    DeleteLine(x.c2);
    ASSERT_EQ(upkeep.Run(), S_OK);
    ASSERT_FALSE(Exists(x.p2));
    store().Rollback();
    EXPECT_EQ(store().Dump(), before);
}

} // namespace pipeupkeeptest
