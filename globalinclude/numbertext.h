#pragma once
/// The one reading of the numbers a request writes in its attributes: whole numbers (ids,
/// statuses, cases, counts, indexes) and finite reals (geometry). Anything else a request sends
/// in their place is refused, never read as the number it begins with.

#include <string_view>
#include "com/bstr.h"
#include "lmcomexception.h"

/// A whole number: blanks (space, tab, line feed, carriage return) around it, an optional sign
/// and decimal digits within LONG's range. False for null and any other text ("2x", "2.0",
/// "1e3", "0x2", "", "NaN", one beyond 32 bits), with *value untouched.
bool ReadWholeNumberText(const OLECHAR* text, LONG* value);

/// A finite real in decimal or exponent form with '.' as decimal point, whatever the locale:
/// blanks around it, an optional sign, digits with at most one point (a digit on one side of it
/// at least), an optional exponent ('e' or 'E', optional sign, digits). False for null, any
/// other text ("0,3", "0.6O", "NaN", "inf", "0x1p3", "") and a value beyond a double's range,
/// with *value untouched.
bool ReadFiniteRealText(const OLECHAR* text, double* value);

/// The forms of number a request attribute holds.
enum class NumberForm { Whole, FiniteReal };

/// Raises E_INVALIDARG with a fresh error object naming the attribute and the text: "The value
/// '2x' of ServerReference is not a whole number" (a real: "... is not a number").
[[noreturn]] void RaiseMalformedNumber(LMComException& scope, const ErrorLocation& where, NumberForm form,
                                       std::u16string_view attribute, const OLECHAR* text);

/// The whole number of a request attribute's text; other text is raised as RaiseMalformedNumber
/// raises it, before the caller reads or writes anything with it.
LONG WholeNumberAttribute(LMComException& scope, const OLECHAR* attribute, const OLECHAR* text);
/// The finite real of a request attribute's text; other text is raised as RaiseMalformedNumber
/// raises it.
double FiniteRealAttribute(LMComException& scope, const OLECHAR* attribute, const OLECHAR* text);
