// Plant items drawn as symbols: the item of its class (or of its element's generic class), its
// ObjectSymbol placed on the diagram, its texts, nozzles and generic attribute sets.
#include <cmath>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoimport.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "win/winformat.h"

namespace LMDBPFDSvcs {

namespace {

/// The class an item element stands for when its own class names no plant item.
const OLECHAR* GenericClassOf(std::u16string_view elementName)
{
    struct Generic {
        const char16_t* element;
        const char16_t* cls;
    };
    static constexpr Generic kGeneric[] = {{u"Equipment", u"Equipment"},
                                           {u"ProcessInstrument", u"Instrument"},
                                           {u"InstrumentComponent", u"Instrument"},
                                           {u"PipingComponent", u"MechanicalComponent"},
                                           {u"PropertyBreak", u"PointOfChange"}};
    for (const Generic& g : kGeneric)
        if (elementName == g.element) return g.cls;
    return u"PlantItem";
}

/// Whether the library has a class of the name that is a plant item: any other class ("Diagram")
/// would make something no symbol can stand for.
bool IsPlantItemClass(LMComException& scope, Main& main, const CComBSTR& name)
{
    if (name.Length() == 0) return false;
    ComPtr<LMClass> cls;
    ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(name, &cls));
    if (!cls) return false;
    VARIANT_BOOL kind = VARIANT_FALSE;
    ThrowIfFailed(scope, cls->IsKindOf(CComVariant(u"PlantItem"), CComVariant(), &kind));
    return kind != VARIANT_FALSE;
}

/// Where the symbol stands and how it turns.
struct SymbolPlacement {
    double x = 0.0;
    double y = 0.0;
    double scale = 1.0;
    LONG rotation = 0;
    bool reflected = false;
    bool placed = false; ///< the element gave a Position or an Extent
};

/// The placement the element gives: its Position's Location, else the middle of its Extent; the
/// turn, mirror and Scale only for a cataloged item.
SymbolPlacement ReadPlacement(ImportState& import, IXMLDOMElement* element, bool cataloged)
{
    SymbolPlacement placement;
    Placement position;
    if (GetPosition(import, element, position)) {
        placement.placed = true;
        placement.x = position.x;
        placement.y = position.y;
        placement.rotation = position.rotation;
        placement.reflected = position.reflected;
    } else {
        // A corner that is absent or no number leaves the item at its default place.
        double corners[4] = {NAN, NAN, NAN, NAN};
        if (GetExtent(import, element, &corners[0], &corners[1], &corners[2], &corners[3]) &&
            std::isfinite(corners[0] + corners[1] + corners[2] + corners[3])) {
            placement.placed = true;
            placement.x = (corners[0] + corners[2]) * 0.5;
            placement.y = (corners[1] + corners[3]) * 0.5;
        }
    }
    if (cataloged) {
        GetScale(import, element, &placement.scale);
    } else {
        placement.rotation = 0;
        placement.reflected = false;
    }
    return placement;
}

void DrawSymbol(ImportState& import, LMObject* frame, LMObject* item, const CComBSTR& symbolFile,
                const SymbolPlacement& placement)
{
    ComPtr<LMObject> symbol = CreateDrawnElement(import, frame, u"ObjectSymbol");
    SetStringAttribute(symbol, u"Display", symbolFile.IsNull() ? u"" : symbolFile.m_str, -1);
    if (import.importColor) SetStringAttribute(symbol, u"BaseStyle", u"As Drawn", -1);
    SetObjectAttribute(symbol, u"Represents", item);
    SetRealAttribute(symbol, u"X", -1, FiniteReal(placement.x, u"X"));
    SetRealAttribute(symbol, u"Y", -1, FiniteReal(placement.y, u"Y"));
    SetRealAttribute(symbol, u"Scale", -1, FiniteReal(placement.scale, u"Scale"));
    if (placement.rotation != 0) SetRealAttribute(symbol, u"Rotation", -1, placement.rotation * kPi / 180.0);
    if (placement.reflected) SetStringAttribute(symbol, u"Reflection", u"True", -1);
}

/// The nozzle's NozzleTag, else its key (position: its place among its item's children): how a
/// user finds it in the document.
std::u16string NozzleKey(LMComException& scope, IXMLDOMElement* nozzle, LONG position = 0)
{
    CComBSTR tag = GetAttributeText(scope, nozzle, u"NozzleTag");
    if (tag.Length()) return std::u16string(tag.View());
    return ReportKey(scope, nozzle, position);
}

} // namespace

void PutBagValue(LMComException& scope, LMObject* object, const OLECHAR* name, const VARIANT& value)
{
    ComPtr<LMPropertyBag> bag;
    ThrowIfFailed(scope, object->GetPropertyBag(&bag));
    if (!bag) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    ThrowIfFailed(scope, bag->PutValue(CComVariant(name), value));
}

void SetNominalSize(ImportState& import, IXMLDOMElement* element, LMObject* object, const OLECHAR* attribute,
                    std::u16string_view key)
{
    LMTraceScope scope(u"LMDBPFDSvcs::SetNominalSize", 2);
    if (ComPtr<IXMLDOMElement> diameter = SelectChild(scope, element, u"NominalDiameter"))
        SetNominalDiameter(import, diameter.Get(), object, attribute, key);
}

