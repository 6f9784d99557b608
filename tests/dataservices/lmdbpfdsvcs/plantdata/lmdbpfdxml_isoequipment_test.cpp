// Equipment in the plant data export: its Position from the first representation as stored, its
// owner, only the nozzles a pipe's segment meets with a connection, the nozzle symbol flag, and
// how a pipe end names the item it meets.
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include "plantdata/isoexportfixture.h"

namespace {

using objectdb::ObjectId;
using Lines = std::vector<std::u16string>;

// Each test builds a small plant with the object builder, runs one method of LMDBPFDXML on it, and
// compares either the written lines, whose order counts, or the returned text. Nozzle can break
// the chain from nozzle to segment to pipe and connection at a chosen link, so that a test can
// show which links the export asks for. Decimal spells an object id the way the expected texts
// contain it, since ids are known only once the objects exist.
class ISOEquipmentTest : public ISOExportTest {
protected:
    /// A nozzle of the item with a pipe segment: with a pipe and a connection named as given
    /// (no pipe, no connection when the flags say so), or no segment at all.
    ObjectId Nozzle(ObjectId item, const char16_t* name, bool segment, bool pipe, const char16_t* connection)
    {
        objectdb::Builder build = Build();
        ObjectId nozzle = build.CreateIn(item, u"Nozzles", u"Nozzle");
        build.Name(nozzle, name);
        if (!segment) return nozzle;
        // The segment is created on its own and then referred to by the nozzle. Its pipe and its
        // connection are set independently of each other, so either can be missing while the other
        // is there.
        ObjectId s = build.Create(u"PipeSegment");
        build.SetObject(nozzle, u"PipeSegments", s);
        if (pipe) build.SetObject(s, u"PipeReference", build.Create(u"Pipe"));
        if (connection) {
            ObjectId c = build.Create(u"Connection");
            build.Name(c, connection).Add(s, u"Connections", c);
        }
        return nozzle;
    }
    static std::u16string Decimal(ObjectId id) { return ToU16(static_cast<LONG>(id)); }
};

TEST_F(ISOEquipmentTest, PositionOwnerAndOnlyTheConnectedNozzlesAreWritten)
{
    objectdb::Builder build = Build();
    ObjectId owner = build.Create(u"Equipment");
    build.Name(owner, u"Skid");
    ObjectId vessel = build.Create(u"Vessel");
    build.SetObject(vessel, u"Parent", owner);
    // Two symbols represent the vessel, stored with X 1.5 and then 99. The expected Position has
    // X=1.5, so a later representation must not replace the first. Scale is left unset and comes
    // out as 0.
    for (double x : {1.5, 99.0}) {
        ObjectId symbol = build.Create(u"Symbol");
        build.SetObject(symbol, u"Represents", vessel)
            .Set(symbol, u"X", CComVariant(x))
            .Set(symbol, u"Y", CComVariant(-2.25))
            .Set(symbol, u"Rotation", CComVariant(0.5))
            .SetText(symbol, u"Display", u"Vessel.sym", 1); // a case's text only: no Symbol
    }
    // A symbol alone does not decide NozzleSymbol. N1 has one and no "VNIInfo" set and gets the
    // flag; N2 has both and does not; N6 and N8 have neither and do not.
    ObjectId plain = Nozzle(vessel, u"N1", true, true, u"C-1");
    build.SetObject(plain, u"Symbol", build.Create(u"Symbol"));
    ObjectId identified = Nozzle(vessel, u"N2", true, true, u"C-2");
    build.SetObject(identified, u"Symbol", build.Create(u"Symbol"));
    // The set adds ComponentClass and StockNumber to the Nozzle line, but its TagName must not
    // displace the nozzle's own name: the line keeps TagName=N2. The "Data" set becomes a group of
    // its own below the nozzle.
    AddSet(identified, u"VNIInfo", {{u"ComponentClass", u"Flanged"}, {u"StockNumber", u"S-1"}, {u"TagName", u"unused"}});
    AddSet(identified, u"Data", {{u"Rating", u"150"}});
    // These three each break the chain at a different link, so a nozzle appearing for one of them
    // points to the check that was lost.
    Nozzle(vessel, u"no segment", false, false, nullptr);
    Nozzle(vessel, u"no pipe", true, false, u"C-3");
    Nozzle(vessel, u"no connection", true, true, nullptr);
    ObjectId bare = Nozzle(vessel, u"N6", true, true, u"C-6");
    // A position left without its nozzle before the last: passed over.
    Nozzle(vessel, u"N7", true, true, u"C-7");
    ObjectId last = Nozzle(vessel, u"N8", true, true, u"C-8");
    ComPtr<LMAttribute> nozzles;
    GetAttributeObject(Obj(vessel).Get(), u"Nozzles", nozzles);
    // Positions count from 1 and include the three unconnected nozzles, so 7 is N7. Emptying it
    // leaves N8 at position 8 behind a hole; a loop that stopped at the first empty position would
    // lose N8.
    ASSERT_EQ(nozzles->UnsetValue(CComVariant(LONG{7})), S_OK);

    LMDBPFDXML xml(main.Get(), 1);
    ASSERT_EQ(xml.MakeISOEquipmentXML(Obj(vessel).Get()), S_OK) << ToUtf8(TakeThreadDescription());
    EXPECT_EQ(Written(), (Lines{
                             u"Position X=1.5 Y=-2.25 Scale=0 Rotation=0.5 Symbol=",
                             u"Parent Identifier=Skid{" + Decimal(owner) + u"}",
                             u"Nozzle Name=<F-" + Decimal(plain) + u"> TagName=N1 ServerReference=" + Decimal(plain) +
                                 u" Connection=C-1 NozzleSymbol=True",
                             u">GenericAttributes Set=NozzleData", // the class's view: no mark, no values
                             u"Nozzle Name=<F-" + Decimal(identified) + u"> TagName=N2 ServerReference=" + Decimal(identified) +
                                 u" ComponentClass=Flanged StockNumber=S-1 Connection=C-2",
                             u">GenericAttributes Number=1 Set=Data",
                             u">>GenericAttribute Name=Rating Format=string Value=150",
                             u">GenericAttributes Set=NozzleData",
                             u"Nozzle Name=<F-" + Decimal(bare) + u"> TagName=N6 ServerReference=" + Decimal(bare) + u" Connection=C-6",
                             u">GenericAttributes Set=NozzleData",
                             u"Nozzle Name=<F-" + Decimal(last) + u"> TagName=N8 ServerReference=" + Decimal(last) + u" Connection=C-8",
                             u">GenericAttributes Set=NozzleData",
                         }));
}

TEST_F(ISOEquipmentTest, AnItemWithoutRepresentationOwnerOrNozzlesWritesNothing)
{
    LMDBPFDXML xml(main.Get(), 1);
    // The call still succeeds, and not even an empty Position or Parent element may appear.
    ASSERT_EQ(xml.MakeISOEquipmentXML(Obj(Build().Create(u"Vessel")).Get()), S_OK);
    EXPECT_EQ(Written(), Lines{});
}

TEST_F(ISOEquipmentTest, AnEndIsNamedByTheCarriersNozzleTheItemOwnsElseByTheItemsNameAndId)
{
    objectdb::Builder build = Build();
    ObjectId pump = build.Create(u"Equipment"), tank = build.Create(u"Equipment");
    build.Name(pump, u"P-1").Name(tank, u"T-1");
    ObjectId nozzle = Nozzle(pump, u"N1", true, true, u"C-1");
    // Nozzle returns the nozzle, so the segment it made is read back from the nozzle's slot to
    // serve as the carrier.
    ObjectId segment = HeldId(nozzle, u"PipeSegments");
    ObjectId unnamed = build.Create(u"Equipment");
    // The first two rows share one carrier. Its nozzle belongs to the pump, so the pump is named
    // by the nozzle, as <F-12> for a nozzle with id 12, while the tank falls back to its name and
    // id, as T-1{7} for id 7. An item without a name keeps the braces and the id alone.
    struct Row {
        ObjectId item;
        ObjectId carrier; // 0: none
        std::u16string reference;
    } rows[] = {
        {pump, segment, u"<F-" + Decimal(nozzle) + u">"},
        {tank, segment, u"T-1{" + Decimal(tank) + u"}"},
        {pump, build.Create(u"Connection"), u"P-1{" + Decimal(pump) + u"}"}, // a carrier without nozzles
        {pump, 0, u"P-1{" + Decimal(pump) + u"}"},
        {unnamed, segment, u"{" + Decimal(unnamed) + u"}"},
    };
    LMDBPFDXML xml(main.Get(), 1);
    for (size_t r = 0; r < std::size(rows); ++r) {
        // A new text for each row, so that a result left over from the row before cannot satisfy
        // the comparison. It is passed with std::addressof, which yields the address of the object
        // itself whether or not its class overloads the & operator.
        CComBSTR reference;
        ASSERT_EQ(xml.GetISOEndReference(Obj(rows[r].item).Get(), rows[r].carrier ? Obj(rows[r].carrier).Get() : nullptr,
                                         std::addressof(reference)),
                  S_OK)
            << "row " << r;
        EXPECT_EQ(std::u16string(reference.View()), rows[r].reference) << "row " << r;
    }
}

} // namespace
