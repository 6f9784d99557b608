// The pipe browser's requests: "RadAzuPipeBrowser::ListPipes", "AddPipe", "LoadPipe",
// "HighlightPipe" and "HighlightPipeItem", and the writers of a pipe's contents. Every writer
// reports its own failure to the host and the request's entry reports it again, as the client's
// log expects one line per routine that gave up.
#include "stockpile/pipebrowser.h"

#include <algorithm>
#include <vector>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "main.h"
#include "management/listdiagramsforobjectschema.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "stockpile/stockpileinternal.h"
#include "variantutil.h"

namespace {

using lmdbpfdxml::Raise;
using lmdbpfdxml::SetField;

// ---- Reading the pipe model

/// The attribute object of a list the browser walks; E_POINTER when the object's class has none
/// (a vessel asked for its connection parts).
ComPtr<LMAttribute> PipeList(LMComException& scope, LMObject* object, const OLECHAR* name)
{
    if (!object) Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<LMAttribute> list = FindObjectAttribute(object, name, CComVariant());
    if (!list) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, u"The object has no attribute %ls", name);
    }
    return list;
}

/// Value `index` (1-based) when it holds an object; any other value holds none.
ComPtr<LMObject> HeldObjectAt(LMComException& scope, LMAttribute* list, LONG index)
{
    CComVariant value;
    ThrowIfFailed(scope, list->GetValue(CComVariant(index), CComVariant(), &value));
    ComPtr<LMObject> object;
    if (FAILED(VariantToObject(value, object.ReleaseAndGetAddressOf()))) {
        SetErrorInfo(0, nullptr);
        object.Reset();
    }
    return object;
}

/// The object's id; a refusal is raised.
LONG IdOf(LMComException& scope, LMObject* object)
{
    if (!object) Raise(scope, LM_LOCATION, E_POINTER);
    LONG id = 0;
    ThrowIfFailed(scope, object->GetId(&id));
    return id;
}

/// The document that shows a representation: the first document of the schematic frame it is
/// drawn on (the nearest Schematic owner, since a nozzle symbol is owned by its equipment
/// symbol); 0 for a representation on no frame or a frame without documents.
LONG DocumentOf(LMComException& scope, Main& main, LMObject* representation)
{
    ComPtr<LMObject> frame = lmdbpfdxml::SchematicOwner(main, representation);
    ComPtr<LMAttribute> documents = frame ? FindObjectAttribute(frame, u"Documents", CComVariant()) : nullptr;
    if (!documents || GetAttributeValueCount(documents) < 1) return 0;
    ComPtr<LMObject> document = GetAttributeObjectAtPtr(documents, 1);
    return document ? IdOf(scope, document) : 0;
}

/// The first representation of an item that holds an object; null for an undrawn item.
ComPtr<LMObject> FirstRepresentation(LMComException& scope, LMObject* item)
{
    ComPtr<LMAttribute> representations = PipeList(scope, item, u"Representations");
    for (LONG i = 1; i <= GetAttributeValueCount(representations); ++i)
        if (ComPtr<LMObject> representation = GetAttributeObjectAtPtr(representations, i)) return representation;
    return nullptr;
}

// ---- Writing the answer

ResponseWriter* Writer(LMComException& scope, Main& main)
{
    return lmmanagement::RequestWriter(scope, main);
}

ComPtr<ResponseRecord> NewRecord(LMComException& scope, ResponseWriter* writer)
{
    ComPtr<ResponseRecord> record;
    ThrowIfFailed(scope, writer->NewRecord(&record));
    if (!record) Raise(scope, LM_LOCATION, E_POINTER);
    return record;
}

/// A literal name of the answer as a BSTR; E_OUTOFMEMORY.
CComBSTR Literal(LMComException& scope, const OLECHAR* text)
{
    CComBSTR name(text);
    if (name.IsNull()) Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    return name;
}

/// Sets "Name" to the object's name and "ServerReference" to id when it is above 0.
void SetNameAndReference(LMComException& scope, Main& main, ResponseRecord* record, LMObject* object, LONG id)
{
    SetField(scope, record, main.Name(MainName::PipeName), CComVariant(GetObjectName(object)));
    if (id > 0) SetField(scope, record, main.Name(MainName::ServerReference), CComVariant(id));
}

