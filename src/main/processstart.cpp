#include "main/processstart.h"

#include "runtime/platform.h"
#include "settings/settingsfile.h"
#include "settings/settingspath.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif
#ifdef TOMBOLIX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace tombolix {

namespace {

// About what the window's thread allocates up to the window's first paint.
constexpr std::size_t startupHeap = std::size_t{2} << 20;

void tuneAllocator()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// Maps the heap's next pages in one request. The block goes back to the
// heap's top at once and stays there, as it is under the trim threshold;
// the next allocations are carved from it.
void mapStartupHeap()
{
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    void* block = std::malloc(startupHeap);
    if (block == nullptr)
        return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + startupHeap) & ~(page - 1);
    // Older kernels refuse the advice; the pages are then mapped on touch.
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    std::free(block);
#endif
}

} // namespace

ProcessStart::ProcessStart()
{
    tuneAllocator();
#ifdef TOMBOLIX_HAVE_FONTCONFIG
    // Without a second thread, Qt reads the configuration when it first
    // needs a font, as it always would.
    try {
        fonts_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
#endif
    mapStartupHeap();
}

void ProcessStart::readSettingsAhead(Platform& platform)
{
    const std::string programFolder = programFolderOf(platform.programFile());
    std::vector<std::string> paths{"Settings.ini"};
    const std::string perUser = perUserSettingsFolder(platform.userConfigFolder(), programFolder) + "Settings.ini";
    if (perUser != paths.front())
        paths.push_back(perUser);
    tombolix::readSettingsAhead(std::move(paths));
}

ProcessStart::~ProcessStart()
{
    fontsReady();
}

void ProcessStart::fontsReady()
{
    if (fonts_.joinable())
        fonts_.join();
}

} // namespace tombolix
