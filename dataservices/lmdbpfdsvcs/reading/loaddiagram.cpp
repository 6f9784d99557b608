// "RadAzuDiagram::LoadDiagram": one page of a diagram, from the id lists the last
// "RadAzuDiagram::GetDiagramSize" stored.
#include "main.h"
#include "reading/opendiagram.h"
#include "requests.h"

HRESULT LMDBPFDSvcs::LoadDiagram(Main& main, BSTR requestText)
{
    OpenDiagramParser parser(&main, OpenModeLoad);
    return ServeDocumentRequest(main, requestText, u"LMDBPFDSvcs::LoadDiagram", parser);
}
