// Re-wiring a copied connector over fixtures whose id map is put into the diagram's property bag
// by hand, as the copy request puts it: the ends and the pipe of the copy; and a copied item's
// labels made anew from their templates.
#include <string>
#include <utility>
#include <vector>
#include "editing/movecopyobjects.h"
#include "editing/copyfixture.h"
#include "rules/diagramrulesfixture.h"
#include "win/winutf.h"

namespace {

/// A symbol S of item I copied to S2 of item I2 (the map says so), a symbol T that was not
/// copied, and a connector K from S to T with its copy K2 as the database copies it (ends still
/// at S and T). The copied connection's link, piping systems and segments are P, P2, G, G2:
/// P ends at a port of another item, then at I's ports "A" and "B"; G runs from I to T's item.
class CopyConnectorTest : public DiagramRulesTest {
protected:
    void SetUp() override
    {
        DiagramRulesTest::SetUp();
        diagram = DiagramWithFrames({1});
        main->m_pCurrentDiagram = Obj(diagram);
        objectdb::Builder b = Build();
        item = b.Create(u"Equipment");
        newItem = b.Create(u"Equipment");
        other = b.Create(u"Equipment");
        symbol = Symbol(item);
        newSymbol = Symbol(newItem);
        unCopied = Symbol(other);
        MapCopy(symbol, newSymbol);
        source = Connector(symbol, unCopied, 1.0);
        copy = Connector(symbol, unCopied, 1.0);
        b.SetText(HeldId(copy, u"Start"), u"ClientId", u"C-1");
        link = b.Create(u"ConnectionLink");
        pipingSystem = b.Create(u"PipingSystem");
        newPipingSystem = b.Create(u"PipingSystem");
        b.Add(pipingSystem, u"TerminatingPorts", Port(other, u"A"));
        for (const char16_t* name : {u"A", u"B"})
            b.Add(pipingSystem, u"TerminatingPorts", Port(item, name));
        segment = b.Create(u"PipeSegment");
        newSegment = b.Create(u"PipeSegment");
        for (objectdb::ObjectId s : {segment, newSegment})
            b.SetObject(s, u"FromTerminator", item).SetObject(s, u"ToTerminator", other);
    }
    objectdb::ObjectId Symbol(objectdb::ObjectId represented)
    {
        objectdb::ObjectId s = Build().Create(u"ObjectSymbol");
        Build().SetObject(s, u"Represents", represented);
        return s;
    }
    objectdb::ObjectId Connector(objectdb::ObjectId start, objectdb::ObjectId end, double at)
    {
        objectdb::ObjectId k = Build().Create(u"Connector");
        for (auto [name, symbolId] : {std::pair{u"Start", start}, std::pair{u"End", end}}) {
            objectdb::ObjectId feature = Build().CreateIn(k, name, u"ConnectorFeature");
            Build().SetObject(feature, u"ObjectSymbol", symbolId).Set(feature, u"X", CComVariant(at)).Set(feature, u"Y", CComVariant(at));
        }
        return k;
    }
    objectdb::ObjectId Port(objectdb::ObjectId parent, const char16_t* name)
    {
        objectdb::ObjectId port = Build().CreateIn(parent, u"MaterialPorts", u"Port");
        Build().SetText(port, u"Name", name);
        return port;
    }
    void MapCopy(objectdb::ObjectId from, objectdb::ObjectId to)
    {
        ComPtr<LMPropertyBag> bag;
        ASSERT_EQ(Obj(diagram)->GetPropertyBag(&bag), S_OK);
        ASSERT_EQ(bag->Write(CComVariant(ToU16(from).c_str()), CComVariant(to)), S_OK);
    }
    /// The ids of a many-valued object attribute.
    std::vector<LONG> Ids(objectdb::ObjectId id, const OLECHAR* name)
    {
        PointerArray<LMObject> objects;
        GetObjectListAttribute(objects, Obj(id), name, true);
        std::vector<LONG> ids;
        for (LONG i = 0; i < objects.Count(); ++i)
            ids.push_back(Id(objects[i]));
        return ids;
    }
    HRESULT CopyEnd(const OLECHAR* end)
    {
        return host->Run([&] {
                   return LMDBPFDSvcs::CopyConnectorEnd(*main, Obj(source).Get(), Obj(copy).Get(), Obj(link).Get(),
                                                        Obj(pipingSystem).Get(), Obj(newPipingSystem).Get(),
                                                        Obj(segment).Get(), Obj(newSegment).Get(), 10.0, -5.0, end);
               })
            .hr;
    }
    std::pair<double, double> At(objectdb::ObjectId feature)
    {
        return {GetRealAttribute(Obj(feature), u"X", -1), GetRealAttribute(Obj(feature), u"Y", -1)};
    }

