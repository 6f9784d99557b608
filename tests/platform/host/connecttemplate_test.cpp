// "ConnectTemplate" of expansion templates: the modify message it hands to the service as a
// request nested in the caller's, and what a failing one leaves.
#include "hostimpl/connecttemplate.h"

#include <gtest/gtest.h>

#include <functional>
#include "hostimpl/host.h"
#include "objectdb/builder.h"
#include "win/winutf.h"

using namespace lmhost;

namespace {

/// A data service that runs the request handler the test sets, by request name.
class RequestService : public ComObjectRoot<DispatchLess<ILMQDataService>> {
public:
    // Calling an empty std::function throws, so a handler has to be in place before a request
    // arrives; Connect assigns one before it calls the host.
    std::function<HRESULT(const std::u16string& name, const std::u16string& text)> onRequest;

    HRESULT RegisterWithHost(LMQRegistrar*) override { return S_OK; }
    // Both strings are copied, so the handler may keep them after the call. The response stays
    // untouched, and the handler's HRESULT is the request's outcome.
    HRESULT ProcessRequest(BSTR name, BSTR text, LMQResponse*) override
    {
        return onRequest(std::u16string(TextOf(name)), std::u16string(TextOf(text)));
    }
    HRESULT ProcessTrigger(LMQTrigger*, LMQContext*) override { return S_OK; }
    HRESULT GetObjectServices(LONG, VARIANT, IDispatch*, LMQContext*, IDispatch**) override { return E_NOTIMPL; }
    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2() override { return E_NOTIMPL; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT OnEvent(LONG, LMObject*, VARIANT) override { return S_OK; }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Initialise(LMQContext*) override { return S_OK; }
    HRESULT Terminate() override { return S_OK; }
    // Drops the last argument, so both entry points end in the same handler.
    HRESULT ProcessRequestEx(BSTR name, BSTR text, LMQResponse* response, BSTR) override
    {
        return ProcessRequest(name, text, response);
    }
};

// Widens char by char without decoding, so it suits ASCII only, such as the ids, symbol names and
// numbers used here.
std::u16string Str(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

/// A diagram whose current frame draws a pump at (160, 60), and a template of five items: a
/// motor, an item the frame shows already, one without a default symbol, one with a symbol in
/// another case only, and a seal pot whose symbol name needs escaping.
class ConnectTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<Host>(objectdb::Database::CreateDefault(), HostOptions{});
        objectdb::Builder build(host->Store());
        d = build.SmallDiagram();
        // Makes case 1 the one whose default symbols count, so "Other.sym", stored under case 2,
        // is never drawn.
        build.Set(d.diagram, u"DefaultCase", CComVariant(LONG{1}));
        // Positions are stored in metres: 0.16 and 0.06 are the 160 and 60 millimetres named
        // above.
        build.Set(d.symbol1, u"X", CComVariant(0.16)).Set(d.symbol1, u"Y", CComVariant(0.06));
        expansion = build.Create(u"ExpansionTemplate");
        const struct {
            const char16_t* symbol;
            LONG caseId;
        } items[] = {{u"Motor.sym", 1}, {u"Shown.sym", 1}, {nullptr, 1}, {u"Other.sym", 2}, {u"Seal \"Pot\" & <B>.sym", 1}};
        // itemIds keeps the order of the table, and the tests rely on it: 0 is the motor, 1 the
        // item already shown, 4 the seal pot.
        for (const auto& item : items) {
            objectdb::ObjectId id = build.Create(u"ExpansionTemplateItem");
            if (item.symbol) build.SetText(id, u"DefaultSymbol", item.symbol, item.caseId);
            build.Add(expansion, u"Items", id);
            itemIds.push_back(id);
        }
        // A symbol on the diagram's schematic that represents item 1 is what makes that item count
        // as shown.
        objectdb::ObjectId shown = build.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
        build.SetObject(shown, u"Represents", itemIds[1]);
        service = MakeComObject<RequestService>();
        InstallConnectTemplate(*host);
        // The fixture keeps its own reference next to the host's, so each Connect can swap the
        // handler of the loaded service.
        ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(service.Get())), S_OK);
    }
    /// Invokes ConnectTemplate on the template with the target, inside a request of alice's.
    HRESULT Connect(objectdb::ObjectId target, const std::function<HRESULT()>& modify)
    {
        // Remains the answer if the outer request never gets as far as invoking the method.
        HRESULT connected = E_UNEXPECTED;
        // One handler serves both levels. "Expand" arrives first and invokes ConnectTemplate; the
        // method then sends "RadAzuDiagram::Modify", which re-enters this handler and runs the
        // test's modify. The captures are references to locals, so the handler is usable only
        // until this Connect returns.
        service->onRequest = [&](const std::u16string& name, const std::u16string& text) -> HRESULT {
            if (name == u"RadAzuDiagram::Modify") {
                messages.push_back(text);
                // Read while the nested request runs, so it shows on whose behalf the modify is
                // served.
                clients.emplace_back(host->Store().CurrentClient());
                return modify();
            }
            // The method takes its arguments as a one-based vector of VARIANTs, here with the
            // target's handle as the only element.
            SAFEARRAY* args = SafeArrayCreateVector(VT_VARIANT, 1, 1);
            LONG index = 1;
            CComVariant argument(static_cast<IDispatch*>(host->Store().Handle(target).Get()));
            SafeArrayPutElement(args, &index, &argument);
            CComVariant result;
            connected = host->Store().Handle(expansion)->InvokeMethod(CComBSTR(u"ConnectTemplate"), args, &result);
            SafeArrayDestroy(args);
            // Taken at once, inside the request, before later calls can replace the thread's error
            // object.
            if (FAILED(connected)) description = TakeDescription();
            // The outer request succeeds even when the method failed, so anything found rolled
            // back afterwards was undone by the nested request alone.
            return S_OK;
        };
        EXPECT_EQ(host->Call(u"Expand", u"", u"alice").hr, S_OK);
        return connected;
    }
    static std::u16string TakeDescription()
    {
        // GetErrorInfo hands over the thread's error object and clears it, so a second call would
        // find nothing. Without an error the answer is empty text.
        ComPtr<IErrorInfo> info;
        CComBSTR text;
        if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&text);
        return std::u16string(text.View());
    }
    // Builds the exact text expected for one drawn item, attribute order included. The symbol must
    // be passed already escaped, and ShiftY is fixed at the target's own 0.06.
    std::u16string Construct(objectdb::ObjectId item, const char* symbol, const char* x) const
    {
        return u"<Construct><AnnotationElement><SubClass><EquipmentAnnotation/></SubClass>"
               u"<PresentedObjectReference ServerReference=\"" + Str(std::to_string(item).c_str()) +
               u"\"/><Primitive><SymbolInstance SymbolReference=\"" + Str(symbol) + u"\"><Transform ShiftX=\"" +
               Str(x) + u"\" ShiftY=\"0.06\" ScaleFactor=\"1\" RotationAngle=\"0\"/></SymbolInstance></Primitive>"
               u"</AnnotationElement></Construct>";
    }

    std::unique_ptr<Host> host;
    ComPtr<CComObject<RequestService>> service;
    objectdb::Builder::Diagram d{};
    objectdb::ObjectId expansion = 0;
    std::vector<objectdb::ObjectId> itemIds;
    // Filled in step, one entry for each nested modify, so an empty messages means that none was
    // sent.
    std::vector<std::u16string> messages, clients;
    std::u16string description;
};

