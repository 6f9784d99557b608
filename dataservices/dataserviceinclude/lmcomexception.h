#pragma once
/// LMComException and the "<LMError" error description. Inside the service every failure
/// travels as an LMComException; at each COM boundary it leaves as an HRESULT with the
/// thread's error object, whose description is one or more elements
///   <LMError Desc="..." Src="..." Activity="..." HR="..." File="..." Line="..." />
/// (each attribute only when present), newest first, joined by CR LF. Clients parse it.

#include <cstdarg>
#include "com/bstr.h"
#include "com/comerror.h"
#include "com/errorinfo.h"
#include "errorlocation.h"
#include "lmcetracer.h"

/// A request handler stopped the parse of its request; the parse then counts as a success.
inline constexpr HRESULT LM_E_PARSE_ABORTED = HR(0x8004C001);

/// The exception of the service. Copied by value when thrown; the copy shares the error object.
struct LMComException {
    HRESULT hr = S_OK;              ///< the failure; 0 when none is recorded
    ComPtr<IErrorInfo> errorInfo;   ///< the COM error object of the failure
    ULONG scope = 0;                ///< 1 in the scope objects of entries and traced functions
    const OLECHAR* source = nullptr;   ///< the owning function's trace name (not owned)
    const OLECHAR* activity = nullptr; ///< what the function was doing (not owned)

    LMComException() = default;
    /// A scope object: no failure yet, source = the owning function's trace name.
    explicit LMComException(const OLECHAR* sourceName, const OLECHAR* activityText = nullptr) noexcept
        : scope(1), source(sourceName), activity(activityText) {}

    /// Builds the description (see the .cpp) and makes it the thread's and this object's error
    /// object. location may be null; hr 0 keeps the current HRESULT; format may be null.
    void Format(const ErrorLocation* location, HRESULT hr, const OLECHAR* format, ...);
    void FormatV(const ErrorLocation* location, HRESULT hr, const OLECHAR* format, va_list args);

    /// Format, then throw a copy. A null format takes the inner description's Desc as message.
    /// A throw always carries a failure: E_FAIL when neither the given nor the current HRESULT is one.
    [[noreturn]] void Throw(const ErrorLocation& location, HRESULT hr, const OLECHAR* format, ...);
    [[noreturn]] void Throw(const ErrorLocation& location, const OLECHAR* format, ...);
    [[noreturn]] void Throw(HRESULT hr, const OLECHAR* format, ...);
    /// With a message: formatted at the current HRESULT. Without one, on an object with neither
    /// source nor activity: the current error object is set again unchanged when it is already
    /// an "<LMError" description, else it is wrapped into one.
    [[noreturn]] void Throw(const OLECHAR* format, ...);

    /// The same as the Throw family, without throwing.
    void Record(const ErrorLocation& location, HRESULT hr, const OLECHAR* format, ...);
    void Record(HRESULT hr, const OLECHAR* format, ...);
    void Record(const OLECHAR* format, ...);

    /// Stores hr, drops the held error object and, for a failure, takes the thread's.
    void Assign(HRESULT hr);
    /// Makes the held error object the thread's (when there is one) and answers hr.
    HRESULT ReturnHRESULT() const;

private:
    /// The HRESULT a throw carries: the given failure, else the current one, else E_FAIL.
    HRESULT ThrowResult(HRESULT given) const;
    void RecordCurrentV(HRESULT newHr, const OLECHAR* format, va_list args);
    void SetAgain();
};

/// A traced function's scope: writes its enter line when it opens and carries its trace name
/// as the source of the errors it raises. Entries and Main's rules trace at level 1; the
/// diagram XML writers and the schema parser at level 0, which is never written.
class LMTraceScope : public LMComException {
public:
    explicit LMTraceScope(const OLECHAR* traceName, LONG level = 1, OLECHAR marker = LMCE_MARK_ENTER)
        : LMComException(traceName)
    {
        LMCETracer::Instance().Write(level, marker, traceName);
    }
};

/// A COM error object as plain fields, copied from the thread's error object.
struct ComErrorRecord {
    HRESULT hr = S_OK;
    DWORD helpContext = 0;
    GUID iid = GUID_NULL;
    CComBSTR source;
    CComBSTR description;
    CComBSTR helpFile;

    /// Clears the record and stores hr; for a failure, copies the thread's error object (which
    /// stays the thread's).
    void Set(HRESULT hr);
};

/// The system's text for hr without its final line break; "Unknown error 0x%0lX" when the
/// system has none.
CComBSTR FormatSystemMessage(HRESULT hr);

/// The Desc of an "<LMError" element (compared without regard to case over 8 characters), or
/// a copy of any other text. *out is null when the element has no Desc. E_POINTER for a null out.
HRESULT MergeLMErrorDescription(const OLECHAR* text, BSTR* out);

/// Raises E_POINTER with "Invalid pointer passed to method %ls" when pointer is null, in the
/// located form with the method's trace name as Src.
void CheckPointerArgument(const void* pointer, const OLECHAR* method, const ErrorLocation& location);

/// The final result of a schema parse: a failed record (other than LM_E_PARSE_ABORTED) becomes
/// the thread's error object and its HRESULT is answered; else the exception's HRESULT with its
/// error object; LM_E_PARSE_ABORTED is cleared to S_OK with no error object.
HRESULT ResolveParseResult(LMComException& exception, const ComErrorRecord& record);

/// The catch handlers of the common frame. The frame takes over a caught exception that it
/// does not hold yet and, when it carries a source or activity, adds an outer element that
/// repeats the inner Desc; a caught exception it holds already is traced and left alone.
void HandleCaughtLMComException(LMComException& frame, const LMComException& caught, const ErrorLocation& where);
/// A failed OLE Automation call: its error object becomes the thread's, is recorded at the
/// frame's location with its HRESULT, and is then handled as a caught LMComException.
void HandleCaughtComError(LMComException& frame, const _com_error& caught, const ErrorLocation& where);
/// Traces "!!!! Unhandled Exception !!!!" and throws the exception on unchanged. Call it
/// inside a catch block only.
[[noreturn]] void HandleUnhandledException(const ErrorLocation& where);
/// A utility's own catch: moves the caught HRESULT and error object into own, or traces
/// "~~~~ Caught LMComException ~~~~" when own holds that error object already.
void AssignCaughtError(LMComException& own, const LMComException& caught, const ErrorLocation& where);

/// The common catch frame of request entries and COM methods:
///     LMTraceScope scope(u"LMDBPFDSvcs::OpenDiagram");
///     try { ... } LM_CATCH_FRAME(scope)
/// It answers the scope's HRESULT with its error object set as the thread's.
#define LM_CATCH_FRAME(scope)                                                                                  \
    catch (const LMComException& lmCaught_) { HandleCaughtLMComException((scope), lmCaught_, LM_LOCATION); } \
    catch (const _com_error& lmComCaught_) { HandleCaughtComError((scope), lmComCaught_, LM_LOCATION); }     \
    catch (...) { HandleUnhandledException(LM_LOCATION); }                                                    \
    return (scope).ReturnHRESULT();
