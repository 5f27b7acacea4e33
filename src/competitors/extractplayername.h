#pragma once

#include <optional>
#include <string_view>

namespace tombolix {

// Cuts a competitor's name out of one line: the bytes after the first
// occurrence of `startMarker` and before the first occurrence of `endMarker`
// that follows it. An empty marker matches the start or the end of the line.
// Markers are plain bytes (no wildcards), matched case-sensitively; nothing
// is trimmed. No name when a set marker is missing. The result views `line`.
std::optional<std::string_view> ExtractPlayerName(
    std::string_view line, std::string_view startMarker, std::string_view endMarker);

} // namespace tombolix
