// "RadAzuDiagram::DeleteTemplate" in a host.
#include <vector>

#include "templates/templatesfixture.h"

namespace {

class DeleteTemplateTest : public TemplatesTest {
protected:
    /// A template with this ItemNumber (none for null), one item and one port.
    objectdb::ObjectId Template(const OLECHAR* itemNumber)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId made = build.Create(u"ExpansionTemplate");
        if (itemNumber) build.SetText(made, u"ItemNumber", itemNumber);
        build.Add(made, u"Items", Item());
        build.CreateIn(made, u"Ports", u"ExpansionTemplatePort");
        return made;
    }
};

// Names compare with case; every template of the name goes; no Name matches the templates
// without an ItemNumber or with an empty one.
TEST_F(DeleteTemplateTest, DeletesEveryTemplateOfTheNameExactly)
{
    struct Row {
        const char16_t* request;
        std::vector<int> left; ///< which of Pump, Pump, pump, none, "" stay
    };
    const Row rows[] = {
        {u"<DeleteTemplate Name=\"Pump\"/>", {2, 3, 4}},
        {u"<DeleteTemplate Name=\"PUMP\"/>", {0, 1, 2, 3, 4}},
        {u"<DeleteTemplate/>", {0, 1, 2}},
        {u"<DeleteTemplate Name=\"\"/>", {0, 1, 2}},
        {u"<DeleteTemplate Name=\"Skid\"/>", {0, 1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        const objectdb::ObjectId made[] = {Template(u"Pump"), Template(u"Pump"), Template(u"pump"), Template(nullptr),
                                           Template(u"")};
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::DeleteTemplate", row.request);
        EXPECT_EQ(r.hr, S_OK) << ToUtf8(row.request) << ToUtf8(r.errorDescription);
        std::vector<LONG> expected;
        for (int i : row.left)
            expected.push_back(made[i]);
        EXPECT_EQ(Instances(u"ExpansionTemplate"), expected) << ToUtf8(row.request);
        for (LONG left : expected)
            EXPECT_TRUE(Obj(left)->Delete() == S_OK);
    }
}

TEST_F(DeleteTemplateTest, ADeletedTemplateTakesItsPortsAlongAndLeavesItsItems)
{
    objectdb::ObjectId skid = Template(u"Skid");
    const LONG item = Listed(skid, u"Items")[0], port = Listed(skid, u"Ports")[0];
    ASSERT_EQ(host->Call(u"RadAzuDiagram::DeleteTemplate", u"<DeleteTemplate Name=\"Skid\"/>").hr, S_OK);
    EXPECT_FALSE(Exists(skid));
    EXPECT_FALSE(Exists(port));
    EXPECT_TRUE(Exists(item));
}

} // namespace
