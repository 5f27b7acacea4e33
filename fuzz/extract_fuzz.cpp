// The marker rule against a plain byte-by-byte reading of it. The input is
// split into start marker, end marker and line by its first two bytes.
#include "competitors/extractplayername.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

// First position at or after `from` where `marker` stands in `text`.
std::optional<std::size_t> firstAt(std::string_view text, std::string_view marker, std::size_t from)
{
    for (std::size_t p = from; p + marker.size() <= text.size(); ++p) {
        bool same = true;
        for (std::size_t k = 0; k < marker.size() && same; ++k)
            same = text[p + k] == marker[k];
        if (same)
            return p;
    }
    return std::nullopt;
}

std::optional<std::string_view> reference(std::string_view line, std::string_view start, std::string_view end)
{
    std::size_t begin = 0;
    if (!start.empty()) {
        const auto p = firstAt(line, start, 0);
        if (!p)
            return std::nullopt;
        begin = *p + start.size();
    }
    if (end.empty())
        return line.substr(begin);
    const auto q = firstAt(line, end, begin);
    if (!q)
        return std::nullopt;
    return line.substr(begin, *q - begin);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view all(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t startLength = std::min<std::size_t>(data[0] % 8, all.size());
    const std::size_t endLength = std::min<std::size_t>(data[1] % 8, all.size() - startLength);
    const std::string_view start = all.substr(0, startLength);
    const std::string_view end = all.substr(startLength, endLength);
    const std::string_view line = all.substr(startLength + endLength);

    const auto name = tombolix::ExtractPlayerName(line, start, end);
    if (name != reference(line, start, end))
        std::abort();
    if (name) {
        // The name is a piece of the line, never holding the end marker.
        if (name->data() < line.data() || name->data() + name->size() > line.data() + line.size())
            std::abort();
        if (!end.empty() && name->find(end) != std::string_view::npos)
            std::abort();
    }
    return 0;
}
