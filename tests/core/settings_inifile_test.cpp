/*
 * Checks how IniFile parses text, renders it again and saves it. Some tests write real files in a
 * TempDir and compare the bytes on disk; others pass the text straight to the two-argument
 * constructor. A change goes through writeString into memory, where readString and text already
 * show it, and reaches the path with save. Failures arrive as exceptions, from the constructor
 * when an existing file cannot be opened and from save when the target cannot be written.
 */
#include "core/testfiles.h"
#include "settings/inifile.h"
#include "settings/settingsfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tombolix;
using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

// Only a Failure is turned into text; any other exception passes through and fails the test. A
// step that throws nothing gives "(no failure)", which matches no expected message.
std::string failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "(no failure)";
}

// A socket file: it exists, yet nobody, root included, may open it.
void makeSocketFile(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size must be strictly smaller: copy adds no terminator, so the zeroed address has to
    // keep at least one zero byte after the path.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    // bind is what creates the file. Closing the descriptor leaves it in the folder, where it
    // stays until the folder is removed.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

std::vector<std::string> folderContents(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no set order, so they are sorted to compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(IniFile, ReadsHandEditedFiles)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* section;
        const char* key;
        std::string expected; // "<fallback>" when the key is not found
    };
    // Several rows fix the order of the rules. Blanks inside quotes survive, so trimming does not
    // follow the removal of quotes, and one pair goes at most: ""v"" reads as "v" with its inner
    // quotes. A lookup ends at the first section that matches, so a key that stands only in a
    // second [SETTINGS] is not found.
    const Case cases[] = {
        {"plain", "[Settings]\r\nKey=v\r\n", "Settings", "Key", "v"},
        {"letter case of header and key", "[settings]\nKEY=v\n", "Settings", "key", "v"},
        {"blanks around = and the line", "[Settings]\n  Key \t=  v w  \n", "Settings", "Key", "v w"},
        {"blank lines and lone CR", "\n\n[Settings]\r\r\n\nKey=v\r", "Settings", "Key", "v"},
        {"= inside the value", "[Settings]\nKey=a=b=\n", "Settings", "Key", "a=b="},
        {"double quotes", "[Settings]\nKey=\" v \"\n", "Settings", "Key", " v "},
        {"apostrophes", "[Settings]\nKey='v'\n", "Settings", "Key", "v"},
        {"only one pair of quotes", "[Settings]\nKey=\"\"v\"\"\n", "Settings", "Key", "\"v\""},
        {"mismatched quotes stay", "[Settings]\nKey=\"v'\n", "Settings", "Key", "\"v'"},
        {"a lone quote stays", "[Settings]\nKey=\"\n", "Settings", "Key", "\""},
        {"empty value", "[Settings]\nKey=\n", "Settings", "Key", ""},
        {"first key wins", "[Settings]\nKey=1\nkey=2\n", "Settings", "Key", "1"},
        {"first section wins", "[Settings]\nA=1\n[SETTINGS]\nKey=2\n", "Settings", "Key", "<fallback>"},
        {"other sections are apart", "[Other]\nKey=1\n[Settings]\nKey=2\n", "Settings", "Key", "2"},
        {"missing key", "[Settings]\nOther=1\n", "Settings", "Key", "<fallback>"},
        {"missing section", "[Other]\nKey=1\n", "Settings", "Key", "<fallback>"},
        {"a byte-order mark hides the header", "\xEF\xBB\xBF[Settings]\nKey=v\n", "Settings", "Key", "<fallback>"},
        {"lines before any header are dropped", "Key=v\n[Settings]\n", "Settings", "Key", "<fallback>"},
        {"a comment in a section is no key", "[Settings]\n;Key=v\n", "Settings", "Key", "<fallback>"},
        {"a comment block is no section", ";c\nKey=v\n", ";c", "Key", "<fallback>"},
        {"section name is not trimmed", "[ Settings ]\nKey=v\n", "Settings", "Key", "<fallback>"},
        {"only ASCII letters fold", "[Settings]\nK\xC3\x89Y=v\n", "Settings", "K\xC3\xA9Y", "<fallback>"},
        {"control bytes are trimmed", "[Settings]\n\x01Key=v\x1a\n", "Settings", "Key", "v"},
        {"bytes above 127 are not trimmed", "[Settings]\nKey=v\xA0\n", "Settings", "Key", "v\xA0"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row overwrites the same file, so the IniFile has to be built after this write.
        writeBytes(dir.file("a.ini"), c.bytes);
        const IniFile ini(dir.file("a.ini"));
        // The fallback differs from every value in the rows, which tells a key with an empty
        // value, read as "", from a key that is missing.
        EXPECT_EQ(ini.readString(c.section, c.key, "<fallback>"), c.expected);
    }
}

TEST(IniFile, AWriteRewritesAHandEditedFileByTheRules)
{
    TempDir dir;
    const std::string path = dir.file("a.ini");
    writeBytes(path,
        "lost=1\n"
        "; kept comment\n"
        "kept=2\n"
        "\n"
        "[first]\n"
        "  a  =  1  \n"
        "\n"
        "no equals sign\n"
        "; inside\n"
        "[settings]\n"
        "parsefrom = \"#x#\"\n"
        "[last]\n"
        "z=9");
    IniFile ini(path);
    ini.writeString("Settings", "ParseFrom", "#y#");
    ini.writeString("Settings", "HowManyWinners", "3");
    ini.save();
    // "lost=1" goes because no header or comment precedes it, while the leading comment opens a
    // block that keeps "kept=2". Blank lines are dropped and one is put after each section that
    // another follows, but not after the comment block. A line without "=" becomes an entry with
    // an empty key. Existing names keep the file's spelling, so ParseFrom changes the value of
    // "parsefrom", and the new key lands at the end of its section.
    EXPECT_EQ(readBytes(path),
        "; kept comment\r\n"
        "kept=2\r\n"
        "[first]\r\n"
        "a=1\r\n"
        "=no equals sign\r\n"
        "; inside\r\n"
        "\r\n"
        "[settings]\r\n"
        "parsefrom=#y#\r\n"
        "HowManyWinners=3\r\n"
        "\r\n"
        "[last]\r\n"
        "z=9\r\n");
    // The line without "=" reads back as the same entry, not as a new one.
    const std::string once = readBytes(path);
    // This writes the value that is already there, so a difference after the second save could
    // only come from rendering the entries again.
    ini.writeString("first", "a", "1");
    ini.save();
    EXPECT_EQ(readBytes(path), once);
}

TEST(IniFile, WritesAppendMissingSectionsAndKeys)
{
    TempDir dir;
    const std::string path = dir.file("a.ini");
    // The byte-order mark keeps the first line from being a header, so ParseFrom stands before any
    // section and is dropped. The write below therefore creates [Settings] anew, and neither the
    // mark nor "#a#" is left in the saved file.
    writeBytes(path, "\xEF\xBB\xBF[Settings]\r\nParseFrom=#a#\r\n");
    IniFile ini(path);
    ini.writeString("Settings", "ParseFrom", "#b#");
    ini.writeString("Other", "Key", "v");
    ini.save();
    EXPECT_EQ(readBytes(path), "[Settings]\r\nParseFrom=#b#\r\n\r\n[Other]\r\nKey=v\r\n");
    // A second object reads the file from disk, so this checks the saved bytes and not the memory
    // of the first one.
    EXPECT_EQ(IniFile(path).readString("settings", "parsefrom", ""), "#b#");
}

TEST(IniFile, OnlyTheLastValueWrittenStandsUntrimmed)
{
    // As if the file were rewritten after every write: each earlier value
    // reads back trimmed before the next write renders the file again.
    TempDir dir;
    const std::string path = dir.file("a.ini");
    IniFile ini(path);
    ini.writeString("S", "A", "  padded  ");
    EXPECT_EQ(ini.text(), "[S]\r\nA=  padded  \r\n");
    EXPECT_EQ(ini.readString("S", "A", ""), "padded");
    ini.writeString("S", "B", "'q'");
    // Writing B made A lose its padding, while B, now the last value written, still has the
    // apostrophes that readString strips.
    EXPECT_EQ(ini.text(), "[S]\r\nA=padded\r\nB='q'\r\n");
    EXPECT_EQ(ini.readString("S", "B", ""), "q");
    EXPECT_FALSE(fileExists(path)) << "writes stay in memory until the save";
    // No write follows B, and reading does not count as one, so the save puts B on disk with its
    // apostrophes.
    ini.save();
    EXPECT_EQ(readBytes(path), "[S]\r\nA=padded\r\nB='q'\r\n");
}

TEST(IniFile, AValueWithALineBreakReadsBackAsTheLinesItMakes)
{
    IniFile ini("unused.ini", "[S]\r\nA=1\r\n");
    // The value goes into the text as it is, and its line break ends the entry: A becomes "x", and
    // the rest forms a section T with the line " B = 2 ".
    ini.writeString("S", "A", "x\r\n[T]\r\n B = 2 ");
    EXPECT_EQ(ini.text(), "[S]\r\nA=x\r\n[T]\r\n B = 2 \r\n");
    EXPECT_EQ(ini.readString("T", "B", ""), "2");
    // This next write works on the lines as parsed: C joins S ahead of [T], a blank line parts the
    // sections, and " B = 2 " is rendered as "B=2".
    ini.writeString("S", "C", "3");
    EXPECT_EQ(ini.text(), "[S]\r\nA=x\r\nC=3\r\n\r\n[T]\r\nB=2\r\n");
}

TEST(IniFile, OpeningNeverCreatesAFile)
{
    TempDir dir;
    const IniFile missing(dir.file("none.ini"));
    EXPECT_EQ(missing.readString("Settings", "Key", "d"), "d");
    EXPECT_FALSE(fileExists(dir.file("none.ini")));
    // A folder where the file should be reads as no file at all.
    const IniFile folder(dir.path());
    EXPECT_EQ(folder.readString("Settings", "Key", "d"), "d");
    // The folder is still empty, so neither of the two opens left a file behind.
    EXPECT_EQ(folderContents(dir.path()), std::vector<std::string>());
}

TEST(IniFile, FailuresNameThePath)
{
    TempDir dir;
    const std::string socket = dir.file("socket.ini");
    makeSocketFile(socket);
    // The socket exists but cannot be opened, so the constructor itself throws, unlike for a
    // missing file or a folder.
    EXPECT_EQ(failureOf([&] { IniFile ini(socket); }), "Unable to open file \"" + socket + "\"");

    writeBytes(dir.file("plain"), "x");
    // "plain" is a regular file, so nothing can exist below it. Opening takes that as a missing
    // file, and the error comes only when save tries to create "plain/sub/".
    IniFile belowFile(dir.file("plain/sub/a.ini"));
    belowFile.writeString("S", "K", "v");
    EXPECT_EQ(failureOf([&] { belowFile.save(); }), "Could not create directory \"" + dir.file("plain/sub/") + "\"");

    ASSERT_EQ(::mkdir(dir.file("folder.ini").c_str(), 0777), 0);
    IniFile onFolder(dir.file("folder.ini"));
    onFolder.writeString("S", "K", "v");
    EXPECT_EQ(failureOf([&] { onFolder.save(); }), "Unable to create file \"" + dir.file("folder.ini") + "\"");
    // The failed saves left no temporary file and no partly made folder.
    EXPECT_EQ(folderContents(dir.path()), (std::vector<std::string>{"folder.ini", "plain", "socket.ini"}));
}

TEST(IniFile, AWriteCreatesMissingFolders)
{
    TempDir dir;
    // Neither "a" nor "b" exists yet, so the save has to create both levels.
    const std::string path = dir.file("a/b/c.ini");
    IniFile ini(path);
    ini.writeString("S", "K", "v");
    ini.save();
    EXPECT_EQ(readBytes(path), "[S]\r\nK=v\r\n");
}

TEST(IniFile, ReplacingKeepsRightsAndLinks)
{
    TempDir dir;
    const std::string real = dir.file("real.ini");
    const std::string link = dir.file("link.ini");
    writeBytes(real, "[S]\r\nK=old\r\n");
    // chmod is not subject to the umask, so the file has exactly these bits. A new file with the
    // common default of 0644 would show up in the check below.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // The target is relative and resolves from the folder of the link, not from the working
    // directory.
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
    IniFile ini(link);
    ini.writeString("S", "K", "new");
    ini.save();
    struct stat info { };
    // lstat looks at the link itself. Had the save renamed a new file over the link's own path, a
    // regular file would stand here.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes(real), "[S]\r\nK=new\r\n");
    // Nothing of the replacement is left lying about.
    EXPECT_EQ(folderContents(dir.path()), (std::vector<std::string>{"link.ini", "real.ini"}));
}

TEST(IniFile, NamesMatchByAsciiCaseOnly)
{
    const IniFile ini("unused.ini", "[S\xc3\xa4]\nParseFrom=1\na;=2\n\xc3\xa4=3\n=4\n;x=5\n");
    EXPECT_EQ(ini.readString("s\xc3\xa4", "PARSEFROM", "-"), "1");
    EXPECT_EQ(ini.readString("S\xc3\xa4", "ParseFro", "-"), "-");
    // A semicolon starts a comment only at the front of a line, so "a;" is an ordinary key.
    EXPECT_EQ(ini.readString("S\xc3\xa4", "A;", "-"), "2");
    EXPECT_EQ(ini.readString("S\xc3\x84", "ParseFrom", "-"), "-"); // no case beyond A..Z
    EXPECT_EQ(ini.readString("S\xc3\xa4", "\xc3\x84", "-"), "-");
    // The section does hold the line "=4", yet an empty name finds nothing.
    EXPECT_EQ(ini.readString("S\xc3\xa4", "", "-"), "-");
    EXPECT_EQ(ini.readString("S\xc3\xa4", ";x", "-"), "-");
}

TEST(IniFile, NumberedKeysAreFoundAsReadingWouldFindThem)
{
    const IniFile ini("unused.ini",
        "[Other]\nLine9=x\n[Settings]\nline0=a\nLINE12=b\nLine007=c\nLine3x=d\nLine=e\n"
        "[settings]\nLine40=f\n");
    // The others do not count: Line9 is in another section, Line007 has leading zeros, Line3x has
    // a letter after the number, Line has no number, and Line40 is in a second section of the same
    // name. The result is the number of such keys, not the highest number, 12.
    EXPECT_EQ(ini.numberedKeyCount("Settings", "Line"), 2); // line0 and LINE12
    EXPECT_EQ(ini.numberedKeyCount("Settings", "Nothing"), 0);
    EXPECT_EQ(ini.numberedKeyCount("Missing", "Line"), 0);
}

TEST(IniFile, TakingNumberedKeysGivesWhatReadingGives)
{
    const std::string longValue(100000, 'x');
    const std::string files[] = {
        "[Settings]\r\nLine0=a\r\nLine1=" + longValue + "\r\nLine2= 'b' \r\n",
        "[Settings]\nLine1=\"" + longValue + "\"\nLine1=second\n",
        "[Settings]\rLine0=" + longValue + " \t\rLine2=c\r[Other]\rLine1=d\r",
        "; note\n[Settings]\nLine0=" + longValue + "=more\nLine1=" + longValue + "\n",
        "[Other]\nLine0=" + longValue + "\n",
        "",
    };
    for (const std::string& file : files) {
        const IniFile read("unused.ini", file);
        // The "?" marks show what happens to a slot whose number has no key, and both ways of
        // reading must agree on that too.
        std::vector<std::string> expected(4, "?");
        read.readNumberedKeys("Settings", "Line", expected);
        // Taking empties the object, so it gets its own copy built from the same bytes.
        IniFile taken("unused.ini", file);
        std::vector<std::string> lines(4, "?");
        std::move(taken).takeNumberedKeys("Settings", "Line", lines);
        EXPECT_EQ(lines, expected) << "file: " << file.substr(0, 40);
        EXPECT_EQ(taken.text(), "");
    }
}

TEST(IniFile, MemoryStaysWithinEightTimesTheFile)
{
    // Files of the smallest lines each rule knows, a megabyte each: every
    // line costs the file a few bytes, and the object no more than a few
    // bytes more, whatever a load and a save of the settings do with it.
    const auto repeat = [](const std::string& line, std::size_t bytes) {
        std::string text;
        text.reserve(bytes + line.size());
        // The loop stops at the first size that reaches the limit, so the text overshoots by less
        // than one line and fits the reserved space.
        while (text.size() < bytes)
            text += line;
        return text;
    };
    const auto distinct = [](const std::string& before, const std::string& after, std::size_t bytes) {
        std::string text;
        // The counter makes every line different: "k" and "=\n" give "k0=", "k1=" and so on.
        for (std::size_t i = 0; text.size() < bytes; ++i)
            text += before + std::to_string(i) + after;
        return text;
    };
    // This is 1048576 bytes. With "a\n" that makes 524288 lines, and the limit of eight times the
    // file leaves about 16 bytes for each.
    constexpr std::size_t kSize = 1 << 20;
    const std::vector<std::pair<const char*, std::string>> files{
        {"lines without \"=\"", "[Settings]\n" + repeat("a\n", kSize)},
        {"lines ending in CR", "[Settings]\r" + repeat("a\r", kSize)},
        {"empty sections", repeat("[]\n", kSize)},
        {"sections of one name", repeat("[x]\n", kSize)},
        {"sections of their own names", distinct("[", "]\n", kSize)},
        {"empty keys", "[Settings]\n" + repeat("a=\n", kSize)},
        {"keys of their own names", "[Settings]\n" + distinct("k", "=\n", kSize)},
        {"exclusion lines", "[Settings]\n" + distinct("ExcludedCompetitorsLine", "=\n", kSize)},
        {"comments", ";\n[Settings]\n" + repeat(";\n", kSize)},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        IniFile ini("unused.ini", bytes);
        EXPECT_LE(ini.memoryUse(), 8 * bytes.size());
        LoadedSettings loaded;
        readSettings(ini, loaded);
        Settings settings;
        settings.excludedCompetitors = std::vector<std::string>(1000, "x");
        writeSettings(ini, settings);
        // The limit is checked again because the same object has now taken a write of 1000
        // excluded competitors on top of the lines it loaded.
        EXPECT_LE(ini.memoryUse(), 8 * bytes.size());
        // Multiplying before the integer division keeps the percentage: 2.5 times the file gives
        // 250, not 200.
        RecordProperty(what, std::to_string(ini.memoryUse() * 100 / bytes.size()) + "% of the file");
    }
}
