#include "runtime/freshmemory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace tombolix {

void prefaultFreshMemory(const void* data, std::size_t bytes) noexcept
{
    constexpr std::size_t kWorthIt = std::size_t{1} << 20;
    if (data == nullptr || bytes < kWorthIt)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Advice for the page that holds the block's start changes nothing for
    // anything else that page may hold.
    const std::uintptr_t begin = start & ~(page - 1);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    if (end <= begin)
        return;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

} // namespace tombolix
