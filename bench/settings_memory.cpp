// Loads a settings file as a start does and saves the settings back as a
// close does; run-bench reads the process's peak memory.
#include "settings/settingsfile.h"

#include <cstdio>
#include <exception>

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
    return 0;
}
