/*
 * Builds XML text in memory one step at a time and answers the outcome of each public operation as
 * an HRESULT. Values become text through ValueText, then pass to the private steps, which write
 * markup through Append and escape values on the way. A start tag stays open after StartElement so
 * that attributes can follow; the next content or end tag completes it. The steps share the text
 * chunks, the open tag flag, the nesting depth and a flag for a just closed element, so the order
 * of calls decides both validity and layout. GetXML and CopyXML copy the result out.
 */
#include "lmxmlutils.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include "lmcomexception.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace {

constexpr const OLECHAR* kDeclaration = u"<?xml version=\"1.0\"?>";
constexpr const OLECHAR* kCDataOpen = u"<![CDATA[";
constexpr const OLECHAR* kCDataClose = u"]]>";
/// "]]>" inside CDATA: end the section, write the brackets in a section of their own, and
/// open a section that starts with the '>'.
constexpr const OLECHAR* kCDataSplit = u"]]><![CDATA[]]]]><![CDATA[>";

/// The entity that stands for c in attribute values and text, or null when c passes unchanged.
const OLECHAR* EntityFor(OLECHAR c)
{
    switch (c) {
    // Line breaks go out as character references because a parser would turn a literal one in an
    // attribute into a blank, and a literal carriage return in text into a line feed.
    case u'\n': return u"&#10;";
    case u'\r': return u"&#13;";
    case u'"': return u"&quot;";
    case u'&': return u"&amp;";
    case u'\'': return u"&apos;";
    case u'<': return u"&lt;";
    case u'>': return u"&gt;";
    default: return nullptr;
    }
}

bool IsHighSurrogate(OLECHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(OLECHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// Whether the unit at position i of text cannot be held by XML in any form (not even as a
/// character reference): NUL and the other control characters but tab, line feed and carriage
/// return, U+FFFE, U+FFFF and a surrogate without its partner. Such units are left out: one
/// would make the whole text unreadable to a parser.
bool IsIllegalAt(std::u16string_view text, size_t i)
{
    OLECHAR c = text[i];
    if (c < 0x20) return c != u'\t' && c != u'\n' && c != u'\r';
    if (c == 0xFFFE || c == 0xFFFF) return true;
    // The partner is looked up beside position i, so callers must pass the unfiltered text. In
    // D800 D800 DC00 the first unit is illegal and the other two form a valid pair.
    if (IsHighSurrogate(c)) return i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]);
    if (IsLowSurrogate(c)) return i == 0 || !IsHighSurrogate(text[i - 1]);
    return false;
}

bool HasIllegal(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (IsIllegalAt(text, i)) return true;
    return false;
}

// Append takes no scope, so running out of memory is raised from an exception object made here.
[[noreturn]] void ThrowOutOfMemory()
{
    LMComException e;
    e.Throw(LM_LOCATION, E_OUTOFMEMORY, u"Out of memory while writing XML text");
}

/// The text of a value written as an attribute or element: numbers, booleans and strings.
struct ValueText {
    // The longest LONG, "-2147483648", takes 12 units with its terminator.
    OLECHAR number[64] = {};
    CComBSTR string;
    // Views number, string or a literal, so it is valid only while this object lives and is not
    // copied elsewhere. That is why the object is filled by reference and kept until the write
    // step has run.
    std::u16string_view text;

    void SetLong(LONG value) { text = _ltow(value, number, 10); }
    void SetReal(double value)
    {
        RealToText(number, std::size(number), value);
        text = number;
    }
    void SetBool(bool value) { text = value ? u"1" : u"0"; }
};

