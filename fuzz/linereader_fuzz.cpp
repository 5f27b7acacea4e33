// The line reader against a direct reading of the rules: the lines, joined
// with the line ends they had, give back the input up to the first byte 26,
// whatever the block size the reader uses.
#include "runtime/textfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string scratchFile()
{
    return "/tmp/tombolix-fuzz-linereader-" + std::to_string(::getpid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t blockSize = 1 + data[0] % 16;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string path = scratchFile();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    } else {
        std::abort();
    }

    std::vector<std::string> lines;
    tombolix::TextFileReader reader(path, blockSize);
    std::string_view line;
    while (reader.nextLine(line))
        lines.emplace_back(line);
    reader.close();

    // Same lines as the in-memory splitter.
    const auto expected = tombolix::splitLines(input, true);
    if (expected.size() != lines.size())
        std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (expected[i] != lines[i])
            std::abort();

    // The lines and their ends make up the text before byte 26.
    const std::string text = input.substr(0, input.find('\x1a'));
    std::size_t pos = 0;
    for (const auto& l : lines) {
        if (text.compare(pos, l.size(), l) != 0)
            std::abort();
        pos += l.size();
        if (pos < text.size()) {
            if (l.find_first_of("\r\n") != std::string::npos)
                std::abort();
            if (text.compare(pos, 2, "\r\n") == 0)
                pos += 2;
            else if (text[pos] == '\r' || text[pos] == '\n')
                pos += 1;
            else
                std::abort();
        }
    }
    if (pos != text.size())
        std::abort();
    return 0;
}
