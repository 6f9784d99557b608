#pragma once
/// SAXSchemaValue: the typed value the schema parser hands to a request handler, made from
/// the text of an element or attribute by its declared type.

#include "com/bstr.h"

/// Value types of the schema tables, in their order.
enum SAXSchemaValueType : LONG {
    SAXValueString = 0,
    SAXValueReal = 1,
    SAXValueInteger = 2,
    SAXValueBoolean = 3,
};

struct SAXSchemaValue {
    LONG type = SAXValueString;
    union {
        const OLECHAR* text; ///< the text it was made from, valid only during the call
        double real;
        LONG integer;
        bool boolean;
    };
    bool isNull = false; ///< the text gave no value

    SAXSchemaValue() noexcept : text(nullptr) {}

    /// Makes the value of the given type from text: strings keep the pointer; reals and
    /// integers by ReadFiniteRealText and ReadWholeNumberText (numbertext.h), null for no text
    /// and E_INVALIDARG, naming the text, for any text those refuse ("2x", "", "NaN");
    /// booleans from "1", "true", "on", "yes", "t" and "0", "false", "off", "no", "f" without
    /// regard to case (anything else is false and null). E_FAIL with "Unknown data type
    /// specified for conversion" for any other type.
    static HRESULT FromText(SAXSchemaValue* value, LONG type, const OLECHAR* text);
};

/// The value as XML text (VariantChangeType to text); raises "No defined XML format for given
/// type" for a type outside 0-3.
CComBSTR TypedValueToXML(const SAXSchemaValue& value);