void AddLeaf(LMComException& scope, ResponseWriter* writer, BSTR name, ResponseRecord* record)
{
    ThrowIfFailed(scope, writer->AddElement(name, record, nullptr));
}

/// The "Pipe" leaf of the pipe list for one object.
void AddPipeLeaf(LMComException& scope, Main& main, ResponseWriter* writer, ResponseRecord* record, LMObject* object)
{
    SetNameAndReference(scope, main, record, object, IdOf(scope, object));
    AddLeaf(scope, writer, main.Name(MainName::Pipe2), record);
}

/// Opens the whole answer of a pipe writer, "HighlightPipe" or "PipeContents", which
/// EndContents closes; the host's writer never refuses these.
void BeginContents(LMComException& scope, ResponseWriter* writer, LONG mode)
{
    writer->Begin();
    writer->OpenGroup(Literal(scope, mode == LMDBPFDSvcs::PipeHighlight ? u"HighlightPipe" : u"PipeContents"),
                      nullptr);
}

void EndContents(ResponseWriter* writer)
{
    writer->CloseGroup(nullptr);
    writer->End();
}

// ---- A P&ID pipe

/// One level of the walk of a pipe's tree: where it writes, how, and whether it is a sub-pipe's.
struct PipeWalk {
    Main& main;
    ResponseWriter* writer;
    LONG mode;
    bool nested;
};

/// Writes one item of a pipe under the element name: by its own id, or one leaf per drawn
/// representation with the document that shows it and the branch it belongs to.
void WritePipeItem(LMComException& scope, const PipeWalk& walk, ResponseRecord* record, BSTR element, LMObject* item)
{
    if (walk.mode != LMDBPFDSvcs::PipeHighlight) {
        ThrowIfFailed(scope, record->Clear());
        SetNameAndReference(scope, walk.main, record, item, IdOf(scope, item));
        AddLeaf(scope, walk.writer, element, record);
        return;
    }
    CComBSTR pipeline = Literal(scope, walk.nested ? u"Branch" : u"Main");
    ComPtr<LMAttribute> representations = PipeList(scope, item, u"Representations");
    for (LONG j = 1; j <= GetAttributeValueCount(representations); ++j) {
        ComPtr<LMObject> representation = GetAttributeObjectAtPtr(representations, j);
        if (!representation) continue; // a hole in the list draws nothing
        ThrowIfFailed(scope, record->Clear());
        SetNameAndReference(scope, walk.main, record, item, IdOf(scope, representation));
        SetField(scope, record, walk.main.Name(MainName::Document),
                 CComVariant(DocumentOf(scope, walk.main, representation)));
        SetField(scope, record, walk.main.Name(MainName::Pipeline), CComVariant(pipeline));
        AddLeaf(scope, walk.writer, element, record);
    }
}

/// Writes each object of the pipe's list under the element name.
void WritePipeItems(LMComException& scope, const PipeWalk& walk, ResponseRecord* record, LMObject* pipe,
                    const OLECHAR* list, BSTR element)
{
    ComPtr<LMAttribute> items = PipeList(scope, pipe, list);
    for (LONG i = 1; i <= GetAttributeValueCount(items); ++i)
        if (ComPtr<LMObject> item = HeldObjectAt(scope, items, i)) WritePipeItem(scope, walk, record, element, item);
}

/// The first connection of each segment, as "Connection" items.
void WriteSegments(LMComException& scope, const PipeWalk& walk, ResponseRecord* record, LMObject* pipe)
{
    ComPtr<LMAttribute> segments = PipeList(scope, pipe, u"Segments");
    for (LONG i = 1; i <= GetAttributeValueCount(segments); ++i) {
        ComPtr<LMObject> segment = HeldObjectAt(scope, segments, i);
        if (!segment) continue;
        ComPtr<LMAttribute> connections = PipeList(scope, segment, u"Connections");
        ComPtr<LMObject> connection =
            GetAttributeValueCount(connections) > 0 ? HeldObjectAt(scope, connections, 1) : nullptr;
        if (connection) WritePipeItem(scope, walk, record, walk.main.Name(MainName::Connection), connection);
    }
}

