#pragma once

#include <cstddef>

namespace tombolix {

// Fresh memory costs a page fault for every 4 KiB page as it is first
// written, which for a block of megabytes costs more than filling it. This
// maps in the pages of [data, data + bytes) with one call, as 2 MiB pages
// where the kernel can. It is only a hint: the contents stay as they are,
// and where the kernel does not know the advice nothing happens. Blocks
// under about a megabyte are left alone.
void prefaultFreshMemory(const void* data, std::size_t bytes) noexcept;

} // namespace tombolix
