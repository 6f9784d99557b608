/*
 * Turns the fields of a label's template into XML elements for a client, and takes a client's
 * element back into the attributes behind the field. A field's type text picks a row of
 * kFieldTypes, whose loader fills the record to be shown and whose kind decides how a value is
 * written back. Building loads the record first and then writes the element; applying resolves the
 * attribute and its marks first, then writes the value, then the format. The methods share the
 * name table made by the constructor, and the service pointer, which may be null and then means
 * the base case.
 */
#include "labels/datafields.h"

#include <string>
#include <vector>
#include "attributeaccess.h"
#include "containers.h"
#include "labels/fieldutils.h"
#include "labels/loaddatasheet.h"
#include "lmcomexception.h"
#include "main.h"
#include "nametable.h"
#include "privileges/requestprivileges.h"
#include "rules/lmdbdatasheetutils.h"
#include "variantutil.h"
#include "win/wintext.h"
#include "win/winutf.h"

namespace {

using Name = DataFields::DataFieldName;

// Taken by position, so the order has to follow DataFieldName: a name inserted in one place and
// not in the other shifts the names after it. A missing entry at the end would still compile and
// leave a null pointer.
constexpr const OLECHAR* kDataFieldNames[DataFields::kNameCount] = {
    u"String", u"Real",     u"Integer", u"Date",   u"Boolean",  u"Id",         u"DataType",
    u"Option", u"True",     u"False",   u"ReadOnly", u"Forced", u"Options",    u"Locked",
    u"Secure", u"Hold",     u"HoldId",  u"HoldReason", u"Derived", u"Value",   u"Documentation",
};

using FieldType = DataFields::FieldType;

// A type is supported by having a row here. TypeOf searches by the name text, reading and
// submitting call the loader, and applying uses the kind to choose units and number texts.
const FieldType kFieldTypes[] = {
    {Name::String, FieldDataSchema::KindString, LoadStringFieldData},
    {Name::Real, FieldDataSchema::KindReal, LoadRealFieldData},
    {Name::Integer, FieldDataSchema::KindInteger, LoadIntegerFieldData},
    {Name::Date, FieldDataSchema::KindDate, LoadFieldDataType5},
    {Name::Boolean, FieldDataSchema::KindBool, LoadBoolFieldData},
};

// A null pointer and a zero-length text count as the same thing, which is why the callers can pass
// a BSTR without testing it first.
bool Empty(const OLECHAR* text)
{
    return !text || !*text;
}

/// The field's type; null for a field without one (nothing to build or apply).
const FieldType* TypeOf(LMComException& scope, const DataFields& names, LMQTemplateField* definition)
{
    CComBSTR type;
    ThrowIfFailed(scope, definition->GetDataType(&type));
    // Null stands for "no type", which callers answer with S_OK and no work. A type text that is
    // set but not in the table is a failure instead.
    if (Empty(type)) return nullptr;
    // The comparison ignores case, so "real" finds the row for "Real"; what goes into the XML is
    // the table's spelling, not the template's.
    for (const FieldType& t : kFieldTypes)
        if (_wcsicmp(type, names.Name(t.name)) == 0) return &t;
    scope.Throw(LM_LOCATION, E_FAIL, u"Unknown field type %ls", type.m_str);
}

// A null node fails with E_POINTER, but a successful load may still give no definition, so the
// result has to be tested. MakeSubmittedLabelFieldXML leaves its own check of the node to this
// function.
ComPtr<LMQTemplateField> FieldDefinition(LMComException& scope, LMQTemplateNode* node, LONG fieldNumber)
{
    if (!node) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    ComPtr<LMQTemplateField> definition;
    ThrowIfFailed(scope, LoadFieldData(node, nullptr, fieldNumber, &definition));
    return definition;
}

void Set(LMComException& scope, IXMLDOMElement* element, BSTR name, const VARIANT& value)
{
    ThrowIfFailed(scope, element->setAttribute(name, value));
}

// Writes the word for false as well as the word for true, so a flag that is off is present in the
// element and differs from one that was not written.
void SetFlag(LMComException& scope, const DataFields& names, IXMLDOMElement* element, Name name, bool on)
{
    Set(scope, element, names.Name(name), CComVariant(names.Name(on ? Name::True : Name::False)));
}

/// Writes the text under the name when it is set and not empty; the writer's answer is not
/// the field's concern.
void SetText(IXMLDOMElement* element, const OLECHAR* name, const CComBSTR& text)
{
    if (!Empty(text)) element->setAttribute(CComBSTR(name), CComVariant(text.m_str));
}

void AppendOption(LMComException& scope, IXMLDOMDocument2* document, IXMLDOMElement* parent, BSTR name, BSTR text)
{
    ComPtr<IXMLDOMElement> option;
    ThrowIfFailed(scope, document->createElement(name, &option));
    // The text is set before the option joins the parent, so a failure here leaves no half-made
    // option in the parent's element.
    ThrowIfFailed(scope, option->put_text(text));
    ComPtr<IXMLDOMNode> added;
    ThrowIfFailed(scope, parent->appendChild(option.Get(), &added));
}

/// The texts of a list the host hands back (texts, or VARIANTs read as text); a list that cannot
/// be read is no list.
std::vector<CComBSTR> TextsOf(SAFEARRAY* array)
{
    // Takes over the array: callers must not destroy it after the call. Items that cannot be read
    // as text are left out, so the result may be shorter than the array and its positions need not
    // match.
    std::vector<CComBSTR> texts;
    SafeArrayVector list;
    if (!array || FAILED(list.Attach(array, true))) {
        // When Attach fails without taking the array, it is still this function's to free. If the
        // list does hold it, destroying it here as well would free it twice.
        if (array && !list.Array()) SafeArrayDestroy(array);
        SetErrorInfo(0, nullptr);
        return texts;
    }
    if (list.ElementType() != VT_BSTR && list.ElementType() != VT_VARIANT) return texts;
    for (ULONG i = 0; i < list.Count(); ++i) {
        CComVariant item;
        if (FAILED(list.GetItem(i, &item))) continue;
        if (item.vt != VT_BSTR && FAILED(item.ChangeType(VT_BSTR))) continue;
        texts.emplace_back(item.bstrVal);
    }
    return texts;
}

// Tests whichever flag it is given, not just the hold: WriteCommonState also asks it for locked,
// secure and derived. A failed test is thrown, not read as "off".
bool Held(LMComException& scope, LMAttribute* attribute, const VARIANT& qualifier, LONG flag)
{
    VARIANT_BOOL set = VARIANT_FALSE;
    ThrowIfFailed(scope, attribute->TestFlag(qualifier, flag, &set));
    return set == VARIANT_TRUE;
}

/// An attribute of the client's element as text; null when absent.
CComBSTR ElementText(LMComException& scope, IXMLDOMElement* element, const OLECHAR* name)
{
    CComVariant value;
    ThrowIfFailed(scope, element->getAttribute(CComBSTR(name), &value));
    CComBSTR text;
    // For a missing attribute MSXML answers S_FALSE with a VT_NULL value. That passes
    // ThrowIfFailed and leaves the text null, whereas an attribute present but empty gives a text
    // of length 0.
    if (value.vt == VT_BSTR) text = value.bstrVal;
    return text;
}

/// Whether the client's element says "True" (any of ParseBoolText's words) under the name.
bool ElementFlag(LMComException& scope, IXMLDOMElement* element, BSTR name)
{
    CComBSTR text = ElementText(scope, element, name);
    bool on = false;
    // Absent, unreadable and false texts all come out as off. For SetCommonData this means that an
    // element which leaves out a flag clears it.
    return text && SUCCEEDED(ParseBoolText(text, &on)) && on;
}

/// The field number a template hands back with a definition: integer types only.
LONG FieldNumber(LMComException& scope, const VARIANT& number)
{
    CComVariant value;
    // Follows a by-reference variant to its value, so that the switch below sees the plain type
    // and not one with VT_BYREF set.
    ThrowIfFailed(scope, VariantCopyInd(&value, &number));
    switch (value.vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT:
        // An unsigned value too large for a LONG, such as 3000000000 in a VT_UI4, fails the
        // conversion and is thrown instead of wrapping to a negative number.
        ThrowIfFailed(scope, value.ChangeType(VT_I4));
        return value.lVal;
    default:
        scope.Throw(LM_LOCATION, DISP_E_TYPEMISMATCH, u"The template gives the field's number as no integer");
    }
}

/// The unit a number field's value is read and written in: the label's unit of the field's units
/// field; for reals without one, the unit the label's unit set gives the attribute.
CComBSTR ValueUnit(LMComException& scope, LMObject* label, LMQTemplateField* definition, LMAttribute* attribute,
                   LONG kind)
{
    // Stays null for kinds other than real and integer, for an integer whose definition names no
    // units field, and for a real when the label has no unit set.
    CComBSTR unit;
    if (kind != FieldDataSchema::KindReal && kind != FieldDataSchema::KindInteger) return unit;
    LONG index = -1;
    HRESULT hr = definition->GetUnitIndex(&index);
    ThrowIfFailed(scope, hr);
    // Tested against S_OK and not with SUCCEEDED: another success code means that the field has no
    // units field, and the index is then not used.
    if (hr == S_OK) {
        GetDatasheetUnits(label, index, unit);
        return unit;
    }
    if (kind != FieldDataSchema::KindReal) return unit;
    CComBSTR unitSet;
    GetNamedAttributeXMLText(label, u"UnitSet", LM_CASE_BASE, unitSet);
    if (Empty(unitSet)) return unit;
    ComPtr<LMAttributeDefinition> property;
    ThrowIfFailed(scope, attribute->GetDefinition(&property));
    if (!property) return unit;
    ThrowIfFailed(scope, property->GetUnitText(&unit));
    // A unit text that the attribute's own definition supplies wins over the label's unit set; the
    // unit class is asked for the set's unit when that text is empty.
    if (!Empty(unit)) return unit;
    // An empty text can still be an allocated string. It is freed before &unit is passed on, since
    // GetUnit would overwrite the pointer and leak it.
    unit.Empty();
    ComPtr<LMUnitClass> family;
    ThrowIfFailed(scope, property->GetUnitClass(&family));
    if (family) ThrowIfFailed(scope, family->GetUnit(CComVariant(unitSet), &unit));
    return unit;
}

} // namespace

