// Writes the sample plant, or with --browser the browser plant, into a plant database file: the
// build's way from the readable sources (sampleplant.cpp, browserplant.cpp) to the databases
// lmqhost serves (the sample without --db).
#include <cstdio>
#include <cstring>
#include <iostream>

#include "browserplant.h"
#include "objectdb/database.h"
#include "objectdb/plantfile.h"
#include "sampleplant.h"
#include "win/winutf.h"

int main(int argc, char** argv)
{
    const bool browser = argc == 3 && std::strcmp(argv[1], "--browser") == 0;
    if (argc != 2 && !browser) {
        std::fputs("usage: makesampleplant [--browser] FILE\n", stderr);
        return 2;
    }
    const char* file = argv[argc - 1];
    auto db = objectdb::Database::CreateDefault();
    (browser ? BuildBrowserPlant : BuildSamplePlant)(db->GetStore());
    std::u16string problem;
    if (!objectdb::PlantFile::SaveAll(file, db->GetStore(), problem)) {
        std::cerr << "makesampleplant: " << ToUtf8(problem) << "\n";
        return 1;
    }
    return 0;
}