/// Writes one level of a pipe's tree: its sub-pipes' levels (depth first), then its own items.
/// path holds the pipes from the pipe asked for down to this one, which a cycle of "Subpipes"
/// must not enter again.
HRESULT QueryPPIDSubpipes(Main& main, LMObject* pipe, LONG mode, bool nested, std::vector<LONG>& path)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::QueryPPIDPipe", [&](LMComException& scope) {
        const PipeWalk walk{main, Writer(scope, main), mode, nested};
        ComPtr<ResponseRecord> record = NewRecord(scope, walk.writer);
        ComPtr<LMAttribute> subpipes = PipeList(scope, pipe, u"Subpipes");
        for (LONG i = 1; i <= GetAttributeValueCount(subpipes); ++i) {
            ComPtr<LMObject> subpipe = HeldObjectAt(scope, subpipes, i);
            if (!subpipe) continue;
            const LONG id = IdOf(scope, subpipe);
            // Nothing in the model stops two pipes naming each other as main pipe: a pipe
            // already on the path is its own ancestor and is passed over.
            if (std::find(path.begin(), path.end(), id) != path.end()) continue;
            if (mode != LMDBPFDSvcs::PipeHighlight) {
                ThrowIfFailed(scope, record->Clear());
                SetNameAndReference(scope, main, record, subpipe, id);
                walk.writer->OpenGroup(Literal(scope, u"Subpipe"), record.Get());
            }
            // A sub-pipe's failure is its own walk's report; the rest of this level goes on.
            path.push_back(id);
            QueryPPIDSubpipes(main, subpipe, mode, true, path);
            path.pop_back();
            SetErrorInfo(0, nullptr);
            if (mode != LMDBPFDSvcs::PipeHighlight) walk.writer->CloseGroup(nullptr);
        }
        WriteSegments(scope, walk, record, pipe);
        WritePipeItems(scope, walk, record, pipe, u"Fittings", main.Name(MainName::Fitting));
        WritePipeItems(scope, walk, record, pipe, u"Terminators", main.Name(MainName::Terminator));
        return S_OK;
    });
}

/// Adds the documents of the object's fittings and of its terminators that are not pipe
/// terminators; an undrawn item adds none.
void CollectPipeEnds(LMComException& scope, Main& main, LMObject* object, SortedIdSet& documents)
{
    for (const OLECHAR* list : {u"Fittings", u"Terminators"}) {
        ComPtr<LMAttribute> items = PipeList(scope, object, list);
        const bool terminators = list[0] == u'T';
        for (LONG i = 1; i <= GetAttributeValueCount(items); ++i) {
            ComPtr<LMObject> item = GetAttributeObjectAtPtr(items, i);
            if (!item || (terminators && IsObjectClassMember(item, u"PipeTerminator"))) continue;
            ComPtr<LMObject> representation = FirstRepresentation(scope, item);
            if (!representation) continue;
            const LONG document = DocumentOf(scope, main, representation);
            if (!documents.Contains(document) && !documents.Insert(document)) Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
        }
    }
}

/// The "Document" leaves of a highlighted pipe: the documents of the ends of its direct
/// sub-pipes and of its own, ascending.
void CollectSubpipeDocuments(LMComException& scope, Main& main, ResponseWriter* writer, LMObject* pipe)
{
    SortedIdSet documents;
    ComPtr<LMAttribute> subpipes = PipeList(scope, pipe, u"Subpipes");
    for (LONG i = 1; i <= GetAttributeValueCount(subpipes); ++i)
        if (ComPtr<LMObject> subpipe = GetAttributeObjectAtPtr(subpipes, i))
            CollectPipeEnds(scope, main, subpipe, documents);
    CollectPipeEnds(scope, main, pipe, documents);
    ComPtr<ResponseRecord> record = NewRecord(scope, writer);
    CComBSTR oid = Literal(scope, u"OID");
    for (LONG document : documents) {
        ThrowIfFailed(scope, record->Clear());
        SetField(scope, record, oid, CComVariant(document));
        AddLeaf(scope, writer, main.Name(MainName::Document), record);
    }
}

// ---- Any other object: a piping system

