#pragma once
// Fixture of the label tests over the sample plant: Main in a host over the sample, served from a
// scratch template folder that holds the sample's label templates ("Stream Data", "Equipment Tag"),
// and what a test adds.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "sampleplant.h"
#include "scratchpath.h"
#include "templates/templatesfixture.h"

/// Ids of the sample plant.
namespace sample {
inline constexpr objectdb::ObjectId kPfd100 = 2, kPid101 = 37;
inline constexpr objectdb::ObjectId kVessel = 4, kNozzle = 5;  ///< V-101 and its nozzle N1
inline constexpr objectdb::ObjectId kS1 = 19;                  ///< the stream S-1 (a connection)
inline constexpr objectdb::ObjectId kS1Case1Label = 74;        ///< S-1's label in case 1
inline constexpr objectdb::ObjectId kS1Case1Definition = 75;   ///< its definition for PFD-100
} // namespace sample

class SamplePlantLabelsTest : public TemplatesTest {
protected:
    std::unique_ptr<objectdb::Database> MakeDatabase() override
    {
        std::unique_ptr<objectdb::Database> db = objectdb::Database::CreateDefault();
        BuildSamplePlant(db->GetStore());
        return db;
    }
    void SetUp() override
    {
        TemplatesTest::SetUp();
        folder = ScratchPath("sample_labels");
        std::filesystem::create_directories(folder);
        for (const char* label : {"Stream Data.xml", "Equipment Tag.xml"})
            std::filesystem::copy_file(std::filesystem::path(LM_EXAMPLES_DIR "/templates") / label, folder / label);
        ServeWithTemplates(folder);
    }
    void TearDown() override
    {
        TemplatesTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    void WriteTemplate(const std::string& id, const std::string& text) { std::ofstream(folder / (id + ".xml")) << text; }

    std::filesystem::path folder;
};
