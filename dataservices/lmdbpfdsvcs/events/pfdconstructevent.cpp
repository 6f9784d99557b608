// The construct event and its text.
#include "events/pfdconstructevent.h"

#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxml.h"

// S_OK does not mean there is text: when there is nothing to send, *text is left unassigned, so a
// caller must look at the text too.
HRESULT PFDConstructEvent::Serialize(BSTR* text)
{
    LMTraceScope scope(u"PFDConstruct::SerializeEvent");
    try {
        CheckPointerArgument(text, u"PFDConstruct::SerializeEvent", LM_LOCATION);
        ComPtr<LMObject> document, object;
        if (!lmevents::FindDocumentAndObject(scope, Owner, DocumentId, ObjectId, document, object)) return S_OK;
        // MakeAnnotationXML is passed the element but not the document, so the document is made
        // current first and stays so until the try block ends.
        CurrentDiagramScope current(*Owner, document);
        CComBSTR annotation;
        ThrowIfFailed(scope, LMDBPFDXML(Owner, Status).MakeAnnotationXML(object, VARIANT_TRUE, &annotation));
        if (annotation.IsNull()) return S_OK; // a label hidden on this document
        *text = lmevents::ModifyDocXML(scope, *Owner, DocumentId, Status, u"Construct", annotation).Detach();
    }
    LM_CATCH_FRAME(scope)
}