// There is no catch frame here, so an exception thrown while the names are made leaves the
// constructor and no object with a partial table comes to exist.
DataFields::DataFields()
{
    LMTraceScope scope(u"DataFields::DataFields");
    MakeNameTable(scope, LM_LOCATION, m_names, kDataFieldNames);
}

// Answers S_FALSE for a null template node, and S_OK with the element untouched when the number
// has no definition or the definition has no type. Callers can therefore not take S_OK as proof
// that anything was written.
HRESULT DataFields::MakeLabelDataFieldXML(IXMLDOMElement* field, IXMLDOMDocument2* document, LMObject* definition,
                                          LMQTemplateNode* templateNode, LONG fieldNumber, LONG status,
                                          BSTR fieldText, BSTR issuedFieldText)
{
    LMTraceScope scope(u"DataFields::MakeLabelDataFieldXML");
    try {
        if (!field || !document || !definition) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        if (!templateNode) return S_FALSE; // a node that only holds its place has no fields
        ComPtr<LMQTemplateField> fieldDefinition = FieldDefinition(scope, templateNode, fieldNumber);
        const FieldType* type = fieldDefinition ? TypeOf(scope, *this, fieldDefinition) : nullptr;
        if (!type) return S_OK;
        BuildLabelFieldXML(scope, *type, field, document, definition, fieldDefinition, fieldNumber, status, fieldText,
                           issuedFieldText);
    }
    LM_CATCH_FRAME(scope)
}

