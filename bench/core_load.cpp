// The load without any window: the exclusions and one competitor file go
// through the same reader, line rule and register as "Add competitors".
//   bench_core_load EXCLUSIONS FILE
// Prints "load_seconds", "competitors" and "peak_memory" lines.
#include "competitors/competitorfile.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    tombolix::TPlayers excluded;
    tombolix::forEachLineOfFile(argv[1], [&](std::string_view line) { excluded.append(line); });
    tombolix::TPlayers players;
    const auto start = std::chrono::steady_clock::now();
    tombolix::forEachPlayerNameInFile(
        argv[2], ">by *", "", [&](std::string_view name) { tombolix::acceptPlayer(players, excluded, name); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "load_seconds %.4f s\ncompetitors %zu count\npeak_memory %ld KiB\n", seconds, players.size(), usage.ru_maxrss);
}
