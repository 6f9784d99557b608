// Plant objects that exist apart from any drawing: the undrawn objects of a class, the objects
// an import reused for a diagram, and the replacement of one plant object by another.
#include "editing/listundrawnobjects.h"

#include <vector>
#include "attributeaccess.h"
#include "com/enumvariant.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/responserecordwriter.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"

namespace {

using lmediting::Fail;

/// The enumerated value as an object: null for a value that holds none; E_POINTER for one
/// whose object is no LMObject.
ComPtr<LMObject> EnumeratedObject(LMComException& scope, const VARIANT& item)
{
    IUnknown* unknown = item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN ? item.punkVal : nullptr;
    if (!unknown) return nullptr;
    ComPtr<LMObject> object = QueryTo<LMObject>(unknown);
    if (!object) Fail(scope, LM_LOCATION, E_POINTER, u"An instance of the class is not an object");
    return object;
}

/// The enumerator of the class's instances; null when the class hands out none.
ComPtr<IEnumVARIANT> InstanceEnumerator(LMComException& scope, LMClass* cls)
{
    ComPtr<LMInstanceCollection> instances;
    ThrowIfFailed(scope, cls->GetInstances(&instances));
    ComPtr<IUnknown> enumerator;
    if (instances) ThrowIfFailed(scope, instances->GetEnumerator(&enumerator));
    return QueryTo<IEnumVARIANT>(enumerator.Get());
}

/// The text of an attribute the request must carry: E_INVALIDARG naming it when it is absent.
CComBSTR RequiredText(LMComException& scope, IXMLDOMElement* root, BSTR attribute)
{
    CComBSTR text = lmediting::AttributeText(scope, root, attribute);
    if (!text) Fail(scope, LM_LOCATION, E_INVALIDARG, u"The request has no %ls", static_cast<const OLECHAR*>(attribute));
    return text;
}

/// The id an attribute of the request must carry. Beyond 32 bits it saturates, so it never
/// names another object.
LONG RequiredId(LMComException& scope, IXMLDOMElement* root, const OLECHAR* attribute)
{
    return _wtol(RequiredText(scope, root, CComBSTR(attribute)));
}

/// The text of an attribute of the request; empty when it is absent.
CComBSTR OptionalText(LMComException& scope, IXMLDOMElement* root, BSTR attribute)
{
    CComBSTR text = lmediting::AttributeText(scope, root, attribute);
    if (!text) text = u"";
    return text;
}

/// The relation of that name (no qualifier); E_POINTER naming the object when it has none.
ComPtr<LMAttribute> Relation(LMComException& scope, LMObject* object, const OLECHAR* relation)
{
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, relation, CComVariant());
    if (!attribute)
        Fail(scope, LM_LOCATION, E_POINTER, u"The object %ld has no relation %ls", GetObjectId(object), relation);
    return attribute;
}

// ---- Replacement

/// One relation of the replacement: the values of `from`'s relation go to `to`'s.
struct RelationMove {
    ComPtr<LMObject> from;
    ComPtr<LMObject> to;
    const OLECHAR* relation;
    bool detach;
    bool remove;
    bool dismissFrom; ///< `from` is the old pipe segment, marked "Dismiss" before its first move
};

const OLECHAR* const kPlantItemRelations[] = {
    u"ConnectionLinks", u"TerminatedPipingSystems", u"TerminatedPipeSegments", u"TerminatedPipeSegments_From",
    u"TerminatedPipeSegments_To", u"Pipes", u"TerminatedPipes", u"TerminatedPipes_From", u"TerminatedPipes_To"};

