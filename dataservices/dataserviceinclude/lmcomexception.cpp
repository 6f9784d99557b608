/*
 * Turns failures into COM error objects whose description is a chain of "<LMError" elements, and
 * moves them between the thread's error slot and the exception object. FormatV is the centre: the
 * Format, Record and Throw variants reach it directly or through RecordCurrentV, and it reads the
 * error already recorded, wraps foreign text, puts a new element in front and stores the result in
 * both places. The catch helpers compare error object pointers to tell whether the frame already
 * holds a caught error, so the object's identity must survive the trip. Reading the thread's slot
 * empties it, so code that only looks must put the object back.
 */
#include "lmcomexception.h"

#include "widebuffer.h"
#include "win/winformat.h"
#include "win/winmessage.h"
#include "win/wintext.h"

namespace {

constexpr const OLECHAR* kLMError = u"<LMError";
constexpr size_t kLMErrorLength = 8;
// Above LMCE_TRACE_LOW (2), so error elements are written at tracer levels 0 to 2; at
// LMCE_TRACE_NONE (3) they are dropped, because 3 is not greater than 3.
constexpr LONG kErrorTraceLevel = 3;

/// A failed text allocation inside the error machinery: raised bare, since building a
/// description needs the memory that just ran out.
[[noreturn]] void ThrowOutOfMemory()
{
    LMComException e;
    e.hr = E_OUTOFMEMORY;
    throw e;
}

// Every failed HRESULT leaves here as E_OUTOFMEMORY, whatever its code, so a caller that must tell
// a bad format from lack of memory has to test the result itself first.
void Check(HRESULT hr)
{
    if (FAILED(hr)) ThrowOutOfMemory();
}

bool IsLMErrorText(const OLECHAR* text)
{
    return text && _wcsnicmp(text, kLMError, kLMErrorLength) == 0;
}

CComBSTR DescriptionOf(IErrorInfo* info)
{
    CComBSTR text;
    if (info) info->GetDescription(&text);
    return text;
}

CComBSTR SourceOf(IErrorInfo* info)
{
    CComBSTR text;
    if (info) info->GetSource(&text);
    return text;
}

/// The held error object, else the thread's, which is left in place (only looked at).
ComPtr<IErrorInfo> CurrentErrorInfo(const ComPtr<IErrorInfo>& held)
{
    if (held) return held;
    ComPtr<IErrorInfo> current;
    // GetErrorInfo takes the object off the thread, hence the SetErrorInfo straight after it. An
    // empty slot gives S_FALSE, which a SUCCEEDED test would let through.
    if (GetErrorInfo(0, &current) == S_OK) SetErrorInfo(0, current);
    return current;
}

/// A new error object made the thread's error object.
ComPtr<IErrorInfo> SetNewErrorInfo(const OLECHAR* description, const OLECHAR* source, REFGUID iid = GUID_NULL,
                                   const OLECHAR* helpFile = nullptr, DWORD helpContext = 0)
{
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)) || !create) ThrowOutOfMemory();
    create->SetGUID(iid);
    create->SetDescription(const_cast<OLECHAR*>(description));
    if (source) create->SetSource(const_cast<OLECHAR*>(source));
    if (helpFile) create->SetHelpFile(const_cast<OLECHAR*>(helpFile));
    create->SetHelpContext(helpContext);
    ComPtr<IErrorInfo> info;
    if (FAILED(create.As(&info))) ThrowOutOfMemory();
    SetErrorInfo(0, info);
    return info;
}

/// name="value" and one blank; each double quote of the value becomes an apostrophe and
/// nothing else changes: clients parse the element exactly so.
void AppendAttribute(WideBuffer& out, const OLECHAR* name, const OLECHAR* value)
{
    Check(out.Append(name));
    Check(out.Append(u"=\""));
    // Copied a run at a time between quotes: a value may be a megabyte of request text.
    for (const OLECHAR* p = value ? value : u""; *p;) {
        const OLECHAR* quote = wcschr(p, u'"');
        if (!quote) {
            Check(out.Append(p));
            break;
        }
        // The value a"b" goes out as a, an apostrophe, b, an apostrophe. When the quote comes
        // first the count is 0 and Append adds nothing.
        Check(out.Append(p, static_cast<size_t>(quote - p)));
        Check(out.Append(u'\''));
        p = quote + 1;
    }
    Check(out.Append(u"\" "));
}

