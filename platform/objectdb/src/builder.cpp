/*
 * Fills a store with objects for fixtures, taking classes and attributes by name and turning a
 * failed lookup or write into an exception. Create looks the class up in the store's library; the
 * setters resolve the attribute with SlotOf before they hand the value to the store, and return
 * the builder so that calls chain. SmallDiagram uses them to build one connected drawing, where an
 * object has to exist before a relation can name it, which sets the order of its steps.
 */
#include "objectdb/builder.h"

#include <stdexcept>
#include "win/winutf.h"

namespace objectdb {

namespace {
[[noreturn]] void Throw(const std::string& what) { throw std::runtime_error("fixture: " + what); }
void Check(HRESULT hr, std::u16string_view attribute)
{
    // Only a failed HRESULT throws; S_FALSE and other success codes pass.
    if (FAILED(hr)) Throw("writing " + ToUtf8(attribute) + " failed");
}
} // namespace

ObjectId Builder::Create(std::u16string_view className)
{
    const ClassDef* cls = store_.Library().FindClass(className);
    if (!cls) Throw("no class " + ToUtf8(className));
    ObjectId id = store_.CreateObject(*cls);
    // Id 0 stands for no object, so it must not reach a caller as a result.
    if (!id) Throw("no object id left for a " + ToUtf8(className));
    return id;
}

ObjectId Builder::CreateIn(ObjectId holder, std::u16string_view attribute, std::u16string_view className)
{
    ObjectId id = Create(className);
    Add(holder, attribute, id);
    return id;
}

// A slot is a position in the object's own class, so the same attribute name can have another slot
// in another class: resolve it per object.
LONG Builder::SlotOf(ObjectId id, std::u16string_view attribute) const
{
    ObjectRecord* o = store_.Find(id);
    if (!o) Throw("no object " + std::to_string(id));
    LONG slot = o->cls->FindSlot(attribute);
    if (slot < 0) Throw("class " + ToUtf8(o->cls->name) + " has no attribute " + ToUtf8(attribute));
    return slot;
}

Builder& Builder::Set(ObjectId id, std::u16string_view attribute, const VARIANT& value, LONG index, LONG caseQualifier)
{
    Check(store_.PutValue(id, SlotOf(id, attribute), caseQualifier, index, Slot::Of(value)), attribute);
    return *this;
}

Builder& Builder::SetText(ObjectId id, std::u16string_view attribute, std::u16string_view text, LONG caseQualifier)
{
    // Writes at index 1, as SetObject does; Set is the one that takes another index.
    Check(store_.PutValue(id, SlotOf(id, attribute), caseQualifier, 1, Slot::Text(text)), attribute);
    return *this;
}

Builder& Builder::SetObject(ObjectId id, std::u16string_view attribute, ObjectId value)
{
    Check(store_.PutValue(id, SlotOf(id, attribute), LM_CASE_BASE, 1, Slot::Object(value)), attribute);
    return *this;
}

Builder& Builder::Add(ObjectId id, std::u16string_view attribute, ObjectId value)
{
    Check(store_.AddObjectValue(id, SlotOf(id, attribute), LM_CASE_BASE, value), attribute);
    return *this;
}

Builder& Builder::Name(ObjectId id, std::u16string_view name)
{
    store_.Rename(id, name);
    return *this;
}

Builder::Diagram Builder::SmallDiagram()
{
    Diagram d{};
    d.documentSet = Create(u"DocumentSet");
    d.diagram = CreateIn(d.documentSet, u"SharedDocuments", u"Diagram");
    Name(d.diagram, u"PFD-1").SetText(d.diagram, u"DocumentName", u"PFD-1");
    d.schematic = Create(u"Schematic");
    SetObject(d.diagram, u"CurrentSchematic", d.schematic); // the frame lists it in its Documents
    d.item1 = Create(u"PlantItem");
    d.item2 = Create(u"PlantItem");
    Name(d.item1, u"P-101").Name(d.item2, u"V-201");
    d.symbol1 = CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
    d.symbol2 = CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
    SetObject(d.symbol1, u"Represents", d.item1).SetObject(d.symbol2, u"Represents", d.item2);
    d.connection = Create(u"PPIDConnection");
    d.connector = CreateIn(d.schematic, u"DrawnElements", u"Connector");
    SetObject(d.connector, u"Represents", d.connection);
    d.start = Create(u"ConnectorFeature");
    d.end = Create(u"ConnectorFeature");
    SetObject(d.connector, u"Start", d.start).SetObject(d.connector, u"End", d.end);
    // From the connector, Start, ObjectSymbol and Represents lead to P-101; End leads to V-201 in
    // the same way.
    SetObject(d.start, u"ObjectSymbol", d.symbol1).SetObject(d.end, u"ObjectSymbol", d.symbol2);
    d.labelSymbol = CreateIn(d.symbol1, u"LabelSymbols", u"LabelSymbol");
    // The label symbol stands in two lists: symbol1's LabelSymbols, through CreateIn, and the
    // schematic's DrawnElements beside the symbols and the connector.
    Add(d.schematic, u"DrawnElements", d.labelSymbol);
    d.label = CreateIn(d.labelSymbol, u"Labels", u"Label");
    return d;
}

} // namespace objectdb
