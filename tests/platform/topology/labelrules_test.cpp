// The relations of labels over one small drawing: what a label may label and what its definitions
// then show, where a definition binds its object, the diagrams that need a definition of a label,
// and the keeper re-binding a definition when its label's drawing is re-presented.
#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include "modelfixture.h"
#include "topologyimpl/labelrules.h"

using namespace lmhost;

namespace {

using objectdb::ObjectId;
using topology::LabelRules;

// The members d, Store() and Build() come from ModelTest, whose host has the connection services
// installed. Writes made through Build() alone are judged raw, while those made inside host->Run
// are also seen by the keeper.
class LabelRulesTest : public topologytest::ModelTest {
public: // the rows' changes take the drawing as their argument
    /// The small diagram's label on symbol 1 with one definition for the diagram, of the template
    /// "T", binding item 1 at the template's first node; a line on the frame; a second frame
    /// drawing item 2 by `far`.
    void SetUp() override
    {
        // The base goes first, since it makes the host and fills d, which everything below writes
        // to. Calling SetUp again replaces both and reassigns line and far, so ids taken earlier
        // no longer belong to the current drawing.
        ModelTest::SetUp();
        objectdb::Builder b = Build();
        // The binding takes two lists: value 1 of NodeIndices holds 1, which picks value 1 of
        // NodeObjects, and that is item 1.
        b.SetObject(d.labelSymbol, u"LabelledObject", d.symbol1)
            .SetText(d.label, u"TemplateId", u"T")
            .Set(d.label, u"DiagramId", CComVariant(LONG(d.diagram)), 1)
            .Add(d.label, u"NodeObjects", d.item1)
            .Set(d.label, u"NodeIndices", CComVariant(LONG{1}), 1);
        line = b.CreateIn(d.schematic, u"DrawnElements", u"Line");
        const ObjectId otherFrame = b.Create(u"Schematic");
        far = b.CreateIn(otherFrame, u"DrawnElements", u"ObjectSymbol");
        b.SetObject(far, u"Represents", d.item2);
        Settle();
    }
    // Looks the slot up in the object's own class, so the answer fits only objects of that class.
    // The id must name an existing object, as the result of Find is used at once.
    LONG Slot(ObjectId id, const char16_t* name) { return Store().Find(id)->cls->FindSlot(name); }

