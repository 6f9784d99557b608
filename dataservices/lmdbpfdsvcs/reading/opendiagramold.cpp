// "RadAzuDiagram::Open": the one-shot reading of a diagram: its record and one page of its
// drawn items from a fresh walk; nothing is stored.
#include "main.h"
#include "reading/opendiagram.h"
#include "requests.h"

HRESULT LMDBPFDSvcs::OpenDiagramOld(Main& main, BSTR requestText)
{
    OpenDiagramParser parser(&main, OpenModeOld);
    return ServeDocumentRequest(main, requestText, u"LMDBPFDSvcs::OpenDiagramOld", parser);
}
