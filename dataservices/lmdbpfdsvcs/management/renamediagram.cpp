// "DwgManagement::RenameDiagram": a new DocumentName for a diagram, answered with the diagram's
// current Document record. Nothing else changes and nothing is checked: a name may repeat.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxml.h"
#include "reading/valueoperations.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"

// Writes a diagram's name at Main's current case, a null name as empty text. The request handler
// gets the writer, resolves the diagram and authorises before it calls this, then builds the
// record from the same diagram and its current frame.
void Main::RenameDiagram(LMObject* diagram, const OLECHAR* name)
{
    LMTraceScope scope(u"Main::RenameDiagram");
    SetStringAttribute(diagram, u"DocumentName", name ? name : u"", m_currentCase);
}

HRESULT LMDBPFDSvcs::RenameDiagram(Main& main, BSTR requestText)
{
    return lmmanagement::ServeDocumentRequest(
        main, requestText, u"LMDBPFDSvcs::RenameDiagram",
        [&](LMComException& scope, const lmmanagement::DocumentRequest& request) {
            ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
            ComPtr<LMObject> diagram;
            if (request.serverReference >= 1)
                diagram = lmmanagement::GetObjectOfClass(scope, main, request.serverReference, u"Diagram", u"diagram");
            main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram.Get()});
            lmmanagement::AnswerScope answer(scope, writer);
            // A serverReference of 0 fails the test for 1 or more, so diagram is still null here:
            // nothing is renamed, yet the answer is opened and ended.
            if (diagram) {
                CurrentDiagramScope current(main, diagram);
                main.RenameDiagram(diagram, request.name);
                ComPtr<LMObject> frame;
                main.DiagramSchematic(frame, diagram, SchematicCurrent);
                LMDBPFDXML xml(&main, 1);
                // Without a current frame the name is already written and stays so; the answer
                // then ends with no Document record.
                if (frame) ThrowIfFailed(scope, xml.MakeDocumentXML(writer, diagram, frame, SchematicCurrent, -1, 0, 0, 0, 0));
            }
            answer.End(scope);
        });
}
