// Checkable draws: the seeding rules and the draw from files against a model
// written here, and the record's round trip and tamper checks.
#include "competitors/players.h"
#include "core/linereference.h"
#include "core/testfiles.h"
#include "record/commitment.h"
#include "record/drawjob.h"
#include "record/drawrecord.h"
#include "record/drawsession.h"
#include "record/recordcheck.h"
#include "record/sha256.h"
#include "runtime/showntext.h"
#include "runtime/textfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tombolix;
using testing_support::messageOf;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

// MT19937 as published in mt19937ar.c: init_genrand, init_by_array and
// genrand_int32, written out again for the tests.
class ReferenceMt {
public:
    // A single word goes through initGenrand alone. That gives another state than the one-word key
    // {0}, which the other constructor mixes twice more.
    explicit ReferenceMt(std::uint32_t seed) { initGenrand(seed); }
    // The key must hold at least one word, because key[0] is read before j is first compared with
    // the key's size.
    explicit ReferenceMt(const std::vector<std::uint32_t>& key)
    {
        // The key is mixed into this fixed start state, so two keys differ only through the two
        // passes below.
        initGenrand(19650218u);
        // i walks the state and j the key, each wrapping on its own. i starts at 1 because a step
        // reads the word before it, mt[i - 1].
        std::size_t i = 1, j = 0;
        // The longer of state and key sets the number of rounds, so that no state word is left
        // unmixed and no key word unused. Four words are gone through 156 times in 624 rounds; a
        // key of 700 words takes 700 rounds.
        for (std::size_t k = std::max<std::size_t>(N, key.size()); k; --k) {
            // Adding j makes a key word's place count as well as its value. The arithmetic relies
            // on unsigned 32-bit wrap-around.
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key[j] + std::uint32_t(j);
            ++i;
            ++j;
            // Past the end, the last word is copied to mt[0], so that the next step at i = 1 still
            // has its true predecessor to read.
            if (i >= N) {
                mt[0] = mt[N - 1];
                i = 1;
            }
            if (j >= key.size())
                j = 0;
        }
        // The second pass takes i where the first left it and does not start over: after 624
        // rounds that is 2. Resetting i here would give other outputs.
        for (std::size_t k = N - 1; k; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - std::uint32_t(i);
            ++i;
            if (i >= N) {
                mt[0] = mt[N - 1];
                i = 1;
            }
        }
        // Only the top bit of this word enters the recurrence, since the first step of next()
        // overwrites the rest before anything reads it. Setting that bit also rules out a state of
        // all zeros, which would yield zeros for ever.
        mt[0] = 0x80000000u;
    }

