// "DwgManagement::ListDiagrams": the tree of diagrams the client may open. Every available set
// with the diagrams it shares, then every diagram no listed set holds and the user may view;
// each diagram with one Document group per review state it has reached.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"

namespace {

/// Writes the diagram's status groups, raising a refusal.
void WriteStatusGroups(LMComException& scope, Main& main, ResponseWriter* writer, LMObject* diagram)
{
    LMDBPFDXML xml(&main, 1);
    ThrowIfFailed(scope, xml.MakeDocumentStatusXML(writer, diagram));
}

/// The set's group with its available diagrams, which are noted in listed.
void WriteSet(LMComException& scope, Main& main, ResponseWriter* writer, LMObject* set, SortedIdSet& listed)
{
    LMDBPFDXML xml(&main, 1);
    ThrowIfFailed(scope, xml.MakeDocumentSetXML(writer, set));
    ComPtr<LMAttribute> shared;
    GetAttributeObject(set, u"SharedDocuments", shared);
    for (LONG i = 1; i <= GetAttributeValueCount(shared); ++i) {
        if (!IsAttributeValueSetAt(shared, i)) continue;
        ComPtr<LMObject> diagram;
        GetAttributeObjectAt(shared, i, diagram);
        if (!diagram || !lmmanagement::IsAvailable(scope, diagram)) continue;
        WriteStatusGroups(scope, main, writer, diagram);
        listed.Insert(GetObjectId(diagram));
    }
    CComBSTR any(u"");
    ThrowIfFailed(scope, writer->CloseGroup(any));
}

} // namespace

HRESULT LMDBPFDSvcs::ListDiagrams(Main& main, BSTR)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ListDiagrams", [&](LMComException& scope) {
        ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
        ThrowIfFailed(scope, writer->Begin());
        CComBSTR folder(u"Folder");
        if (folder.IsNull()) scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
        ThrowIfFailed(scope, writer->OpenGroup(folder, nullptr));
        SortedIdSet sets, diagrams;
        main.GetAllInstanceIds(u"DocumentSet", &sets);
        main.GetAllInstanceIds(u"Diagram", &diagrams);

        // A diagram written inside a set is not written again at the top: only diagrams outside
        // every listed set need the view privilege.
        SortedIdSet listed;
        for (LONG id : sets) {
            ComPtr<LMObject> set = lmdbpfdxml::GetObjectById(scope, main, id);
            if (set && lmmanagement::IsAvailable(scope, set)) WriteSet(scope, main, writer, set, listed);
        }
        for (LONG id : diagrams) {
            if (listed.Contains(id)) continue;
            ComPtr<LMObject> diagram = lmdbpfdxml::GetObjectById(scope, main, id);
            if (MayViewDiagram(main, diagram)) WriteStatusGroups(scope, main, writer, diagram);
        }
        ThrowIfFailed(scope, writer->CloseGroup(folder));
        ThrowIfFailed(scope, writer->End());
        return S_OK;
    });
}
