// The INI layer against a naive model of its rules: any file bytes, then a
// few writes of any key and value into any section, enough for the lookups
// to move from scans to the index. The one-write save must leave exactly what
// a rewrite after every write would, and the values must read back as that
// rewritten file gives them.
#include "core/inireference.h"
#include "settings/inifile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The file, then after each byte 1 a write: "section\x02key\x02value".
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::size_t cut = all.find('\x01');
    const std::string_view file = all.substr(0, cut);
    tombolix::IniFile ini("unused.ini", file);
    reference::KeyByKeyIni model(file);
    int writes = 0;
    while (cut != std::string_view::npos && writes++ < 24) {
        const std::size_t start = cut + 1;
        cut = all.find('\x01', start);
        const std::string_view write = all.substr(start, cut == std::string_view::npos ? cut : cut - start);
        const std::size_t first = write.find('\x02');
        const std::size_t second = first == std::string_view::npos ? first : write.find('\x02', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view section = write.substr(0, first);
        const std::string_view key = write.substr(first + 1, second - first - 1);
        const std::string_view value = write.substr(second + 1);
        ini.writeString(section, key, value);
        model.write(section, key, value);
        if (ini.text() != model.file())
            std::abort();
        // What is read now is what opening the rewritten file gives.
        const tombolix::IniFile reopened("unused.ini", model.file());
        if (ini.readString(section, key, "\x03") != reopened.readString(section, key, "\x03"))
            std::abort();
    }
    return 0;
}
