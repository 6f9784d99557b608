/*
 * Collects trace text sent through IDispatch: Invoke checks its single argument, copies the text
 * into a line and appends it under the mutex that Lines, Clear and SetEcho also take. Callers need
 * no name lookup, since Invoke ignores the DISPID and GetIDsOfNames resolves nothing. A refused
 * argument leaves the stored lines untouched.
 */
#include "hostimpl/journal.h"

#include <cstdio>
#include "win/winutf.h"

namespace lmhost {

Journal& Journal::Instance()
{
    // Never destroyed: the module's tracer may write from its static destructors.
    static Journal* journal = new Journal();
    return *journal;
}

HRESULT Journal::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IDispatch::iid) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    // No AddRef before returning: the counts are constants, so references play no part in the
    // journal's lifetime.
    return S_OK;
}

HRESULT Journal::GetTypeInfoCount(UINT* pctinfo)
{
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT Journal::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT Journal::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return DISP_E_UNKNOWNNAME;
}

HRESULT Journal::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT* argErr)
{
    if (!params) return E_POINTER;
    if (params->cArgs != 1 || !params->rgvarg) return DISP_E_BADPARAMCOUNT;
    const VARIANT* arg = &params->rgvarg[0];
    // Follows one level of variant reference, so a VT_BSTR or a reference to one may lie behind
    // it; a null pvarVal ends as a type mismatch.
    if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) arg = arg->pvarVal;
    const OLECHAR* text = nullptr;
    if (arg->vt == VT_BSTR)
        text = arg->bstrVal;
    else if (arg->vt == (VT_BYREF | VT_BSTR) && arg->pbstrVal)
        text = *arg->pbstrVal;
    else {
        if (argErr) *argErr = 0;
        return DISP_E_TYPEMISMATCH;
    }
    // A plain pointer: walk to the terminator, never SysStringLen.
    std::u16string line;
    // A null text is accepted and recorded as an empty line.
    if (text)
        for (const OLECHAR* p = text; *p; ++p) line += *p;
    {
        std::lock_guard lock(mutex_);
        // Echoing under the lock keeps standard error in the same order as lines_, and it has to
        // precede the move, which gives the text away.
        if (echo_) std::fprintf(stderr, "%s\n", ToUtf8(line).c_str());
        lines_.push_back(std::move(line));
    }
    if (result) VariantInit(result);
    return S_OK;
}

std::vector<std::u16string> Journal::Lines() const
{
    std::lock_guard lock(mutex_);
    // The copy is made while the lock is held, so the caller can walk it while other threads
    // write.
    return lines_;
}

void Journal::Clear()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void Journal::SetEcho(bool echo)
{
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

} // namespace lmhost
