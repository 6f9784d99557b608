#pragma once
/// IDispatch, a minimal ITypeInfo, and the table-driven implementation of both.
/// A dual interface lists its members in a static table of {name, DISPID, help string, invoker};
/// GetIDsOfNames looks names up in it without regard to case, Invoke calls the member's invoker,
/// and the type information answers names, DISPIDs and help strings from the same table.

#include <span>
#include <tuple>
#include <utility>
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

/// The IDispatch part of a dual interface, answered from its table. List DispatchImpl<Iface, Facts>
/// in the object base in place of Iface (Iface derives from IDispatch); it answers Iface's IID and
/// its parents': `class Foo : public ComObjectRoot<DispatchImpl<IFoo, kFooFacts>, ISupportErrorInfo>`.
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

/// The IDispatch part of an interface that is called through its slots only: no type
/// information and no member reachable by name, so a script cannot drive the object.
template <class Iface>
class DispatchStub : public Iface {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo) *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT cNames, LCID, DISPID* rgDispId) override
    {
        for (UINT i = 0; rgDispId && i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// Argument helpers for invokers: argument i counts from the first (leftmost) parameter.
/// The argument's VARIANT, following VT_BYREF|VT_VARIANT; null when absent: past the arguments
/// given, or VT_ERROR with DISP_E_PARAMNOTFOUND (how callers pass an omitted optional one).
const VARIANT* DispatchArgument(const DISPPARAMS* params, UINT i);
/// Converts argument i (any VT_BYREF followed) into type vt in *out, an initialised VARIANT that
/// is cleared first. On failure *argErr (when given) receives the argument's position in rgvarg:
/// the conversion's DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW, DISP_E_PARAMNOTOPTIONAL when absent.
HRESULT DispatchArgumentAs(const DISPPARAMS* params, UINT i, VARTYPE vt, VARIANT* out, UINT* argErr);

/// IProvideClassInfo2: the coclass's type information and its default source interface.
struct IProvideClassInfo : ComInterface<IUnknown, MakeGuid("B196B283-BAB4-101A-B69C-00AA00341D07")> {
    virtual HRESULT GetClassInfo(ITypeInfo** ppTI) = 0;
};
inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;
struct IProvideClassInfo2 : ComInterface<IProvideClassInfo, MakeGuid("A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851")> {
    virtual HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;
};

/// IProvideClassInfo2 of a coclass without a source interface: GetClassInfo hands out the
/// coclass's table type information; GetGUID writes GUID_NULL and answers E_FAIL for
/// GUIDKIND_DEFAULT_SOURCE_DISP_IID, E_INVALIDARG for any other kind. List it in the object base.
template <const TypeFacts& Coclass>
class ProvideClassInfo2Impl : public IProvideClassInfo2 {
public:
    HRESULT GetClassInfo(ITypeInfo** ppTI) override
    {
        if (!ppTI) return E_POINTER;
        ComPtr<ITypeInfo> info(GetTableTypeInfo(Coclass));
        *ppTI = info.Detach();
        return S_OK;
    }
    HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) override
    {
        if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
        if (!pGUID) return E_POINTER;
        *pGUID = GUID_NULL;
        return E_FAIL;
    }
};

// ---- DispatchCall: an invoker made from an interface method ----
namespace com_detail {
/// An in-parameter converted from its argument and kept alive for the call.
template <VARTYPE Vt, class T, T VARIANT::*Field>
struct ConvertedParam {
    static constexpr bool out = false;
    CComVariant value;
    HRESULT Load(const DISPPARAMS* p, UINT i, UINT* argErr) { return DispatchArgumentAs(p, i, Vt, &value, argErr); }
    T Get() { return value.*Field; }
    void Store(VARIANT*) {}
};
/// An out-parameter whose value becomes the call's result.
template <VARTYPE Vt, class T, T VARIANT::*Field>
struct ResultParam {
    static constexpr bool out = true;
    T value{};
    HRESULT Load(const DISPPARAMS*, UINT, UINT*) { return S_OK; }
    T* Get() { return &value; }
    void Store(VARIANT* result)
    {
        VariantClear(result);
        result->vt = Vt;
        result->*Field = std::exchange(value, T{});
    }
    ~ResultParam()
    {
        if constexpr (Vt == VT_BSTR) SysFreeString(value);
        if constexpr (Vt == VT_DISPATCH || Vt == VT_UNKNOWN) if (value) value->Release();
    }
};

template <class T>
struct DispatchParam; // only the types below can be parameters of DispatchCall
template <>
struct DispatchParam<BSTR> : ConvertedParam<VT_BSTR, BSTR, &VARIANT::bstrVal> {};
template <>
struct DispatchParam<LONG> : ConvertedParam<VT_I4, LONG, &VARIANT::lVal> {};
template <>
struct DispatchParam<double> : ConvertedParam<VT_R8, double, &VARIANT::dblVal> {};
template <>
struct DispatchParam<VARIANT_BOOL> : ConvertedParam<VT_BOOL, VARIANT_BOOL, &VARIANT::boolVal> {};
template <>
struct DispatchParam<IDispatch*> : ConvertedParam<VT_DISPATCH, IDispatch*, &VARIANT::pdispVal> {};
template <>
struct DispatchParam<IUnknown*> : ConvertedParam<VT_UNKNOWN, IUnknown*, &VARIANT::punkVal> {};
/// A VARIANT in-parameter is passed as given (VT_BYREF|VT_VARIANT followed); an absent one as
/// VT_ERROR with DISP_E_PARAMNOTFOUND, the platform's omitted optional argument.
template <>
struct DispatchParam<VARIANT> {
    static constexpr bool out = false;
    VARIANT value{};
    HRESULT Load(const DISPPARAMS* p, UINT i, UINT*)
    {
        const VARIANT* given = DispatchArgument(p, i);
        if (given) {
            value = *given;
        } else {
            value.vt = VT_ERROR;
            value.scode = DISP_E_PARAMNOTFOUND;
        }
        return S_OK;
    }
    VARIANT Get() { return value; }
    void Store(VARIANT*) {}
};
template <>
struct DispatchParam<BSTR*> : ResultParam<VT_BSTR, BSTR, &VARIANT::bstrVal> {};
template <>
struct DispatchParam<LONG*> : ResultParam<VT_I4, LONG, &VARIANT::lVal> {};
template <>
struct DispatchParam<double*> : ResultParam<VT_R8, double, &VARIANT::dblVal> {};
template <>
struct DispatchParam<VARIANT_BOOL*> : ResultParam<VT_BOOL, VARIANT_BOOL, &VARIANT::boolVal> {};
template <>
struct DispatchParam<IDispatch**> : ResultParam<VT_DISPATCH, IDispatch*, &VARIANT::pdispVal> {};
template <>
struct DispatchParam<IUnknown**> : ResultParam<VT_UNKNOWN, IUnknown*, &VARIANT::punkVal> {};
template <>
struct DispatchParam<VARIANT*> {
    static constexpr bool out = true;
    CComVariant value;
    HRESULT Load(const DISPPARAMS*, UINT, UINT*) { return S_OK; }
    VARIANT* Get() { return &value; }
    void Store(VARIANT* result)
    {
        VariantClear(result);
        value.Detach(result);
    }
};

template <class C, class... A>
struct MemberSignature {};
template <class C, class... A>
MemberSignature<C, A...> SignatureOf(HRESULT (C::*)(A...));

template <auto Method, class C, class... A, size_t... K>
HRESULT CallMember(MemberSignature<C, A...>, std::index_sequence<K...>, void* instance, DISPPARAMS* params,
                   [[maybe_unused]] VARIANT* result, [[maybe_unused]] UINT* argErr)
{
    constexpr bool outs[] = {DispatchParam<A>::out..., false};
    constexpr UINT outCount = (0u + ... + (DispatchParam<A>::out ? 1u : 0u));
    static_assert(outCount == 0 || (outCount == 1 && outs[sizeof...(A) - 1]),
                  "DispatchCall takes at most one out-parameter, the last one");
    constexpr UINT inCount = static_cast<UINT>(sizeof...(A)) - outCount;
    if (!instance || !params) return E_INVALIDARG;
    if (params->cArgs > inCount) return DISP_E_BADPARAMCOUNT;
    std::tuple<DispatchParam<A>...> args;
    HRESULT hr = S_OK;
    ((hr = SUCCEEDED(hr) ? std::get<K>(args).Load(params, static_cast<UINT>(K), argErr) : hr), ...);
    if (FAILED(hr)) return hr;
    hr = (static_cast<C*>(instance)->*Method)(std::get<K>(args).Get()...);
    if (SUCCEEDED(hr) && result) (std::get<K>(args).Store(result), ...);
    return hr;
}
} // namespace com_detail

/// A DispatchInvoker calling Method, a method of the dispatched interface itself (instance is
/// that interface's pointer): `{u"Greet", 1, u"Says hello", DispatchCall<&IGreeter::Greet>}`.
/// In-parameters may be BSTR, LONG, double, VARIANT_BOOL, IDispatch*, IUnknown* (converted from
/// the argument) and VARIANT (passed as given); the last parameter may be an out-parameter
/// (BSTR*, LONG*, double*, VARIANT_BOOL*, IDispatch**, IUnknown**, VARIANT*) that becomes the
/// result. More arguments than in-parameters give DISP_E_BADPARAMCOUNT.
template <auto Method>
HRESULT DispatchCall(void* instance, WORD, DISPPARAMS* params, VARIANT* result, UINT* argErr)
{
    using Signature = decltype(com_detail::SignatureOf(Method));
    return [&]<class C, class... A>(com_detail::MemberSignature<C, A...> sig) {
        return com_detail::CallMember<Method>(sig, std::index_sequence_for<A...>{}, instance, params, result, argErr);
    }(Signature{});
}