/// A zero-terminated text as a view; null reads as empty.
std::u16string_view TextOf(const OLECHAR* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Tells WriteElement which step to use: Text goes through the open, text and close steps, Number
// through the single value step. Attributes only ask whether the value was convertible.
enum class VariantKind { Text, Number, Unconvertible };

/// Forms the text of a VARIANT: empty and null give an empty string, integers the long form,
/// reals and dates the real form, BSTRs the string, booleans "1"/"0"; anything else
/// (objects, errors, arrays) cannot be written.
VariantKind VariantValueText(const VARIANT& value, ValueText& out)
{
    switch (VariantUtil::CanonicalType(value)) {
    // out.text is still the empty view here, so an attribute becomes name="" and an element
    // <name/>.
    case VT_NULL: return VariantKind::Text;
    case VT_BSTR:
        // The whole BSTR counts, characters after an embedded NUL included.
        if (FAILED(VariantUtil::GetString(value, &out.string))) return VariantKind::Unconvertible;
        out.text = out.string.View();
        return VariantKind::Text;
    case VT_I4: {
        LONG n = 0;
        if (FAILED(VariantUtil::GetInteger(value, &n, true))) return VariantKind::Unconvertible;
        out.SetLong(n);
        return VariantKind::Number;
    }
    case VT_R8:
    case VT_DATE: {
        double d = 0;
        if (FAILED(VariantUtil::GetReal(value, &d, true))) return VariantKind::Unconvertible;
        out.SetReal(d);
        return VariantKind::Number;
    }
    case VT_BOOL: {
        bool b = false;
        if (FAILED(VariantUtil::GetBoolean(value, &b, false))) return VariantKind::Unconvertible;
        out.SetBool(b);
        return VariantKind::Number;
    }
    default: return VariantKind::Unconvertible;
    }
}

} // namespace

// ---- Text storage ----

void LMXMLStringWriter::Append(const OLECHAR* text, size_t count)
{
    if (!text || count == 0) return;
    // Room for the text and one unit more, so the unit after the text always exists.
    const size_t needed = static_cast<size_t>((length_ + count + 1) / kChunkLength + 1);
    // With 2056 units to a chunk, a total length of 2054 asks for one chunk and 2055 for two.
    // Chunks kept from before a Reset count too, so a reused writer may need no allocation.
    if (chunks_.size() < needed) {
        try {
            // Reserving first means push_back below has no need to reallocate, so only the two
            // guarded allocations can run out of memory.
            chunks_.reserve(needed);
        } catch (const std::bad_alloc&) {
            ThrowOutOfMemory();
        }
        while (chunks_.size() < needed) {
            std::unique_ptr<OLECHAR[]> chunk(new (std::nothrow) OLECHAR[kChunkLength]);
            if (!chunk) ThrowOutOfMemory();
            chunks_.push_back(std::move(chunk));
        }
    }
    size_t position = static_cast<size_t>(length_);
    // Copies piece by piece up to each chunk's end: 10 units appended at position 2050 put 6 into
    // the first chunk and 4 at the start of the second.
    while (count > 0) {
        size_t offset = position % kChunkLength;
        size_t n = std::min(count, kChunkLength - offset);
        std::memcpy(chunks_[position / kChunkLength].get() + offset, text, n * sizeof(OLECHAR));
        text += n;
        count -= n;
        position += n;
    }
    // Set only after everything is copied. If an allocation throws, the text keeps its old length,
    // and chunks already added simply wait for the next call.
    length_ = position;
}

void LMXMLStringWriter::Append(const OLECHAR* text)
{
    if (text) Append(text, wcslen(text));
}

// Copies unchanged characters in runs and interrupts a run only for a unit to replace or drop.
// "a<b" is appended as "a", "&lt;" and "b".
void LMXMLStringWriter::AppendEscaped(std::u16string_view text)
{
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const OLECHAR* entity = EntityFor(text[i]);
        if (!entity && !IsIllegalAt(text, i)) continue;
        Append(text.data() + runStart, i - runStart);
        // For an illegal unit entity is null and this appends nothing, which is how the unit is
        // left out.
        Append(entity);
        runStart = i + 1;
    }
    Append(text.data() + runStart, text.size() - runStart);
}

void LMXMLStringWriter::AppendCData(std::u16string_view text)
{
    // Characters XML cannot hold go first, so that none can hide an end marker ("]]\x01>").
    std::u16string legal;
    if (HasIllegal(text)) {
        try {
            for (size_t i = 0; i < text.size(); ++i)
                if (!IsIllegalAt(text, i)) legal.push_back(text[i]);
        } catch (const std::bad_alloc&) {
            ThrowOutOfMemory();
        }
        // The view now points into legal, which therefore has to be declared outside this block
        // and live to the end of the method.
        text = legal;
    }
    Append(kCDataOpen);
    size_t runStart = 0;
    // For "a]]>b" this yields sections holding "a", "]]" and ">b", which a parser joins back into
    // the original. The search resumes after the marker's three units, since the split text has
    // already written them.
    for (size_t marker = text.find(u"]]>"); marker != std::u16string_view::npos; marker = text.find(u"]]>", runStart)) {
        Append(text.data() + runStart, marker - runStart);
        Append(kCDataSplit);
        runStart = marker + 3;
    }
    Append(text.data() + runStart, text.size() - runStart);
    Append(kCDataClose);
}

