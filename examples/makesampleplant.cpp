// Writes the sample plant into a plant database file: the build's way from the readable source
// (sampleplant.cpp) to the database lmqhost serves without --db.
#include <cstdio>
#include <iostream>

#include "objectdb/database.h"
#include "objectdb/plantfile.h"
#include "sampleplant.h"
#include "win/winutf.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: makesampleplant FILE\n", stderr);
        return 2;
    }
    auto db = objectdb::Database::CreateDefault();
    BuildSamplePlant(db->GetStore());
    std::u16string problem;
    if (!objectdb::PlantFile::SaveAll(argv[1], db->GetStore(), problem)) {
        std::cerr << "makesampleplant: " << ToUtf8(problem) << "\n";
        return 1;
    }
    return 0;
}
