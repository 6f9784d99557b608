#pragma once
/// _com_error: the exception thrown by wrappers that call through interfaces when a call fails.
/// It carries the HRESULT and the error object of the failure.

#include "com/bstr.h"
#include "com/errorinfo.h"

class _com_error {
public:
    /// Keeps the error object (AddRef unless fAddRef is false, in which case it takes it over).
    /// Copies share the object, each with its own reference; a move hands the reference over.
    explicit _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false) noexcept;

    HRESULT Error() const noexcept { return hr_; }
    /// The error object with a new reference (null when there is none).
    IErrorInfo* ErrorInfo() const noexcept;
    /// The error object's description, or an empty holder.
    CComBSTR Description() const;
    CComBSTR Source() const;

private:
    HRESULT hr_;
    ComPtr<IErrorInfo> info_;
};

/// Throws _com_error for a failed HRESULT with the thread's current error object (taken from the slot).
[[noreturn]] void _com_issue_error(HRESULT hr);
/// Throws _com_error for a failed HRESULT; returns hr otherwise. The wrappers' check.
inline HRESULT _com_check(HRESULT hr) { if (FAILED(hr)) _com_issue_error(hr); return hr; }
