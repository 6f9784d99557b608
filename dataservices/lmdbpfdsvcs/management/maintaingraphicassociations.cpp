// The references of a submitted copy: what its copies label, annotate, hang on or attach to is
// re-pointed to the copy of that target; copies of labels hidden on the diagram go, and every
// label copy must have its templates and keeps its field values as they were shown at the submit.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "labels/datafields.h"
#include "main.h"
#include "management/submitdiagram.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"

namespace {

/// The label definition at a 1-based index of a label's Labels; null for a hole.
ComPtr<LMObject> DefinitionAt(LMAttribute* labels, LONG index)
{
    ComPtr<LMObject> definition;
    if (IsAttributeValueSetAt(labels, index)) GetAttributeObjectAt(labels, index, definition);
    return definition;
}

/// The template of a label definition; a template the store lacks refuses the submit.
ComPtr<LMQTemplate> RequireTemplate(LMComException& scope, Main& main, LMObject* definition)
{
    ComPtr<LMQTemplate> templ;
    if (FAILED(main.GetLabelTemplate(definition, templ, true))) {
        SetErrorInfo(0, nullptr); // the lookup's own error is replaced
        scope.Throw(LM_LOCATION, E_FAIL,
                    u"This diagram contains labels for which there is no matching template.\n"
                    u"This diagram cannot be submitted until they are fixed or removed.");
    }
    return templ;
}

/// The copy's field values become the source's as shown now, frozen as submitted field data:
/// every template node rewrites them, the last node's result staying. A field without a type
/// makes no text and keeps the copy's own.
void SubmitLabelFields(LMComException& scope, Main& main, LMQTemplate* templ, LMObject* source, LMObject* copy)
{
    LONG nodeCount = 0;
    ThrowIfFailed(scope, templ->GetNodeCount(&nodeCount));
    for (LONG n = 1; n <= nodeCount; ++n) {
        ComPtr<LMQTemplateNode> node;
        ThrowIfFailed(scope, templ->GetNode(n, &node));
        ComPtr<LMAttribute> sourceFields = FindObjectAttribute(source, u"Fields", CComVariant(main.m_currentCase));
        ComPtr<LMAttribute> copyFields = FindObjectAttribute(copy, u"Fields", CComVariant(main.m_currentCase));
        if (!sourceFields || !copyFields) continue;
        const LONG fieldCount = GetAttributeValueCount(sourceFields);
        for (LONG k = 1; k <= fieldCount; ++k) {
            CComBSTR text = GetAttributeXMLTextAtBSTR(sourceFields, k);
            CComBSTR submitted;
            DataFields builder;
            builder.m_pService = &main;
            ThrowIfFailed(scope, builder.MakeSubmittedLabelFieldXML(source, node, k, text, &submitted));
            if (submitted) PutAttributeValueIndexedString(copyFields, k, submitted);
        }
    }
}

/// The copies of the frame by the id each was copied from, the first copy of an id kept.
SubmittedCopies CopiesByPreviousId(Main& main, const PointerArray<LMObject>& copies)
{
    SubmittedCopies found;
    found.byPreviousId.reserve(static_cast<size_t>(copies.Count()));
    for (LONG i = 0; i < copies.Count(); ++i) {
        bool present = false;
        const LONG previousId = GetIntegerAttribute(copies[i], u"PreviousId", main.m_currentCase, &present);
        if (present && previousId > 0) found.byPreviousId.emplace(previousId, copies[i]);
    }
    return found;
}

/// A connector copy's ends attach to the copies of what the source ends attach to.
void MaintainConnectorEnds(LMComException& scope, Main& main, const SubmittedCopies& copies, LMObject* connector)
{
    for (const OLECHAR* end : {u"Start", u"End"}) {
        ComPtr<LMObject> copiedEnd = GetHeldObject(connector, end);
        if (!copiedEnd) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        }
        const LONG previousId = GetIntegerAttribute(copiedEnd, u"PreviousId", main.m_currentCase);
        if (previousId <= 0) continue;
        ComPtr<LMObject> sourceEnd = lmdbpfdxml::GetObjectById(scope, main, previousId);
        for (const OLECHAR* name : {u"ObjectSymbol", u"DrawingConnector"})
            main.MaintainAssociation(copies, copiedEnd, sourceEnd, name);
    }
}

} // namespace

