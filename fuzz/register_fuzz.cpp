// Markers, exclusions and file bytes through the competitor register, a
// save and a reload, against a naive model of the rules: lines end at CR LF,
// LF or CR and the file at byte 26; a name is what stands between the first
// start marker and the first end marker after it; a name is taken once, and
// never when it equals an exclusion.
#include "competitors/competitorfile.h"
#include "core/linereference.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void putFile(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    check(std::fclose(f) == 0);
}

std::string fileBytes(const std::string& path)
{
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    check(f != nullptr);
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;)
        bytes.append(block, got);
    std::fclose(f);
    return bytes;
}

std::optional<std::string> modelName(const std::string& line, const std::string& start, const std::string& end)
{
    const std::size_t from = line.find(start);
    if (from == std::string::npos)
        return std::nullopt;
    const std::string rest = line.substr(from + start.size());
    if (end.empty())
        return rest;
    const std::size_t to = rest.find(end);
    if (to == std::string::npos)
        return std::nullopt;
    return rest.substr(0, to);
}

std::vector<std::string> modelRegister(const std::string& bytes, const std::string& start, const std::string& end,
    const std::vector<std::string>& excluded)
{
    std::vector<std::string> names;
    for (const std::string& line : reference::linesOf(bytes)) {
        const auto name = modelName(line, start, end);
        if (!name)
            continue;
        bool taken = false;
        for (const std::string& e : excluded)
            taken = taken || e == *name;
        for (const std::string& n : names)
            taken = taken || n == *name;
        if (!taken)
            names.push_back(*name);
    }
    return names;
}

std::vector<std::string> load(const std::string& path, const std::string& start, const std::string& end,
    const std::vector<std::string>& exclusions)
{
    tombolix::TPlayers players;
    tombolix::TPlayers excluded;
    for (const std::string& e : exclusions)
        excluded.append(e);
    tombolix::forEachPlayerNameInFile(
        path, start, end, [&](std::string_view name) { tombolix::acceptPlayer(players, excluded, name); });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < players.size(); ++i)
        names.emplace_back(players[i]);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string start = input.ConsumeRandomLengthString(8);
    const std::string end = input.ConsumeRandomLengthString(8);
    std::vector<std::string> exclusions(input.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (std::string& e : exclusions)
        e = input.ConsumeRandomLengthString(8);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    // Saves sync the file: on tmpfs that costs nothing, so runs stay fast.
    const std::string folder = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")
        + "/tombolix-fuzz-register-" + std::to_string(::getpid());
    static const bool made = std::system(("mkdir -p " + folder).c_str()) == 0;
    check(made);
    const std::string loaded = folder + "/in.txt";
    const std::string saved = folder + "/out.txt";
    putFile(loaded, bytes);

    const std::vector<std::string> names = load(loaded, start, end, exclusions);
    check(names == modelRegister(bytes, start, end, exclusions));

    // Saved: every name between the markers, each line ended by CR LF.
    tombolix::TPlayers players;
    for (const std::string& n : names)
        players.append(n);
    tombolix::writePlayersFile(saved, start, end, players);
    std::string written;
    for (const std::string& n : names)
        written += start + n + end + "\r\n";
    const std::string onDisk = fileBytes(saved);
    check(onDisk == written);

    // Reloaded with the same markers: the model's reading of those lines
    // (a name holding a line break or the end marker comes back cut).
    check(load(saved, start, end, {}) == modelRegister(onDisk, start, end, {}));
    return 0;
}
