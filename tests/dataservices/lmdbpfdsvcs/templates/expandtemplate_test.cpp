// Template expansion and the symbol swap on small scenes of the repository's library: which
// templates an expansion renames, fills or deletes, and what it refuses; which symbols change
// owners, and that links, segments and fittings reach the replacing object, each listed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "templates/templatesfixture.h"
#include "templates/expandtemplate.h"

namespace {

using objectdb::ObjectId;

// These tests build small scenes in the default library, run a symbol swap or a template expansion
// on them and read the store back. The swap tests call SwapSymbol directly on two objects and
// compare the lists and owners that result. The expansion tests go through the host's request,
// with a fresh host and scene per case, since one expansion renames or deletes the templates the
// next case would need. Each table row carries its whole expected outcome, so parts of the scene
// that must stay untouched are checked along with the part that changes.
class SwapSymbolTest : public TemplatesTest {
protected:
    std::unique_ptr<objectdb::Database> MakeDatabase() override { return objectdb::Database::CreateDefault(); }
    /// A symbol of item on the frame (0: on none).
    ObjectId Symbol(ObjectId item, ObjectId frame)
    {
        // With a frame the symbol is created inside DrawnElements, which gives it a parent;
        // without one it stands alone. That parent is what the swap compares, so both forms are
        // needed.
        objectdb::Builder build = Build();
        ObjectId symbol = frame ? build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol") : build.Create(u"ObjectSymbol");
        build.Add(item, u"Representations", symbol);
        return symbol;
    }
    // Puts ids in ascending order for the lists whose order the swap does not have to keep. The
    // results are compared with vectors in creation order, so this relies on later objects getting
    // higher ids.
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
        // An index into the frames array built for each row, not an object id.
        int replacedFrame;              ///< 1, 2: the frame of the replaced symbol; 0: none
        // Listed in the order the symbols are added, which is also the order in which a match is
        // looked for.
        std::vector<int> replacingFrames; ///< the frames of the replacing object's symbols
        size_t swapped;                 ///< the 1-based position exchanged; 0: none
    };
    // In the first row the replaced symbol is on frame 1 and the replacing object's symbols are on
    // 2, 1, 1. Positions 2 and 3 both match, and only position 2 is exchanged. In the last row
    // both symbols without a frame count as sharing a parent, so position 2 is exchanged again.
    // Without a match each object keeps its symbols, yet the call still succeeds and the
    // connections still move.
    const Row rows[] = {
        {"matching second symbol", 1, {2, 1, 1}, 2},
        {"none on the parent", 1, {2}, 0},
        {"no symbols at all", 1, {}, 0},
        {"no parent matches no parent", 0, {1, 0}, 2},
    };
    for (const Row& row : rows) {
        objectdb::Builder build = Build();
        // Index 0 holds id 0, so a row's frame number 0 reaches Symbol as "on no frame".
        const ObjectId frames[] = {0, build.Create(u"Schematic"), build.Create(u"Schematic")};
        const ObjectId replaced = build.Create(u"Pump"), replacing = build.Create(u"Pump");
        const ObjectId replacedSymbol = Symbol(replaced, frames[row.replacedFrame]);
        std::vector<LONG> replacingSymbols;
        for (int frame : row.replacingFrames)
            replacingSymbols.push_back(Symbol(replacing, frames[frame]));
        std::vector<LONG> links, segments, fittings;
        for (int i = 0; i < 3; ++i) {
            links.push_back(build.Create(u"ConnectionLink"));
            // The link is attached from its own side through Item; the checks below read both that
            // side and the replacing object's ConnectionLinks, so the two directions have to
            // agree.
            build.SetObject(links.back(), u"Item", replaced);
        }
        for (int i = 0; i < 2; ++i) {
            segments.push_back(build.Create(u"PipeSegment"));
            build.Add(replaced, u"TerminatedPipeSegments", segments.back());
            fittings.push_back(build.Create(u"Equipment"));
            build.Add(replaced, u"GraphicalFittings", fittings.back());
        }
        // The swap must not add this one a second time: the replacing object has to end with two
        // fittings, not three.
        build.Add(replacing, u"GraphicalFittings", fittings[0]); // listed there already

        // The replacing object comes first and the replaced one second; turned round, the
        // connections would be expected on the wrong object.
        ASSERT_EQ(SwapSymbol(Obj(replacing).Get(), Obj(replaced).Get()), S_OK) << row.name;

        std::vector<LONG> expectedReplacing = replacingSymbols, expectedReplaced{LONG(replacedSymbol)};
        if (row.swapped) {
            // The incoming symbol takes the exact place of the one it displaces. For symbols a, b,
            // c and a replaced symbol r, the first row expects a, r, c on the replacing object and
            // b alone on the replaced one.
            expectedReplacing[row.swapped - 1] = replacedSymbol;
            expectedReplaced = {replacingSymbols[row.swapped - 1]};
        }
        EXPECT_EQ(Listed(replacing, u"Representations"), expectedReplacing) << row.name;
        EXPECT_EQ(Listed(replaced, u"Representations"), expectedReplaced) << row.name;
        // The list and the back reference are checked separately, since a symbol could be listed
        // under its new object while still naming the old one.
        for (LONG symbol : Listed(replacing, u"Representations"))
            EXPECT_EQ(HeldId(symbol, u"Represents"), LONG(replacing)) << row.name;
        EXPECT_EQ(HeldId(expectedReplaced[0], u"Represents"), LONG(replaced)) << row.name;
        for (LONG link : links)
            EXPECT_EQ(HeldId(link, u"Item"), LONG(replacing)) << row.name;
        // The expected vectors need no sorting, as they were filled in creation order.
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
    // Gives the refused swap of an object with itself something to lose: moving an object's
    // fittings onto itself could drop or double the entry.
    build.Add(item, u"GraphicalFittings", fitting);
    struct Row {
        const char* name;
        ObjectId replacing, replaced;
        HRESULT hr;
    };
    // The second row replaces an object that has no representation at all, so there is no first
    // symbol to exchange.
    const Row rows[] = {
        {"an object with itself", item, item, E_INVALIDARG},
        {"no symbol at 1", other, bare, E_POINTER},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SwapSymbol(Obj(row.replacing).Get(), Obj(row.replaced).Get()), row.hr) << row.name;
    // A refusal has to come before any change, so the symbols and the fitting must be as they were
    // built.
    EXPECT_EQ(Listed(item, u"Representations"), std::vector<LONG>{LONG(symbol)});
    EXPECT_EQ(Listed(item, u"GraphicalFittings"), std::vector<LONG>{LONG(fitting)});
    EXPECT_EQ(Listed(other, u"Representations"), std::vector<LONG>{LONG(otherSymbol)});
}

/// A diagram drawing a pump P-101, and four templates, each of a motor: two named "Skid" (a
/// transfer template of that name copies the pump's tag to the motor), one "Bare" (no transfer
/// template) and one "Broken" (an unreadable one). The class has no "ConnectTemplate" here.
class ExpandTemplateTest : public TemplateStoreTest {
protected:
    std::unique_ptr<objectdb::Database> MakeDatabase() override { return objectdb::Database::CreateDefault(); }
    void SetUp() override
    {
        TemplateStoreTest::SetUp();
        // The first field reads the pump's own ItemNumber; the second goes through the
        // PumpSkidData view of the step named Skid. No file is written for "Bare", which is what
        // its row relies on.
        WriteTemplate("Skid", R"(<Template Id="Skid"><Page Id="P">
            <Field Attribute="ItemNumber"><Route><Step Name="Pump" Class="PlantItem"/></Route></Field>
            <Field Attribute="MotorTag"><Route><Step Name="Skid" View="PumpSkidData"/></Route></Field></Page></Template>)");
        // Cut off inside the root tag, so the file exists but cannot be parsed.
        WriteTemplate("Broken", "<Template");
    }
    /// A new host over a new scene.
    void NewScene()
    {
        NewHost();
        objectdb::Builder build = Build();
        d = build.SmallDiagram();
        build.SetText(d.item1, u"ItemNumber", u"P-101");
        // The ids belong to the previous host's database and mean nothing in the new one.
        skids.clear();
        motors.clear();
        // The order matters: State reports the templates in this order, and the first "Skid" is
        // the one a targeted expansion must pick.
        for (const char16_t* name : {u"Skid", u"Skid", u"Bare", u"Broken"}) {
            const ObjectId motor = build.Create(u"ExpansionTemplateItem"), skid = build.Create(u"ExpansionTemplate");
            build.SetText(motor, u"TemplateItemName", u"Motor").SetText(skid, u"ItemNumber", name).Add(skid, u"Items", motor);
            skids.push_back(skid);
            motors.push_back(motor);
        }
    }
    /// What the request left: per template its name, source object and motor tag, or "gone".
    std::u16string State()
    {
        // Gives for example "Skid0/12/P-101 Skid/<unset>/<unset> ..." after an expansion onto a
        // pump with id 12. A deleted template's texts are never read, nor are its motor's, because
        // existence is tested first.
        std::u16string state;
        for (size_t i = 0; i < skids.size(); ++i)
            state += (i ? u" " : u"") + (Exists(skids[i]) ? Text(skids[i], u"ItemNumber") + u"/" + Text(skids[i], u"SourceObject") + u"/" +
                                                               Text(motors[i], u"ItemNumber")
                                                         : u"gone");
        return state;
    }

