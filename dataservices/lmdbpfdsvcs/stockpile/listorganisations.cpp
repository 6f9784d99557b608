// "RadAzuStockpile::ListOrganisations": the six organisations of the stockpile, a constant text
// whatever the database holds.
#include "dataservicemap.h"
#include "main.h"
#include "requests.h"
#include "stockpile/stockpileinternal.h"
#include "stockpile/stockpiletexts.h"

HRESULT LMDBPFDSvcs::ListOrganisations(Main& main, BSTR)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ListOrganisations");
    try {
        scope.Assign(lmstockpile::WriteConstantText(scope, main, kStockpileText));
    }
    LM_CATCH_FRAME(scope)
}
