/*
 * Carries a failed HRESULT and its error object through a C++ throw, with the texts read from that
 * object on request.
 */
#include "com/comerror.h"

#include "com/objectbase.h"

_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) noexcept : hr_(hr)
{
    if (fAddRef)
        info_ = perrinfo;
    else
        info_.Attach(perrinfo);
}

IErrorInfo* _com_error::ErrorInfo() const noexcept
{
    IErrorInfo* info = nullptr;
    info_.CopyTo(&info);
    return info;
}

CComBSTR _com_error::Description() const
{
    CComBSTR text;
    if (info_) info_->GetDescription(&text);
    return text;
}

CComBSTR _com_error::Source() const
{
    CComBSTR text;
    if (info_) info_->GetSource(&text);
    return text;
}

void _com_issue_error(HRESULT hr)
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    // GetErrorInfo empties the thread's slot and passes its reference on, so the exception
    // attaches it without another AddRef.
    throw _com_error(hr, info, false);
}

void ThrowFinalConstructFailure(HRESULT hr) { _com_issue_error(hr); }