TEST_F(ConnectTemplateTest, ItemsTheFrameDoesNotShowAreDrawnFortyMillimetresApartRightOfTheTargetInOneModify)
{
    EXPECT_EQ(Connect(d.symbol1, [] { return S_OK; }), S_OK) << ToUtf8(description);
    ASSERT_EQ(messages.size(), 1u);
    // Skipped items take up no place: the motor lands at 0.16 + 0.04 = 0.2 and the seal pot, fifth
    // in the template, at 0.24 rather than 0.36. Both constructs travel in one message.
    EXPECT_EQ(messages[0], u"<Modifications DocumentId=\"" + Str(std::to_string(d.diagram).c_str()) + u"\">" +
                               Construct(itemIds[0], "Motor.sym", "0.2") +
                               Construct(itemIds[4], "Seal &quot;Pot&quot; &amp; &lt;B&gt;.sym", "0.24") +
                               u"</Modifications>");
    EXPECT_EQ(clients, std::vector<std::u16string>{u"alice"}) << "the requesting client's own modify";
}

TEST_F(ConnectTemplateTest, ATargetOnNoCurrentFrameIsRefusedAndNothingIsDrawn)
{
    objectdb::Builder build(host->Store());
    objectdb::ObjectId submitted = build.Create(u"Schematic");
    // Attached as the submitted schematic, not the current one, so a symbol drawn on it is a real
    // symbol that still has no current frame.
    build.SetObject(d.diagram, u"SubmittedSchematic", submitted);
    objectdb::ObjectId old = build.CreateIn(submitted, u"DrawnElements", u"ObjectSymbol");
    // The other two targets are not symbols on a frame at all. Each refusal overwrites
    // description, so the text is checked for every target.
    for (objectdb::ObjectId target : {d.item1, d.diagram, old}) {
        EXPECT_EQ(Connect(target, [] { return S_OK; }), E_INVALIDARG) << target;
        EXPECT_NE(description.find(u"no current frame"), std::u16string::npos);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConnectTemplateTest, AFailingModifyIsRolledBackAloneAndItsFailureAnswered)
{
    // Set inside the nested modify, so the object's id outlives the rollback and can be looked up
    // afterwards.
    objectdb::ObjectId half = 0;
    EXPECT_EQ(Connect(d.symbol1, [&] {
                  half = objectdb::Builder(host->Store()).CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
                  return ReportFailure(E_FAIL, u"the second construct fails");
              }),
              E_FAIL);
    EXPECT_EQ(description, u"the second construct fails");
    // Proves the symbol was really created, so its absence below is the work of the rollback.
    EXPECT_NE(half, 0);
    EXPECT_EQ(host->Store().Find(half), nullptr) << "no half drawing";
    // The template dates from SetUp, before the request, and has to survive the nested failure.
    EXPECT_NE(host->Store().Find(expansion), nullptr);
}

TEST_F(ConnectTemplateTest, NothingLeftToDrawServesNoRequest)
{
    objectdb::Builder build(host->Store());
    // Only these two items were left to draw: item 1 is shown already, item 2 has no symbol and
    // item 3 has one in another case only. With both now represented, the method succeeds without
    // sending an empty Modifications message.
    for (objectdb::ObjectId item : {itemIds[0], itemIds[4]}) {
        objectdb::ObjectId symbol = build.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
        build.SetObject(symbol, u"Represents", item);
    }
    EXPECT_EQ(Connect(d.symbol1, [] { return S_OK; }), S_OK);
    EXPECT_TRUE(messages.empty());
}

} // namespace
