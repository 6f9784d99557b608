// Generic attributes: each GenericAttributes set of the document kept as a "GenericAttributes"
// object of its item (names and values as two parallel lists), its values also written through
// the set's class view where the database has one; and the "VNIInfo" set of an item.
#include <algorithm>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoimport.h"
#include "reading/valueoperations.h"

namespace LMDBPFDSvcs {

namespace {

/// The class view of the name, or null (the library's answer code does not matter).
ComPtr<LMView> FindClassView(Main& main, const std::u16string& name)
{
    ComPtr<IDispatch> named;
    main.m_pClassLibrary->GetNamedObject(CComBSTR(name), &named);
    SetErrorInfo(0, nullptr);
    ComPtr<LMView> view;
    if (named) named.As(&view);
    return view;
}

/// Writes the value into the view object's attribute of the name, its dots made underscores. A
/// view without that attribute, or a write it refuses, is passed over.
void WriteThroughView(LMViewObject* viewObject, const CComBSTR& name, const CComBSTR& value)
{
    if (name.IsNull()) return;
    std::u16string attributeName(name.View());
    std::replace(attributeName.begin(), attributeName.end(), u'.', u'_');
    ComPtr<LMAttribute> attribute;
    if (viewObject->GetAttribute(CComVariant(attributeName.c_str()), CComVariant(0), CComVariant(), &attribute) == S_OK &&
        attribute)
        attribute->PutValue(CComVariant(), CComVariant(), CComVariant(value.m_str));
    SetErrorInfo(0, nullptr);
}

} // namespace

void ImportGenericAttributes(ImportState& import, IXMLDOMElement* set, LMObject* target)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ImportGenericAttributes", 2);
    CComBSTR setName = GetAttributeText(scope, set, u"Set");
    std::u16string viewName = import.vendorName.empty() ? u"" : import.vendorName + u"_";
    viewName += setName.IsNull() ? std::u16string(u"Anonymous") : std::u16string(setName.View());
    ComPtr<LMView> view = FindClassView(import.main, viewName);
    bool equipmentView = false;
    if (view && import.vendorName.empty()) {
        CComBSTR className;
        ThrowIfFailed(scope, view->GetClassName(&className));
        equipmentView = className == u"Equipment";
    }
    ComPtr<LMViewObject> viewObject;
    if (view) {
        ComPtr<IDispatch> seen;
        ThrowIfFailed(scope, target->GetViewObject(CComVariant(static_cast<IDispatch*>(view.Get())), &seen));
        if (seen) ThrowIfFailed(scope, seen.As(&viewObject));
    }
    std::vector<std::pair<CComBSTR, CComBSTR>> pairs;
    ForEachChild(scope, set, [&](IXMLDOMNode* child, const CComBSTR&) {
        ComPtr<IXMLDOMElement> element;
        ThrowIfFailed(scope, ComPtr<IXMLDOMNode>(child).As(&element));
        pairs.emplace_back(GetAttributeText(scope, element, u"Name"), GetAttributeText(scope, element, u"Value"));
    });

    // An equipment view's values live in the item's own attributes only: no set object for it.
    if (!equipmentView) {
        ComPtr<LMObject> attributes = CreateObject(import, u"GenericAttributes");
        AddToObjectAttribute(target, u"GenericAttributes", attributes);
        if (!setName.IsNull()) SetStringAttribute(attributes, u"SetName", setName, -1);
        ComPtr<LMAttribute> names, values;
        GetAttributeObject(attributes, u"Name", CComVariant(), names);
        GetAttributeObject(attributes, u"Value", CComVariant(), values);
        for (size_t i = 0; i < pairs.size(); ++i) {
            PutAttributeValueIndexedString(names, static_cast<LONG>(i + 1), pairs[i].first);
            PutAttributeValueIndexedString(values, static_cast<LONG>(i + 1), pairs[i].second);
        }
    }
    if (viewObject)
        for (const auto& [name, value] : pairs)
            WriteThroughView(viewObject, name, value);
}

void ParseGenericAttributes(ImportState& import, IXMLDOMElement* element, LMObject* target)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParseGenericAttributes", 2);
    ForEachChild(scope, element, [&](IXMLDOMNode* child, const CComBSTR& name) {
        if (name != u"GenericAttributes") return;
        ComPtr<IXMLDOMElement> set;
        ThrowIfFailed(scope, ComPtr<IXMLDOMNode>(child).As(&set));
        ImportGenericAttributes(import, set, target);
    });
}

void SaveVNIInfo(ImportState& import, LMObject* target, IXMLDOMElement* element, std::u16string_view tag,
                 std::u16string_view node)
{
    LMTraceScope scope(u"LMDBPFDSvcs::SaveVNIInfo", 2);
    // The document's own attribute names, kept under those names; the piping class and the
    // catalogue number are read as the element gives them.
    auto documentValue = [&](const OLECHAR* name) { return GetAttributeText(scope, element, name); };
    const OLECHAR* const pipingClass = u"Specification";
    const std::pair<const OLECHAR*, CComBSTR> candidates[] = {
        {u"ComponentClass", documentValue(u"ComponentClass")},
        {u"TagName", tag.empty() ? CComBSTR() : CComBSTR(tag)},
        {u"OriginalNode", node.empty() ? CComBSTR() : CComBSTR(node)},
        {pipingClass, documentValue(pipingClass)},
        {u"StockNumber", documentValue(u"StockNumber")},
    };
    ComPtr<LMObject> info = CreateObject(import, u"GenericAttributes");
    AddToObjectAttribute(target, u"GenericAttributes", info);
    SetStringAttribute(info, u"SetName", u"VNIInfo", -1);
    ComPtr<LMAttribute> names, values;
    GetAttributeObject(info, u"Name", CComVariant(), names);
    GetAttributeObject(info, u"Value", CComVariant(), values);
    LONG index = 0;
    for (const auto& [name, value] : candidates) {
        if (value.IsNull()) continue;
        ++index;
        PutAttributeValueIndexedString(names, index, name);
        PutAttributeValueIndexedString(values, index, value);
    }
}

} // namespace LMDBPFDSvcs