/// The HR attribute: a name for the common codes, else "0x" and eight lower-case hex digits.
void AppendHR(WideBuffer& out, HRESULT hr)
{
    static constexpr struct {
        HRESULT hr;
        const OLECHAR* name;
    } kNames[] = {{E_ACCESSDENIED, u"E_ACCESSDENIED"}, {E_OUTOFMEMORY, u"E_OUTOFMEMORY"},
                  {E_INVALIDARG, u"E_INVALIDARG"},     {E_UNEXPECTED, u"E_UNEXPECTED"},
                  {E_NOTIMPL, u"E_NOTIMPL"},           {E_NOINTERFACE, u"E_NOINTERFACE"},
                  {E_POINTER, u"E_POINTER"},           {E_FAIL, u"E_FAIL"}};
    for (const auto& entry : kNames)
        if (entry.hr == hr) return AppendAttribute(out, u"HR", entry.name);
    // "0x", eight digits and the terminator take 11 of the 16 units; LM_E_PARSE_ABORTED, for
    // example, becomes "0x8004c001".
    OLECHAR text[16];
    swprintf(text, 16, u"0x%08lx", static_cast<ULONG>(hr));
    AppendAttribute(out, u"HR", text);
}

/// Wraps a description that is not an "<LMError" element into one (Desc: the object's
/// description, or the system message of hr; Src: the object's source; HR), traces it and
/// makes it the thread's error object. Answers the new error object (null when there was
/// nothing to wrap).
ComPtr<IErrorInfo> WrapForeignError(IErrorInfo* foreign, HRESULT hr, CComBSTR& wrapped)
{
    CComBSTR description = DescriptionOf(foreign);
    if (description.Length() == 0) {
        // Without a description and without a failure code there is no text to wrap; wrapped is
        // left untouched and the thread's error object stays as it was.
        if (!FAILED(hr)) return nullptr;
        description = FormatSystemMessage(hr);
    }
    CComBSTR source = SourceOf(foreign);
    FixedWideBuffer<2056> element;
    Check(element.Append(u"<LMError "));
    AppendAttribute(element, u"Desc", description);
    if (source.Length() != 0) AppendAttribute(element, u"Src", source);
    AppendHR(element, hr);
    Check(element.Append(u"/>"));
    LMCETracer::Instance().Write(kErrorTraceLevel, LMCE_MARK_ERROR, element.Text());
    wrapped = element.Text();
    return SetNewErrorInfo(wrapped, source.Length() ? source.m_str : nullptr);
}

} // namespace

void LMComException::Format(const ErrorLocation* location, HRESULT newHr, const OLECHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(location, newHr, format, args);
    va_end(args);
}