void DataFields::BuildLabelFieldXML(LMComException& scope, const FieldType& type, IXMLDOMElement* field,
                                    IXMLDOMDocument2* document, LMObject* label, LMQTemplateField* definition,
                                    LONG fieldNumber, LONG mode, BSTR fieldText, BSTR issuedFieldText)
{
    // Both records are complete before the first attribute is set, so a text that does not load or
    // parse leaves the element as it was. Without an issued text the issued record keeps its
    // initial state, and its empty parts are not written.
    LMFieldData current;
    ThrowIfFailed(scope, type.loader(m_pFieldContext, label, definition, mode, fieldText, issuedFieldText, current));
    LMFieldData issued;
    if (!Empty(issuedFieldText)) ThrowIfFailed(scope, issued.Parse(issuedFieldText));
    LONG flags = 0;
    ThrowIfFailed(scope, definition->GetDefaultState(&flags));
    Set(scope, field, Name(Name::DataType), CComVariant(Name(type.name)));
    WriteFieldBodyXML(scope, document, label, definition, static_cast<ULONG>(flags), current, issued, field,
                      fieldNumber);
}

void DataFields::WriteFieldBodyXML(LMComException& scope, IXMLDOMDocument2* document, LMObject* label,
                                   LMQTemplateField* definition, ULONG flags, const LMFieldData& current,
                                   const LMFieldData& issued, IXMLDOMElement* field, LONG fieldNumber)
{
    LONG id = 0;
    ThrowIfFailed(scope, definition->GetId(&id));
    Set(scope, field, Name(Name::Id), CComVariant(id));
    WriteTemplateState(scope, field, flags);

    // The field's trigger records what the field reads, so a later change of it reaches the label.
    CComVariant qualifier;
    ComPtr<LMAttribute> attribute;
    ComPtr<LMQTrigger> trigger;
    // A label without a trigger is no failure; its field is built without recording. With one, the
    // key is the letter and the number, so field 12 is recorded under "F12".
    if (SUCCEEDED(label->GetTrigger(CComBSTR(u"Label"), &trigger)) && trigger) {
        // Appended, not "F" + the number: g++ 12 falsely reports an overlapping copy (-Wrestrict) there.
        std::string key = "F";
        key += std::to_string(fieldNumber);
        trigger->BeginKey(CComVariant(ToUtf16(key).c_str()));
    }
    // Failures between BeginKey and EndKey are tested, not thrown, so that EndKey is reached when
    // the route leads nowhere. Keep it so when adding reads here.
    if (SUCCEEDED(GetFieldObject(label, definition, nullptr, &qualifier, &attribute)) && attribute) {
        VARIANT_BOOL derived = VARIANT_FALSE;
        // Read for the trigger's sake while the key is open, which is why the answer is not looked
        // at. WriteCommonState tests the same flag again for the XML, but after EndKey.
        attribute->TestFlag(qualifier, LM_SLOT_DERIVED, &derived);
    }
    if (trigger) trigger->EndKey();
    SetErrorInfo(0, nullptr);

    // A field that reaches no attribute gets no Locked, Secure, Hold or Derived, yet its options
    // and its values still follow.
    if (attribute) WriteCommonState(scope, field, qualifier, attribute);
    if (flags & FieldStateOptions) WriteOptions(scope, document, label, definition, field);
    WriteLabelFieldData(field, current);
    WriteLabelIssuedFieldData(field, issued);
}

