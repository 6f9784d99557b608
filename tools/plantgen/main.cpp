// plantgen N FILE: writes a plant database whose one diagram draws N items (see plantgen.h).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include "plantgen.h"
#include "win/winutf.h"

int main(int argc, char** argv)
{
    char* end = nullptr;
    long n = argc == 3 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 3 || *end != '\0' || n < 0 || n > 10000000) {
        std::fputs("usage: plantgen N FILE   (N drawn items, 0 to 10000000)\n", stderr);
        return 2;
    }
    plantgen::Plant plant;
    std::u16string problem;
    if (!plantgen::WritePlantFile(argv[2], static_cast<LONG>(n), plant, problem)) {
        std::cerr << "plantgen: " << ToUtf8(problem) << "\n";
        return 1;
    }
    std::printf("diagram %d (frame %d): %d drawn items, %d listed: %d symbols, %d connectors, %d tags, %d notes, "
                "%d text boxes, %d primitives, %d markup\n",
                plant.diagram, plant.schematic, plant.drawnItems, plant.listedItems, plant.symbols, plant.connectors,
                plant.tags, plant.notes, plant.texts, plant.primitives, plant.markup);
    return 0;
}
