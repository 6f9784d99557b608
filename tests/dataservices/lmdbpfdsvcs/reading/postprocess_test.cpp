// Post-processing: the deferred calls left in the property bags of pipes and of the diagram.
#include <set>
#include <string>
#include <vector>

#include "reading/postprocess.h"
#include "reading/readingfixture.h"
#include "win/winutf.h"

namespace {

class PostprocessTest : public ReadingTest {
protected:
    void Put(objectdb::ObjectId id, const OLECHAR* key, const OLECHAR* value)
    {
        ComPtr<LMPropertyBag> bag;
        Obj(id)->GetPropertyBag(&bag);
        bag->Write(CComVariant(key), CComVariant(value));
    }
    /// Registers a method of the class that records the text arguments of each call.
    void Record(const OLECHAR* cls, const OLECHAR* method)
    {
        host->Library().RegisterMethod(cls, method, [this](LMObject*, SAFEARRAY* args, VARIANT*) {
            std::vector<std::u16string> words;
            LONG lower = 0, upper = -1;
            if (args) SafeArrayGetLBound(args, 1, &lower), SafeArrayGetUBound(args, 1, &upper);
            for (LONG i = lower; i <= upper; ++i) {
                CComVariant word;
                SafeArrayGetElement(args, &i, &word);
                words.emplace_back(word.bstrVal ? word.bstrVal : u"");
            }
            calls.push_back({lower, words});
            return S_OK;
        });
    }
    struct Call {
        LONG lowerBound;
        std::vector<std::u16string> words;
    };
    std::vector<Call> calls;
};

TEST_F(PostprocessTest, APipeMethodRunsOnceAndEveryPipeItemBagIsClearedAfterCopyPipe)
{
    Record(u"Pipe", u"CopyPipe");
    objectdb::ObjectId pipe = Build().Create(u"Pipe");
    objectdb::ObjectId item = Build().Create(u"PipeItem");
    Put(pipe, u"Postprocess", u"CopyPipe");
    Put(item, u"Note", u"x");
    EXPECT_EQ(LMDBPFDSvcs::PostprocessPipes(*main.Get()), S_OK);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(BagEntry(pipe, u"Postprocess"), u"<none>");
    EXPECT_EQ(BagEntry(item, u"Note"), u"<none>");
}

TEST_F(PostprocessTest, AMethodThePipeLacksIsNotRunButItsBagIsCleared)
{
    objectdb::ObjectId pipe = Build().Create(u"Pipe");
    objectdb::ObjectId item = Build().Create(u"PipeItem");
    Put(pipe, u"Postprocess", u"Straighten");
    Put(item, u"Note", u"x");
    EXPECT_EQ(LMDBPFDSvcs::PostprocessPipes(*main.Get()), S_OK);
    EXPECT_EQ(BagEntry(pipe, u"Postprocess"), u"<none>");
    EXPECT_EQ(BagEntry(item, u"Note"), u"x") << "pipe items are cleared only after a CopyPipe";
}

// Only what held something is written: a save after a message rewrites no pipe it did not touch.
// A bag the deferred work fills on another pipe is emptied too.
TEST_F(PostprocessTest, OnlyThePipesWhoseBagsHeldSomethingAreWrittenAndEveryBagEndsEmpty)
{
    objectdb::ObjectId untouched = Build().Create(u"Pipe");
    objectdb::ObjectId deferred = Build().Create(u"Pipe");
    objectdb::ObjectId filled = Build().Create(u"Pipe");
    host->Library().RegisterMethod(u"Pipe", u"CopyPipe", [&](LMObject*, SAFEARRAY*, VARIANT*) {
        Put(filled, u"Note", u"left by the method");
        return S_OK;
    });
    Put(deferred, u"Postprocess", u"CopyPipe");
    host->Store().MarkSaved();
    EXPECT_EQ(LMDBPFDSvcs::PostprocessPipes(*main.Get()), S_OK);
    EXPECT_EQ(BagEntry(deferred, u"Postprocess"), u"<none>");
    EXPECT_EQ(BagEntry(filled, u"Note"), u"<none>");
    EXPECT_EQ(host->Store().ChangedObjects(), (std::set<objectdb::ObjectId>{deferred, filled})) << "not " << untouched;
}

// Clearing the bags is not a step whose result counts: the answer is that of the last pipe's
// read, here S_FALSE for a bag without "Postprocess".
TEST_F(PostprocessTest, TheAnswerIsThatOfTheLastPipeReadNotOfTheClearing)
{
    objectdb::ObjectId pipe = Build().Create(u"Pipe");
    Put(pipe, u"Note", u"x");
    EXPECT_EQ(LMDBPFDSvcs::PostprocessPipes(*main.Get()), S_FALSE);
    EXPECT_EQ(BagEntry(pipe, u"Note"), u"<none>");
}

// The deferred call goes; the rest of the bag (the client's page lists, the objects an import
// reused) stays for the client's later requests.
TEST_F(PostprocessTest, TheDiagramsDeferredCallRunsWithItsWordsAndGoesAlone)
{
    Record(u"Diagram", u"Renumber");
    struct Case {
        std::u16string value;
        size_t calls;
        std::vector<std::u16string> words;
    } cases[] = {
        {ToU16(diagram) + u" Renumber", 1, {}},
        {ToU16(diagram) + u"  Renumber From 10 ", 1, {u"From", u"10"}},
        {ToU16(diagram), 0, {}},
        {ToU16(diagram) + u" NoSuchMethod", 0, {}},
    };
    main->m_pCurrentDiagram = Obj(diagram);
    Put(diagram, u"ConnectorIDs", u"3;4");
    Put(diagram, u"UseObjects", u"reused 7");
    for (const Case& c : cases) {
        calls.clear();
        Put(diagram, u"PostProcess", c.value.c_str());
        EXPECT_EQ(LMDBPFDSvcs::PostprocessDocument(*main.Get()), S_OK) << ToUtf8(c.value);
        ASSERT_EQ(calls.size(), c.calls) << ToUtf8(c.value);
        if (c.calls) {
            EXPECT_EQ(calls[0].words, c.words);
            EXPECT_EQ(calls[0].lowerBound, 1);
        }
        EXPECT_EQ(BagEntry(diagram, u"PostProcess"), u"<none>");
        EXPECT_EQ(BagEntry(diagram, u"ConnectorIDs"), u"3;4");
        EXPECT_EQ(BagEntry(diagram, u"UseObjects"), u"reused 7");
    }
    EXPECT_EQ(LMDBPFDSvcs::PostprocessDocument(*main.Get()), S_FALSE) << "no entry: the read's own answer";
    EXPECT_TRUE(Traced(u"InvokeWithWords")) << "the call of the deferred method traces under its own name";
    main->m_pCurrentDiagram.Reset();
}

TEST(SplitStringAtSpaces, BlanksSeparateWordsAndMakeNoEmptyOnes)
{
    BufferArray words;
    SplitStringAtSpaces(u" one  two three ", words);
    ASSERT_EQ(words.Count(), 3);
    EXPECT_EQ(std::u16string(words[0]), u"one");
    EXPECT_EQ(std::u16string(words[2]), u"three");
    SplitStringAtSpaces(nullptr, words);
    EXPECT_EQ(words.Count(), 3);
}

} // namespace
