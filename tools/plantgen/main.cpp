// plantgen N FILE: writes a plant database whose one diagram draws N items (see plantgen.h).
// plantgen --document N DIAGRAM FILE: writes a plant-information document of N items for the
// diagram of that id.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include "plantgen.h"
#include "win/winutf.h"

namespace {

// Expects argv unshifted, with --document still in argv[1], so N is argv[2] and a full command
// line has argc 5. The result becomes the exit code: 2 for bad arguments, 1 when the file cannot
// be written, 0 on success.
int WriteDocument(int argc, char** argv)
{
    char* end = nullptr;
    char* diagramEnd = nullptr;
    long n = argc == 5 ? std::strtol(argv[2], &end, 10) : -1;
    long diagram = argc == 5 ? std::strtol(argv[3], &diagramEnd, 10) : -1;
    // The argc test must come first: with any other count strtol never ran, both end pointers are
    // still null, and the || stops before reading through them. A number with a tail, such as 12x,
    // leaves end on the x and is refused.
    if (argc != 5 || *end != '\0' || *diagramEnd != '\0' || n < 0 || n > 10000000 || diagram < 1 || diagram > 0x7FFFFFFF) {
        std::fputs("usage: plantgen --document N DIAGRAM FILE   (N items, 0 to 10000000, for the diagram of that id)\n", stderr);
        return 2;
    }
    plantgen::DocumentCounts counts;
    const std::string text = plantgen::GenerateDocument(static_cast<LONG>(n), static_cast<LONG>(diagram), &counts);
    std::ofstream out(argv[4], std::ios::binary);
    // The stream buffers, so a full disk may show only when the buffer is written out. Flushing
    // inside the test turns that into exit code 1 instead of an error lost in the destructor.
    if (!(out << text) || !out.flush()) {
        std::cerr << "plantgen: cannot write " << argv[4] << "\n";
        return 1;
    }
    std::printf("document for diagram %ld: %d items: %d equipment, %d valves, %d instruments, %d pipes, %d connectors, "
                "%d arrows, %d signal lines, %d labels, %d texts, %d primitives\n",
                diagram, counts.items, counts.equipment, counts.valves, counts.instruments, counts.pipes, counts.connectors,
                counts.arrows, counts.signalLines, counts.labels, counts.texts, counts.primitives);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--document") == 0) return WriteDocument(argc, argv);
    char* end = nullptr;
    long n = argc == 3 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 3 || *end != '\0' || n < 0 || n > 10000000) {
        std::fputs("usage: plantgen N FILE   (N drawn items, 0 to 10000000)\n"
                   "       plantgen --document N DIAGRAM FILE\n",
                   stderr);
        return 2;
    }
    plantgen::Plant plant;
    std::u16string problem;
    if (!plantgen::WritePlantFile(argv[2], static_cast<LONG>(n), plant, problem)) {
        std::cerr << "plantgen: " << ToUtf8(problem) << "\n";
        return 1;
    }
    // Each drawn item raises exactly one of the seven counters from symbols to markup, so those
    // add up to drawnItems.
    std::printf("diagram %d (frame %d): %d drawn items, %d listed: %d symbols, %d connectors, %d tags, %d notes, "
                "%d text boxes, %d primitives, %d markup\n",
                plant.diagram, plant.schematic, plant.drawnItems, plant.listedItems, plant.symbols, plant.connectors,
                plant.tags, plant.notes, plant.texts, plant.primitives, plant.markup);
    return 0;
}
