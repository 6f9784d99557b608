#pragma once
// Small heap blocks kept per thread for reuse (objectbase.cpp): the memory of CComObjects and
// of BSTRs, which the diagram readers make and drop by the dozen per drawn item.
#include <cstddef>

namespace com_detail {
/// A block of `size` bytes (one kept before, or a new one); null when out of memory.
void* AllocateBlock(std::size_t size) noexcept;
/// Gives back a block from AllocateBlock with the same `size`.
void FreeBlock(void* block, std::size_t size) noexcept;
} // namespace com_detail