/// Each object of the list as a leaf: by its own id, or by its first representation's.
void WriteFlatItems(LMComException& scope, Main& main, ResponseWriter* writer, ResponseRecord* record,
                    LMObject* object, const OLECHAR* list, BSTR element, LONG mode)
{
    ComPtr<LMAttribute> items = PipeList(scope, object, list);
    for (LONG i = 1; i <= GetAttributeValueCount(items); ++i) {
        ThrowIfFailed(scope, record->Clear());
        ComPtr<LMObject> item = HeldObjectAt(scope, items, i);
        if (!item) continue;
        LONG id = 0;
        if (mode != LMDBPFDSvcs::PipeHighlight) {
            id = IdOf(scope, item);
        } else {
            ComPtr<LMAttribute> representations = PipeList(scope, item, u"Representations");
            ComPtr<LMObject> first =
                GetAttributeValueCount(representations) > 0 ? GetAttributeObjectAtPtr(representations, 1) : nullptr;
            id = first ? IdOf(scope, first) : 0;
        }
        SetNameAndReference(scope, main, record, item, id);
        AddLeaf(scope, writer, element, record);
    }
}

// ---- Highlighting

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

/// The contents of a P&ID pipe, or of any other object.
void LoadPipeObject(LMComException& scope, Main& main, LMObject* object)
{
    ThrowIfFailed(scope, IsObjectClassMember(object, u"Pipe") ? LMDBPFDSvcs::QueryPPIDPipe(main, object, LMDBPFDSvcs::PipeLoad)
                                                              : LMDBPFDSvcs::QueryPipe(main, object, LMDBPFDSvcs::PipeLoad));
}

// ---- The requests that name one object

/// What a request of the Object form does with the object it names.
struct AddPipeRequest {
    static constexpr const OLECHAR* kTraceName = u"LMDBPFDSvcs::AddPipe";
    static void Work(LMComException& scope, Main& main, LMObject* object)
    {
        ThrowIfFailed(scope, LMDBPFDSvcs::ListPipe(main, object));
    }
};
struct LoadPipeRequest {
    static constexpr const OLECHAR* kTraceName = u"LMDBPFDSvcs::LoadPipe";
    static void Work(LMComException& scope, Main& main, LMObject* object) { LoadPipeObject(scope, main, object); }
};
struct HighlightPipeRequest {
    static constexpr const OLECHAR* kTraceName = u"LMDBPFDSvcs::HighlightPipe";
    static void Work(LMComException& scope, Main& main, LMObject* object) { HighlightPipeObject(scope, main, object); }
};
struct HighlightPipeItemRequest {
    static constexpr const OLECHAR* kTraceName = u"LMDBPFDSvcs::HighlightPipeItem";
    static void Work(LMComException& scope, Main& main, LMObject* object)
    {
        ThrowIfFailed(scope, LMDBPFDSvcs::QueryPPIDPipeItem(main, object));
    }
};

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

using AddPipeHandler = PipeRequestHandler<AddPipeRequest>;
using LoadPipeHandler = PipeRequestHandler<LoadPipeRequest>;
using HighlightPipeHandler = PipeRequestHandler<HighlightPipeRequest>;
using HighlightPipeItemHandler = PipeRequestHandler<HighlightPipeItemRequest>;
using AddPipeParser = RootParser<ListDiagramsForObjectSchema, AddPipeHandler>;
using LoadPipeParser = RootParser<ListDiagramsForObjectSchema, LoadPipeHandler>;
using HighlightPipeParser = RootParser<ListDiagramsForObjectSchema, HighlightPipeHandler>;
using HighlightPipeItemParser = RootParser<ListDiagramsForObjectSchema, HighlightPipeItemHandler>;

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

} // namespace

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

HRESULT LMDBPFDSvcs::ListPipe(Main& main, LMObject* object)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ListPipe", [&](LMComException& scope) {
        ResponseWriter* writer = Writer(scope, main);
        ComPtr<ResponseRecord> record = NewRecord(scope, writer);
        ThrowIfFailed(scope, writer->OpenGroup(main.Name(MainName::PipeCollection), record.Get()));
        AddPipeLeaf(scope, main, writer, record, object);
        ThrowIfFailed(scope, writer->CloseGroup(nullptr));
        return S_OK;
    });
}