PointerArray<LMObject> DrawnElementsOf(Main& main, LMObject* frame)
{
    const CComVariant atCase(main.m_currentCase);
    ComPtr<LMAttribute> drawn;
    GetAttributeObject(frame, u"DrawnElements", atCase, drawn);
    PointerArray<LMObject> elements(GetAttributeValueCount(drawn));
    GetObjectListAttributeQualified(elements, frame, u"DrawnElements", atCase, true);
    return elements;
}

void RequireLabelTemplates(Main& main, LMObject* current, LONG diagramId)
{
    LMTraceScope scope(u"RequireLabelTemplates");
    const PointerArray<LMObject> elements = DrawnElementsOf(main, current);
    for (LONG i = 0; i < elements.Count(); ++i) {
        LMObject* label = elements[i];
        if (!main.FrameClass(label, u"LabelSymbol") || main.LabelIsHidden(label, diagramId)) continue;
        ComPtr<LMAttribute> labels = FindObjectAttribute(label, u"Labels", CComVariant());
        for (LONG k = 1; labels && k <= GetAttributeValueCount(labels); ++k)
            RequireTemplate(scope, main, DefinitionAt(labels, k));
    }
}

void Main::MaintainGraphicAssociations(LMObject* diagram, LMObject* submitted)
{
    LMTraceScope scope(u"Main::MaintainGraphicAssociations");
    // A snapshot: deleting a hidden label's copy leaves a hole that a forward walk of the list
    // itself would skip the next element over once the hole closes.
    const PointerArray<LMObject> copies = DrawnElementsOf(*this, submitted);
    SubmittedCopies byPreviousId = CopiesByPreviousId(*this, copies);
    const LONG diagramId = GetObjectId(diagram);
    for (LONG i = 0; i < copies.Count(); ++i) {
        LMObject* copy = copies[i];
        const FrameClassName frameClass = GetFrameClass(copy);
        if (frameClass.Is(u"Connector")) {
            MaintainConnectorEnds(scope, *this, byPreviousId, copy);
            continue;
        }
        const LONG previousId = GetIntegerAttribute(copy, u"PreviousId", m_currentCase);
        ComPtr<LMObject> source = lmdbpfdxml::GetObjectById(scope, *this, previousId);
        if (frameClass.Is(u"LabelSymbol")) {
            if (LabelIsHidden(copy, diagramId)) {
                if (IsSameObject(byPreviousId.Find(previousId), copy)) byPreviousId.byPreviousId.erase(previousId);
                ThrowIfFailed(scope, copy->Delete());
                continue;
            }
            MaintainAssociation(byPreviousId, copy, source, u"LabelledObject");
            SubmitLabelSymbolFields(source, copy);
        } else if (frameClass.Is(u"Annotation")) {
            MaintainAssociation(byPreviousId, copy, source, u"AnnotatedObject");
        } else if (frameClass.Is(u"ObjectSymbol")) {
            MaintainAssociation(byPreviousId, copy, source, u"Symbol");
        }
    }
}

void Main::MaintainAssociation(const SubmittedCopies& copies, LMObject* holder, LMObject* sourceHolder,
                               const OLECHAR* name)
{
    LMTraceScope scope(u"Main::MaintainAssociation");
    ComPtr<LMObject> target = GetHeldObject(sourceHolder, name);
    if (!target) return;
    // A target drawn on no element of this frame (another diagram's) stays the reference.
    if (LMObject* copy = copies.Find(GetObjectId(target))) SetObjectAttribute(holder, name, copy);
}

void Main::SubmitLabelSymbolFields(LMObject* source, LMObject* copy)
{
    LMTraceScope scope(u"Main::SubmitLabelSymbolFields");
    ComPtr<LMAttribute> sourceLabels = FindObjectAttribute(source, u"Labels", CComVariant());
    ComPtr<LMAttribute> copyLabels = FindObjectAttribute(copy, u"Labels", CComVariant());
    if (!sourceLabels || !copyLabels) return;
    const LONG count = GetAttributeValueCount(copyLabels);
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMObject> definition = DefinitionAt(sourceLabels, i);
        ComPtr<LMObject> copied = DefinitionAt(copyLabels, i);
        if (!definition && !copied) continue;
        ComPtr<LMQTemplate> templ = RequireTemplate(scope, *this, definition);
        if (templ && copied) SubmitLabelFields(scope, *this, templ, definition, copied);
    }
}