void LMComException::FormatV(const ErrorLocation* location, HRESULT newHr, const OLECHAR* format, va_list args)
{
    // A success code means "keep the current HRESULT". If that is no failure either, no new
    // element is built and only the inner description is carried on.
    if (!FAILED(newHr)) newHr = hr;
    const bool located = location && location->file;

    // The description already recorded: this object's, else the thread's.
    ComPtr<IErrorInfo> previous = CurrentErrorInfo(errorInfo);
    CComBSTR inner = DescriptionOf(previous);
    if (inner.Length() == 0 && FAILED(hr)) inner = FormatSystemMessage(hr);
    // Foreign text of at most 8 characters is not wrapped: "Timeout" (7) is later appended as it
    // stands.
    if (inner.Length() > kLMErrorLength && !IsLMErrorText(inner)) {
        CComBSTR wrapped;
        // The inner element should show the code of the earlier failure, so the old hr goes first
        // and newHr serves only when none was recorded.
        WrapForeignError(previous, FAILED(hr) ? hr : newHr, wrapped);
        inner = wrapped;
    }

    FixedWideBuffer<5102> text;
    if (FAILED(newHr)) {
        if (located) TraceLocatedMessage(*location, u"!!!! LMComException Error !!!!");

        FixedWideBuffer<2056> message;
        if (format) {
            HRESULT formatted = message.AppendFormatV(format, args);
            if (formatted == E_OUTOFMEMORY) ThrowOutOfMemory();
            // Checked apart from E_OUTOFMEMORY, since Check would turn a mere formatting error
            // into an out-of-memory exception.
            if (FAILED(formatted)) Check(message.Assign(format)); // a malformed format is shown as written
        } else {
            CComBSTR desc;
            // Without a format the message is the Desc of the newest inner element, so an outer
            // element repeats it. An inner text without a Desc, or with an empty one, falls
            // through to the activity and then to the system message.
            Check(MergeLMErrorDescription(inner, &desc));
            if (desc.Length() != 0)
                Check(message.Append(desc));
            else if (activity)
                Check(message.AppendFormat(u"Error while %ls (%ls)", activity, FormatSystemMessage(newHr).m_str));
            else
                Check(message.Append(FormatSystemMessage(newHr)));
        }

        Check(text.Append(u"<LMError "));
        if (!message.IsEmpty()) AppendAttribute(text, u"Desc", message.Text());
        // Src is written only together with a location. Without one, source still becomes the
        // source of the error object further down.
        if (located && source) AppendAttribute(text, u"Src", source);
        if (activity) AppendAttribute(text, u"Activity", activity);
        AppendHR(text, newHr);
        if (located) {
            AppendAttribute(text, u"File", location->file);
            OLECHAR line[16];
            _ultow(location->line, line, 10);
            AppendAttribute(text, u"Line", line);
        }
        Check(text.Append(u"/>"));
        LMCETracer::Instance().Write(kErrorTraceLevel, LMCE_MARK_ERROR, text.Text());
    }

    // Newest first; each inner description follows on its own line.
    if (inner.Length() != 0) {
        // The line break separates two elements, so it is left out when no new element was built.
        if (!text.IsEmpty()) Check(text.Append(u"\r\n"));
        Check(text.Append(inner));
    }
    if (!text.IsEmpty()) {
        CComBSTR previousSource = SourceOf(previous);
        const OLECHAR* newSource = source ? source : (activity ? activity : previousSource.m_str);
        errorInfo = SetNewErrorInfo(text.Text(), newSource);
    }
    // Stored last, because the steps above still need the old hr for the system text and the HR of
    // the inner element.
    if (FAILED(newHr)) hr = newHr;
}

void LMComException::SetAgain()
{
    ComPtr<IErrorInfo> current = CurrentErrorInfo(errorInfo);
    CComBSTR description = DescriptionOf(current);
    if (IsLMErrorText(description)) {
        // The held object need not be the one on the thread, so it is put there again without
        // adding an element.
        errorInfo = current;
        SetErrorInfo(0, current);
        return;
    }
    CComBSTR wrapped;
    if (ComPtr<IErrorInfo> info = WrapForeignError(current, hr, wrapped)) errorInfo = info;
}

void LMComException::RecordCurrentV(HRESULT newHr, const OLECHAR* format, va_list args)
{
    if (!format && !source && !activity) {
        // Must come before SetAgain, which uses hr for the HR attribute and, when there is no
        // description, for the system message.
        if (FAILED(newHr)) hr = newHr;
        SetAgain();
    } else {
        FormatV(nullptr, newHr, format, args);
    }
}

// Expands to several statements and declares args, so use it once per function body and never as
// the unbraced body of an if. The first argument must be the last named parameter, as va_start
// demands.
#define LM_WITH_ARGS(last, call) \
    va_list args;                \
    va_start(args, last);        \
    call;                        \
    va_end(args)

void LMComException::Record(const ErrorLocation& location, HRESULT newHr, const OLECHAR* format, ...)
{
    LM_WITH_ARGS(format, FormatV(&location, newHr, format, args));
}

void LMComException::Record(HRESULT newHr, const OLECHAR* format, ...)
{
    LM_WITH_ARGS(format, FormatV(nullptr, newHr, format, args));
}

