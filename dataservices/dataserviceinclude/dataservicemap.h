#pragma once
/// The request map of a data service and its dispatch. A coclass T lists its requests in one
/// function-local static array (T::GetDataServiceMap) of entries {name, handler, abort handler},
/// ended by an entry whose handler is null. Names are matched without regard to case; the
/// handler is a free function taking the coclass and the request text, named after its trace
/// name (LMDBPFDSvcs::OpenDiagram), so the map, the traces and the code agree.

#include <functional>
#include "com/bstr.h"
#include "lmcomexception.h"

/// Wide characters a request name may hold, its terminator included.
inline constexpr size_t kDataServiceNameLength = 128;

template <class T>
struct DataServiceMapEntry {
    /// Family and request joined by "::"; zero-filled after the text.
    OLECHAR name[kDataServiceNameLength];
    /// Serves the request: the coclass and the request text the host passed.
    HRESULT (*handler)(T& service, BSTR requestText);
    /// Serves an aborted request (ProcessRequestEx); null for all but the few requests with one.
    HRESULT (*abortHandler)(T& service, BSTR requestText, BSTR abortText);
};

/// Whether an entry's name matches a request name, ASCII case folded; a null name is "".
bool DataServiceNameMatches(const OLECHAR* entryName, const OLECHAR* requestName) noexcept;
/// The one pause before a lookup that missed is tried again.
void PauseBeforeDataServiceRetry() noexcept;
/// E_FAIL "Data service map not initialised", located in the framework.
[[noreturn]] void ThrowDataServiceMapNotInitialised();
/// E_FAIL "Data service request handler not found: <name>", located in the framework.
[[noreturn]] void ThrowDataServiceRequestNotFound(const OLECHAR* requestName);

/// Raises a failed call with its HRESULT and the thread's error object (an "<LMError"
/// description passes unchanged, any other is wrapped into one); nothing for a success.
void ThrowIfFailed(LMComException& scope, HRESULT hr);

/// The first entry whose name matches, or the terminator when none does; null only when the
/// map is null.
template <class T>
const DataServiceMapEntry<T>* FindDataServiceRequest(const DataServiceMapEntry<T>* map, const OLECHAR* name) noexcept
{
    if (!map) return nullptr;
    const DataServiceMapEntry<T>* entry = map;
    while (entry->handler && !DataServiceNameMatches(entry->name, name))
        ++entry;
    return entry;
}

template <class T>
const DataServiceMapEntry<T>* FindDataServiceRequest(const OLECHAR* name) noexcept
{
    return FindDataServiceRequest(T::GetDataServiceMap(), name);
}

/// The privilege frame of a coclass around each handler (T::ServeAuthorised(handler)): it
/// marks a request as being served and calls the handler. Every coclass has one.
template <class T, class Handler>
HRESULT AuthoriseDataServiceRequest(T& service, Handler&& handler)
{
    return service.ServeAuthorised(std::function<HRESULT()>(handler));
}

/// Calls the handler of the named request on service with the request text, inside the
/// coclass's privilege frame. A name that
/// misses is looked up once more after a pause of a millisecond. Answers the handler's
/// HRESULT, or E_FAIL with an "<LMError" description when the map or the request is missing;
/// a failure always leaves its error object as the thread's.
template <class T>
HRESULT DispatchDataServiceRequest(T& service, BSTR requestName, BSTR requestText)
{
    LMComException frame; // no source: the handler's own description passes through unwrapped
    try {
        const DataServiceMapEntry<T>* entry = FindDataServiceRequest<T>(requestName);
        if (!entry) ThrowDataServiceMapNotInitialised();
        if (!entry->handler) {
            PauseBeforeDataServiceRetry();
            entry = FindDataServiceRequest<T>(requestName);
            if (!entry) ThrowDataServiceMapNotInitialised();
        }
        if (!entry->handler) ThrowDataServiceRequestNotFound(requestName);
        frame.Assign(AuthoriseDataServiceRequest(service,
                                                 [&] { return entry->handler(service, requestText); }));
    }
    LM_CATCH_FRAME(frame)
}

/// Calls the abort handler of the named request (one lookup, no retry), inside the coclass's
/// privilege frame. E_FAIL without a description of its own when the request is unknown or has
/// no abort handler.
template <class T>
HRESULT DispatchDataServiceAbortRequest(T& service, BSTR requestName, BSTR requestText, BSTR abortText)
{
    const DataServiceMapEntry<T>* entry = FindDataServiceRequest<T>(requestName);
    if (!entry || !entry->handler || !entry->abortHandler) {
        SetErrorInfo(0, nullptr);
        return E_FAIL;
    }
    LMComException frame;
    try {
        frame.Assign(AuthoriseDataServiceRequest(service,
                                                 [&] { return entry->abortHandler(service, requestText, abortText); }));
    }
    LM_CATCH_FRAME(frame)
}
