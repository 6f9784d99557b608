// Route evaluation: what a route reads, and what its update form makes.
#include "viewsfixture.h"

namespace objectdb::test {
namespace {

TEST_F(ViewsTest, RouteEvaluationReadsOrMakesWhatTheRouteNeeds)
{
    AddPart(u"P1");
    ComPtr<LMViewObject> seen = QueryTo<LMViewObject>(item.Get());
    ASSERT_TRUE(seen);
    ComPtr<LMAttribute> a;
    CComVariant q;
    CComBSTR second(u"Parts(2).Weight");
    EXPECT_EQ(seen->EvaluateRoute(second, CComVariant(LONG{3}), &a, &q), S_FALSE); // no part 2 to read
    EXPECT_FALSE(a);
    ASSERT_EQ(seen->EvaluateRouteForUpdate(second, CComVariant(LONG{3}), &a, &q), S_OK);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->PutValue(CComVariant(), CComVariant(), CComVariant(7.0)), S_OK);
    LONG count = 0;
    Attr(item.Get(), u"Parts")->GetValueCount(&count);
    EXPECT_EQ(count, 2);
    // The write went to case 3 only.
    ASSERT_EQ(seen->EvaluateRoute(second, CComVariant(), &a, &q), S_OK);
    VARIANT_BOOL set = VARIANT_TRUE;
    a->IsValueSet(CComVariant(), &set);
    EXPECT_EQ(set, VARIANT_FALSE);

    // The last step's index comes back as the qualifier.
    CComBSTR parts(u"Parts(2)");
    ASSERT_EQ(seen->EvaluateRoute(parts, CComVariant(), &a, &q), S_OK);
    EXPECT_EQ(q.vt, VT_I4);
    EXPECT_EQ(q.lVal, 2);

    // A filter step that matches nothing makes a part named so.
    CComBSTR named(u"Parts[Name=\"P9\"].Weight");
    ASSERT_EQ(seen->EvaluateRouteForUpdate(named, CComVariant(), &a, &q), S_OK);
    Attr(item.Get(), u"Parts")->GetValueCount(&count);
    EXPECT_EQ(count, 3);
    ComPtr<LMObject> made;
    a->GetObject(&made);
    CComBSTR madeName;
    Attr(made.Get(), u"Name")->GetText(CComVariant(), &madeName);
    EXPECT_EQ(Text(madeName), "P9");

    for (const char16_t* bad : {u"Parts(", u"Parts(0)", u"NoSuch.Weight", u"Tag.Weight", u""}) {
        CComBSTR r(bad);
        EXPECT_EQ(seen->EvaluateRoute(r, CComVariant(), &a, &q), E_FAIL) << ToUtf8(bad);
    }
}

} // namespace
} // namespace objectdb::test
