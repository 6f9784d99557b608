// The request frame with a coclass of the test's own, whose handlers write records the way
// the record writers of the service do (Begin, then NewRecord into the held record).
#include "dataserviceimpl.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "events/hostmessages.h"
#include "servicefixture.h"

namespace {

struct ITestAutomation : ComInterface<IDispatch, MakeGuid("7C1B0E52-95A3-4E6F-8D21-4A0B9C3E7F11")> {};
const TypeLibraryFacts kTestLibrary{u"TestLibrary", MakeGuid("7C1B0E52-95A3-4E6F-8D21-4A0B9C3E7F12"), 1, 0, u""};
// These facts and the library they point to serve as template arguments of the class below, so
// they must stay objects of static storage.
const TypeFacts kTestInterfaceFacts{&kTestLibrary, ITestAutomation::iid, TKIND_DISPATCH, u"ITestAutomation", u"", {}};
const TypeFacts kTestClassFacts{&kTestLibrary, MakeGuid("7C1B0E52-95A3-4E6F-8D21-4A0B9C3E7F13"), TKIND_COCLASS,
                                u"TestService", u"", {}};

// One instance serves all requests of a test, so the response, writer and held record belong to
// whichever request is running. The tests expect these three to be null again once the outermost
// call has returned.
class TestService : public LMQDataServiceCoClass<TestService, ITestAutomation, kTestInterfaceFacts, kTestClassFacts> {
public:
    // Defined after the handlers, because its rows take their addresses.
    static const DataServiceMapEntry<TestService>* GetDataServiceMap();

    HRESULT RegisterWithHost(LMQRegistrar*) override { return S_OK; }
    HRESULT ProcessTrigger(LMQTrigger*, LMQContext*) override { return S_OK; }
    HRESULT GetObjectServices(LONG, VARIANT, IDispatch*, LMQContext*, IDispatch**) override { return E_NOTIMPL; }
    HRESULT OnEvent(LONG, LMObject*, VARIANT) override { return S_OK; }
    // No privileges: every request is served and every write kept.
    HRESULT ServeAuthorised(const std::function<HRESULT()>& handler) { return handler(); }
    void NoteWriteTarget(LMObject*) {}
    void JudgeWrites() {}
    void ForgetWrites() {}

    /// The held record, opened the first time a handler of the request writes one.
    ResponseRecord* Record()
    {
        // A held record means Begin has already run, so later calls within the request add to the
        // same record. The writer must be set, which limits this method to the time a request is
        // being served.
        if (!m_pHeldRecord) {
            m_pWriter->Begin();
            m_pWriter->NewRecord(&m_pHeldRecord);
        }
        return m_pHeldRecord;
    }

    ComPtr<LMQResponse> m_pResponse;
    ComPtr<ResponseWriter> m_pWriter;
    ComPtr<ResponseRecord> m_pHeldRecord;
    ComPtr<LMQContext> m_pContext;
    // Built from m_pContext, which must therefore stay declared above it: members are initialised
    // in order of declaration.
    HostMessages m_messages{m_pContext};
    ComPtr<LMQObjectStore> m_pObjectStore;
    ComPtr<LMQClassLibrary> m_pClassLibrary;
    // Not owned; the fixture sets it after loading the service.
    lmhost::Host* host = nullptr; ///< serves the requests a handler makes inside its own
    // Keeps the inner result for the test, since the outer request succeeds even though the inner
    // one fails.
    HRESULT nestedHr = S_OK;
};

// Writes a field before it fails, so that a half-filled record exists at the moment of failure.
// Any later answer containing "Secret" shows that this record was not dropped.
HRESULT FailAfterRecord(TestService& service, BSTR)
{
    service.Record()->SetField(CComBSTR(u"Secret"), CComVariant(LONG(7)));
    LMTraceScope scope(u"Test::FailAfterRecord");
    try {
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"The record could not be finished");
    }
    LM_CATCH_FRAME(scope)
}

/// Fails through a located throw without an error object of its own, so the description is
/// built from whatever the thread holds.
HRESULT FailPlainly(TestService&, BSTR)
{
    LMTraceScope scope(u"Test::FailPlainly");
    try {
        scope.Throw(LM_LOCATION, E_FAIL, u"Plain failure");
    }
    LM_CATCH_FRAME(scope)
}

HRESULT WriteRecord(TestService& service, BSTR)
{
    // Borrowed from the service's own pointer, so it is valid only while the record is held.
    ResponseRecord* record = service.Record();
    record->SetField(CComBSTR(u"Name"), CComVariant(u"second"));
    return service.m_pWriter->OpenGroup(CComBSTR(u"Item"), record); // left open: the frame's End closes it
}

/// Begins its answer, serves a failing request inside itself, then finishes its answer.
HRESULT NestThenWrite(TestService& service, BSTR)
{
    service.Record()->SetField(CComBSTR(u"Name"), CComVariant(u"outer"));
    // The host calls back into this same service object, whose members still hold the outer
    // request's writer and record. The frame has to set them aside for the inner request and
    // restore them afterwards.
    service.nestedHr = service.host->Call(u"Test::FailAfterRecord", u"<x/>").hr;
    // Must come before the next Record call: with a null writer that call would dereference null,
    // and with just the record gone it would open a second one and hide the loss.
    if (!service.m_pHeldRecord || !service.m_pWriter) return E_UNEXPECTED;
    service.Record()->SetField(CComBSTR(u"After"), CComVariant(u"nested"));
    return service.m_pWriter->OpenGroup(CComBSTR(u"Item"), service.Record());
}