void DataFields::WriteTemplateState(LMComException& scope, IXMLDOMElement* field, ULONG flags)
{
    SetFlag(scope, *this, field, Name::ReadOnly, flags & FieldStateReadOnly);
    SetFlag(scope, *this, field, Name::Forced, flags & FieldStateForced);
    SetFlag(scope, *this, field, Name::Options, flags & FieldStateOptions);
}

void DataFields::WriteCommonState(LMComException& scope, IXMLDOMElement* field, const VARIANT& qualifier,
                                  LMAttribute* attribute)
{
    SetFlag(scope, *this, field, Name::Locked, Held(scope, attribute, qualifier, LM_SLOT_LOCKED));
    SetFlag(scope, *this, field, Name::Secure, Held(scope, attribute, qualifier, LM_SLOT_SECURE));
    const bool held = Held(scope, attribute, qualifier, LM_SLOT_HELD);
    SetFlag(scope, *this, field, Name::Hold, held);
    // HoldReason appears when the field is held and the hold object is found. A hold without a
    // reason gets an empty text, so it can be told from one whose object is missing.
    if (held) {
        ComPtr<LMObject> hold;
        ThrowIfFailed(scope, attribute->GetHoldObject(CComVariant(LONG(0)), &hold));
        if (hold) {
            CComBSTR reason;
            GetNamedAttributeXMLText(hold, u"CreatedReason", m_pService ? m_pService->m_currentCase : LM_CASE_BASE,
                                     reason);
            Set(scope, field, Name(Name::HoldReason), CComVariant(reason.m_str ? reason.m_str : u""));
        }
    }
    SetFlag(scope, *this, field, Name::Derived, Held(scope, attribute, qualifier, LM_SLOT_DERIVED));
    ComPtr<LMAttributeDefinition> property;
    ThrowIfFailed(scope, attribute->GetDefinition(&property));
    if (!property) return;
    CComBSTR documentation;
    ThrowIfFailed(scope, property->GetDocumentation(&documentation));
    if (!Empty(documentation)) Set(scope, field, Name(Name::Documentation), CComVariant(documentation.m_str));
}

