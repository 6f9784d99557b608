// "RadAzuDiagram::ListTemplateIdentifiers": the scan of a route, and the request in a host.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reading/readingfixture.h"
#include "templates/listtemplateidentifiers.h"
#include "templates/templatesfixture.h"

namespace {

std::u16string Quoted(const std::string& identifier)
{
    return u"\"" + std::u16string(identifier.begin(), identifier.end()) + u"\"";
}

TEST(TemplateIdentifier, IsTheQuotedNameAfterThePrefixWithinItsWindow)
{
    const std::u16string prefix = u"Items[TemplateItemName=";
    struct Row {
        std::u16string route;
        std::optional<std::u16string> identifier;
    };
    const Row rows[] = {
        {prefix + u"\"Motor\"].ItemNumber", u"Motor"},
        {u"items[templateitemname=\"Pump\"].Nozzles", u"Pump"},
        {prefix + u"\"\"]", u""},
        {prefix + Quoted(LongIdentifier(78)) + u"]", std::u16string(78, u'x')},
        {prefix + Quoted(LongIdentifier(79)) + u"]", std::nullopt},
        {prefix + u"\"Motor", std::nullopt},
        {prefix + u"\"", std::nullopt},
        {prefix, std::nullopt},
        {u"Items[TemplateItemName", std::nullopt},
        {u"Nozzles[TemplateItemName=\"Motor\"]", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Row& row : rows) {
        // A copy of its own, so that reading past its end is caught.
        std::unique_ptr<char16_t[]> text(new char16_t[row.route.size()]);
        std::copy(row.route.begin(), row.route.end(), text.get());
        std::optional<std::u16string_view> found = TemplateIdentifier({text.get(), row.route.size()});
        EXPECT_EQ(found ? std::optional<std::u16string>(*found) : std::nullopt, row.identifier) << ToUtf8(row.route);
    }
}

class ListTemplateIdentifiersTest : public TemplatesTest {
protected:
    /// The Names of the answer's identifiers, in order; "<no group>" when it has no Identifiers.
    std::vector<std::u16string> Identifiers(const lmhost::CallResult& r)
    {
        ParsedXml answer(r.document);
        if (answer.Select(u"//Identifiers").empty()) return {u"<no group>"};
        std::vector<std::u16string> names;
        for (auto& element : answer.Select(u"//Identifiers/Identifier"))
            names.push_back(ParsedXml::AttrOf(element, u"Name"));
        return names;
    }
    lmhost::CallResult List(const std::u16string& attributes)
    {
        return host->Call(u"RadAzuDiagram::ListTemplateIdentifiers", u"<ListTemplateIdentifiers " + attributes + u"/>");
    }
};

// In the view's order, once per attribute; the lower-case prefix matches; a name of 79
// characters is not found; a view without such routes answers an empty group.
TEST_F(ListTemplateIdentifiersTest, ListsTheNamesAViewsRoutesAddress)
{
    lmhost::CallResult r = List(u"ClassView=\"ScanData\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Identifiers(r), (std::vector<std::u16string>{u"Pump", std::u16string(78, u'x'), u"Motor", u"Motor"}));
    r = List(u"ClassView=\"ExpansionTemplate\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Identifiers(r), std::vector<std::u16string>{});
}

TEST_F(ListTemplateIdentifiersTest, AClassViewThatNamesNoViewIsRefusedByName)
{
    struct Row {
        std::u16string attributes;
        std::u16string desc;
    };
    // A megabyte of name is told whole, its quotes as apostrophes: the description is built in
    // time linear in it (it took seconds when its buffer grew by a fixed step).
    const std::u16string huge(size_t{1} << 20, u'v');
    const Row rows[] = {
        {u"ClassView=\"NoSuchView\"", u"There is no class view named NoSuchView"},
        {u"", u"There is no class view named "},
        {u"ClassView=\"" + huge + u"&quot;" + huge + u"\"", u"There is no class view named " + huge + u"'" + huge},
    };
    for (const Row& row : rows) {
        lmhost::CallResult r = List(row.attributes);
        EXPECT_EQ(r.hr, E_INVALIDARG) << ToUtf8(row.attributes.substr(0, 80));
        EXPECT_TRUE(FirstDesc(r.errorDescription) == row.desc) << ToUtf8(row.attributes.substr(0, 80));
    }
}

} // namespace
