// The pipe browser's writers over small plants: a pipe's tree loaded and highlighted (sub-pipes at
// any depth, a cycle of sub-pipes, pipe terminators, a connection drawn twice) and a piping
// system's parts.
#include <string>

#include "stockpile/pipebrowserfixture.h"

namespace {

TEST_F(PipeBrowserTest, AHighlightedTreeGathersTheDocumentsOfDirectSubpipesAndMarksEveryDeeperItemABranch)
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

TEST_F(PipeBrowserTest, PipesThatAreEachOthersSubpipesAreWalkedOnce)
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

TEST_F(PipeBrowserTest, APipingSystemShowsOnlyItsPartsEachByItsFirstDrawing)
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

} // namespace
