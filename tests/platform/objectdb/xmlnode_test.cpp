// The class library file's table of elements: the tree as libxml2 reads it, each value decoded,
// and the parser's own message for a text that is not XML.
#include <gtest/gtest.h>
#include "xmlnode.h"

namespace objectdb::test {
namespace {

/// The elements under the node in document order, as "Name(line)[A=v,...]{children}".
std::string Shape(const XmlNode& n)
{
    std::string out = std::string(n.Name()) + "(" + std::to_string(n.Line()) + ")";
    for (const char* a : {"Name", "Doc", "Empty"})
        if (n.Has(a)) out += std::string("[") + a + "=" + std::string(n.Prop(a)) + "]";
    std::string children;
    for (XmlNode c = n.FirstChild(); c; c = c.Next())
        children += Shape(c);
    return children.empty() ? out : out + "{" + children + "}";
}

TEST(XmlFileTest, ElementsKeepTheirOrderLinesAndDecodedValues)
{
    XmlFile file;
    std::string error;
    ASSERT_TRUE(file.Parse("<?xml version=\"1.0\"?>\n<L>\n  <C Name=\"a&amp;b\" Doc=\"&#x41;&lt;\">text<A Name=\"x\"/>\n"
                           "    <!-- no element --><A Name='y' Empty=\"\"><B/></A></C>\n  <C Name=\"z\"/>\n</L>",
                           error))
        << error;
    EXPECT_EQ(Shape(file.Root()), "L(2){C(3)[Name=a&b][Doc=A<]{A(3)[Name=x]A(4)[Name=y][Empty=]{B(4)}}C(5)[Name=z]}");
    EXPECT_EQ(file.Root().Prop("Absent"), "");
    EXPECT_FALSE(file.Root().Has("Absent"));
}

TEST(XmlFileTest, TextThatIsNotXmlIsRefusedWithTheParsersMessage)
{
    for (const char* text : {"", "<L><C></L>", "<L A=\"&undeclared;\"/>", "<L/><M/>"}) {
        XmlFile file;
        std::string error;
        EXPECT_FALSE(file.Parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_FALSE(file.Root()) << text;
    }
}

TEST(XmlFileTest, AFileUsingEntitiesOfItsOwnIsRefusedWithoutReadingThem)
{
    XmlFile file;
    std::string error;
    EXPECT_FALSE(file.Parse("<!DOCTYPE L [<!ENTITY e SYSTEM \"/etc/hostname\"><!ENTITY i \"inner\">]>"
                            "<L Name=\"[&i;]\"><C Name=\"[&e;]\"/></L>",
                            error));
    EXPECT_NE(error.find("not defined"), std::string::npos) << error;
}

} // namespace
} // namespace objectdb::test
