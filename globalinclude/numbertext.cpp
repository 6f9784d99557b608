/*
 * Reads whole and real numbers from text strictly: blanks around the number are allowed, but
 * anything else left over refuses it. The two Read functions answer false for bad text, while the
 * two Attribute functions build on them and raise an E_INVALIDARG error naming the attribute and
 * its text.
 */
#include "numbertext.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool IsBlank(OLECHAR c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool IsDigit(OLECHAR c)
{
    return c >= u'0' && c <= u'9';
}

/// The text without the blanks around it; empty for null.
std::u16string_view Trimmed(const OLECHAR* text)
{
    std::u16string_view view = text ? std::u16string_view(text) : std::u16string_view();
    while (!view.empty() && IsBlank(view.front())) view.remove_prefix(1);
    while (!view.empty() && IsBlank(view.back())) view.remove_suffix(1);
    return view;
}

/// The digits from at; answers how many there were.
size_t SkipDigits(std::u16string_view text, size_t& at)
{
    const size_t start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at - start;
}

} // namespace

// On failure *value is left untouched; a null value just checks the text. Null, empty and blank
// text fail for lack of digits, as does a sign alone.
bool ReadWholeNumberText(const OLECHAR* text, LONG* value)
{
    std::u16string_view view = Trimmed(text);
    const bool negative = !view.empty() && view.front() == u'-';
    if (!view.empty() && (view.front() == u'-' || view.front() == u'+')) view.remove_prefix(1);
    size_t at = 0;
    if (SkipDigits(view, at) == 0 || at != view.size()) return false;
    // Accumulated as a negative number: LONG's least value has no positive counterpart.
    constexpr int64_t kLeast = std::numeric_limits<LONG>::min();
    constexpr int64_t kGreatest = std::numeric_limits<LONG>::max();
    int64_t magnitude = 0;
    for (OLECHAR c : view) {
        magnitude = magnitude * 10 + (c - u'0');
        // The limit is 2147483648, one more than LONG's greatest value, because the sign is not
        // applied yet. Stopping here also keeps the 64-bit sum from overflowing on long input.
        if (magnitude > -kLeast) return false; // past either end; further digits only grow it
    }
    const int64_t result = negative ? -magnitude : magnitude;
    // Catches the one magnitude the loop lets through for both signs: "-2147483648" is accepted,
    // "2147483648" is not.
    if (result > kGreatest) return false;
    if (value) *value = static_cast<LONG>(result);
    return true;
}

bool ReadFiniteRealText(const OLECHAR* text, double* value)
{
    const std::u16string_view view = Trimmed(text);
    size_t at = 0;
    if (at < view.size() && (view[at] == u'-' || view[at] == u'+')) ++at;
    const size_t mantissa = at;
    size_t digits = SkipDigits(view, at);
    // Digits on either side of the point suffice, so "5." and ".5" pass and "." fails.
    if (at < view.size() && view[at] == u'.') digits += SkipDigits(view, ++at);
    if (digits == 0) return false;
    if (at < view.size() && (view[at] == u'e' || view[at] == u'E')) {
        ++at;
        if (at < view.size() && (view[at] == u'-' || view[at] == u'+')) ++at;
        if (SkipDigits(view, at) == 0) return false;
    }
    if (at != view.size()) return false;
    // Checked above to be ASCII: the narrow copy is exact, and from_chars ignores the locale.
    std::string narrow(view.begin() + static_cast<std::ptrdiff_t>(mantissa), view.end());
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), parsed);
    // A well-formed number too large for a double, such as "1e999", is refused here.
    if (error != std::errc() || end != narrow.data() + narrow.size() || !std::isfinite(parsed)) return false;
    // The sign was left out of the copy because from_chars does not accept a leading plus, so a
    // minus is applied here.
    if (value) *value = mantissa > 0 && view[0] == u'-' ? -parsed : parsed;
    return true;
}

void RaiseMalformedNumber(LMComException& scope, const ErrorLocation& where, NumberForm form,
                          std::u16string_view attribute, const OLECHAR* text)
{
    SetErrorInfo(0, nullptr); // whatever the thread still holds belongs to an earlier call
    // The attribute is a view that need not end in a terminator, so its length is passed along
    // with it.
    scope.Throw(where, E_INVALIDARG, u"The value '%ls' of %.*ls is not %ls", text ? text : u"",
                static_cast<int>(attribute.size()), attribute.data(),
                form == NumberForm::Whole ? u"a whole number" : u"a number");
}

LONG WholeNumberAttribute(LMComException& scope, const OLECHAR* attribute, const OLECHAR* text)
{
    LONG value = 0;
    if (!ReadWholeNumberText(text, &value))
        RaiseMalformedNumber(scope, LM_LOCATION, NumberForm::Whole, attribute ? attribute : u"", text);
    return value;
}

double FiniteRealAttribute(LMComException& scope, const OLECHAR* attribute, const OLECHAR* text)
{
    double value = 0.0;
    if (!ReadFiniteRealText(text, &value))
        RaiseMalformedNumber(scope, LM_LOCATION, NumberForm::FiniteReal, attribute ? attribute : u"", text);
    return value;
}
