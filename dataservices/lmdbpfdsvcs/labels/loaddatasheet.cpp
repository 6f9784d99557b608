/*
 * Builds the record of one field from its stored text and, in mode 1, from the current value of
 * the attribute the field is bound to. LoadFieldData parses the stored text and the text to
 * compare with, fills in alignment and state, and in mode 1 replaces the value through
 * ReadCurrentValue. CompareFieldData then decides whether the changed flag is added, so it has to
 * run after the value is final. The state is gathered in a local variable and put in the record as
 * the last step.
 */
#include "labels/loaddatasheet.h"

#include "attributeaccess.h"
#include "containers.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "rules/lmdbdatasheetutils.h"
#include "win/winutf.h"

namespace {

using K = FieldDataSchema;

// A text that begins with a terminating null counts as empty, just like a missing one.
bool Empty(const CComBSTR& text)
{
    return !text.m_str || !*text.m_str;
}

bool Same(const CComBSTR& a, const CComBSTR& b)
{
    return CompareWString(a.m_str, b.m_str) == 0;
}

/// The loaders of labels' own kinds take the definition's alignment and default state; the
/// sketch, check and radio loaders keep what the stored text holds.
bool TakesDefinitionState(LONG kind)
{
    // The range covers String, Real, Integer, Bool and Date, that is the kinds 1 to 5, and depends
    // on their numbering.
    return kind >= K::KindString && kind <= K::KindDate;
}

/// The unit a number field shows its value in: the label's unit of the field's units field, else
/// (reals) the unit the label's unit set gives the attribute; none for an empty unit set.
CComBSTR NumberFormat(LMComException& scope, LMObject* root, LMQTemplateField* definition, LMAttribute* attribute,
                      LONG kind)
{
    CComBSTR format;
    LONG unitIndex = -1;
    HRESULT hr = definition->GetUnitIndex(&unitIndex);
    ThrowIfFailed(scope, hr);
    // Only S_OK means the field has a units field. Any other success code leads on to the label's
    // unit set.
    if (hr == S_OK) {
        GetDatasheetUnits(root, unitIndex, format);
        return format;
    }
    // Integers without a units field are read with no unit; the unit set applies to reals alone.
    if (kind != K::KindReal) return format;
    CComBSTR unitSet;
    GetNamedAttributeXMLText(root, u"UnitSet", LM_CASE_BASE, unitSet);
    if (Empty(unitSet)) return format;
    ComPtr<LMAttributeDefinition> property;
    ThrowIfFailed(scope, attribute->GetDefinition(&property));
    if (!property) return format;
    ThrowIfFailed(scope, property->GetUnitText(&format));
    // A unit text given by the attribute's own definition wins over the one from the unit set. The
    // set's name only selects a unit from the unit class when that text is empty.
    if (!Empty(format)) return format;
    // Releases a text that exists but is empty before the variable's address is handed out again
    // below.
    format.Empty();
    ComPtr<LMUnitClass> unitClass;
    ThrowIfFailed(scope, property->GetUnitClass(&unitClass));
    if (unitClass) ThrowIfFailed(scope, unitClass->GetUnit(CComVariant(unitSet), &format));
    return format;
}

/// Mode 1's value for a field whose route reached the attribute, by the record's kind.
void ReadCurrentValue(LMComException& scope, LMObject* root, LMQTemplateField* definition, LMAttribute* attribute,
                      const VARIANT& qualifier, LONG kind, LMFieldData& record)
{
    CComBSTR value;
    if (kind == K::KindReal || kind == K::KindInteger) {
        CComBSTR format = NumberFormat(scope, root, definition, attribute, kind);
        // The unit only steers how the value is read. The record's own m_format stays as the
        // stored text gave it.
        ThrowIfFailed(scope, ReadAttributeText(attribute, qualifier, &value, format.m_str));
        CComBSTR prefix, postfix, substitution;
        ThrowIfFailed(scope, LMDBDatasheetSvcs::ReadViewNumberTexts(attribute, qualifier, &prefix, &postfix, &substitution));
        SetNumberTexts(record, value, prefix, postfix, substitution);
        return;
    }
    ThrowIfFailed(scope, ReadAttributeText(attribute, qualifier, &value, nullptr));
    // A radio field is kept as the number of its option and not as the attribute's text. If the
    // text matches no option, the value becomes "-1".
    if (kind == K::KindRadio && !Empty(value)) {
        LONG number = -1;
        HRESULT hr = definition->GetOptionNumber(value, &number);
        ThrowIfFailed(scope, hr);
        if (hr != S_OK) number = -1;
        value = ToUtf16(std::to_string(number)).c_str();
    }
    record.m_value = value;
}

} // namespace