    ObjectId line = 0, far = 0;
};

TEST_F(LabelRulesTest, ALabelFitsADrawingOfItsFramePresentingAnObjectAndShowsThatObject)
{
    const struct {
        const char* target;
        std::function<ObjectId(LabelRulesTest&)> labelled;
        LabelRules::Target fits;
        std::function<ObjectId(LabelRulesTest&)> shown;
    } rows[] = {
        {"a symbol", [](LabelRulesTest& t) { return t.d.symbol1; }, LabelRules::Target::Fits, [](LabelRulesTest& t) { return t.d.item1; }},
        {"a connector", [](LabelRulesTest& t) { return t.d.connector; }, LabelRules::Target::Fits,
         [](LabelRulesTest& t) { return t.d.connection; }},
        {"a connector's end", [](LabelRulesTest& t) { return t.d.start; }, LabelRules::Target::PresentsNothing,
         [](LabelRulesTest&) { return ObjectId{0}; }},
        {"a line", [](LabelRulesTest& t) { return t.line; }, LabelRules::Target::PresentsNothing, [](LabelRulesTest&) { return ObjectId{0}; }},
        {"a symbol of another frame", [](LabelRulesTest& t) { return t.far; }, LabelRules::Target::OtherFrame,
         [](LabelRulesTest&) { return ObjectId{0}; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        // Written outside a call: the keeper does not see it, the rules judge it as it stands.
        Build().SetObject(d.labelSymbol, u"LabelledObject", row.labelled(*this));
        const LabelRules rules(Store());
        // The far symbol does present item 2, yet Shown is expected to answer 0 for it: being on
        // another frame is enough to show nothing.
        EXPECT_EQ(rules.TargetOf(d.labelSymbol), row.fits);
        EXPECT_EQ(rules.Shown(d.labelSymbol), row.shown(*this));
    }
}

TEST_F(LabelRulesTest, ADefinitionBindsItsObjectAtTheFirstNodeNamingOne)
{
    // The expected binding gives the position in NodeIndices, the value found there, and an object
    // that stays 0 in the table and is not compared; bindsItem1 decides the object. With {0, 1}
    // the second node holds 1, giving {2, 1} and item 1. With {3} the positions are still reported
    // as {1, 3}, but the list has one object, so none is bound.
    const struct {
        const char* values;
        std::vector<LONG> indices; ///< 0 leaves the value unset
        LabelRules::Binding binding;
        bool bindsItem1;
    } rows[] = {
        {"none", {}, {}, false},
        {"the first node names the first object", {1}, {1, 1, 0}, true},
        {"the first node unset, the second names the first object", {0, 1}, {2, 1, 0}, true},
        {"a node naming an object beyond the list", {3}, {1, 3, 0}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.values);
        // Clears what SetUp or the previous row wrote. Without it the row "none" would still find
        // the 1 from SetUp and bind item 1.
        Store().RemoveValues(d.label, Slot(d.label, u"NodeIndices"), LM_CASE_BASE, 1, 8);
        // Value positions count from 1, so entry i goes to value i + 1; a 0 is skipped and leaves
        // a hole rather than writing a zero.
        for (size_t i = 0; i < row.indices.size(); ++i)
            if (row.indices[i]) Build().Set(d.label, u"NodeIndices", CComVariant(row.indices[i]), static_cast<LONG>(i + 1));
        const LabelRules::Binding bound = LabelRules(Store()).BindingOf(d.label);
        EXPECT_EQ(bound.indexValue, row.binding.indexValue);
        EXPECT_EQ(bound.objectValue, row.binding.objectValue);
        EXPECT_EQ(bound.object, row.bindsItem1 ? d.item1 : 0);
    }
}

TEST_F(LabelRulesTest, ADrawingRePresentedReBindsItsLabelAndALabelOnAnotherFrameIsRefused)
{
    // Only the symbol is changed here, and inside a call. The definition's NodeObjects is not
    // touched by the test, so finding item 2 there afterwards is the keeper's work.
    ASSERT_EQ(host->Run([&] {
                  Build().SetObject(d.symbol1, u"Represents", d.item2);
                  return S_OK;
              }).hr,
              S_OK);
    const LabelRules rules(Store());
    EXPECT_EQ(rules.Shown(d.labelSymbol), d.item2);
    EXPECT_EQ(rules.BindingOf(d.label).object, d.item2);

    const CallResult refused = host->Run(
        [&] {
            // The same pairing that the first test judges as OtherFrame when written outside a
            // call; inside one it makes the whole call fail.
            Build().SetObject(d.labelSymbol, u"LabelledObject", far);
            return S_OK;
        },
        u"", Host::OnFailure::RollBack);
    EXPECT_EQ(refused.hr, E_INVALIDARG);
    EXPECT_NE(refused.errorDescription.find(u"which lies on another frame than the label"), std::u16string::npos);
    EXPECT_EQ(rules.Labelled(d.labelSymbol), d.symbol1) << "the refused call leaves the label where it was";
}

TEST_F(LabelRulesTest, EachDiagramShowingALabelNeedsADefinitionForIt)
{
    // The changes are written outside a call, so no keeper steps in and Undefined judges exactly
    // what the row wrote.
    const struct {
        const char* change;
        std::function<ObjectId(LabelRulesTest&)> make; ///< answers the diagram left without one, or 0
    } rows[] = {
        {"none", [](LabelRulesTest&) { return ObjectId{0}; }},
        {"the definition named for another diagram",
         [](LabelRulesTest& t) {
             t.Build().Set(t.d.label, u"DiagramId", CComVariant(LONG{999}), 1);
             return t.d.diagram;
         }},
        {"the definition named for another diagram in the diagram's default case",
         [](LabelRulesTest& t) {
             // The 999 goes into case 2 only, and the base case still names this diagram. Because
             // the diagram's default case is 2, the case value wins and the diagram is left
             // without a definition. The next row makes the same write without the default case
             // and expects nothing missing.
             t.Build().Set(t.d.diagram, u"DefaultCase", CComVariant(LONG{2})).Set(t.d.label, u"DiagramId", CComVariant(LONG{999}), 1, 2);
             return t.d.diagram;
         }},
        {"named for another diagram in a case the diagram does not show",
         [](LabelRulesTest& t) {
             t.Build().Set(t.d.label, u"DiagramId", CComVariant(LONG{999}), 1, 2);
             return ObjectId{0};
         }},
        {"a second diagram made current on the frame",
         [](LabelRulesTest& t) {
             // The frame is now shared by two diagrams, while the definition names only the first,
             // so the second is the one reported.
             const ObjectId second = t.Build().CreateIn(t.d.documentSet, u"SharedDocuments", u"Diagram");
             t.Build().SetObject(second, u"CurrentSchematic", t.d.schematic);
             return second;
         }},
        {"the definition for another diagram, the label hidden on this one",
         [](LabelRulesTest& t) {
             // The diagram is written as the second value of HiddenOn, so the row also depends on
             // values past the first being looked at.
             t.Build().Set(t.d.label, u"DiagramId", CComVariant(LONG{999}), 1).Set(t.d.labelSymbol, u"HiddenOn", CComVariant(LONG(t.d.diagram)), 2);
             return ObjectId{0};
         }},
        {"the definition deleted: a bare note", [](LabelRulesTest& t) {
             t.Store().Delete(t.d.label);
             return ObjectId{0};
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.change);
        // Starts each row from a new drawing, as the changes would otherwise pile up. It must come
        // before make, which reads the ids in d.
        SetUp();
        const ObjectId undefined = row.make(*this);
        // Compares the whole list, so a diagram reported in excess fails the row just as a missing
        // one does.
        EXPECT_EQ(LabelRules(Store()).Undefined(d.labelSymbol), undefined ? std::vector<ObjectId>{undefined} : std::vector<ObjectId>{});
    }
}

} // namespace
