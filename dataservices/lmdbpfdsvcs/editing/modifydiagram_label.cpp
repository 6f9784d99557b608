// Labels: a new label symbol built from the template its smart-label symbol names, with one
// definition per document that shows it, and the edits of an existing label (transform, case,
// field values, units, leaders and the item it is attached to).
#include <memory>
#include <string_view>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "host/templates.h"
#include "labels/datafields.h"
#include "main.h"
#include "objectdb/codes.h"
#include "reading/valueoperations.h"
#include "rules/lmdbdatasheetutils.h"
#include "rules/lmdbpfdutils.h"
#include "topology/relationremoval.h"

using namespace lmediting;

namespace {

/// A whole decimal number of 32 bits, else E_INVALIDARG naming the attribute and the text: a
/// case read from its leading digits would switch the label to a case nobody sent.
LONG ReadInteger(LMComException& scope, const OLECHAR* attributeName, const OLECHAR* text)
{
    const std::u16string_view digits(text ? text : u"");
    const bool negative = !digits.empty() && digits[0] == u'-';
    size_t i = !digits.empty() && (digits[0] == u'-' || digits[0] == u'+') ? 1 : 0;
    long long value = 0;
    bool valid = i < digits.size();
    for (; valid && i < digits.size(); ++i) {
        valid = digits[i] >= u'0' && digits[i] <= u'9' && value <= 2147483648LL;
        value = value * 10 + (digits[i] - u'0');
    }
    if (negative) value = -value;
    if (!valid || value > 2147483647LL || value < -2147483648LL)
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The value '%ls' of %ls is not a whole number", text ? text : u"",
             attributeName);
    return static_cast<LONG>(value);
}

/// Hands the definition's "Label" trigger to Main, as when that attribute changes: the field
/// values, events and dependent labels are brought up to date there.
void RefreshLabel(LMComException& scope, Main& main, LMObject* definition)
{
    ComPtr<LMQTrigger> trigger;
    ThrowIfFailed(scope, definition->GetTrigger(CComBSTR(u"Label"), &trigger));
    ThrowIfFailed(scope, main.ProcessTrigger(trigger.Get(), main.m_pContext.Get()));
}

/// The dimension set a new label starts in: "CurrentDimensionSet" of object 1, else "SI".
CComBSTR CurrentDimensionSet(LMComException& scope, Main& main)
{
    CComBSTR set;
    VARIANT_BOOL exists = VARIANT_FALSE;
    if (main.m_pObjectStore && SUCCEEDED(main.m_pObjectStore->ObjectExists(1, &exists)) && exists) {
        ComPtr<LMObject> plant;
        ThrowIfFailed(scope, main.m_pObjectStore->GetObject(1, &plant));
        ComPtr<LMAttribute> attribute = FindObjectAttribute(plant.Get(), u"CurrentDimensionSet", CComVariant(LONG{-1}));
        if (attribute && IsAttributeValueSet(attribute)) GetAttributeXMLText(attribute, set);
    }
    if (set.Length() == 0) set = u"SI";
    return set;
}

/// The template items (null for an absent one, which holds its place only).
std::vector<ComPtr<LMQTemplateNode>> TemplateItems(LMComException& scope, LMQTemplate* templ)
{
    LONG count = 0;
    ThrowIfFailed(scope, templ->GetNodeCount(&count));
    std::vector<ComPtr<LMQTemplateNode>> items;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMQTemplateNode> item;
        ThrowIfFailed(scope, templ->GetNode(i, &item));
        items.push_back(item);
    }
    return items;
}

/// The whole number of the element's "Id"; false when the node is no element or has none.
bool ElementId(LMComException& scope, Main& main, IXMLDOMNode* node, LONG& id)
{
    ComPtr<IXMLDOMElement> element = AsElement(node);
    CComBSTR text = element ? AttributeText(scope, element.Get(), main.Name(MainName::Id)) : CComBSTR();
    if (!text) return false;
    id = WholeNumberAttribute(scope, main.Name(MainName::Id), text);
    return true;
}

