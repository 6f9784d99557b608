#include "sampleplant.h"

#include "objectdb/builder.h"

void BuildSamplePlant(objectdb::Store& store)
{
    objectdb::Builder build(store);
    objectdb::Builder::Diagram pfd = build.SmallDiagram();
    build.SetText(pfd.documentSet, u"DocumentSetName", u"Sample Set");
    build.SetText(pfd.schematic, u"SheetSize", u"A1")
        .Set(pfd.schematic, u"SheetHeight", CComVariant(594.0))
        .Set(pfd.schematic, u"SheetWidth", CComVariant(841.0));
    build.SetText(pfd.symbol1, u"Display", u"Equipment\\Pump.sym").SetText(pfd.symbol2, u"Display", u"Equipment\\Vessel.sym");

    objectdb::ObjectId pid = build.CreateIn(pfd.documentSet, u"SharedDocuments", u"PPID");
    build.Name(pid, u"PID-1").SetText(pid, u"DocumentName", u"PID-1");
    objectdb::ObjectId schematic = build.Create(u"Schematic");
    build.SetObject(pid, u"CurrentSchematic", schematic).Add(schematic, u"Documents", pid);
    build.SetText(schematic, u"SheetSize", u"A2")
        .Set(schematic, u"SheetHeight", CComVariant(420.0))
        .Set(schematic, u"SheetWidth", CComVariant(594.0));
    objectdb::ObjectId pump = build.Create(u"PlantItem");
    build.Name(pump, u"P-102");
    objectdb::ObjectId symbol = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
    build.SetObject(symbol, u"Represents", pump).SetText(symbol, u"Display", u"Equipment\\Pump.sym");
}
