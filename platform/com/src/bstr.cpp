#include "com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include "keptblocks.h"

// A BSTR points just past a 32-bit byte count at the start of its block; the text is followed by
// zero bytes (three, so an odd byte length still ends in a whole zero unit), and callers that walk
// to the terminator and callers that trust the count both see the same text. Blocks come from
// the ones kept per thread (keptblocks.h): readers make and drop dozens of short texts per item.

namespace {
constexpr size_t kPrefix = sizeof(uint32_t);
constexpr size_t kTail = 3;
// The count is 32-bit; keep the block size within it as well.
constexpr uint64_t kMaxBytes = 0xFFFFFFFFull - kPrefix - kTail;

size_t TextLength(const OLECHAR* text)
{
    return std::char_traits<OLECHAR>::length(text);
}

char* BlockOf(BSTR bstr)
{
    return reinterpret_cast<char*>(bstr) - kPrefix;
}

/// A new BSTR of `bytes` bytes, copied from src or zeroed; null when too long or out of memory.
BSTR AllocBytes(const void* src, uint64_t bytes)
{
    if (bytes > kMaxBytes)
        return nullptr;
    const size_t block = kPrefix + static_cast<size_t>(bytes) + kTail;
    char* p = static_cast<char*>(com_detail::AllocateBlock(block));
    if (!p)
        return nullptr;
    const uint32_t count = static_cast<uint32_t>(bytes);
    std::memcpy(p, &count, kPrefix);
    char* text = p + kPrefix;
    if (src)
        std::memcpy(text, src, static_cast<size_t>(bytes));
    else
        std::memset(text, 0, static_cast<size_t>(bytes));
    std::memset(text + bytes, 0, block - kPrefix - static_cast<size_t>(bytes));
    return reinterpret_cast<BSTR>(text);
}

OLECHAR FoldAscii(OLECHAR c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<OLECHAR>(c + (u'a' - u'A')) : c;
}

/// Replaces *pbstr by fresh (allocated before the old one is freed, so text may alias it).
INT Replace(BSTR* pbstr, BSTR fresh, bool wanted)
{
    if (wanted && !fresh)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}
} // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    return AllocBytes(text, uint64_t{TextLength(text)} * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len)
{
    return AllocBytes(text, uint64_t{len} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT len)
{
    return AllocBytes(bytes, len);
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* text)
{
    if (!pbstr)
        return FALSE;
    return Replace(pbstr, SysAllocString(text), text != nullptr);
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* text, UINT len)
{
    if (!pbstr)
        return FALSE;
    return Replace(pbstr, SysAllocStringLen(text, len), true);
}

void SysFreeString(BSTR bstr)
{
    if (bstr)
        com_detail::FreeBlock(BlockOf(bstr), kPrefix + SysStringByteLen(bstr) + kTail);
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    uint32_t count;
    std::memcpy(&count, BlockOf(bstr), kPrefix);
    return count;
}

UINT SysStringLen(BSTR bstr)
{
    return SysStringByteLen(bstr) / sizeof(OLECHAR);
}

HRESULT VarBstrCmp(BSTR left, BSTR right, LCID, ULONG flags)
{
    const UINT ll = SysStringLen(left);
    const UINT rl = SysStringLen(right);
    const bool fold = (flags & NORM_IGNORECASE) != 0;
    for (UINT i = 0; i < ll && i < rl; ++i) {
        const OLECHAR a = fold ? FoldAscii(left[i]) : left[i];
        const OLECHAR b = fold ? FoldAscii(right[i]) : right[i];
        if (a != b)
            return a < b ? VARCMP_LT : VARCMP_GT;
    }
    if (ll == rl)
        return VARCMP_EQ;
    return ll < rl ? VARCMP_LT : VARCMP_GT;
}

HRESULT VarBstrCat(BSTR left, BSTR right, BSTR* result)
{
    if (!result)
        return E_POINTER;
    const UINT ll = SysStringLen(left);
    const UINT rl = SysStringLen(right);
    BSTR joined = AllocBytes(nullptr, (uint64_t{ll} + rl) * sizeof(OLECHAR));
    if (!joined)
        return E_OUTOFMEMORY;
    if (ll)
        std::memcpy(joined, left, ll * sizeof(OLECHAR));
    if (rl)
        std::memcpy(joined + ll, right, rl * sizeof(OLECHAR));
    *result = joined;
    return S_OK;
}

// ---- CComBSTR ----

namespace {
/// A copy of b over its full byte length (null stays null); throws when memory runs out.
BSTR CopyOrThrow(BSTR b)
{
    if (!b)
        return nullptr;
    BSTR copy = AllocBytes(b, SysStringByteLen(b));
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

BSTR AllocOrThrow(const OLECHAR* text, uint64_t units)
{
    BSTR b = AllocBytes(text, units * sizeof(OLECHAR));
    if (!b)
        throw std::bad_alloc();
    return b;
}
} // namespace

CInBSTR::CInBSTR(const OLECHAR* text)
{
    if (!text)
        return;
    const size_t len = TextLength(text);
    if (len > kUnits) {
        m_str = AllocOrThrow(text, len);
        m_heap = true;
        return;
    }
    // The block of a heap BSTR, laid out the same: count, text, zero tail.
    const uint32_t count = static_cast<uint32_t>(len * sizeof(OLECHAR));
    std::memcpy(m_block, &count, kPrefix);
    std::memcpy(m_block + kPrefix, text, count);
    std::memset(m_block + kPrefix + count, 0, kTail); // 63 units fill 126 of the 130 bytes after the count
    m_str = reinterpret_cast<BSTR>(m_block + kPrefix);
}

CInBSTR::~CInBSTR()
{
    if (m_heap)
        SysFreeString(m_str);
}

CComBSTR::CComBSTR(const OLECHAR* text)
    : m_str(text ? AllocOrThrow(text, TextLength(text)) : nullptr)
{
}

CComBSTR::CComBSTR(UINT len, const OLECHAR* text)
    : m_str(text || len ? AllocOrThrow(text, len) : nullptr)
{
}

CComBSTR::CComBSTR(std::u16string_view text) : m_str(AllocOrThrow(text.data(), text.size())) {}

CComBSTR::CComBSTR(const CComBSTR& o) : m_str(CopyOrThrow(o.m_str)) {}

CComBSTR& CComBSTR::operator=(const CComBSTR& o)
{
    if (m_str != o.m_str)
        Attach(CopyOrThrow(o.m_str));
    return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& o) noexcept
{
    if (this != std::addressof(o))
        Attach(std::exchange(o.m_str, nullptr));
    return *this;
}

CComBSTR& CComBSTR::operator=(const OLECHAR* text)
{
    if (text != m_str)
        Attach(text ? AllocOrThrow(text, TextLength(text)) : nullptr);
    return *this;
}

HRESULT CComBSTR::CopyTo(BSTR* out) const noexcept
{
    if (!out)
        return E_POINTER;
    if (!m_str) {
        *out = nullptr;
        return S_OK;
    }
    BSTR copy = AllocBytes(m_str, SysStringByteLen(m_str));
    if (!copy)
        return E_OUTOFMEMORY;
    *out = copy;
    return S_OK;
}

HRESULT CComBSTR::Append(const OLECHAR* text, UINT len) noexcept
{
    if (!text)
        return len ? E_POINTER : S_OK;
    const UINT old = Length();
    BSTR joined = AllocBytes(nullptr, (uint64_t{old} + len) * sizeof(OLECHAR));
    if (!joined)
        return E_OUTOFMEMORY;
    if (old)
        std::memcpy(joined, m_str, old * sizeof(OLECHAR));
    if (len)
        std::memcpy(joined + old, text, len * sizeof(OLECHAR));
    Attach(joined);
    return S_OK;
}

HRESULT CComBSTR::Append(const OLECHAR* text) noexcept
{
    if (!text)
        return S_OK;
    const size_t len = TextLength(text);
    if (len > 0xFFFFFFFFu)
        return E_OUTOFMEMORY;
    return Append(text, static_cast<UINT>(len));
}