    objectdb::Builder::Diagram d{};
    // Parallel lists: motors[i] is the only item of skids[i].
    std::vector<ObjectId> skids, motors;
};

TEST_F(ExpandTemplateTest, TheFirstMatchIsExpandedOntoATargetAndEveryMatchIsDeletedWithoutOne)
{
    // The state right after NewScene, expected wherever a request fails or matches no template.
    const std::u16string untouched = u"Skid/<unset>/<unset> Skid/<unset>/<unset> Bare/<unset>/<unset> Broken/<unset>/<unset>";
    // An expanded template gets "0" appended to its name and the pump as its source object.
    // "NoSuch" with target 999999 succeeds while "Skid" with the same target fails, so an unknown
    // target matters only once a template matches. Targets must be whole numbers that name a
    // symbol: trailing letters, a number too big for 32 bits, the pump itself and the diagram are
    // all refused.
    const struct Row {
        const char* request; ///< $S: the pump's symbol, $I: the pump, $D: the diagram
        HRESULT hr;
        std::u16string state; ///< $I: the pump's id
        const char16_t* message;
    } rows[] = {
        {R"(<ExpandTemplate Template="Skid" Target="$S"/>)", S_OK, u"Skid0/$I/P-101 Skid/<unset>/<unset> Bare/<unset>/<unset> Broken/<unset>/<unset>", nullptr},
        {R"(<ExpandTemplate Template="Skid"/>)", S_OK, u"gone gone Bare/<unset>/<unset> Broken/<unset>/<unset>", nullptr},
        {R"(<ExpandTemplate Template="Skid" Target=""/>)", S_OK, u"gone gone Bare/<unset>/<unset> Broken/<unset>/<unset>", nullptr},
        {R"(<ExpandTemplate Template="Bare" Target="$S"/>)", S_OK, u"Skid/<unset>/<unset> Skid/<unset>/<unset> Bare0/$I/<unset> Broken/<unset>/<unset>", u"Unable to find the template Bare"},
        {R"(<ExpandTemplate Template="skid" Target="$S"/>)", S_OK, untouched, nullptr},
        {R"(<ExpandTemplate Template="NoSuch" Target="999999"/>)", S_OK, untouched, u"Unable to find the template NoSuch"},
        // Rolled back: its note goes with it, and the failure tells why.
        {R"(<ExpandTemplate Template="Broken" Target="$S"/>)", E_FAIL, untouched, u"Unable to find the template Broken"},
        {R"(<ExpandTemplate Template="Skid" Target="999999"/>)", HRESULT(0x8004B001), untouched, nullptr},
        {R"(<ExpandTemplate Template="Skid" Target="abc"/>)", E_INVALIDARG, untouched, nullptr},
        {R"(<ExpandTemplate Template="Skid" Target="0"/>)", HRESULT(0x8004B001), untouched, nullptr},
        {R"(<ExpandTemplate Template="Skid" Target="4294967298$S"/>)", E_INVALIDARG, untouched, nullptr},
        {R"(<ExpandTemplate Template="Skid" Target="$Sx"/>)", E_INVALIDARG, untouched, nullptr},
        {R"(<ExpandTemplate Template="Skid" Target="$I"/>)", E_INVALIDARG, untouched, nullptr},
        {R"(<ExpandTemplate Template="Skid" Target="$D"/>)", E_INVALIDARG, untouched, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        NewScene();
        // Replaces the placeholders with ids that exist only once NewScene has run. The loop ends
        // because an id is digits only and never brings a placeholder back; "$Sx" becomes the
        // symbol's id followed by x.
        auto fill = [&](std::u16string text) {
            for (auto [key, id] : {std::pair{u"$S", d.symbol1}, std::pair{u"$I", d.item1}, std::pair{u"$D", d.diagram}})
                for (size_t at; (at = text.find(key)) != std::u16string::npos;)
                    text.replace(at, 2, ToU16(id));
            return text;
        };
        // Widened character by character in the next line, which is right only while the requests
        // stay plain ASCII.
        const std::string request = row.request;
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::ExpandTemplate", fill(std::u16string(request.begin(), request.end())), u"alice");
        EXPECT_EQ(r.hr, row.hr) << ToUtf8(r.errorDescription);
        EXPECT_EQ(State(), fill(row.state));
        std::vector<std::u16string> messages;
        for (const lmhost::HostMessage& m : r.messages) messages.push_back(m.text);
        // The whole list is compared, so an extra message fails the row just as a missing one
        // does.
        EXPECT_EQ(messages, row.message ? std::vector<std::u16string>{row.message} : std::vector<std::u16string>{});
    }
}

TEST_F(ExpandTemplateTest, TextThatIsNoXmlFailsAndChangesNothing)
{
    NewScene();
    lmhost::CallResult r = host->Call(u"RadAzuDiagram::ExpandTemplate", u"<ExpandTemplate Template=\"Skid\"", u"alice");
    // Only failure is required, as the exact code of the parse error is not fixed here.
    EXPECT_TRUE(FAILED(r.hr));
    EXPECT_EQ(Text(skids[0], u"ItemNumber"), u"Skid");
}

} // namespace
