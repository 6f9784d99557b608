// The answer to an aborted modify message over the sample plant: the store stays exactly as it
// was, also where the annotation writer makes what a page makes on first use, and a message that
// asks for nothing or names nothing it can answer gives no answer.
#include <string>
#include "labels/sampleplantfixture.h"
#include "msxml/msxml.h"
#include "win/winutf.h"

namespace {

// Sends modify messages for the sample plant through the host's abort call and lets a test compare
// the store before and after it.
class AbortRequestTest : public SamplePlantLabelsTest {
protected:
    lmhost::CallResult Abort(const std::u16string& message)
    {
        return host->CallAbort(u"RadAzuDiagram::Modify", message, u"Refused");
    }
    // A dump of the whole store, so that created or removed objects show up as well as changed
    // values.
    std::string Contents() { return host->Database().GetStore().Dump(); }
};

TEST_F(AbortRequestTest, TheAnswerLeavesTheStoreAsItFoundItThoughNoPageWasWrittenBefore)
{
    // Connector 22 carries S-1's label, whose state the answer writes before any page has.
    const std::string before = Contents();
    // The deletion of 22 is answered by constructing it again. Label 74 is named as modified too,
    // but already travels inside 22, so the answer needs no Modify section.
    lmhost::CallResult r = Abort(u"<Modifications DocumentId='2'><Delete><AnnotationElement ServerReference='22'/></Delete>"
                                 u"<Modify><AnnotationElement ServerReference='74'/></Modify></Modifications>");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_NE(r.document.find(u"<Construct><AnnotationElement"), std::u16string::npos) << ToUtf8(r.document);
    EXPECT_NE(r.document.find(u"ServerReference=\"74\""), std::u16string::npos) << "the label goes out inside its connector";
    EXPECT_EQ(r.document.find(u"<Modify>"), std::u16string::npos) << "and not again on its own";
    // Compared inside EXPECT_TRUE, which keeps two complete dumps out of the failure output.
    EXPECT_TRUE(Contents() == before) << "the plant changed";
}

TEST_F(AbortRequestTest, AFrameNamedTwiceIsWrittenTwiceAndANodeThatIsNoAnnotationElementGivesNothing)
{
    // Of the four Modify nodes only the first and last count, both naming 13. The second begins
    // with a comment and the third holds another kind of element, so neither adds to the answer.
    lmhost::CallResult r = Abort(u"<Modifications DocumentId='2'><Modify><AnnotationElement ServerReference='13'/></Modify>"
                                 u"<Modify><!-- moved --><AnnotationElement ServerReference='22'/></Modify>"
                                 u"<Modify><PresentedObjectReference ServerReference='4'/></Modify>"
                                 u"<Modify><AnnotationElement ServerReference='13'/></Modify></Modifications>");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    size_t count = 0;
    // The closing bracket in the search text keeps Modifications and the end tags from being
    // counted.
    for (size_t at = r.document.find(u"<Modify>"); at != std::u16string::npos; at = r.document.find(u"<Modify>", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << ToUtf8(r.document);
    EXPECT_EQ(r.document.find(u"ServerReference=\"22\""), std::u16string::npos) << "a comment first names nothing";
}

TEST_F(AbortRequestTest, AMessageThatAsksForNothingOrNamesNoItemGivesNoAnswer)
{
    struct Row {
        const char16_t* message;
        HRESULT hr;
        const char16_t* description; // empty: success
    };
    // The numeric ids fail at different stages: 99999999999 exceeds a 32-bit LONG and is refused
    // as a number, 9999 is a valid number without a diagram, and 13 exists but is of another kind.
    // The negative id is no error and merely gives no answer.
    const Row rows[] = {
        {u"<Modifications DocumentId='2'><Delete>", XML_E_MALFORMED, u"Parsing XML (Ln 1, Col "},
        {u"<Modifications DocumentId='-4'><Delete><AnnotationElement ServerReference='22'/></Delete></Modifications>", S_OK, u""},
        {u"<Modifications DocumentId='2'><Modify><AnnotationElement/></Modify></Modifications>", E_FAIL,
         u"No client or server id specified by the element"},
        {u"<Modifications DocumentId='99999999999'/>", E_INVALIDARG,
         u"The value '99999999999' of DocumentId is not a whole number"},
        {u"<Modifications DocumentId='9999'/>", static_cast<HRESULT>(0x8004B001),
         u"Cannot complete action as diagram is not defined"},
        {u"<Modifications DocumentId='13'/>", E_INVALIDARG, u"The object with id 13 is not a diagram"},
    };
    // Taken once before all rows and compared after the last, so a change made by any row is
    // caught, though not which row made it.
    const std::string before = Contents();
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.message));
        lmhost::CallResult r = Abort(row.message);
        EXPECT_EQ(r.hr, row.hr) << ToUtf8(r.errorDescription);
        // Checked for the successful row as well: success here means an answer without a modify
        // document.
        EXPECT_EQ(r.document.find(u"ModifyDoc"), std::u16string::npos) << ToUtf8(r.document);
        if (*row.description) {
            EXPECT_NE(r.errorDescription.find(row.description), std::u16string::npos) << ToUtf8(r.errorDescription);
        }
    }
    EXPECT_TRUE(Contents() == before) << "the plant changed";
}

} // namespace