    // Makes 624 words at a time, when the last block is used up, and hands them out one by one
    // through the tempering steps.
    std::uint32_t next()
    {
        if (mti >= N) {
            // The block is renewed in place and in rising order, so later steps read words already
            // renewed: k = 227 reads mt[0] of the new block. Working from a copy of the old block
            // would change the sequence.
            for (std::size_t k = 0; k < N; ++k) {
                // Joins the top bit of word k to the low 31 bits of its successor; for k = 623 the
                // successor is mt[0], already renewed.
                const std::uint32_t y = (mt[k] & 0x80000000u) | (mt[(k + 1) % N] & 0x7fffffffu);
                // The low bit is tested on y before the shift, which drops it.
                mt[k] = mt[(k + 397) % N] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
            }
            mti = 0;
        }
        // Tempering works on a copy. The state keeps the raw word, which the next block is made
        // from.
        std::uint32_t y = mt[mti++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

private:
    static constexpr std::size_t N = 624;
    // Fills the state from one word, each entry from the one before it plus its index, so that
    // even a seed of 0 gives a state that is not all zeros.
    void initGenrand(std::uint32_t s)
    {
        mt[0] = s;
        for (std::size_t i = 1; i < N; ++i)
            mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + std::uint32_t(i);
        // Marks the block as used up, so the first next() renews the state before it gives a word
        // out.
        mti = N;
    }
    std::array<std::uint32_t, N> mt{};
    std::size_t mti = N;
};

// Python's own outputs: random.seed(int.from_bytes(sha256(seed).digest(),
// "little")), then getrandbits(32) `count` times. The seed goes in as hex
// so that any bytes pass.
std::vector<std::uint32_t> pythonOutputs(const std::string& seed, int count)
{
    std::string hex;
    // The bytes are taken as unsigned: where char is signed, a byte such as 0xc3 would be negative
    // and its shift would index before the digits. As it is, 0xc3 becomes "c3".
    for (const unsigned char c : seed) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // The hex text holds only 0-9 and a-f, so the single quotes around it cannot be broken. They
    // also keep an empty seed as an argument of its own, without which the count would move into
    // its place.
    const std::string command = "python3 -c 'import random, hashlib, sys; "
                                "random.seed(int.from_bytes(hashlib.sha256(bytes.fromhex(sys.argv[1])).digest(), "
                                "\"little\")); print(*[random.getrandbits(32) for _ in range(int(sys.argv[2]))])' '"
        + hex + "' " + std::to_string(count);
    // popen starts a shell, so it can succeed where python3 does not run. The result is then
    // empty, and callers have to check its size.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<std::uint32_t> outputs;
    if (!pipe)
        return outputs;
    // fscanf's %lu needs an unsigned long; the values have 32 bits, so the cast below loses
    // nothing. Reading stops at the end of the output or at the first thing that is no number.
    unsigned long value = 0;
    while (std::fscanf(pipe, "%lu", &value) == 1)
        outputs.push_back(static_cast<std::uint32_t>(value));
    ::pclose(pipe);
    return outputs;
}

// The whole draw worked out independently: lines split by the naive model,
// names cut with find, a std::set for the register, and the drawing
// scanning the names already drawn.
std::vector<std::string> modelDraw(const std::vector<std::string>& fileBytes, const std::string& from,
    const std::string& to, const std::vector<std::string>& excluded, long long size, bool duplicates,
    const std::function<std::uint32_t()>& next)
{
    // Names stand in order of first appearance, and that order matters because the draw picks by
    // index.
    std::vector<std::string> players;
    // Starting the register with the excluded names makes them look already taken, so they are
    // left out by the same test as repeats.
    std::set<std::string> seen(excluded.begin(), excluded.end());
    // The register spans the files: a name found in two of them is one competitor, at its first
    // place.
    for (const std::string& bytes : fileBytes) {
        for (const std::string& line : reference::linesOf(bytes)) {
            std::string name = line;
            // An empty marker cuts nothing. With a start marker, a line that lacks it gives no
            // competitor.
            if (!from.empty()) {
                const auto p = name.find(from);
                if (p == std::string::npos)
                    continue;
                name = name.substr(p + from.size());
            }
            // The end marker is looked for only in what follows the start marker. With ">by *" and
            // "]", the line ">by *carl] x" gives "carl", and a line without "]" is dropped.
            if (!to.empty()) {
                const auto q = name.find(to);
                if (q == std::string::npos)
                    continue;
                name = name.substr(0, q);
            }
            // An empty name is a competitor like another: ">by *" with nothing after it enters ""
            // unless that is excluded.
            if (seen.insert(name).second)
                players.push_back(name);
        }
    }
    std::vector<std::string> lines;
    std::vector<std::string> drawn;
    // The caller must ask for no more names than there are when duplicates are off, and must
    // supply at least one competitor; otherwise the loop could not come to its end.
    while (static_cast<long long>(drawn.size()) < size) {
        // Scales a 32-bit output to an index below the number of players, in 64 bits so that the
        // product keeps its high part. With 2 players, outputs below 0x80000000 give index 0 and
        // the others index 1.
        const std::string& name = players[(std::uint64_t{next()} * players.size()) >> 32];
        // A name already drawn is passed over, yet its output is spent. The real draw has to spend
        // outputs the same way for the two to stay in step.
        if (!duplicates && std::find(drawn.begin(), drawn.end(), name) != drawn.end())
            continue;
        // The name goes in before the line is numbered, so the numbers start at 1.
        drawn.push_back(name);
        lines.push_back(std::to_string(drawn.size()) + " " + name);
    }
    return lines;
}

// A fixed heading and tick count in place of the clock, so that the first line of an outcome and a
// draw without a seed can be foretold.
const DrawMoment kMoment{
    [] { return std::string("Extraction : 2026-12-18 20:00:00.000"); }, [] { return std::uint32_t{777}; }};

} // namespace

TEST(DrawSeed, NumbersAndText)
{
    struct Case {
        std::string seed;
        SeedRule rule;
    };
    // 4294967295 is the largest value 32 bits hold, so one more turns the seed into text. Leading
    // zeros do not stop a number, whereas a sign, a blank or an empty seed does.
    const Case cases[] = {{"0", SeedRule::Number}, {"4294967295", SeedRule::Number}, {"007", SeedRule::Number},
        {"4294967296", SeedRule::Text}, {"-1", SeedRule::Text}, {"12 34", SeedRule::Text}, {"", SeedRule::Text},
        {"+5", SeedRule::Text}, {"Friday 3 17 22 35 41 44", SeedRule::Text}};
    for (const Case& c : cases)
        EXPECT_EQ(givenSeed(c.seed).rule, c.rule) << c.seed;
}

TEST(DrawSeed, OneSpellingPerSeed)
{
    // One lottery result, as hosts write it: one hashed text.
    for (const char* seed : {"Friday 3 17 22 35 41 44", "3 17 22 35 41 44", "3,17,22,35,41,44", "03 17 22 35 41 44",
             "Friday: 3 17 22 35 41 44", "44 41 35 22 17 3", "Friday 003 17 22 35 41 44"}) {
        // Both are asked of each spelling: that it is accepted as it stands, and that it comes
        // down to the same hashed text. That text has the numbers rising, without leading zeros, a
        // point after each and a slash at the end.
        EXPECT_EQ(seedProblem(seed), "") << seed;
        EXPECT_EQ(committedSeed(seed, SeedForm::Numbers).hashed(), "3.17.22.35.41.44./") << seed;
    }
    // The order is by value and not by text, since 9 comes before 10. The 30-digit number comes
    // through whole, which no 64-bit integer would allow, and a repeated zero is kept twice.
    EXPECT_EQ(
        canonicalNumbers("0 00 10 9 123456789012345678901234567890 2"), "0.0.2.9.10.123456789012345678901234567890./");
    // Without digits the result is empty and not a lone "/", so it cannot be taken for a list of
    // numbers.
    EXPECT_EQ(canonicalNumbers("no digits"), "");
    // Only the Numbers form rewrites the list of numbers. Text and a seed given without a
    // commitment are hashed as typed, and Hex is brought to lower case.
    EXPECT_EQ(committedSeed("Friday 3", SeedForm::Text).hashed(), "Friday 3");
    EXPECT_EQ(givenSeed("Friday 3").hashed(), "Friday 3");
    EXPECT_EQ(committedSeed("5F3A9e21", SeedForm::Hex).hashed(), "5f3a9e21");
}

TEST(DrawSeed, DecimalValuesAsRfc3797WritesThem)
{
    // Zeros that do not change the value go from both ends, so 5.000, 0.50 and 00.0 become 5, 0.5
    // and 0, written in rising order as "0.0.5.5./". A point counts as decimal only between
    // digits: "4. .5" is 4 and 5. A comma always parts numbers, so "7,654.32" is 7 and 654.32.
    const std::pair<const char*, const char*> cases[] = {
        {"7654.32", "7654.32./"},
        {"7654.320", "7654.32./"},
        {"07654.32", "7654.32./"},
        {"7654.3", "7654.3./"},
        {"7,654.32", "7.654.32./"},
        {"5.000 and 0.50 and 00.0", "0.0.5.5./"},
        {"10 9.5 9.25 9", "9.9.25.9.5.10./"},
        {"3.17.22", "3.17.22./"},
        {"end. 4. .5", "4.5./"},
    };
    for (const auto& [seed, hashed] : cases)
        EXPECT_EQ(canonicalNumbers(seed), hashed) << seed;
    // The hashed text cannot show where numbers part, as "3.17.22./" would also come from 3, 17
    // and 22. The split is therefore checked on the list itself: the first point is decimal, the
    // second a separator.
    EXPECT_EQ(seedNumbers("3.17.22"), (std::vector<std::string>{"3.17", "22"}));
}

TEST(DrawSeed, TheCommitmentPinsTheSpelling)
{
    // One pin counts numbers, the other hexadecimal digits; the same field serves both, read by
    // the form.
    const SeedPin six{SeedForm::Numbers, 6};
    const SeedPin sixteen{SeedForm::Hex, 16};
    // Extra numbers such as a draw number, a date or a bonus ball would alter the hashed text, so
    // the count catches them. For hex, the count comes after the characters: "0x" is refused for
    // its x at position 2, not for its length.
    const std::pair<std::pair<const char*, SeedPin>, const char*> cases[] = {
        {{"Friday 3 17 22 35 41 44", six}, ""},
        {{"Draw 2417: 3 17 22 35 41 44", six}, "the seed gives 7 numbers, and the commitment fixes 6"},
        {{"18 12 2026 3 17 22 35 41 44", six}, "gives 9 numbers"},
        {{"3 17 22 35 41 44 bonus 9", six}, "gives 7 numbers"},
        {{"7,654.32", {SeedForm::Numbers, 1}}, "gives 2 numbers, and the commitment fixes 1"},
        {{"5f3a9e21C0FFEE00", sixteen}, ""},
        {{"0x5f3a9e21c0ffee00", sixteen}, "holds U+0078 at position 2"},
        {{"5f3a9e21 c0ffee00", sixteen}, "holds U+0020 at position 9"},
        {{"5f3a9e21c0ffee0", sixteen}, "the seed is 15 hexadecimal digits, and the commitment fixes 16"},
    };
    for (const auto& [given, expected] : cases) {
        const std::string problem = seedPinProblem(given.first, given.second);
        // An empty expectation needs its own comparison. Searching for an empty string succeeds in
        // any text, so the other branch would pass whatever the problem said.
        if (*expected == '\0')
            EXPECT_EQ(problem, "") << given.first;
        else
            EXPECT_NE(problem.find(expected), std::string::npos) << given.first << ": " << problem;
    }
}

TEST(DrawSeed, InvisibleAndOtherCharactersAreRefused)
{
    // The backslashes are doubled, so the table holds escapes as text, which unescapeText turns
    // into bytes. Positions count characters from 1, not bytes: the first seed has 23 visible
    // characters, so the hidden one is at 24. Of two blanks in a row the first is named.
    const std::pair<std::string, std::string> cases[] = {
        {"Friday 3 17 22 35 41 44\\xf3\\xa0\\x80\\xa0\\xef\\xb8\\x8c", "U+E0020 at position 24"},
        {"Friday\\xef\\xb8\\x8c 3", "U+FE0C at position 7"},
        {"Friday\\xc2\\xa03", "U+00A0 at position 7"},
        {"Friday\\x093", "U+0009 at position 7"},
        {"Friday  3", "U+0020 at position 7"},
        {"Friday 3 ", "U+0020 at position 9"},
        {" Friday", "U+0020 at position 1"},
        {"caf\\xc3\\xa9", "U+00E9 at position 4"},
        {"a\\xffb", "the byte \\xff, which is not UTF-8, at position 2"},
        {"", "the seed is empty"},
    };
    for (const auto& [escaped, expected] : cases) {
        std::string seed;
        // A failed unescape ends the test here, since seedProblem would otherwise be asked about
        // some other seed.
        ASSERT_TRUE(unescapeText(escaped, seed));
        const std::string problem = seedProblem(seed);
        EXPECT_NE(problem.find(expected), std::string::npos) << escaped << ": " << problem;
    }
}

TEST(DrawSeed, NumberSeedsAsTheWindowsTickCount)
{
    // Takes in both ends of the 32-bit range. Each seed is tried by two ways in, as seed text
    // through givenSeed and as a number given straight to the source.
    for (const std::uint32_t seed : {0u, 1u, 5489u, 123456789u, 4294967295u}) {
        TRandomSource source = randomSourceFor(givenSeed(std::to_string(seed)));
        ReferenceMt model(seed);
        TRandomSource window(seed);
        // 1500 outputs use up two blocks of 624 words and enter a third, so the renewal of the
        // state is compared as well as the first filling.
        for (int i = 0; i < 1500; ++i) {
            const std::uint32_t expected = model.next();
            ASSERT_EQ(source.next(), expected) << seed << " output " << i;
            ASSERT_EQ(window.next(), expected) << seed << " output " << i;
        }
    }
}

TEST(DrawSeed, InitByArrayMatchesThePublishedRoutine)
{
    // Keys shorter and longer than the state, and the one-word key of zero.
    std::vector<std::vector<std::uint32_t>> keys = {{0}, {0x123, 0x234, 0x345, 0x456}, {0xFFFFFFFFu}};
    // 700 words are more than the 624 of the state, so here the key's length sets the number of
    // rounds in the first pass.
    keys.emplace_back(700);
    // The product is cut to its low 32 bits, which spreads the words over the whole range; word 0
    // stays zero.
    for (std::size_t i = 0; i < keys.back().size(); ++i)
        keys.back()[i] = static_cast<std::uint32_t>(i * 2654435761u);
    for (const auto& key : keys) {
        TRandomSource source = TRandomSource::fromKey(key);
        ReferenceMt model(key);
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ(source.next(), model.next()) << "key of " << key.size() << " words, output " << i;
    }
    // mt19937ar.c's own check: init_by_array({0x123, 0x234, 0x345, 0x456})
    // gives 1067595299 first.
    EXPECT_EQ(TRandomSource::fromKey(keys[1]).next(), 1067595299u);
}

TEST(DrawSeed, TextSeedsAsPython)
{
    // Holds the empty seed, bytes that are not UTF-8, and the first number too large to be a
    // number seed, which has to be hashed as text.
    for (const std::string seed : {"", "a", "Friday lottery: 3 17 22 35 41 44", "caf\xc3\xa9 \xff\xfe", "4294967296"}) {
        // 700 outputs go past the first block of 624, so one renewal with a hashed key is compared
        // too.
        const std::vector<std::uint32_t> expected = pythonOutputs(seed, 700);
        ASSERT_EQ(expected.size(), 700u) << "python3 did not answer";
        TRandomSource source = randomSourceFor(givenSeed(seed));
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(source.next(), expected[i]) << seed << " output " << i;
    }
}

TEST(DrawFromFiles, AsTheModel)
{
    TempDir dir;
    // The three files mix CR LF, CR and LF, repeat ann and bob, and hold an empty name and one
    // with blanks at both ends. Byte 26 ends the second file's text, so "gina" is its last name
    // and "hidden" must not be drawn.
    const std::vector<std::string> bytes = {
        "Post 1 >by *ann\r\nPost 2 >by *bob\r\nno name here\r\nPost 3 >by *ann\r\n>by *carl] x\n>by *dora]\r>by *\r\n",
        ">by *eve]\n>by *bob\n>by * frank \r\n>by *gina\x1a>by *hidden\n",
        ">by *hal\n>by *ivy\n>by *joe\n>by *kim\n>by *lou\n>by *max\n",
    };
    std::vector<std::string> files;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        files.push_back(dir.file("part" + std::to_string(i) + ".txt"));
        writeBytes(files.back(), bytes[i]);
    }
    struct Case {
        std::string seed;
        std::string from;
        std::string to;
        std::vector<std::string> excluded;
        long long size;
        bool duplicates;
    };
    // Some rows sit on a limit. From the 14 names after ">by *", leaving out ann and "eve]" gives
    // 12, and all 12 are drawn, so many outputs fall on names already taken. With "]" only dora
    // and eve remain for 2 places. Between ">by" and "*" each marked line gives the same single
    // blank, hence one competitor.
    const Case cases[] = {
        {"12345", ">by *", "", {}, 5, false},
        {"12345", ">by *", "", {"bob", ""}, 40, true},
        {"Friday 3 17 22", ">by *", "]", {"carl"}, 2, false},
        {"Friday 3 17 22", "", "", {"no name here"}, 30, true},
        {"4294967295", ">by", "*", {}, 1, false},
        {"text seed", ">by *", "", {"ann", "eve]"}, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed + " from '" + c.from + "' to '" + c.to + "'");
        DrawRequest request;
        request.files = files;
        request.startMarker = c.from;
        request.endMarker = c.to;
        request.excluded = c.excluded;
        request.winners = c.size;
        request.allowDuplicates = c.duplicates;
        request.seed = givenSeed(c.seed);
        const DrawOutcome outcome = runDraw(request, kMoment, false);

        std::function<std::uint32_t()> next;
        std::uint32_t number = 0;
        std::vector<std::uint32_t> python;
        std::size_t used = 0;
        // Only a placeholder until the seed turns out to be a number. The lambda holds a shared
        // pointer because a std::function may be copied, and copies must go on from one state.
        auto mt = std::make_shared<ReferenceMt>(0u);
        if (seedNumber(c.seed, number)) {
            mt = std::make_shared<ReferenceMt>(number);
            next = [mt] { return mt->next(); };
        } else {
            // 2000 outputs leave ample room for those spent on repeats. If they ran out, at()
            // would throw instead of reading past the end.
            python = pythonOutputs(c.seed, 2000);
            ASSERT_EQ(python.size(), 2000u);
            next = [&] { return python.at(used++); };
        }
        // An outcome begins with the heading, so the model's lines follow it and the two lists can
        // be compared whole.
        std::vector<std::string> expected = {kMoment.heading()};
        for (std::string& line : modelDraw(bytes, c.from, c.to, c.excluded, c.size, c.duplicates, next))
            expected.push_back(std::move(line));
        EXPECT_EQ(outcome.lines, expected);
    }
}

