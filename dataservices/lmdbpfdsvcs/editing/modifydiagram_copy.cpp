// Copy and clone actions: a new plant object made from an existing one by the host, given the
// client's id so that later actions of the same message find it.
#include <memory>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

using namespace lmediting;

void ModifyDiagram::CopyConstructor(IXMLDOMNode* action, Duplicate how)
{
    LMTraceScope scope(how == Duplicate::Copy ? u"ModifyDiagram::CopyConstructor" : u"ModifyDiagram::CloneConstructor");
    if (main.m_pResponse) main.m_pResponse->MarkActionStart(-1, CComVariant());
    CComBSTR name;
    ComPtr<IXMLDOMNode> source = ActionChild(scope, action, name);
    ComPtr<IXMLDOMNode> clientIdNode;
    ThrowIfFailed(scope, action->get_lastChild(&clientIdNode));
    if (!clientIdNode) Fail(scope, LM_LOCATION, E_FAIL, u"Invalid XML");
    if (_wcsicmp(name, main.Name(MainName::PresentedObjectReference)) != 0)
        Fail(scope, LM_LOCATION, E_FAIL, u"Unknown node name, %ls was passed", static_cast<const OLECHAR*>(name));
    CopyConstructObject(source.Get(), clientIdNode.Get(), how);
}

namespace {

/// The object the host made of the source: the last of its array for a copy, the first for a
/// clone; null for an empty array.
ComPtr<LMObject> HostDuplicate(LMComException& scope, Main& main, LMObject* source, ModifyDiagram::Duplicate how)
{
    if (!main.m_pContext) Fail(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    bool copy = how == ModifyDiagram::Duplicate::Copy;
    SAFEARRAY* made = nullptr;
    ThrowIfFailed(scope, copy ? main.m_pContext->CopyObject(source, &made) : main.m_pContext->CloneObject(source, &made));
    std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> owned(made, SafeArrayDestroy);
    if (!made) return nullptr;
    SafeArrayVector objects;
    ThrowIfFailed(scope, objects.Attach(made, false));
    if (objects.Count() == 0) return nullptr;
    CComVariant item;
    ThrowIfFailed(scope, objects.GetItem(copy ? objects.Count() - 1 : 0, &item));
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, VariantToObject(item, &object));
    return object;
}

} // namespace

void ModifyDiagram::CopyConstructObject(IXMLDOMNode* source, IXMLDOMNode* clientIdNode, Duplicate how)
{
    bool copy = how == Duplicate::Copy;
    LMTraceScope scope(copy ? u"ModifyDiagram::CopyConstructObject" : u"ModifyDiagram::CloneConstructObject");
    ComPtr<LMObject> original = GetReferencedFrame(source, true, false);
    if (!original) return; // deleted since the client saw it
    // A frame, schematic or diagram copied here would be an object no diagram shows.
    if (!IsObjectClassMember(original, u"PlantObject"))
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The object with id %ld is not a plant object", GetObjectId(original));
    ComPtr<IXMLDOMElement> clientId;
    if (HRESULT hr = clientIdNode->QueryInterface(IID_PPV_ARGS(&clientId)); FAILED(hr))
        Fail(scope, LM_LOCATION, hr, u"The last child of the action is no element");
    // An object without an owner is copied on its own; the host copies what an owner holds with it.
    ComPtr<LMObject> made;
    if (!copy || GetObjectFrame(original)) made = HostDuplicate(scope, main, original.Get(), how);
    if (!made) ThrowIfFailed(scope, copy ? original->Copy(&made) : original->Clone(&made));
    if (!made) return;
    TransferXMLAttribute(clientId.Get(), made.Get(), main.Name(MainName::ClientId), u"ClientId", Kind::String);
    main.NewObjectIds(Diagram()).Insert(GetObjectId(made));
}
