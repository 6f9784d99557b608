/*
 * Turns one field's XML element into a record of plain members and back again. A single schema
 * table drives both directions: parsing looks up element and attribute ids in it, and writing
 * looks up names by the same ids. Parse first tries a quick scan for the simple one-element form
 * and falls back to the schema parser, and both routes fill the record through GetChildHandler and
 * SetAttribute. The kind set by GetChildHandler later decides which attributes WriteXML puts out.
 * Members at their initial value of -1 stand for absent ids and alignment, and are left out on
 * writing.
 */
#include "labels/lmfielddata.h"

#include <iterator>
#include <string>

#include "dataservicemap.h"
#include "lmxmlutils.h"

namespace {

using A = FieldDataSchema;

// Elements in table order, each with its attributes; no element is allowed inside another.
const SAXSchemaRecord kFieldDataSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"Annotation", A::KindAnnotation},
    {SAXRecordAttributeString, u"Value", A::Value},
    {SAXRecordAttributeInteger, u"X", A::X},
    {SAXRecordAttributeInteger, u"Y", A::Y},
    {SAXRecordAttributeInteger, u"FieldId", A::FieldId},
    {SAXRecordAttributeBoolean, u"Markup", A::Markup},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordElement, u"String", A::KindString},
    {SAXRecordAttributeInteger, u"FieldId", A::FieldId},
    {SAXRecordAttributeInteger, u"AttribId", A::AttribId},
    {SAXRecordAttributeString, u"Value", A::Value},
    {SAXRecordAttributeInteger, u"State", A::State},
    {SAXRecordAttributeInteger, u"Alignment", A::Alignment},
    {SAXRecordElementEnd, nullptr, 0},
#define LM_NUMBER_FIELD(name, id)                                                                   \
    {SAXRecordElement, name, id}, {SAXRecordAttributeInteger, u"FieldId", A::FieldId},               \
        {SAXRecordAttributeInteger, u"AttribId", A::AttribId}, {SAXRecordAttributeString, u"Value", A::Value}, \
        {SAXRecordAttributeString, u"Prefix", A::Prefix}, {SAXRecordAttributeString, u"Postfix", A::Postfix}, \
        {SAXRecordAttributeString, u"Substitution", A::Substitution},                                \
        {SAXRecordAttributeString, u"Format", A::Format}, {SAXRecordAttributeInteger, u"State", A::State}, \
        {SAXRecordAttributeInteger, u"Alignment", A::Alignment}, {SAXRecordElementEnd, nullptr, 0},
    LM_NUMBER_FIELD(u"Real", A::KindReal)
    LM_NUMBER_FIELD(u"Integer", A::KindInteger)
#undef LM_NUMBER_FIELD
#define LM_FORMATTED_FIELD(name, id)                                                                \
    {SAXRecordElement, name, id}, {SAXRecordAttributeInteger, u"FieldId", A::FieldId},               \
        {SAXRecordAttributeInteger, u"AttribId", A::AttribId}, {SAXRecordAttributeString, u"Value", A::Value}, \
        {SAXRecordAttributeString, u"Format", A::Format}, {SAXRecordAttributeInteger, u"State", A::State}, \
        {SAXRecordAttributeInteger, u"Alignment", A::Alignment}, {SAXRecordElementEnd, nullptr, 0},
    LM_FORMATTED_FIELD(u"Bool", A::KindBool)
    LM_FORMATTED_FIELD(u"Date", A::KindDate)
#undef LM_FORMATTED_FIELD
#define LM_CHOICE_FIELD(name, id)                                                                   \
    {SAXRecordElement, name, id}, {SAXRecordAttributeInteger, u"FieldId", A::FieldId},               \
        {SAXRecordAttributeInteger, u"AttribId", A::AttribId}, {SAXRecordAttributeString, u"Value", A::Value}, \
        {SAXRecordAttributeInteger, u"State", A::State}, {SAXRecordElementEnd, nullptr, 0},
    LM_CHOICE_FIELD(u"Check", A::KindCheck)
    LM_CHOICE_FIELD(u"Radio", A::KindRadio)
