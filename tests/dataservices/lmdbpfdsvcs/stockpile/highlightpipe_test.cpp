// "RadAzuPipeBrowser::HighlightPipe" of a segment: the text of its class's own highlight.
#include "stockpile/pipebrowserfixture.h"

namespace {

TEST_F(PipeBrowserTest, ASegmentAnswersTheTextOfItsClassHighlightAndFailsOnAnotherAnswer)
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

} // namespace
