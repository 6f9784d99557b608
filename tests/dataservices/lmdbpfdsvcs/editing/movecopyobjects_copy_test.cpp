// Re-wiring a copied connector over fixtures whose id map is put into the diagram's property bag
// by hand, as the copy request puts it: the ends and the pipe of the copy.
#include <string>
#include <vector>
#include "editing/movecopyobjects.h"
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

} // namespace