const DataServiceMapEntry<TestService>* TestService::GetDataServiceMap()
{
    // The row with the empty name closes the table, so new handlers go above it. The table is
    // static because the caller receives a pointer into it.
    static const DataServiceMapEntry<TestService> kMap[] = {
        {u"Test::FailAfterRecord", &FailAfterRecord, nullptr},
        {u"Test::WriteRecord", &WriteRecord, nullptr},
        {u"Test::FailPlainly", &FailPlainly, nullptr},
        {u"Test::NestThenWrite", &NestThenWrite, nullptr},
        {u"", nullptr, nullptr},
    };
    return kMap;
}

class RequestFrameTest : public TracedTest {
protected:
    void SetUp() override
    {
        TracedTest::SetUp();
        host = std::make_unique<lmhost::Host>(MakeTestDatabase(), lmhost::HostOptions{});
        service = MakeComObject<TestService>();
        ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(service.Get())), S_OK);
        service->host = host.get();
    }
    void TearDown() override
    {
        // The service outlives the host here, and its raw host pointer is stale from this point
        // on, so no handler may run after it.
        host.reset();
        TracedTest::TearDown();
    }

    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<TestService>> service;
};

TEST_F(RequestFrameTest, AFailedRequestLeavesNothingOfItsRecordToTheNextOne)
{
    lmhost::CallResult failed = host->Call(u"Test::FailAfterRecord", u"<x/>", u"alice");
    EXPECT_EQ(failed.hr, E_INVALIDARG);
    EXPECT_EQ(FirstDesc(failed.errorDescription), u"The record could not be finished");
    EXPECT_FALSE(service->m_pHeldRecord || service->m_pWriter || service->m_pResponse);

    // Runs on the same service object as the failed request but for another client, so anything
    // left in the members would end up in this answer.
    lmhost::CallResult next = host->Call(u"Test::WriteRecord", u"<x/>", u"bob");
    EXPECT_EQ(next.hr, S_OK);
    EXPECT_NE(next.document.find(u"Name=\"second\""), std::u16string::npos) << std::string(next.document.begin(), next.document.end());
    EXPECT_EQ(next.document.find(u"Secret"), std::u16string::npos);
    EXPECT_FALSE(service->m_pHeldRecord || service->m_pWriter || service->m_pResponse);
}

TEST_F(RequestFrameTest, ARequestServedInsideAnotherStartsAfreshAndGivesTheOuterOneItsAnswerBack)
{
    lmhost::CallResult r = host->Call(u"Test::NestThenWrite", u"<x/>", u"alice");
    EXPECT_EQ(service->nestedHr, E_INVALIDARG);
    ASSERT_EQ(r.hr, S_OK);
    const std::string document(r.document.begin(), r.document.end());
    // Both fields side by side prove that the outer handler continued its original record after
    // the nested call.
    EXPECT_NE(document.find(R"(Name="outer" After="nested")"), std::string::npos) << document;
    EXPECT_EQ(document.find("Secret"), std::string::npos) << "the nested request wrote into the outer record";
    EXPECT_FALSE(service->m_pHeldRecord || service->m_pWriter || service->m_pResponse);
}

TEST_F(RequestFrameTest, AnErrorObjectLeftOnTheThreadStaysOutOfTheNextDescription)
{
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(u"stale failure of an earlier call"));
    ComPtr<IErrorInfo> stale;
    ASSERT_EQ(create.As(&stale), S_OK);
    // Plants the object on the calling thread, as an earlier failed call would leave it;
    // FailPlainly brings no error object that would replace it.
    SetErrorInfo(0, stale);

    lmhost::CallResult r = host->Call(u"Test::FailPlainly", u"<x/>");
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(FirstDesc(r.errorDescription), u"Plain failure");
    // Searches the whole description, because the stale text could also stand behind the first
    // Desc.
    EXPECT_EQ(r.errorDescription.find(u"stale"), std::u16string::npos);
}

TEST_F(RequestFrameTest, EachRequestTakesTheWriterOfItsOwnResponse)
{
    for (const char16_t* client : {u"alice", u"bob"}) {
        lmhost::CallResult r = host->Call(u"Test::WriteRecord", u"<x/>", client);
        EXPECT_EQ(r.hr, S_OK);
        // The first and last occurrence coincide when the text stands there once; a record carried
        // over from the earlier client would pull them apart.
        EXPECT_EQ(r.document.find(u"Name=\"second\""), r.document.rfind(u"Name=\"second\"")) << "one record per answer";
    }
}

TEST_F(RequestFrameTest, MissingResponseObjectIsRefused)
{
    // Called on the service directly, because the null response is the case under test; the
    // description is therefore taken from the thread and not from a call result.
    EXPECT_EQ(service->ProcessRequest(CComBSTR(u"Test::WriteRecord"), CComBSTR(u"<x/>"), nullptr), E_POINTER);
    EXPECT_EQ(FirstDesc(TakeThreadDescription()), u"Invalid pointer passed to method ILMQDataService::ProcessRequest");
}

TEST_F(RequestFrameTest, NamesMatchWithoutRegardToCaseOnly)
{
    // A trailing space or a mere prefix does not match, and the empty name must not match the
    // empty row that closes the map.
    const struct {
        const char16_t* name;
        HRESULT hr;
    } cases[] = {{u"test::writerecord", S_OK}, {u"Test::WriteRecord ", E_FAIL}, {u"", E_FAIL}, {u"Test", E_FAIL}};
    for (const auto& c : cases) {
        lmhost::CallResult r = host->Call(c.name, u"<x/>");
        // The two views are separate temporaries over the same characters, so their begin and end
        // still form one valid range.
        EXPECT_EQ(r.hr, c.hr) << std::string(std::u16string_view(c.name).begin(), std::u16string_view(c.name).end());
        if (FAILED(c.hr)) {
            EXPECT_EQ(FirstDesc(r.errorDescription), u"Data service request handler not found: " + std::u16string(c.name));
        }
    }
}

} // namespace
