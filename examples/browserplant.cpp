/*
 * Adds undrawn objects to Unit 100, so the store must be empty on entry for the fixed ids below to
 * hold. Unit 100 is built first, the id counter is then raised, and later objects refer back to
 * earlier ones by id. The helpers create one object each and hand back its id where a later step
 * has to link to it.
 */
#include "browserplant.h"

#include "objectdb/builder.h"
#include "sampleplant.h"

namespace {

using objectdb::Builder;
using objectdb::ObjectId;

// What Unit 100 holds at fixed ids.
constexpr ObjectId kV101 = 4, kV101N1 = 5, kV101N2 = 6;
// These ids follow the creation order in DrawUnit100: V-101 takes 4 and its nozzles 5 and 6, so
// P-101 starts at 7. Creating anything earlier there shifts them.
constexpr ObjectId kP101 = 7, kP101Suction = 8, kP101Discharge = 9;
constexpr ObjectId kE101 = 10, kE101Inlet = 11;
// Each piping line creates six objects (pipe, segment, connection, connector and its two ends),
// hence 51 + 6 = 57.
constexpr ObjectId kPipe001 = 51, kPipe002 = 57;

/// A plant item with its tag, and its default symbol at the design case when it has one.
ObjectId AddItem(Builder& build, const char16_t* cls, const char16_t* tag, const char16_t* symbol)
{
    ObjectId item = build.Create(cls);
    build.Name(item, tag).SetText(item, u"ItemNumber", tag);
    // A null symbol leaves DefaultSymbol unset, as for the pipe below.
    if (symbol) build.SetText(item, u"DefaultSymbol", symbol, kDesign);
    return item;
}

/// A named plan object.
ObjectId AddPlan(Builder& build, const char16_t* name)
{
    ObjectId plan = build.Create(u"PlotPlanItem");
    build.Name(plan, name);
    return plan;
}

/// One end of a connection: the item and where on it the connection meets it.
void AddLink(Builder& build, ObjectId connection, const char16_t* end, ObjectId item, const char16_t* position)
{
    ObjectId link = build.CreateIn(connection, end, u"ConnectionLink");
    build.SetObject(link, u"Item", item).SetText(link, u"ConnectionPosition", position);
}

} // namespace

void BuildBrowserPlant(objectdb::Store& store)
{
    BuildUnit100(store);
    store.SetHighestId(1000); // what comes next starts at 1001, whatever Unit 100 grows to
    Builder build(store);

    ObjectId tank = AddItem(build, u"ProcessVessel", u"T-101", u"Equipment\\Vessels\\Tank.sym");
    ObjectId spare = AddItem(build, u"Pump", u"P-101B", u"Equipment\\Pumps\\Centrifugal Pump.sym");

    ObjectId area = build.Create(u"PlotArea");
    build.Name(area, u"Area 100");
    for (ObjectId child : {kV101, kP101, kE101, tank})
        build.Add(area, u"EquipmentChildren", child);
    build.SetObject(area, u"AreaPlanInformation", AddPlan(build, u"Area 100 plot"));
    const std::pair<ObjectId, const char16_t*> plans[] = {{kV101, u"V-101 plot"}, {kP101, u"P-101 plot"},
                                                          {kE101, u"E-101 plot"}};
    for (const auto& [item, name] : plans)
        build.SetObject(item, u"PlotPlanInformation", AddPlan(build, name));

    ObjectId suction = build.Create(u"PFDConnection");
    build.Name(suction, u"S-4 Spare suction").SetText(suction, u"ItemNumber", u"S-4 Spare suction");
    AddLink(build, suction, u"StartLink", tank, u"Outlet");
    AddLink(build, suction, u"EndLink", spare, u"Suction");
    ObjectId system = build.Create(u"PfdPipingSystem");
    build.Name(system, u"CW-100").Add(system, u"ConnectionParts", suction);
    build.Name(build.Create(u"PfdPipingSystem"), u"CW-200");

    const char16_t* const line = u"100-CW-003-1\"";
    ObjectId pipe = AddItem(build, u"Pipe", line, nullptr);
    build.SetObject(pipe, u"MainPipe", kPipe001).Add(pipe, u"Terminators", kV101N1);
    ObjectId segment = build.Create(u"BasicPipeSegment");
    // The chain runs from connection to segment to pipe, as DrawPipingDiagram builds it, but no
    // connector is drawn for it.
    build.SetObject(segment, u"PipeReference", pipe);
    ObjectId connection = build.Create(u"BasicPPIDConnection");
    build.Name(connection, line).SetObject(connection, u"PipeSegments", segment);
    ObjectId valve = AddItem(build, u"PipeItem", u"HV-101", u"Valves\\Gate Valve.sym");
    build.Add(kPipe001, u"Fittings", valve);

    // Drawing tied these pipes to nozzle symbols only through connector ends, so their Terminators
    // are filled here. The pairs must match the drawn lines: 001 joins V-101/N2 to P-101/Suction.
    for (ObjectId nozzle : {kV101N2, kP101Suction})
        build.Add(kPipe001, u"Terminators", nozzle);
    for (ObjectId nozzle : {kP101Discharge, kE101Inlet})
        build.Add(kPipe002, u"Terminators", nozzle);
}