void LMComException::Record(const OLECHAR* format, ...)
{
    LM_WITH_ARGS(format, RecordCurrentV(S_OK, format, args));
}

void LMComException::Throw(const ErrorLocation& location, HRESULT newHr, const OLECHAR* format, ...)
{
    // ThrowResult gives FormatV a failure in every case, so an element is always built and
    // errorInfo is set before the throw.
    LM_WITH_ARGS(format, FormatV(&location, ThrowResult(newHr), format, args));
    // The copy is a plain LMComException even when this is an LMTraceScope, and it shares the
    // error object with this one. When a frame throws through its own scope, its catch handler
    // therefore finds the same pointer and adds no second element.
    throw LMComException(*this);
}

void LMComException::Throw(const ErrorLocation& location, const OLECHAR* format, ...)
{
    LM_WITH_ARGS(format, FormatV(&location, ThrowResult(S_OK), format, args));
    throw LMComException(*this);
}

void LMComException::Throw(HRESULT newHr, const OLECHAR* format, ...)
{
    LM_WITH_ARGS(format, FormatV(nullptr, ThrowResult(newHr), format, args));
    throw LMComException(*this);
}

void LMComException::Throw(const OLECHAR* format, ...)
{
    LM_WITH_ARGS(format, RecordCurrentV(ThrowResult(S_OK), format, args));
    throw LMComException(*this);
}

#undef LM_WITH_ARGS

HRESULT LMComException::ThrowResult(HRESULT given) const
{
    // A throw always carries a failure: without one the frame would answer success.
    return FAILED(given) ? given : (FAILED(hr) ? hr : E_FAIL);
}

void LMComException::Assign(HRESULT newHr)
{
    hr = newHr;
    errorInfo.Reset();
    // Here the object is really taken off the thread and not put back; ReturnHRESULT makes it the
    // thread's again. The Reset before it also makes sure that no older object survives when the
    // thread has none.
    if (FAILED(newHr)) GetErrorInfo(0, &errorInfo);
}

HRESULT LMComException::ReturnHRESULT() const
{
    // With no object held, whatever the thread has is left in place.
    if (errorInfo) SetErrorInfo(0, errorInfo);
    return hr;
}

void ComErrorRecord::Set(HRESULT newHr)
{
    *this = ComErrorRecord{};
    hr = newHr;
    if (!FAILED(newHr)) return;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return;
    // Put back at once, because GetErrorInfo emptied the slot and the caller may still need the
    // object there.
    SetErrorInfo(0, info);
    info->GetSource(&source);
    info->GetGUID(&iid);
    info->GetHelpContext(&helpContext);
    info->GetHelpFile(&helpFile);
    info->GetDescription(&description);
}

CComBSTR FormatSystemMessage(HRESULT hr)
{
    constexpr DWORD kMaxUnits = 512;
    OLECHAR text[kMaxUnits + 1] = {};
    // No argument array is passed, so inserts such as %1 must be ignored and stay in the text.
    DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, kMaxUnits,
                                 nullptr);
    if (units == 0 || units > kMaxUnits) return CComBSTR(Format(u"Unknown error 0x%0lX", hr));
    // Removes one final line break: "Access is denied." with CR LF is 19 units and comes back as
    // 17. The units > 0 test covers a text that is only a line feed.
    if (text[units - 1] == u'\n') {
        --units;
        if (units > 0 && text[units - 1] == u'\r') --units;
    }
    return CComBSTR(units, text);
}