void SetNominalDiameter(ImportState& import, IXMLDOMElement* diameter, LMObject* object, const OLECHAR* attribute,
                        std::u16string_view key)
{
    LMTraceScope scope(u"LMDBPFDSvcs::SetNominalDiameter", 2);
    CComBSTR value = GetAttributeText(scope, diameter, u"Value");
    CComBSTR units = GetAttributeText(scope, diameter, u"Units");
    if (!value.Length() || !units.Length()) return;
    ComPtr<LMAttribute> size;
    GetAttributeObject(object, attribute, CComVariant(), size);
    if (SUCCEEDED(size->PutValue(CComVariant(LONG{0}), CComVariant(units), CComVariant(value)))) return;
    SetErrorInfo(0, nullptr);
    import.skipped.Add(u"NominalDiameter",
                       Format(u"its Value in its Units is no size the store takes; %ls left unset", attribute), key);
}

std::u16string ItemClassName(ImportState& import, IXMLDOMElement* element, std::u16string* unknown)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ItemClassName", 2);
    CComBSTR name = GetAttributeText(scope, element, u"OVSClass");
    if (name.IsNull()) name = GetAttributeText(scope, element, u"ComponentClass");
    if (IsPlantItemClass(scope, import.main, name)) return std::u16string(name.View());
    *unknown = name.Length() ? name.View() : std::u16string_view(u"(none)");
    CComBSTR elementName;
    ThrowIfFailed(scope, element->get_nodeName(&elementName));
    return GenericClassOf(elementName.View());
}

void AddNozzle(ImportState& import, IXMLDOMElement* nozzle, LMObject* frame, LMObject* item)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddNozzle", 2);
    ComPtr<LMObject> object = CreateObject(import, u"Nozzle");
    CComBSTR mark = GetAttributeText(scope, nozzle, u"TagName");
    if (!mark.IsNull()) SetStringAttribute(object, u"NozzleMark", mark, -1);
    AddToObjectAttribute(item, u"Nozzles", object);
    SaveVNIInfo(import, object, nozzle, u"", u"");
    if (import.importGenericAttributes) ParseGenericAttributes(import, nozzle, object);
    if (frame) AddGraphics(import, nozzle, frame);
    SetNominalSize(import, nozzle, object, u"NominalSize", NozzleKey(scope, nozzle));
}

void AddSymbol(ImportState& import, IXMLDOMElement* element, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddSymbol", 2);
    CComBSTR tag = GetAttributeText(scope, element, u"TagName");
    CComBSTR node = GetAttributeText(scope, element, u"OriginalNodeName");
    if (node.IsNull()) ThrowIfFailed(scope, element->get_nodeName(&node));
    const bool cataloged = !GetAttributeText(scope, element, u"Cataloged").IsNull();
    const std::u16string key = GetPersistentID(scope, element);
    // Documents of other tools often name no symbol file but place every item: the item stands
    // where its Position says, so that its labels, nozzles and lines stay in register with it.
    CComBSTR symbolFile = GetAttributeText(scope, element, u"SymbolFile");
    const SymbolPlacement placement = ReadPlacement(import, element, cataloged);

    std::u16string unknownClass;
    ComPtr<LMObject> item = CreateObject(import, ItemClassName(import, element, &unknownClass).c_str());
    SaveVNIInfo(import, item, element, tag.View(), node.View());
    PutBagValue(scope, item, u"ImportInProgress", CComVariant(LONG{1}));
    import.RegisterId(GetObjectId(item));
    if (!key.empty()) {
        ThrowIfFailed(scope, item->PutName(CComVariant(), CComBSTR(key)));
        if (tag.Length()) PutBagValue(scope, item, u"TagName", CComVariant(tag));
    }
    if (symbolFile.Length()) SetStringAttribute(item, u"DefaultSymbol", symbolFile, -1);
    import.RegisterObject(item);
    if (frame) DrawSymbol(import, frame, item, symbolFile, placement);

    LONG position = 0;
    std::vector<std::u16string> nozzleKeys;
    ForEachChild(scope, element, [&](IXMLDOMNode* child, const CComBSTR& name) {
        ++position;
        const bool text = name == u"Text" && frame, nozzle = name == u"Nozzle",
                   set = name == u"GenericAttributes" && import.importGenericAttributes;
        if (!text && !nozzle && !set) return;
        ComPtr<IXMLDOMElement> childElement;
        ThrowIfFailed(scope, ComPtr<IXMLDOMNode>(child).As(&childElement));
        if (nozzle) {
            AddNozzle(import, childElement, frame, item);
            nozzleKeys.push_back(NozzleKey(scope, childElement, position));
        } else if (set) {
            ImportGenericAttributes(import, childElement, item);
        } else if (SkipReason reason = AddText(import, childElement, frame)) {
            import.skipped.Add(name.View(), reason, ReportKey(scope, childElement, position));
        }
    });
    // Told only for items that stay: a failure above undoes the item and says why.
    if (!unknownClass.empty()) import.genericClasses.Add(unknownClass);
    const std::u16string_view told = key.empty() ? std::u16string_view(u"(no key)") : std::u16string_view(key);
    // Without a diagram nothing is drawn: the import's one note says so instead.
    if (frame && symbolFile.IsNull()) import.unsymbolled.Add(told);
    if (frame && symbolFile.IsNull() && !placement.placed) import.unplaced.Add(told);
    if (frame)
        for (const std::u16string& nozzleKey : nozzleKeys) import.nozzles.Add(nozzleKey);
}

} // namespace LMDBPFDSvcs
