// Placement readers: positions in the import's units, rotations and mirrors, scales, extents
// and colours of document elements.
#include <string>
#include <vector>

#include "plantdata/plantdatafixture.h"

namespace {

using namespace LMDBPFDSvcs;

// Tests how the placement readers turn small XML items into rotations, points, colours, scales and
// extents. Each test builds an import state with a units divisor, parses an item through the
// fixture's Element and passes it to one reader, and most run over a table of cases. Output
// variables are usually filled with marker values first, so a value the reader left alone can be
// told from one it wrote. A true result means that the element was found, not that its numbers
// could be read.
class PlacementTest : public PlantDataTest {};

struct RotationCase {
    const char16_t* reference; ///< X and Y of the Reference ("" for none)
    const char16_t* z;         ///< Z of the Axis (null for no Axis)
    LONG rotation;
    bool reflected;
};

TEST_F(PlacementTest, ReferenceAndAxisGiveTheWorkedRotationsAndMirrors)
{
    // Angles are whole degrees cut towards zero: X=1, Y=0.5 is about 26.57 and gives 26. The 5e-8
    // case is about -89.999999, which plain cutting would turn into -89, so a nearly vertical
    // direction has to count as vertical. A mirror adds a half turn kept within -180 to 180: 90
    // becomes -90, 0 becomes 180 and the caller's 7 becomes -173. Z="-0.5" has the integer part 0,
    // so it does not mirror.
    const RotationCase cases[] = {
        {u"X=\"1\" Y=\"0\"", nullptr, 0, false},     {u"X=\"0\" Y=\"1\"", nullptr, 90, false},
        {u"X=\"0\" Y=\"-1\"", nullptr, -90, false},  {u"X=\"-1\" Y=\"0\"", nullptr, -180, false},
        {u"X=\"-1\" Y=\"1\"", nullptr, 135, false},  {u"X=\"-1\" Y=\"-1\"", nullptr, -135, false},
        {u"X=\"1\" Y=\"0.5\"", nullptr, 26, false},  {u"X=\"5e-8\" Y=\"-3\"", nullptr, -90, false},
        {u"X=\"1\" Y=\"0\"", u"-1", 180, true},      {u"X=\"0\" Y=\"1\"", u"-1", -90, true},
        {u"X=\"0\" Y=\"-1\"", u"-1", 90, true},      {u"X=\"-2\" Y=\"0\"", u"-1", 0, true},
        {u"X=\"0\" Y=\"1\"", u"-0.5", 90, false},    {u"X=\"0\" Y=\"1\"", u"1", 90, false},
        {u"X=\"0\" Y=\"1\"", u"-1.0", -90, true},    // the integer part of the text counts
        {u"X=\"abc\" Y=\"1\"", nullptr, 7, false},   // no number: the caller's rotation stays
        {u"X=\"1e999\" Y=\"1\"", nullptr, 7, false}, {u"X=\"nan\" Y=\"1\"", nullptr, 7, false},
        {nullptr, u"-1", -173, true},                // without Reference the caller's 7 is mirrored
    };
    ImportState import(*main, kMillimetreDivisor);
    for (const RotationCase& c : cases) {
        std::u16string position = u"<Position>";
        // A null entry leaves the whole element out, which is a different case from an element
        // with unreadable numbers.
        if (c.reference) position += u"<Reference " + std::u16string(c.reference) + u"/>";
        if (c.z) position += u"<Axis Z=\"" + std::u16string(c.z) + u"\"/>";
        position += u"</Position>";
        Placement placement;
        // 7 is a result no readable Reference in the table gives, and the mirror flag starts true
        // so that cases without a mirror prove the reader clears it.
        placement.rotation = 7;
        placement.reflected = true;
        ASSERT_TRUE(GetPosition(import, Element(u"<Item>" + position + u"</Item>"), placement));
        std::string label(position.begin(), position.end());
        EXPECT_EQ(placement.rotation, c.rotation) << label;
        EXPECT_EQ(placement.reflected, c.reflected) << label;
        EXPECT_FALSE(placement.located) << label;
    }
}

TEST_F(PlacementTest, LocationIsDividedByTheImportsDivisorAndOnlyNumbersAreRead)
{
    struct Case {
        double divisor;
        const char16_t* location;
        bool located;
        double x, y;
    };
    // The results are in metres: 2500 / 1000 = 2.5 for millimetres, and 2500 inches * 0.0254 =
    // 63.5. X and Y are taken as a pair, so a readable X with a missing or bad Y leaves both at
    // 9.0.
    const Case cases[] = {
        {kMillimetreDivisor, u"X=\"2500\" Y=\"-1200\"", true, 2.5, -1.2},
        {kInchDivisor, u"X=\"2500\" Y=\"0\"", true, 63.5, 0.0},
        {kMetreDivisor, u"X=\"2.5\" Y=\"1\"", true, 2.5, 1.0},
        // A number that is absent or not finite is never 0: the point stays as the caller set it.
        {kMillimetreDivisor, u"X=\"abc\" Y=\"1\"", false, 9.0, 9.0},
        {kMillimetreDivisor, u"X=\"1\"", false, 9.0, 9.0},
        {kMillimetreDivisor, u"X=\"1\" Y=\"1e999\"", false, 9.0, 9.0},
        {kMillimetreDivisor, u"X=\"nan\" Y=\"1\"", false, 9.0, 9.0},
    };
    for (const Case& c : cases) {
        // The divisor is fixed when the state is built, so each case needs its own.
        ImportState import(*main, c.divisor);
        Placement placement;
        placement.x = placement.y = 9.0;
        std::u16string item = u"<Item><Position><Location " + std::u16string(c.location) + u"/></Position></Item>";
        ASSERT_TRUE(GetPosition(import, Element(item), placement));
        std::string label(item.begin(), item.end());
        EXPECT_EQ(placement.located, c.located) << label;
        EXPECT_NEAR(placement.x, c.x, 1e-9) << label;
        EXPECT_NEAR(placement.y, c.y, 1e-9) << label;
        EXPECT_EQ(placement.rotation, 0) << label;
    }
}

TEST_F(PlacementTest, AnItemWithoutPositionChangesNothingButTheMirror)
{
    ImportState import(*main, kMillimetreDivisor);
    Placement placement;
    placement.x = 3.0;
    placement.rotation = 45;
    placement.reflected = true;
    // The Location here sits directly under Item, and only one inside Position counts, so x stays
    // 3.0. The mirror flag is reset even though the result is false.
    EXPECT_FALSE(GetPosition(import, Element(u"<Item><Location X=\"1\" Y=\"1\"/></Item>"), placement));
    EXPECT_EQ(placement.x, 3.0);
    EXPECT_EQ(placement.rotation, 45);
    EXPECT_FALSE(placement.reflected);
}

TEST_F(PlacementTest, ColourPacksTheComponentsAndClampsThoseAboveOne)
{
    struct Case {
        const char16_t* presentation; ///< null: no Presentation
        LONG colour;
    };
    // Red is the lowest byte and blue the third. Each component is multiplied by 255 and cut: 0.5
    // gives 127, or 0x7F. Without the clamp, R=2 would give 510, which needs a ninth bit.
    const Case cases[] = {
        {u"R=\"1\" G=\"0\" B=\"0\"", 255},
        {u"R=\"0\" G=\"0\" B=\"1\"", 0xFF0000},
        {u"R=\"0.5\" G=\"0.5\" B=\"0.5\"", 0x7F7F7F},
        {u"R=\"0\" G=\"0\" B=\"0\"", 0},
        {u"R=\"2\" G=\"0\" B=\"0\"", 255}, // would carry into green
        {u"R=\"1\" G=\"1.5\" B=\"0\"", 0x00FFFF},
        {u"R=\"1e300\" G=\"0\" B=\"0\"", 255},
        {u"R=\"1\" G=\"0\"", -1},           // a component missing: no colour
        {u"R=\"abc\" G=\"0\" B=\"0\"", -1}, // nor "abc" taken as 0
        {u"R=\"1\" G=\"nan\" B=\"0\"", -1},
        {nullptr, -1},
    };
    ImportState import(*main, kMillimetreDivisor);
    for (const Case& c : cases) {
        std::u16string item = c.presentation ? u"<Item><Presentation " + std::u16string(c.presentation) + u"/></Item>"
                                             : std::u16string(u"<Item/>");
        EXPECT_EQ(GetColor(import, Element(item)), c.colour) << std::string(item.begin(), item.end());
    }
    // A negative component makes the colour negative: the drawers do not apply it.
    EXPECT_LT(GetColor(import, Element(u"<Item><Presentation R=\"-0.5\" G=\"0\" B=\"0\"/></Item>")), 0);
}

TEST_F(PlacementTest, ScaleAndExtentWriteOnlyWhatIsPresentAndNumeric)
{
    ImportState import(*main, kMillimetreDivisor);
    double scale = 1.0;
    GetScale(import, Element(u"<Item><Scale X=\"2\"/></Item>"), &scale);
    EXPECT_EQ(scale, 2.0) << "a scale is not divided by the units";
    // The 2.0 from the previous call has to survive unreadable text.
    GetScale(import, Element(u"<Item><Scale X=\"abc\"/></Item>"), &scale);
    EXPECT_EQ(scale, 2.0);

    double corners[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(GetExtent(import, Element(u"<Item/>"), &corners[0], &corners[1], &corners[2], &corners[3]));
    EXPECT_TRUE(GetExtent(import, Element(u"<Item><Extent><Min X=\"1000\" Y=\"2000\"/><Max X=\"3000\" Y=\"4000\"/></Extent></Item>"),
                          &corners[0], &corners[1], &corners[2], &corners[3]));
    EXPECT_EQ(std::vector<double>(corners, corners + 4), (std::vector<double>{1, 2, 3, 4}));
    double kept[4] = {-1, -1, -1, -1};
    // Min lacks its Y, so even its readable X is not written, yet the result is true because
    // Extent exists. Callers therefore need to set the corners beforehand.
    EXPECT_TRUE(GetExtent(import, Element(u"<Item><Extent><Min X=\"1000\"/></Extent></Item>"), &kept[0], &kept[1],
                          &kept[2], &kept[3]));
    EXPECT_EQ(std::vector<double>(kept, kept + 4), (std::vector<double>{-1, -1, -1, -1}));
}

} // namespace