/// The relations that take the old object's place over, in the order they move: its drawings,
/// data views and fittings; a plant item's connection relations, or a connection's links with
/// its piping system's terminators and its pipe segment's references.
std::vector<RelationMove> PlanReplacement(Main& main, LMObject* oldObject, LMObject* newObject)
{
    std::vector<RelationMove> moves{{oldObject, newObject, u"Representations", false, false, false},
                                    {oldObject, newObject, u"DataViews", false, true, false},
                                    {oldObject, newObject, u"GraphicalFittings", true, false, false}};
    if (main.ClassMember(newObject, u"PlantItem")) {
        for (const OLECHAR* relation : kPlantItemRelations)
            moves.push_back({oldObject, newObject, relation, false, false, false});
        return moves;
    }
    if (!main.ClassMember(newObject, u"Connection")) return moves;
    for (const OLECHAR* relation : {u"StartLink", u"EndLink"})
        moves.push_back({oldObject, newObject, relation, true, false, false});
    ComPtr<LMObject> oldSystem = GetHeldObject(oldObject, u"PipingSystem");
    ComPtr<LMObject> newSystem = GetHeldObject(newObject, u"PipingSystem");
    if (oldSystem && newSystem)
        for (const OLECHAR* relation : {u"Terminators", u"TerminatingPorts"})
            moves.push_back({oldSystem, newSystem, relation, false, false, false});
    ComPtr<LMObject> oldSegment = GetHeldObject(oldObject, u"PipeSegments");
    ComPtr<LMObject> newSegment = GetHeldObject(newObject, u"PipeSegments");
    if (oldSegment && newSegment) {
        bool first = true;
        for (const OLECHAR* relation : {u"PipeReference", u"Terminators", u"FromTerminator", u"ToTerminator"}) {
            moves.push_back({oldSegment, newSegment, relation, false, false, first});
            first = false;
        }
    }
    return moves;
}

/// Whether any position of the attribute holds a value.
bool HoldsAnyValue(LMAttribute* attribute)
{
    for (LONG i = GetAttributeValueCount(attribute); i >= 1; --i)
        if (IsAttributeValueSetAt(attribute, i)) return true;
    return false;
}

/// Refuses, before anything moves, a relation the old object lacks, or one the new object lacks
/// while the old one holds something in it.
void CheckRelations(LMComException& scope, const std::vector<RelationMove>& moves)
{
    for (const RelationMove& move : moves)
        if (HoldsAnyValue(Relation(scope, move.from.Get(), move.relation).Get()))
            Relation(scope, move.to.Get(), move.relation);
}

/// Marks the pipe segment being replaced, for the store to dismiss it.
void MarkDismissed(LMComException& scope, LMObject* segment)
{
    ComPtr<LMPropertyBag> bag;
    ThrowIfFailed(scope, segment->GetPropertyBag(&bag));
    if (!bag) Fail(scope, LM_LOCATION, E_POINTER, u"The pipe segment %ld has no property bag", GetObjectId(segment));
    ThrowIfFailed(scope, bag->Put(CComVariant(u"Dismiss"), CComVariant(LONG{1})));
}

HRESULT ReplaceObjectRequest(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
    const LONG fromId = RequiredId(scope, root.Get(), u"From");
    const LONG toId = RequiredId(scope, root.Get(), u"To");
    // Moving an object's relations onto itself and then deleting it would lose them all.
    if (fromId == toId) Fail(scope, LM_LOCATION, E_INVALIDARG, u"An object cannot replace itself (%ld)", fromId);
    ComPtr<LMObject> oldObject = lmdbpfdxml::GetObjectById(scope, main, fromId);
    ComPtr<LMObject> newObject = lmdbpfdxml::GetObjectById(scope, main, toId);
    if (!oldObject || !newObject) Fail(scope, LM_LOCATION, LM_E_NOOBJECT, u"No object has the id %ld", oldObject ? toId : fromId);

    const std::vector<RelationMove> moves = PlanReplacement(main, oldObject.Get(), newObject.Get());
    CheckRelations(scope, moves);
    for (const RelationMove& move : moves) {
        if (move.dismissFrom) MarkDismissed(scope, move.from.Get());
        ThrowIfFailed(scope, LMDBPFDSvcs::MoveChildren(move.from, move.to, move.relation, move.detach, move.remove));
    }
    ThrowIfFailed(scope, oldObject->Delete());
    return S_OK;
}

// ---- Reuse

/// The requesting client's id text; null when the host names no client.
CComBSTR RequestorClientId(LMComException& scope, Main& main)
{
    ComPtr<LMQClient> client;
    ThrowIfFailed(scope, lmmanagement::HostContext(scope, main)->GetCurrentClient(&client));
    CComBSTR id;
    if (client) ThrowIfFailed(scope, client->GetClientId(&id));
    return id;
}

/// Writes the "UseObjects" text the import left on the diagram. Nothing here is raised: the
/// answer is completed whatever the store says, and the result of the last call is answered.
HRESULT WriteUseObjects(Main& main, LONG diagramId)
{
    ComPtr<LMObject> diagram;
    HRESULT hr = main.m_pObjectStore ? main.m_pObjectStore->GetObject(diagramId, &diagram) : E_UNEXPECTED;
    if (FAILED(hr) || !diagram) return hr;
    ComPtr<LMPropertyBag> bag;
    hr = diagram->GetPropertyBag(&bag);
    if (FAILED(hr) || !bag) return hr;
    CComVariant useObjects;
    hr = bag->Get(CComVariant(u"UseObjects"), &useObjects);
    if (SUCCEEDED(hr) && useObjects.vt == VT_BSTR) main.m_pWriter->WriteText(useObjects.bstrVal);
    return hr;
}

