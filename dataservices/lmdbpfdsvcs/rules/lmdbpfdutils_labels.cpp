// Diagram rules of labels: a label's definition per diagram and the template that lays it out,
// definitions for a further diagram, hidden labels, template ids of symbol paths, filtered
// categories; and the upkeep that keeps definitions and mass-balance views in step with new
// unit sets and new labelled objects.
#include <limits>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "rules/lmdbdatasheetutils.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "win/wintext.h"

namespace {

using lmdbpfdutils::ForEachTemplateNode;

/// The objects of a many-valued attribute that hold one; empty when the class lacks it.
void ObjectsOf(PointerArray<LMObject>& objects, LMObject* object, const OLECHAR* name)
{
    if (FindObjectAttribute(object, name, CComVariant())) GetObjectListAttribute(objects, object, name, true);
}

} // namespace

// ---- Definitions and templates

void Main::GetLabelDefinition(ComPtr<LMObject>& definition, LMObject* label, LONG documentId, bool noThrow)
{
    LMTraceScope scope(u"Main::GetLabelDefinition");
    definition.Reset();
    if (!label) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<LMAttribute> labels;
    LONG count = GetAttributeObjectWithCount(label, u"Labels", LM_CASE_BASE, labels);
    for (LONG i = 1; i <= count; ++i) {
        // Slots may be empty, and an empty one must not end the search.
        if (!IsAttributeValueSetAt(labels, i)) continue;
        ComPtr<LMObject> candidate = GetAttributeObjectAtPtr(labels, i);
        if (!candidate) continue;
        // An id of 0 accepts the first definition of any diagram, and DiagramId is then not read.
        // With definitions for diagrams 12 and 15, asking for 15 gives the second and asking for 0
        // the first.
        if (documentId == 0 || GetIntegerAttribute(candidate, u"DiagramId", m_currentCase) == documentId) {
            definition = candidate;
            return;
        }
    }
    if (!noThrow) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"A label definition could not be found for this label");
}

HRESULT Main::GetLabelTemplate(LMObject* definition, ComPtr<LMQTemplate>& templ, bool report)
{
    LMTraceScope scope(u"Main::GetLabelTemplate");
    templ.Reset();
    // S_OK does not promise a template: no definition, no TemplateId and no template store all
    // leave templ null. Callers have to test both the result and templ.
    if (!definition) return S_OK;
    CComBSTR id;
    GetNamedAttributeXMLText(definition, u"TemplateId", m_currentCase, id);
    if (id.Length() == 0) return S_OK;
    LMQContext* context = lmdbpfdutils::ContextOf(scope, *this);
    ComPtr<LMQTemplateStore> store;
    ThrowIfFailed(scope, context->GetTemplateStore(&store));
    if (!store) return S_OK;
    HRESULT hr = store->GetTemplate(id, CComVariant(), &templ);
    if (SUCCEEDED(hr)) return S_OK;

    // The failure goes back to the caller with its own error object, whatever the report does.
    ComPtr<IErrorInfo> failure;
    // GetErrorInfo takes the error object off the thread. It is held here while the message is
    // reported, since the calls made for that could replace it, and is put back before the return.
    if (GetErrorInfo(0, &failure) != S_OK) failure = nullptr;
    if (report) {
        CComBSTR text(u"Unable to find the template ");
        text.Append(id);
        text.Append(u" in the template store");
        ThrowIfFailed(scope, text.IsNull() ? E_OUTOFMEMORY : m_messages.ReportMessageOnce(text));
    }
    SetErrorInfo(0, failure.Get());
    return hr;
}

// Uses the label's first definition, of whatever diagram, as the pattern: for each template node
// it creates a definition on the given diagram bound to the same object, and adds it to Labels.
HRESULT Main::CreateLabelForThisDiagram(LMObject* label, LMObject* diagram)
{
    LMTraceScope scope(u"Main::CreateLabelForThisDiagram");
    try {
        ComPtr<LMObject> definition;
        GetLabelDefinition(definition, label, 0, false);
        ComPtr<LMQTemplate> templ;
        ThrowIfFailed(scope, GetLabelTemplate(definition, templ, true));
        if (!templ) return S_OK;
        ComPtr<LMAttribute> labels;
        GetAttributeObject(label, u"Labels", labels);
        ForEachTemplateNode(scope, templ, [&](LMQTemplateNode* node) {
            ComPtr<LMObject> bound;
            // Only a false answer skips the node. True with a null object goes on and makes a
            // definition bound to nothing.
            if (!lmdbpfdutils::DefinitionNodeObject(scope, *this, definition, node, bound)) return;
            ComPtr<LMObject> made;
            ThrowIfFailed(scope, templ->CreateDefinition(diagram, bound, m_currentCase, &made));
            if (made) AddObjectToAttribute(labels, made);
        });
        scope.hr = S_OK;
    }
    LM_CATCH_FRAME(scope)
}

