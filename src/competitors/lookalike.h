#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

class TPlayers;

// Competitors whose names look alike: one person may hold "Zoé" typed as
// U+00E9, as "e" and a combining accent, with a Cyrillic "о", or with a blank
// after it, and the register, which compares bytes, keeps all four. Two
// names look alike when they are equal once the blanks at their edges
// (White_Space code points) are dropped and both are mapped to their
// confusable skeleton (Unicode Technical Standard #39, through ICU). Names
// that are empty or only blanks all look alike. A name that is not UTF-8
// looks like no other.

// The key two names are compared by: the skeleton of the name without the
// blanks at its edges, as UTF-8; nothing for a name that is not UTF-8, or
// that holds more than 64 combining marks in a row, or characters that ICU
// maps to marks (which ICU orders in a time that grows with the square of
// their number).
std::optional<std::string> lookAlikeSkeleton(std::string_view name);
// The same, with a long name handed to ICU in pieces of about `pieceBytes`
// in place of a mebibyte: for the tests of where a name may be cut.
std::optional<std::string> lookAlikeSkeleton(std::string_view name, std::size_t pieceBytes);

// Competitors whose names look alike: their register indices (from 0),
// ascending; always two or more.
struct LookAlikeGroup {
    std::vector<std::size_t> members;
};

// Every group of the register, in the order of their first members.
std::vector<LookAlikeGroup> lookAlikeGroups(const TPlayers& players);

// How `name` differs from `other`, two names of one group: the characters
// of each between the longest beginning they share and the longest end the
// rest of them share, counted in code points, as "U+0065 U+0301" and
// "U+00E9"; a side with none gives "". A byte that is not part of a UTF-8
// character is written as "0xNN".
struct NameDifference {
    std::string mine;
    std::string theirs;
};
NameDifference nameDifference(std::string_view name, std::string_view other);

} // namespace tombolix
