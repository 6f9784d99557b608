// The documents and statuses that show an object.
#include "events/graphicsdocuments.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "win/wintext.h"

namespace {

/// Whether the frame is a Schematic; one of a status above 0 adds its status and documents.
bool AddSchematic(Main& main, LMObject* frame, ObjectPtrSet<LMObject>& documents, SortedIdSet& statuses)
{
    if (!main.FrameClass(frame, u"Schematic")) return false;
    const LONG status = main.GetGraphicsDocumentStatus(frame);
    if (status > 0) {
        statuses.Insert(status);
        main.FrameDocuments(frame, documents);
    }
    return true;
}

} // namespace

LONG Main::GetGraphicsDocumentStatus(LMObject* frame)
{
    LMTraceScope scope(u"Main::GetGraphicsDocumentStatus");
    if (!frame) lmevents::Raise(scope, LM_LOCATION, E_FAIL, u"No schematic frame passed to Main::GetGraphicsDocumentStatus");
    ComPtr<LMAttribute> holder;
    ThrowIfFailed(scope, frame->GetOwningAttribute(&holder));
    if (!holder) return SchematicCurrent; // the current frame is referred to, never owned
    CComBSTR name;
    ThrowIfFailed(scope, holder->GetName(&name));
    // The first letter is compared exactly, the rest without regard to case.
    switch (name.IsNull() ? u'\0' : name[0]) {
    case u'C':
        return _wcsicmp(name, u"CheckedSchematic") == 0 ? SchematicChecked : SchematicNone;
    case u'I':
        return _wcsicmp(name, u"IssuedSchematic") == 0 ? SchematicIssued : SchematicNone;
    case u'S':
        return _wcsicmp(name, u"SubmittedSchematic") == 0 ? SchematicSubmitted : SchematicNone;
    default:
        return SchematicNone;
    }
}

namespace {

/// Adds the document unless the set holds it already. The store hands out a new handle per
/// call, so the set's pointers do not identify a document: a diagram found through its current
/// frame and again as the owner of its checked frame would otherwise get every event twice.
void InsertDocument(ObjectPtrSet<LMObject>& documents, LMObject* document)
{
    const LONG id = GetObjectId(document);
    for (LONG i = 0; i < documents.Count(); ++i)
        if (GetObjectId(documents[i]) == id) return;
    documents.Insert(document);
}

} // namespace

void Main::FrameDocuments(LMObject* frame, ObjectPtrSet<LMObject>& documents)
{
    LMTraceScope scope(u"Main::FrameDocuments");
    if (!frame) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
    PointerArray<LMObject> listed;
    GetObjectListAttribute(listed, frame, u"Documents", true);
    for (LONG i = 0; i < listed.Count(); ++i) InsertDocument(documents, listed[i]);
    // A frame that lists no document (a submitted, checked or issued copy) shows its owner's.
    if (listed.Count() == 0)
        if (ComPtr<LMObject> owner = GetObjectFrame(frame)) InsertDocument(documents, owner.Get());
}

HRESULT LMDBPFDSvcs::RetrieveGraphicsDocument(Main& main, LMObject* object, ObjectPtrSet<LMObject>& documents,
                                              SortedIdSet& statuses)
{
    ComPtr<LMObject> item(object);
    while (item) {
        LMTraceScope scope(u"LMDBPFDSvcs::RetrieveGraphicsDocument");
        if (main.IsMarkUp(item)) {
            // Mark-up is shared by the frames of several states, none of which owns it.
            PointerArray<LMObject> frames;
            GetObjectListAttribute(frames, item, u"Schematics", true);
            for (LONG i = 0; i < frames.Count(); ++i) AddSchematic(main, frames[i], documents, statuses);
            return S_OK;
        }
        ComPtr<LMObject> owner = GetObjectFrame(item);
        if (owner && AddSchematic(main, owner, documents, statuses)) return S_OK;
        item = std::move(owner); // a part of another item: climb to the schematic
    }
    return S_OK;
}
