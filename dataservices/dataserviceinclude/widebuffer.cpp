#include "widebuffer.h"

#include <algorithm>
#include <functional>
#include <new>
#include "win/winformat.h"
#include "win/wintext.h"

namespace {
// A text this long is refused rather than grown: it would not fit a BSTR's 32-bit byte length.
constexpr size_t kMaxUnits = 0x3FFFFFFF;
constexpr size_t kGranule = 512;

/// The smallest multiple of the granule that holds units.
size_t RoundUpToGranule(size_t units)
{
    return (units + kGranule - 1) / kGranule * kGranule;
}
} // namespace

WideBuffer::WideBuffer(OLECHAR* fixedArea, size_t capacity) noexcept
    : begin_(fixedArea), end_(fixedArea), capacity_(fixedArea ? capacity : 0)
{
    if (capacity_ == 0) begin_ = end_ = &empty_;
    *begin_ = u'\0';
}

bool WideBuffer::Holds(const OLECHAR* p) const noexcept
{
    std::less_equal<const OLECHAR*> le;
    return le(begin_, p) && le(p, end_);
}

HRESULT WideBuffer::Reserve(size_t needed)
{
    if (needed < capacity_) return S_OK;
    if (needed > kMaxUnits) return E_OUTOFMEMORY;
    // At least twice the old capacity: a text appended a unit at a time (an error description
    // quoting a megabyte of request) is then copied a bounded number of times over, not once
    // per 512 units. Short of memory for that much, exactly what is needed will do.
    const size_t least = ((needed + 1) & ~(kGranule - 1)) + kGranule;
    const size_t doubled = RoundUpToGranule(std::min(2 * capacity_, kMaxUnits + 1));
    size_t capacity = std::max(least, doubled);
    std::unique_ptr<OLECHAR[]> heap(new (std::nothrow) OLECHAR[capacity]);
    if (!heap && capacity > least) heap.reset(new (std::nothrow) OLECHAR[capacity = least]);
    if (!heap) return E_OUTOFMEMORY;
    size_t length = Length();
    std::copy_n(begin_, length + 1, heap.get());
    heap_ = std::move(heap); // frees the previous heap block, never the fixed area
    begin_ = heap_.get();
    end_ = begin_ + length;
    capacity_ = capacity;
    return S_OK;
}

HRESULT WideBuffer::Append(const OLECHAR* text)
{
    return text ? Append(text, wcslen(text)) : S_OK;
}

HRESULT WideBuffer::Append(const OLECHAR* text, size_t count)
{
    if (!text || count == 0) return S_OK;
    size_t units = wcsnlen(text, count);
    if (units == 0) return S_OK;
    if (units > kMaxUnits) return E_OUTOFMEMORY;
    // The text may be this buffer's own, which Reserve can move.
    bool own = Holds(text);
    size_t offset = own ? static_cast<size_t>(text - begin_) : 0;
    HRESULT hr = Reserve(Length() + units + 1);
    if (FAILED(hr)) return hr;
    if (own) text = begin_ + offset;
    std::copy_n(text, units, end_);
    end_ += units;
    *end_ = u'\0';
    return S_OK;
}

HRESULT WideBuffer::Assign(const OLECHAR* text)
{
    if (text && Holds(text)) {
        // Assigning a tail of the buffer's own text: shift it to the front.
        size_t units = static_cast<size_t>(end_ - text);
        std::copy_n(text, units + 1, begin_);
        end_ = begin_ + units;
        return S_OK;
    }
    Clear();
    return Append(text);
}

HRESULT WideBuffer::AppendFormat(const OLECHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    HRESULT hr = AppendFormatV(format, args);
    va_end(args);
    return hr;
}

HRESULT WideBuffer::AppendFormatV(const OLECHAR* format, va_list args)
{
    if (!format) return S_OK;
    size_t length = Length();
    size_t room = capacity_ - length; // units after the text, the terminator's included
    va_list first;
    va_copy(first, args);
    int needed = room > 0 ? vswprintf(end_, room, format, first) : vswprintf(nullptr, 0, format, first);
    va_end(first);
    if (needed < 0) {
        *end_ = u'\0';
        return E_FAIL;
    }
    if (static_cast<size_t>(needed) < room) {
        end_ += needed;
        return S_OK;
    }
    // It did not fit: grow and format again.
    *end_ = u'\0';
    HRESULT hr = Reserve(length + static_cast<size_t>(needed) + 1);
    if (FAILED(hr)) return hr;
    va_list second;
    va_copy(second, args);
    int written = vswprintf(end_, capacity_ - length, format, second);
    va_end(second);
    if (written < 0) {
        *end_ = u'\0';
        return E_FAIL;
    }
    end_ += std::min(static_cast<size_t>(written), capacity_ - length - 1);
    return S_OK;
}

void WideBuffer::Clear() noexcept
{
    end_ = begin_;
    *end_ = u'\0';
}