#undef LM_CHOICE_FIELD
    {SAXRecordElement, u"Sketch", A::KindSketch},
    {SAXRecordAttributeInteger, u"FieldId", A::FieldId},
    {SAXRecordAttributeInteger, u"AttribId", A::AttribId},
    {SAXRecordAttributeString, u"Value", A::Value},
    {SAXRecordAttributeInteger, u"State", A::State},
    {SAXRecordAttributeInteger, u"TLX", A::TLX},
    {SAXRecordAttributeInteger, u"TLY", A::TLY},
    {SAXRecordAttributeInteger, u"BRX", A::BRX},
    {SAXRecordAttributeInteger, u"BRY", A::BRY},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

// Works as a range test, so it relies on the attribute record kinds being numbered consecutively
// from the string kind to the boolean kind. ParsePlainElement relies on the same numbering when it
// derives a value type.
bool IsAttributeRecord(ULONG kind)
{
    return kind >= SAXRecordAttributeString && kind <= SAXRecordAttributeBoolean;
}

// Null and empty texts both have length 0, so they count alike as not set.
bool IsSet(const CComBSTR& text)
{
    return text.Length() > 0;
}

/// What WriteXML writes through: every failed writer call is raised.
struct FieldWriter {
    // Both members are borrowed from WriteXML, so a FieldWriter must not outlive the call that
    // made it.
    LMComException& scope;
    ilmXMLStringWriter* writer;

    void Long(ULONG attribute, LONG value) const
    {
        ThrowIfFailed(scope, writer->WriteAttributeLong(FieldDataSchema::GetAttributeName(attribute), value));
    }
    void Text(ULONG attribute, const CComBSTR& value) const
    {
        ThrowIfFailed(scope, writer->WriteAttributeString(FieldDataSchema::GetAttributeName(attribute), value));
    }
    /// Written only when set and not empty.
    void TextIfSet(ULONG attribute, const CComBSTR& value) const
    {
        if (IsSet(value)) Text(attribute, value);
    }
    /// Written even when empty; a missing text writes nothing.
    void TextIfPresent(ULONG attribute, const CComBSTR& value) const
    {
        // Tests the pointer and not the length, which is how an empty but existing text still gets
        // its attribute.
        if (value.m_str) Text(attribute, value);
    }
};

// Only ASCII is accepted. A name with any other character ends early in TakeName, and the text
// then goes to the XML reader.
bool IsNameStart(OLECHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsNameChar(OLECHAR c) { return IsNameStart(c) || (c >= u'0' && c <= u'9'); }

/// A character an attribute value can hold as it is: not markup, not a reference, not white
/// space the reader would normalise, and not a unit the reader would refuse or change.
bool IsPlainValueChar(OLECHAR c)
{
    // Tabs and line breaks fall below 0x20 and are turned away, as are surrogates, even in valid
    // pairs. Such texts are not errors; they simply take the slower route through the reader.
    return c >= 0x20 && c != u'<' && c != u'&' && c != u'"' && (c < 0xD800 || (c > 0xDFFF && c < 0xFFFE));
}

/// The name at `at` (ASCII letters and digits after a letter), moving `at` past it; empty for none.
std::u16string_view TakeName(std::u16string_view text, size_t& at)
{
    // With `<Real FieldId="2"/>` and `at` 1, the scan stops at the blank at index 5 and returns
    // the four characters "Real". The result is a view into the caller's text, so that text has to
    // stay alive.
    const size_t start = at;
    if (at < text.size() && IsNameStart(text[at]))
        while (++at < text.size() && IsNameChar(text[at])) {
        }
    return text.substr(start, at - start);
}

/// The record named exactly `name` from `first` on while `member` holds; null for none.
template <class Member>
const SAXSchemaRecord* FindRecord(const SAXSchemaRecord* first, std::u16string_view name, Member member)
{
    // The predicate is what ends the scan, so it must turn false at or before the table's end
    // record. The name check skips records such as element ends, which have none.
    for (const SAXSchemaRecord* r = first; member(r->kind); ++r)
        if (r->name && name == r->name) return r;
    return nullptr;
}

/// One attribute of a plain record: its schema record and its value's text.
struct PlainAttribute {
    const SAXSchemaRecord* record;
    std::u16string_view value;
};

} // namespace

