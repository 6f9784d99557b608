#pragma once
/// LMFieldData: one field's data as a label or datasheet page keeps it, one short XML element per
/// field in the holder's "Fields" (`<Real FieldId="2" Value="25" Format="degC"/>`). The record
/// parses such a text with the schema parser (it is its own parser and element handler), is
/// copied and compared by value, and writes itself back in the stored form (mode 0) or the
/// submitted form (mode 1, with the number texts and the state).

#include <string_view>
#include "com/bstr.h"
#include "saxschemaparser.h"

/// The field-data vocabulary: element ids are the field kinds, attribute ids 9 to 24.
class FieldDataSchema : public SAXSchemaParser {
public:
    enum Kind : LONG {
        KindNone = -1,
        KindAnnotation = 0,
        KindString = 1,
        KindReal = 2,
        KindInteger = 3,
        KindBool = 4,
        KindDate = 5,
        KindSketch = 6,
        KindCheck = 7,
        KindRadio = 8,
    };
    enum Attribute : ULONG {
        FieldId = 9,
        AttribId = 10,
        Value = 11,
        State = 12,
        Alignment = 13,
        Prefix = 14,
        Postfix = 15,
        Substitution = 16,
        Format = 17,
        TLX = 18,
        TLY = 19,
        BRX = 20,
        BRY = 21,
        X = 22,
        Y = 23,
        Markup = 24,
    };

    const SAXSchemaRecord* GetSchemaTable() override;
    /// The name of the first attribute record with that id (the table is read and written with
    /// one vocabulary); null for none.
    static const OLECHAR* GetAttributeName(ULONG attributeId);
    /// The element name of a kind; null outside 0..8.
    static const OLECHAR* GetElementName(LONG kind);
};

class LMFieldData : public FieldDataSchema {
public:
    LMFieldData() = default;
    /// A deep copy (its own texts; a parser of its own, made when it first parses).
    LMFieldData(const LMFieldData& other);
    LMFieldData& operator=(const LMFieldData& other);

    /// Every field back to its initial value (kind -1, texts null, ids and alignment -1, ...).
    void Clear();
    /// Clears, then parses the text (null or empty: stays cleared). After a parse the record holds
    /// the last element's kind and attributes. The parse's HRESULT, with the error object set.
    HRESULT Parse(BSTR text);
    /// Parse, then the kind is the given one whatever the text held.
    HRESULT ParseEx(BSTR text, LONG kind);
    /// The record as one element: mode 0 the stored form, 1 the submitted form. E_FAIL "Unknown
    /// field type" for a kind outside 0..8.
    HRESULT WriteXML(BSTR* text, LONG mode) const;

    // The element handler: every element start clears the record and takes the element's kind.
    HRESULT GetChildHandler(ULONG elementId, SAXSchemaElementHandler** handler) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;

    LONG m_kind = KindNone;
    CComBSTR m_value;
    CComBSTR m_prefix;
    CComBSTR m_postfix;
    CComBSTR m_substitution;
    CComBSTR m_format;
    LONG m_fieldId = -1;
    LONG m_attribId = -1;
    ULONG m_state = 0;
    LONG m_alignment = -1;
    LONG m_x = 0;
    LONG m_y = 0;
    LONG m_tlx = 0;
    LONG m_tly = 0;
    LONG m_brx = 0;
    LONG m_bry = 0;
    bool m_markup = false;

private:
    /// Reads a record written as one empty element of plain attributes (`<Real FieldId="2"
    /// Value="25"/>`, the form every record is written in) without the XML reader, making the
    /// same calls the reader would: a page writes each label field from such records, and a
    /// reader set up for each took more than the rest of the field. False for any other text
    /// (white space, references, an unknown name, a value that does not convert), which the
    /// reader then parses, and refuses, as before.
    bool ParsePlainElement(std::u16string_view text);
};