// Options are an aid to the client, so a list that cannot be fetched gives no options instead of
// failing the field. Failing to learn where the list comes from is still thrown.
void DataFields::WriteOptions(LMComException& scope, IXMLDOMDocument2* document, LMObject* label,
                              LMQTemplateField* definition, IXMLDOMElement* field)
{
    SAFEARRAY* options = nullptr;
    VARIANT_BOOL fromRoute = VARIANT_FALSE;
    ThrowIfFailed(scope, definition->GetOptionsFromRoute(&fromRoute));
    if (fromRoute == VARIANT_TRUE) {
        ComPtr<LMObject> owner, start;
        if (FAILED(GetFieldOwnerObject(&owner, label, definition, &start))) SetErrorInfo(0, nullptr);
        // The object that owns the field is asked first. The object the route starts from is the
        // fallback when there is no owner or the owner's call fails; an owner's list that is
        // merely empty does not lead to it.
        if (!owner || FAILED(definition->GetOptionsFor(owner.Get(), &options))) {
            options = nullptr;
            if (start && FAILED(definition->GetOptionsFor(start.Get(), &options))) options = nullptr;
        }
    } else if (FAILED(definition->GetOptions(&options))) {
        // Reset after a failed call, because TextsOf would otherwise try to read and free whatever
        // the call left in the pointer.
        options = nullptr;
    }
    SetErrorInfo(0, nullptr);
    for (const CComBSTR& text : TextsOf(options))
        if (text) AppendOption(scope, document, field, Name(Name::Option), text);
}

// An empty part is left out, so a missing attribute means an empty one. SetLabelFieldXML and
// SetFormatData read these same five names back, so a name has to change in both places.
void DataFields::WriteLabelFieldData(IXMLDOMElement* field, const LMFieldData& record)
{
    SetText(field, u"ValuePrefix", record.m_prefix);
    SetText(field, u"ValueSuffix", record.m_postfix);
    SetText(field, u"ValueSubst", record.m_substitution);
    SetText(field, u"Format", record.m_format);
    SetText(field, u"Value", record.m_value);
}

