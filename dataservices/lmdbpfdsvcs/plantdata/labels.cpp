// Labels of an import: each Label element a LabelSymbol on the diagram showing its label symbol
// file, placed relative to the symbol of the item it labels, with the label its template makes.
// Everything a label needs, its template included, is found before anything is written.
#include <memory>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "host/templates.h"
#include "main.h"
#include "plantdata/isoimport.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "win/winformat.h"

namespace LMDBPFDSvcs {

namespace {

/// The label's settings: the first GenericAttribute of each name in its first GenericAttributes.
struct LabelSettings {
    CComBSTR symbol;     ///< "LabelSymbol"
    CComBSTR templateId; ///< "Template"
    CComBSTR connection; ///< "Connection"
};

LabelSettings ReadSettings(LMComException& scope, IXMLDOMElement* set)
{
    LabelSettings settings;
    ForEachChild(scope, set, [&](IXMLDOMNode* child, const CComBSTR& name) {
        ComPtr<IXMLDOMElement> attribute;
        if (name != u"GenericAttribute" || FAILED(ComPtr<IXMLDOMNode>(child).As(&attribute))) return;
        CComBSTR which = GetAttributeText(scope, attribute.Get(), u"Name");
        CComBSTR* slot = which == u"LabelSymbol"  ? std::addressof(settings.symbol)
                         : which == u"Template"   ? std::addressof(settings.templateId)
                         : which == u"Connection" ? std::addressof(settings.connection)
                                                  : nullptr;
        if (slot && slot->IsNull()) {
            *slot = GetAttributeText(scope, attribute.Get(), u"Value");
            if (slot->IsNull()) *slot = u"";
        }
    });
    return settings;
}

/// The template of the id; a template the store lacks, or no store, is raised as this label's
/// failure with the store's description.
ComPtr<LMQTemplate> FindLabelTemplate(LMComException& scope, Main& main, const CComBSTR& id)
{
    ComPtr<LMQTemplateStore> store;
    ThrowIfFailed(scope, main.m_pContext->GetTemplateStore(&store));
    if (!store) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, u"The host has no template store");
    ComPtr<LMQTemplate> found;
    ThrowIfFailed(scope, store->GetTemplate(id, CComVariant(), &found));
    if (!found)
        lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, Format(u"No template named %ls in the template store", id.m_str).c_str());
    return found;
}

/// Makes one label; answers why it made nothing when the document leaves it without what it needs.
SkipReason AddLabel(ImportState& import, IXMLDOMElement* label, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddLabel", 2);
    Placement position;
    if (!GetPosition(import, label, position) || !position.located) return u"no Position Location with numeric X and Y";
    ComPtr<LMObject> item;
    CComBSTR reference;
    if (ComPtr<IXMLDOMElement> association = SelectChild(scope, label, u"Association")) {
        reference = GetAttributeText(scope, association.Get(), u"ItemID");
        item = FindItemById(import, label, reference.View(), true);
    }
    ComPtr<IXMLDOMElement> set = SelectChild(scope, label, u"GenericAttributes");
    if (!set) return u"no GenericAttributes";
    const LabelSettings settings = ReadSettings(scope, set.Get());
    if (!item && settings.connection.Length()) {
        if (!reference.Length()) reference = settings.connection;
        item = FindItemById(import, label, settings.connection.View(), true);
    }
    if (!settings.symbol.Length() || !settings.templateId.Length())
        return u"no LabelSymbol or no Template generic attribute";

    // An item drawn by nothing gives a label without item, at its own place.
    ComPtr<LMObject> drawnItem;
    if (item) {
        ComPtr<LMAttribute> representations;
        GetAttributeObject(item, u"Representations", representations);
        if (representations && GetAttributeValueCount(representations) > 0)
            drawnItem = GetAttributeObjectAtPtr(representations, 1);
        if (!drawnItem) item.Reset();
    }
    LinePoint attach{0.0, 0.0};
    if (drawnItem && IsObjectClassMember(drawnItem, u"ObjectSymbol")) {
        attach.x = GetRealAttribute(drawnItem, u"X", -1);
        attach.y = GetRealAttribute(drawnItem, u"Y", -1);
    }
    ComPtr<LMQTemplate> labelTemplate = FindLabelTemplate(scope, import.main, settings.templateId);

    ComPtr<LMObject> symbol = CreateObject(import, u"LabelSymbol");
    SetStringAttribute(symbol, u"Category", u"Label", -1);
    SetStringAttribute(symbol, u"Display", settings.symbol, -1);
    SetRealAttribute(symbol, u"X", -1, FiniteReal(position.x - attach.x, u"X"));
    SetRealAttribute(symbol, u"Y", -1, FiniteReal(position.y - attach.y, u"Y"));
    if (drawnItem) {
        SetRealAttribute(symbol, u"AttachX", -1, attach.x);
        SetRealAttribute(symbol, u"AttachY", -1, attach.y);
        AddToObjectAttribute(drawnItem, u"LabelSymbols", symbol);
    }
    AddToObjectAttribute(frame, u"DrawnElements", symbol);
    const LONG defaultCase = GetIntegerAttribute(import.diagram.Get(), u"DefaultCase", -1);
    ComPtr<LMObject> definition;
    ThrowIfFailed(scope, labelTemplate->CreateDefinition(import.diagram.Get(), item.Get(), defaultCase, &definition));
    // A label symbol without its label would show nothing: the template's refusal undoes it.
    if (!definition) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, u"The template made no label");
    AddToObjectAttribute(symbol, u"Labels", definition);
    if (!item && reference.Length()) import.unlabelled.Add(reference.View());
    return nullptr;
}

} // namespace

void ParseLabels(ImportState& import, IXMLDOMElement* root, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParseLabels");
    LONG place = 0; // labels stand anywhere: told by their place among them
    ForEachSelectedElement(scope, root, u"//Label", [&](IXMLDOMElement* label, const CComBSTR&) {
        const std::u16string key = ReportKey(scope, label, ++place);
        SkipReason reason = nullptr;
        import.RunElement(u"Label", key, [&] { reason = AddLabel(import, label, frame); }, u"it could not be made");
        if (reason) import.skipped.Add(u"Label", reason, key);
    });
}

} // namespace LMDBPFDSvcs
