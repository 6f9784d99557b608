#pragma once
/// Class views and unit families as the class library file declares them, and the glue the
/// object, attribute and class handles use to hand out views. Host side only.
///
/// File form (after the classes):
///   <View Name="PumpData" Class="Pump" Category="Equipment">
///     <ViewAttribute Name="Mark" Route="Nozzles.NozzleMark"/>   <!-- Route defaults to Name -->
///     <ViewAttribute Name="Nozzles" View="NozzleData"/>          <!-- internal view of a relation -->
///   </View>
///   <UnitFamily Name="Length" Stored="m">
///     <Unit Set="Imperial" Text="in" Factor="0.0254"/>                <!-- Set and Factor optional -->
///   </UnitFamily>
///   <UnitFamily Name="Temperature" Stored="K">
///     <Unit Set="Imperial" Text="degF" Factor="0.5555555555555556" Offset="273.15" Zero="32"/>
///   </UnitFamily>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "com/comptr.h"
#include "objectdb/classlibrary.h"
#include "objectdb/lmview.h"


namespace objectdb {

class Store;
struct ObjectRecord;
class XmlNode;
struct ViewDef;

/// A view: a declared one, or (def null) the own view of a class.
struct ViewRef {
    const ViewDef* def = nullptr;
    const ClassDef* cls = nullptr;
    explicit operator bool() const { return cls != nullptr; }
};

struct ViewAttributeDef {
    std::u16string name;
    std::u16string route;
    LONG kind = LM_KIND_VALUE;
    ViewRef internal; ///< the view of a relation's objects; empty for values (or unknown)
};

struct ViewDef {
    std::u16string name;
    const ClassDef* cls = nullptr;
    std::u16string category;
    std::vector<ViewAttributeDef> attributes;
};

/// A unit of a family: the unit set that shows values in it, and how it converts.
struct UnitDef {
    std::u16string set;  ///< the unit set whose unit it is; empty for none
    std::u16string text; ///< the unit, as formats and unit sets name it
    /// Other texts a format may name it by ("Millimetre" for "mm"), folded; never listed.
    std::vector<std::u16string> spellings;
    double factor = 0.0; ///< one of it in the family's stored unit; 0 when it does not convert
    double offset = 0.0; ///< the stored value at the unit's zero point
    double zero = 0.0;   ///< the unit's own value at that point (32 for degF)

    /// stored = (value - zero) x factor + offset, and back in the inverse order.
    double ToStored(double value) const { return (value - zero) * factor + offset; }
    double FromStored(double stored) const { return (stored - offset) / factor + zero; }
};

/// The library's unit table: each family's units, with their unit sets and conversions.
struct UnitFamilyDef {
    std::u16string name;
    std::u16string stored;
    std::vector<UnitDef> units;
};

/// What the file declares besides classes. Names are unique without regard to case.
struct ViewTable {
    std::vector<std::unique_ptr<ViewDef>> views;
    std::unordered_map<std::u16string, const ViewDef*> viewByName;             ///< folded name
    std::vector<std::unique_ptr<UnitFamilyDef>> families;
    std::unordered_map<std::u16string, const UnitFamilyDef*> familyByName;     ///< folded name
    std::vector<const AttributeDef*> linkDerived; ///< read-only lists of the link items (Derived="links")

    const ViewDef* FindView(std::u16string_view name) const;
    const UnitFamilyDef* FindFamily(std::u16string_view name) const;
};

/// Reads the <View> and <UnitFamily> elements below the root (the classes are read). On a
/// fault answers false and a message naming the element.
bool ReadClassViews(const XmlNode& root, const ClassLibrary& library, ViewTable& table, std::u16string& message);

/// The view of that name: a declared view, else a class's own view; empty for neither.
ViewRef FindViewRef(const ClassLibrary& library, std::u16string_view name);
/// A class view handle (no object).
ComPtr<LMView> MakeViewHandle(std::shared_ptr<Store> store, ViewRef view);
/// The object seen in a view (the view is not checked against the object's class).
ComPtr<LMView> MakeViewObject(std::shared_ptr<Store> store, ViewRef view, LONG objectId);
/// LMObject::GetViewObject.
HRESULT GetObjectViewObject(const std::shared_ptr<Store>& store, LONG objectId, const VARIANT& view, IDispatch** out);
/// LMQClassLibrary::QueryClassViews.
HRESULT QueryViews(const std::shared_ptr<Store>& store, BSTR query, LMClassViews** views);
/// LMAttribute::GetValueAsView / GetValueForUpdate over the attribute's own calls.
HRESULT AttributeValueAsView(const std::shared_ptr<Store>& store, LMAttribute* attribute, const VARIANT& index,
                             bool update, LMView** view);
/// LMAttribute::GetValueType(reserved): the type when a value is held, else 0.
HRESULT HeldValueType(LMAttribute* attribute, LONG* type);

/// The unit family of an attribute as an object; null when it has no units.
ComPtr<LMUnitClass> MakeUnitClass(const ClassLibrary& library, const AttributeDef& def);
/// The unit family of that name as an object; null when the library declares none.
ComPtr<LMUnitClass> MakeUnitClass(const ClassLibrary& library, std::u16string_view family);
/// The unit a format argument names (without regard to case), with its family in `family`;
/// null for a text no family declares.
const UnitDef* FindUnit(const ClassLibrary& library, std::u16string_view unit, const UnitFamilyDef** family);

/// A derived list: a connection's terminators are the items its start and end links name.
/// False when the attribute is not derived so.
bool DerivedLinkItems(Store& store, const ObjectRecord& object, const AttributeDef& def, std::vector<LONG>& items);

} // namespace objectdb
