// The symbol swap on small scenes of the repository's library: which symbols change owners, and
// that links, segments and fittings reach the replacing object, each listed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include "templates/templatesfixture.h"
#include "templates/expandtemplate.h"

namespace {

using objectdb::ObjectId;

class SwapSymbolTest : public TemplatesTest {
protected:
    std::unique_ptr<objectdb::Database> MakeDatabase() override { return objectdb::Database::CreateDefault(); }
    /// A symbol of item on the frame (0: on none).
    ObjectId Symbol(ObjectId item, ObjectId frame)
    {
        objectdb::Builder build = Build();
        ObjectId symbol = frame ? build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol") : build.Create(u"ObjectSymbol");
        build.Add(item, u"Representations", symbol);
        return symbol;
    }
    static std::vector<LONG> Sorted(std::vector<LONG> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(SwapSymbolTest, TheSymbolOnTheSameParentChangesOwnersAndTheRestMovesOnce)
{
    struct Row {
        const char* name;
        int replacedFrame;              ///< 1, 2: the frame of the replaced symbol; 0: none
        std::vector<int> replacingFrames; ///< the frames of the replacing object's symbols
        size_t swapped;                 ///< the 1-based position exchanged; 0: none
    };
    const Row rows[] = {
        {"matching second symbol", 1, {2, 1, 1}, 2},
        {"none on the parent", 1, {2}, 0},
        {"no symbols at all", 1, {}, 0},
        {"no parent matches no parent", 0, {1, 0}, 2},
    };
    for (const Row& row : rows) {
        objectdb::Builder build = Build();
        const ObjectId frames[] = {0, build.Create(u"Schematic"), build.Create(u"Schematic")};
        const ObjectId replaced = build.Create(u"Pump"), replacing = build.Create(u"Pump");
        const ObjectId replacedSymbol = Symbol(replaced, frames[row.replacedFrame]);
        std::vector<LONG> replacingSymbols;
        for (int frame : row.replacingFrames)
            replacingSymbols.push_back(Symbol(replacing, frames[frame]));
        std::vector<LONG> links, segments, fittings;
        for (int i = 0; i < 3; ++i) {
            links.push_back(build.Create(u"ConnectionLink"));
            build.SetObject(links.back(), u"Item", replaced);
        }
        for (int i = 0; i < 2; ++i) {
            segments.push_back(build.Create(u"PipeSegment"));
            build.Add(replaced, u"TerminatedPipeSegments", segments.back());
            fittings.push_back(build.Create(u"Equipment"));
            build.Add(replaced, u"GraphicalFittings", fittings.back());
        }
        build.Add(replacing, u"GraphicalFittings", fittings[0]); // listed there already

        ASSERT_EQ(SwapSymbol(Obj(replacing).Get(), Obj(replaced).Get()), S_OK) << row.name;

        std::vector<LONG> expectedReplacing = replacingSymbols, expectedReplaced{LONG(replacedSymbol)};
        if (row.swapped) {
            expectedReplacing[row.swapped - 1] = replacedSymbol;
            expectedReplaced = {replacingSymbols[row.swapped - 1]};
        }
        EXPECT_EQ(Listed(replacing, u"Representations"), expectedReplacing) << row.name;
        EXPECT_EQ(Listed(replaced, u"Representations"), expectedReplaced) << row.name;
        for (LONG symbol : Listed(replacing, u"Representations"))
            EXPECT_EQ(HeldId(symbol, u"Represents"), LONG(replacing)) << row.name;
        EXPECT_EQ(HeldId(expectedReplaced[0], u"Represents"), LONG(replaced)) << row.name;
        for (LONG link : links)
            EXPECT_EQ(HeldId(link, u"Item"), LONG(replacing)) << row.name;
        EXPECT_EQ(Sorted(Listed(replacing, u"ConnectionLinks")), links) << row.name;
        EXPECT_EQ(Sorted(Listed(replacing, u"TerminatedPipeSegments")), segments) << row.name;
        EXPECT_EQ(Sorted(Listed(replacing, u"GraphicalFittings")), fittings) << row.name;
    }
}

TEST_F(SwapSymbolTest, RefusesWhatItCannotSwap)
{
    objectdb::Builder build = Build();
    const ObjectId frame = build.Create(u"Schematic");
    const ObjectId item = build.Create(u"Pump"), other = build.Create(u"Pump"), bare = build.Create(u"Pump");
    const ObjectId symbol = Symbol(item, frame), otherSymbol = Symbol(other, frame);
    const ObjectId fitting = build.Create(u"Equipment");
    build.Add(item, u"GraphicalFittings", fitting);
    struct Row {
        const char* name;
        ObjectId replacing, replaced;
        HRESULT hr;
    };
    const Row rows[] = {
        {"an object with itself", item, item, E_INVALIDARG},
        {"no symbol at 1", other, bare, E_POINTER},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SwapSymbol(Obj(row.replacing).Get(), Obj(row.replaced).Get()), row.hr) << row.name;
    EXPECT_EQ(Listed(item, u"Representations"), std::vector<LONG>{LONG(symbol)});
    EXPECT_EQ(Listed(item, u"GraphicalFittings"), std::vector<LONG>{LONG(fitting)});
    EXPECT_EQ(Listed(other, u"Representations"), std::vector<LONG>{LONG(otherSymbol)});
}

} // namespace