const SAXSchemaRecord* FieldDataSchema::GetSchemaTable()
{
    return kFieldDataSchema;
}

const OLECHAR* FieldDataSchema::GetAttributeName(ULONG attributeId)
{
    // Starts behind the table start record. Several elements share an attribute id, which is
    // harmless because each id carries the same name throughout the table.
    for (const SAXSchemaRecord* r = kFieldDataSchema + 1; r->kind != SAXRecordTableEnd; ++r)
        if (IsAttributeRecord(r->kind) && r->id == attributeId) return r->name;
    return nullptr;
}

const OLECHAR* FieldDataSchema::GetElementName(LONG kind)
{
    // The kind is compared as a signed number, so KindNone (-1) matches no element and gives null.
    // WriteXML uses that as its test for an unknown kind.
    for (const SAXSchemaRecord* r = kFieldDataSchema + 1; r->kind != SAXRecordTableEnd; ++r)
        if (r->kind == SAXRecordElement && static_cast<LONG>(r->id) == kind) return r->name;
    return nullptr;
}

// The base is built afresh and not copied, so the new record shares no parser state with the other
// one. The members then come from the assignment operator.
LMFieldData::LMFieldData(const LMFieldData& other) : FieldDataSchema()
{
    *this = other;
}

// Copies the data members only and leaves the schema parser base alone. A member added to the
// class has to be added here as well, or both copying and Clear will miss it.
LMFieldData& LMFieldData::operator=(const LMFieldData& other)
{
    if (this == &other) return *this;
    m_kind = other.m_kind;
    m_value = other.m_value;
    m_prefix = other.m_prefix;
    m_postfix = other.m_postfix;
    m_substitution = other.m_substitution;
    m_format = other.m_format;
    m_fieldId = other.m_fieldId;
    m_attribId = other.m_attribId;
    m_state = other.m_state;
    m_alignment = other.m_alignment;
    m_x = other.m_x;
    m_y = other.m_y;
    m_tlx = other.m_tlx;
    m_tly = other.m_tly;
    m_brx = other.m_brx;
    m_bry = other.m_bry;
    m_markup = other.m_markup;
    return *this;
}

void LMFieldData::Clear()
{
    // Assigning a fresh record takes the initial values from the class definition, so they are not
    // repeated here. As the assignment does not touch the parser base, this can run inside
    // GetChildHandler while that very parser is at work.
    LMFieldData cleared;
    *this = cleared;
}

HRESULT LMFieldData::GetChildHandler(ULONG elementId, SAXSchemaElementHandler** handler)
{
    // The id is unsigned, so this one comparison limits it to the kinds 0 to 8.
    if (elementId > KindRadio) return E_INVALIDARG;
    // Attributes arrive after this call, so clearing here drops whatever an earlier element left
    // behind. With two elements in a text, the second one's values are what remains.
    Clear();
    m_kind = static_cast<LONG>(elementId);
    *handler = this;
    return S_OK;
}

