#include "com/comerror.h"

#include <utility>

#include "com/objectbase.h"

_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) noexcept : hr_(hr), info_(perrinfo)
{
    if (info_ && fAddRef) info_->AddRef();
}

_com_error::_com_error(const _com_error& that) noexcept : _com_error(that.hr_, that.info_, true) {}

_com_error& _com_error::operator=(const _com_error& that) noexcept
{
    if (this != &that) {
        if (that.info_) that.info_->AddRef();
        if (info_) info_->Release();
        hr_ = that.hr_;
        info_ = that.info_;
    }
    return *this;
}

_com_error::~_com_error()
{
    if (info_) info_->Release();
}

IErrorInfo* _com_error::ErrorInfo() const noexcept
{
    if (info_) info_->AddRef();
    return info_;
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
    throw _com_error(hr, info, false);
}

void ThrowFinalConstructFailure(HRESULT hr) { _com_issue_error(hr); }