TEST(DrawFromFiles, CountMessagesAndTheTickCount)
{
    TempDir dir;
    // One request is altered from step to step, and what is set stays set. Duplicates, allowed for
    // the empty file, are still allowed at the end, which is what lets 3 winners come from two
    // names.
    writeBytes(dir.file("two.txt"), "a\nb\n");
    DrawRequest request;
    request.files = {dir.file("two.txt")};
    request.winners = 3;
    EXPECT_EQ(
        messageOf([&] { runDraw(request, kMoment, false); }), "The winners are more than the partecipant players");
    writeBytes(dir.file("empty.txt"), "");
    // With duplicates allowed, the number of winners is no longer the obstacle, so the message has
    // to be about the lack of competitors.
    request.files = {dir.file("empty.txt")};
    request.allowDuplicates = true;
    EXPECT_EQ(messageOf([&] { runDraw(request, kMoment, false); }), "Please add some competitors");
    request.files = {dir.file("missing.txt")};
    EXPECT_EQ(messageOf([&] { runDraw(request, kMoment, false); }), "File not found");

    // No seed: the tick count, seeded as a number, and said so.
    request.files = {dir.file("two.txt")};
    const DrawOutcome outcome = runDraw(request, kMoment, false);
    EXPECT_EQ(outcome.seed.rule, SeedRule::TickCount);
    EXPECT_EQ(outcome.seed.text, "777");
    // The same generator seeded directly with 777 says which of the two names comes first. That
    // name is in lines[1], because lines[0] is the heading.
    TRandomSource model(777);
    EXPECT_EQ(outcome.lines[1], std::string("1 ") + (model.drawIndex(2) == 0 ? "a" : "b"));
}