    objectdb::ObjectId diagram = 0, item = 0, newItem = 0, other = 0, symbol = 0, newSymbol = 0, unCopied = 0;
    objectdb::ObjectId source = 0, copy = 0, link = 0, pipingSystem = 0, newPipingSystem = 0, segment = 0, newSegment = 0;
};

TEST_F(CopyConnectorTest, AnEndAtACopiedSymbolMovesToTheCopyWhoseItemTerminatesTheNewConnection)
{
    Port(newItem, u"B");
    objectdb::ObjectId matching = Port(newItem, u"A"); // named as I's first terminating port
    ASSERT_EQ(CopyEnd(u"Start"), S_OK);
    objectdb::ObjectId end = HeldId(copy, u"Start");
    EXPECT_EQ(HeldId(end, u"ObjectSymbol"), newSymbol);
    EXPECT_EQ(At(end), std::pair(11.0, -4.0));
    ComPtr<LMAttribute> clientId;
    GetAttributeObject(Obj(end), u"ClientId", -1, clientId);
    EXPECT_EQ(GetAttributeXMLTextBSTR(clientId).View(), u"");
    EXPECT_EQ(HeldId(link, u"Item"), newItem);
    EXPECT_EQ(Ids(newPipingSystem, u"Terminators"), std::vector<LONG>{newItem});
    EXPECT_EQ(Ids(newPipingSystem, u"TerminatingPorts"), std::vector<LONG>{matching});
    EXPECT_EQ(Ids(newSegment, u"Terminators"), std::vector<LONG>{newItem});
    EXPECT_EQ(HeldId(newSegment, u"FromTerminator"), newItem);
    EXPECT_EQ(HeldId(newSegment, u"ToTerminator"), other) << "only the terminator that was the symbol's item";

    // The end at a symbol that was not copied keeps it and is only moved.
    ASSERT_EQ(CopyEnd(u"End"), S_OK);
    end = HeldId(copy, u"End");
    EXPECT_EQ(HeldId(end, u"ObjectSymbol"), unCopied);
    EXPECT_EQ(At(end), std::pair(11.0, -4.0));
    EXPECT_EQ(Ids(newSegment, u"Terminators"), std::vector<LONG>{newItem});
}

TEST_F(CopyConnectorTest, OnlyTheFirstTerminatingPortOfTheItemIsMatchedAndByItsExactName)
{
    // I's first terminating port is "A" (its "B" comes second); the ports of the copy's item by row.
    const std::vector<std::vector<const char16_t*>> rows = {{u"a"}, {u"B"}, {}};
    for (const auto& ports : rows) {
        SCOPED_TRACE(ports.size());
        newItem = Build().Create(u"Equipment");
        newSymbol = Symbol(newItem);
        MapCopy(symbol, newSymbol);
        newPipingSystem = Build().Create(u"PipingSystem");
        for (const char16_t* name : ports)
            Port(newItem, name);
        ASSERT_EQ(CopyEnd(u"Start"), S_OK);
        EXPECT_EQ(Ids(newPipingSystem, u"TerminatingPorts"), std::vector<LONG>{});
        EXPECT_EQ(Ids(newPipingSystem, u"Terminators"), std::vector<LONG>{newItem});
    }
}

TEST_F(CopyConnectorTest, AConnectorWithoutTheEndChangesNothing)
{
    host->Store().Delete(HeldId(copy, u"Start"));
    ASSERT_EQ(CopyEnd(u"Start"), S_OK);
    EXPECT_EQ(HeldId(link, u"Item"), 0);
    EXPECT_EQ(Ids(newSegment, u"Terminators"), std::vector<LONG>{});
}

TEST_F(CopyConnectorTest, TwoSegmentsOfOnePipeMakeOneNewPipeMappedBothWays)
{
    objectdb::ObjectId pipe = Build().Create(u"Pipe");
    objectdb::ObjectId second = Build().Create(u"PipeSegment");
    objectdb::ObjectId loose = Build().Create(u"PipeSegment");
    Build().SetObject(segment, u"PipeReference", pipe).SetObject(second, u"PipeReference", pipe);
    SortedIdSet newPipes;
    auto copyPipe = [&](objectdb::ObjectId s) {
        return host->Run([&] { return LMDBPFDSvcs::CopyPipe(*main, Obj(s).Get(), nullptr, newPipes); }).hr;
    };
    ASSERT_EQ(copyPipe(segment), S_OK);
    ASSERT_EQ(copyPipe(second), S_OK);
    ASSERT_EQ(copyPipe(loose), S_OK);
    ASSERT_EQ(newPipes.Count(), 1u);
    const LONG newPipe = newPipes[0];
    EXPECT_TRUE(IsObjectClassMember(Obj(newPipe), u"Pipe"));
    EXPECT_EQ(Ids(newPipe, u"Segments"), std::vector<LONG>{}) << "the copy's pipe pass fills it";
    ComPtr<LMPropertyBag> bag;
    ASSERT_EQ(Obj(diagram)->GetPropertyBag(&bag), S_OK);
    CComVariant forward, backward;
    EXPECT_EQ(bag->Read(CComVariant(ToU16(pipe).c_str()), &forward), S_OK);
    EXPECT_EQ(bag->Read(CComVariant(ToU16(newPipe).c_str()), &backward), S_OK);
    ASSERT_EQ(forward.vt, VT_I4);
    ASSERT_EQ(backward.vt, VT_I4);
    EXPECT_EQ(forward.lVal, newPipe);
    EXPECT_EQ(backward.lVal, pipe);
}

class CopyLabelSymbolsTest : public CopyFixture {};

TEST_F(CopyLabelSymbolsTest, LabelCopiesAreNewLabelsOfTheirTemplateForTheCopyWithTheirPlaceAndLeaders)
{
    objectdb::ObjectId source = Symbol(u"Pump"), copy = Symbol(u"Pump");
    const LONG newItem = HeldId(copy, u"Represents");
    objectdb::ObjectId tag = Label(source, u"Labels\\CopyTag.sym", 10, 20);
    Build().SetText(tag, u"Category", u"Tags").Set(tag, u"Scale", CComVariant(2.0)).Set(tag, u"Rotation", CComVariant(0.5))
        .SetText(tag, u"Reflection", u"True").Set(tag, u"AttachIndex", CComVariant(3.0));
    for (double x : {1.0, 2.0, 3.0}) {
        objectdb::ObjectId leader = Build().CreateIn(tag, u"Leaders", u"Leader");
        Build().Set(leader, u"CoordinateX", CComVariant(x), 1);
    }
    Label(source, u"Labels\\Missing.sym", 0, 0);
    objectdb::ObjectId refused = Label(source, u"Labels\\PipeOnly.sym", 30, 40);
    Label(source, u"", 0, 0); // names no template: passed over
    objectdb::ObjectId after = Label(source, u"Labels\\CopyTag.sym", 50, 60);
    const size_t drawn = Ids(schematic, u"DrawnElements").size();

    lmhost::CallResult result = host->Run([&] {
        return LMDBPFDSvcs::CopyLabelSymbols(*main, Obj(source).Get(), Obj(newItem).Get(), Obj(copy).Get(), 5.0, -5.0);
    });
    ASSERT_EQ(result.hr, S_OK) << ToUtf8(result.errorDescription);
    // The missing template is told, and the labels after it are still copied.
    std::vector<std::u16string> errors = Texts(result, lmhost::HostMessage::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(u"Missing"), std::u16string::npos) << ToUtf8(errors[0]);
    std::vector<LONG> made = DrawnAfter(drawn);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(Ids(copy, u"LabelSymbols"), (std::vector<LONG>{made[0], made[2]}));
    EXPECT_EQ(Ids(source, u"LabelSymbols").size(), 5u) << "the source keeps its labels";

    const LONG newTag = made[0];
    EXPECT_EQ(HeldId(newTag, u"LabelledObject"), copy);
    EXPECT_EQ(GetRealAttribute(Obj(newTag), u"X", -1), 15.0);
    EXPECT_EQ(GetRealAttribute(Obj(newTag), u"Y", -1), 15.0);
    for (const OLECHAR* name : {u"Category", u"Scale", u"Rotation", u"Reflection", u"AttachIndex"})
        EXPECT_EQ(Text(newTag, name), Text(tag, name)) << ToUtf8(name);
    EXPECT_EQ(Text(newTag, u"Display", kCopyCase), u"Labels\\CopyTag.sym");
    // One new definition, of the new item; the source's stays the source's.
    std::vector<LONG> definitions = Ids(newTag, u"Labels");
    ASSERT_EQ(definitions.size(), 1u);
    EXPECT_EQ(GetIntegerAttribute(Obj(definitions[0]), u"DiagramId", kCopyCase), static_cast<LONG>(diagram));
    EXPECT_EQ(Ids(tag, u"Labels"), std::vector<LONG>{});
    // The leaders are copies, in their order.
    std::vector<LONG> leaders = Ids(newTag, u"Leaders"), sourceLeaders = Ids(tag, u"Leaders");
    ASSERT_EQ(leaders.size(), 3u);
    for (size_t i = 0; i < leaders.size(); ++i) {
        EXPECT_NE(leaders[i], sourceLeaders[i]);
        ComPtr<LMAttribute> xs;
        GetAttributeObject(Obj(leaders[i]), u"CoordinateX", xs);
        EXPECT_EQ(GetAttributeRealAt(xs, 1), static_cast<double>(i + 1));
    }

    // The label the template refuses stays drawn, moved, without definitions or item.
    EXPECT_EQ(GetRealAttribute(Obj(made[1]), u"X", -1), 35.0);
    EXPECT_EQ(Ids(made[1], u"Labels"), std::vector<LONG>{});
    EXPECT_EQ(HeldId(made[1], u"LabelledObject"), 0);
    EXPECT_EQ(Text(made[1], u"Display", kCopyCase), Text(refused, u"Display", kCopyCase));
    EXPECT_EQ(GetRealAttribute(Obj(made[2]), u"Y", -1), GetRealAttribute(Obj(after), u"Y", -1) - 5.0);

    EXPECT_EQ(host->Run([&] { return LMDBPFDSvcs::CopyLabelSymbols(*main, nullptr, nullptr, nullptr, 0, 0); }).hr,
              E_POINTER);
}

} // namespace
