// The load without any window: the exclusions and one competitor file go
// through the same reader, line rule and register as "Add competitors".
//   bench_core_load EXCLUSIONS FILE [plain|report]
// "plain" (the default) offers each name to the register and nothing more;
// "report" loads as the program does, noting every line's fate, then makes
// the competitors report (the counts, names that look alike, the dropped
// lines). Prints "load_seconds", "report_seconds" (with "report"),
// "competitors" and "peak_memory" lines.
#include "competitors/competitorfile.h"
#include "competitors/competitorsreport.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

namespace {

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 4)
        return 2;
    const bool report = argc == 4 && std::string(argv[3]) == "report";
    tombolix::TPlayers excluded;
    tombolix::forEachLineOfFile(argv[1], [&](std::string_view line) { excluded.append(line); });
    tombolix::TPlayers players;
    tombolix::LoadReport loaded;
    auto start = std::chrono::steady_clock::now();
    if (report)
        tombolix::loadCompetitorFile(argv[2], ">by *", "", players, nullptr, excluded, loaded);
    else
        tombolix::forEachPlayerNameInFile(
            argv[2], ">by *", "", [&](std::string_view name) { tombolix::acceptPlayer(players, excluded, name); });
    std::printf("load_seconds %.4f s\n", since(start));
    if (report) {
        start = std::chrono::steady_clock::now();
        const auto lines = tombolix::competitorsReport(loaded, players);
        std::printf("report_seconds %.4f s\nreport_lines %zu count\n", since(start), lines.size());
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("competitors %zu count\npeak_memory %ld KiB\n", players.size(), usage.ru_maxrss);
}
