// "RadAzuPipeBrowser::AddPipe": the object the client names, as an entry it adds to its own
// pipe list; nothing is written to the plant.
#include "main.h"
#include "management/managementinternal.h"
#include "requests.h"
#include "stockpile/pipebrowser.h"

namespace {

struct AddPipeRequest {
    static constexpr const OLECHAR* kTraceName = u"LMDBPFDSvcs::AddPipe";
    static void Work(LMComException& scope, Main& main, LMObject* object)
    {
        ThrowIfFailed(scope, LMDBPFDSvcs::ListPipe(main, object));
    }
};

using AddPipeHandler = lmpipebrowser::PipeRequestHandler<AddPipeRequest>;
using AddPipeParser = RootParser<ListDiagramsForObjectSchema, AddPipeHandler>;

} // namespace

HRESULT LMDBPFDSvcs::ListPipe(Main& main, LMObject* object)
{
    using lmpipebrowser::AddPipeLeaf, lmpipebrowser::NewRecord, lmpipebrowser::Writer;
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ListPipe", [&](LMComException& scope) {
        ResponseWriter* writer = Writer(scope, main);
        ComPtr<ResponseRecord> record = NewRecord(scope, writer);
        ThrowIfFailed(scope, writer->OpenGroup(main.Name(MainName::PipeCollection), record.Get()));
        // Whatever the client names is its entry: the browser's list is the client's own choice.
        if (object) AddPipeLeaf(scope, main, writer, record, object);
        ThrowIfFailed(scope, writer->CloseGroup(nullptr));
        return S_OK;
    });
}

HRESULT LMDBPFDSvcs::AddPipe(Main& main, BSTR requestText)
{
    return lmpipebrowser::ServeObjectRequest<AddPipeParser>(main, requestText, AddPipeRequest::kTraceName);
}
