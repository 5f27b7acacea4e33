// The INI layer: any bytes open without failing; values written come back
// trimmed and unquoted by the rules; what a write leaves on disk opens again
// to the same sections and entries.
#include "settings/inifile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string trimmed(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return std::string(s.substr(b, e - b));
}

std::string unquoted(std::string v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

void writeAll(const std::string& path, std::string_view bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = "/tmp/tombolix-fuzz-ini-" + std::to_string(::getpid());
    const std::string path = folder + "/f.ini";
    const std::string again = folder + "/g.ini";
    static bool made = false;
    if (!made) {
        std::system(("mkdir -p " + folder).c_str());
        made = true;
    }
    // The first half is the file, the rest gives a few writes of
    // "key=value" lines into "Settings".
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = all.find('\x01');
    writeAll(path, all.substr(0, cut));
    tombolix::IniFile ini(path);

    // Opening what a rewrite would write gives the same text again.
    writeAll(again, ini.text());
    if (tombolix::IniFile(again).text() != ini.text())
        std::abort();

    std::string_view writes = cut == std::string_view::npos ? std::string_view {} : all.substr(cut + 1);
    int count = 0;
    while (!writes.empty() && count++ < 4) {
        const std::size_t end = writes.find('\n');
        std::string_view pair = writes.substr(0, end);
        writes = end == std::string_view::npos ? std::string_view {} : writes.substr(end + 1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = pair.substr(0, eq);
        const std::string_view value = pair.substr(eq + 1);
        // Only names the program could use: letters and digits.
        bool plain = !key.empty();
        for (char c : key)
            plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        if (!plain || value.find_first_of("\r\n") != std::string_view::npos)
            continue;
        ini.writeString("Settings", key, value);
        const std::string expected = unquoted(trimmed(value));
        if (ini.readString("Settings", key, "\x02") != expected)
            std::abort();
        // The object holds what opening the file afresh gives.
        const tombolix::IniFile reopened(path);
        if (reopened.text() != ini.text() || reopened.readString("Settings", key, "\x02") != expected)
            std::abort();
    }
    return 0;
}
