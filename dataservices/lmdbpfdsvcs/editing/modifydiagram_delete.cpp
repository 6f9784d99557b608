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

namespace {

/// Refuses the delete of a pipe segment a line still lies on: every reader of a P&ID asks each
/// line for its segment (the diagram's objects, the pipe browser, the connector's page), and a
/// line on none fails them for the whole diagram. The line goes first, or with its drawings.
void CheckNoLineOnSegment(LMComException& scope, LMObject* object)
{
    if (!IsObjectClassMember(object, u"PipeSegment")) return;
    ComPtr<LMAttribute> lines = FindObjectAttribute(object, u"Connections", CComVariant());
    for (LONG i = 1, count = lines ? GetAttributeValueCount(lines) : 0; i <= count; ++i) {
        ComPtr<LMObject> line = IsAttributeValueSetAt(lines, i) ? GetAttributeObjectAtPtr(lines, i) : nullptr;
        if (!line) continue;
        Fail(scope, LM_LOCATION, E_INVALIDARG,
             u"The pipe segment with id %ld cannot be deleted: the line %ls (id %ld) lies on it; delete the line first",
             GetObjectId(object), GetObjectName(line, false).m_str, GetObjectId(line));
    }
}

} // namespace

void ModifyDiagram::DeleteObject(IXMLDOMNode* element)
{
    LMTraceScope scope(u"ModifyDiagram::DeleteObject");
    ComPtr<LMObject> object = GetReferencedFrame(element, true, false);
    if (!object) Fail(scope, LM_LOCATION, E_FAIL, u"Referenced frame could not be found");
    if (main.FrameClass(object, u"Hold") || !main.ClassMember(object, u"ItemsWithClientIds")) return;
    // A drawn item goes by its AnnotationElement, with the repair of what it leaves: deleted
    // here, a connector's end would leave the connector without it, which no Open can page.
    if (!main.ClassMember(object, u"PlantObject"))
        Fail(scope, LM_LOCATION, E_INVALIDARG,
             u"The object with id %ld is no plant object: a drawn item is deleted by its AnnotationElement", GetObjectId(object));
    CheckNoLineOnSegment(scope, object.Get());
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
