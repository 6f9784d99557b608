// "DwgManagement::RenameDiagramSet": a new DocumentSetName for a diagram set, answered with the
// set's record. Nothing is checked: a name may repeat.
#include "dataservicemap.h"
#include "main.h"
#include "management/documentsetschema.h"
#include "reading/lmdbpfdxml.h"
#include "reading/valueoperations.h"
#include "requests.h"

// Writes a set's name at Main's current case, a null name as empty text. The request handler
// resolves the set, calls this and then builds the record from the same object.
void Main::RenameDocumentSet(LMObject* set, const OLECHAR* name)
{
    LMTraceScope scope(u"Main::RenameDocumentSet");
    SetStringAttribute(set, u"DocumentSetName", name ? name : u"", m_currentCase);
}

HRESULT LMDBPFDSvcs::RenameDiagramSet(Main& main, BSTR requestText)
{
    return lmmanagement::ServeDocumentSetRequest(
        main, requestText, u"LMDBPFDSvcs::RenameDiagramSet", false,
        [&](LMComException& scope, const lmmanagement::DocumentSetRequest& request) {
            ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
            lmmanagement::AnswerScope answer(scope, writer);
            // With a reference of 0 no set is looked up or written, and the answer carries no
            // record.
            if (request.serverReference >= 1) {
                ComPtr<LMObject> set = lmmanagement::GetObjectOfClass(scope, main, request.serverReference,
                                                                      u"DocumentSet", u"diagram set");
                main.RenameDocumentSet(set, request.name);
                LMDBPFDXML xml(&main, 1);
                ThrowIfFailed(scope, xml.MakeDocumentSetXML(writer, set));
            }
            // An exception from the lookup or a failed record leaves the lambda before this line,
            // so End runs only after success.
            answer.End(scope);
        });
}
