// The modify event and its text.
#include "events/pfdmodifyevent.h"

#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxml.h"

namespace {

/// Stores the UseExisting text as the document's property "UseObjects". Not being able to is
/// no reason to withhold the diagram from its viewers: a failure is passed over.
void StoreUseObjects(LMObject* document, BSTR useExisting)
{
    ComPtr<LMPropertyBag> bag;
    if (SUCCEEDED(document->GetPropertyBag(&bag)) && bag) bag->SetValue(CComVariant(u"UseObjects"), CComVariant(useExisting));
    SetErrorInfo(0, nullptr);
}

} // namespace

HRESULT PFDModifyEvent::Serialize(BSTR* text)
{
    LMTraceScope scope(u"PFDModify::SerializeEvent");
    try {
        CheckPointerArgument(text, u"PFDModify::SerializeEvent", LM_LOCATION);
        ComPtr<LMObject> document, object;
        if (!lmevents::FindDocumentAndObject(scope, Owner, DocumentId, ObjectId, document, object)) return S_OK;
        CurrentDiagramScope current(*Owner, document);
        LMDBPFDXML xml(Owner, Status);
        CComBSTR content;
        if (Owner->FrameClass(object, u"Schematic")) {
            const std::vector<LONG> reused = Reused ? *Reused : Owner->ReusedObjectIds(Owner->CurrentClient());
            ThrowIfFailed(scope, Owner->MakeUseExisting(reused, &content));
            if (UpdateKind != 2) {
                StoreUseObjects(document, content);
                CComBSTR documents;
                ThrowIfFailed(scope, xml.MakeModifyDocumentXML(document, &documents, UpdateKind));
                content = std::move(documents);
            }
        } else {
            ThrowIfFailed(scope, xml.MakeAnnotationXML(object, VARIANT_TRUE, &content));
        }
        if (content.IsNull()) return S_OK; // a label hidden on this document
        // Kind 2 sends no Modify element: on a frame the bare UseExisting, else the item itself.
        const OLECHAR* action = UpdateKind == 2 ? nullptr : u"Modify";
        *text = lmevents::ModifyDocXML(scope, *Owner, DocumentId, Status, action, content).Detach();
    }
    LM_CATCH_FRAME(scope)
}
