// View queries: the conditions a query text may join and the views they match.
#include "viewsfixture.h"

namespace objectdb::test {
namespace {

TEST_F(ViewsTest, QueryClassViewsMatchesEveryCondition)
{
    struct Case {
        const char16_t* query;
        HRESULT hr;
        std::string names;
    };
    // Keywords and the joining "and" match in either case. A class condition also takes views of
    // its ancestors: Pump derives from Item, so "class = Pump" gives ItemData as well as PumpOnly.
    // PartData is a view of Part but has no category, so the third row is empty. An unknown class
    // is a valid query without results, while an unknown property or a missing "=" is an invalid
    // argument.
    const Case cases[] = {
        {u"Class = Pump and Category = Equipment", S_OK, "ItemData "},
        {u"class = Pump", S_OK, "ItemData PumpOnly "},
        {u"Class = Part AND Category = Equipment", S_OK, ""},
        {u"Category = 'Other'", S_OK, "PumpOnly "},
        {u"Class = NoSuchClass", S_OK, ""},
        {u"Colour = red", E_INVALIDARG, ""},
        {u"Class Pump", E_INVALIDARG, ""},
    };
    for (const auto& c : cases) {
        ComPtr<LMClassViews> views;
        CComBSTR q(c.query);
        ASSERT_EQ(db->ClassLibraryObject()->QueryClassViews(q, &views), c.hr) << ToUtf8(c.query);
        std::string names;
        LONG n = 0;
        // Without a collection n stays 0 and names stays empty, which is what the refused rows
        // expect.
        if (views) views->GetCount(&n);
        for (LONG i = 1; i <= n; ++i) {
            ComPtr<LMView> v;
            views->GetItem(CComVariant(i), &v);
            CComBSTR name;
            v->GetName(&name);
            names += Text(name) + " ";
        }
        EXPECT_EQ(names, c.names) << ToUtf8(c.query);
    }
}

} // namespace
} // namespace objectdb::test
