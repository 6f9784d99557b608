// The pipe browser over small plants: a pipe's tree loaded and highlighted (sub-pipes at any depth,
// a cycle of sub-pipes, pipe terminators, a connection drawn twice), a segment's own highlight
// text, a piping system's parts, and one pipe item on a frame that two diagrams share.
#include "stockpile/stockpilefixture.h"

namespace {

using objectdb::ObjectId;

class ListPipesTest : public StockpileTest {
protected:
    lmhost::CallResult Request(const OLECHAR* name, ObjectId id)
    {
        return host->Call(std::u16string(u"RadAzuPipeBrowser::") + name,
                          u"<Object ServerReference=\"" + ToU16(id) + u"\"/>");
    }

    /// The answer below Response: each element's name and its attributes but Name, a group's
    /// children in braces, siblings joined by "; ".
    static std::u16string Shape(const lmhost::CallResult& r)
    {
        ParsedXml answer(r.document);
        auto responses = answer.Select(u"/Response");
        return responses.empty() ? u"<no response>" : Children(responses[0].Get());
    }
    static std::u16string Children(IXMLDOMElement* parent)
    {
        std::u16string text;
        ComPtr<IXMLDOMNodeList> children;
        parent->get_childNodes(&children);
        LONG n = 0;
        if (children) children->get_length(&n);
        for (LONG i = 0; i < n; ++i) {
            ComPtr<IXMLDOMNode> node;
            children->get_item(i, &node);
            ComPtr<IXMLDOMElement> element = QueryTo<IXMLDOMElement>(node.Get());
            if (!element) continue;
            CComBSTR name;
            element->get_nodeName(&name);
            if (!text.empty()) text += u"; ";
            text += name.View();
            for (const std::u16string& attribute : ParsedXml::AttrNames(element.Get()))
                if (attribute != u"Name") text += u" " + attribute + u"=" + ParsedXml::AttrOf(element, attribute);
            ComPtr<IXMLDOMNode> first;
            element->get_firstChild(&first);
            if (first) text += u"{" + Children(element.Get()) + u"}";
        }
        return text;
    }

    /// A diagram with a current frame of its own; its frame's id in frame.
    ObjectId Diagram(ObjectId& frame)
    {
        ObjectId diagram = DiagramWithFrames({1});
        frame = HeldId(diagram, u"CurrentSchematic");
        return diagram;
    }
    /// Draws the object on the frame.
    ObjectId Draw(ObjectId frame, ObjectId object, const OLECHAR* cls = u"ObjectSymbol")
    {
        ObjectId drawn = Build().CreateIn(frame, u"DrawnElements", cls);
        Build().SetObject(drawn, u"Represents", object);
        return drawn;
    }
    /// A pipe below the main pipe (none: a pipe of its own).
    ObjectId Pipe(ObjectId mainPipe = 0)
    {
        ObjectId pipe = Build().Create(u"Pipe");
        if (mainPipe) Build().SetObject(pipe, u"MainPipe", mainPipe);
        return pipe;
    }
    /// A segment of the pipe with one connection; the connection's id.
    ObjectId Connection(ObjectId pipe)
    {
        ObjectId segment = Build().Create(u"BasicPipeSegment");
        Build().SetObject(segment, u"PipeReference", pipe);
        ObjectId connection = Build().Create(u"BasicPPIDConnection");
        Build().SetObject(connection, u"PipeSegments", segment);
        return connection;
    }
    /// A new item of the class in the pipe's list.
    ObjectId Item(ObjectId pipe, const OLECHAR* list, const OLECHAR* cls)
    {
        ObjectId item = Build().Create(cls);
        Build().Add(pipe, list, item);
        return item;
    }
    static std::u16string N(ObjectId id) { return ToU16(id); }
    static std::vector<std::u16string> Errors(const lmhost::CallResult& r)
    {
        return Texts(r, lmhost::HostMessage::Kind::Error);
    }
};

TEST_F(ListPipesTest, AHighlightedTreeGathersTheDocumentsOfDirectSubpipesAndMarksEveryDeeperItemABranch)
{
    ObjectId f1 = 0, f2 = 0;
    const ObjectId d1 = Diagram(f1), d2 = Diagram(f2);
    const ObjectId pipe = Pipe(), branch = Pipe(pipe), twig = Pipe(branch);
    // The pipe's connection is drawn on both diagrams; its terminator of class PipeTerminator
    // is drawn but adds no document.
    const ObjectId connection = Connection(pipe);
    const ObjectId c1 = Draw(f1, connection, u"Connector"), c2 = Draw(f2, connection, u"Connector");
    const ObjectId end = Item(pipe, u"Terminators", u"PipeTerminator");
    const ObjectId endSymbol = Draw(f2, end);
    // The branch's fitting is on d1; the twig's fitting on d2 is too deep to add a document.
    const ObjectId valve = Item(branch, u"Fittings", u"PipeItem");
    const ObjectId valveSymbol = Draw(f1, valve);
    const ObjectId twigValve = Item(twig, u"Fittings", u"PipeItem");
    const ObjectId twigSymbol = Draw(f2, twigValve);

    lmhost::CallResult r = Request(u"HighlightPipe", pipe);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Shape(r), u"HighlightPipe{Document OID=" + N(d1) + u"; Fitting ServerReference=" + N(twigSymbol) +
                            u" Document=" + N(d2) + u" Pipeline=Branch; Fitting ServerReference=" + N(valveSymbol) +
                            u" Document=" + N(d1) + u" Pipeline=Branch; Connection ServerReference=" + N(c1) +
                            u" Document=" + N(d1) + u" Pipeline=Main; Connection ServerReference=" + N(c2) +
                            u" Document=" + N(d2) + u" Pipeline=Main; Terminator ServerReference=" + N(endSymbol) +
                            u" Document=" + N(d2) + u" Pipeline=Main}");
    // A drawn connector of the pipe highlights the whole pipe.
    EXPECT_EQ(Shape(Request(u"HighlightPipe", c2)), Shape(r));

