#pragma once
/// The pipe browser: the pipes and piping systems of the plant, one object added to the client's
/// list, the contents of a P&ID pipe (a tree of sub-pipes) or of a piping system, and the drawn
/// items of a pipe or of one pipe item on the diagrams that show them. Each writer answers into
/// the request's response writer and, on failure, reports the failure to the host and answers it
/// with its error object.

#include "dataservicemap.h"
#include "lmcomexception.h"
#include "management/listdiagramsforobjectschema.h"
#include "management/managementinternal.h"
#include "objectdb/objectdb.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/rootparser.h"

class Main;

namespace LMDBPFDSvcs {

/// How a pipe's contents are written: its items by their own ids, or their drawn representations.
enum PipeMode : LONG {
    PipeLoad = 0,
    PipeHighlight = 1,
};

/// The "PipeCollection" answer holding one "Pipe" leaf for the object when it is a pipe or a
/// piping system, none for another object (addpipe.cpp).
HRESULT ListPipe(Main& main, LMObject* object);
/// A P&ID pipe: "PipeContents" with a "Subpipe" group per sub-pipe, or "HighlightPipe" with the
/// documents of the pipe's ends and every representation of its items, "Main" or "Branch".
HRESULT QueryPPIDPipe(Main& main, LMObject* pipe, LONG mode);
/// Any other object (a piping system): its connection parts and, unless it is a piping system,
/// its fittings and terminators, by id or by first representation.
HRESULT QueryPipe(Main& main, LMObject* object, LONG mode);
/// One pipe item (a segment through its first connection): a "Connection" leaf per
/// representation and document that shows it; a piping system as QueryPipe highlights it
/// (highlightpipeitem.cpp).
HRESULT QueryPPIDPipeItem(Main& main, LMObject* item);

} // namespace LMDBPFDSvcs

/// What the pipe browser's requests share: the reading of the pipe model, the answer's parts and
/// the handling of a request of the Object form.
namespace lmpipebrowser {

/// The attribute object of a list the browser walks; E_POINTER when the object's class has none
/// (a vessel asked for its connection parts).
ComPtr<LMAttribute> PipeList(LMComException& scope, LMObject* object, const OLECHAR* name);
/// Value `index` (1-based) when it holds an object; any other value holds none.
ComPtr<LMObject> HeldObjectAt(LMComException& scope, LMAttribute* list, LONG index);
/// The object's id; a refusal is raised.
LONG IdOf(LMComException& scope, LMObject* object);

ResponseWriter* Writer(LMComException& scope, Main& main);
ComPtr<ResponseRecord> NewRecord(LMComException& scope, ResponseWriter* writer);
void AddLeaf(LMComException& scope, ResponseWriter* writer, BSTR name, ResponseRecord* record);
/// The "Pipe" leaf of the pipe list for one object.
void AddPipeLeaf(LMComException& scope, Main& main, ResponseWriter* writer, ResponseRecord* record, LMObject* object);
/// Opens the whole answer of a pipe writer, "HighlightPipe" or "PipeContents", which
/// EndContents closes; the host's writer never refuses these.
void BeginContents(LMComException& scope, ResponseWriter* writer, LONG mode);
void EndContents(ResponseWriter* writer);

/// The handler of the Object element: the request's work runs when it ends, on the object its
/// ServerReference names (none, 0 or less: nothing). A failure is answered, not reported: the
/// entry reports it.
template <class Request>
class PipeRequestHandler : public ListDiagramsForObjectElementHandler {
public:
    explicit PipeRequestHandler(Main* main) noexcept : m_main(*main) {}
    HRESULT OnElementEnd(ULONG) override { return End(); }

    HRESULT End()
    {
        LMTraceScope scope(Request::kTraceName);
        try {
            if (ServerReference > 0) {
                ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope, m_main, ServerReference);
                if (!object) {
                    SetErrorInfo(0, nullptr);
                    scope.Throw(LM_LOCATION, LM_E_NOOBJECT, u"There is no object with the id %ld",
                                static_cast<long>(ServerReference));
                }
                Request::Work(scope, m_main, object.Get());
            }
        }
        LM_CATCH_FRAME(scope)
    }

private:
    Main& m_main;
};

/// The entry of a request of the Object form: parses the request text with the request's parser.
template <class Parser>
HRESULT ServeObjectRequest(Main& main, BSTR requestText, const OLECHAR* traceName)
{
    return lmmanagement::ServeRequest(main, traceName, [&](LMComException& scope) {
        Parser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    });
}

} // namespace lmpipebrowser
