// "RadAzuDiagram::UseExistingObjects": the objects an import reused for a diagram, as the import
// left them on it.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/editingrequest.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/responserecordwriter.h"
#include "requests.h"

namespace {

using lmediting::RequiredText;

/// The text of an attribute of the request; empty when it is absent.
CComBSTR OptionalText(LMComException& scope, IXMLDOMElement* root, BSTR attribute)
{
    CComBSTR text = lmediting::AttributeText(scope, root, attribute);
    if (!text) text = u"";
    return text;
}

/// The requesting client's id text; null when the host names no client.
CComBSTR RequestorClientId(LMComException& scope, Main& main)
{
    ComPtr<LMQClient> client;
    ThrowIfFailed(scope, lmmanagement::HostContext(scope, main)->GetCurrentClient(&client));
    CComBSTR id;
    if (client) ThrowIfFailed(scope, client->GetClientId(&id));
    return id;
}

/// Writes the "UseObjects" text the import left on the diagram. Nothing here is raised: the
/// answer is completed whatever the store says, and the result of the last call is answered.
HRESULT WriteUseObjects(Main& main, LMObject* diagram)
{
    ComPtr<LMPropertyBag> bag;
    HRESULT hr = diagram->GetPropertyBag(&bag);
    if (FAILED(hr) || !bag) return hr;
    CComVariant useObjects;
    hr = bag->Get(CComVariant(u"UseObjects"), &useObjects);
    if (SUCCEEDED(hr) && useObjects.vt == VT_BSTR) main.m_pWriter->WriteText(useObjects.bstrVal);
    return hr;
}

HRESULT UseExistingObjectsRequest(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
    CComBSTR documentId = RequiredText(scope, root.Get(), main.Name(MainName::ServerReference));
    CComBSTR status = OptionalText(scope, root.Get(), main.Name(MainName::Status));
    CComBSTR requestor = RequestorClientId(scope, main);
    ComPtr<LMObject> diagram;
    const HRESULT found = main.m_pObjectStore ? main.m_pObjectStore->GetObject(_wtol(documentId), &diagram) : E_UNEXPECTED;
    // Before anything is answered: a refusal is answered with nothing.
    main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {diagram.Get()});

    ResponseRecordWriter::Open(main);
    ResponseRecordWriter::SetString(main, u"RequestorClientId", requestor);
    ResponseRecordWriter::SetString(main, main.Name(MainName::DocumentId), documentId);
    ResponseRecordWriter::SetString(main, main.Name(MainName::Status), status);
    ThrowIfFailed(scope, main.m_pWriter->OpenGroup(CComBSTR(u"UseExisting"), main.m_pHeldRecord.Get()));
    if (FAILED(found) || !diagram) return found;
    return WriteUseObjects(main, diagram.Get());
}

} // namespace

HRESULT LMDBPFDSvcs::UseExistingObjects(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::UseExistingObjects",
                                   [&](LMComException& scope) { return UseExistingObjectsRequest(scope, main, requestText); });
}
