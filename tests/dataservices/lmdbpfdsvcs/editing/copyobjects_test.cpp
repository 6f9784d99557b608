// The copy request over small fixtures: one new pipe for the segments of one pipe, a fitting's
// new item found in a list or a single slot, an id map that starts empty whatever the diagram's
// property bag held before, what names nothing to copy, and places beyond the range of a real.
#include <string>
#include <tuple>
#include <vector>

#include "editing/copyfixture.h"
#include "msxml/msxml.h"

namespace {

class CopyObjectsRequestTest : public CopyFixture {};

TEST_F(CopyObjectsRequestTest, TheSegmentsOfOnePipeGetOneNewPipeWiredFromTheFirstCopyToTheLast)
{
    // Pipe R runs from A's item through B's item to C's item in two segments, drawn by K1 and K2.
    objectdb::ObjectId a = Symbol(u"Pump"), b = Symbol(u"Vessel"), c = Symbol(u"Pump");
    objectdb::ObjectId k1 = Connector(a, b), k2 = Connector(b, c);
    objectdb::ObjectId pipe = Build().Create(u"Pipe");
    objectdb::ObjectId system = Build().Create(u"PipingSystem");
    std::vector<objectdb::ObjectId> segments;
    for (auto [k, from, to] : {std::tuple{k1, a, b}, std::tuple{k2, b, c}}) {
        objectdb::ObjectId segment = Build().Create(u"BasicPipeSegment");
        Build().SetObject(segment, u"PipeReference", pipe)
            .SetObject(segment, u"FromTerminator", HeldId(from, u"Represents"))
            .SetObject(segment, u"ToTerminator", HeldId(to, u"Represents"));
        Build().SetObject(HeldId(k, u"Represents"), u"PipeSegments", segment)
            .SetObject(HeldId(k, u"Represents"), u"PipingSystem", system);
        segments.push_back(segment);
    }
    const size_t pipes = host->Store().Instances(*host->Store().Library().FindClass(u"Pipe")).size();
    const size_t allSegments = host->Store().Instances(*host->Store().Library().FindClass(u"PipeSegment")).size();
    const size_t drawn = Ids(schematic, u"DrawnElements").size();

    lmhost::CallResult result = Copy(CopyOf(Object(a) + Object(b) + Object(c) + Object(k1) + Object(k2), u"dX=\"10\""));
    ASSERT_EQ(result.hr, S_OK) << ToUtf8(result.errorDescription);
    std::vector<LONG> made = DrawnAfter(drawn);
    ASSERT_EQ(made.size(), 5u);
    const LONG newA = HeldId(made[0], u"Represents"), newB = HeldId(made[1], u"Represents"), newC = HeldId(made[2], u"Represents");
    std::vector<objectdb::ObjectId> pipeIds = host->Store().Instances(*host->Store().Library().FindClass(u"Pipe"));
    ASSERT_EQ(pipeIds.size(), pipes + 1);
    const LONG newPipe = pipeIds.back();
    // Each new connection has one new segment (the database's copy, not a second one beside it).
    EXPECT_EQ(host->Store().Instances(*host->Store().Library().FindClass(u"PipeSegment")).size(), allSegments + 2);
    const LONG g1 = HeldId(HeldId(made[3], u"Represents"), u"PipeSegments");
    const LONG g2 = HeldId(HeldId(made[4], u"Represents"), u"PipeSegments");
    EXPECT_EQ(Ids(newPipe, u"Segments"), (std::vector<LONG>{g1, g2}));
    EXPECT_EQ(HeldId(newPipe, u"FromTerminator"), newA);
    EXPECT_EQ(HeldId(newPipe, u"ToTerminator"), newC);
    EXPECT_EQ(Ids(newPipe, u"Terminators"), (std::vector<LONG>{newA, newC}));
    EXPECT_EQ(Ids(newPipe, u"Fittings"), std::vector<LONG>{newB});
    EXPECT_EQ(Ids(pipe, u"Segments"), (std::vector<LONG>{static_cast<LONG>(segments[0]), static_cast<LONG>(segments[1])}));
    // Each connection copy has a piping system of its own.
    EXPECT_NE(HeldId(HeldId(made[3], u"Represents"), u"PipingSystem"), static_cast<LONG>(system));
    // The id map is gone; the frame's former count is left for the size request.
    ComPtr<LMPropertyBag> bag;
    ASSERT_EQ(Obj(diagram)->GetPropertyBag(&bag), S_OK);
    LONG entries = 0;
    bag->GetCount(&entries);
    EXPECT_EQ(entries, 1);
    CComVariant initial;
    EXPECT_EQ(bag->Read(CComVariant(u"InitialCount"), &initial), S_OK);
    EXPECT_EQ(initial.lVal, static_cast<LONG>(drawn));
}

TEST_F(CopyObjectsRequestTest, AFittingPresentsTheNewItemsFittingFromTheSameSlotWithItsLabels)
{
    struct Row {
        const char16_t* slot;
        bool list;
    } rows[] = {{u"Precede", false}, {u"Nozzles", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.slot));
        // The item holds its fitting N (its own part) in the slot, and so does the object used in
        // its place: the copy's fitting must present the used object's.
        objectdb::ObjectId s = Symbol(u"Vessel");
        const LONG item = HeldId(s, u"Represents");
        objectdb::ObjectId use = Build().Create(u"Vessel");
        objectdb::ObjectId usedFitting = 0;
        for (objectdb::ObjectId holder : {static_cast<objectdb::ObjectId>(item), use}) {
            if (row.list) Build().CreateIn(holder, u"Nozzles", u"Nozzle"); // N is the second nozzle
            objectdb::ObjectId n = Build().CreateIn(holder, u"Nozzles", u"Nozzle");
            Build().SetText(n, u"ParentAttribute", row.slot);
            if (!row.list) Build().SetObject(holder, u"Precede", n);
            usedFitting = n;
        }
        const LONG fittingItem = Ids(item, u"Nozzles").back();
        objectdb::ObjectId fitting = Build().CreateIn(s, u"Fittings", u"ObjectSymbol");
        Build().Add(schematic, u"DrawnElements", fitting);
        Build().SetObject(fitting, u"Represents", fittingItem);
        Label(fitting, u"Labels\\CopyTag.sym", 1, 2);
        const size_t drawn = Ids(schematic, u"DrawnElements").size();

        lmhost::CallResult result = Copy(CopyOf(Object(s, use), u"dX=\"10\""));
        ASSERT_EQ(result.hr, S_OK) << ToUtf8(result.errorDescription);
        std::vector<LONG> made = DrawnAfter(drawn);
        ASSERT_GE(made.size(), 1u);
        const LONG newSymbol = made[0];
        EXPECT_EQ(HeldId(newSymbol, u"Represents"), static_cast<LONG>(use));
        std::vector<LONG> fittings = Ids(newSymbol, u"Fittings");
        ASSERT_EQ(fittings.size(), 1u);
        EXPECT_EQ(HeldId(fittings[0], u"Represents"), static_cast<LONG>(usedFitting));
        EXPECT_EQ(Ids(s, u"Fittings"), std::vector<LONG>{static_cast<LONG>(fitting)}) << "the source keeps its fitting";
        std::vector<LONG> labels = Ids(fittings[0], u"LabelSymbols");
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(GetRealAttribute(Obj(labels[0]), u"X", -1), 1.0) << "a fitting's label keeps its place";
    }
}