void DataFields::WriteLabelIssuedFieldData(IXMLDOMElement* field, const LMFieldData& record)
{
    SetText(field, u"IssuedPrefix", record.m_prefix);
    SetText(field, u"IssuedSuffix", record.m_postfix);
    SetText(field, u"IssuedSubst", record.m_substitution);
    SetText(field, u"IssuedValue", record.m_value);
}

HRESULT DataFields::MakeLabelUnitsFieldXML(IXMLDOMElement* unitsField, IXMLDOMDocument2* document, LMObject*,
                                           LMQTemplateNode* templateNode, LONG unitNumber, BSTR unitText)
{
    LMTraceScope scope(u"DataFields::MakeLabelUnitsFieldXML");
    try {
        if (!unitsField || !document) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        if (!templateNode) return S_FALSE;
        ComPtr<LMQUnitsField> units;
        ThrowIfFailed(scope, templateNode->GetUnitsField(unitNumber, &units));
        if (!units) return S_FALSE;
        CComBSTR unit;
        // Without a unit text the field's first unit stands in. A given text is turned into its
        // display form, and if that yields nothing the method leaves with S_FALSE before the
        // element is touched.
        ThrowIfFailed(scope, Empty(unitText) ? units->GetUnitAt(0, &unit) : units->GetDisplayForm(unitText, &unit));
        if (!unit) return S_FALSE;
        Set(scope, unitsField, Name(Name::Id), CComVariant(unitNumber));
        Set(scope, unitsField, Name(Name::Value), CComVariant(unit.m_str));
        SAFEARRAY* list = nullptr;
        ThrowIfFailed(scope, units->GetUnits(&list));
        for (const CComBSTR& text : TextsOf(list)) {
            CComBSTR shown;
            ThrowIfFailed(scope, units->GetDisplayForm(text, &shown));
            // A listed unit without a display form is offered under its own text, so it is not
            // lost from the list.
            AppendOption(scope, document, unitsField, Name(Name::Option), shown ? shown : text);
        }
    }
    LM_CATCH_FRAME(scope)
}

