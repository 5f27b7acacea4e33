#pragma once

// A deliberately naive model of how a text file splits into lines, kept
// apart from the real reader: a line ends at CR LF, CR or LF, byte 26 ends
// the text, and what follows the last line end is a line only when it holds
// something. Tests and fuzzers compare the reader against it.

#include <string>
#include <vector>

namespace reference {

inline std::vector<std::string> linesOf(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != 26; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

} // namespace reference