template <LONG Kind>
HRESULT LoadFieldData(FieldEvaluationContext* context, LMObject* root, LMQTemplateField* definition, LONG mode,
                      BSTR stored, BSTR compared, LMFieldData& record)
{
    constexpr LONG kind = Kind;
    LMTraceScope scope(u"LoadFieldData");
    static_assert(Kind >= K::KindString && Kind <= K::KindRadio);
    try {
        if (!root || !definition) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        // The loader's kind overrides the element name in the stored text, and an empty stored
        // text still yields a record of this kind.
        ThrowIfFailed(scope, record.ParseEx(stored, kind));
        LMFieldData other;
        // An empty compared text leaves this record cleared, with null texts, which the check and
        // radio comparisons treat as a default.
        ThrowIfFailed(scope, other.Parse(compared));
        ULONG state = record.m_state;
        const bool fromDefinition = TakesDefinitionState(kind);
        // An alignment of -1 means the stored text had none, so a stored alignment takes
        // precedence over the definition's.
        if (fromDefinition && record.m_alignment < 0)
            ThrowIfFailed(scope, definition->GetAlignment(&record.m_alignment));
        if (mode == 1) {
            // For these kinds the definition's default replaces the stored state in mode 1.
            // Sketch, check and radio fields go on from the state they were stored with.
            if (fromDefinition) {
                LONG defaultState = 0;
                ThrowIfFailed(scope, definition->GetDefaultState(&defaultState));
                state = static_cast<ULONG>(defaultState);
            }
            CComVariant qualifier;
            ComPtr<LMAttribute> attribute;
            ThrowIfFailed(scope, GetFieldObject(root, definition, context ? context->indexOffsets : nullptr, &qualifier,
                                                &attribute));
            if (!attribute) {
                // With no attribute reached, the value from the stored text stays and only the
                // state is worked out anew.
                ThrowIfFailed(scope, ReadUnboundFieldState(root, definition, &state));
            } else {
                ReadCurrentValue(scope, root, definition, attribute, qualifier, kind, record);
                ThrowIfFailed(scope, ReadValueStateFlags(attribute, qualifier, &state));
            }
        }
        // Has to come before the comparison, where a radio value of "-1" equals a missing one.
        // Without it, two records with no value would count as different.
        if (kind == K::KindRadio && !record.m_value) record.m_value = u"-1";
        // Since empty values count as different here, an empty String field is flagged as changed
        // even if the compared text is empty too. Mode 4 leaves the comparison out.
        if (mode != 4 && CompareFieldData(record, other, true) != 0) state |= FieldStateChanged;
        record.m_state = state;
    }
    LM_CATCH_FRAME(scope)
}

// A loader for each kind a field can be of.
#define LM_FIELD_LOADER(kind)                                                                                    \
    template HRESULT LoadFieldData<kind>(FieldEvaluationContext*, LMObject*, LMQTemplateField*, LONG, BSTR, BSTR, \
                                         LMFieldData&)
// The template's body is in this source file only, so these explicit instantiations are what other
// sources link against. A new kind needs its own line here.
LM_FIELD_LOADER(K::KindString);
LM_FIELD_LOADER(K::KindReal);
LM_FIELD_LOADER(K::KindInteger);
LM_FIELD_LOADER(K::KindBool);
LM_FIELD_LOADER(K::KindDate);
LM_FIELD_LOADER(K::KindSketch);
LM_FIELD_LOADER(K::KindCheck);
LM_FIELD_LOADER(K::KindRadio);
#undef LM_FIELD_LOADER

// Gives 0 for equal and 1 for different, with no ordering. The kind of the first record picks the
// rule and the second one's kind is not looked at, so swapping the arguments can change the
// result.
int CompareFieldData(const LMFieldData& a, const LMFieldData& b, bool emptyDiffers)
{
    const bool emptyValue = Empty(a.m_value);
    switch (a.m_kind) {
    case K::KindAnnotation:
        if (emptyDiffers && emptyValue) return 1;
        return Same(a.m_value, b.m_value) && a.m_x == b.m_x && a.m_y == b.m_y && a.m_markup == b.m_markup ? 0 : 1;
    case K::KindString:
        if (emptyDiffers && emptyValue) return 1;
        return Same(a.m_value, b.m_value) ? 0 : 1;
    case K::KindReal:
    case K::KindInteger: {
        // A number counts as empty only if its value and all three accompanying texts are; a
        // prefix alone is enough to make it count as filled.
        const bool allEmpty = emptyValue && Empty(a.m_prefix) && Empty(a.m_postfix) && Empty(a.m_substitution);
        if (emptyDiffers && allEmpty) return 1;
        if (!Same(a.m_value, b.m_value) || !Same(a.m_prefix, b.m_prefix) || !Same(a.m_postfix, b.m_postfix) ||
            !Same(a.m_substitution, b.m_substitution))
            return 1;
        // Reached with matching texts. The unit is ignored when there is nothing to show, so two
        // empty numbers with different formats are equal if emptyDiffers is false.
        return allEmpty || Same(a.m_format, b.m_format) ? 0 : 1;
    }
    case K::KindBool:
    case K::KindDate:
        if (emptyDiffers && emptyValue) return 1;
        if (!Same(a.m_value, b.m_value)) return 1;
        return emptyValue || Same(a.m_format, b.m_format) ? 0 : 1;
    case K::KindSketch:
        if (emptyDiffers && emptyValue) return 1;
        return Same(a.m_value, b.m_value) && a.m_tlx == b.m_tlx && a.m_tly == b.m_tly && a.m_brx == b.m_brx &&
                       a.m_bry == b.m_bry
                   ? 0
                   : 1;
    case K::KindCheck:
        // Without a value to compare with, the box is taken as unchecked: "1" differs from it,
        // while "0" or an empty value does not.
        if (b.m_value) return Same(a.m_value, b.m_value) ? 0 : 1;
        return Same(a.m_value, CComBSTR(u"1")) ? 1 : 0;
    case K::KindRadio:
        // A missing compared value stands for no option chosen, so only "-1" equals it.
        if (b.m_value) return Same(a.m_value, b.m_value) ? 0 : 1;
        return Same(a.m_value, CComBSTR(u"-1")) ? 0 : 1;
    default:
        return 0;
    }
}

// Replaces the four texts together, so that no prefix or substitution from the stored text remains
// beside a newly read value.
void SetNumberTexts(LMFieldData& record, BSTR value, BSTR prefix, BSTR postfix, BSTR substitution)
{
    record.m_value = value;
    record.m_prefix = prefix;
    record.m_postfix = postfix;
    record.m_substitution = substitution;
}
