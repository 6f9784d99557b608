// The template requests' handlers, and CreateTemplate in a host.
#include <functional>
#include <string>
#include <vector>
#include "templates/createtemplate.h"
#include "templates/deletetemplate.h"
#include "templates/listtemplateidentifiers.h"
#include "templates/templatesfixture.h"

namespace {

std::u16string Request(const std::u16string& body)
{
    return u"<CreateTemplate Name=\"Skid\">" + body + u"</CreateTemplate>";
}

// Each handler takes the ids of its own elements and attributes and refuses every other one.
TEST(TemplateHandlers, TakeTheirOwnIdsAndRefuseTheRest)
{
    CreateTemplateParser create(nullptr);
    DeleteTemplateParser deleting(nullptr);
    ListTemplateIdentifiersParser listing(nullptr);
    SAXSchemaValue text;
    text.text = u"t";
    SAXSchemaElementHandler* child = nullptr;
    struct Row {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const Row rows[] = {
        {"create parser: root", [&] { return create.GetChildHandler(0, &child); }, S_OK},
        {"create parser: Object at the root", [&] { return create.GetChildHandler(1, &child); }, E_INVALIDARG},
        {"template: its element", [&] { return create.m_handler.OnElementStart(0); }, S_OK},
        {"template: another element", [&] { return create.m_handler.OnElementStart(1); }, E_INVALIDARG},
        {"template: Object", [&] { return create.m_handler.GetChildHandler(1, &child); }, S_OK},
        {"template: Port", [&] { return create.m_handler.GetChildHandler(2, &child); }, S_OK},
        {"template: a nested template", [&] { return create.m_handler.GetChildHandler(0, &child); }, E_INVALIDARG},
        {"template: Name", [&] { return create.m_handler.SetAttribute(3, text); }, S_OK},
        {"template: an Object's Name", [&] { return create.m_handler.SetAttribute(4, text); }, E_INVALIDARG},
        {"object: Name", [&] { return create.m_handler.m_object.SetAttribute(4, text); }, S_OK},
        {"object: Core", [&] { return create.m_handler.m_object.SetAttribute(5, text); }, S_OK},
        {"object: ID", [&] { return create.m_handler.m_object.SetAttribute(6, text); }, S_OK},
        {"object: a Port's Item", [&] { return create.m_handler.m_object.SetAttribute(7, text); }, E_INVALIDARG},
        {"object: the template's Name", [&] { return create.m_handler.m_object.SetAttribute(3, text); }, E_INVALIDARG},
        {"port: Item", [&] { return create.m_handler.m_port.SetAttribute(7, text); }, S_OK},
        {"port: Name", [&] { return create.m_handler.m_port.SetAttribute(8, text); }, S_OK},
        {"port: Side", [&] { return create.m_handler.m_port.SetAttribute(9, text); }, S_OK},
        {"port: an Object's ID", [&] { return create.m_handler.m_port.SetAttribute(6, text); }, E_INVALIDARG},
        {"delete parser: another root", [&] { return deleting.GetChildHandler(1, &child); }, E_INVALIDARG},
        {"delete: another element", [&] { return deleting.m_handler.OnElementStart(1); }, E_INVALIDARG},
        {"delete: Name", [&] { return deleting.m_handler.SetAttribute(1, text); }, S_OK},
        {"delete: another attribute", [&] { return deleting.m_handler.SetAttribute(2, text); }, E_INVALIDARG},
        {"list parser: root", [&] { return listing.GetChildHandler(0, &child); }, S_OK},
        {"list: ClassView", [&] { return listing.m_handler.SetAttribute(1, text); }, S_OK},
        {"list: another attribute", [&] { return listing.m_handler.SetAttribute(0, text); }, E_INVALIDARG},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.call(), row.expected) << row.what;
    EXPECT_EQ(std::u16string(listing.m_handler.m_text.get()), u"t") << "the text is a copy of its own";
}

class CreateTemplateTest : public TemplatesTest {};

// Items in request order with their names; an object of another class passed over, though it
// names the core item as the last Object with Core; ports with their texts, in order; an
// attribute the table does not know, and a Port nested in an Object, skipped.
TEST_F(CreateTemplateTest, MakesTheTemplateOfItsItemsAndPorts)
{
    objectdb::ObjectId motor = Item(), sealPot = Item(), pump = Item(u"Pump");
    lmhost::CallResult r = host->Call(
        u"RadAzuDiagram::CreateTemplate",
        Request(u"<Object ID=\"" + ToU16(motor) + u"\" Name=\"Motor\" Core=\"\" Type=\"x\"/>"
                u"<Port Name=\"Drive\" Item=\"Motor\" Side=\"Left\"/>"
                u"<Object ID=\"" + ToU16(sealPot) + u"\" Name=\"SealPot\"><Port Name=\"Nested\"/></Object>"
                u"<Object ID=\"" + ToU16(pump) + u"\" Name=\"Pump\" Core=\"false\"/>"
                u"<Port Name=\"Vent\" Item=\"Nowhere\"/>"));
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    std::vector<LONG> made = Instances(u"ExpansionTemplate");
    ASSERT_EQ(made.size(), 1u);
    const LONG skid = made[0];
    EXPECT_EQ(Text(skid, u"TemplateName"), u"Skid");
    EXPECT_EQ(Text(skid, u"ItemNumber"), u"Skid");
    EXPECT_EQ(Text(skid, u"CoreItem"), u"Pump");
    EXPECT_EQ(Listed(skid, u"Items"), (std::vector<LONG>{LONG(motor), LONG(sealPot)}));
    EXPECT_EQ(Text(motor, u"TemplateItemName"), u"Motor");
    EXPECT_EQ(Text(sealPot, u"TemplateItemName"), u"SealPot");
    std::vector<std::u16string> ports;
    for (LONG port : Listed(skid, u"Ports"))
        ports.push_back(PortTexts(port));
    EXPECT_EQ(ports, (std::vector<std::u16string>{u"Drive/Motor/Left", u"Vent/Nowhere/<null>"}));
    EXPECT_EQ(Instances(u"ExpansionTemplatePort").size(), 2u);
}

// Without Name the template's names are null texts (with an empty one, empty texts): the
// unnamed template, which DeleteTemplate without Name deletes. A core item of an empty name is
// not set; a name may be used again.
TEST_F(CreateTemplateTest, WithoutNameTheNamesAreNullAndAnEmptyCoreIsLeftUnset)
{
    objectdb::ObjectId motor = Item();
    const std::u16string object = u"<Object ID=\"" + ToU16(motor) + u"\" Name=\"\" Core=\"1\"/>";
    for (const char16_t* root : {u"<CreateTemplate>", u"<CreateTemplate>", u"<CreateTemplate Name=\"\">"}) {
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::CreateTemplate", root + object + u"</CreateTemplate>");
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(root) << ToUtf8(r.errorDescription);
    }
    std::vector<LONG> made = Instances(u"ExpansionTemplate");
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(Text(made[0], u"TemplateName"), u"<null>");
    EXPECT_EQ(Text(made[0], u"ItemNumber"), u"<null>");
    EXPECT_EQ(Text(made[0], u"CoreItem"), u"<unset>");
    EXPECT_EQ(Listed(made[1], u"Items"), std::vector<LONG>{LONG(motor)});
    EXPECT_EQ(Text(made[2], u"ItemNumber"), u"");
}

// A request that names no object, or is no request at all, leaves nothing behind: not the
// template, not its ports, not the names given to the items before it.
TEST_F(CreateTemplateTest, ARequestThatFailsLeavesNothing)
{
    objectdb::ObjectId motor = Item(), gone = Item();
    host->Database().GetStore().MarkGone(gone); // the store answers its id with no object
    const std::u16string good = u"<Object ID=\"" + ToU16(motor) + u"\" Name=\"Motor\"/><Port Name=\"Drive\"/>";
    struct Row {
        std::u16string request;
        HRESULT hr;
    };
    const Row rows[] = {
        {Request(good + u"<Object Name=\"NoId\"/>"), LM_E_NOOBJECT},
        {Request(good + u"<Object ID=\"abc\"/>"), E_INVALIDARG},
        {Request(good + u"<Object ID=\"-5\"/>"), LM_E_NOOBJECT},
        {Request(good + u"<Object ID=\"999999\"/>"), LM_E_NOOBJECT},
        {Request(good + u"<Object ID=\"" + ToU16(gone) + u"\"/>"), LM_E_NOOBJECT},
        {Request(good + u"<Object ID=\"" + ToU16(4294967296LL + motor) + u"\"/>"), E_INVALIDARG},
        {Request(good + u"<Object ID=\"1\""), E_FAIL},
    };
    for (const Row& row : rows) {
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::CreateTemplate", row.request);
        const std::string what = ToUtf8(row.request);
        if (row.hr == LM_E_NOOBJECT) {
            EXPECT_EQ(r.hr, row.hr) << what;
            EXPECT_EQ(FirstDesc(r.errorDescription), u"Could not find specified object") << what;
        } else if (row.hr == E_INVALIDARG) {
            EXPECT_EQ(r.hr, row.hr) << what; // not a whole number: never the id it begins with or wraps onto
        } else {
            EXPECT_TRUE(FAILED(r.hr)) << what;
        }
        EXPECT_TRUE(Instances(u"ExpansionTemplate").empty()) << what;
        EXPECT_TRUE(Instances(u"ExpansionTemplatePort").empty()) << what;
        EXPECT_EQ(Text(motor, u"TemplateItemName"), u"<unset>") << what;
    }
}

TEST_F(CreateTemplateTest, PortsWithoutObjectsMakeNothing)
{
    lmhost::CallResult r = host->Call(u"RadAzuDiagram::CreateTemplate", Request(u"<Port Name=\"Drive\" Item=\"Motor\"/>"));
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_TRUE(Instances(u"ExpansionTemplate").empty());
    EXPECT_TRUE(Instances(u"ExpansionTemplatePort").empty());
}

} // namespace