// Without indentation nothing is written, not even the line feed. Level 2 gives a line feed and
// four blanks; level 0 still gives the line feed, so an indented text without a declaration begins
// with one.
void LMXMLStringWriter::AppendLineBreak(ULONG level)
{
    if (!indent_) return;
    Append(u"\n", 1);
    for (ULONG i = 0; i < level; ++i)
        Append(u"  ", 2);
}

void LMXMLStringWriter::CopyText(OLECHAR* out) const
{
    // Every chunk before the last one used is full, so a length of 5000 is copied as 2056, 2056
    // and 888 units. An empty text touches no chunk, which matters because none may exist yet.
    size_t remaining = static_cast<size_t>(length_);
    for (size_t c = 0; remaining > 0; ++c) {
        size_t n = std::min(remaining, kChunkLength);
        std::memcpy(out, chunks_[c].get(), n * sizeof(OLECHAR));
        out += n;
        remaining -= n;
    }
}

// ---- Writing steps ----

void LMXMLStringWriter::CloseOpenStartTag()
{
    // Must run before any content is written, or the content would land inside the tag. Calling it
    // again is harmless because the flag is cleared.
    if (!startTagOpen_) return;
    Append(u">", 1);
    startTagOpen_ = false;
}

void LMXMLStringWriter::OpenElement(LMComException& scope, const OLECHAR* name)
{
    if (!name || !*name) scope.Throw(LM_LOCATION, E_INVALIDARG, u"An XML element must have a name");
    CloseOpenStartTag();
    // The break uses the depth before it is raised, so the element is indented by the number of
    // its ancestors.
    AppendLineBreak(depth_);
    Append(u"<", 1);
    Append(name);
    ++depth_;
    lastWasEnd_ = false;
    startTagOpen_ = true;
}

// The name is not compared with the one given to OpenElement; the caller must close elements in
// the right order. Both checks come before any change, so a refused call leaves the text and the
// depth as they were.
void LMXMLStringWriter::CloseElement(LMComException& scope, const OLECHAR* name)
{
    if (depth_ == 0) scope.Throw(LM_LOCATION, E_FAIL, u"Cannot close more XML elements than are currently open");
    if (!name || !*name) scope.Throw(LM_LOCATION, E_INVALIDARG, u"An XML element must have a name");
    // Lowered first so that the end tag lines up with its start tag.
    --depth_;
    if (startTagOpen_) {
        Append(u"/>", 2);
        startTagOpen_ = false;
    } else {
        // The end tag gets its own line only after a child element. After plain text it follows
        // directly, because a break there would become part of the element's text. A holding an
        // empty B gives <A>, an indented <B/> and </A> on three lines.
        if (lastWasEnd_) AppendLineBreak(depth_);
        Append(u"</", 2);
        Append(name);
        Append(u">", 1);
    }
    lastWasEnd_ = true;
}

void LMXMLStringWriter::WriteTextStep(std::u16string_view text)
{
    // Happens even for empty text, so an element that received an empty WriteText is closed as
    // <a></a> rather than <a/>, and accepts no more attributes.
    CloseOpenStartTag();
    AppendEscaped(text);
}

void LMXMLStringWriter::WriteAttributeStep(LMComException& scope, const OLECHAR* name, std::u16string_view valueText)
{
    if (!name || !*name) scope.Throw(LM_LOCATION, E_FAIL, u"An XML Attribute must have a name and a value");
    // The flag is set by OpenElement and cleared by the first content or end tag, so this also
    // refuses attributes after a child or text.
    if (!startTagOpen_) scope.Throw(LM_LOCATION, E_FAIL, u"Cannot write attributes outside of an element start");
    Append(u" ", 1);
    Append(name);
    Append(u"=\"", 2);
    AppendEscaped(valueText);
    Append(u"\"", 1);
}

