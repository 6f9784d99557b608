// The Delete action of the modify request: a drawn item destroyed with the repair around it,
// or a plant object deleted with its drawings on every diagram.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/destroyannotation.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"

using namespace lmediting;

void ModifyDiagram::Delete(IXMLDOMNode* action)
{
    LMTraceScope scope(u"ModifyDiagram::Delete");
    if (main.m_pResponse) main.m_pResponse->MarkActionStart(-1, CComVariant());
    CComBSTR name;
    ComPtr<IXMLDOMNode> child = ActionChild(scope, action, name);
    if (_wcsicmp(name, main.Name(MainName::AnnotationElement)) == 0)
        DeleteAnnotation(child.Get());
    else if (_wcsicmp(name, main.Name(MainName::PresentedObjectReference)) == 0)
        DeleteObject(child.Get());
    else
        Fail(scope, LM_LOCATION, E_FAIL, u"Unknown node name, %ls was passed", static_cast<const OLECHAR*>(name));
}

void ModifyDiagram::DeleteAnnotation(IXMLDOMNode* element)
{
    LMTraceScope scope(u"ModifyDiagram::DeleteAnnotation");
    EndOperationGuard operation(main.m_pContext.Get());
    // An item the lookup cannot reach is one the client may have lost already.
    ComPtr<LMObject> frame = LookUpFrame(element, false);
    if (!frame) return; // deleted since the client drew it
    // A schematic, a diagram or another diagram's item would go with all it holds.
    CheckDrawnOnDiagram(frame.Get());
    ThrowIfFailed(scope, DestroyAnnotation(main, frame.Get()));
}

void ModifyDiagram::DeleteObject(IXMLDOMNode* element)
{
    LMTraceScope scope(u"ModifyDiagram::DeleteObject");
    ComPtr<LMObject> object = GetReferencedFrame(element, true, false);
    if (!object) Fail(scope, LM_LOCATION, E_FAIL, u"Referenced frame could not be found");
    if (main.FrameClass(object, u"Hold") || !main.ClassMember(object, u"ItemsWithClientIds")) return;
    if (ComPtr<LMAttribute> drawings = FindObjectAttribute(object, u"Representations", CComVariant())) {
        // Read once: each delete leaves a hole until the operation ends, so the indexes hold.
        for (LONG i = GetAttributeValueCount(drawings); i >= 1; --i) {
            ComPtr<LMObject> drawing = IsAttributeValueSetAt(drawings, i) ? GetAttributeObjectAtPtr(drawings, i) : nullptr;
            if (drawing) ThrowIfFailed(scope, drawing->Delete());
        }
    }
    // A drawing's deletion may take its object along (a sheet connector goes with its last
    // drawing connector): what is gone is deleted already.
    ComPtr<LMObject> live;
    if (FAILED(lmdbpfdutils::StoreOf(scope, main)->GetObject(GetObjectId(object), &live)) || !live) {
        SetErrorInfo(0, nullptr);
        return;
    }
    ThrowIfFailed(scope, object->Delete());
}