HRESULT LMFieldData::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    switch (attributeId) {
    case FieldId: m_fieldId = value.integer; break;
    case AttribId: m_attribId = value.integer; break;
    case Value: m_value = value.text; break;
    // The state is read as a signed integer and kept unsigned. WriteXML casts it back, so a state
    // with the top bit set appears as a negative number in the text.
    case State: m_state = static_cast<ULONG>(value.integer); break;
    case Alignment: m_alignment = value.integer; break;
    case Prefix: m_prefix = value.text; break;
    case Postfix: m_postfix = value.text; break;
    case Substitution: m_substitution = value.text; break;
    case Format: m_format = value.text; break;
    case TLX: m_tlx = value.integer; break;
    case TLY: m_tly = value.integer; break;
    case BRX: m_brx = value.integer; break;
    case BRY: m_bry = value.integer; break;
    case X: m_x = value.integer; break;
    case Y: m_y = value.integer; break;
    case Markup: m_markup = value.boolean; break;
    // An id that is not a field attribute is refused, which makes ParsePlainElement give up.
    default: return E_INVALIDARG;
    }
    return S_OK;
}

bool LMFieldData::ParsePlainElement(std::u16string_view text)
{
    // The scan compares names exactly, so a parser set to ignore case has to use the reader.
    if (CaseInsensitive() || text.size() < 3 || text[0] != u'<') return false;
    size_t at = 1;
    const std::u16string_view elementName = TakeName(text, at);
    // The search runs over the entire table and can hit an attribute's name, as with `<Value/>`.
    // The check of the record kind below turns such a hit away.
    const SAXSchemaRecord* element =
        FindRecord(kFieldDataSchema + 1, elementName, [](ULONG kind) { return kind != SAXRecordTableEnd; });
    if (elementName.empty() || !element || element->kind != SAXRecordElement) return false;
    PlainAttribute attributes[16]; // more than any element of the table has
    size_t count = 0;
    // The loop ends only when exactly "/>" remains, so trailing text fails. `<Real FieldId="2" />`
    // fails too: after the blank, no name can be taken from "/>", and the reader gets the text.
    while (text.substr(at) != u"/>") {
        if (at == text.size() || text[at] != u' ') return false;
        const std::u16string_view name = TakeName(text, ++at);
        // The search begins behind the element record and stops at the first record that is no
        // attribute, so only attributes of this element are found. Prefix is thus known on Real
        // but not on String.
        const SAXSchemaRecord* record = FindRecord(element + 1, name, IsAttributeRecord);
        if (name.empty() || !record || count == std::size(attributes) || text.substr(at, 2) != u"=\"") return false;
        for (size_t i = 0; i < count; ++i)
            if (attributes[i].record == record) return false; // the reader refuses a repeated attribute
        // Moves past the equals sign and the opening quote and remembers where the value begins.
        const size_t start = at += 2;
        while (at < text.size() && IsPlainValueChar(text[at])) ++at;
        // The value has to stop at its closing quote. Stopping at the end of the text or at a
        // character that is not plain means the reader is needed.
        if (at == text.size() || text[at] != u'"') return false;
        attributes[count++] = {record, text.substr(start, at - start)};
        ++at;
    }
    SAXSchemaElementHandler* handler = nullptr;
    // The record is first changed here, once the syntax of the whole element has been accepted.
    // The call clears it and sets the kind, just as the reader's call would.
    if (FAILED(GetChildHandler(element->id, &handler)) || handler != this) return false;
    std::u16string value;
    for (size_t i = 0; i < count; ++i) {
        // The views are not null-terminated, while the conversion takes a C string, so each value
        // is copied. The one string is reused to save allocations.
        value.assign(attributes[i].value);
        SAXSchemaValue converted;
        // The value type is the distance from the string record kind, so a string attribute gives
        // 0.
        const LONG type = static_cast<LONG>(attributes[i].record->kind - SAXRecordAttributeString);
        if (FAILED(SAXSchemaValue::FromText(&converted, type, value.c_str())) ||
            FAILED(SetAttribute(attributes[i].record->id, converted)))
            return false;
    }
    return true;
}

