// "RadAzuDiagram::GetDiagramSize": the number of drawn items of a diagram; the sorted id lists
// and their total are stored in its property bag for the pages.
#include "main.h"
#include "reading/opendiagram.h"
#include "requests.h"

HRESULT LMDBPFDSvcs::GetDiagramSize(Main& main, BSTR requestText)
{
    OpenDiagramParser parser(&main, OpenModeSize);
    return ServeDocumentRequest(main, requestText, u"LMDBPFDSvcs::GetDiagramSize", parser);
}
