#pragma once
/// The journal: the tracer's sink. One per process, immortal, so a module's static destructors
/// can still write to it after every host object is gone.

#include <mutex>
#include <string>
#include <vector>
#include "com/dispatch.h"

namespace lmhost {

class Journal final : public IDispatch {
public:
    /// The process's journal.
    static Journal& Instance();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    /// Any DISPID and flags; exactly one argument, VT_BSTR (or a reference to one) holding a
    /// zero-terminated text that need not be an allocated BSTR (its length is never asked).
    /// DISP_E_BADPARAMCOUNT for another count, DISP_E_TYPEMISMATCH for another type.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT* argErr) override;

    /// The lines written since the last Clear.
    std::vector<std::u16string> Lines() const;
    void Clear();
    /// Whether each line is also written to standard error (UTF-8, one line each).
    void SetEcho(bool echo);

private:
    Journal() = default;
    ~Journal() = default;

    mutable std::mutex mutex_;
    std::vector<std::u16string> lines_;
    bool echo_ = false;
};

} // namespace lmhost
