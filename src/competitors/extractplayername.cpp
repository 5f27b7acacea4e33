#include "competitors/extractplayername.h"

namespace tombolix {

std::optional<std::string_view> ExtractPlayerName(
    std::string_view line, std::string_view startMarker, std::string_view endMarker)
{
    std::string_view rest = line;
    if (!startMarker.empty()) {
        const auto at = rest.find(startMarker);
        if (at == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(at + startMarker.size());
    }
    if (endMarker.empty())
        return rest;
    // Only after the start marker: a line like "ab" with markers "ab", "b"
    // holds no name.
    const auto at = rest.find(endMarker);
    if (at == std::string_view::npos)
        return std::nullopt;
    return rest.substr(0, at);
}

} // namespace tombolix
