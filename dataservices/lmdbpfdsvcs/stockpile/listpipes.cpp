// "RadAzuPipeBrowser::ListPipes": the plant's pipes, and the piping systems that hold a part.
#include "attributeaccess.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "stockpile/pipebrowser.h"

using lmpipebrowser::AddPipeLeaf;
using lmpipebrowser::NewRecord;
using lmpipebrowser::PipeList;
using lmpipebrowser::Writer;

// Lists pipes and piping systems as leaves of one group. The ids of both classes go into a single
// SortedIdSet, so the two kinds come mixed in ascending id order, and an id found under both
// appears once. Objects that cannot be fetched are skipped, and a failure raised on the way leaves
// through ServeRequest's scope before the group is closed.
HRESULT LMDBPFDSvcs::ListPipes(Main& main, BSTR)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ListPipes", [&](LMComException& scope) {
        SortedIdSet ids;
        main.GetAllInstanceIds(u"Pipe", &ids);
        main.GetAllInstanceIds(u"PipingSystem", &ids);
        ResponseWriter* writer = Writer(scope, main);
        ComPtr<ResponseRecord> record = NewRecord(scope, writer);
        ThrowIfFailed(scope, writer->OpenGroup(main.Name(MainName::PipeCollection), record.Get()));
        for (LONG id : ids) {
            // The one record is reused, so it is emptied first to keep fields of the previous leaf
            // out of this one.
            ThrowIfFailed(scope, record->Clear());
            ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope, main, id);
            if (!object) continue;
            // A pipe is listed whatever it holds, a piping system only with a part.
            if (!IsObjectClassMember(object, u"Pipe") &&
                GetAttributeValueCount(PipeList(scope, object, u"ConnectionParts")) == 0)
                continue;
            AddPipeLeaf(scope, main, writer, record, object);
        }
        ThrowIfFailed(scope, writer->CloseGroup(nullptr));
        return S_OK;
    });
}