HRESULT MergeLMErrorDescription(const OLECHAR* text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!text) return S_OK;
    auto fill = [out](const OLECHAR* from, size_t units) {
        *out = SysAllocStringLen(from, static_cast<UINT>(units));
        return *out ? S_OK : E_OUTOFMEMORY;
    };
    if (!IsLMErrorText(text)) return fill(text, wcslen(text));

    auto isBlank = [](OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\n'; };
    const OLECHAR* p = text + kLMErrorLength;
    for (;;) {
        while (isBlank(*p)) ++p;
        // Stops at the end of the first element, so in a chain only the newest one is searched.
        if (*p == u'\0' || (p[0] == u'/' && p[1] == u'>')) return S_OK;
        const OLECHAR* name = p;
        while (*p && *p != u'=') ++p;
        // Malformed input is no error: a missing equals sign or quote ends the search with S_OK
        // and a null *out.
        if (*p != u'=') return S_OK;
        size_t nameUnits = static_cast<size_t>(p - name);
        ++p;
        if (*p != u'"') return S_OK;
        const OLECHAR* value = ++p;
        while (*p && *p != u'"') ++p;
        if (*p != u'"') return S_OK;
        // For <LMError Desc="Disk full" HR="E_FAIL" /> the name has 4 units and the 9 units
        // between the quotes are copied. Apostrophes that replaced quotes are not turned back.
        // Desc="" gives an empty string, not null.
        if (nameUnits == 4 && _wcsnicmp(name, u"Desc", 4) == 0) return fill(value, static_cast<size_t>(p - value));
        ++p;
    }
}

void CheckPointerArgument(const void* pointer, const OLECHAR* method, const ErrorLocation& location)
{
    if (pointer) return;
    LMComException e(method);
    e.Throw(location, E_POINTER, u"Invalid pointer passed to method %ls", method);
}

HRESULT ResolveParseResult(LMComException& exception, const ComErrorRecord& record)
{
    // A real failure in the record wins over whatever the exception holds. Its error object is
    // built anew from the copied fields, including the interface GUID and the help data.
    if (FAILED(record.hr) && record.hr != LM_E_PARSE_ABORTED) {
        SetNewErrorInfo(record.description, record.source, record.iid, record.helpFile, record.helpContext);
        return record.hr;
    }
    if (exception.hr != LM_E_PARSE_ABORTED) return exception.ReturnHRESULT();
    exception.hr = S_OK;
    exception.errorInfo.Reset();
    // Clears the thread's slot as well, so that a successful answer does not leave the abort's
    // error behind for the client.
    SetErrorInfo(0, nullptr);
    return S_OK;
}

void HandleCaughtLMComException(LMComException& frame, const LMComException& caught, const ErrorLocation& where)
{
    // The null test matters: two empty pointers are equal too, and a caught error without an
    // object would otherwise be dropped along with its HRESULT.
    if (frame.errorInfo && frame.errorInfo == caught.errorInfo) {
        TraceLocatedMessage(where, u"~~~~ Caught LMComException ~~~~");
        return;
    }
    frame.hr = caught.hr;
    frame.errorInfo = caught.errorInfo;
    // S_OK makes FormatV use the hr just taken over, and the null format makes it repeat the inner
    // Desc. With no location, the new element has no Src, File or Line.
    if (frame.source || frame.activity) frame.Format(nullptr, S_OK, nullptr);
}

void HandleCaughtComError(LMComException& frame, const _com_error& caught, const ErrorLocation& where)
{
    ComPtr<IErrorInfo> info;
    // ErrorInfo returns a pointer that already carries a reference for the caller; Attach takes it
    // over without adding another, which would leak.
    info.Attach(caught.ErrorInfo());
    // recorded holds no error object, so Record reads the thread's. Setting it even when info is
    // null removes an older, unrelated error that would otherwise be taken for the inner
    // description.
    SetErrorInfo(0, info);
    LMComException recorded;
    recorded.Record(where, caught.Error(), nullptr);
    HandleCaughtLMComException(frame, recorded, where);
}

void HandleUnhandledException(const ErrorLocation& where)
{
    TraceLocatedMessage(where, u"!!!! Unhandled Exception !!!!");
    // Rethrows the exception being handled with its type intact; with none in flight this would
    // end the process through std::terminate.
    throw;
}

void AssignCaughtError(LMComException& own, const LMComException& caught, const ErrorLocation& where)
{
    if (own.errorInfo && own.errorInfo == caught.errorInfo) {
        TraceLocatedMessage(where, u"~~~~ Caught LMComException ~~~~");
        return;
    }
    // Unlike HandleCaughtLMComException, adds no outer element; source and activity of own stay as
    // they were.
    own.hr = caught.hr;
    own.errorInfo = caught.errorInfo;
}