    r = Request(u"LoadPipe", pipe);
    EXPECT_EQ(Shape(r), u"PipeContents{Subpipe ServerReference=" + N(branch) + u"{Subpipe ServerReference=" + N(twig) +
                            u"{Fitting ServerReference=" + N(twigValve) + u"}; Fitting ServerReference=" + N(valve) +
                            u"}; Connection ServerReference=" + N(connection) + u"; Terminator ServerReference=" +
                            N(end) + u"}");
    EXPECT_TRUE(Errors(r).empty());
}

TEST_F(ListPipesTest, PipesThatAreEachOthersSubpipesAreWalkedOnce)
{
    const ObjectId a = Pipe(), b = Pipe(a);
    Build().SetObject(a, u"MainPipe", b);
    const ObjectId ca = Connection(a), cb = Connection(b);
    lmhost::CallResult r = Request(u"LoadPipe", a);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Shape(r), u"PipeContents{Subpipe ServerReference=" + N(b) + u"{Connection ServerReference=" + N(cb) +
                            u"}; Connection ServerReference=" + N(ca) + u"}");

    // A pipe that is its own sub-pipe.
    const ObjectId self = Pipe();
    Build().SetObject(self, u"MainPipe", self);
    EXPECT_EQ(Shape(Request(u"HighlightPipe", self)), u"HighlightPipe");
}

TEST_F(ListPipesTest, ASegmentAnswersTheTextOfItsClassHighlightAndFailsOnAnotherAnswer)
{
    CComVariant answer(u"<Highlight Mode=\"Add\"><AnnotationRef ServerReference=\"9\"/></Highlight>");
    host->Library().RegisterMethod(u"CoaxPipeSegment", u"PipeHighlight", [&](LMObject*, SAFEARRAY* args, VARIANT* result) {
        EXPECT_EQ(SafeArrayGetDim(args), 1u);
        return VariantCopy(result, &answer);
    });
    const ObjectId segment = Build().Create(u"CoaxPipeSegment");
    lmhost::CallResult r = Request(u"HighlightPipe", segment);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Shape(r), u"Highlight Mode=Add{AnnotationRef ServerReference=9}");
    // A segment of a class without the method answers nothing.
    EXPECT_EQ(Shape(Request(u"HighlightPipe", Build().Create(u"BasicPipeSegment"))), u"");

    answer = CComVariant(LONG(7));
    r = Request(u"HighlightPipe", segment);
    EXPECT_EQ(r.hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Shape(r), u"");
    EXPECT_EQ(Errors(r).size(), 1u) << "reported by the entry";
}

