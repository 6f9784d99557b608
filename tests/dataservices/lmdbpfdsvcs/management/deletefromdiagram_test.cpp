// "RadAzuDiagram::DeleteFromDiagram": the request text goes, unparsed, to the object database's
// command of that name, whose result code is the answer.
#include <functional>
#include <string>
#include <vector>

#include "management/managementfixture.h"
#include "win/winutf.h"

namespace {

// Checks what a command registered as "DeleteFromDiagram" is handed and how its outcome travels
// back to the caller. The registered lambda records the call in the fixture's fields, then leaves
// the result and the HRESULT to a function chosen by the test. Delete sends a text through the
// host, after which the tests compare those fields with the CallResult. The fields are not reset
// between calls, so the run count adds up within a test.
class DeleteFromDiagramTest : public ManagementTest {
protected:
    /// Registers the command: it keeps what it was handed and answers run(result).
    void RegisterCommand(std::function<HRESULT(VARIANT*)> run)
    {
        // The lambda writes to the fixture through this, so it must not run after the fixture is
        // gone; run is captured by copy and may outlive the caller's argument.
        auto command = [this, run](SAFEARRAY* args, VARIANT* result) {
            ++runs;
            // The range starts as 0 to -1, so bounds that could not be read fail the comparison
            // with {1, 1, VT_VARIANT}.
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(args, 1, &lower);
            SafeArrayGetUBound(args, 1, &upper);
            VARTYPE vt = VT_EMPTY;
            SafeArrayGetVartype(args, &vt);
            shape = {lower, upper, static_cast<LONG>(vt)};
            CComVariant element;
            LONG index = 1;
            // The element is read at index 1, so an array of one element counted from 0 leaves
            // text as it was. SysStringLen keeps embedded nulls, and a null BSTR is recorded as
            // "<null>" to tell it from an empty one.
            if (SUCCEEDED(SafeArrayGetElement(args, &index, &element)) && element.vt == VT_BSTR)
                text = element.bstrVal ? std::u16string(element.bstrVal, SysStringLen(element.bstrVal)) : u"<null>";
            return run(result);
        };
        host->Database().Library().RegisterCommand(u"DeleteFromDiagram", command);
    }
    lmhost::CallResult Delete(const std::u16string& text) { return host->Call(u"RadAzuDiagram::DeleteFromDiagram", text); }

    int runs = 0;
    std::vector<LONG> shape; ///< the argument array's lower and upper bound and element type
    // The starting value differs from every request sent, so an empty request cannot pass without
    // the command having run.
    std::u16string text = u"<not run>";
};

TEST_F(DeleteFromDiagramTest, TheCommandGetsTheTextAsOneBstrAtIndexOneAndItsResultIsNeverRead)
{
    // S_FALSE and a filled result are both chosen to show: either would be visible in r.hr or
    // r.document if it were passed on.
    RegisterCommand([](VARIANT* result) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(u"deleted 3 items");
        return S_FALSE;
    });
    for (const std::u16string request : {u"<Delete><Item ServerReference=\"5\"/></Delete>", u"", u"not XML <"}) {
        lmhost::CallResult r = Delete(request);
        EXPECT_EQ(r.hr, S_OK) << "any success of the command is S_OK";
        EXPECT_EQ(r.document, u"<Response></Response>") << ToUtf8(r.document);
        EXPECT_TRUE(r.messages.empty());
        EXPECT_EQ(shape, (std::vector<LONG>{1, 1, VT_VARIANT}));
        EXPECT_EQ(text, request) << "the text unparsed, an empty one too";
    }
    EXPECT_EQ(runs, 3);
}

TEST_F(DeleteFromDiagramTest, AFailingOrThrowingCommandIsAnsweredWithItsErrorAndReportedToTheHost)
{
    struct Row {
        const char* what;
        std::function<HRESULT(VARIANT*)> run;
        HRESULT hr;
        std::u16string reported; ///< the Desc of what the host was told, or the whole text
    } rows[] = {
        {"an error object", [](VARIANT*) {
             ComPtr<ICreateErrorInfo> create;
             CreateErrorInfo(&create);
             create->SetDescription(const_cast<OLECHAR*>(u"Item 5 is claimed by another project"));
             ComPtr<IErrorInfo> info;
             create.As(&info);
             SetErrorInfo(0, info.Get());
             return E_ACCESSDENIED;
         },
         E_ACCESSDENIED, u"Item 5 is claimed by another project"},
        {"no error object", [](VARIANT*) { SetErrorInfo(0, nullptr); return E_INVALIDARG; }, E_INVALIDARG,
         std::u16string(FormatSystemMessage(E_INVALIDARG).View())},
        {"a throw", [](VARIANT*) -> HRESULT {
             // The format is filled in before the text is reported: %ld with 5L gives "Item 5 has
             // gone".
             LMComException(u"DeleteFromDiagram").Throw(LM_LOCATION, E_FAIL, u"Item %ld has gone", 5L);
         },
         E_FAIL, u"Item 5 has gone"},
    };
    for (Row& row : rows) {
        // Each row registers under the same name again, and the row's own error is expected, so
        // the latest registration has to be the one that runs.
        RegisterCommand(row.run);
        lmhost::CallResult r = Delete(u"<Delete/>");
        EXPECT_EQ(r.hr, row.hr) << row.what;
        std::vector<std::u16string> errors = Errors(r);
        ASSERT_EQ(errors.size(), 1u) << row.what;
        // A report is either LMError XML, of which only the Desc counts, or plain text compared
        // whole; rfind from position 0 is a starts-with test.
        const std::u16string reported = errors[0].rfind(u"<LMError", 0) == 0 ? FirstDesc(errors[0]) : errors[0];
        EXPECT_EQ(reported, row.reported) << row.what;
        EXPECT_EQ(FirstDesc(r.errorDescription) == u"<no Desc>" ? r.errorDescription : FirstDesc(r.errorDescription),
                  row.reported)
            << row.what << ": the caller gets the same error object";
    }
}

// No command is registered here, so the request must succeed with the same empty Response that a
// successful command gives.
TEST_F(DeleteFromDiagramTest, WithoutTheCommandNothingIsDoneNorReported)
{
    lmhost::CallResult r = Delete(u"<Delete><Item ServerReference=\"5\"/></Delete>");
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.document, u"<Response></Response>");
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(runs, 0);
}

} // namespace
