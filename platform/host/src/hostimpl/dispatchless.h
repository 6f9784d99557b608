#pragma once
/// Pieces every host object shares: the IDispatch part of an interface that the host's objects
/// are not scripted through, and the error object of a failed host call.

#include <string>
#include <string_view>
#include "com/dispatch.h"
#include "com/errorinfo.h"
#include "com/objectbase.h"

namespace lmhost {

/// The IDispatch part of a host interface: no type information and no members by name, so a
/// script cannot reach the object; the service calls it through the interface's slots.
template <class Iface>
class DispatchLess : public Iface {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (!ppTInfo) return E_POINTER;
        *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};

/// Sets the thread's error object to one describing the failure and answers hr.
HRESULT ReportFailure(HRESULT hr, std::u16string_view description, std::u16string_view source = u"LMQHost");

/// A BSTR's text as a view ("" for null).
std::u16string_view TextOf(BSTR text);
/// Copies text into a new BSTR at *out; E_POINTER for a null out, E_OUTOFMEMORY when it fails.
HRESULT CopyText(std::u16string_view text, BSTR* out);
/// ASCII-folding equality, as the database compares names.
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

} // namespace lmhost
