#pragma once
/// IDispatch, a minimal ITypeInfo, and the table-driven implementation of both.
/// A dual interface lists its members in a static table of {name, DISPID, help string, invoker};
/// GetIDsOfNames looks names up in it without regard to case, Invoke calls the member's invoker,
/// and the type information answers names, DISPIDs and help strings from the same table.

#include <span>
#include "com/comptr.h"
#include "com/variant.h"

using DISPID = LONG;
using MEMBERID = DISPID;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

struct DISPPARAMS {
    VARIANTARG* rgvarg; ///< arguments in reverse order, as on the platform
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

enum TYPEKIND { TKIND_ENUM, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS, TKIND_ALIAS, TKIND_UNION };

/// Type information, minimal: what our type libraries state about one interface or coclass.
struct ITypeInfo : ComInterface<IUnknown, MakeGuid("00020401-0000-0000-C000-000000000046")> {
    /// The interface's or coclass's own identifier.
    virtual HRESULT GetGuid(GUID* pguid) = 0;
    virtual HRESULT GetTypeKind(TYPEKIND* pkind) = 0;
    /// Name and help string of a member, or of the type itself for MEMBERID DISPID_UNKNOWN.
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    /// Calls member memid on pvInstance (an interface pointer of this type).
    virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    /// The number of members and the DISPID of member i (0-based), in table order.
    virtual HRESULT GetMemberCount(UINT* pcMembers) = 0;
    virtual HRESULT GetMemberId(UINT index, MEMBERID* pMemId) = 0;
    /// The library's name, version and identifier.
    virtual HRESULT GetContainingTypeLibInfo(BSTR* pBstrName, WORD* pMajor, WORD* pMinor, GUID* plibid) = 0;
};

struct IDispatch : ComInterface<IUnknown, MakeGuid("00020400-0000-0000-C000-000000000046")> {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

/// Calls one member on an interface pointer: the arguments as the caller passed them (reverse
/// order), the result slot (may be null). Answers the member's HRESULT, or DISP_E_BADPARAMCOUNT
/// and DISP_E_TYPEMISMATCH (with *puArgErr set) for arguments it cannot take.
using DispatchInvoker = HRESULT (*)(void* instance, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argErr);

struct DispatchMember {
    const OLECHAR* name;
    DISPID dispid;
    const OLECHAR* help;
    DispatchInvoker invoke;
};

/// A type library's facts, as data in code.
struct TypeLibraryFacts {
    const OLECHAR* name;
    GUID libid;
    WORD major;
    WORD minor;
    const OLECHAR* help;
};

/// One interface's or coclass's facts.
struct TypeFacts {
    const TypeLibraryFacts* library;
    GUID guid;
    TYPEKIND kind;
    const OLECHAR* name;
    const OLECHAR* help;
    std::span<const DispatchMember> members;
};

/// The type information object for a table; one shared, immortal instance per table.
ITypeInfo* GetTableTypeInfo(const TypeFacts& facts);

/// The IDispatch part of a dual interface, answered from its table. Derive the object from
/// DispatchImpl<Iface, facts> (Iface derives from IDispatch) and list Iface in the object base.
template <class Iface, const TypeFacts& Facts>
class DispatchImpl : public Iface {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override
    {
        if (!ppTInfo) return E_POINTER;
        *ppTInfo = nullptr;
        if (iTInfo != 0) return DISP_E_BADINDEX;
        ComPtr<ITypeInfo> info(GetTableTypeInfo(Facts));
        *ppTInfo = info.Detach();
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        return GetTableTypeInfo(Facts)->GetIDsOfNames(rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        Iface* self = this;
        return GetTableTypeInfo(Facts)->Invoke(self, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                                               puArgErr);
    }
};

// Argument helpers for invokers: argument i counts from the first (leftmost) parameter.
/// The argument's VARIANT, following VT_BYREF|VT_VARIANT; null when absent (an optional one).
const VARIANT* DispatchArgument(const DISPPARAMS* params, UINT i);
/// Converts argument i into the type; DISP_E_TYPEMISMATCH (and *argErr) when it cannot.
HRESULT DispatchArgumentAs(const DISPPARAMS* params, UINT i, VARTYPE vt, VARIANT* out, UINT* argErr);
