#pragma once
/// BSTR: OLECHAR text with a 32-bit byte length stored before it and a terminator after it.
/// A null BSTR is a value of its own, distinct from an empty one; where the service compares
/// or joins texts it counts as "" (VarBstrCmp, VarBstrCat).

#include <string>
#include <string_view>
#include <utility>
#include "com/hresult.h"

/// A new BSTR holding the zero-terminated text; null for a null text or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
/// A new BSTR of exactly len units copied from text (or left zeroed when text is null).
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
/// A new BSTR of exactly len bytes copied from bytes (zeroed when null); an odd length is kept.
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT len);
/// Reallocates *pbstr to a copy of text (TRUE on success).
INT SysReAllocString(BSTR* pbstr, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* text, UINT len);
void SysFreeString(BSTR bstr);
/// Length in UTF-16 units; 0 for null.
UINT SysStringLen(BSTR bstr);
/// Length in bytes; 0 for null.
UINT SysStringByteLen(BSTR bstr);

inline constexpr HRESULT VARCMP_LT = 0;
inline constexpr HRESULT VARCMP_EQ = 1;
inline constexpr HRESULT VARCMP_GT = 2;
inline constexpr HRESULT VARCMP_NULL = 3;
inline constexpr ULONG NORM_IGNORECASE = 0x00000001;

/// Compares two BSTRs over their full lengths, ordinally; a null BSTR equals "".
/// NORM_IGNORECASE folds ASCII letters. Answers VARCMP_LT, VARCMP_EQ or VARCMP_GT.
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID lcid, ULONG flags);
/// Joins two BSTRs into a new one (null counts as ""); E_POINTER for a null out.
HRESULT VarBstrCat(BSTR left, BSTR right, BSTR* result);

/// A BSTR for an [in] argument, built inside the object when the text is short: a callee only
/// reads an [in] BSTR (it neither frees nor keeps it), so naming an attribute or a class by a
/// literal need not take a heap block per call. Longer texts are copied to the heap. Never
/// hand it out as an [out] value or free it.
class CInBSTR {
public:
    /// Null for a null text; throws std::bad_alloc when a long text finds no memory.
    explicit CInBSTR(const OLECHAR* text);
    CInBSTR(const CInBSTR&) = delete;
    CInBSTR& operator=(const CInBSTR&) = delete;
    ~CInBSTR();
    operator BSTR() const noexcept { return m_str; }

private:
    static constexpr size_t kUnits = 63; ///< the longest text kept inside
    alignas(4) char m_block[4 + (kUnits + 2) * sizeof(OLECHAR)];
    BSTR m_str = nullptr;
    bool m_heap = false;
};

/// Owns one BSTR and frees it; the role of CComBSTR.
class CComBSTR {
public:
    BSTR m_str = nullptr;

    CComBSTR() noexcept = default;
    CComBSTR(std::nullptr_t) noexcept {}
    /// Copies the text; throws std::bad_alloc when memory runs out.
    CComBSTR(const OLECHAR* text);
    CComBSTR(UINT len, const OLECHAR* text);
    CComBSTR(std::u16string_view text);
    CComBSTR(const CComBSTR& o);
    CComBSTR(CComBSTR&& o) noexcept : m_str(std::exchange(o.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& o);
    CComBSTR& operator=(CComBSTR&& o) noexcept;
    CComBSTR& operator=(const OLECHAR* text);

    operator BSTR() const noexcept { return m_str; }
    /// The slot for an out-parameter; it must be empty.
    BSTR* operator&() noexcept { return &m_str; }
    UINT Length() const noexcept { return SysStringLen(m_str); }
    UINT ByteLength() const noexcept { return SysStringByteLen(m_str); }
    bool IsNull() const noexcept { return m_str == nullptr; }
    /// The text as a view over its full length ("" for null).
    std::u16string_view View() const noexcept { return {m_str ? m_str : u"", Length()}; }

    void Empty() noexcept { SysFreeString(m_str); m_str = nullptr; }
    void Attach(BSTR b) noexcept { SysFreeString(m_str); m_str = b; }
    BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
    /// A new copy for an out-parameter (null stays null); E_POINTER for null, E_OUTOFMEMORY on failure.
    HRESULT CopyTo(BSTR* out) const noexcept;
    HRESULT Append(const OLECHAR* text, UINT len) noexcept;
    /// Appends a zero-terminated text, measured up to its terminator.
    HRESULT Append(const OLECHAR* text) noexcept;
    HRESULT Append(const CComBSTR& text) noexcept { return Append(text.m_str, text.Length()); }
    /// Appends a real BSTR over its full length. Kept apart from Append: a plain OLECHAR
    /// buffer has no length prefix, and BSTR and OLECHAR* are one type to the compiler.
    HRESULT AppendBSTR(BSTR text) noexcept { return Append(text, SysStringLen(text)); }

    /// Ordinal equality over the full length; null equals "".
    bool operator==(const CComBSTR& o) const noexcept { return View() == o.View(); }
    bool operator==(const OLECHAR* text) const noexcept { return View() == std::u16string_view(text ? text : u""); }
};
