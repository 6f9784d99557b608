// Unit classes: the unit a unit set shows an attribute's values in.
#include "viewsfixture.h"

namespace objectdb::test {
namespace {

TEST_F(ViewsTest, UnitClassGivesTheUnitOfAUnitSet)
{
    ComPtr<LMAttributeDefinition> property;
    ASSERT_EQ(Attr(item.Get(), u"Size")->GetPropertyObject(&property), S_OK);
    CComBSTR own;
    property->GetUnitText(&own);
    EXPECT_EQ(Text(own), "");
    ComPtr<LMUnitClass> unit;
    ASSERT_EQ(property->GetUnitClass(&unit), S_OK);
    for (auto [set, expected] : {std::pair{u"Imperial", "in"}, {u"IMPERIAL", "in"}, {u"Other", "m"}, {u"", "m"}}) {
        CComBSTR text;
        EXPECT_EQ(unit->GetUnit(CComVariant(set), &text), S_OK);
        EXPECT_EQ(Text(text), expected) << ToUtf8(set);
    }
    Attr(item.Get(), u"Tag")->GetPropertyObject(&property);
    EXPECT_EQ(property->GetUnitClass(&unit), S_FALSE);
}

} // namespace
} // namespace objectdb::test