TEST_F(CopyObjectsRequestTest, AnEntryLeftInTheBagIsNoCopyAndTheEndStaysOnItsSymbol)
{
    objectdb::ObjectId a = Symbol(u"Pump"), b = Symbol(u"Vessel"), foreign = Symbol(u"Pump");
    objectdb::ObjectId k = Connector(a, b);
    // An entry such as a comparison of diagrams leaves: A's id naming another symbol.
    ComPtr<LMPropertyBag> bag;
    ASSERT_EQ(Obj(diagram)->GetPropertyBag(&bag), S_OK);
    ASSERT_EQ(bag->Write(CComVariant(ToU16(a).c_str()), CComVariant(static_cast<LONG>(foreign))), S_OK);
    const size_t drawn = Ids(schematic, u"DrawnElements").size();

    ASSERT_EQ(Copy(CopyOf(Object(k))).hr, S_OK);
    std::vector<LONG> made = DrawnAfter(drawn);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(HeldId(HeldId(made[0], u"Start"), u"ObjectSymbol"), static_cast<LONG>(a));
    EXPECT_EQ(HeldId(HeldId(made[0], u"End"), u"ObjectSymbol"), static_cast<LONG>(b));
}

TEST_F(CopyObjectsRequestTest, WhatNamesNothingToCopyChangesNothingAndAFrameWithoutCurrentSchematicIsRefused)
{
    objectdb::ObjectId s = Symbol(u"Pump");
    objectdb::ObjectId label = Label(s, u"Labels\\CopyTag.sym", 0, 0);
    objectdb::ObjectId text = Build().CreateIn(schematic, u"DrawnElements", u"Text");
    objectdb::ObjectId bare = Build().CreateIn(schematic, u"DrawnElements", u"ObjectSymbol"); // presents nothing
    objectdb::ObjectId frameless = DiagramWithFrames({});
    const size_t drawn = Ids(schematic, u"DrawnElements").size();
    struct Row {
        std::u16string body;
        HRESULT hr;
    } rows[] = {
        {u"<Copy", XML_E_MALFORMED},
        {u"<Copy DocumentId=\"0\">" + Object(s) + u"</Copy>", S_OK},
        {CopyOf(Object(label) + Object(text) + Object(bare)), S_OK},
        {u"<Copy DocumentId=\"" + ToU16(frameless) + u"\">" + Object(s) + u"</Copy>", E_INVALIDARG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.body));
        lmhost::CallResult result = Copy(row.body);
        EXPECT_EQ(result.hr, row.hr) << ToUtf8(result.errorDescription);
        EXPECT_EQ(DrawnAfter(drawn), std::vector<LONG>{});
    }
}

