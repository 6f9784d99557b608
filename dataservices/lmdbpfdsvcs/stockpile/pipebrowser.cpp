// The pipe browser's shared parts: reading the pipe model, writing the answer, and the writers of
// a pipe's contents that "LoadPipe", "HighlightPipe" and "HighlightPipeItem" share. Every writer
// reports its own failure to the host and the request's entry reports it again, as the client's
// log expects one line per routine that gave up.
#include "stockpile/pipebrowser.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "attributeaccess.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"

namespace {

using namespace lmpipebrowser;
using lmdbpfdxml::Raise;
using lmdbpfdxml::SetField;

/// The document that shows a representation to the client: the first document of the schematic
/// frame it is drawn on (the nearest Schematic owner, since a nozzle symbol is owned by its
/// equipment symbol) that the client may view; 0 for a representation on no frame or a frame
/// without documents; none when the client may view no diagram that shows it, which a
/// highlight then leaves out.
std::optional<LONG> DocumentShowing(LMComException& scope, Main& main, LMObject* representation)
{
    ComPtr<LMObject> frame = lmdbpfdxml::SchematicOwner(main, representation);
    ComPtr<LMAttribute> documents = frame ? FindObjectAttribute(frame, u"Documents", CComVariant()) : nullptr;
    const LONG count = documents ? GetAttributeValueCount(documents) : 0;
    bool drawn = false;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMObject> document = GetAttributeObjectAtPtr(documents, i);
        if (!document) continue;
        drawn = true;
        if (MayViewDiagram(main, document)) return IdOf(scope, document);
    }
    if (drawn) return std::nullopt;
    return 0;
}

/// The first representation of an item that holds an object and that the client may be shown
/// (DocumentShowing); null for an undrawn item, or one drawn on no diagram the client may view.
ComPtr<LMObject> FirstRepresentation(LMComException& scope, Main& main, LMObject* item)
{
    ComPtr<LMAttribute> representations = PipeList(scope, item, u"Representations");
    for (LONG i = 1; i <= GetAttributeValueCount(representations); ++i) {
        ComPtr<LMObject> representation = GetAttributeObjectAtPtr(representations, i);
        if (representation && DocumentShowing(scope, main, representation)) return representation;
    }
    return nullptr;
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

} // namespace

namespace lmpipebrowser {

// ---- Reading the pipe model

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

LONG IdOf(LMComException& scope, LMObject* object)
{
    if (!object) Raise(scope, LM_LOCATION, E_POINTER);
    LONG id = 0;
    ThrowIfFailed(scope, object->GetId(&id));
    return id;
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

void AddLeaf(LMComException& scope, ResponseWriter* writer, BSTR name, ResponseRecord* record)
{
    ThrowIfFailed(scope, writer->AddElement(name, record, nullptr));
}

void AddPipeLeaf(LMComException& scope, Main& main, ResponseWriter* writer, ResponseRecord* record, LMObject* object)
{
    SetNameAndReference(scope, main, record, object, IdOf(scope, object));
    AddLeaf(scope, writer, main.Name(MainName::Pipe2), record);
}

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

} // namespace lmpipebrowser

namespace {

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
        const std::optional<LONG> document = DocumentShowing(scope, walk.main, representation);
        if (!document) continue; // drawn only where the client may not look
        ThrowIfFailed(scope, record->Clear());
        SetNameAndReference(scope, walk.main, record, item, IdOf(scope, representation));
        SetField(scope, record, walk.main.Name(MainName::Document), CComVariant(*document));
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
            ComPtr<LMObject> representation = FirstRepresentation(scope, main, item);
            if (!representation) continue;
            const LONG document = *DocumentShowing(scope, main, representation);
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
            if (first && !DocumentShowing(scope, main, first)) continue; // drawn where the client may not look
            id = first ? IdOf(scope, first) : 0;
        }
        SetNameAndReference(scope, main, record, item, id);
        AddLeaf(scope, writer, element, record);
    }
}

} // namespace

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
