// Which diagram a sheet connector names ("ThisDiagram") is the object model's, end to end on the
// sample's set "Unit 200": the diagram whose current frame draws it, none while it is drawn
// nowhere, whatever request or host write changes what draws it or what it names; each step a
// saving session of its own with the plant checked after it, and then the linkable lists of the
// set's sheet connectors and the page of PFD-201 read the plant whole.
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace sheetconnectordiagram {

using namespace lmqhosttest;
using objectdb::ObjectId;

constexpr ObjectId kPfd200 = 91, kPfd201 = 102, kPid200 = 121;
constexpr ObjectId kOpc1 = 100, kOpc2 = 111, kOpc3 = 119, kOpc4 = 132;
constexpr ObjectId kOpc2Drawing = 112;
/// In a step, the id of the sheet connector whose client id is "nsc" (made by an earlier step).
constexpr const char* kNewSheet = "{nsc}";

std::string Id(ObjectId id)
{
    return std::to_string(id);
}

std::string Modify(ObjectId diagram, const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + Id(diagram) + "\">" + actions + "</Modifications>", "alice");
}

/// A new sheet connector "nsc", drawn by nothing.
const std::string kConstructNewSheet = "<Construct><PresentedObjectReference Type=\"SheetConnector\" ClientId=\"nsc\"/></Construct>";

std::string Available(ObjectId sheet, ObjectId diagram)
{
    return Request("RadAzuDiagram::GetAvailableSheetConnectors",
                   "<GetAvailableSheetConnectors ThisDocumentId=\"" + Id(diagram) + "\" ThisSheetConnectorId=\"" + Id(sheet) + "\"/>",
                   "alice");
}

struct Path {
    const char* label;
    std::vector<std::string> steps; ///< each a session of its own
    ObjectId opc2Names;             ///< OPC-2's diagram afterwards (0: none; OPC-2 may be gone)
    bool newSheetOnPfd201;          ///< "nsc" is made and names PFD-201
    bool opc1OffersOpc2, opc1OffersNewSheet;
};

void PrintTo(const Path& path, std::ostream* out)
{
    *out << path.label;
}

class SheetConnectorDiagramTest : public PlantSessionTest, public testing::WithParamInterface<Path> {
protected:
    /// The sheet connector with the client id "nsc", or 0.
    ObjectId NewSheet()
    {
        SavedPlant saved(plant);
        for (ObjectId sheet : saved.Instances(u"SheetConnector"))
            if (saved.Text(sheet, u"ClientId") == "nsc") return sheet;
        return 0;
    }
    /// The one diagram the sheet connector names, 0 for none.
    ObjectId Named(ObjectId sheet)
    {
        SavedPlant saved(plant);
        if (!saved.Exists(sheet)) return 0;
        const std::vector<ObjectId> named = saved.Listed(sheet, u"ThisDiagram");
        EXPECT_LE(named.size(), 1u) << sheet;
        return named.empty() ? 0 : named[0];
    }
};

/// OPC-2's drawing connector re-presented as a new sheet connector.
const std::string kRepresentedAsNewSheet =
    Modify(kPfd201, kConstructNewSheet + "<Modify><AnnotationElement ServerReference=\"" + Id(kOpc2Drawing) +
                        "\"><PresentedObjectReference ClientId=\"nsc\"/></AnnotationElement></Modify>");

const Path kPaths[] = {
    {"Opc2sDrawingConnectorRepresentsANewSheetConnector", {kRepresentedAsNewSheet}, 0, true, false, true},
    // The submitted copy of PFD-201 still draws OPC-2, on a frame no diagram draws on: OPC-2
    // lies on no diagram, and its copy is no candidate for a link.
    {"Opc2sDrawingConnectorRepresentsANewSheetConnectorAfterASubmit",
     {Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"" + Id(kPfd201) + "\"/>", "alice"), kRepresentedAsNewSheet},
     0, true, false, true},
    {"AHostWriteNamesOpc2OnPfd200",
     {"<Write Client=\"alice\"><Set Object=\"" + Id(kOpc2) + "\" Attribute=\"ThisDiagram\" Ref=\"" + Id(kPfd200) + "\"/></Write>"},
     kPfd201, false, true, false},
    {"AHostWriteNamesANewSheetConnectorOnPfd201",
     {Modify(kPfd201, kConstructNewSheet),
      "<Write Client=\"alice\"><Set Object=\"" + std::string(kNewSheet) + "\" Attribute=\"ThisDiagram\" Ref=\"" + Id(kPfd201) +
          "\"/></Write>"},
     kPfd201, false, true, false},
};

TEST_P(SheetConnectorDiagramTest, TheSheetConnectorNamesTheDiagramDrawingItAndEveryReadIsWhole)
{
    const Path& path = GetParam();
    for (std::string step : path.steps) {
        if (const size_t at = step.find(kNewSheet); at != std::string::npos) step.replace(at, std::string(kNewSheet).size(), Id(NewSheet()));
        std::vector<xmlNode*> served = Session(step);
        ASSERT_EQ(served.size(), 1u);
        ASSERT_NE(NameOf(served[0]), "Failure") << Dump(served[0]);
        const std::string hr = Attribute(served[0], "HRESULT");
        ASSERT_TRUE(hr == "0x00000000" || hr == "0x00000001") << Dump(served[0]);
    }
    EXPECT_EQ(Named(kOpc2), path.opc2Names);
    const ObjectId made = NewSheet();
    EXPECT_EQ(made != 0 ? Named(made) : 0, path.newSheetOnPfd201 ? kPfd201 : 0);
    for (ObjectId sheet : {kOpc1, kOpc3}) EXPECT_EQ(Named(sheet), sheet == kOpc1 ? kPfd200 : kPfd201);

    std::vector<xmlNode*> reads = Session(Available(kOpc1, kPfd200) + Available(kOpc3, kPfd201) + Available(kOpc4, kPid200) +
                                          Request("RadAzuDiagram::Open", "<Document ServerReference=\"" + Id(kPfd201) +
                                                                             "\" Status=\"1\" Start=\"0\" Count=\"0\"/>",
                                                  "alice"));
    ASSERT_EQ(reads.size(), 4u);
    for (xmlNode* read : reads) EXPECT_EQ(NameOf(read), "Answer") << Dump(read);
    const std::string offered = Dump(reads[0]);
    const auto offers = [&](ObjectId sheet) {
        return sheet != 0 && offered.find("OtherSheetConnectorId=\"" + Id(sheet) + "\"") != std::string::npos;
    };
    EXPECT_EQ(offers(kOpc2), path.opc1OffersOpc2) << offered;
    EXPECT_EQ(offers(made), path.opc1OffersNewSheet) << offered;
}

INSTANTIATE_TEST_SUITE_P(Paths, SheetConnectorDiagramTest, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path>& info) { return std::string(info.param.label); });

} // namespace sheetconnectordiagram
