#pragma once
/// WideBuffer: a growable, always zero-terminated wide text buffer that starts in a fixed area
/// given by its owner and moves to the heap only when it outgrows it. The error descriptions
/// and XML texts are built in it.

#include <cstdarg>
#include <memory>
#include "com/hresult.h"

class WideBuffer {
public:
    /// Starts empty in the caller's area of capacity units (which must outlive the buffer).
    /// A null area or a capacity of 0 starts on the heap at the first append.
    WideBuffer(OLECHAR* fixedArea, size_t capacity) noexcept;
    WideBuffer(const WideBuffer&) = delete;
    WideBuffer& operator=(const WideBuffer&) = delete;

    /// The text (never null, always zero-terminated).
    const OLECHAR* Text() const noexcept { return begin_; }
    /// Units before the terminator.
    size_t Length() const noexcept { return static_cast<size_t>(end_ - begin_); }
    size_t Capacity() const noexcept { return capacity_; }
    bool IsEmpty() const noexcept { return end_ == begin_; }
    /// Whether the text has left the fixed area for the heap.
    bool IsOnHeap() const noexcept { return heap_ != nullptr; }

    /// Makes room for needed units (text and terminator): when needed reaches the capacity, it
    /// becomes the smallest multiple of 512 greater than needed + 1 or twice the old (rounded
    /// up to 512), whichever is larger: O(n) copying for n units. E_OUTOFMEMORY, text unchanged.
    HRESULT Reserve(size_t needed);
    /// Appends text, or at most count units of it (stopping at its terminator); nothing for
    /// null or empty text.
    HRESULT Append(const OLECHAR* text);
    HRESULT Append(const OLECHAR* text, size_t count);
    HRESULT Append(OLECHAR c) { return Append(&c, 1); }
    /// Replaces the content.
    HRESULT Assign(const OLECHAR* text);
    /// Appends printf-style text (the platform's wide format rules).
    HRESULT AppendFormat(const OLECHAR* format, ...);
    HRESULT AppendFormatV(const OLECHAR* format, va_list args);
    /// Empties the text; the storage is kept.
    void Clear() noexcept;

private:
    /// Whether p points into the text (its terminator included).
    bool Holds(const OLECHAR* p) const noexcept;

    OLECHAR* begin_;
    OLECHAR* end_;
    size_t capacity_;
    std::unique_ptr<OLECHAR[]> heap_; ///< owns begin_ once the text has moved to the heap
    OLECHAR empty_ = u'\0';           ///< the text of a buffer that has no storage yet
};

namespace widebuffer_detail {
template <size_t N>
struct FixedArea {
    OLECHAR area[N];
};
} // namespace widebuffer_detail

/// A WideBuffer with its fixed area of N units inside.
template <size_t N>
class FixedWideBuffer : private widebuffer_detail::FixedArea<N>, public WideBuffer {
public:
    FixedWideBuffer() noexcept : WideBuffer(this->area, N) {}
};
