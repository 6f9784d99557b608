// Diagram sets: the request "DwgManagement::CreateDiagramSet" (read with the DOM, not a schema
// parser) and the automation method CreateDocumentSet, both over CreateDocumentSet.
#include "management/creatediagramset.h"

#include "attributeaccess.h"
#include "com/cocreate.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "msxml/msxml.h"
#include "numbertext.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"
#include "requests.h"
#include "variantutil.h"

ComPtr<LMObject> CreateDocumentSet(Main& main, const OLECHAR* name, LONG basedOnId)
{
    LMTraceScope scope(u"CreateDocumentSet");
    ComPtr<LMClass> cls = lmmanagement::FindClass(scope, main, u"DocumentSet");
    if (!cls) return nullptr;
    // The first member is checked before the set is made: whatever a set lists is listed as a
    // diagram by every later ListDiagrams.
    ComPtr<LMObject> basedOn;
    if (basedOnId >= 1) {
        basedOn = lmdbpfdxml::GetObjectById(scope, main, basedOnId);
        if (!basedOn || !IsObjectClassMember(basedOn, u"Diagram")) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_INVALIDARG, u"The object with id %ld is not a diagram", basedOnId);
        }
    }
    // The set's first member is the diagram it changes (the request also renames it).
    if (basedOn) main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {basedOn.Get()});
    ComPtr<LMObject> set;
    ThrowIfFailed(scope, cls->CreateInstance(&set));
    if (!set) return set;
    try {
        SetStringAttribute(set, u"DocumentSetName", name, main.m_currentCase);
        if (basedOn) AddToObjectAttribute(set, u"SharedDocuments", basedOn);
    } catch (...) {
        lmmanagement::DeleteUnfinished({set.Get()});
        throw;
    }
    return set;
}

namespace {

/// The text of an element's attribute; null when the element has none.
CComBSTR AttributeText(LMComException& scope, IXMLDOMElement* element, const OLECHAR* name)
{
    CComVariant value;
    CComBSTR attributeName(name);
    ThrowIfFailed(scope, element->getAttribute(attributeName, &value));
    CComBSTR text;
    if (value.vt == VT_BSTR) text = value.bstrVal;
    return text;
}

} // namespace

HRESULT LMDBPFDSvcs::CreateDiagramSet(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::CreateDiagramSet", [&](LMComException& scope) -> HRESULT {
        ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText); // of any name
        CComBSTR name = AttributeText(scope, root, u"Name");
        if (name.Length() == 0) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_INVALIDARG, u"The request has no Name");
        }
        ComPtr<IXMLDOMNode> basedOnNode;
        CComBSTR query(u"BasedOnDoc");
        ThrowIfFailed(scope, root->selectSingleNode(query, &basedOnNode));
        ComPtr<IXMLDOMElement> basedOn;
        if (basedOnNode) {
            ThrowIfFailed(scope, basedOnNode.As(&basedOn));
            if (!basedOn) return S_OK; // a request that makes no set changes nothing
        }
        ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);

        ComPtr<LMObject> set;
        if (!basedOn) {
            set = CreateDocumentSet(main, name, 0);
        } else if (CComBSTR reference = AttributeText(scope, basedOn, u"ServerReference"); !reference.IsNull()) {
            const LONG id = WholeNumberAttribute(scope, u"ServerReference", reference);
            CComBSTR newName = AttributeText(scope, basedOn, u"Name");
            set = CreateDocumentSet(main, name, id);
            if (id >= 1 && newName.Length() > 0) {
                // The based-on diagram, the set's first member, takes the new name.
                ComPtr<LMObject> diagram = lmdbpfdxml::GetObjectById(scope, main, id);
                CurrentDiagramScope current(main, diagram);
                SetStringAttribute(diagram, u"DocumentName", newName, main.m_currentCase);
            }
        } // else a BasedOnDoc without ServerReference makes no set: the answer is empty

        ThrowIfFailed(scope, writer->Begin());
        LMDBPFDXML xml(&main, 1);
        ThrowIfFailed(scope, xml.MakeDocumentSetXML(writer, set));
        ThrowIfFailed(scope, writer->End());
        return S_OK;
    });
}

HRESULT Main::CreateDocumentSet(BSTR strName, VARIANT vBasedOnId, IDispatch** ppNewDocumentSet)
{
    LMTraceScope scope(u"Main::CreateDocumentSet");
    try {
        CheckPointerArgument(ppNewDocumentSet, u"Main::CreateDocumentSet", LM_LOCATION);
        *ppNewDocumentSet = nullptr;
        SetErrorInfo(0, nullptr);
        LONG basedOnId = 0;
        ThrowIfFailed(scope, VariantUtil::GetInteger(vBasedOnId, &basedOnId, false)); // integers only
        *ppNewDocumentSet = ::CreateDocumentSet(*this, strName, basedOnId).Detach();
    }
    LM_CATCH_FRAME(scope)
}