// Has three outcomes: true with the bound object, true with null when the definition names no
// position or nothing is bound there, and false when this template node has no datasheet node at
// the position.
bool lmdbpfdutils::DefinitionNodeObject(LMComException& scope, Main& main, LMObject* definition, LMQTemplateNode* node,
                                        ComPtr<LMObject>& bound)
{
    bound.Reset();
    const LONG position = main.DefinitionNodePosition(definition);
    if (position == -1) return true;
    ComPtr<LMDatasheetNode> datasheetNode;
    ThrowIfFailed(scope, node->GetNodeAt(position, &datasheetNode));
    if (!datasheetNode) return false;
    bound = GetNodeObjects(definition, datasheetNode);
    return true;
}

// ---- Hidden labels, template ids, categories

bool Main::LabelIsHidden(LMObject* label, LONG documentId)
{
    LMTraceScope scope(u"Main::LabelIsHidden");
    if (!label) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<LMAttribute> hiddenOn;
    GetAttributeObject(label, u"HiddenOn", hiddenOn);
    // IntegerIndex counts from 1, so above 0 means the document is listed.
    return lmdbpfdutils::IntegerIndex(hiddenOn, documentId) > 0;
}

// Looks only at the first NodeIndices value and turns it from 1-based to zero-based: a stored 3
// gives 2. A stored 0 gives -1, the same answer as no value.
LONG Main::DefinitionNodePosition(LMObject* definition)
{
    LMTraceScope scope(u"Main::LabelIsHidden");
    if (!definition) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<LMAttribute> indices;
    LONG count = GetAttributeObjectWithCount(definition, u"NodeIndices", LM_CASE_BASE, indices);
    if (count < 1 || !IsAttributeValueSetAt(indices, 1)) return -1;
    const LONG index = GetAttributeIntegerAt(indices, 1);
    // The lowest integer has no position below it: it names none.
    return index == std::numeric_limits<LONG>::min() ? -1 : index - 1;
}

// Takes the file name without folder and extension: for "A\Flow.sym" the length is 10, end is 6
// and start is 2, which leaves "Flow". Only the backslash separates folders; a forward slash stays
// in the name.
void Main::ConvertSymbolPathToTemplateId(CComBSTR& templateId, const OLECHAR* path)
{
    LMTraceScope scope(u"Main::ConvertSymbolPathToTemplateId");
    templateId.Empty();
    constexpr size_t kExtension = 4; // a dot and three letters, taken as read
    if (!path) return;
    const std::u16string_view text(path);
    // Nothing before the start of the path is read: a path no longer than its extension has no name.
    if (text.size() <= kExtension) return;
    const size_t end = text.size() - kExtension;
    // The character at `end` is looked at too; the last three characters are not.
    size_t slash = text.substr(0, end + 1).rfind(u'\\');
    size_t start = slash == std::u16string_view::npos ? 0 : slash + 1;
    // Catches a path with nothing between the last backslash and the extension, such as "A\.sym",
    // where both are 2. A backslash at `end` puts start past it, and the unsigned subtraction
    // below would wrap round.
    if (start >= end) return;
    templateId.Attach(SysAllocStringLen(path + start, static_cast<UINT>(end - start)));
    if (templateId.IsNull()) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
}

void Main::Filteredcategories(CComBSTR& text, LMObject* diagram)
{
    LMTraceScope scope(u"Main::Filteredcategories");
    if (!diagram) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"Diagram item not passed");
    // Starts as an empty string and not as null, so a diagram without filtered categories gives
    // empty text and does not set off the memory check below.
    text = u"";
    ComPtr<LMAttribute> categories;
    GetAttributeObject(diagram, u"FilteredCategories", categories);
    if (IsAttributeValueSet(categories)) GetAttributeXMLText(categories, text);
    if (text.IsNull()) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
}

// ---- Label upkeep

