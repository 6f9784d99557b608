// IXMLDOMNode: identity, navigation, S_FALSE answers, moves and removals, lifetime.
#include <functional>
#include "msxmltest.h"

using namespace msxmltest;

namespace {

// Pins down how node objects behave as seen through COM: one object for one node, S_FALSE with
// null where nothing is found, and nodes that stay usable after being moved, removed or cut off
// from their document. A typical test loads a small text, picks nodes with Select, changes the
// tree and compares its serialised XML. Several tests hold on to a node or list across the change,
// because what a held reference still shows is the point of the check.
TEST(Node, SameNodeGivesSameObject)
{
    auto doc = Load(u"<r><a/></r>");
    auto root = Root(doc);
    ComPtr<IXMLDOMNode> first, again, parent;
    ASSERT_EQ(S_OK, root->get_firstChild(&first));
    ASSERT_EQ(S_OK, root->get_firstChild(&again));
    EXPECT_EQ(first.Get(), again.Get());
    ASSERT_EQ(S_OK, first->get_parentNode(&parent));
    // The two pointers have different interface types, so they are compared through IUnknown,
    // which COM requires to be the same pointer for one object.
    EXPECT_EQ(QueryTo<IUnknown>(root.Get()).Get(), QueryTo<IUnknown>(parent.Get()).Get());
    ComPtr<IXMLDOMNode> docNode;
    ASSERT_EQ(S_OK, root->get_parentNode(&docNode));
    EXPECT_EQ(QueryTo<IUnknown>(doc.Get()).Get(), QueryTo<IUnknown>(docNode.Get()).Get());
}

TEST(Node, KindsNamesAndInterfaces)
{
    // The root has one child of each kind, in the order of the table below. Its own text is
    // expected to be textd: the text and the CDATA count, while the comment's c and the
    // instruction's q do not.
    auto doc = Load(u"<r><a/>text<!--c--><![CDATA[d]]><?p q?></r>");
    struct Expected {
        const char16_t* name;
        DOMNodeType type;
        bool element;
        const char16_t* text;
    };
    const Expected expected[] = {
        {u"a", NODE_ELEMENT, true, u""},
        {u"#text", NODE_TEXT, false, u"text"},
        {u"#comment", NODE_COMMENT, false, u"c"},
        {u"#cdata-section", NODE_CDATA_SECTION, false, u"d"},
        {u"p", NODE_PROCESSING_INSTRUCTION, false, u"q"},
    };
    ComPtr<IXMLDOMNode> node;
    ASSERT_EQ(S_OK, Root(doc)->get_firstChild(&node));
    for (const Expected& e : expected) {
        ASSERT_TRUE(node);
        EXPECT_EQ(e.name, Name(node));
        DOMNodeType type = NODE_INVALID;
        EXPECT_EQ(S_OK, node->get_nodeType(&type));
        EXPECT_EQ(e.type, type);
        EXPECT_EQ(e.text, Text(node));
        ComPtr<IXMLDOMElement> element;
        EXPECT_EQ(e.element ? S_OK : E_NOINTERFACE, node.As(&element)) << Narrow(e.name);
        // A fresh pointer for each step. After the fifth node it stays null, and the check behind
        // the loop then proves that the root has no further children.
        ComPtr<IXMLDOMNode> next;
        node->get_nextSibling(&next);
        node = next;
    }
    EXPECT_FALSE(node);
    EXPECT_EQ(u"#document", Name(doc));
    // An element's text takes its CDATA as written, and nothing from comments.
    EXPECT_EQ(u"textd", Text(Root(doc)));
}

TEST(Node, NothingThereAnswersSFalseAndNull)
{
    auto doc = Load(u"<r><a x=\"1\"/>t</r>");
    auto root = Root(doc);
    auto a = Select(root, u"a");
    auto t = Select(root, u"text()");
    ComPtr<IXMLDOMNode> out;
    ComPtr<IXMLDOMNamedNodeMap> map;
    ComPtr<IXMLDOMNodeList> list;
    // Starts as true, so the false checked below must have been written by the call.
    VARIANT_BOOL has = VARIANT_TRUE;
    EXPECT_EQ(S_FALSE, a->get_firstChild(&out));
    EXPECT_FALSE(out);
    EXPECT_EQ(S_FALSE, a->get_lastChild(&out));
    EXPECT_EQ(S_FALSE, a->get_previousSibling(&out));
    EXPECT_EQ(S_FALSE, t->get_nextSibling(&out));
    EXPECT_EQ(S_FALSE, doc->get_parentNode(&out));
    EXPECT_EQ(S_FALSE, root->selectSingleNode(CComBSTR(u"nothing"), &out));
    EXPECT_EQ(S_FALSE, t->get_attributes(&map));
    EXPECT_FALSE(map);
    EXPECT_EQ(S_FALSE, a->hasChildNodes(&has));
    EXPECT_EQ(VARIANT_FALSE, has);
    ASSERT_EQ(S_OK, root->get_childNodes(&list));
    // The root's children are a at 0 and the text at 1, so 2 is the first index past the end. A
    // negative index gets the same answer and not an error.
    EXPECT_EQ(S_FALSE, list->get_item(2, &out));
    EXPECT_EQ(S_FALSE, list->get_item(-1, &out));
    EXPECT_FALSE(out);
    ComPtr<IXMLDOMElement> none;
    EXPECT_EQ(S_FALSE, NewDocument()->get_documentElement(&none));
    EXPECT_FALSE(none);
    CComVariant value;
    // The attribute is named x in lower case, so asking for X finds nothing and the variant is set
    // to null.
    EXPECT_EQ(S_FALSE, QueryTo<IXMLDOMElement>(a.Get())->getAttribute(CComBSTR(u"X"), &value));
    EXPECT_EQ(VT_NULL, value.vt);
}

TEST(Node, AppendAndInsertMoveANodeAlreadyInTheTree)
{
    auto doc = Load(u"<r><a><x/><y/></a><b><z/></b></r>");
    auto root = Root(doc);
    auto x = Select(root, u"a/x");
    auto b = Select(root, u"b");
    // x still sits under a. Appending it elsewhere takes it out of its old place first, so no
    // removeChild is needed and no copy is left behind.
    ASSERT_EQ(S_OK, b->appendChild(x, nullptr));
    EXPECT_EQ(u"<r><a><y/></a><b><z/><x/></b></r>", Xml(root));
    auto z = Select(root, u"b/z");
    ComPtr<IXMLDOMNode> out;
    // The reference node travels in a variant as an IUnknown pointer. The node handed back is the
    // very object that was passed in.
    ASSERT_EQ(S_OK, b->insertBefore(x, CComVariant(static_cast<IUnknown*>(z.Get())), &out));
    EXPECT_EQ(x.Get(), out.Get());
    EXPECT_EQ(u"<r><a><y/></a><b><x/><z/></b></r>", Xml(root));
    // z moves up from b to the root, and with no reference to stand before, it goes last.
    ASSERT_EQ(S_OK, root->insertBefore(z, CComVariant(), nullptr));  // an empty reference appends
    EXPECT_EQ(u"<r><a><y/></a><b><x/></b><z/></r>", Xml(root));
    // The object stays the same node after moves.
    EXPECT_EQ(x.Get(), Select(root, u"b/x").Get());
}

TEST(Node, RefusedInsertionsLeaveTheTreeAsItWas)
{
    auto doc = Load(u"<r><a><x/></a><b/></r>");
    auto other = Load(u"<o/>");
    auto root = Root(doc);
    auto a = Select(root, u"a");
    auto x = Select(root, u"a/x");
    ComPtr<IXMLDOMElement> second;
    ASSERT_EQ(S_OK, doc->createElement(CComBSTR(u"second"), &second));
    ComPtr<IXMLDOMText> text;
    ASSERT_EQ(S_OK, doc->createTextNode(CComBSTR(u"t"), &text));
    struct Case {
        const char* what;
        // Wrapped in a function so that a call runs inside the loop, after the error slot has been
        // cleared, and not while the table is being built.
        std::function<HRESULT()> call;
    };
    IUnknown* xUnknown = x.Get();
    const Case cases[] = {
        {"ancestor under its descendant", [&] { return x->appendChild(a, nullptr); }},
        {"node under itself", [&] { return a->appendChild(a, nullptr); }},
        {"leaf under itself", [&] { return x->appendChild(x, nullptr); }},
        {"node of another document", [&] { return root->appendChild(Root(other), nullptr); }},
        {"reference that is not a child", [&] { return root->insertBefore(a, CComVariant(xUnknown), nullptr); }},
        {"reference of the wrong type", [&] { return root->insertBefore(a, CComVariant(LONG(1)), nullptr); }},
        {"second document element", [&] { return doc->appendChild(second, nullptr); }},
        {"text at the top level", [&] { return doc->appendChild(text, nullptr); }},
        {"child of a text node", [&] { return text->appendChild(second, nullptr); }},
        {"null node", [&] { return root->appendChild(nullptr, nullptr); }},
        {"removal of a non-child", [&] { return root->removeChild(x, nullptr); }},
    };
    for (const Case& c : cases) {
        // Clearing the slot first ties the description found afterwards to this one call.
        TakeErrorDescription();
        // FAILED is true for error codes alone, so an S_FALSE answer would not pass here.
        EXPECT_TRUE(FAILED(c.call())) << c.what;
        EXPECT_NE(u"", TakeErrorDescription()) << c.what;
    }
    // Compared once after the whole table: a refused call that had already unlinked or inserted
    // something would show up here.
    EXPECT_EQ(u"<r><a><x/></a><b/></r>", Xml(root));
}

TEST(Node, RemovedNodeLivesOnDetachedAndCanReturn)
{
    auto doc = Load(u"<r><a><x>t</x></a><b/></r>");
    auto root = Root(doc);
    ComPtr<IXMLDOMNode> removed;
    ASSERT_EQ(S_OK, root->removeChild(Select(root, u"a"), &removed));
    EXPECT_EQ(u"<r><b/></r>", Xml(root));
    ComPtr<IXMLDOMNode> parent;
    EXPECT_EQ(S_FALSE, removed->get_parentNode(&parent));
    EXPECT_EQ(u"<a><x>t</x></a>", Xml(removed));
    // Keep only a descendant: the detached subtree must stay whole for it.
    auto x = Select(removed, u"x");
    // From here the test reaches the detached subtree through x alone. Its parent a must still
    // exist, although nothing outside holds it.
    removed = nullptr;
    ASSERT_EQ(S_OK, x->get_parentNode(&parent));
    EXPECT_EQ(u"a", Name(parent));
    // The subtree returns to the tree it came from and goes behind b, since appending does not
    // restore the old position.
    ASSERT_EQ(S_OK, root->appendChild(parent, nullptr));
    EXPECT_EQ(u"<r><b/><a><x>t</x></a></r>", Xml(root));
}

TEST(Node, PutTextReplacesChildrenButNotTheirObjects)
{
    auto doc = Load(u"<r><a>1</a><b/></r>");
    auto root = Root(doc);
    auto a = Select(root, u"a");
    // Replaces both children of the root with one text node. The string is taken as text and not
    // as markup, so its angle bracket is escaped on output.
    ASSERT_EQ(S_OK, root->put_text(CComBSTR(u"x<y")));
    EXPECT_EQ(u"<r>x&lt;y</r>", Xml(root));
    // The old child is out of the tree but still held, so it must keep its own content and accept
    // the change below.
    EXPECT_EQ(u"<a>1</a>", Xml(a));
    ASSERT_EQ(S_OK, a->put_text(CComBSTR(u"")));
    // Empty text leaves the element without content, written in its short form.
    EXPECT_EQ(u"<a/>", Xml(a));
}

TEST(Node, ChildListIsLive)
{
    auto doc = Load(u"<r><a/><b/><c/></r>");
    auto root = Root(doc);
    ComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(S_OK, root->get_childNodes(&children));
    EXPECT_EQ(u"a,b,c", Names(children));
    // Names has walked the list to its end, so the position goes back to the start before stepping
    // by hand.
    ASSERT_EQ(S_OK, children->reset());
    ComPtr<IXMLDOMNode> first;
    ASSERT_EQ(S_OK, children->nextNode(&first));
    // Removes b while the list stands just after a. The next step must give c: neither the removed
    // b nor a skipped entry.
    ASSERT_EQ(S_OK, root->removeChild(Select(root, u"b"), nullptr));
    ComPtr<IXMLDOMNode> next;
    ASSERT_EQ(S_OK, children->nextNode(&next));
    EXPECT_EQ(u"c", Name(next));
    LONG length = 0;
    ASSERT_EQ(S_OK, children->get_length(&length));
    EXPECT_EQ(2, length);
}

TEST(Node, NodesOutliveTheirDocumentObjectAndAReload)
{
    ComPtr<IXMLDOMNode> kept;
    ComPtr<IXMLDOMNodeList> children;
    {
        auto doc = Load(u"<r><a>1</a></r>");
        kept = Select(doc, u"r/a");
        // A list of the document's top level, taken from the first tree.
        ASSERT_EQ(S_OK, doc->get_childNodes(&children));
        VARIANT_BOOL ok = VARIANT_FALSE;
        // The reload gives the document object a new tree. The old one must survive through the
        // node and the list that still refer to it, even after the block ends and the document
        // pointer is gone.
        ASSERT_EQ(S_OK, doc->loadXML(CComBSTR(u"<other/>"), &ok));
        EXPECT_EQ(u"<other/>\r\n", Xml(doc));
    }
    EXPECT_EQ(u"<a>1</a>", Xml(kept));
    EXPECT_EQ(u"r", Names(children));
    ComPtr<IXMLDOMDocument> owner;
    ASSERT_EQ(S_OK, kept->get_ownerDocument(&owner));
    // The owner reached from the old node shows the tree that node lives in, and not the text
    // loaded later.
    EXPECT_EQ(u"<r><a>1</a></r>\r\n", Xml(owner));
}

TEST(Node, CloneIsDetachedCopy)
{
    auto doc = Load(u"<r><a x=\"1\"><b/></a></r>");
    auto a = Select(doc, u"r/a");
    ComPtr<IXMLDOMNode> deep, shallow, parent;
    ASSERT_EQ(S_OK, a->cloneNode(VARIANT_TRUE, &deep));
    // A shallow copy keeps the attributes and leaves out the children.
    ASSERT_EQ(S_OK, a->cloneNode(VARIANT_FALSE, &shallow));
    EXPECT_EQ(u"<a x=\"1\"><b/></a>", Xml(deep));
    EXPECT_EQ(u"<a x=\"1\"/>", Xml(shallow));
    EXPECT_EQ(S_FALSE, deep->get_parentNode(&parent));
}

TEST(Node, CloneKeepsNamespacesTextAndMarkupInScope)
{
    // The prefix p and the default namespace are both declared on the root, outside the part that
    // is cloned. Its content mixes the node kinds a copy has to carry over.
    auto doc = Load(u"<r xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:a p:x=\"1\" y=\"2\"><p:b/>"
                    u"<c>t<![CDATA[d]]><!--k--><?pi v?></c></p:a></r>");
    ComPtr<IXMLDOMNode> clone;
    // The star selects the first element child of the root, which is p:a.
    ASSERT_EQ(S_OK, Select(Root(doc), u"*")->cloneNode(VARIANT_TRUE, &clone));
    // What the copy uses from outside is declared on its top, so it reads back alone.
    const std::u16string xml = u"<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:x=\"1\" y=\"2\"><p:b/>"
                               u"<c>t<![CDATA[d]]><!--k--><?pi v?></c></p:a>";
    EXPECT_EQ(xml, Xml(clone));
    // Loading the copy's own XML proves that it depends on nothing outside itself. The added line
    // break is what a document's xml ends with.
    EXPECT_EQ(xml + u"\r\n", Xml(Load(xml)));
}

TEST(Node, DeepCloneOfADeepTreeNeedsNoRecursion)
{
    auto doc = NewDocument();
    // At 100000 levels, a copy that called itself once for each level could run out of stack.
    // Serialising both trees below has to cope with the same depth.
    auto top = Chain(doc, 100000);
    ComPtr<IXMLDOMNode> clone;
    ASSERT_EQ(S_OK, top->cloneNode(VARIANT_TRUE, &clone));
    EXPECT_EQ(Xml(top), Xml(clone));
}

TEST(Node, MovesKeepNamespaceDeclarationsInScope)
{
    // p is declared on a, and x uses it for its own name and for an attribute.
    auto doc = Load(u"<r><a xmlns:p=\"urn:p\"><p:x p:y=\"1\"/></a><b/></r>");
    auto root = Root(doc);
    auto x = Select(root, u"a/*");
    ASSERT_EQ(S_OK, Select(root, u"b")->appendChild(x, nullptr));
    // Takes away the element that declared the prefix. x now has to carry or find a declaration of
    // its own in its new place.
    ASSERT_EQ(S_OK, root->removeChild(Select(root, u"a"), nullptr));
    // Loading the result is the real check: an undeclared prefix is not well-formed here, so Load
    // would report a failure if the declaration had been lost.
    auto again = Load(Xml(doc));
    EXPECT_EQ(u"p:x", Name(Select(again, u"r/b/*")));
}

} // namespace