/// Refuses a Field whose Id no template item holds: its value would go nowhere.
void CheckFieldHeld(LMComException& scope, Main& main, IXMLDOMNode* field,
                    const std::vector<ComPtr<LMQTemplateNode>>& items)
{
    LONG id = 0;
    if (!field || !ElementId(scope, main, field, id)) return;
    for (const ComPtr<LMQTemplateNode>& item : items) {
        if (!item) continue;
        CComVariant number;
        ComPtr<LMQTemplateField> definition;
        ThrowIfFailed(scope, item->GetFieldDefinitionById(id, &number, &definition));
        if (definition) return;
    }
    CComBSTR text = AttributeText(scope, AsElement(field).Get(), main.Name(MainName::Id));
    Fail(scope, LM_LOCATION, E_INVALIDARG, u"The label's template has no field with Id '%ls'",
         static_cast<const OLECHAR*>(text));
}

/// Reports the text to the user, then fails with it; a report that fails gives its own HRESULT.
[[noreturn]] void RefuseLabelledClass(LMComException& scope, Main& main, const OLECHAR* text)
{
    HRESULT reported = main.m_pContext ? main.m_messages.ReportMessage(CComBSTR(text)) : S_OK;
    Fail(scope, LM_LOCATION, FAILED(reported) ? reported : E_FAIL, u"%ls", text);
}

/// The class check of a labelled object against the template's class view.
void CheckLabelledClass(LMComException& scope, Main& main, LMQTemplate* templ, LMObject* labelledObject)
{
    ComPtr<LMClass> cls = GetObjectClass(labelledObject);
    SAFEARRAY* array = nullptr;
    GetCompatibleClasses(templ, &array);
    std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> classes(array, SafeArrayDestroy);
    if (!classes) RefuseLabelledClass(scope, main, u"A compatible class view is not currently loaded for this label");
    if (!ClassMatchesAny(cls.Get(), classes.get()))
        RefuseLabelledClass(scope, main, u"This item does not have the correct class for this label");
}

/// A definition of the template for the document and case, appended to the symbol's "Labels".
void AddDefinition(LMComException& scope, LMObject* symbol, LMQTemplate* templ, LMObject* document,
                   LMObject* labelledObject, LONG caseId)
{
    ComPtr<LMObject> made;
    ThrowIfFailed(scope, templ->CreateDefinition(document, labelledObject, caseId, &made));
    if (made) AddToObjectAttribute(symbol, u"Labels", made.Get());
}

/// Whether a set value of the list equals the number.
bool HoldsInteger(LMAttribute* list, LONG number)
{
    for (LONG j = 1; j <= GetAttributeValueCount(list); ++j)
        if (IsAttributeValueSetAt(list, j) && GetAttributeIntegerAt(list, j) == number) return true;
    return false;
}

} // namespace

void ModifyDiagram::MatchLabelSymbol(IXMLDOMElement* element, LMObject* frame, bool construct)
{
    LMTraceScope scope(u"ModifyDiagram::MatchLabelSymbol");
    ComPtr<IXMLDOMElement> subClass = ChildElement(element, main.Name(MainName::SubClass));
    ComPtr<IXMLDOMElement> label = ChildElement(subClass.Get(), main.Name(MainName::Label));
    if (!label) return;
    if (!construct) {
        ModifyLabel(element, label.Get(), frame);
        return;
    }
    ConstructLabel(element, label.Get(), frame);
    CComBSTR dimensionSet = CurrentDimensionSet(scope, main);
    ThrowIfFailed(scope, main.ChangeLabelDimensionSet(frame, GetObjectId(Diagram()), dimensionSet));
}