HRESULT LMDBPFDSvcs::QueryPPIDPipe(Main& main, LMObject* pipe, LONG mode)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::QueryPPIDPipe", [&](LMComException& scope) {
        if (!pipe) Raise(scope, LM_LOCATION, E_POINTER);
        ResponseWriter* writer = Writer(scope, main);
        BeginContents(scope, writer, mode);
        if (mode == PipeHighlight) CollectSubpipeDocuments(scope, main, writer, pipe);
        std::vector<LONG> path{IdOf(scope, pipe)};
        QueryPPIDSubpipes(main, pipe, mode, false, path); // reported by itself; the answer is closed
        SetErrorInfo(0, nullptr);
        EndContents(writer);
        return S_OK;
    });
}

HRESULT LMDBPFDSvcs::QueryPipe(Main& main, LMObject* object, LONG mode)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::QueryPipe", [&](LMComException& scope) {
        ResponseWriter* writer = Writer(scope, main);
        ComPtr<ResponseRecord> record = NewRecord(scope, writer);
        BeginContents(scope, writer, mode);
        WriteFlatItems(scope, main, writer, record, object, u"ConnectionParts", main.Name(MainName::Connection), mode);
        if (!IsObjectClassMember(object, u"PipingSystem")) {
            WriteFlatItems(scope, main, writer, record, object, u"Fittings", main.Name(MainName::Fitting), mode);
            WriteFlatItems(scope, main, writer, record, object, u"Terminators", main.Name(MainName::Terminator), mode);
        }
        EndContents(writer);
        return S_OK;
    });
}

HRESULT LMDBPFDSvcs::QueryPPIDPipeItem(Main& main, LMObject* item)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::QueryPPIDPipe", [&](LMComException& scope) {
        if (!item) Raise(scope, LM_LOCATION, E_POINTER);
        if (IsObjectClassMember(item, u"PipingSystem")) {
            ThrowIfFailed(scope, QueryPipe(main, item, PipeHighlight));
            return S_OK;
        }
        ComPtr<LMObject> shown(item);
        if (IsObjectClassMember(item, u"PipeSegment")) {
            // A segment is shown by its first connection; one without shows nothing.
            ComPtr<LMAttribute> connections = PipeList(scope, item, u"Connections");
            shown = GetAttributeValueCount(connections) > 0 ? HeldObjectAt(scope, connections, 1) : nullptr;
        }
        ResponseWriter* writer = Writer(scope, main);
        BeginContents(scope, writer, PipeHighlight);
        ComPtr<ResponseRecord> record = NewRecord(scope, writer);
        ComPtr<LMAttribute> representations = shown ? PipeList(scope, shown, u"Representations") : nullptr;
        for (LONG i = 1; representations && i <= GetAttributeValueCount(representations); ++i) {
            ComPtr<LMObject> representation = GetAttributeObjectAtPtr(representations, i);
            ComPtr<LMObject> frame = representation ? lmdbpfdxml::SchematicOwner(main, representation) : nullptr;
            ComPtr<LMAttribute> documents = frame ? FindObjectAttribute(frame, u"Documents", CComVariant()) : nullptr;
            for (LONG j = 1; documents && j <= GetAttributeValueCount(documents); ++j) {
                ComPtr<LMObject> document = GetAttributeObjectAtPtr(documents, j);
                if (!document) continue;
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

HRESULT LMDBPFDSvcs::AddPipe(Main& main, BSTR requestText)
{
    return ServeObjectRequest<AddPipeParser>(main, requestText, AddPipeRequest::kTraceName);
}

HRESULT LMDBPFDSvcs::LoadPipe(Main& main, BSTR requestText)
{
    return ServeObjectRequest<LoadPipeParser>(main, requestText, LoadPipeRequest::kTraceName);
}

HRESULT LMDBPFDSvcs::HighlightPipe(Main& main, BSTR requestText)
{
    return ServeObjectRequest<HighlightPipeParser>(main, requestText, HighlightPipeRequest::kTraceName);
}

HRESULT LMDBPFDSvcs::HighlightPipeItem(Main& main, BSTR requestText)
{
    return ServeObjectRequest<HighlightPipeItemParser>(main, requestText, HighlightPipeItemRequest::kTraceName);
}
