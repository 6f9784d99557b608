// The relations of sheet connectors, stated once: the keeper writes what they answer, the check
// of a whole plant compares the plant with them. Each answer costs a few reads of the objects
// named; nothing walks the plant.
#include "topologyimpl/sheetconnectorrules.h"

#include <algorithm>
#include <string>
#include "objectdb/classlibrary.h"
#include "topologyimpl/modelreads.h"
#include "win/winutf.h"

namespace topology {

using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;

// Answers what a sheet connector's stored relations should be by reading the store, without
// writing to it. Questions about a sheet connector start from CurrentDrawings, its drawing
// connectors on current frames, so a drawing on any other frame counts for nothing. From a drawing
// the path goes to the connector ending on it and on to that connector's stream, or across the
// link to the partner, which LinkedPartner accepts only when both sides agree. An answer of 0 or
// an empty text means there is none.
SheetConnectorRules::SheetConnectorRules(const objectdb::Store& store)
    : store_(store), sheetConnector_(store.Library().FindClass(u"SheetConnector")),
      drawingConnector_(store.Library().FindClass(u"DrawingConnector")),
      feature_(store.Library().FindClass(u"ConnectorFeature")), connector_(store.Library().FindClass(u"Connector")),
      connection_(store.Library().FindClass(u"Connection")), link_(store.Library().FindClass(u"DrawingConnectorLink")),
      diagram_(store.Library().FindClass(u"Diagram")), frames_(store.Drawn())
{
}

bool SheetConnectorRules::Is(ObjectId id, const objectdb::ClassDef* cls) const
{
    return IsLive(store_, id, cls);
}

std::vector<ObjectId> SheetConnectorRules::Listed(ObjectId id, std::u16string_view attribute) const
{
    return topology::Listed(store_, id, attribute);
}

ObjectId SheetConnectorRules::Held(ObjectId id, std::u16string_view attribute) const
{
    return topology::Held(store_, id, attribute);
}

ObjectId SheetConnectorRules::ConnectorAt(ObjectId drawing) const
{
    const ObjectRecord* d = IsDrawingConnector(drawing) ? store_.Find(drawing) : nullptr;
    const LONG slot = d ? d->cls->FindSlot(u"Connector") : -1;
    // The connector is worked out as the derived owner of the slot, not read as a held value. The
    // slot is tested first because a negative one must not index the class's slots.
    const ObjectId connector = slot < 0 ? 0 : store_.PeekDerivedOwner(*d, *d->cls->slots[static_cast<size_t>(slot)]);
    return IsConnector(connector) ? connector : 0;
}

ObjectId SheetConnectorRules::StreamAt(ObjectId drawing) const
{
    const ObjectId stream = Held(ConnectorAt(drawing), u"Represents");
    return IsConnection(stream) ? stream : 0;
}

// A frame counts as current when some document lists it; which diagram that is stays open, unlike
// in OnCurrentFrameOf.
bool SheetConnectorRules::OnCurrentFrame(ObjectId drawn) const
{
    const ObjectId frame = frames_.FrameOf(drawn);
    return frame && !Listed(frame, u"Documents").empty();
}

bool SheetConnectorRules::OnCurrentFrameOf(ObjectId drawn, ObjectId diagram) const
{
    const ObjectId frame = Is(diagram, diagram_) ? Held(diagram, u"CurrentSchematic") : 0;
    return frame && frames_.FrameOf(drawn) == frame;
}

// Keeps the order of Representations, which SecondDrawing and DiagramOf rely on when they take the
// first drawing.
std::vector<ObjectId> SheetConnectorRules::CurrentDrawings(ObjectId sheet) const
{
    std::vector<ObjectId> drawings;
    if (!IsSheetConnector(sheet)) return drawings;
    for (ObjectId drawing : Listed(sheet, u"Representations"))
        if (IsDrawingConnector(drawing) && OnCurrentFrame(drawing)) drawings.push_back(drawing);
    return drawings;
}

// Empty when at most one current drawing exists. With drawings 41 and 57 the text refuses 57, by
// its ClientId if it has one, and names 41 as the holder; a third would go unmentioned.
std::u16string SheetConnectorRules::SecondDrawing(ObjectId sheet) const
{
    const std::vector<ObjectId> drawings = CurrentDrawings(sheet);
    if (drawings.size() < 2) return {};
    // The list keeps the order the drawings came in: the first draws it already.
    const std::u16string clientId = Text(store_, drawings[1], u"ClientId");
    const std::u16string name = clientId.empty() ? ToUtf16(std::to_string(drawings[1])) : u"'" + clientId + u"'";
    return u"The drawing connector " + name + u" cannot draw the sheet connector " + ToUtf16(std::to_string(sheet)) +
           u": the drawing connector " + ToUtf16(std::to_string(drawings[0])) + u" draws it already";
}

ObjectId SheetConnectorRules::DiagramOf(ObjectId sheet) const
{
    const std::vector<ObjectId> drawings = CurrentDrawings(sheet);
    if (drawings.empty()) return 0;
    std::vector<ObjectId> diagrams = Listed(frames_.FrameOf(drawings.front()), u"Documents");
    std::erase_if(diagrams, [&](ObjectId diagram) { return !Is(diagram, diagram_); });
    // The diagram already named wins while it still holds the frame, so the answer does not jump
    // between diagrams sharing one: with 7 and 9 listed, a named 9 stays, while a named 4 gives
    // way to 7.
    const ObjectId named = Held(sheet, u"ThisDiagram");
    if (std::find(diagrams.begin(), diagrams.end(), named) != diagrams.end()) return named;
    return diagrams.empty() ? 0 : diagrams.front();
}

// The tests are the same from either end, so if A's partner is B, B's partner is A.
ObjectId SheetConnectorRules::LinkedPartner(ObjectId drawing) const
{
    if (!IsDrawingConnector(drawing) || !IsSheetConnector(Held(drawing, u"Represents"))) return 0;
    const ObjectId partner = Held(Held(drawing, u"DrawingConnectorLink"), u"DrawingConnector");
    if (partner == drawing || !IsDrawingConnector(partner) || !IsSheetConnector(Held(partner, u"Represents"))) return 0;
    if (Held(Held(partner, u"DrawingConnectorLink"), u"DrawingConnector") != drawing) return 0;
    // The diagrams are checked crosswise: each drawing must stand on the current frame of the
    // diagram the other one names. If either diagram changes its current frame, the link stops
    // counting for both.
    if (!OnCurrentFrameOf(partner, Held(drawing, u"LinkedDiagram"))) return 0;
    if (!OnCurrentFrameOf(drawing, Held(partner, u"LinkedDiagram"))) return 0;
    return partner;
}

ObjectId SheetConnectorRules::LinkedConnectorOf(ObjectId drawing) const
{
    const ObjectId partner = LinkedPartner(drawing);
    return partner ? ConnectorAt(partner) : 0;
}

ObjectId SheetConnectorRules::OtherDiagramOf(ObjectId sheet) const
{
    // LinkedPartner has already matched LinkedDiagram to the partner's frame, so it can be
    // returned as it is.
    for (ObjectId drawing : CurrentDrawings(sheet))
        if (LinkedPartner(drawing)) return Held(drawing, u"LinkedDiagram");
    return 0;
}

ObjectId SheetConnectorRules::StreamOf(ObjectId sheet) const
{
    const std::vector<ObjectId> drawings = CurrentDrawings(sheet);
    // Every drawing's own stream is tried before any partner's, hence two loops. If 41 has only a
    // partner on stream 80 and 57 stands on stream 90, the answer is 90; a single loop would give
    // 80.
    for (ObjectId drawing : drawings)
        if (ObjectId stream = StreamAt(drawing)) return stream;
    for (ObjectId drawing : drawings)
        if (ObjectId stream = StreamAt(LinkedPartner(drawing))) return stream;
    return 0;
}

} // namespace topology
