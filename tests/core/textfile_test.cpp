/*
 * Checks the text file reader and writer by putting raw bytes into a temporary folder and
 * comparing what comes back, either with lists written out by hand or with the separate split in
 * reference::linesOf. The other tests cover the numbers and messages of failed file access, the
 * error box wording and the time separator taken from a locale format. Each test that touches
 * files makes its own TempDir, so no file carries over to the next.
 */
#include "core/linereference.h"
#include "core/testfiles.h"
#include "runtime/errorbox.h"
#include "runtime/ioerror.h"
#include "runtime/platform.h"
#include "runtime/textfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace tombolix;
using testing_support::TempDir;
using testing_support::writeTextFile;

namespace {

// Copies each line out of its view, so the list does not depend on the reader's memory after the
// callback returns.
std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    forEachLineOfFile(path, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// Gives 0 when the step raises nothing, which matches none of the expected numbers. An exception
// of another type passes through and fails the test.
int ioNumberOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const EInOutError& e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST(TextFileReader, SplitsLinesByTheRules)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // The length is given because a plain literal would stop at the zero byte and leave just "a".
    const std::string nul("a\0b", 3);
    // A line end closes a line and does not open an empty one after it, so "a\n\n" has two lines
    // and not three. The literals after byte 26 are split because a hex escape takes in every hex
    // digit that follows: "\x1ac" would be one escape. A UTF-8 byte order mark stays in the first
    // line.
    const Case cases[] = {
        {"", {}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}}, // LF then CR: two line ends
        {"a\r\r\nb", {"a", "", "b"}}, // CR, then CR LF
        {"a\n\n", {"a", ""}},
        {"\n", {""}},
        {"a\nb\x1a"
         "c\nd",
            {"a", "b"}}, // byte 26 ends the file
        {"a\n\x1a"
         "b",
            {"a"}},
        {"\x1a"
         "abc",
            {}},
        {"a\r\x1a", {"a"}},
        {nul + "\n", {nul}},
        {"\xef\xbb\xbfname", {"\xef\xbb\xbfname"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        testing_support::writeBytes(dir.file("f.txt"), c.bytes);
        EXPECT_EQ(readLines(dir.file("f.txt")), c.lines) << "input: " << testing::PrintToString(c.bytes);
    }
}

TEST(TextFileReader, FindsEveryLineEndWhereverItFalls)
{
    // Line ends, tabs and other low bytes at every offset within the runs of
    // bytes the reader takes at a time, against a byte-by-byte split. Every
    // third input has long stretches without a line end, so that ends also
    // fall deep into later runs.
    const char alphabet[] = {'a', 'a', 'a', 'a', '\t', '\x1b', '\x19', '\x00', '\x80', '\xff', '\r', '\n', '\x1a'};
    // A fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 random(26);
    TempDir dir;
    for (int round = 0; round < 1200; ++round) {
        const bool sparse = round % 3 == 2;
        std::string bytes;
        // Lengths run from 0 to 79. Odd rounds leave out the last entry of the alphabet, byte 26,
        // since it would end many inputs early; it must therefore stay last in the array. In
        // sparse rounds 15 of 16 bytes are a plain 'a'.
        for (int n = static_cast<int>(random() % 80); n > 0; --n)
            bytes += sparse && random() % 16 != 0
                ? 'a'
                : alphabet[random() % (round % 2 ? sizeof alphabet - 1 : sizeof alphabet)];
        testing_support::writeBytes(dir.file("f.txt"), bytes);
        ASSERT_EQ(readLines(dir.file("f.txt")), reference::linesOf(bytes))
            << "input: " << testing::PrintToString(bytes);
    }
}

TEST(TextFileReader, ReadsLinesAcrossBlockBoundaries)
{
    TempDir dir;
    // A 20 MB line, then a line whose CR ends one block and whose LF starts
    // the next, then a short line.
    constexpr std::size_t block = TextFileReader::kBlockSize;
    std::string big(20'000'000, 'x');
    std::string bytes = big + "\r\nend\n";
    // Pads the text so that it ends exactly on a block boundary. With a block of 1000, 20,000,006
    // bytes need (20,000 + 2) * 1000 - 20,000,006 = 1,994 more, and the CR lands at index
    // 20,001,999. Adding 2 blocks keeps the padding longer than one block, so back() has a byte to
    // replace.
    std::string split((bytes.size() / block + 2) * block - bytes.size(), 'y');
    split.back() = '\r';
    bytes += split + "\nlast";
    // Guards the setup: if the CR were not the last byte of a block, the test would pass without
    // trying the case it is for.
    ASSERT_EQ(bytes.find("\r\nlast") % block, block - 1);
    testing_support::writeBytes(dir.file("big.txt"), bytes);
    const auto lines = readLines(dir.file("big.txt"));
    // A CR and LF taken as two ends across the boundary would give a fifth, empty line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], big);
    EXPECT_EQ(lines[1], "end");
    EXPECT_EQ(lines[2], split.substr(0, split.size() - 1));
    EXPECT_EQ(lines[3], "last");
}

TEST(TextFileWriter, WritesEveryLineWithCrLf)
{
    TempDir dir;
    writeTextFile(dir.file("out.txt"), {"one", "", std::string("n\0l", 3)});
    // Twelve bytes: 3 + 2 for "one", 2 for the empty line, 3 + 2 for the line with the zero byte.
    EXPECT_EQ(testing_support::readBytes(dir.file("out.txt")), std::string("one\r\n\r\nn\0l\r\n", 12));
    testing_support::writeBytes(dir.file("old.txt"), "previous content");
    // Writing no lines must still empty a file that exists.
    writeTextFile(dir.file("old.txt"), {});
    EXPECT_EQ(testing_support::readBytes(dir.file("old.txt")), "");
}

TEST(IoErrors, MessagesSayWhatWentWrong)
{
    TempDir dir;
    // A missing file in an existing folder gives 2, a missing folder on the way gives 3.
    EXPECT_EQ(ioNumberOf([&] { TextFileReader r(dir.file("missing.txt")); }), 2);
    EXPECT_EQ(ioNumberOf([&] { TextFileReader r(dir.file("no/such/folder.txt")); }), 3);
    // Linux opens a folder for reading and refuses only the read itself, so this case reads lines
    // instead of just making a reader.
    EXPECT_EQ(ioNumberOf([&] { readLines(dir.path()); }), 5);
    EXPECT_EQ(ioNumberOf([&] { TextFileWriter w(dir.path()); }), 5);
    // /dev/full can be opened, but writes to it fail with ENOSPC.
    EXPECT_EQ(ioNumberOf([&] { writeTextFile("/dev/full", {"a line"}); }), 101);

    EXPECT_EQ(ioErrorMessage(2), "File not found");
    EXPECT_EQ(ioErrorMessage(3), "Invalid filename");
    EXPECT_EQ(ioErrorMessage(5), "Access denied");
    EXPECT_EQ(ioErrorMessage(101), "Disk Full");
    EXPECT_EQ(ioErrorMessage(150), "Unknown Run-Time error : 150");
    // Numbers without a text of their own are padded to three digits.
    EXPECT_EQ(ioErrorMessage(7), "Unknown Run-Time error : 007");
}

TEST(IoErrors, PermissionRefusalWithoutPrivileges)
{
    // Root bypasses permission bits, so the read runs in a child without the
    // capabilities that do.
    TempDir dir;
    const std::string file = dir.file("secret.txt");
    testing_support::writeBytes(file, "x");
    // Deleting a file needs rights on its folder and not on the file, so TempDir can still clean
    // up.
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    const std::string command = "setpriv --inh-caps=-all --bounding-set=-dac_override,-dac_read_search,-fowner "
                                "cat "
        + file + " >/dev/null 2>&1";
    if (::geteuid() == 0 && std::system("setpriv --help >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv is not available";
    // The child proves the file is unreadable without the bypass; the same
    // errno maps to "Access denied".
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(ioErrorMessage(ioErrorNumber(EACCES, file, IoAccess::Read)), "Access denied");
}

TEST(ErrorBox, AddsTheFullStopOnlyWhenMissing)
{
    const std::string tail
        = "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Cancel to kill the program.";
    EXPECT_EQ(errorBoxText("File not found"), "File not found." + tail);
    EXPECT_EQ(errorBoxText("\"x\" is not a valid boolean."), "\"x\" is not a valid boolean." + tail);
    // An empty message gets no full stop and starts with the blank line.
    EXPECT_EQ(errorBoxText(""), tail);
}

TEST(Platform, TimeSeparatorFromLocaleFormat)
{
    EXPECT_EQ(timeSeparatorFromFormat("%H:%M:%S"), ":");
    EXPECT_EQ(timeSeparatorFromFormat("%H.%M.%S"), ".");
    EXPECT_EQ(timeSeparatorFromFormat("%T"), ":");
    EXPECT_EQ(timeSeparatorFromFormat("%I:%M:%S %p"), ":");
    // %OH is %H with a modifier, and this separator takes three bytes in UTF-8, so a single char
    // could not hold it.
    EXPECT_EQ(timeSeparatorFromFormat("%OH\xe6\x97\xb6%M"), "\xe6\x97\xb6");
    EXPECT_EQ(timeSeparatorFromFormat(""), "");
    EXPECT_EQ(timeSeparatorFromFormat("%H%M"), "");
}
