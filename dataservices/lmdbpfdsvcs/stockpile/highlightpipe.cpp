// "RadAzuPipeBrowser::HighlightPipe": the drawn items of the whole pipe an object belongs to, each
// with the diagram that shows it, or a segment's own highlight.
#include "attributeaccess.h"
#include "main.h"
#include "management/managementinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "stockpile/pipebrowser.h"
#include "stockpile/stockpileinternal.h"
#include "variantutil.h"

namespace {

using lmpipebrowser::Writer;

/// The pipe a drawn connector belongs to: its connection's segment's pipe; E_POINTER when a link
/// of the chain is missing (a connector of no pipe).
ComPtr<LMObject> PipeOfConnector(LMComException& scope, LMObject* connector)
{
    ComPtr<LMObject> held(connector);
    for (const OLECHAR* link : {u"Represents", u"PipeSegments", u"PipeReference"}) {
        held = GetHeldObject(held, link);
        if (held) continue;
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, u"The connector is not drawn for a pipe: it has no %ls", link);
    }
    return held;
}

/// The text the segment's class method "PipeHighlight" answers, written unchanged; nothing
/// when the class has no such method.
void WriteSegmentHighlight(LMComException& scope, Main& main, LMObject* segment)
{
    CComVariant result;
    if (!lmstockpile::InvokeClassMethod(scope, segment, u"PipeHighlight", result)) return;
    CComBSTR text;
    if (HRESULT hr = VariantUtil::GetString(result, &text); FAILED(hr)) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, hr, u"The method PipeHighlight of the segment %ld did not answer text",
                    static_cast<long>(GetObjectId(segment)));
    }
    Writer(scope, main)->WriteText(text);
}

/// The drawn items of the whole pipe an object belongs to: a drawn connector's pipe, a P&ID
/// pipe, a piping system or any other object; a segment answers its class's own highlight.
void HighlightPipeObject(LMComException& scope, Main& main, LMObject* object)
{
    if (IsObjectClassMember(object, u"Connector"))
        ThrowIfFailed(scope, LMDBPFDSvcs::QueryPPIDPipe(main, PipeOfConnector(scope, object), LMDBPFDSvcs::PipeHighlight));
    else if (IsObjectClassMember(object, u"PipeSegment"))
        WriteSegmentHighlight(scope, main, object);
    else if (IsObjectClassMember(object, u"Pipe"))
        ThrowIfFailed(scope, LMDBPFDSvcs::QueryPPIDPipe(main, object, LMDBPFDSvcs::PipeHighlight));
    else
        ThrowIfFailed(scope, LMDBPFDSvcs::QueryPipe(main, object, LMDBPFDSvcs::PipeHighlight));
}

struct HighlightPipeRequest {
    static constexpr const OLECHAR* kTraceName = u"LMDBPFDSvcs::HighlightPipe";
    static void Work(LMComException& scope, Main& main, LMObject* object) { HighlightPipeObject(scope, main, object); }
};

using HighlightPipeHandler = lmpipebrowser::PipeRequestHandler<HighlightPipeRequest>;
using HighlightPipeParser = RootParser<ListDiagramsForObjectSchema, HighlightPipeHandler>;

} // namespace

HRESULT LMDBPFDSvcs::HighlightPipe(Main& main, BSTR requestText)
{
    return lmpipebrowser::ServeObjectRequest<HighlightPipeParser>(main, requestText, HighlightPipeRequest::kTraceName);
}
