// A label symbol made by a script on a diagram: its template from the symbol path, a new frame
// on the current schematic, its definitions and links from the label editor, then its placement
// in the current case.
#include <cmath>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "host/templates.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"

namespace {

/// A failure of this method's own: the thread's error object belongs to an earlier call.
[[noreturn]] void Refuse(LMComException& scope, const ErrorLocation& where, const OLECHAR* text)
{
    SetErrorInfo(0, nullptr);
    scope.Throw(where, E_FAIL, u"%ls", text);
}

/// Refuses a placement value that would be stored and is no finite number: the label would be
/// drawn nowhere. An attach value is stored only above 0, so NaN and -inf there write nothing.
void CheckPlacement(LMComException& scope, double x, double y, double scale, double rotation, double attachX,
                    double attachY, double attachParameter)
{
    const struct {
        const OLECHAR* name;
        double value;
        bool stored;
    } values[] = {{u"dX", x, true},
                  {u"dY", y, true},
                  {u"vScale", scale, true},
                  {u"vRotation", rotation, true},
                  {u"vAttachX", attachX, attachX > 0},
                  {u"vAttachY", attachY, attachY > 0},
                  {u"vAttachParameter", attachParameter, attachParameter > 0}};
    for (const auto& value : values) {
        if (!value.stored || std::isfinite(value.value)) continue;
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"The argument %ls is not a finite number", value.name);
    }
}

/// The label's placement, written in the current case in this order; an attach value only above 0.
void WritePlacement(Main& main, LMObject* frame, double x, double y, double scale, double rotation,
                    const OLECHAR* reflection, const OLECHAR* category, BSTR symbolPath, double attachX, double attachY,
                    LONG attachIndex, double attachParameter)
{
    const LONG caseId = main.m_currentCase;
    const struct {
        const OLECHAR* name;
        double value;
    } placement[] = {{u"X", x}, {u"Y", y}, {u"Scale", scale}, {u"Rotation", rotation}};
    for (const auto& real : placement) SetRealAttribute(frame, real.name, caseId, real.value);
    SetStringAttribute(frame, u"Reflection", reflection, caseId);
    SetStringAttribute(frame, u"Category", category, caseId);
    SetStringAttribute(frame, u"Display", symbolPath, caseId);
    const struct {
        const OLECHAR* name;
        double value;
    } attach[] = {{u"AttachX", attachX},
                  {u"AttachY", attachY},
                  {u"AttachIndex", static_cast<double>(attachIndex)},
                  {u"AttachParameter", attachParameter}};
    for (const auto& real : attach)
        if (real.value > 0) SetRealAttribute(frame, real.name, caseId, real.value);
}

} // namespace

HRESULT Main::CreateLabelSymbol(LMObject* diagram, BSTR symbolPath, double x, double y, double scale, double rotation,
                                const OLECHAR* reflection, const OLECHAR* category, LMObject* labelledItem,
                                double attachX, double attachY, LONG attachIndex, double attachParameter,
                                VARIANT_BOOL thisDocumentOnly)
{
    LMTraceScope scope(u"Main::CreateLabelSymbol");
    try {
        // The host's operation ends on every way out, a refusal included.
        lmediting::EndOperationGuard operation(m_pContext.Get());
        CheckPlacement(scope, x, y, scale, rotation, attachX, attachY, attachParameter);
        if (!diagram || !FrameClass(diagram, u"Diagram")) Refuse(scope, LM_LOCATION, u"The item passed was not of class diagram");
        if (!m_pContext || !m_pClassLibrary) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
        }
        CurrentDiagramScope current(*this, diagram);
        CComBSTR templateId;
        ConvertSymbolPathToTemplateId(templateId, symbolPath);
        if (templateId.Length() == 0) Refuse(scope, LM_LOCATION, u"Unable to retrieve the template name passed");
        ComPtr<LMQTemplateStore> store;
        ThrowIfFailed(scope, m_pContext->GetTemplateStore(&store));
        if (!store) Refuse(scope, LM_LOCATION, u"Unable to open the template store");
        ComPtr<LMQTemplate> templ;
        store->GetTemplate(templateId, CComVariant(), &templ);
        if (!templ) Refuse(scope, LM_LOCATION, u"Unable to retrieve a template for the name passed");
        ComPtr<LMObject> represented;
        if (labelledItem) {
            // A label hangs on an item of its own diagram: drawn elsewhere, it would be drawn there.
            ModifyDiagram(*this).CheckDrawnOnDiagram(labelledItem);
            ComPtr<LMAttribute> represents;
            GetAttributeObject(labelledItem, u"Represents", CComVariant(LONG{-1}), represents);
            GetAttributeValueObject(represents.Get(), represented);
        }
        ComPtr<LMClass> cls;
        ThrowIfFailed(scope, m_pClassLibrary->GetClass(CComBSTR(u"LabelSymbol"), &cls));
        if (!cls) Refuse(scope, LM_LOCATION, u"Unable to find the class labelsymbol in the classstore");
        ComPtr<LMObject> frame = ModifyDiagram::CreateGraphicFrame(*this, diagram, cls.Get(), false);
        if (!frame) return S_OK;
        // Placed by its attach point only, the label is not attached to the item.
        LMObject* attachedTo = attachX != 0.0 && attachY != 0.0 ? labelledItem : nullptr;
        ModifyDiagram::FillInBasicLabel(*this, diagram, frame.Get(), templ.Get(), attachedTo, represented.Get(),
                                        thisDocumentOnly);
        WritePlacement(*this, frame.Get(), x, y, scale, rotation, reflection, category, symbolPath, attachX, attachY,
                       attachIndex, attachParameter);
    }
    LM_CATCH_FRAME(scope)
}
