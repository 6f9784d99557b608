// The registry of the object model's rules (the class library's declarations bound to their code)
// and the verification of what a transaction changed: a small library of its own, and a rule that
// reads one attribute of another object, so that a change made in step with another's write is
// seen too.
#include <algorithm>
#include "fixture.h"
#include "objectdb/verification.h"

namespace objectdb::test {
namespace {

/// A holder's "Partner" names an object whose "Mark" must not read "bad"; a write of either
/// concerns the rule.
class PartnerRule final : public ModelRule {
public:
    // The defaults name an attribute that kLibrary declares; the binding tests pass misspelt names
    // or asId to make the same rule fail to bind.
    explicit PartnerRule(std::u16string_view readClass = u"Item", std::u16string_view readAttribute = u"Mark", bool asId = false)
        : readClass_(readClass), readAttribute_(readAttribute), asId_(asId)
    {
    }
    std::u16string_view Name() const override { return u"PartnerMark"; }
    // Binding resolves these names against the library, and they decide which classes' changes
    // concern the rule. Only the first entry follows the constructor's arguments; Holder.Partner
    // is fixed.
    std::vector<RuleRead> Reads() const override { return {{readClass_, readAttribute_, asId_}, {u"Holder", u"Partner"}}; }
    // Works backwards from the written object: its referrers are the objects that name it, and
    // those of class Holder are the ones to verify again. An id that no longer leads to a record
    // is skipped.
    void Concerned(const BoundRule&, const Store& store, const ObjectRecord& changed, const std::vector<LONG>*, std::vector<ObjectId>& holders) const override
    {
        for (const auto& [holder, slot] : changed.referrers)
            if (const ObjectRecord* h = store.Find(holder); h && h->cls->name == u"Holder") holders.push_back(holder);
    }
    // Each step yields null when something is missing, so a holder without a partner, a partner
    // that is gone or one without a mark keeps the rule. Only the first base value of each
    // attribute is looked at.
    void Verify(const BoundRule&, const Store& store, const ObjectRecord& holder, Findings& findings) const override
    {
        const AttributeValues* partner = holder.Values(holder.cls->FindSlot(u"Partner"));
        const ObjectRecord* item = partner && !partner->base.empty() ? store.Find(partner->base.front().object) : nullptr;
        const AttributeValues* mark = item ? item->Values(item->cls->FindSlot(u"Mark")) : nullptr;
        // The type is tested before bstrVal is read, because the variant's members share storage.
        // The comparison is exact, so "Bad" would pass.
        if (mark && !mark->base.empty() && mark->base.front().value.vt == VT_BSTR &&
            std::u16string_view(mark->base.front().value.bstrVal) == u"bad")
            findings.push_back({"a holder's partner is not marked bad: holder " + std::to_string(holder.id), {holder.id}});
    }

private:
    std::u16string readClass_, readAttribute_;
    // Handed on in Reads to say that the attribute is read as an object id, which binding accepts
    // only where the library declares it so.
    bool asId_;
};

constexpr char kLibrary[] = R"(<ClassLibrary>
  <Class Name="Item">
    <Attribute Name="Mark" Type="text"/>
  </Class>
  <Class Name="Holder">
    <Rule Name="PartnerMark"/>
    <Attribute Name="Partner" Type="object" Rule="PartnerMark"/>
    <Attribute Name="Other" Type="object" Inverse="Back"/>
  </Class>
  <Class Name="Back">
    <Attribute Name="Back" Type="object" Many="true" Inverse="Other"/>
  </Class>
</ClassLibrary>)";

// Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a function
// that returns one.
std::shared_ptr<ClassLibrary> Loaded(const std::string& text)
{
    std::unique_ptr<ClassLibrary> library;
    std::u16string message;
    EXPECT_EQ(ClassLibrary::LoadText(text, library, message), S_OK) << ToUtf8(message);
    return std::shared_ptr<ClassLibrary>(std::move(library));
}

using Catalogue = std::vector<std::shared_ptr<const ModelRule>>;

TEST(RuleRegistry, EachDeclaredRuleIsBoundToItsCodeAndHeldByTheClassesDeclaringIt)
{
    auto library = Loaded(kLibrary);
    const Catalogue catalogue{std::make_shared<PartnerRule>()};
    std::u16string message;
    ASSERT_EQ(library->BindRules(catalogue, message), S_OK) << ToUtf8(message);
    // The library names the rule twice, on the class and on the attribute, but both lead to a
    // single bound rule.
    ASSERT_EQ(library->Rules().size(), 1u);
    const BoundRule& rule = library->Rules().front();
    // Compares pointers: the bound rule shares the catalogue's object and does not hold a copy.
    EXPECT_EQ(rule.code, catalogue.front());
    EXPECT_TRUE(rule.IsHeldBy(*library->FindClass(u"Holder")));
    EXPECT_FALSE(rule.IsHeldBy(*library->FindClass(u"Item")));
    // Its declarations, each with its line: the class's and the attribute's.
    ASSERT_EQ(library->RuleDeclarations().size(), 2u);
    EXPECT_EQ(library->RuleDeclarations()[0].line, 6);
    EXPECT_EQ(library->RuleDeclarations()[1].line, 7);
    // A change of an Item concerns it (it reads one); of a Back, nothing does.
    EXPECT_EQ(library->RulesConcerning(*library->FindClass(u"Item")).size(), 1u);
    EXPECT_TRUE(library->RulesConcerning(*library->FindClass(u"Back")).empty());
}

TEST(RuleRegistry, ANameThatResolvesToNothingFailsTheBindingNamingItsLine)
{
    struct Row {
        const char* what;
        std::string library;
        Catalogue catalogue;
        const char* message;
    };
    std::string misspelt = kLibrary;
    misspelt.replace(misspelt.find(R"(Rule="PartnerMark")"), 18, R"(Rule="PartnerMarks")");
    const Row rows[] = {
        {"a rule no code answers", misspelt, {std::make_shared<PartnerRule>()},
         "class library line 7: the rule PartnerMarks of class Holder is no rule of the object model"},
        {"code reading a class the library lacks", kLibrary, {std::make_shared<PartnerRule>(u"Itme", u"Mark")},
         "class library line 6: the rule PartnerMark of class Holder reads Itme.Mark, of a class the library does not declare"},
        {"code reading an attribute the class lacks", kLibrary, {std::make_shared<PartnerRule>(u"Item", u"Mrak")},
         "class library line 6: the rule PartnerMark of class Holder reads Item.Mrak, an attribute the class does not have"},
        {"code reading as an id what the library does not declare one", kLibrary, {std::make_shared<PartnerRule>(u"Item", u"Mark", true)},
         "class library line 6: the rule PartnerMark of class Holder reads Item.Mark as an object id, which the library does not declare "
         "(Refers=\"id\")"},
    };
    for (const Row& row : rows) {
        auto library = Loaded(row.library);
        std::u16string message;
        EXPECT_EQ(library->BindRules(row.catalogue, message), E_FAIL) << row.what;
        EXPECT_EQ(ToUtf8(message), row.message) << row.what;
        // A failed binding leaves no rule behind, not even a partly resolved one.
        EXPECT_TRUE(library->Rules().empty()) << row.what;
    }
}

TEST(RuleRegistry, WhatADrawingMayPresentIsDeclaredByItsClassAndInherited)
{
    // Drawing presents classes that are declared after it, so the names cannot be resolved until
    // the whole text is read. Sketch declares nothing and takes over its parent's list; Note's own
    // list replaces the inherited one instead of adding to it.
    auto library = Loaded(R"(<ClassLibrary>
  <Class Name="Drawing" Presents="Item;Holder"/>
  <Class Name="Sketch" Super="Drawing"/>
  <Class Name="Note" Super="Drawing" Presents="Item"/>
  <Class Name="Item"/>
  <Class Name="Holder"/>
</ClassLibrary>)");
    auto names = [&](const char16_t* cls) {
        std::vector<std::u16string> out;
        for (const ClassDef* presented : library->FindClass(cls)->presents) out.push_back(presented->name);
        return out;
    };
    EXPECT_EQ(names(u"Sketch"), (std::vector<std::u16string>{u"Item", u"Holder"}));
    EXPECT_EQ(names(u"Note"), std::vector<std::u16string>{u"Item"});
    EXPECT_TRUE(names(u"Item").empty());
    std::unique_ptr<ClassLibrary> refused;
    std::u16string message;
    EXPECT_EQ(ClassLibrary::LoadText("<ClassLibrary>\n<Class Name=\"Drawing\" Presents=\"Itme\"/>\n</ClassLibrary>", refused, message), E_FAIL);
    EXPECT_EQ(ToUtf8(message), "class library: class Drawing (line 2) Presents Itme, which the library does not declare");
}

// Starts each test with an unmarked item and a holder whose partner it is. These writes happen
// before any Mark, so they are not part of the transaction that is verified.
class VerificationTest : public ::testing::Test {
protected:
    VerificationTest() : catalogue{std::make_shared<PartnerRule>()}, library(Loaded(kLibrary))
    {
        std::u16string message;
        EXPECT_EQ(library->BindRules(catalogue, message), S_OK);
        store = std::make_shared<Store>(library);
        Builder build(*store);
        item = build.Create(u"Item");
        holder = build.Create(u"Holder");
        build.SetObject(holder, u"Partner", item);
    }
    // The order matters: Mark opens the transaction, the verification has to run while its changes
    // are still in place, and Rollback then restores the fixture's state, so several calls in one
    // test do not affect each other.
    Findings InTransaction(const std::function<void(Builder&)>& change)
    {
        store->Mark();
        Builder build(*store);
        change(build);
        Findings findings = Verification(*store).OfTransaction();
        store->Rollback();
        return findings;
    }
    // Drops the ids, so that the expectations compare just the wording and the number of findings.
    std::vector<std::string> Texts(const Findings& findings)
    {
        std::vector<std::string> texts;
        for (const Finding& f : findings) texts.push_back(f.text);
        return texts;
    }
    Catalogue catalogue;
    std::shared_ptr<ClassLibrary> library;
    std::shared_ptr<Store> store;
    ObjectId item = 0, holder = 0;
};

// Only the item is written, never the holder. The rule reaches the holder through the item's
// referrers, and the finding carries the holder's id, not the item's.
TEST_F(VerificationTest, ARuleIsVerifiedOnTheHoldersWhatTheTransactionChangedConcerns)
{
    // The item written: its holder's rule breaks, and the refusal names the rule.
    const Findings findings = InTransaction([&](Builder& b) { b.SetText(item, u"Mark", u"bad"); });
    EXPECT_EQ(Texts(findings), std::vector<std::string>{"a holder's partner is not marked bad: holder " + std::to_string(holder)});
    ASSERT_FALSE(findings.empty());
    // The finding's text does not contain the rule's name; RefusalText puts it in front.
    EXPECT_EQ(RefusalText(findings), u"The change breaks the object model's rule PartnerMark: a holder's partner is not marked bad: holder " +
                                         ToUtf16(std::to_string(holder)));
    // Unconcerned writes and sound ones verify nothing broken.
    EXPECT_TRUE(InTransaction([&](Builder& b) { b.SetText(item, u"Mark", u"good"); }).empty());
    // No rule reads Back, so creating one gives nothing to verify, whereas the write of "good"
    // above does run the rule and passes.
    EXPECT_TRUE(InTransaction([&](Builder& b) { b.Create(u"Back"); }).empty());
}

TEST_F(VerificationTest, TheKindsOfWhatTheTransactionWroteAreVerified)
{
    // Through the store a pair holds both ways; one broken beneath its upkeep in a write the
    // transaction made is told as the pair.
    const ObjectId back = Builder(*store).Create(u"Back");
    const Findings findings = InTransaction([&](Builder& b) {
        // SetObject fills in both sides of the pair, so the damage below has to come after it.
        b.SetObject(holder, u"Other", back);
        // Beneath the store: the other side's list, and the holder's record of being listed.
        ObjectRecord& other = *store->Find(back);
        // The list is emptied directly on the record, which bypasses the upkeep that would
        // otherwise clear Other on the holder as well.
        other.ValuesFor(other.cls->FindSlot(u"Back")).base.clear();
        // The entry is overwritten with 0 and not erased, so the list keeps its size while the
        // loop walks it.
        for (auto& referrer : store->Find(holder)->referrers)
            if (referrer.first == back) referrer.first = 0;
    });
    // The broken pair is told once, from the Holder side that still names the other. PartnerRule
    // adds nothing, as the item has no mark.
    EXPECT_EQ(Texts(findings), std::vector<std::string>{"inverse pairs hold both ways: Holder " + std::to_string(holder) +
                                                        " Other names Back " + std::to_string(back) + ", whose Back does not name it"});
}

} // namespace
} // namespace objectdb::test
