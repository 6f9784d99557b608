// Moving a relation from one plant object to another, and the replacement of a connection, in a
// host over the repository's class library.
#include <string>
#include <vector>
#include "editing/replaceobject.h"
#include "msxml/msxml.h"
#include "rules/diagramrulesfixture.h"
#include "win/winutf.h"

namespace {

class ReplacementTest : public DiagramRulesTest {
protected:
    /// The ids an object relation holds, 0 for an unset position.
    std::vector<LONG> Listed(objectdb::ObjectId id, const OLECHAR* relation)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), relation, attribute);
        std::vector<LONG> ids;
        for (LONG i = 1; i <= GetAttributeValueCount(attribute); ++i)
            ids.push_back(IsAttributeValueSetAt(attribute, i) ? Id(GetAttributeObjectAtPtr(attribute, i)) : 0);
        return ids;
    }
    /// Stores the object at the 1-based position of a many-valued relation.
    void Place(objectdb::ObjectId id, const OLECHAR* relation, objectdb::ObjectId value, LONG index)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), relation, attribute);
        ASSERT_EQ(attribute->PutValue(CComVariant(index), CComVariant(), CComVariant(static_cast<IDispatch*>(Obj(value).Get()))),
                  S_OK);
    }
    lmhost::CallResult Replace(LONG from, LONG to)
    {
        return host->Call(u"RadAzuDiagram::ReplaceObject",
                          u"<Replace From=\"" + ToU16(from) + u"\" To=\"" + ToU16(to) + u"\"/>");
    }
};

// Values 1, 3 and 4 set, 2 unset: 4, 3 and 1 move, in that order. Detach takes each out of its
// owner first; remove takes it out of the old relation too.
TEST_F(ReplacementTest, MoveChildrenMovesTheSetValuesLastFirst)
{
    struct Row {
        bool detach;
        bool remove;
        bool oldKeepsThem;
        bool ownerKeepsThem;
    };
    const Row rows[] = {{false, false, true, true}, {false, true, false, true}, {true, false, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "detach " << row.detach << " remove " << row.remove);
        objectdb::ObjectId frame = Build().Create(u"Schematic");
        objectdb::ObjectId children[3];
        for (objectdb::ObjectId& child : children)
            child = Build().CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
        objectdb::ObjectId oldItem = Build().Create(u"Pump"), newItem = Build().Create(u"Pump");
        Place(oldItem, u"GraphicalFittings", children[0], 1);
        Place(oldItem, u"GraphicalFittings", children[1], 3);
        Place(oldItem, u"GraphicalFittings", children[2], 4);

        EXPECT_EQ(LMDBPFDSvcs::MoveChildren(Obj(oldItem), Obj(newItem), u"GraphicalFittings", row.detach, row.remove),
                  S_OK);
        EXPECT_EQ(Listed(newItem, u"GraphicalFittings"), (std::vector<LONG>{children[2], children[1], children[0]}));
        std::vector<LONG> all{children[0], children[1], children[2]};
        EXPECT_EQ(Listed(oldItem, u"GraphicalFittings"),
                  row.oldKeepsThem ? (std::vector<LONG>{children[0], 0, children[1], children[2]}) : std::vector<LONG>{0});
        EXPECT_EQ(Listed(frame, u"DrawnElements"), row.ownerKeepsThem ? all : std::vector<LONG>{});
    }
}

// An object without the relation: the old one always, the new one when something would move.
TEST_F(ReplacementTest, MoveChildrenRefusesAnObjectWithoutTheRelation)
{
    objectdb::ObjectId pump = Build().Create(u"Pump"), empty = Build().Create(u"Pump");
    objectdb::ObjectId diagram = Build().Create(u"Diagram"), fitting = Build().Create(u"FittingNode");
    Build().Add(pump, u"GraphicalFittings", fitting);
    struct Row {
        objectdb::ObjectId from, to;
        HRESULT hr;
    };
    for (const Row& row : {Row{diagram, pump, E_POINTER}, Row{pump, diagram, E_POINTER}, Row{empty, diagram, S_OK}}) {
        EXPECT_EQ(LMDBPFDSvcs::MoveChildren(Obj(row.from), Obj(row.to), u"GraphicalFittings", false, false), row.hr)
            << row.from << " -> " << row.to;
        SetErrorInfo(0, nullptr);
    }
    EXPECT_EQ(Listed(pump, u"GraphicalFittings"), std::vector<LONG>{LONG(fitting)});
}