void ModifyDiagram::ConstructLabel(IXMLDOMElement* element, IXMLDOMElement* label, LMObject* symbol)
{
    LMTraceScope scope(u"ModifyDiagram::ConstructLabel");
    ComPtr<IXMLDOMElement> primitive = ChildElement(element, main.Name(MainName::Primitive));
    if (!primitive) return;
    ComPtr<IXMLDOMElement> smartLabel = ChildElement(primitive.Get(), main.Name(MainName::SmartLabel));
    if (!smartLabel) Fail(scope, LM_LOCATION, E_FAIL, u"ModifyDiagram::ConstructLabel\nNo SmartLabel element");
    CComBSTR symbolPath = AttributeText(scope, smartLabel.Get(), main.Name(MainName::SymbolReference));
    if (!symbolPath) Fail(scope, LM_LOCATION, E_FAIL, u"ModifyDiagram::ConstructLabel\nNo symbol name passed");
    CComBSTR templateId;
    main.ConvertSymbolPathToTemplateId(templateId, symbolPath);
    if (templateId.Length() == 0) Fail(scope, LM_LOCATION, E_FAIL, u"ModifyDiagram::ConstructLabel\nNo template name retrieved");
    if (!main.m_pContext || !main.m_pObjectStore)
        Fail(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    ComPtr<LMQTemplateStore> store;
    ThrowIfFailed(scope, main.m_pContext->GetTemplateStore(&store));
    if (!store) return;
    ComPtr<LMQTemplate> templ;
    if (FAILED(store->GetTemplate(templateId, CComVariant(), &templ)) || !templ)
        Fail(scope, LM_LOCATION, E_FAIL, u"ModifyDiagram::ConstructLabel\nFailed to find label template %ls",
             static_cast<const OLECHAR*>(templateId));

    CComBSTR thisDocumentOnly = AttributeText(scope, label, main.Name(MainName::ThisDocumentOnly));
    CComBSTR frameText = AttributeText(scope, label, main.Name(MainName::Frame));
    const LONG labelledId = frameText ? WholeNumberAttribute(scope, main.Name(MainName::Frame), frameText) : 0;
    ComPtr<LMObject> labelledObject;
    if (labelledId > 0) ThrowIfFailed(scope, main.m_pObjectStore->GetObject(labelledId, &labelledObject));
    ComPtr<IXMLDOMElement> assembly = ChildElement(element, main.Name(MainName::AssemblyReference));
    ComPtr<LMObject> labelledFrame;
    if (assembly) {
        // The label hangs on an item of this diagram; one deleted since the client drew it is refused.
        labelledFrame = GetDrawnReference(assembly.Get());
        if (!labelledFrame)
            Fail(scope, LM_LOCATION, LM_E_NOOBJECT, u"ModifyDiagram::ConstructLabel\nThe item the label is attached to does not exist");
        if (!main.ClassMember(labelledFrame.Get(), u"Annotation") && labelledId == 0)
            labelledObject = GetHeldObject(labelledFrame.Get(), u"Represents", CComVariant(LONG{-1}));
    }
    const bool documentOnly = thisDocumentOnly && _wcsicmp(thisDocumentOnly, u"True") == 0;
    FillInBasicLabel(main, Diagram(), symbol, templ.Get(), labelledFrame.Get(), labelledObject.Get(),
                     documentOnly ? VARIANT_TRUE : VARIANT_FALSE);
    TransferXMLAttribute(smartLabel.Get(), symbol, main.Name(MainName::SymbolReference), u"Display", Kind::String);
    if (ComPtr<IXMLDOMElement> style = ChildElement(primitive.Get(), main.Name(MainName::Style)))
        MatchStyle(style.Get(), symbol);
    if (ComPtr<IXMLDOMElement> transform = ChildElement(smartLabel.Get(), main.Name(MainName::Transform)))
        MatchTransform(transform.Get(), symbol);
    if (assembly) MatchLeaders(assembly.Get(), symbol);
}

void ModifyDiagram::FillInBasicLabel(Main& main, LMObject* document, LMObject* symbol, LMQTemplate* templ,
                                     LMObject* labelledFrame, LMObject* labelledObject, VARIANT_BOOL thisDocumentOnly)
{
    LMTraceScope scope(u"ModifyDiagram::FillInBasicLabel");
    if (!symbol || !templ) Fail(scope, LM_LOCATION, E_POINTER, u"No label symbol or template passed");
    if (labelledObject) CheckLabelledClass(scope, main, templ, labelledObject);
    if (labelledFrame) SetObjectAttribute(symbol, u"LabelledObject", labelledFrame);
    ComPtr<LMObject> owner = GetObjectFrame(document);
    if (!owner) {
        AddDefinition(scope, symbol, templ, document, labelledObject, main.m_currentCase);
        return;
    }
    ComPtr<LMAttribute> shared = FindObjectAttribute(owner.Get(), u"SharedDocuments", CComVariant());
    ComPtr<LMAttribute> hiddenOn = FindObjectAttribute(symbol, u"HiddenOn", CComVariant());
    if (!shared || !hiddenOn) return;
    const LONG count = GetAttributeValueCount(shared);
    if (!thisDocumentOnly) {
        for (LONG i = 1; i <= count; ++i) {
            if (!IsAttributeValueSetAt(shared, i)) continue;
            ComPtr<LMObject> sharing = GetAttributeObjectAtPtr(shared, i);
            if (!sharing) continue;
            LONG caseId = GetIntegerAttribute(sharing.Get(), u"DefaultCase", LM_CASE_BASE);
            AddDefinition(scope, symbol, templ, sharing.Get(), labelledObject, caseId);
        }
        return;
    }
    for (LONG i = 1; i <= count; ++i) {
        if (!IsAttributeValueSetAt(shared, i)) continue;
        ComPtr<LMObject> sharing = GetAttributeObjectAtPtr(shared, i);
        if (!sharing || IsSameObject(sharing.Get(), document)) {
            SetAttributeIntegerAt(hiddenOn.Get(), i, -1);
            if (i != 1 || count != 1) UnsetAttributeValue(hiddenOn.Get(), i);
            continue;
        }
        const LONG otherId = GetObjectId(sharing.Get());
        if (!HoldsInteger(hiddenOn.Get(), otherId)) SetAttributeIntegerAt(hiddenOn.Get(), i, otherId);
    }
    AddDefinition(scope, symbol, templ, document, labelledObject, main.m_currentCase);
}

void ModifyDiagram::ModifyLabel(IXMLDOMElement* element, IXMLDOMElement* label, LMObject* symbol)
{
    LMTraceScope scope(u"ModifyDiagram::ModifyLabel");
    ComPtr<IXMLDOMElement> primitive = ChildElement(element, main.Name(MainName::Primitive));
    ComPtr<IXMLDOMElement> smartLabel = ChildElement(primitive.Get(), main.Name(MainName::SmartLabel));
    if (!smartLabel) return;

    // What the message names and the numbers it sends are read before the first write.
    CComBSTR caseText = AttributeText(scope, label, main.Name(MainName::Case));
    const LONG caseId = caseText ? ReadInteger(scope, u"Case", caseText) : 0;
    ComPtr<IXMLDOMElement> assembly = ChildElement(element, main.Name(MainName::AssemblyReference));
    ComPtr<LMObject> labelled, represented;
    if (assembly) {
        labelled = GetDrawnReference(assembly.Get());
        if (!labelled) Fail(scope, LM_LOCATION, E_FAIL, u"ModifyDiagram::ModifyLabel\nLabelled symbol doesn't exist");
        if (!main.ClassMember(labelled.Get(), u"Annotation")) {
            represented = GetHeldObject(labelled.Get(), u"Represents", CComVariant(LONG{-1}));
            if (!represented)
                Fail(scope, LM_LOCATION, E_FAIL, u"ModifyDiagram::ModifyLabel\nThere is no frame behind assembly %ld",
                     GetObjectId(labelled.Get()));
        }
    }
    ComPtr<IXMLDOMElement> field = ChildElement(label, main.Name(MainName::Field));
    ComPtr<IXMLDOMElement> unitsField = ChildElement(label, main.Name(MainName::UnitsField));

    ComPtr<LMObject> definition;
    const LONG diagramId = GetObjectId(Diagram());
    main.GetLabelDefinition(definition, symbol, diagramId, true);
    // A template the store lacks is shown to the user once; the label is edited without fields.
    ComPtr<LMQTemplate> templ;
    if (FAILED(main.GetLabelTemplate(definition.Get(), templ, true))) {
        SetErrorInfo(0, nullptr);
        templ.Reset();
    }
    std::vector<ComPtr<LMQTemplateNode>> items = templ ? TemplateItems(scope, templ.Get()) : std::vector<ComPtr<LMQTemplateNode>>();
    if (templ) CheckFieldHeld(scope, main, field.Get(), items);

    if (ComPtr<IXMLDOMElement> transform = ChildElement(smartLabel.Get(), main.Name(MainName::Transform)))
        MatchTransform(transform.Get(), symbol);
    // A label without a definition for this diagram is refused once its transform is written.
    if (!definition) main.GetLabelDefinition(definition, symbol, diagramId, false);
    if (caseText) {
        ComPtr<LMAttribute> cases;
        GetAttributeObject(definition.Get(), u"Cases", CComVariant(), cases);
        if (GetAttributeIntegerAt(cases, 1) != caseId) SetAttributeIntegerAt(cases, 1, caseId);
    }
    RefreshLabel(scope, main, definition.Get());
    for (const ComPtr<LMQTemplateNode>& item : items) {
        if (!item) continue;
        if (field) ModifyLabelField(field.Get(), definition.Get(), item.Get());
        if (unitsField) ModifyLabelUnitField(unitsField.Get(), definition.Get(), item.Get());
    }

    if (!assembly) return;
    MatchLeaders(assembly.Get(), symbol);
    if (!represented) return; // a free annotation holds no label of its own
    ComPtr<LMObject> previous = GetHeldObject(symbol, u"LabelledObject", CComVariant(LONG{-1}));
    if (!previous || IsSameObject(previous.Get(), labelled.Get())) return;
    // The database keeps LabelSymbols and LabelledObject in step: the label leaves the previous
    // item (read before), which its viewers then hear of, and the append gives it to the new one.
    ComPtr<LMObject> previousRepresented = GetHeldObject(previous.Get(), u"Represents", CComVariant(LONG{-1}));
    RemoveFromObjectAttribute(previous.Get(), u"LabelSymbols", symbol);
    AddToObjectAttribute(labelled.Get(), u"LabelSymbols", symbol);
    if (main.ClassMember(labelled.Get(), u"Connector") && previousRepresented)
        ThrowIfFailed(scope, main.UpdateLabels(represented.Get()));
}

void ModifyDiagram::ModifyLabelField(IXMLDOMNode* field, LMObject* definition, LMQTemplateNode* item)
{
    LMTraceScope scope(u"ModifyDiagram::ModifyLabelField");
    LONG id = 0;
    if (!ElementId(scope, main, field, id)) return;
    DataFields fields;
    fields.m_pService = &main;
    ThrowIfFailed(scope, fields.SetLabelDataField(AsElement(field).Get(), definition, item, id));
}

void ModifyDiagram::ModifyLabelUnitField(IXMLDOMNode* unitsField, LMObject* definition, LMQTemplateNode* item)
{
    LMTraceScope scope(u"ModifyDiagram::ModifyLabelUnitField");
    LONG number = 0;
    if (!ElementId(scope, main, unitsField, number)) return;
    DataFields fields;
    fields.m_pService = &main;
    bool changed = false;
    ThrowIfFailed(scope, fields.SetLabelUnitField(AsElement(unitsField).Get(), definition, item, number, &changed));
    if (changed) RefreshLabel(scope, main, definition);
}
