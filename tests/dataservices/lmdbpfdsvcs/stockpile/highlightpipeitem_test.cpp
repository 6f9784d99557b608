// "RadAzuPipeBrowser::HighlightPipeItem": one pipe item on a frame that two diagrams share, a
// segment by its first connection, an item no longer there.
#include "stockpile/pipebrowserfixture.h"

namespace {

TEST_F(PipeBrowserTest, APipeItemShowsEachDocumentOfEachFrameItIsDrawnOn)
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