TEST(DrawRecordText, EscapesKeepEveryByteAndStayText)
{
    // Length 8 is given for the value with a nul in it, as the literal alone would end at "nul".
    // The other values cover backslashes that already look like escapes, line ends, broken UTF-8,
    // invisible characters, and blanks at the edges or alone.
    const std::string values[] = {"plain name", " lead and trail ", "back\\slash \\x41", "line\nbreak\rcr",
        std::string("nul\0tab\t", 8), "bad \xff\xfe utf-8 \xc3",
        "\xe2\x80\xae"
        "nimda",
        "zero\xe2\x80\x8bwidth", "caf\xc3\xa9 \xf0\x9f\x8e\x89", "", " "};
    for (const std::string& value : values) {
        const std::string text = escapeRecordValue(value);
        EXPECT_EQ(unescapeRecordValue(text), value) << text;
        // Control bytes and line ends must not be left in the text, since a record holds one value
        // to a line.
        for (const unsigned char c : text)
            EXPECT_TRUE(c >= 0x20 && c != 0x7f) << text;
        // Blanks at the edges have to be escaped, because the reader forgives blanks added at line
        // ends and could not tell them from the name's own.
        EXPECT_TRUE(text.empty() || (text.front() != ' ' && text.back() != ' ')) << text;
        // The two invisible characters in the values, U+202E and U+200B, share the bytes e2 80, so
        // one search covers both.
        EXPECT_EQ(text.find("\xe2\x80"), std::string::npos) << text;
    }
    // Ordinary letters beyond ASCII stay readable; escaping is kept for what would be lost or not
    // seen.
    EXPECT_EQ(escapeRecordValue("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(messageOf([] { unescapeRecordValue("a\\qb"); }), "a backslash that is neither \\\\ nor \\xHH");
}

namespace {

// A draw made from a commitment, both written beside their files.
struct RecordedDraw {
    TempDir dir;
    DrawRecord record;
    std::string text;
    std::string commitText;

    // Follows the order of a real draw: the files, then the commitment, then the seed and the
    // draw, then the record. The commitment is made before the seed and the backups are set, so
    // its text is the same whatever they are.
    explicit RecordedDraw(const std::string& seed = "Friday 3 17 22 35 41 44", long long backups = 0)
    {
        // Seven competitors remain: bob is in both files and counts once, and carl is excluded. "
        // dora " has blanks at its edges, and one name holds a backslash and the byte 0xff, so
        // escaping is tried by the whole record.
        writeBytes(dir.file("a.txt"), ">by *ann\r\n>by *bob\r\n>by *carl\r\n>by * dora \r\n");
        writeBytes(dir.file("b.txt"), ">by *eve\n>by *bob\n>by *f\\x\xff\n>by *gil\n>by *hal\n");
        DrawRequest& request = record.request;
        request.files = {dir.file("a.txt"), dir.file("b.txt")};
        request.startMarker = ">by *";
        // zed is in neither file. An excluded name that matches nobody still has to be carried
        // through commitment and record.
        request.excluded = {"carl", "zed"};
        // 4 of 7 leaves exactly three names for backups, a limit the backup test leans on.
        request.winners = 4;
        std::vector<FileFacts> facts;
        // The same reading yields the names and the facts about the files, so the commitment
        // describes the very bytes the competitors came from.
        const TPlayers players = loadCompetitors(request, &facts);
        commitText = commitmentTextAt(dir.file("commit.txt"),
            commitmentOf("Tombolix 2.0", "2026-12-17T20:00:00Z", "the lottery", SeedPin{SeedForm::Numbers, 6}, request,
                facts, players.size(), competitorsDigest(players)));
        writeBytes(dir.file("commit.txt"), commitText);
        request.seed = committedSeed(seed, SeedForm::Numbers);
        request.backups = backups;
        record.program = "Tombolix 2.0";
        record.time = "2026-12-18T20:15:03Z";
        record.commitment = dir.file("commit.txt");
        // Taken over the text exactly as written to commit.txt; a later change to that file no
        // longer matches it.
        record.commitmentSha256 = hexDigest(Sha256::of(commitText));
        record.outcome = runDraw(request, kMoment, true);
        text = drawRecordTextAt(dir.file("draw.txt"), record);
        writeBytes(dir.file("draw.txt"), text);
    }
};

// Changes the first occurrence only. A text that is not found fails the test, since an edit that
// altered nothing would leave the case checking an untouched record.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(DrawRecordText, RoundTripAndTheForgivenChanges)
{
    RecordedDraw draw;
    const DrawRecord record = parseDrawRecord(draw.text);
    EXPECT_EQ(record.outcome.seed.text, "Friday 3 17 22 35 41 44");
    EXPECT_EQ(record.outcome.seed.hashed(), "3.17.22.35.41.44./");
    EXPECT_EQ(record.request.excluded, draw.record.request.excluded);
    EXPECT_EQ(record.outcome.files[1].size, readBytes(draw.dir.file("b.txt")).size());
    EXPECT_EQ(record.outcome.files[1].sha256, hexDigest(Sha256::of(readBytes(draw.dir.file("b.txt")))));
    // Four names from the first file less carl, and four new ones from the second, where bob is a
    // repeat: 3 + 4 = 7.
    EXPECT_EQ(record.outcome.competitors, 7u);
    // The digest is over the names themselves, unescaped, in order of first appearance, each ended
    // by one LF. The line ends of the files play no part in it.
    EXPECT_EQ(record.outcome.competitorsSha256,
        hexDigest(Sha256::of(std::string("ann\nbob\n dora \neve\nf\\x\xff\ngil\nhal\n"))));
    EXPECT_EQ(writeDrawRecord(record), draw.text);

    // What forums and copies do: other line ends, blanks at line ends, a
    // quote or an indent on every line, empty lines around.
    const auto eachLine = [&](const std::string& before, const std::string& end) {
        std::string out = "\n\r\n";
        for (const std::string_view line : splitLines(draw.text, false))
            out += before + std::string(line) + end;
        return out + "\n \n";
    };
    for (const std::string& text : {eachLine("", " \r\n"), eachLine("", "\r"), eachLine("> ", "\t\n"),
             eachLine("    ", "\n"), eachLine(">> ", "\r\n")}) {
        // Writing the parsed record again must give the first text byte for byte. That shows the
        // additions were dropped and nothing else was changed along with them.
        EXPECT_EQ(writeDrawRecord(parseDrawRecord(text)), draw.text) << text;
    }
    const std::string quotedCommit = [&] {
        std::string out;
        for (const std::string_view line : splitLines(draw.commitText, false))
            out += "> " + std::string(line) + "\r\n";
        return out;
    }();
    // The fingerprint is that of the text without quote marks and CR LF, so a commitment copied
    // from a forum still matches the one in the record.
    EXPECT_EQ(parseCommitment(quotedCommit).fingerprint, draw.record.commitmentSha256);
}

TEST(DrawRecordText, EditedRecordsAreRefusedNamingTheLine)
{
    RecordedDraw draw;
    const std::string& t = draw.text;
    const auto lineOf = [&](const std::string& text, const std::string& start) {
        // Past the header, whose comments name the keys too.
        const std::size_t at = text.find(start, start[0] == '#' ? 0 : text.find("\nprogram:"));
        // Counts the line ends before the text and adds 1, so the expected line number follows the
        // record if its header grows or shrinks.
        return "line " + std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'))
            + " of the draw record is not as Tombolix writes it";
    };
    const std::string heading = "Extraction : 2026-12-18 20:00:00.000";
    // Several edits keep the meaning and are refused all the same: "04" for 4, "\xFF" for "\xff",
    // a second blank after a key. A value has one spelling only. For the added "note" line the
    // expected number is that of allow-duplicates, whose place it takes.
    const std::pair<std::string, std::string> cases[] = {
        {replaced(t, heading, "Extraction : VOID, re-drawn by the organiser, winner: Mallory"), lineOf(t, heading)},
        {replaced(t, heading, heading + " VOID"), lineOf(t, heading)},
        {replaced(t, "parse-from: >by *", "parse-from:  >by *"), lineOf(t, "parse-from")},
        {replaced(t, "f\\\\x\\xff", "f\\\\x\xff"), lineOf(t, "f\\\\x\\xff")},
        {replaced(t, "f\\\\x\\xff", "f\\\\x\\xFF"), lineOf(t, "f\\\\x\\xff")},
        {replaced(t, "# again. The", "# again, the"), lineOf(t, "# again. The")},
        {replaced(t, "# byte: a control", "# VOID: a control"), lineOf(t, "# byte: a control")},
        {replaced(t, "winners-wanted: 4", "winners-wanted: 04"), lineOf(t, "winners-wanted")},
        {replaced(t, "seed-hashed: 3.17", "seed-hashed: 4.17"), lineOf(t, "seed-hashed")},
        {replaced(t, "parse-to:\n", "parse-to:\nnote: fine\n"), lineOf(t, "allow-duplicates")},
        {replaced(t, "program: Tombolix 2.0\ntime: 2026-12-18T20:15:03Z",
             "time: 2026-12-18T20:15:03Z\nprogram: Tombolix 2.0"),
            lineOf(t, "program")},
        {replaced(t, "excluded: zed\n", ""), "the draw's excluded names are not the commitment's"},
        {t + "1 mallory\n", "winner line 5 of the record, \"1 mallory\""},
        {"", "this is no draw record: it is empty"},
        {"winners list\n", "this is no draw record: its first line is not \"Tombolix draw record\""},
    };
    for (const auto& [text, expected] : cases) {
        std::string message;
        try {
            // Most cases end here with an exception. Those that are well formed but untrue, such
            // as a winner line too many, get past the parser and are caught by verifyDraw below.
            parseDrawRecord(text);
            // Only a reading of the draw finds it.
            writeBytes(draw.dir.file("edited.txt"), text);
            message = verifyDraw(draw.dir.file("edited.txt")).first;
        } catch (const ERecordError& error) {
            message = error.what();
        }
        EXPECT_NE(message.find(expected), std::string::npos) << message << " / " << expected;
    }
    // A seed with a hidden character, as escapes, is no seed.
    const std::string hidden = replaced(
        t, "seed: Friday 3 17 22 35 41 44", "seed: Friday 3 17 22 35 41 44\\xf3\\xa0\\x80\\xa0");
    // The escapes are well formed, so the refusal comes from the rules for seeds applied to the
    // decoded text, with the position counted there.
    EXPECT_NE(messageOf([&] { parseDrawRecord(hidden); }).find("U+E0020 at position 24"), std::string::npos);
}

TEST(DrawRecordCheck, Verdicts)
{
    // A status of 0 means the record checks out, 1 that it does not, and 3 that the draw can be
    // made again but its commitment was not found.
    struct Case {
        const char* what;
        std::function<void(RecordedDraw&)> change;
        int status;
        std::string first;
    };
    // What counts is the list of names, not the bytes: a CR LF copy gives the same names and
    // passes, while two names swapped fail, because the draw picks by index and the order is part
    // of the list.
    const Case cases[] = {
        {"as written", [](RecordedDraw&) {}, 0, "checks out: the winners follow from the committed competitors"},
        {"the commitment given elsewhere",
            [](RecordedDraw& d) {
                writeBytes(d.dir.file("moved.txt"), d.commitText);
                std::remove(d.dir.file("commit.txt").c_str());
            },
            0, "checks out"},
        {"the commitment not found", [](RecordedDraw& d) { std::remove(d.dir.file("commit.txt").c_str()); }, 3,
            "reproduces, but does not show the draw was made once: the commitment it names, \"commit.txt\", was not "
            "found."},
        {"a CR LF copy of a file",
            [](RecordedDraw& d) {
                writeBytes(d.dir.file("b.txt"), ">by *eve\r\n>by *bob\r\n>by *f\\x\xff\r\n>by *gil\r\n>by *hal\r\n");
            },
            0, "checks out"},
        {"two names swapped in a file",
            [](RecordedDraw& d) {
                writeBytes(d.dir.file("b.txt"), ">by *eve\n>by *bob\n>by *f\\x\xff\n>by *hal\n>by *gil\n");
            },
            1, "does not check out: file 2 \""},
        {"another commitment",
            [](RecordedDraw& d) {
                writeBytes(d.dir.file("commit.txt"), replaced(d.commitText, "the lottery", "the lotto"));
            },
            1, "does not check out: the commitment \""},
        {"a file missing", [](RecordedDraw& d) { std::remove(d.dir.file("a.txt").c_str()); }, 1,
            "does not check out: file 1 \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh draw for each row, so that files removed or rewritten by one do not reach the
        // next.
        RecordedDraw draw;
        c.change(draw);
        // The row is known by its label, so the text here and in the table must stay the same;
        // otherwise the moved commitment is not handed over and the row gets the verdict for one
        // not found.
        const std::string commitment = std::string(c.what) == "the commitment given elsewhere"
            ? draw.dir.file("moved.txt")
            : "";
        const Verdict verdict = verifyDraw(draw.dir.file("draw.txt"), commitment);
        EXPECT_EQ(verdict.status, c.status) << verdict.first;
        // Only the beginning is compared, as long as the expected text, because some verdicts go
        // on with file names or hashes.
        EXPECT_EQ(verdict.first.substr(0, c.first.size()), c.first) << verdict.first;
    }
    RecordedDraw draw;
    writeBytes(draw.dir.file("b.txt"), ">by *eve\r\n>by *bob\r\n>by *f\\x\xff\r\n>by *gil\r\n>by *hal\r\n");
    const Verdict verdict = verifyDraw(draw.dir.file("draw.txt"));
    const DrawRecord written = parseDrawRecord(draw.text);
    // Read after the file was rewritten with CR LF: the details give the size and hash of file 2
    // as it now is, not as recorded. File 1 was not touched, so its recorded facts still hold.
    const std::string b = readBytes(draw.dir.file("b.txt"));
    std::vector<std::string> details = {"see for yourself: that the fingerprint " + draw.record.commitmentSha256
            + " was published, where the host cannot change it, before the seed source could be known",
        "see for yourself: that the seed as hashed, \"3.17.22.35.41.44./\", is what the seed source gave",
        "the commitment's time, 2026-12-17T20:00:00Z, is the host's own word: it proves nothing",
        "seed as given: Friday 3 17 22 35 41 44", "seed as hashed: 3.17.22.35.41.44./", "seed source: the lottery",
        "seed form: numbers", "seed numbers: 6",
        "commitment: " + draw.record.commitmentSha256 + " made 2026-12-17T20:00:00Z", "draw made: 2026-12-18T20:15:03Z",
        "competitors: 7",
        "file 1: \"a.txt\", " + std::to_string(written.outcome.files[0].size) + " bytes, SHA-256 "
            + written.outcome.files[0].sha256,
        "file 2: \"b.txt\", " + std::to_string(b.size()) + " bytes, SHA-256 " + hexDigest(Sha256::of(b))};
    // Starts at 1 to pass over the heading, which is no winner.
    for (std::size_t i = 1; i < written.outcome.lines.size(); ++i)
        details.push_back("winner: " + winnerLineText(written.outcome.lines[i]));
    details.push_back("note: file 2 \"b.txt\" has other bytes than recorded, but gives the same competitors");
    // The whole list is compared, so the order of the details and the absence of further ones are
    // checked too.
    EXPECT_EQ(verdict.details, details);
}

TEST(DrawRecordCheck, TimesThatCannotBothBeTrue)
{
    // 1900 has no 29 February and 2000 has one, by the century rule of the calendar. Hour 24,
    // minute 60 and month 00 are refused, so a time of the right shape is not enough.
    const std::pair<const char*, bool> times[] = {{"2024-02-29T23:59:59Z", true}, {"2023-02-29T00:00:00Z", false},
        {"1900-02-29T00:00:00Z", false}, {"2000-02-29T00:00:00Z", true}, {"2026-12-31T24:00:00Z", false},
        {"2026-04-31T12:00:00Z", false}, {"2026-00-10T12:00:00Z", false}, {"2026-12-18T12:60:00Z", false},
        {"9999-99-99T99:99:99Z", false}, {"2026-12-18T12:00:59Z", true}};
    for (const auto& [time, valid] : times)
        EXPECT_EQ(isValidUtcTime(time), valid) << time;

    // A commitment backdated or postdated is the host's word; one dated
    // after its own draw cannot be true, and says so.
    RecordedDraw draw;
    const std::string later = replaced(draw.commitText, "time: 2026-12-17T20:00:00Z", "time: 2030-01-01T00:00:00Z");
    writeBytes(draw.dir.file("commit.txt"), later);
    // The edited commitment has a new fingerprint, which has to go into the record too. Otherwise
    // the check would stop at a commitment that does not match and not come to the times.
    writeBytes(draw.dir.file("draw.txt"),
        replaced(draw.text, draw.record.commitmentSha256, parseCommitment(later).fingerprint));
    const Verdict verdict = verifyDraw(draw.dir.file("draw.txt"));
    EXPECT_EQ(verdict.status, 1);
    EXPECT_EQ(verdict.first,
        "does not check out: the commitment's time, 2030-01-01T00:00:00Z, is later than the draw's, "
        "2026-12-18T20:15:03Z");
}

TEST(DrawRecordNames, RelativeToTheRecordsFolder)
{
    TempDir dir;
    for (const char* folder : {"/thread", "/other", "/rec"})
        ASSERT_EQ(::mkdir((dir.path() + folder).c_str(), 0700), 0);
    // The link lies in the record's folder but leads out of it, so a path can look as if it were
    // inside when its file is not.
    ASSERT_EQ(::symlink((dir.path() + "/thread").c_str(), (dir.path() + "/rec/linked").c_str()), 0);
    const std::string record = dir.file("rec/draw.txt");
    const std::string beside = dir.file("rec/posts.txt");
    // Paths are resolved before they are named. "rec/./posts.txt" and "other/../rec/posts.txt" are
    // both the file beside the record, while "rec/linked/p1.txt" is really in "thread" and keeps
    // only its last part. Only the folders are created here, not the files.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{beside, dir.file("rec/./posts.txt")}, {"posts.txt", "posts.txt"}},
        {{dir.file("rec/linked/p1.txt"), dir.file("thread/p2.txt")}, {"p1.txt", "p2.txt"}},
        {{dir.file("other/../rec/posts.txt"), dir.file("other/more.txt")}, {"posts.txt", "more.txt"}},
    };
    for (const auto& [paths, names] : cases)
        EXPECT_EQ(recordNamesFor(record, paths), names);
    ASSERT_EQ(::mkdir(dir.file("rec/sub").c_str(), 0700), 0);
    // A file further down in the record's folder keeps its path from there, so it can be found
    // again.
    EXPECT_EQ(recordNamesFor(record, {dir.file("rec/sub/posts.txt")}), std::vector<std::string>{"sub/posts.txt"});
    // Two files that one name would stand for: said, and put right by the
    // host.
    const std::string clash = messageOf([&] {
        // Both files are outside the record's folder and would be cut to their last part, the same
        // for the two, so a reader could not tell which one is meant.
        recordNamesFor(record, {dir.file("thread/a.txt"), dir.file("other/a.txt")});
    });
    EXPECT_NE(clash.find("two files would both be named \"a.txt\""), std::string::npos) << clash;
    EXPECT_NE(clash.find("put them beside the record"), std::string::npos) << clash;
}

TEST(DrawRecordNames, ReadersStayInTheRecordsFolder)
{
    RecordedDraw draw;
    // Covers an absolute path, a step up at the start or after another folder, ".." alone and an
    // empty name. The parser refuses them itself, so a record with such a name does not get as far
    // as opening files.
    const std::pair<const char*, const char*> edits[] = {{"file: a.txt", "file: /etc/passwd"},
        {"file: a.txt", "file: ../a.txt"}, {"file: a.txt", "file: x/../../a.txt"}, {"file: a.txt", "file: .."},
        {"file: a.txt", "file:"}, {"commitment: commit.txt", "commitment: /tmp/commit.txt"},
        {"commitment: commit.txt", "commitment: ../commit.txt"}};
    for (const auto& [from, to] : edits) {
        const std::string message = messageOf([&] { parseDrawRecord(replaced(draw.text, from, to)); });
        EXPECT_NE(message.find("is not as Tombolix writes it"), std::string::npos) << to << ": " << message;
    }
    // A name with dots that are no step is a name.
    EXPECT_TRUE(isRecordName("..a/b..txt"));
    // The check of a record copied elsewhere, run from another folder.
    TempDir elsewhere;
    for (const char* name : {"a.txt", "b.txt", "commit.txt", "draw.txt"})
        writeBytes(elsewhere.file(name), readBytes(draw.dir.file(name)));
    // Works because the names in the record are taken from the folder the record is in, not from
    // the one the check is run in.
    EXPECT_EQ(verifyDraw(elsewhere.file("draw.txt")).status, 0);
}

TEST(DrawRecordText, CopiesThroughWebPagesAreNamed)
{
    RecordedDraw draw;
    const std::string& t = draw.text;
    struct Case {
        std::string text;
        std::string expected;
    };
    // A byte order mark before the first line is accepted. Columns count characters from 1:
    // "allow-duplicates:" has 17, so the wrong blank after it is at 18. The last row has a second
    // error, "04", and so gets the plain message.
    const Case cases[] = {
        {"\xEF\xBB\xBF" + t, ""},
        {replaced(t, "allow-duplicates: no", "allow-duplicates:\xC2\xA0no"),
            "it holds U+00A0 at column 18 where Tombolix writes \" \", as a copy through a web page or an editor does; "
            "take the record file itself"},
        {replaced(t, "allow-duplicates: no", "allow-duplicates:\tno"), "it holds U+0009 at column 18"},
        {replaced(t, "# Each line is \"key: value\"", "# Each line is \xE2\x80\x9Ckey: value\xE2\x80\x9D"),
            "it holds U+201C at column 16 where Tombolix writes '\"'"},
        {replaced(t, "winners-wanted: 4",
             "winners-wanted:\xC2\xA0"
             "04"),
            "not as Tombolix writes it"},
    };
    for (const Case& c : cases) {
        const std::string message = messageOf([&] { parseDrawRecord(c.text); });
        // As an empty text is found in any message, the accepted case has to be compared for
        // equality.
        if (c.expected.empty())
            EXPECT_EQ(message, "") << c.text;
        else
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    // A line that is wrong for another reason as well gets the plain message.
    const std::string other = messageOf([&] {
        // The literal is split because a hex escape takes in the hex digits after it: the zero and
        // four would otherwise become part of the escape.
        parseDrawRecord(replaced(t, "winners-wanted: 4",
            "winners-wanted:\xC2\xA0"
            "04"));
    });
    EXPECT_EQ(other.find("U+00A0"), std::string::npos) << other;
}

TEST(DrawRecordText, WinnerNamesKeepTheirEdges)
{
    // The first blank after the number is the separator. A second one belongs to the name and is
    // written \x20, as is a blank at the end, while blanks inside a name stay as they are.
    EXPECT_EQ(winnerLineText("1  Zo\xC3\xA9"), "1 \\x20Zo\xC3\xA9");
    EXPECT_EQ(winnerLineText("2 Ann "), "2 Ann\\x20");
    EXPECT_EQ(winnerLineText("3 a b"), "3 a b");
    RecordedDraw draw;
    DrawRecord record = parseDrawRecord(draw.text);
    // The outcome holds the raw line and only the written text has the escapes, so reading the
    // text back has to give the raw line again.
    record.outcome.lines.back() = "4  Zo\xC3\xA9 ";
    const std::string text = writeDrawRecord(record);
    EXPECT_NE(text.find("\n4 \\x20Zo\xC3\xA9\\x20\n"), std::string::npos) << text;
    EXPECT_EQ(parseDrawRecord(text).outcome.lines.back(), "4  Zo\xC3\xA9 ");
    // An empty name: the number alone, read back as the name it was.
    record.outcome.lines.back() = "4 ";
    const std::string empty = writeDrawRecord(record);
    EXPECT_NE(empty.find("\nwinners:\n"), std::string::npos);
    // With an empty name the separating blank would be the last thing on the line, so only the
    // number is written. The reader puts the blank back, giving "4 ".
    EXPECT_EQ(empty.substr(empty.size() - 3), "\n4\n");
    EXPECT_EQ(parseDrawRecord(empty).outcome.lines.back(), "4 ");
    // A winner line that is not "k name".
    for (const char* line : {"x Ann", "Ann", " 4 Ann", "4x"}) {
        record.outcome.lines.back() = line;
        EXPECT_NE(messageOf([&] { parseDrawRecord(writeDrawRecord(record)); }).find("is not as Tombolix writes it"),
            std::string::npos)
            << line;
    }
}

TEST(DrawRecordCheck, BackupsAreCheckedWithTheWinners)
{
    RecordedDraw plain;
    RecordedDraw draw("Friday 3 17 22 35 41 44", 3);
    const std::string& t = draw.text;
    const std::vector<std::string>& lines = draw.record.outcome.lines;
    // The heading, 4 winners and 3 backups.
    ASSERT_EQ(lines.size(), 8u);
    // The winners are those of the draw without backups; the backups are
    // names not drawn before, each once, numbered on.
    const std::vector<std::string>& winners = plain.record.outcome.lines;
    // Backups are drawn after the winners, so asking for them must not change who wins.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 5),
        std::vector<std::string>(winners.begin() + 1, winners.end()));
    const std::vector<std::string> names = drawnNames(parseDrawRecord(t));
    // 4 winners and 3 backups use up all seven competitors, so each appears exactly once.
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 7u);
    for (std::size_t k = 1; k < lines.size(); ++k)
        EXPECT_EQ(lines[k], std::to_string(k) + " " + names[k - 1]);
    // The record says how many, next to the count; a commitment never does.
    EXPECT_NE(t.find("\nwinners-wanted: 4\nbackups: 3\nfile: a.txt\n"), std::string::npos) << t;
    EXPECT_EQ(plain.text.find("backups"), std::string::npos);
    EXPECT_EQ(draw.commitText, plain.commitText);

    const Verdict verdict = verifyDraw(draw.dir.file("draw.txt"));
    EXPECT_EQ(verdict.status, 0) << verdict.first;
    // In a verdict without notes the drawn lines come last, so the final seven details are the
    // winners and backups.
    std::vector<std::string> shown(verdict.details.end() - 7, verdict.details.end());
    std::vector<std::string> expected;
    for (std::size_t k = 1; k < lines.size(); ++k)
        expected.push_back((k <= 4 ? "winner: " : "backup: ") + winnerLineText(lines[k]));
    EXPECT_EQ(shown, expected);

    // A backup edited, missing, added or counted otherwise does not check out.
    const std::string sixth = "\n" + winnerLineText(lines[6]) + "\n";
    // Takes whichever of gil and hal was not drawn sixth. The edited line therefore stays well
    // formed and names a real competitor, but a wrong one.
    const std::string other = "\n6 " + (names[5] == "hal" ? std::string("gil") : std::string("hal")) + "\n";
    const std::string last = "\n" + winnerLineText(lines[7]) + "\n";
    const std::pair<std::string, std::string> cases[] = {
        {replaced(t, sixth, other),
            "does not check out: backup line 6 differs: the record says \"" + other.substr(1, other.size() - 2)},
        {replaced(t, last, "\n"),
            "does not check out: backup line 7 is missing from the record: the draw gives \"" + winnerLineText(lines[7])
                + "\""},
        {replaced(t, "backups: 3", "backups: 2"), "does not check out: winner line 7 of the record, \""},
        {replaced(t, "backups: 3\n", ""), "does not check out: winner line 5 of the record, \""},
        {replaced(t, "backups: 3", "backups: 4"),
            "does not check out: the draw cannot be made again: The backups are more than the partecipant players "
            "left"},
    };
    for (const auto& [text, first] : cases) {
        writeBytes(draw.dir.file("edited.txt"), text);
        const Verdict edited = verifyDraw(draw.dir.file("edited.txt"));
        EXPECT_EQ(edited.status, 1);
        EXPECT_EQ(edited.first.substr(0, first.size()), first) << edited.first;
    }
    // Written only for backups drawn, and only where the writer puts it.
    for (const std::string& text : {replaced(plain.text, "winners-wanted: 4\n", "winners-wanted: 4\nbackups: 0\n"),
             replaced(t, "backups: 3", "backups: 03"), replaced(t, "backups: 3", "backups: 100000"),
             replaced(replaced(t, "backups: 3\n", ""), "parse-to:\n", "parse-to:\nbackups: 3\n"),
             replaced(draw.commitText, "winners-wanted: 4\n", "winners-wanted: 4\nbackups: 3\n")}) {
        const std::string message = messageOf([&] {
            // The first line decides which reader is tried, as one of the texts is a commitment,
            // where a backups line has no place. The casts give both arms of the conditional the
            // type void.
            text.find("Tombolix commitment record") == 0 ? (void)parseCommitment(text) : (void)parseDrawRecord(text);
        });
        EXPECT_NE(message.find("is not as Tombolix writes it"), std::string::npos) << message;
    }
}

TEST(DrawRecordNames, EarlierWinnersAndBackupsToLeaveOut)
{
    RecordedDraw draw("Friday 3 17 22 35 41 44", 2);
    // The names read from the file must equal those of the draw in memory, the two backups
    // included.
    EXPECT_EQ(readDrawnNames(draw.dir.file("draw.txt")), drawnNames(draw.record));
    // With repetition a name drawn twice is left out once; an empty name and
    // one with blanks at its edges are names as read.
    DrawRecord record = parseDrawRecord(draw.text);
    // Keeps the heading alone, so that the lines below replace the drawn ones.
    record.outcome.lines.resize(1);
    for (const char* line : {"1 ann", "2 ", "3 ann", "4  dora ", "5 bob"})
        record.outcome.lines.emplace_back(line);
    // Names come in the order first drawn: the second ann is dropped and the empty name kept.
    // Blanks around dora survive writing and reading, and are not trimmed when names are compared.
    EXPECT_EQ(
        drawnNames(parseDrawRecord(writeDrawRecord(record))), (std::vector<std::string>{"ann", "", " dora ", "bob"}));
    // What the strict reader refuses is refused, naming the file.
    writeBytes(draw.dir.file("edited.txt"), replaced(draw.text, "# again. The", "# again, the"));
    // The 13 is the line of the header text edited above; a change to the lines before it moves
    // the number.
    const std::pair<std::string, std::string> refused[] = {
        {draw.dir.file("a.txt"), "this is no draw record: its first line is not \"Tombolix draw record\""},
        {draw.dir.file("edited.txt"), "line 13 of the draw record is not as Tombolix writes it"},
        {draw.dir.file("missing.txt"), "File not found"},
    };
    for (const auto& [path, message] : refused) {
        try {
            readDrawnNames(path);
            // Without this a call that did not throw would pass unnoticed.
            ADD_FAILURE() << path;
        } catch (const EFileFailure& failure) {
            // The path is carried apart from the message, so a caller who reads several records
            // can tell which one was refused.
            EXPECT_EQ(failure.file(), path);
            EXPECT_EQ(std::string(failure.what()), message);
        }
    }
    record.winnerLinesLeftOut = true;
    // With the winner lines left out, an empty list would read as nobody to leave out, so the call
    // throws instead.
    EXPECT_NE(messageOf([&] { drawnNames(record); }).find("its winners are not known"), std::string::npos);
}