HRESULT Main::ChangeLabelDimensionSet(LMObject* label, LONG documentId, const OLECHAR* unitSet)
{
    // Failures are raised to the caller, as there is no catch here; the HRESULT returned is S_OK,
    // also when the label has no definition on this diagram or no template.
    LMTraceScope scope(u"Main::ChangeLabelDimensionSet");
    ComPtr<LMObject> definition;
    GetLabelDefinition(definition, label, documentId, true);
    if (!definition) return S_OK;

    ComPtr<LMQTrigger> trigger;
    ThrowIfFailed(scope, definition->GetTrigger(CComBSTR(u"Label"), &trigger));
    // Runs before Units is read, so the comparison below sees the values as the trigger left them.
    ThrowIfFailed(scope, ProcessTrigger(trigger, m_pContext));

    ComPtr<LMQTemplate> templ;
    ThrowIfFailed(scope, GetLabelTemplate(definition, templ, true));
    if (!templ) return S_OK;
    const CComBSTR setName(unitSet);
    ForEachTemplateNode(scope, templ, [&](LMQTemplateNode* node) {
        ComPtr<LMAttribute> units, set;
        const LONG count = GetAttributeObjectWithCount(definition, u"Units", LM_CASE_BASE, units);
        GetAttributeObject(definition, u"UnitSet", set);
        // Written from inside the node walk, so a template without nodes leaves the stored set
        // name alone. A null unitSet is stored as empty text.
        PutAttributeValueString(set, setName ? static_cast<const OLECHAR*>(setName) : u"");
        for (LONG k = 0; k < count; ++k) {
            CComBSTR current = GetAttributeXMLTextAtBSTR(units, k + 1);
            ComPtr<LMQUnitsField> unitsField;
            // The node counts its units fields from 0 and the attribute its values from 1: field 0
            // belongs to value 1.
            ThrowIfFailed(scope, node->GetUnitsField(k, &unitsField));
            CComBSTR unit;
            if (unitsField) ThrowIfFailed(scope, unitsField->GetUnitForSet(setName, &unit));
            // A value that already matches is not written again. A node without a field at k
            // leaves unit null, so any text stored there is replaced by empty text.
            if (std::u16string_view(current.View()) == unit.View()) continue;
            PutAttributeValueIndexedString(units, k + 1, unit ? static_cast<const OLECHAR*>(unit) : u"");
        }
    });
    return S_OK;
}

HRESULT Main::ChangeLabelledFrame(LMObject* label, LMObject* newObject)
{
    LMTraceScope scope(u"Main::ChangeLabelledFrame");
    if (!label) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    PointerArray<LMObject> definitions;
    // Takes the definitions of every diagram, not only one, so the label follows the new object
    // wherever it is shown.
    GetObjectListAttribute(definitions, label, u"Labels", true);
    for (LONG i = 0; i < definitions.Count(); ++i) {
        ComPtr<LMQTemplate> templ;
        ThrowIfFailed(scope, GetLabelTemplate(definitions[i], templ, false));
        // A definition without a template ends nothing: the later ones still follow the object.
        if (!templ) continue;
        // The answer of AssignNodeObject is not used: a node that accepts no object of this class
        // keeps its binding, and the walk goes on.
        ForEachTemplateNode(scope, templ, [&](LMQTemplateNode* node) { AssignNodeObject(definitions[i], node, newObject); });
    }
    return S_OK;
}

HRESULT Main::ChangeMassBalanceLabelledFrame(LMObject* dataView, LMObject* newObject, LMQTemplate* templ)
{
    LMTraceScope scope(u"Main::ChangeMassBalanceLabelledFrame");
    ForEachTemplateNode(scope, templ, [&](LMQTemplateNode* node) { AssignNodeObject(dataView, node, newObject); });
    return S_OK;
}

// Walks from the object to its representations, on to their label symbols, and binds each label's
// definitions to the object. A class without either list simply ends that branch.
HRESULT Main::UpdateLabels(LMObject* object)
{
    LMTraceScope scope(u"Main::UpdateLabels");
    if (!object) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    PointerArray<LMObject> representations;
    ObjectsOf(representations, object, u"Representations");
    for (LONG i = 0; i < representations.Count(); ++i) {
        PointerArray<LMObject> labels;
        ObjectsOf(labels, representations[i], u"LabelSymbols");
        for (LONG j = 0; j < labels.Count(); ++j) ThrowIfFailed(scope, ChangeLabelledFrame(labels[j], object));
    }
    return S_OK;
}

HRESULT Main::UpdateMassBalanceTableLabels(LMObject* newObject, LMObject* holder, LMObject* diagram)
{
    LMTraceScope scope(u"Main::UpdateMassBalanceTableLabels");
    if (!holder) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    // Views are matched by this id, so those that belong to other diagrams keep their bindings.
    const LONG diagramId = GetObjectId(diagram);
    PointerArray<LMObject> views;
    GetObjectListAttribute(views, holder, u"DataViews", true);
    for (LONG i = 0; i < views.Count(); ++i) {
        ComPtr<LMQTemplate> templ;
        ThrowIfFailed(scope, GetLabelTemplate(views[i], templ, false));
        // A view without a template ends nothing: the later views are still looked at.
        if (!templ) continue;
        CComBSTR name;
        ThrowIfFailed(scope, templ->GetName(&name));
        // The null test must come first because _wcsicmp needs a string. The comparison ignores
        // case, but the name has to match in full.
        if (name.IsNull() || _wcsicmp(name, u"Mass Balance Insert") != 0) continue;
        if (GetIntegerAttribute(views[i], u"DiagramId", LM_CASE_BASE) != diagramId) continue;
        ThrowIfFailed(scope, ChangeMassBalanceLabelledFrame(views[i], newObject, templ));
    }
    return S_OK;
}
