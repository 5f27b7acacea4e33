#include "competitors/extractplayername.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tombolix;
using namespace std::string_literals;

namespace {

constexpr std::nullopt_t kNoName = std::nullopt;

struct Case {
    std::string start;
    std::string end;
    std::string line;
    std::optional<std::string> name;
};

} // namespace

TEST(ExtractPlayerName, CutsTheNameBetweenTheMarkers)
{
    const Case cases[] = {
        {">by *", "", "Posted >by *player1", "player1"},
        {">by *", "", "Posted >by player1", kNoName}, // the asterisk is an ordinary byte
        {">by *", "", "Posted >BY *player1", kNoName},
        {">by *", "", "a >by *player1 >by *player2", "player1 >by *player2"},
        {">by *", "", "Posted >by *", ""},
        {">by *", "", ">by * player1 ", " player1 "},
        {"", "", "  player1", "  player1"},
        {"", "", "", ""},
        {"[", "]", "12 [player1] 34", "player1"},
        {"[", "]", "[player1] [player2]", "player1"},
        {"[", "]", "player1] [player2", kNoName},
        {"[", "]", "[player1", kNoName},
        {"[", "]", "[]", ""},
        {"", " -", "player1 - 12 - x", "player1"},
        {"", " -", " - player1", ""},
        {"", " -", "player1", kNoName},
        {";", ";", "a;b;c", "b"},
        {"ab", "b", "ab", kNoName}, // the end marker is looked for after the start marker only
        // Beyond the worked examples.
        {"player1 and more", "", "player1", kNoName}, // marker longer than the line
        {"", "", "a\0b\xff"s, "a\0b\xff"s}, // any byte is part of a name
        {"\0"s, "\0"s, "x\0y\0z"s, "y"},
        {"é ", "", "by é Zoë", "Zoë"}, // UTF-8 markers match their bytes
        {"é ", "", "by e\xcc\x81 Zo\xc3\xab", kNoName},
        {"*", "?", "a*b?c", "b"}, // no wildcards
        {"<", ">", "<<a>>", "<a"},
        {"ab", "ab", "xabab", ""},
    };
    for (const Case& c : cases) {
        const auto got = ExtractPlayerName(c.line, c.start, c.end);
        EXPECT_EQ(got ? std::optional<std::string>(*got) : kNoName, c.name)
            << "start '" << c.start << "' end '" << c.end << "' line '" << c.line << "'";
    }
}
