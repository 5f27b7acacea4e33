// Loads a settings file as a start does and saves the settings back as a
// close does, and prints the process's peak memory ("peak_kib N"). The
// figure is its own, read at the end: the peak that the parent sees counts
// the memory of the process it was forked from as well.
#include "settings/settingsfile.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_settings_memory SETTINGS_FILE\n");
        return 2;
    }
    try {
        tombolix::LoadedSettings loaded;
        tombolix::loadSettingsFile(argv[1], loaded);
        tombolix::Settings settings;
        if (loaded.excludedCompetitors)
            settings.excludedCompetitors = std::move(*loaded.excludedCompetitors);
        tombolix::saveSettingsFile(argv[1], settings);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        long kib = 0;
        if (std::sscanf(line.c_str(), "VmHWM: %ld kB", &kib) == 1)
            std::printf("peak_kib %ld kB\n", kib);
    }
    return 0;
}