HRESULT LMFieldData::Parse(BSTR text)
{
    LMTraceScope scope(u"LMFieldData::Parse");
    try {
        Clear();
        // An empty text is a success and leaves the cleared record, with kind -1, unless ParseEx
        // sets another kind afterwards.
        if (SysStringLen(text) == 0) return S_OK;
        if (ParsePlainElement(std::u16string_view(text, SysStringLen(text)))) return S_OK;
        // The quick scan may have set the kind and some attributes before a value failed to
        // convert. They are wiped so that the reader starts from an empty record.
        Clear();
        ThrowIfFailed(scope, SAXSchemaParser::Parse(text));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMFieldData::ParseEx(BSTR text, LONG kind)
{
    LMTraceScope scope(u"LMFieldData::ParseEx");
    try {
        // A failed parse raises here, so the given kind is applied only after a successful one.
        // For an empty text the result is a cleared record of that kind.
        ThrowIfFailed(scope, Parse(text));
        m_kind = kind;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMFieldData::WriteXML(BSTR* text, LONG mode) const
{
    LMTraceScope scope(u"LMFieldData::WriteXML");
    try {
        CheckPointerArgument(text, u"LMFieldData::WriteXML", LM_LOCATION);
        *text = nullptr;
        const OLECHAR* element = GetElementName(m_kind);
        // A cleared record has kind -1 and ends up here. The result was set to null before, so the
        // caller gets no text along with the E_FAIL.
        if (!element) scope.Throw(LM_LOCATION, E_FAIL, u"Unknown field type");
        ComPtr<ilmXMLStringWriter> writer;
        ThrowIfFailed(scope, CreateXMLStringWriter(IID_PPV_ARGS(&writer)));
        writer->SetIndent(false);
        const FieldWriter w{scope, writer.Get()};
        const bool submitted = mode == 1;
        ThrowIfFailed(scope, writer->StartElement(element));
        // Only ids of 0 and above are written. Parsing the result gives -1 again for an omitted
        // one, since that is the initial value.
        if (m_fieldId >= 0) w.Long(FieldId, m_fieldId);
        if (m_attribId >= 0) w.Long(AttribId, m_attribId);
        // The cases run from the kinds with the most attributes down to those with the fewest,
        // each falling into the next. A Real in mode 1 may write Prefix, Postfix, Substitution,
        // Format, Alignment, State and Value, in that order; a String enters at Alignment and a
        // Check at State. Moving a case changes what the kinds above it write.
        switch (m_kind) {
        case KindAnnotation:
            w.Long(X, m_x);
            w.Long(Y, m_y);
            ThrowIfFailed(scope, writer->WriteAttributeBool(GetAttributeName(Markup), m_markup));
            // An annotation is written the same way in both modes, and an empty text on it is kept
            // as an empty attribute.
            w.TextIfPresent(Value, m_value);
            break;
        case KindReal:
        case KindInteger:
            if (submitted) {
                w.TextIfSet(Prefix, m_prefix);
                w.TextIfSet(Postfix, m_postfix);
                w.TextIfSet(Substitution, m_substitution);
            }
            [[fallthrough]];
        case KindBool:
        case KindDate:
            w.TextIfSet(Format, m_format);
            [[fallthrough]];
        case KindString:
            if (m_alignment >= 0) w.Long(Alignment, m_alignment);
            [[fallthrough]];
        case KindCheck:
        case KindRadio:
            if (submitted) w.Long(State, static_cast<LONG>(m_state));
            w.TextIfSet(Value, m_value);
            break;
        case KindSketch:
            w.Long(TLX, m_tlx);
            w.Long(TLY, m_tly);
            w.Long(BRX, m_brx);
            w.Long(BRY, m_bry);
            // In the stored form a sketch consists of its ids and corners only. Its value and
            // state go out in the submitted form alone.
            if (submitted) {
                w.Long(State, static_cast<LONG>(m_state));
                w.TextIfPresent(Value, m_value);
            }
            break;
        }
        ThrowIfFailed(scope, writer->EndElement(element));
        ThrowIfFailed(scope, writer->GetXML(text));
    }
    LM_CATCH_FRAME(scope)
}
