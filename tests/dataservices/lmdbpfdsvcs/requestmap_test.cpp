/*
 * Checks how request names reach Main's handlers. A table of expected entries, expanded from the
 * list in requests.h, is compared with the map Main publishes. Each name in it is then called
 * through a loaded host, and the trace is searched for the handler's entry line. Last, the lookup
 * is tried alone on names in other letters, with a blank, or null.
 */
#include "main.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

#include "requests.h"
#include "servicefixture.h"
#include "win/wintext.h"
#include "win/winutf.h"

namespace {

/// A request of the map: its name, its handler, and the trace name its handler opens its scope
/// with (the handler is named after it).
struct Request {
    const char16_t* name;
    HRESULT (*handler)(Main&, BSTR);
    const char16_t* traceName;
};

// Adjacent literals join and the u prefix applies to the whole, so a space S and a function F give
// u"S::F".
#define REQUEST(name, space, function) {u"" name, &space::function, u"" #space "::" #function},

/// The sixty requests in map order, from the one list of requests.h.
const Request kRequests[] = {LM_DATASERVICE_REQUESTS(REQUEST)};

#undef REQUEST

TEST(RequestMap, TheSixtyRequestsInOrderEndedByAnEntryWithoutHandler)
{
    const DataServiceMapEntry<Main>* map = Main::GetDataServiceMap();
    ASSERT_EQ(std::size(kRequests), 60u);
    std::set<std::u16string> folded;
    size_t count = 0;
    for (; map[count].handler; ++count) {
        std::u16string name(map[count].name);
        // The bound keeps a map longer than kRequests from reading past it; extra entries still
        // count and fail the check after the loop.
        if (count < std::size(kRequests)) {
            EXPECT_EQ(name, kRequests[count].name) << "entry " << count;
            EXPECT_EQ(map[count].handler, kRequests[count].handler) << "entry " << count;
        }
        // The lookup ignores case, so names that differ only in case would be duplicates.
        for (auto& c : name)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        EXPECT_TRUE(folded.insert(name).second) << "duplicate entry " << count;
        if (name == u"radazudiagram::modify") {
            EXPECT_EQ(map[count].abortHandler, &LMDBPFDSvcs::ModifyAbortDiagramGraphics);
        } else {
            EXPECT_EQ(map[count].abortHandler, nullptr) << "entry " << count;
        }
    }
    EXPECT_EQ(count, 60u);
    EXPECT_EQ(map[count].name[0], u'\0');
}

/// Main loaded into a host over the test library, every trace line kept.
class RequestRouting : public TracedTest {
protected:
    void SetUp() override
    {
        TracedTest::SetUp();
        host = std::make_unique<lmhost::Host>(MakeTestDatabase(), lmhost::HostOptions{});
        main = MakeComObject<Main>();
        ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(main.Get())), S_OK);
    }
    void TearDown() override
    {
        host.reset();
        main = nullptr;
        TracedTest::TearDown();
    }

    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<Main>> main;
};

TEST_F(RequestRouting, EachRequestIsServedUnderItsHandlersTraceName)
{
    for (const Request& request : kRequests) {
        // A line left by the previous request must not satisfy this one.
        trace.all.clear();
        // The result is not looked at, since only the handler's entry matters here.
        host->Call(request.name, u"<Document/>");
        EXPECT_TRUE(Traced(u" >>>> Enter " + std::u16string(request.traceName) + u"()"))
            << ToUtf8(request.name);
    }
}

TEST(RequestMap, LookupIgnoresCaseButNotBlanks)
{
    const DataServiceMapEntry<Main>* map = Main::GetDataServiceMap();
    EXPECT_EQ(FindDataServiceRequest<Main>(u"radazudiagram::opendiagram"), &map[24]);
    // A miss answers an entry without a handler rather than a null pointer; a null map answers
    // null.
    EXPECT_EQ(FindDataServiceRequest<Main>(u"RadAzuDiagram::OpenDiagram ")->handler, nullptr);
    EXPECT_EQ(FindDataServiceRequest<Main>(nullptr)->handler, nullptr);
    EXPECT_EQ(FindDataServiceRequest<Main>(static_cast<const DataServiceMapEntry<Main>*>(nullptr), u"x"), nullptr);
}

} // namespace
