#pragma once
/// Large plants for measuring the reading road: one diagram of N drawn items in the proportions
/// of a real sheet. Of every 20 items 8 are object symbols presenting plant items (parameters,
/// transforms), 6 connectors between the last two symbols with their features and two or three
/// bend points, 4 labels (3 tags owned by a symbol and drawn with it 8 mm under it, stored as
/// their offset from the symbol with its place as their attach point, each showing the item's
/// number through an "Equipment Tag" label definition, 1 free note), 1 text box
/// and 1 primitive (line, circle or rectangle); every fifth primitive is markup instead, kept in
/// the frame's MarkUp. Ids are issued in drawing order; the same N always gives the same plant.
/// Drawn in the diagram's units, as the sample is: lengths in metres (items on a grid of cells
/// 0.04 m wide and 0.03 m high, 50 to a row, on an A0 sheet 1.189 by 0.841), angles in radians
/// (a symbol's Rotation in quarter turns and a connector's ConnectAngle in the import's form,
/// degrees * 3.1415927 / 180).

#include <string>
#include "objectdb/store.h"

namespace plantgen {

/// What the generator made.
struct Plant {
    objectdb::ObjectId documentSet = 0;
    objectdb::ObjectId diagram = 0;
    objectdb::ObjectId schematic = 0;
    LONG drawnItems = 0;   ///< N: every item the client receives (tags inside their symbols)
    LONG listedItems = 0;  ///< what GetDiagramSize counts: N less the tags drawn with a symbol
    LONG symbols = 0, connectors = 0, tags = 0, notes = 0, texts = 0, primitives = 0, markup = 0;
};

/// Whether the tags carry their label definitions (and so their fields) or are drawn bare: the
/// difference between the two is what a label's fields cost.
enum class TagFields { With, Without };

/// Builds the plant into an empty store (case 1 "Design", the diagram's default case).
Plant Generate(objectdb::Store& store, LONG items, TagFields fields = TagFields::With);

/// Builds the plant and writes it as a plant database file; false with a message on failure.
bool WritePlantFile(const std::string& path, LONG items, Plant& plant, std::u16string& problem,
                    TagFields fields = TagFields::With);

/// What a plant-information document of GenerateDocument holds.
struct DocumentCounts {
    LONG items = 0;      ///< N: what the import draws (symbols, connectors, arrows, labels, texts, primitives)
    LONG equipment = 0, valves = 0, instruments = 0, pipes = 0, connectors = 0, arrows = 0, signalLines = 0,
         labels = 0, texts = 0, primitives = 0;
};

/// A plant-information document ("RadAzuDiagram::ISOImport") of N items for the diagram of the
/// id, in a P&ID's proportions. Of every 20 items 4 are equipment (each with two nozzles), 2
/// pipes give 3 connectors, an in-line valve and a flow arrow, 2 instruments are joined by a
/// signal line, 4 labels of the "Equipment Tag" template name the equipment, and the drawing
/// holds 2 texts, a line and a circle. Items past the last whole block of 20 are texts. The same
/// N and id give the same text. Lengths are in millimetres, the exchange format's unit, with the
/// blocks on a grid of cells 40 mm wide and 30 mm high, 50 to a row: the import divides them by
/// 1000, so an imported document lies on the cells of the plant Generate draws.
std::string GenerateDocument(LONG items, LONG diagram, DocumentCounts* counts = nullptr);

} // namespace plantgen
