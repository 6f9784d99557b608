// The delete event and its text.
#include "events/pfddeleteevent.h"

#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "main.h"

HRESULT PFDDeleteEvent::Serialize(BSTR* text)
{
    LMTraceScope scope(u"PFDDelete::SerializeEvent");
    try {
        CheckPointerArgument(text, u"PFDDelete::SerializeEvent", LM_LOCATION);
        if (ServerReference <= 0) return S_OK;
        // A diagram deleted since has no client left to tell.
        ComPtr<LMObject> document = lmevents::LiveObject(scope, lmevents::StoreOf(scope, Owner), DocumentId);
        if (!document) return S_OK;
        lmevents::MarkDirty(document);
        // The element no longer exists: it is named, not written.
        ComPtr<ilmXMLStringWriter> writer = lmevents::StartModifyDoc(scope, *Owner, DocumentId, Status, u"Delete");
        ThrowIfFailed(scope, writer->StartElement(u"AnnotationElement"));
        ThrowIfFailed(scope, writer->WriteAttributeLong(u"ServerReference", ServerReference));
        ThrowIfFailed(scope, writer->EndElement(u"AnnotationElement"));
        *text = lmevents::EndModifyDoc(scope, writer, u"Delete").Detach();
    }
    LM_CATCH_FRAME(scope)
}
