// The automation methods by which a script or the host has an object sent to the diagrams that
// show it, as the construct handler sends a new one.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "main.h"
#include "variantutil.h"

namespace {

[[noreturn]] void RaiseInvalidPointer(LMComException& scope, const ErrorLocation& where)
{
    lmevents::Raise(scope, where, E_FAIL, u"Invalid pointer passed in.");
}

} // namespace

HRESULT Main::UpdateDiagramsWithNewObject(IDispatch* pObject)
{
    LMTraceScope scope(u"Main::UpdateDiagramsWithNewObject");
    try {
        ComPtr<LMObject> object = QueryTo<LMObject>(pObject);
        if (!object) RaiseInvalidPointer(scope, LM_LOCATION);
        // The diagrams it sends the object to are marked changed after the commit, where no judge
        // sees it: a client must author them. The object is read at the case of one of them
        // while none is current.
        AdoptCaseOfDrawings({object});
        AuthoriseDrawingsOf(LMDBPFDSvcs::PrivilegeNeed::Author, {object});
        ThrowIfFailed(scope, OnCreateObject(object.Get()));
        auto reused = m_reusedObjects.find(CurrentClient());
        if (reused != m_reusedObjects.end() && reused->second.collecting) {
            // A reused symbol or connector is listed for the client to match, by the very name
            // of its class.
            const CComBSTR displayName = GetClassDisplayName(GetObjectClass(object.Get()).Get());
            if (displayName.View() == u"ObjectSymbol" || displayName.View() == u"Connector")
                reused->second.ids.Insert(GetObjectId(object.Get()));
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Main::UpdateDiagramsWithObject(VARIANT vObjectID)
{
    LMTraceScope scope(u"Main::UpdateDiagramsWithObject");
    try {
        LONG id = 0;
        if (VariantUtil::HasValue(vObjectID)) {
            if (FAILED(VariantUtil::GetInteger(vObjectID, &id, true)))
                lmevents::Raise(scope, LM_LOCATION, DISP_E_TYPEMISMATCH);
        }
        ComPtr<LMObject> object = lmevents::LiveObject(scope, lmevents::StoreOf(scope, this).Get(), id);
        if (!object) RaiseInvalidPointer(scope, LM_LOCATION);
        AdoptCaseOfDrawings({object});
        AuthoriseDrawingsOf(LMDBPFDSvcs::PrivilegeNeed::Author, {object});
        ThrowIfFailed(scope, OnCreateObject(object.Get()));
    }
    LM_CATCH_FRAME(scope)
}