HRESULT UseExistingObjectsRequest(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
    CComBSTR documentId = RequiredText(scope, root.Get(), main.Name(MainName::ServerReference));
    CComBSTR status = OptionalText(scope, root.Get(), main.Name(MainName::Status));
    CComBSTR requestor = RequestorClientId(scope, main);

    ResponseRecordWriter::Open(main);
    ResponseRecordWriter::SetString(main, u"RequestorClientId", requestor);
    ResponseRecordWriter::SetString(main, main.Name(MainName::DocumentId), documentId);
    ResponseRecordWriter::SetString(main, main.Name(MainName::Status), status);
    ThrowIfFailed(scope, main.m_pWriter->OpenGroup(CComBSTR(u"UseExisting"), main.m_pHeldRecord.Get()));
    return WriteUseObjects(main, _wtol(documentId));
}

// ---- Undrawn objects

HRESULT ListUndrawnObjectsRequest(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
    CComBSTR className = lmediting::AttributeText(scope, root.Get(), CComBSTR(u"Class"));
    if (className) WriteUndrawnObjects(main, className);
    return S_OK;
}

} // namespace

void WriteUndrawnObjects(Main& main, const OLECHAR* className)
{
    LMTraceScope scope(u"WriteUndrawnObjects");
    ResponseRecordWriter::Open(main);
    ResponseWriter* writer = main.m_pWriter.Get();
    ThrowIfFailed(scope, writer->OpenGroup(CComBSTR(u"Objects"), nullptr));
    ComPtr<LMClass> cls = lmmanagement::FindClass(scope, main, className);
    ComPtr<IEnumVARIANT> items = cls ? InstanceEnumerator(scope, cls.Get()) : nullptr;
    while (items) {
        CComVariant item;
        if (items->Next(1, &item, nullptr) != S_OK) break;
        ComPtr<LMObject> object = EnumeratedObject(scope, item);
        const LONG id = GetObjectId(object.Get());
        if (id <= 0) continue;
        ComPtr<LMAttribute> representations;
        GetAttributeObject(object.Get(), u"Representations", representations);
        if (GetAttributeValueCount(representations.Get()) > 0) continue;
        ResponseRecordWriter::SetString(main, u"Name", GetObjectName(object.Get()));
        ResponseRecordWriter::SetLong(main, u"OID", id);
        ResponseRecordWriter::Commit(main, u"Object");
    }
    ThrowIfFailed(scope, writer->CloseGroup(CComBSTR(u"")));
}

HRESULT LMDBPFDSvcs::MoveChildren(ComPtr<LMObject> oldObject, ComPtr<LMObject> newObject, const OLECHAR* relation,
                                  bool detach, bool remove)
{
    LMTraceScope scope(u"LMDBPFDSvcs::MoveChildren");
    try {
        ComPtr<LMAttribute> held = Relation(scope, oldObject.Get(), relation);
        // Last first: a value taken out of the old relation closes its gap behind the walk.
        for (LONG i = GetAttributeValueCount(held.Get()); i >= 1; --i) {
            if (!IsAttributeValueSetAt(held.Get(), i)) continue;
            ComPtr<LMObject> child = GetAttributeObjectAtPtr(held.Get(), i);
            if (detach && child) child->Detach();
            AddObjectToAttribute(Relation(scope, newObject.Get(), relation).Get(), child.Get());
            if (remove)
                ThrowIfFailed(scope, Relation(scope, oldObject.Get(), relation)
                                         ->RemoveObjectValue(CComVariant(static_cast<IDispatch*>(child.Get())), CComVariant()));
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::ListUndrawnObjects(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ListUndrawnObjects",
                                   [&](LMComException& scope) { return ListUndrawnObjectsRequest(scope, main, requestText); });
}

HRESULT LMDBPFDSvcs::UseExistingObjects(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::UseExistingObjects",
                                   [&](LMComException& scope) { return UseExistingObjectsRequest(scope, main, requestText); });
}

HRESULT LMDBPFDSvcs::ReplaceObject(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ReplaceObject",
                                   [&](LMComException& scope) { return ReplaceObjectRequest(scope, main, requestText); });
}