// A new connection takes over the old one's links, its piping system's terminators and its pipe
// segment's pipe; the old segment is marked to be dismissed and the old connection goes.
TEST_F(ReplacementTest, AConnectionTakesOverLinksTerminatorsAndItsSegmentsPipe)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId connections[2], systems[2], segments[2];
    for (int i = 0; i < 2; ++i) {
        connections[i] = build.Create(u"BasicPPIDConnection");
        systems[i] = build.Create(u"MaterialPipingSystem");
        segments[i] = build.Create(u"BasicPipeSegment");
        build.SetObject(connections[i], u"PipingSystem", systems[i]).SetObject(connections[i], u"PipeSegments", segments[i]);
    }
    objectdb::ObjectId start = build.CreateIn(connections[0], u"StartLink", u"ConnectionLink");
    objectdb::ObjectId terminator = build.Create(u"Pump"), pipe = build.Create(u"Pipe");
    build.Add(systems[0], u"Terminators", terminator).SetObject(segments[0], u"PipeReference", pipe);

    lmhost::CallResult r = Replace(connections[0], connections[1]);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_FALSE(Exists(connections[0]));
    EXPECT_TRUE(Exists(start)) << "the link went over before its owner was deleted";
    EXPECT_EQ(HeldId(connections[1], u"StartLink"), LONG(start));
    EXPECT_EQ(Listed(systems[1], u"Terminators"), std::vector<LONG>{LONG(terminator)});
    EXPECT_EQ(HeldId(segments[1], u"PipeReference"), LONG(pipe));
    ComPtr<LMPropertyBag> bag;
    ASSERT_EQ(Obj(segments[0])->GetPropertyBag(&bag), S_OK);
    CComVariant dismiss;
    bag->Get(CComVariant(u"Dismiss"), &dismiss);
    EXPECT_EQ(dismiss.vt, VT_I4);
    EXPECT_EQ(dismiss.lVal, 1);
}

// Refusals leave every relation where it was: the same object on both sides, an id missing or
// naming no object, an object without the relations.
TEST_F(ReplacementTest, ARefusedReplacementMovesNothing)
{
    objectdb::ObjectId pump = Build().Create(u"Pump"), spare = Build().Create(u"Pump");
    objectdb::ObjectId symbol = Build().Create(u"ObjectSymbol"), diagram = Build().Create(u"Diagram");
    Build().SetObject(symbol, u"Represents", pump);
    struct Row {
        std::u16string request;
        HRESULT hr;
        std::u16string desc; ///< what the description says
    };
    const std::u16string p = ToU16(pump), d = ToU16(diagram);
    const Row rows[] = {
        {u"<Replace From=\"" + p + u"\" To=\"" + p + u"\"/>", E_INVALIDARG, u"An object cannot replace itself (" + p + u")"},
        {u"<Replace From=\"" + p + u"\"/>", E_INVALIDARG, u"The request has no To"},
        {u"<Replace To=\"" + p + u"\"/>", E_INVALIDARG, u"The request has no From"},
        {u"<Replace From=\"" + p + u"\" To=\"99999\"/>", LM_E_NOOBJECT, u""},
        {u"<Replace From=\"" + p + u"\" To=\"99999999999\"/>", E_INVALIDARG, u"The value '99999999999' of To is not a whole number"},
        {u"<Replace From=\"" + p + u"x\" To=\"" + d + u"\"/>", E_INVALIDARG, u"The value '" + p + u"x' of From is not a whole number"},
        {u"<Replace From=\"" + p + u"\" To=\"" + d + u"\"/>", E_POINTER, u"The object " + d + u" has no relation Representations"},
        {u"<Replace From=\"" + d + u"\" To=\"" + ToU16(spare) + u"\"/>", E_POINTER,
         u"The object " + d + u" has no relation Representations"},
    };
    for (const Row& row : rows) {
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::ReplaceObject", row.request);
        EXPECT_EQ(r.hr, row.hr) << ToUtf8(row.request) << ToUtf8(r.errorDescription);
        EXPECT_NE(r.errorDescription.find(row.desc), std::u16string::npos) << ToUtf8(r.errorDescription);
        EXPECT_TRUE(Exists(pump) && Exists(diagram)) << ToUtf8(row.request);
        EXPECT_EQ(HeldId(symbol, u"Represents"), LONG(pump)) << ToUtf8(row.request);
    }
}

// Text that is no XML fails with the reader's failure and writes nothing.
TEST_F(ReplacementTest, TextThatIsNoXmlFailsWithTheReadersFailure)
{
    for (const char16_t* request : {u"RadAzuDiagram::ListUndrawnObjects", u"RadAzuDiagram::UseExistingObjects",
                                    u"RadAzuDiagram::ReplaceObject"}) {
        lmhost::CallResult r = host->Call(request, u"<Objects Class=\"Pump\"");
        EXPECT_EQ(r.hr, XML_E_MALFORMED) << ToUtf8(request);
        EXPECT_EQ(r.document.find(u"Objects"), std::u16string::npos) << ToUtf8(r.document);
    }
}

} // namespace
