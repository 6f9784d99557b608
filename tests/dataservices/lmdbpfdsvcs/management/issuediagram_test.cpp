// "DwgManagement::IssueDiagram": the checked frame becomes the issued one with the revision
// texts, the mark-up goes, the last issue's frame is replaced, and a refused issue changes nothing.
#include <string>
#include <vector>

#include "management/managementfixture.h"

namespace {

class IssueDiagramTest : public ManagementTest {
protected:
    lmhost::CallResult Issue(objectdb::ObjectId id, const std::u16string& more)
    {
        return Request(u"DwgManagement::IssueDiagram", id, more);
    }
    /// Submits and checks the diagram; answers the checked frame.
    objectdb::ObjectId Review(objectdb::ObjectId id)
    {
        EXPECT_EQ(Submit(id, u" Force=\"1\"").hr, S_OK);
        EXPECT_EQ(Request(u"DwgManagement::CheckDiagram", id, u" Force=\"1\"").hr, S_OK);
        return HeldId(id, u"CheckedSchematic");
    }
    std::vector<std::u16string> RevisionTexts(objectdb::ObjectId id)
    {
        std::vector<std::u16string> texts;
        for (const OLECHAR* name : {u"LastRevisionLevel", u"LastMajorRevisionLevel", u"LastMinorRevisionLevel",
                                    u"LastIssueReason"})
            texts.push_back(Value(id, name));
        return texts;
    }
};

TEST_F(IssueDiagramTest, TheCheckedFrameIsIssuedWithItsTextsInPlaceOfTheLastIssueAndTheMarkUpGoes)
{
    const Drawn d = DrawReviewedDiagram();
    std::vector<std::u16string> operations;
    WatchOperations(operations);
    int postIssued = 0;
    host->Library().RegisterMethod(u"Diagram", u"PostIssueDocument", [&](LMObject*, SAFEARRAY*, VARIANT*) {
        ++postIssued;
        return S_OK;
    });

    const objectdb::ObjectId first = Review(d.diagram);
    lmhost::CallResult r = Issue(d.diagram, u" RevisionLevel=\"B\" MinorRevisionLevel=\"2\" Reason=\"For review\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Answer(r), u"4/0/");
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Activity), std::vector<std::u16string>{u"Issued diagram P-1"});
    EXPECT_EQ(operations, (std::vector<std::u16string>{u"7", u"8", u"9:B,2,For review"}));
    EXPECT_EQ(postIssued, 1);
    EXPECT_EQ(HeldId(d.diagram, u"IssuedSchematic"), first);
    EXPECT_EQ(HeldId(d.diagram, u"CheckedSchematic"), 0) << "one frame, one state";
    EXPECT_EQ(Value(d.diagram, u"Status"), u"4");
    EXPECT_EQ(RevisionTexts(d.diagram), (std::vector<std::u16string>{u"B2", u"B", u"2", u"For review"}));
    // The mark-up was shared with the current frame: it has left the diagram.
    EXPECT_FALSE(Exists(d.markUp));
    EXPECT_EQ(Values(d.frame, u"MarkUp"), std::vector<LONG>{LONG(d.plainLine)});
    EXPECT_EQ(Values(first, u"MarkUp"), std::vector<LONG>{LONG(d.plainLine)});

    // The next issue deletes the first issued frame with its copies; absent texts are empty.
    const std::vector<LONG> firstCopies = Values(first, u"DrawnElements");
    const objectdb::ObjectId second = Review(d.diagram);
    r = Issue(d.diagram, u" RevisionLevel=\"C\"");
    EXPECT_EQ(Answer(r), u"4/0/");
    EXPECT_EQ(HeldId(d.diagram, u"IssuedSchematic"), second);
    EXPECT_FALSE(Exists(first));
    for (LONG copy : firstCopies)
        EXPECT_FALSE(Exists(copy)) << copy;
    EXPECT_EQ(RevisionTexts(d.diagram), (std::vector<std::u16string>{u"C", u"C", u"", u""}));
    EXPECT_EQ(postIssued, 2);
}

TEST_F(IssueDiagramTest, AnIssueThatIsVetoedOrHasNothingCheckedChangesNothing)
{
    const Drawn d = DrawReviewedDiagram();
    std::vector<std::u16string> operations;
    WatchOperations(operations, E_ACCESSDENIED);
    const objectdb::ObjectId checked = Review(d.diagram);
    // Outside a request, so that no transaction takes back what the issue wrote before the veto.
    lmhost::CallResult r = Run([&] { main->DiagramIssue(Obj(d.diagram), u"B", u"2", u"Why"); });
    EXPECT_EQ(r.hr, E_ACCESSDENIED);
    EXPECT_EQ(RevisionTexts(d.diagram), (std::vector<std::u16string>(4, u"<unset>")));
    EXPECT_TRUE(Exists(d.markUp));
    EXPECT_EQ(HeldId(d.diagram, u"CheckedSchematic"), checked);

    // Nothing checked: the host is told, and the issue fails.
    const objectdb::ObjectId submitted = DiagramWithFrames({1, 2});
    r = Issue(submitted, u" RevisionLevel=\"B\" Force=\"1\"");
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(FirstDesc(r.errorDescription), u"Checked schematic could not be found");
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Show),
              std::vector<std::u16string>{u"There is currently no checked state of this diagram to issue"});
    EXPECT_EQ(Value(submitted, u"LastRevisionLevel"), u"<unset>");
}

TEST_F(IssueDiagramTest, ACheckOrAnIssueTurnsFieldPropagationOnAndASubmitDoesNot)
{
    const Drawn d = DrawReviewedDiagram();
    EXPECT_EQ(Submit(d.diagram, u" Force=\"1\"").hr, S_OK);
    EXPECT_EQ(main->m_fieldPropagation, 0) << "a submit copies the fields as they are";

    EXPECT_EQ(Request(u"DwgManagement::CheckDiagram", d.diagram, u" Force=\"1\"").hr, S_OK);
    EXPECT_EQ(main->m_fieldPropagation, 1);
    main->m_fieldPropagation = 0;
    EXPECT_EQ(Issue(d.diagram, u" RevisionLevel=\"B\"").hr, S_OK);
    EXPECT_EQ(main->m_fieldPropagation, 1);
}

} // namespace
