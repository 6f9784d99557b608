// "RadAzuPipeBrowser::HighlightPipeItem": the drawings of one pipe item on every diagram of
// their frames, or a piping system's parts.
#include "attributeaccess.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"
#include "stockpile/pipebrowser.h"

namespace {

// Answers a request about one object with the places where it is drawn. HighlightPipeItem runs the
// parser on the request text, and Work turns a failed result of QueryPPIDPipeItem into an
// exception on the request's scope. QueryPPIDPipeItem takes one of three routes: a piping system
// goes whole to QueryPipe, a pipe segment is replaced by its first connection, and any other
// object is looked up as itself. The last two routes walk from the object's representations to the
// frames that own them and on to the documents of those frames.
struct HighlightPipeItemRequest {
    static constexpr const OLECHAR* kTraceName = u"LMDBPFDSvcs::HighlightPipeItem";
    static void Work(LMComException& scope, Main& main, LMObject* object)
    {
        ThrowIfFailed(scope, LMDBPFDSvcs::QueryPPIDPipeItem(main, object));
    }
};

using HighlightPipeItemHandler = lmpipebrowser::PipeRequestHandler<HighlightPipeItemRequest>;
using HighlightPipeItemParser = RootParser<ListDiagramsForObjectSchema, HighlightPipeItemHandler>;

} // namespace

HRESULT LMDBPFDSvcs::QueryPPIDPipeItem(Main& main, LMObject* item)
{
    using namespace lmpipebrowser;
    using lmdbpfdxml::Raise;
    using lmdbpfdxml::SetField;
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::QueryPPIDPipe", [&](LMComException& scope) {
        if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        // This route returns before BeginContents, so nothing written below is added to what
        // QueryPipe does.
        if (IsObjectClassMember(item, u"PipingSystem")) {
            ThrowIfFailed(scope, QueryPipe(main, item, PipeHighlight));
            return S_OK;
        }
        ComPtr<LMObject> shown(item);
        if (IsObjectClassMember(item, u"PipeSegment")) {
            // A segment is shown by its first connection; one without shows nothing.
            ComPtr<LMAttribute> connections = PipeList(scope, item, u"Connections");
            // Attribute values count from 1. With shown null the loops below do not run, yet the
            // contents are still opened and closed, so the answer is an empty list and not an
            // error.
            shown = GetAttributeValueCount(connections) > 0 ? HeldObjectAt(scope, connections, 1) : nullptr;
        }
        ResponseWriter* writer = Writer(scope, main);
        BeginContents(scope, writer, PipeHighlight);
        ComPtr<ResponseRecord> record = NewRecord(scope, writer);
        ComPtr<LMAttribute> representations = shown ? PipeList(scope, shown, u"Representations") : nullptr;
        // One leaf is written per pair of representation and viewable document: two
        // representations whose frames have one and two documents give three leaves. A
        // representation without an object, an owner or a Documents attribute is passed over.
        for (LONG i = 1; representations && i <= GetAttributeValueCount(representations); ++i) {
            ComPtr<LMObject> representation = GetAttributeObjectAtPtr(representations, i);
            ComPtr<LMObject> frame = representation ? lmdbpfdxml::SchematicOwner(main, representation) : nullptr;
            ComPtr<LMAttribute> documents = frame ? FindObjectAttribute(frame, u"Documents", CComVariant()) : nullptr;
            for (LONG j = 1; documents && j <= GetAttributeValueCount(documents); ++j) {
                ComPtr<LMObject> document = GetAttributeObjectAtPtr(documents, j);
                if (!MayViewDiagram(main, document)) continue; // the client may not look there
                // The one record serves all leaves, so the three fields are set anew before each
                // AddLeaf. For a segment the name is that of its connection.
                SetField(scope, record, main.Name(MainName::PipeName), CComVariant(GetObjectName(shown)));
                SetField(scope, record, main.Name(MainName::ServerReference), CComVariant(IdOf(scope, representation)));
                SetField(scope, record, main.Name(MainName::Document), CComVariant(IdOf(scope, document)));
                AddLeaf(scope, writer, main.Name(MainName::Connection), record);
            }
        }
        EndContents(writer);
        return S_OK;
    });
}

HRESULT LMDBPFDSvcs::HighlightPipeItem(Main& main, BSTR requestText)
{
    return lmpipebrowser::ServeObjectRequest<HighlightPipeItemParser>(main, requestText, HighlightPipeItemRequest::kTraceName);
}
