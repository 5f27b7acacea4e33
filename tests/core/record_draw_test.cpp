// Checkable draws: the seeding rules and the draw from files against a model
// written here, and the record's round trip and tamper checks.
#include "competitors/players.h"
#include "core/linereference.h"
#include "core/testfiles.h"
#include "record/drawjob.h"
#include "record/drawrecord.h"
#include "record/sha256.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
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
    explicit ReferenceMt(std::uint32_t seed) { initGenrand(seed); }
    explicit ReferenceMt(const std::vector<std::uint32_t>& key)
    {
        initGenrand(19650218u);
        std::size_t i = 1, j = 0;
        for (std::size_t k = std::max<std::size_t>(N, key.size()); k; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key[j] + std::uint32_t(j);
            ++i;
            ++j;
            if (i >= N) {
                mt[0] = mt[N - 1];
                i = 1;
            }
            if (j >= key.size())
                j = 0;
        }
        for (std::size_t k = N - 1; k; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - std::uint32_t(i);
            ++i;
            if (i >= N) {
                mt[0] = mt[N - 1];
                i = 1;
            }
        }
        mt[0] = 0x80000000u;
    }

    std::uint32_t next()
    {
        if (mti >= N) {
            for (std::size_t k = 0; k < N; ++k) {
                const std::uint32_t y = (mt[k] & 0x80000000u) | (mt[(k + 1) % N] & 0x7fffffffu);
                mt[k] = mt[(k + 397) % N] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
            }
            mti = 0;
        }
        std::uint32_t y = mt[mti++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

private:
    static constexpr std::size_t N = 624;
    void initGenrand(std::uint32_t s)
    {
        mt[0] = s;
        for (std::size_t i = 1; i < N; ++i)
            mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + std::uint32_t(i);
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
    for (const unsigned char c : seed) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    const std::string command = "python3 -c 'import random, hashlib, sys; "
                                "random.seed(int.from_bytes(hashlib.sha256(bytes.fromhex(sys.argv[1])).digest(), "
                                "\"little\")); print(*[random.getrandbits(32) for _ in range(int(sys.argv[2]))])' '"
        + hex + "' " + std::to_string(count);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<std::uint32_t> outputs;
    if (!pipe)
        return outputs;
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
    std::vector<std::string> players;
    std::set<std::string> seen(excluded.begin(), excluded.end());
    for (const std::string& bytes : fileBytes) {
        for (const std::string& line : reference::linesOf(bytes)) {
            std::string name = line;
            if (!from.empty()) {
                const auto p = name.find(from);
                if (p == std::string::npos)
                    continue;
                name = name.substr(p + from.size());
            }
            if (!to.empty()) {
                const auto q = name.find(to);
                if (q == std::string::npos)
                    continue;
                name = name.substr(0, q);
            }
            if (seen.insert(name).second)
                players.push_back(name);
        }
    }
    std::vector<std::string> lines;
    std::vector<std::string> drawn;
    while (static_cast<long long>(drawn.size()) < size) {
        const std::string& name = players[(std::uint64_t{next()} * players.size()) >> 32];
        if (!duplicates && std::find(drawn.begin(), drawn.end(), name) != drawn.end())
            continue;
        drawn.push_back(name);
        lines.push_back(std::to_string(drawn.size()) + " " + name);
    }
    return lines;
}

const DrawMoment kMoment{
    [] { return std::string("Extraction : 2026-12-18 20:00:00.000"); }, [] { return std::uint32_t{777}; }};

} // namespace

TEST(DrawSeed, NumbersAndText)
{
    struct Case {
        std::string seed;
        SeedRule rule;
    };
    const Case cases[] = {{"0", SeedRule::Number}, {"4294967295", SeedRule::Number}, {"007", SeedRule::Number},
        {"4294967296", SeedRule::Text}, {"-1", SeedRule::Text}, {"12 34", SeedRule::Text}, {"", SeedRule::Text},
        {"+5", SeedRule::Text}, {"Friday 3 17 22 35 41 44", SeedRule::Text}};
    for (const Case& c : cases)
        EXPECT_EQ(givenSeed(c.seed).rule, c.rule) << c.seed;
}

TEST(DrawSeed, NumberSeedsAsTheWindowsTickCount)
{
    for (const std::uint32_t seed : {0u, 1u, 5489u, 123456789u, 4294967295u}) {
        TRandomSource source = randomSourceFor(givenSeed(std::to_string(seed)));
        ReferenceMt model(seed);
        TRandomSource window(seed);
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
    keys.emplace_back(700);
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
    for (const std::string seed : {"", "a", "Friday lottery: 3 17 22 35 41 44", "caf\xc3\xa9 \xff\xfe", "4294967296"}) {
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
        auto mt = std::make_shared<ReferenceMt>(0u);
        if (seedNumber(c.seed, number)) {
            mt = std::make_shared<ReferenceMt>(number);
            next = [mt] { return mt->next(); };
        } else {
            python = pythonOutputs(c.seed, 2000);
            ASSERT_EQ(python.size(), 2000u);
            next = [&] { return python.at(used++); };
        }
        std::vector<std::string> expected = {kMoment.heading()};
        for (std::string& line : modelDraw(bytes, c.from, c.to, c.excluded, c.size, c.duplicates, next))
            expected.push_back(std::move(line));
        EXPECT_EQ(outcome.lines, expected);
    }
}

TEST(DrawFromFiles, CountMessagesAndTheTickCount)
{
    TempDir dir;
    writeBytes(dir.file("two.txt"), "a\nb\n");
    DrawRequest request;
    request.files = {dir.file("two.txt")};
    request.winners = 3;
    EXPECT_EQ(
        messageOf([&] { runDraw(request, kMoment, false); }), "The winners are more than the partecipant players");
    writeBytes(dir.file("empty.txt"), "");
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
    TRandomSource model(777);
    EXPECT_EQ(outcome.lines[1], std::string("1 ") + (model.drawIndex(2) == 0 ? "a" : "b"));
}

TEST(DrawRecordText, EscapesKeepEveryByteAndStayText)
{
    const std::string values[] = {"plain name", " lead and trail ", "back\\slash \\x41", "line\nbreak\rcr",
        std::string("nul\0tab\t", 8), "bad \xff\xfe utf-8 \xc3",
        "\xe2\x80\xae"
        "nimda",
        "zero\xe2\x80\x8bwidth", "caf\xc3\xa9 \xf0\x9f\x8e\x89", "", " "};
    for (const std::string& value : values) {
        const std::string text = escapeRecordValue(value);
        EXPECT_EQ(unescapeRecordValue(text), value) << text;
        for (const unsigned char c : text)
            EXPECT_TRUE(c >= 0x20 && c != 0x7f) << text;
        EXPECT_TRUE(text.empty() || (text.front() != ' ' && text.back() != ' ')) << text;
        EXPECT_EQ(text.find("\xe2\x80"), std::string::npos) << text;
    }
    EXPECT_EQ(escapeRecordValue("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(messageOf([] { unescapeRecordValue("a\\qb"); }), "a backslash that is neither \\\\ nor \\xHH");
}

namespace {

struct RecordedDraw {
    TempDir dir;
    DrawRequest request;
    std::string text;

    RecordedDraw()
    {
        writeBytes(dir.file("a.txt"), ">by *ann\r\n>by *bob\r\n>by *carl\r\n>by * dora \r\n");
        writeBytes(dir.file("b.txt"), ">by *eve\n>by *bob\n>by *f\\x\xff\n>by *gil\n>by *hal\n");
        request.files = {dir.file("a.txt"), dir.file("b.txt")};
        request.startMarker = ">by *";
        request.excluded = {"carl", "zed"};
        request.winners = 4;
        request.seed = givenSeed("Friday's lottery: 3 17 22 35 41 44");
        text = writeDrawRecord(recordOfDraw("Tombolix 2.0", request, runDraw(request, kMoment, true)));
    }
};

} // namespace

TEST(DrawRecordText, RoundTrip)
{
    RecordedDraw draw;
    const DrawRecord record = parseDrawRecord(draw.text);
    EXPECT_EQ(record.program, "Tombolix 2.0");
    EXPECT_EQ(record.seed.text, draw.request.seed->text);
    EXPECT_EQ(record.seed.rule, SeedRule::Text);
    EXPECT_EQ(record.startMarker, ">by *");
    EXPECT_EQ(record.endMarker, "");
    EXPECT_FALSE(record.allowDuplicates);
    EXPECT_EQ(record.winners, 4);
    ASSERT_EQ(record.files.size(), 2u);
    EXPECT_EQ(record.files[1].name, draw.dir.file("b.txt"));
    EXPECT_EQ(record.files[1].size, readBytes(draw.dir.file("b.txt")).size());
    EXPECT_EQ(record.files[1].sha256, hexDigest(Sha256::of(readBytes(draw.dir.file("b.txt")))));
    EXPECT_EQ(record.excluded, draw.request.excluded);
    EXPECT_EQ(record.competitors, 7u);
    EXPECT_EQ(record.competitorsSha256,
        hexDigest(Sha256::of(std::string("ann\nbob\n dora \neve\nf\\x\xff\ngil\nhal\n") + "")));
    ASSERT_EQ(record.lines.size(), 5u);
    EXPECT_EQ(record.lines[0], kMoment.heading());
    // Written again, the same text; and a record whose lines a forum
    // trimmed or gave CR LF still reads the same.
    EXPECT_EQ(writeDrawRecord(record), draw.text);
    std::string crlf;
    for (const char c : draw.text)
        crlf += c == '\n' ? std::string(" \r\n") : std::string(1, c);
    EXPECT_EQ(writeDrawRecord(parseDrawRecord(crlf)), draw.text);
    EXPECT_EQ(verifyDrawRecord(record, draw.dir.path()), "");
}

TEST(DrawRecordText, TamperingIsFoundAndNamed)
{
    RecordedDraw draw;
    const DrawRecord record = parseDrawRecord(draw.text);
    const std::string winner2 = record.lines[2];
    const auto other = [&](const std::string& line) {
        // Another competitor's name on the same number.
        const std::string number = line.substr(0, line.find(' ') + 1);
        return number + (line.substr(number.size()) == "gil" ? "hal" : "gil");
    };
    struct Case {
        const char* what;
        std::function<void(DrawRecord&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"a byte of a file",
            [&](DrawRecord&) {
                std::string bytes = readBytes(draw.dir.file("b.txt"));
                bytes[8] = 'B';
                writeBytes(draw.dir.file("b.txt"), bytes);
            },
            "file 2 \"" + draw.dir.file("b.txt") + "\" differs: its SHA-256 is "},
        {"a file's length",
            [&](DrawRecord&) { writeBytes(draw.dir.file("a.txt"), readBytes(draw.dir.file("a.txt")) + "x"); },
            "file 1 \"" + draw.dir.file("a.txt") + "\" differs: " + std::to_string(record.files[0].size)
                + " bytes in the record, " + std::to_string(record.files[0].size + 1) + " now"},
        {"an excluded name", [](DrawRecord& r) { r.excluded[0] = "carla"; },
            "the competitors differ: 7 in the record, 8 now"},
        {"the markers", [](DrawRecord& r) { r.startMarker = ">by "; },
            "the competitors differ: 7 in the record, 8 now"},
        {"the competitors' hash", [](DrawRecord& r) { r.competitorsSha256 = hexDigest(Sha256::of("x")); },
            "the competitors differ: their SHA-256 is "},
        {"a winner line", [&](DrawRecord& r) { r.lines[2] = other(winner2); },
            "winner line 2 differs: the record says \"" + other(winner2) + "\", the draw gives \"" + winner2 + "\""},
        {"the seed", [](DrawRecord& r) { r.seed = givenSeed("Friday's lottery: 3 17 22 35 41 45"); }, "winner line "},
        {"a line less", [](DrawRecord& r) { r.lines.pop_back(); }, "winner line 4 is missing from the record"},
    };
    const std::string a = readBytes(draw.dir.file("a.txt"));
    const std::string b = readBytes(draw.dir.file("b.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRecord changed = parseDrawRecord(draw.text);
        c.change(changed);
        // Through the text, as a record reaches --verify.
        const std::string difference = verifyDrawRecord(parseDrawRecord(writeDrawRecord(changed)), draw.dir.path());
        EXPECT_EQ(difference.substr(0, c.expected.size()), c.expected) << difference;
        writeBytes(draw.dir.file("a.txt"), a);
        writeBytes(draw.dir.file("b.txt"), b);
    }
    EXPECT_EQ(verifyDrawRecord(record, draw.dir.path()), "");
}

TEST(DrawRecordText, BrokenRecordsAreRefused)
{
    RecordedDraw draw;
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = draw.text;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"", "this is no draw record: it is empty"},
        {"winners list\n", "this is no draw record: its first line is not \"Tombolix draw record\""},
        {replaced("seed-rule: text", "seed-rule: number"), "the record's seed-rule \"number\" does not fit its seed"},
        {replaced("winners-wanted: 4", "winners-wanted: many"), "winners-wanted is no number from 1 to 99999"},
        {replaced("allow-duplicates: no\n", ""), "the record has no allow-duplicates line"},
        {replaced("program:", "colour:"), "unknown key \"colour\""},
        {replaced("parse-to:", "parse-to: \\q"), "a backslash that is neither"},
    };
    for (const auto& [text, expected] : cases) {
        const std::string message = messageOf([&] { parseDrawRecord(text); });
        EXPECT_NE(message.find(expected), std::string::npos) << message;
    }
}