TEST_F(ListPipesTest, APipingSystemShowsOnlyItsPartsEachByItsFirstDrawing)
{
    ObjectId f1 = 0, f2 = 0;
    Diagram(f1);
    Diagram(f2);
    const ObjectId system = Build().Create(u"PfdPipingSystem");
    const ObjectId gone = Build().Create(u"PFDConnection"), twice = Build().Create(u"PFDConnection"),
                   undrawn = Build().Create(u"PFDConnection");
    for (ObjectId part : {gone, twice, undrawn})
        Build().Add(system, u"ConnectionParts", part);
    ComPtr<LMAttribute> parts;
    GetAttributeObject(Obj(system), u"ConnectionParts", parts);
    ASSERT_EQ(parts->UnsetValue(CComVariant(LONG(1))), S_OK); // a hole in the list
    const ObjectId first = Draw(f1, twice, u"Connector");
    Draw(f2, twice, u"Connector");
    Build().Add(system, u"Fittings", Build().Create(u"PipeItem")); // a piping system lists no fittings

    EXPECT_EQ(Shape(Request(u"LoadPipe", system)),
              u"PipeContents{Connection ServerReference=" + N(twice) + u"; Connection ServerReference=" + N(undrawn) + u"}");
    const std::u16string highlight = u"HighlightPipe{Connection ServerReference=" + N(first) + u"; Connection}";
    EXPECT_EQ(Shape(Request(u"HighlightPipe", system)), highlight);
    EXPECT_EQ(Shape(Request(u"HighlightPipeItem", system)), highlight);
}

TEST_F(ListPipesTest, APipeItemShowsEachDocumentOfEachFrameItIsDrawnOn)
{
    ObjectId frame = 0, other = 0;
    const ObjectId d1 = Diagram(frame), d3 = Diagram(other);
    const ObjectId d2 = DiagramWithFrames({});
    Build().SetObject(d2, u"CurrentSchematic", frame); // a frame two diagrams share
    const ObjectId pipe = Pipe();
    const ObjectId valve = Item(pipe, u"Fittings", u"PipeItem");
    const ObjectId onShared = Draw(frame, valve), onOther = Draw(other, valve);
    lmhost::CallResult r = Request(u"HighlightPipeItem", valve);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Shape(r), u"HighlightPipe{Connection ServerReference=" + N(onShared) + u" Document=" + N(d1) +
                            u"; Connection ServerReference=" + N(onShared) + u" Document=" + N(d2) +
                            u"; Connection ServerReference=" + N(onOther) + u" Document=" + N(d3) + u"}");
    EXPECT_EQ(ParsedXml(r.document).Attr(u"/Response/HighlightPipe/Connection", u"Name"), GetObjectName(Obj(valve)).View());

    // A segment shows its first connection; one without a connection shows nothing.
    const ObjectId connection = Connection(pipe);
    const ObjectId drawn = Draw(other, connection, u"Connector");
    EXPECT_EQ(Shape(Request(u"HighlightPipeItem", HeldId(connection, u"PipeSegments"))),
              u"HighlightPipe{Connection ServerReference=" + N(drawn) + u" Document=" + N(d3) + u"}");
    r = Request(u"HighlightPipeItem", Build().Create(u"BasicPipeSegment"));
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(Shape(r), u"HighlightPipe");

    // A deleted item is no object: the store's failure, reported.
    ASSERT_EQ(host->Run([&] { return Obj(valve)->Delete(); }).hr, S_OK);
    r = Request(u"HighlightPipeItem", valve);
    EXPECT_EQ(r.hr, LM_E_NOOBJECT);
    EXPECT_EQ(Shape(r), u"");
    EXPECT_EQ(Errors(r).size(), 1u);
}

} // namespace
