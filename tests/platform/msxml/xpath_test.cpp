// selectNodes and selectSingleNode: XPath 1.0, document order, quiet failures.
#include "msxmltest.h"

using namespace msxmltest;

namespace {

// The tests count on this shape: R has five children, there are two Nozzle elements at different
// depths, and only the first of the two Component elements has an ID. Changing it means checking
// the expected names and counts below.
const char16_t* const kPlant =
    u"<R>"
    u"<Equipment ID=\"E1\"><Nozzle NozzleTag=\"N1\"/></Equipment>"
    u"<PipingNetworkSystem ID=\"S1\">"
    u"<PipingNetworkSegment><PipingComponent ID=\"C1\"/></PipingNetworkSegment>"
    u"<PropertyBreak/>"
    u"</PipingNetworkSystem>"
    u"<Drawing><Component ComponentClass=\"BranchPoint\" ID=\"B1\"/><Component ComponentClass=\"Other\"/></Drawing>"
    u"<Label><GenericAttributes><GenericAttribute Name=\"Template\" Value=\"T\"/></GenericAttributes></Label>"
    u"<Nozzle NozzleTag=\"N2\"><PersistentID Identifier=\"P1\"/></Nozzle>"
    u"</R>";

TEST(XPath, ResultsComeInDocumentOrder)
{
    auto doc = Load(kPlant);
    auto root = Root(doc);
    auto label = Select(root, u"Label");
    // The context is a plain pointer that holds no reference, so the variables it is taken from
    // have to outlive the table.
    struct Case {
        IXMLDOMNode* context;
        const char16_t* xpath;
        const char16_t* names;
    };
    // Several unions name their parts against document order, so that joining the partial results
    // as written would fail: "Nozzle | Equipment" has to give Equipment first. A path that matches
    // nothing still succeeds, with an empty list.
    const Case cases[] = {
        {root, u"Nozzle | Equipment", u"Equipment,Nozzle"},
        {root, u"PipingNetworkSystem/PropertyBreak | Equipment | PipingNetworkSystem/PipingNetworkSegment/PipingComponent",
         u"Equipment,PipingComponent,PropertyBreak"},
        {root, u"Drawing/Component[@ComponentClass='BranchPoint']", u"Component"},
        {label, u"//Nozzle", u"Nozzle,Nozzle"},  // document-rooted from an element
        {root, u"//PersistentID[@Identifier='P1'] | //*[@ID='P1'] | //Nozzle[@NozzleTag='P1']", u"PersistentID"},
        {root, u"//*[@ID='S1'] | //*[@ID='E1']", u"Equipment,PipingNetworkSystem"},
        {label, u"GenericAttributes/GenericAttribute[@Name='Template']/@Value", u"Value"},
        {root, u"/", u"#document"},
        {root, u"Missing", u""},
    };
    for (const Case& c : cases) {
        ComPtr<IXMLDOMNodeList> list;
        ASSERT_EQ(S_OK, c.context->selectNodes(CComBSTR(c.xpath), &list)) << Narrow(c.xpath);
        EXPECT_EQ(c.names, Names(list)) << Narrow(c.xpath);
    }
    // XPath counts from 1, so this is the first Component, the one with ID B1.
    EXPECT_EQ(u"B1", Text(Select(root, u"Drawing/Component[1]/@ID")));
    // Both Nozzle elements match; the first in document order is the one inside Equipment, hence
    // N1 and not N2.
    EXPECT_EQ(u"N1", Text(Select(label, u"//Nozzle/@NozzleTag")));
}

TEST(XPath, MalformedExpressionFailsQuietlyWithAnErrorObject)
{
    // Only the root element is kept in a variable, so it has to keep its tree usable without the
    // document pointer.
    auto root = Root(Load(kPlant));
    // 5000 open parentheses that are never closed: the expression parser has to give up with an
    // error and not run out of stack.
    std::u16string deep(5000, u'(');
    const std::u16string cases[] = {
        u"",
        u"Drawing[",
        u"//*[@ID='x'y']",  // a reference holding a quote, pasted into the expression
        u"count(Drawing)",  // not a node-set
        u"p:Drawing",       // a prefix never declared
        u"Drawing/@",
        deep + u"1",
    };
    for (const std::u16string& xpath : cases) {
        // Takes away a description left by an earlier call, so that the check below can only see
        // the one from this expression.
        TakeErrorDescription();
        testing::internal::CaptureStderr();
        ComPtr<IXMLDOMNodeList> list;
        ComPtr<IXMLDOMNode> node;
        // The bad expression is an error and not an empty result: E_FAIL with a description, where
        // a search without a match gives S_OK or S_FALSE.
        EXPECT_EQ(E_FAIL, root->selectNodes(CComBSTR(xpath), &list)) << Narrow(xpath);
        EXPECT_NE(u"", TakeErrorDescription()) << Narrow(xpath);
        EXPECT_EQ(E_FAIL, root->selectSingleNode(CComBSTR(xpath), &node)) << Narrow(xpath);
        EXPECT_FALSE(list);
        EXPECT_FALSE(node);
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << Narrow(xpath);
    }
}

TEST(XPath, ContextsOutsideTheTreeOrInAnotherDocument)
{
    auto doc = Load(kPlant);
    auto other = Load(u"<Other><Nozzle/></Other>");
    auto root = Root(doc);
    ComPtr<IXMLDOMNode> drawing;
    // From here on the Drawing element is outside the tree but still belongs to the same document.
    ASSERT_EQ(S_OK, root->removeChild(Select(root, u"Drawing"), &drawing));
    ComPtr<IXMLDOMNodeList> list;
    // A relative path starts at the node itself, so it still finds both children of the detached
    // element.
    ASSERT_EQ(S_OK, drawing->selectNodes(CComBSTR(u"Component"), &list));
    EXPECT_EQ(u"Component,Component", Names(list));
    ASSERT_EQ(S_OK, drawing->selectNodes(CComBSTR(u"//Nozzle"), &list));
    LONG length = -1;
    ASSERT_EQ(S_OK, list->get_length(&length));
    EXPECT_EQ(2, length); // `//` searches the node's document: its two Nozzles, none in Drawing
    // The other document holds a Nozzle but no Component, so a Component in the result would have
    // come from the first document.
    ASSERT_EQ(S_OK, Root(other)->selectNodes(CComBSTR(u"//Nozzle | //Component"), &list));
    EXPECT_EQ(u"Nozzle", Names(list));
    // A node found in one document cannot be put into another.
    EXPECT_EQ(E_INVALIDARG, Root(other)->appendChild(Select(root, u"Equipment"), nullptr));
}

TEST(XPath, NodeOfASecondDocumentSearchesOnlyItsOwnTree)
{
    auto first = Root(Load(kPlant));
    auto second = Load(u"<Other><Nozzle NozzleTag=\"X\"/></Other>");
    auto nozzle = Select(Root(second), u"Nozzle");
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The second document object moves on to another text; the node keeps its own tree.
    ASSERT_EQ(S_OK, second->loadXML(CComBSTR(u"<Later><Nozzle/></Later>"), &ok));
    struct Case {
        IXMLDOMNode* context;
        const char16_t* xpath;
        const char16_t* names;
    };
    const Case cases[] = {
        {nozzle, u"//Nozzle | //Equipment", u"Nozzle"},
        {nozzle, u"/*", u"Other"},
        {nozzle, u"ancestor::*", u"Other"},
        {nozzle, u"@NozzleTag", u"NozzleTag"},
        {first, u"//Nozzle[@NozzleTag='X']", u""},
    };
    for (const Case& c : cases) {
        ComPtr<IXMLDOMNodeList> list;
        ASSERT_EQ(S_OK, c.context->selectNodes(CComBSTR(c.xpath), &list)) << Narrow(c.xpath);
        EXPECT_EQ(c.names, Names(list)) << Narrow(c.xpath);
    }
    ComPtr<IXMLDOMNode> found;
    EXPECT_EQ(S_FALSE, nozzle->selectSingleNode(CComBSTR(u"//Equipment"), &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(u"X", Text(Select(nozzle, u"@NozzleTag")));
    // The parent writes the old tree unchanged, without a line end because it is an element and
    // not the document.
    EXPECT_EQ(u"<Other><Nozzle NozzleTag=\"X\"/></Other>", Xml(Select(nozzle, u"..")));
}

TEST(XPath, DeepBuiltTreeIsSearchedWhole)
{
    auto doc = NewDocument();
    const LONG depth = 10500;  // deeper than libxml2's streaming matcher goes
    ComPtr<IXMLDOMElement> deepest;
    auto top = Chain(doc, depth, &deepest);
    // A second chain made by the same document but never put into its tree; the searches from the
    // root must not count it.
    auto detached = Chain(doc, depth);
    ASSERT_EQ(S_OK, doc->appendChild(top, nullptr));
    struct Case {
        IXMLDOMNode* context;
        const char16_t* xpath;
        LONG count;
    };
    // The counts follow from 10500 nested elements. From top, "e//e" steps to the second element
    // and takes what lies below it, 10498 in all. From the detached chain, ".//e" leaves out the
    // starting element, which gives 10499.
    const Case cases[] = {
        {doc, u"//e", depth},
        {top, u"e//e", depth - 2},
        {deepest, u"//e", depth},
        {detached, u".//e", depth - 1},
    };
    for (const Case& c : cases) {
        ComPtr<IXMLDOMNodeList> list;
        ASSERT_EQ(S_OK, c.context->selectNodes(CComBSTR(c.xpath), &list)) << Narrow(c.xpath);
        LONG length = 0;
        ASSERT_EQ(S_OK, list->get_length(&length));
        EXPECT_EQ(c.count, length) << Narrow(c.xpath);  // never a silently short answer
    }
}

TEST(XPath, ListItemsByIndexAndReset)
{
    auto root = Root(Load(kPlant));
    ComPtr<IXMLDOMNodeList> list;
    ASSERT_EQ(S_OK, root->selectNodes(CComBSTR(u"*"), &list));
    ComPtr<IXMLDOMNode> item;
    // The index counts from 0, so 3 is the fourth child of R.
    ASSERT_EQ(S_OK, list->get_item(3, &item));
    EXPECT_EQ(u"Label", Name(item));
    EXPECT_EQ(u"Equipment,PipingNetworkSystem,Drawing,Label,Nozzle", Names(list));
    // Names has gone through the list to its end, so there is no next node until reset puts the
    // position back to the first.
    EXPECT_EQ(S_FALSE, list->nextNode(&item));
    ASSERT_EQ(S_OK, list->reset());
    ASSERT_EQ(S_OK, list->nextNode(&item));
    EXPECT_EQ(u"Equipment", Name(item));
}

} // namespace