// With no definition or no type the answer is S_OK and *text is not assigned, so the caller has to
// set it to null beforehand.
HRESULT DataFields::MakeSubmittedLabelFieldXML(LMObject* definition, LMQTemplateNode* templateNode, LONG fieldNumber,
                                               BSTR fieldText, BSTR* text)
{
    LMTraceScope scope(u"DataFields::MakeSubmittedLabelFieldXML");
    try {
        if (!definition || !text) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        ComPtr<LMQTemplateField> fieldDefinition = FieldDefinition(scope, templateNode, fieldNumber);
        const FieldType* type = fieldDefinition ? TypeOf(scope, *this, fieldDefinition) : nullptr;
        if (!type) return S_OK;
        LMFieldData record;
        ThrowIfFailed(scope, type->loader(m_pFieldContext, definition, fieldDefinition, 1, fieldText, nullptr, record));
        // The id is taken from the template after the loader has run, so it replaces whatever id
        // the submitted text carried.
        ThrowIfFailed(scope, fieldDefinition->GetId(&record.m_fieldId));
        // Keeps the low eight bits of the state and drops the rest: 0x105 becomes 0x05.
        record.m_state &= 0xFF;
        ThrowIfFailed(scope, record.WriteXML(text, 1));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT DataFields::SetLabelDataField(IXMLDOMElement* field, LMObject* definition, LMQTemplateNode* templateNode,
                                      LONG fieldId)
{
    LMTraceScope scope(u"DataFields::SetLabelDataField");
    try {
        if (!field || !definition || !templateNode) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        CComVariant number;
        ComPtr<LMQTemplateField> fieldDefinition;
        // The client names the field by its id, while the label's "Fields" values are indexed by
        // number, so the template has to supply both the definition and the number. An id without
        // a definition is passed over with S_OK.
        ThrowIfFailed(scope, templateNode->GetFieldDefinitionById(fieldId, &number, &fieldDefinition));
        if (!fieldDefinition) return S_OK;
        const LONG fieldNumber = FieldNumber(scope, number);
        const FieldType* type = TypeOf(scope, *this, fieldDefinition);
        if (!type) return S_OK;
        SetLabelFieldXML(scope, type->kind, field, definition, fieldDefinition, fieldNumber);
    }
    LM_CATCH_FRAME(scope)
}

void DataFields::SetLabelFieldXML(LMComException& scope, LONG kind, IXMLDOMElement* field, LMObject* label,
                                  LMQTemplateField* definition, LONG fieldNumber)
{
    CComVariant qualifier;
    ComPtr<LMAttribute> attribute;
    // Has to come first: it resolves the attribute and the qualifier that the value and the number
    // texts are written with. When it finds no root object the attribute stays null and nothing is
    // written, the format included.
    SetCommonData(scope, field, label, definition, qualifier, attribute);
    if (!attribute) return;
    CComBSTR unit = ValueUnit(scope, label, definition, attribute, kind);
    // An element without a Value gives a null text, which is written like any other value and is
    // not taken as "leave unchanged".
    CComBSTR value = ElementText(scope, field, u"Value");
    ThrowIfFailed(scope, WriteAttributeText(attribute, qualifier, value, unit));
    if (kind == FieldDataSchema::KindReal || kind == FieldDataSchema::KindInteger) {
        CComBSTR prefix = ElementText(scope, field, u"ValuePrefix");
        CComBSTR suffix = ElementText(scope, field, u"ValueSuffix");
        CComBSTR substitution = ElementText(scope, field, u"ValueSubst");
        ThrowIfFailed(scope, LMDBDatasheetSvcs::WriteViewNumberTexts(attribute, qualifier, prefix, suffix, substitution));
    }
    SetFormatData(scope, field, label, definition, fieldNumber, kind);
}

void DataFields::SetCommonData(LMComException& scope, IXMLDOMElement* field, LMObject* label,
                               LMQTemplateField* definition, CComVariant& qualifier, ComPtr<LMAttribute>& attribute)
{
    ComPtr<LMObject> root;
    ThrowIfFailed(scope, FieldUtils::GetFieldRootObject(label, definition, &root));
    // No root object is a quiet way out, seen by the caller as a null attribute. Once there is a
    // root, a route that yields no attribute is a failure.
    if (!root) return;
    ComPtr<LMAttribute> cases;
    GetAttributeObject(label, u"Cases", cases);
    // The case to write in is the first value of the label's "Cases".
    const LONG caseNumber = GetAttributeIntegerAt(cases, 1);
    // The value is the plant item's, written in the case of a diagram that draws it.
    if (m_pService) m_pService->AdoptCaseOfDrawings({root});
    ThrowIfFailed(scope, ResolveFieldRoute(label, definition, caseNumber, true, nullptr, &qualifier, &attribute));
    if (!attribute) scope.Throw(LM_LOCATION, E_FAIL, u"Failed to parse the attribute route");

    if (ElementFlag(scope, field, Name(Name::Hold))) {
        CComVariant holdId;
        ThrowIfFailed(scope, field->getAttribute(Name(Name::HoldId), &holdId));
        LONG id = 0;
        // The missing id is tested on its own because an empty variant converts to 0 without
        // failing, and 0 is accepted below as "no new hold".
        if (holdId.vt == VT_EMPTY || holdId.vt == VT_NULL || FAILED(holdId.ChangeType(VT_I4)))
            scope.Throw(LM_LOCATION, E_FAIL, u"No Hold Object specfied");
        id = holdId.lVal;
        // With Hold on, an id of 1 or more puts that hold on the value, and 0 or less leaves the
        // present state alone. A hold is released when the client's flag is off and the value is
        // held.
        if (id >= 1) {
            if (!m_pService || !m_pService->m_pObjectStore) scope.Throw(LM_LOCATION, E_UNEXPECTED, nullptr);
            ComPtr<LMObject> hold;
            ThrowIfFailed(scope, m_pService->m_pObjectStore->GetObject(id, &hold));
            ThrowIfFailed(scope, attribute->PutHold(qualifier, CComVariant(static_cast<IDispatch*>(hold.Get()))));
        }
    } else if (Held(scope, attribute, qualifier, LM_SLOT_HELD)) {
        ThrowIfFailed(scope, attribute->ReleaseHold(qualifier));
    }
    const bool secure = ElementFlag(scope, field, Name(Name::Secure));
    ThrowIfFailed(scope, secure ? attribute->SetSecure(qualifier) : attribute->ClearSecure(qualifier));
    const bool locked = ElementFlag(scope, field, Name(Name::Locked));
    ThrowIfFailed(scope, locked ? attribute->Lock(qualifier) : attribute->Unlock(qualifier));
}

void DataFields::SetFormatData(LMComException& scope, IXMLDOMElement* field, LMObject* label,
                               LMQTemplateField* definition, LONG fieldNumber, LONG kind)
{
    CComBSTR format = ElementText(scope, field, u"Format");
    ComPtr<LMAttribute> fields;
    GetAttributeObject(label, u"Fields", m_pService ? m_pService->m_currentCase : LM_CASE_BASE, fields);
    LMFieldData record;
    // The stored record is parsed, changed and written back, so the parts other than the id and
    // the format are carried over from it. A client element without a Format clears the stored
    // one.
    ThrowIfFailed(scope, record.ParseEx(GetAttributeXMLTextAtBSTR(fields, fieldNumber), kind));
    ThrowIfFailed(scope, definition->GetId(&record.m_fieldId));
    record.m_format = format;
    CComBSTR text;
    ThrowIfFailed(scope, record.WriteXML(&text, 0));
    PutAttributeValueIndexedString(fields, fieldNumber, text);
}

HRESULT DataFields::SetLabelUnitField(IXMLDOMElement* unitsField, LMObject* definition, LMQTemplateNode* templateNode,
                                      LONG unitNumber, bool* changed)
{
    LMTraceScope scope(u"DataFields::SetLabelUnitField");
    try {
        if (!unitsField || !definition || !templateNode || !changed) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        ComPtr<LMAttribute> units;
        GetAttributeObject(definition, u"Units", units);
        // Units fields are numbered from 0 and attribute values from 1: units field 0 is kept in
        // value 1, units field 2 in value 3.
        CComBSTR current = GetAttributeXMLTextAtBSTR(units, unitNumber + 1);
        CComBSTR value = ElementText(scope, unitsField, u"Value");
        ComPtr<LMQUnitsField> unitsDefinition;
        ThrowIfFailed(scope, templateNode->GetUnitsField(unitNumber, &unitsDefinition));
        if (!unitsDefinition) return S_OK;
        CComBSTR shown;
        ThrowIfFailed(scope, unitsDefinition->GetDisplayForm(value, &shown));
        // Stored as given, a unit the field does not know would show the value in no unit at all.
        if (!shown)
            scope.Throw(LM_LOCATION, E_INVALIDARG, u"%ls is not a unit of units field %ld", value ? value.m_str : u"",
                        static_cast<long>(unitNumber));
        // Compared in display form, since that is what gets stored. An unchanged unit returns
        // without touching *changed, which is nowhere set to false here: the caller initialises it
        // and can share one flag across several units fields.
        if (!Empty(current) && CompareWString(current, shown) == 0) return S_OK;
        PutAttributeValueIndexedString(units, unitNumber + 1, shown);
        *changed = true;
    }
    LM_CATCH_FRAME(scope)
}
