// "DwgManagement::DeleteDiagram": deletes a diagram at the status the request gives (a submitted
// or checked state is withdrawn instead), through Main::WithdrawDiagram.
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "requests.h"

HRESULT LMDBPFDSvcs::DeleteDiagram(Main& main, BSTR requestText)
{
    return lmmanagement::ServeReviewRequest(
        main, requestText, u"LMDBPFDSvcs::DeleteDiagram", LMDBPFDSvcs::PrivilegeNeed::Author,
        [&](LMObject* diagram, const lmmanagement::DocumentRequest& request) {
            main.WithdrawDiagram(diagram, request.status, request.force);
        },
        true);
}