// Writes the whole element in one go without touching depth_, since nothing can be nested in it.
// Setting lastWasEnd_ at the end makes the parent's end tag start a new line, as after any child.
void LMXMLStringWriter::WriteValueElementStep(LMComException& scope, const OLECHAR* name, std::u16string_view valueText)
{
    if (!name || !*name) scope.Throw(LM_LOCATION, E_INVALIDARG, u"An XML element must have a name");
    CloseOpenStartTag();
    AppendLineBreak(depth_);
    Append(u"<", 1);
    Append(name);
    if (!valueText.empty()) {
        Append(u">", 1);
        AppendEscaped(valueText);
        Append(u"</", 2);
        Append(name);
        Append(u">", 1);
    } else {
        Append(u"/>", 2);
    }
    lastWasEnd_ = true;
}

void LMXMLStringWriter::WriteElementStringStep(LMComException& scope, const OLECHAR* name, std::u16string_view value)
{
    OpenElement(scope, name);
    // Skipped for an empty value so that the start tag is still open when CloseElement runs, which
    // then writes <name/>.
    if (!value.empty()) WriteTextStep(value);
    CloseElement(scope, name);
}

// ---- ilmXMLWriter ----

HRESULT LMXMLStringWriter::StartDocument()
{
    LMComException scope(u"LMXMLStringWriter::StartDocument");
    try {
        Append(kDeclaration);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteAttribute(const OLECHAR* name, VARIANT value)
{
    LMComException scope(u"LMXMLStringWriter::WriteAttribute");
    try {
        ValueText text;
        if (VariantValueText(value, text) == VariantKind::Unconvertible)
            scope.Throw(LM_LOCATION, E_FAIL, u"Could not convert attribute value to a string");
        WriteAttributeStep(scope, name, text.text);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteAttributeReal(const OLECHAR* name, double value)
{
    LMComException scope(u"LMXMLStringWriter::WriteAttributeReal");
    try {
        ValueText text;
        text.SetReal(value);
        WriteAttributeStep(scope, name, text.text);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteAttributeLong(const OLECHAR* name, LONG value)
{
    LMComException scope(u"LMXMLStringWriter::WriteAttributeLong");
    try {
        ValueText text;
        text.SetLong(value);
        WriteAttributeStep(scope, name, text.text);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteAttributeBool(const OLECHAR* name, bool value)
{
    LMComException scope(u"LMXMLStringWriter::WriteAttributeBool");
    try {
        ValueText text;
        text.SetBool(value);
        WriteAttributeStep(scope, name, text.text);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteAttributeString(const OLECHAR* name, const OLECHAR* value)
{
    LMComException scope(u"LMXMLStringWriter::WriteAttributeString");
    try {
        WriteAttributeStep(scope, name, TextOf(value));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::StartElement(const OLECHAR* name)
{
    LMComException scope(u"LMXMLStringWriter::StartElement");
    try {
        OpenElement(scope, name);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::EndElement(const OLECHAR* name)
{
    LMComException scope(u"LMXMLStringWriter::EndElement");
    try {
        CloseElement(scope, name);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::CloseStartTag()
{
    LMComException scope(u"LMXMLStringWriter::CloseStartTag");
    try {
        CloseOpenStartTag();
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteCData(const OLECHAR* text)
{
    LMComException scope(u"LMXMLStringWriter::WriteCData");
    try {
        // Done before looking at the text, so null or empty text still ends the start tag.
        CloseOpenStartTag();
        if (text && *text) AppendCData(text);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteText(const OLECHAR* text)
{
    LMComException scope(u"LMXMLStringWriter::WriteText");
    try {
        WriteTextStep(TextOf(text));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteElement(const OLECHAR* name, VARIANT value)
{
    LMComException scope(u"LMXMLStringWriter::WriteElement");
    try {
        ValueText text;
        switch (VariantValueText(value, text)) {
        case VariantKind::Text: WriteElementStringStep(scope, name, text.text); break;
        case VariantKind::Number: WriteValueElementStep(scope, name, text.text); break;
        case VariantKind::Unconvertible:
            scope.Throw(LM_LOCATION, E_FAIL, u"Could not convert element value to a string");
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteElementReal(const OLECHAR* name, double value)
{
    LMComException scope(u"LMXMLStringWriter::WriteElementReal");
    try {
        ValueText text;
        text.SetReal(value);
        WriteValueElementStep(scope, name, text.text);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteElementLong(const OLECHAR* name, LONG value)
{
    LMComException scope(u"LMXMLStringWriter::WriteElementLong");
    try {
        ValueText text;
        text.SetLong(value);
        WriteValueElementStep(scope, name, text.text);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteElementBool(const OLECHAR* name, bool value)
{
    LMComException scope(u"LMXMLStringWriter::WriteElementBool");
    try {
        ValueText text;
        text.SetBool(value);
        WriteValueElementStep(scope, name, text.text);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::WriteElementString(const OLECHAR* name, const OLECHAR* value)
{
    LMComException scope(u"LMXMLStringWriter::WriteElementString");
    try {
        WriteElementStringStep(scope, name, TextOf(value));
    }
    LM_CATCH_FRAME(scope)
}

// ---- ilmXMLStringWriter ----

HRESULT LMXMLStringWriter::AppendXML(const OLECHAR* text, ULONG count)
{
    LMComException scope(u"LMXMLStringWriter::AppendXML");
    try {
        // Neither escapes the text nor ends an open start tag. Call CloseStartTag first when the
        // markup is to be the content of the element just started.
        Append(text, count);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::Reset()
{
    length_ = 0;
    // The chunks are kept for the next text; only the length decides what counts as written.
    if (!chunks_.empty()) chunks_[0][0] = u'\0';
    return S_OK;
}

HRESULT LMXMLStringWriter::GetXML(BSTR* xml)
{
    if (!xml) return E_POINTER;
    *xml = nullptr;
    // A BSTR records its length in bytes in 32 bits.
    if (length_ > std::numeric_limits<UINT>::max() / sizeof(OLECHAR)) return E_OUTOFMEMORY;
    // With a null source the BSTR is allocated with its terminator but without contents, which
    // CopyText then fills in. The caller frees it with SysFreeString.
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length_));
    if (!text) return E_OUTOFMEMORY;
    CopyText(text);
    *xml = text;
    return S_OK;
}

HRESULT LMXMLStringWriter::CopyXML(OLECHAR* buffer)
{
    if (!buffer) return E_POINTER;
    CopyText(buffer);
    buffer[length_] = u'\0';
    return S_OK;
}

// ---- ISequentialStream ----

HRESULT LMXMLStringWriter::Read(void*, ULONG, ULONG* pcbRead)
{
    LMComException scope(u"LMXMLStringWriter::Read");
    // Cleared before the failure so that the caller sees that no bytes were read.
    if (pcbRead) *pcbRead = 0;
    try {
        scope.Throw(LM_LOCATION, STG_E_ACCESSDENIED, u"Stream does not support Read operations");
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMXMLStringWriter::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    LMTraceScope scope(u"LMXMLStringWriter::Write");
    try {
        if (pcbWritten) *pcbWritten = 0;
        if (cb % sizeof(OLECHAR) != 0)
            scope.Throw(LM_LOCATION, E_FAIL,
                        u"Cannot write a UTF-16 stream that is not a whole number of wide characters");
        if (cb != 0 && !pv) scope.Throw(LM_LOCATION, E_POINTER, u"Invalid pointer passed to method %ls",
                                        u"LMXMLStringWriter::Write");
        // A null pv with cb 0 passes the checks, and Append ignores it. The count is reported only
        // afterwards, so a failed append leaves it at 0.
        Append(static_cast<const OLECHAR*>(pv), cb / sizeof(OLECHAR));
        if (pcbWritten) *pcbWritten = cb;
    }
    LM_CATCH_FRAME(scope)
}

// ---- Creation ----

HRESULT CreateXMLStringWriter(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    CComObject<LMXMLStringWriter>* writer = nullptr;
    HRESULT hr = CComObject<LMXMLStringWriter>::CreateInstance(&writer);
    if (FAILED(hr)) return hr;
    // Held for the query, so a refused interface destroys the writer on release.
    ComPtr<IUnknown> hold(writer->GetUnknown());
    // On success the caller owns the reference the query added, which keeps the writer alive once
    // hold lets go.
    return writer->QueryInterface(riid, ppv);
}