TEST_F(CopyObjectsRequestTest, APlaceBeyondTheRangeOfARealRefusesTheCopyBeforeAnythingIsCopied)
{
    objectdb::ObjectId nearSymbol = Symbol(u"Pump", 1, 1), farSymbol = Symbol(u"Pump", 1e308, 0);
    objectdb::ObjectId a = Symbol(u"Pump"), b = Symbol(u"Pump");
    objectdb::ObjectId lowEnd = Connector(a, b), farPoint = Connector(a, b), labelled = Connector(a, b);
    const objectdb::ObjectId end = HeldId(lowEnd, u"End");
    Build().Set(end, u"Y", CComVariant(-1e308));
    Build().Set(farPoint, u"ConnectorPointX", CComVariant(0.0), 1).Set(farPoint, u"ConnectorPointX", CComVariant(1e308), 2);
    const objectdb::ObjectId label = Label(labelled, u"Labels\\PipeOnly.sym", 1e308, 0);
    const size_t drawn = Ids(schematic, u"DrawnElements").size();
    struct Row {
        objectdb::ObjectId object;
        std::u16string displacement;
        std::u16string value; // the value and attribute the Desc names
        objectdb::ObjectId of;
    } rows[] = {
        {farSymbol, u"dX=\"1e308\"", u"inf of X", farSymbol},
        {lowEnd, u"dY=\"-1e308\"", u"-inf of Y", end},
        {farPoint, u"dX=\"1e308\"", u"inf of ConnectorPointX", farPoint},
        // A connector's labels move with its copy: the routine that copies them goes on past a
        // failure, so the request must refuse before it runs.
        {labelled, u"dX=\"1e308\"", u"inf of X", label},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.value));
        // The symbol listed first would be copied, were every place not checked before the first copy.
        lmhost::CallResult result = Copy(CopyOf(Object(nearSymbol) + Object(row.object), row.displacement));
        EXPECT_EQ(result.hr, E_INVALIDARG);
        const std::u16string desc =
            u"The value " + row.value + u" of the object with id " + ToU16(row.of) + u" is not a finite number";
        EXPECT_NE(FirstDesc(result.errorDescription).find(desc), std::u16string::npos) << ToUtf8(result.errorDescription);
        EXPECT_EQ(DrawnAfter(drawn), std::vector<LONG>{});
    }
}

} // namespace
