// "RadAzuPipeBrowser::LoadPipe": a P&ID pipe as a tree of sub-pipes with their connections,
// fittings and terminators, or the parts of a piping system.
#include "attributeaccess.h"
#include "main.h"
#include "management/managementinternal.h"
#include "requests.h"
#include "stockpile/pipebrowser.h"

namespace {

/// The contents of a P&ID pipe, or of any other object.
void LoadPipeObject(LMComException& scope, Main& main, LMObject* object)
{
    ThrowIfFailed(scope, IsObjectClassMember(object, u"Pipe") ? LMDBPFDSvcs::QueryPPIDPipe(main, object, LMDBPFDSvcs::PipeLoad)
                                                              : LMDBPFDSvcs::QueryPipe(main, object, LMDBPFDSvcs::PipeLoad));
}

struct LoadPipeRequest {
    static constexpr const OLECHAR* kTraceName = u"LMDBPFDSvcs::LoadPipe";
    static void Work(LMComException& scope, Main& main, LMObject* object) { LoadPipeObject(scope, main, object); }
};

using LoadPipeHandler = lmpipebrowser::PipeRequestHandler<LoadPipeRequest>;
using LoadPipeParser = RootParser<ListDiagramsForObjectSchema, LoadPipeHandler>;

} // namespace

HRESULT LMDBPFDSvcs::LoadPipe(Main& main, BSTR requestText)
{
    return lmpipebrowser::ServeObjectRequest<LoadPipeParser>(main, requestText, LoadPipeRequest::kTraceName);
}
