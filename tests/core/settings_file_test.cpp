/*
 * Checks loading and saving of the settings file, from the bytes of a single save up to processes
 * killed or racing in the middle of one. Many tests stay in memory: loadedFrom reads settings out
 * of a string, and savedOver gives the text that a save merged into existing bytes would leave.
 * The others go through real files in a temporary directory, where timestamps, inodes and child
 * processes show whether and how the file was replaced. Random files are also compared with a
 * simple reference model that rewrites everything after each key. Loaded values are optionals, so
 * a test can see how far a failed load got.
 */
#include "core/inireference.h"
#include "core/testfiles.h"
#include "settings/conversions.h"
#include "settings/inifile.h"
#include "settings/settingsfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <utime.h>

using namespace tombolix;
using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

// parseTo and allowDuplicateWinners are left at their defaults, which a save writes as "##" and
// "0".
Settings example()
{
    Settings s;
    s.parseFrom = ">by *";
    s.howManyWinners = 3;
    s.enableVisualEffect = true;
    s.excludedCompetitors = {"Bob", "Ann"};
    return s;
}

// The result is filled in place, so the values read before a failure are still returned. A caller
// that passes no `failure` learns of one only through values left unset, and `failure` is not
// touched when the load succeeds.
LoadedSettings loadedFrom(const std::string& bytes, std::string* failure = nullptr)
{
    LoadedSettings loaded;
    try {
        readSettings(IniFile("unused.ini", bytes), loaded);
    } catch (const Failure& f) {
        if (failure != nullptr)
            *failure = f.what();
    }
    return loaded;
}

// Gives the merged text without touching the disk. Empty `bytes` stand for a first save.
std::string savedOver(const std::string& bytes, const Settings& settings)
{
    IniFile ini("unused.ini", bytes);
    writeSettings(ini, settings);
    return ini.text();
}

// What a rewrite of the whole file after every single key leaves behind.
std::string savedKeyByKey(const std::string& bytes, const Settings& s)
{
    // The calls must run in the order in which a save writes its keys, because a key not yet in
    // the section goes behind those already there.
    reference::KeyByKeyIni ini(bytes);
    // True is stored as -1, though a load takes any nonzero number.
    const auto tick = [](bool on) { return on ? "-1" : "0"; };
    ini.write("Settings", "ParseFrom", "#" + s.parseFrom + "#");
    ini.write("Settings", "ParseTo", "#" + s.parseTo + "#");
    ini.write("Settings", "HowManyWinners", std::to_string(s.howManyWinners));
    ini.write("Settings", "AllowDuplicateWinners", tick(s.allowDuplicateWinners));
    ini.write("Settings", "EnableVisualEffect", tick(s.enableVisualEffect));
    ini.write("Settings", "ExcludedCompetitorsTotalLines", std::to_string(s.excludedCompetitors.size()));
    for (std::size_t i = 0; i < s.excludedCompetitors.size(); ++i)
        ini.write("Settings", "ExcludedCompetitorsLine" + std::to_string(i), s.excludedCompetitors[i]);
    return ini.file();
}

} // namespace

TEST(SettingsFile, AFirstSaveWritesTheNineLines)
{
    TempDir dir;
    const std::string path = dir.file("sub/Settings.ini");
    saveSettingsFile(path, example());
    EXPECT_EQ(readBytes(path),
        "[Settings]\r\n"
        "ParseFrom=#>by *#\r\n"
        "ParseTo=##\r\n"
        "HowManyWinners=3\r\n"
        "AllowDuplicateWinners=0\r\n"
        "EnableVisualEffect=-1\r\n"
        "ExcludedCompetitorsTotalLines=2\r\n"
        "ExcludedCompetitorsLine0=Bob\r\n"
        "ExcludedCompetitorsLine1=Ann\r\n");
    LoadedSettings loaded;
    // The checks below dereference the optionals directly, which holds only because a load that
    // does not throw sets them.
    loadSettingsFile(path, loaded);
    EXPECT_EQ(*loaded.parseFrom, ">by *");
    EXPECT_EQ(*loaded.parseTo, "");
    EXPECT_EQ(*loaded.howManyWinners, 3);
    EXPECT_FALSE(*loaded.allowDuplicateWinners);
    EXPECT_TRUE(*loaded.enableVisualEffect);
    EXPECT_EQ(*loaded.excludedCompetitors, (std::vector<std::string>{"Bob", "Ann"}));
}

TEST(SettingsFile, NoFileGivesTheDefaultsAndCreatesNothing)
{
    TempDir dir;
    LoadedSettings loaded;
    // A missing file is no failure: the load returns normally with the values set to their
    // defaults, so they can be dereferenced.
    loadSettingsFile(dir.file("none.ini"), loaded);
    EXPECT_EQ(*loaded.parseFrom, "");
    EXPECT_EQ(*loaded.howManyWinners, 0);
    EXPECT_FALSE(*loaded.allowDuplicateWinners);
    EXPECT_TRUE(loaded.excludedCompetitors->empty());
    EXPECT_FALSE(fileExists(dir.file("none.ini")));
}

TEST(SettingsFile, ValuesComeBackByTheRules)
{
    Settings s;
    // The wrapping # signs are what keep these blanks and quotes: the stored value begins and ends
    // with #, so trimming and unquoting find nothing to remove at its ends.
    s.parseFrom = " \"quoted\" ";
    s.parseTo = "#";
    s.howManyWinners = -5;
    s.allowDuplicateWinners = true;
    // The empty entries in the middle and at the end must come back too, since the count decides
    // the length of the list. The invalid byte \xe9 and both Unicode separators also stay, whereas
    // a marker would be cut at a separator.
    s.excludedCompetitors = {"  padded  ", "'q'", "", "a=b", "caf\xe9\xc2\xa0\xe2\x80\xa8\xe2\x80\xa9", ""};
    const std::string bytes = savedOver("", s);
    EXPECT_NE(bytes.find("ParseTo=###\r\n"), std::string::npos);
    const LoadedSettings loaded = loadedFrom(bytes);
    EXPECT_EQ(*loaded.parseFrom, s.parseFrom);
    EXPECT_EQ(*loaded.parseTo, "#");
    EXPECT_EQ(*loaded.howManyWinners, -5);
    EXPECT_TRUE(*loaded.allowDuplicateWinners);
    // Exclusions are not wrapped: their blanks and one pair of quotes go.
    EXPECT_EQ(*loaded.excludedCompetitors,
        (std::vector<std::string>{"padded", "q", "", "a=b", "caf\xe9\xc2\xa0\xe2\x80\xa8\xe2\x80\xa9", ""}));
}

TEST(SettingsFile, HandEditedFilesLoad)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string parseFrom;
        std::int32_t winners;
        bool duplicates;
        std::vector<std::string> excluded;
    };
    // The count alone sets the length of the list: 3 with only Line1 stored gives "", "b" and "",
    // while -4 gives an empty list. It follows the integer rules, so $1 means one line. With the
    // byte-order mark in front, the first line is no longer a section header, so the 5 below it is
    // not found and the winners stay 0.
    const Case cases[] = {
        {"lower case, blanks and blank lines",
            "\n[settings]\n parsefrom = #ab# \n\nhowmanywinners = 7\nallowduplicatewinners=TRUE\n"
            "excludedcompetitorstotallines=1\nexcludedcompetitorsline0= x \n",
            "ab", 7, true, {"x"}},
        {"a marker without its wrapping loses its ends", "[Settings]\nParseFrom=abcd\n", "bc", 0, false, {}},
        {"one-byte marker", "[Settings]\nParseFrom=a\n", "", 0, false, {}},
        // A marker never holds a line break: only the text before it stays.
        {"a line separator in a marker", "[Settings]\nParseFrom=#>by \xE2\x80\xA8=##\n", ">by ", 0, false, {}},
        {"a paragraph separator in a marker", "[Settings]\nParseFrom=#\xE2\x80\xA9>by#\n", "", 0, false, {}},
        {"other characters of that block stay",
            "[Settings]\nParseFrom=#a\xE2\x80\xA7\xE2\x80\xAA"
            "b\xE2\x80#\n",
            "a\xE2\x80\xA7\xE2\x80\xAA"
            "b\xE2\x80",
            0, false, {}},
        {"count above the lines stored", "[Settings]\nExcludedCompetitorsTotalLines=3\nExcludedCompetitorsLine1=b\n",
            "", 0, false, {"", "b", ""}},
        {"negative count", "[Settings]\nExcludedCompetitorsTotalLines=-4\nExcludedCompetitorsLine0=a\n", "", 0, false,
            {}},
        {"hexadecimal count", "[Settings]\nExcludedCompetitorsTotalLines=$1\nExcludedCompetitorsLine0=a\n", "", 0,
            false, {"a"}},
        {"booleans as numbers", "[Settings]\nAllowDuplicateWinners=2.5\n", "", 0, true, {}},
        {"a byte-order mark hides the header", "\xEF\xBB\xBF[Settings]\nHowManyWinners=5\n", "", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failure;
        const LoadedSettings loaded = loadedFrom(c.bytes, &failure);
        // An empty failure text shows that the load reached its end, which the dereferences below
        // depend on.
        EXPECT_EQ(failure, "");
        EXPECT_EQ(*loaded.parseFrom, c.parseFrom);
        EXPECT_EQ(*loaded.howManyWinners, c.winners);
        EXPECT_EQ(*loaded.allowDuplicateWinners, c.duplicates);
        EXPECT_EQ(*loaded.excludedCompetitors, c.excluded);
    }
}

TEST(SettingsFile, BothMarkersLoadAsOneLine)
{
    const LoadedSettings loaded = loadedFrom("[Settings]\nParseFrom=#>by\xE2\x80\xA9#\nParseTo=#\xE2\x80\xA8x#\n");
    EXPECT_EQ(*loaded.parseFrom, ">by");
    EXPECT_EQ(*loaded.parseTo, "");
}

TEST(SettingsFile, ABadValueStopsTheLoadThere)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string failure;
        int valuesSet; // of the six, in key order; the list counts once emptied
    };
    // A key that is present with an empty value fails, unlike a missing key, which gives the
    // default. With a bad AllowDuplicateWinners the two markers and the winners are already set,
    // hence 3. A bad count gives 6 because the list is set, and empty, before the count is
    // converted.
    const Case cases[] = {
        {"winners", "[Settings]\nHowManyWinners=\nExcludedCompetitorsTotalLines=1\n", "\"\" is an invalid integer", 2},
        {"duplicates", "[Settings]\nAllowDuplicateWinners=yes\n", "\"yes\" is not a valid boolean.", 3},
        {"effect", "[Settings]\nEnableVisualEffect=\n", "\"\" is not a valid boolean.", 4},
        {"count", "[Settings]\nExcludedCompetitorsTotalLines=1x\n", "\"1x\" is an invalid integer", 6},
        {"count past 32 bits", "[Settings]\nExcludedCompetitorsTotalLines=2147483648\n",
            "\"2147483648\" is an invalid integer", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failure;
        const LoadedSettings loaded = loadedFrom(c.bytes, &failure);
        EXPECT_EQ(failure, c.failure);
        // The order has to match the order of loading, since the loop expects the set values to
        // form an unbroken run from the start: for 2, the first two are set and the other four are
        // not.
        const bool set[] = {loaded.parseFrom.has_value(), loaded.parseTo.has_value(), loaded.howManyWinners.has_value(),
            loaded.allowDuplicateWinners.has_value(), loaded.enableVisualEffect.has_value(),
            loaded.excludedCompetitors.has_value()};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(set[i], i < c.valuesSet) << "value " << i;
        // A bad count leaves the list emptied.
        if (loaded.excludedCompetitors) {
            EXPECT_TRUE(loaded.excludedCompetitors->empty());
        }
    }
}

TEST(SettingsFile, ASaveOfWhatTheFileHoldsLeavesItAlone)
{
    TempDir dir;
    const std::string path = dir.file("Settings.ini");
    Settings settings = example();
    for (int i = 0; i < 3000; ++i)
        settings.excludedCompetitors.push_back("user " + std::to_string(i));
    saveSettingsFile(path, settings);
    const std::string saved = readBytes(path);
    // Puts the modification time far into the past, so that a rewrite shows however soon it
    // follows. The ASSERT inside leaves only this lambda, not the test.
    const auto age = [&path](std::time_t when) {
        const struct utimbuf times {
            when, when
        };
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    };
    const auto modified = [&path] {
        struct stat st { };
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mtime;
    };

    // Nothing to write: not even a read-only file stands in the way.
    age(1000000000);
    // The test needs the write permission back afterwards, because writeBytes opens this same file
    // further down.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    saveSettingsFile(path, settings);
    EXPECT_EQ(modified(), 1000000000);
    EXPECT_EQ(readBytes(path), saved);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);

    // The same values in a hand-edited layout are written as a save writes
    // them, and so is one changed value.
    std::string edited = saved;
    // 15 is the length of "HowManyWinners=", so the key and its equals sign are swapped for the
    // spaced form and the number behind them stays.
    edited.replace(edited.find("HowManyWinners="), 15, "HowManyWinners = ");
    writeBytes(path, edited);
    age(1000000000);
    saveSettingsFile(path, settings);
    EXPECT_EQ(readBytes(path), saved);
    EXPECT_NE(modified(), 1000000000);
    age(1000000000);
    // Changes the last of the 3002 entries only, so the save has to compare the list to its very
    // end to notice.
    settings.excludedCompetitors.back() += "!";
    saveSettingsFile(path, settings);
    EXPECT_NE(modified(), 1000000000);
    EXPECT_EQ(loadedFrom(readBytes(path)).excludedCompetitors->back(), "user 2999!");
}

TEST(SettingsFile, FiveLinesThenTwoKeepTheOldKeysAndLoadTwo)
{
    Settings s = example();
    s.excludedCompetitors = {"a", "b", "c", "d", "e"};
    std::string bytes = savedOver("", s);
    s.excludedCompetitors = {"x", "y"};
    // Only the count and the first two lines are written, each in its old place. The lines from 2
    // on stay in the file, and the count of 2 keeps them out of the next load.
    bytes = savedOver(bytes, s);
    EXPECT_NE(
        bytes.find("ExcludedCompetitorsTotalLines=2\r\nExcludedCompetitorsLine0=x\r\nExcludedCompetitorsLine1=y\r\n"
                   "ExcludedCompetitorsLine2=c\r\nExcludedCompetitorsLine3=d\r\nExcludedCompetitorsLine4=e\r\n"),
        std::string::npos);
    EXPECT_EQ(*loadedFrom(bytes).excludedCompetitors, (std::vector<std::string>{"x", "y"}));
}

TEST(SettingsFile, ASaveMergesIntoForeignContent)
{
    // A save also normalizes what it does not own: the stray text before the first section goes
    // while the comment stays, blanks around = go, a line without = gets one in front, and a blank
    // line separates sections. The first section whose name matches in any case is used, so the
    // later [Settings] stays untouched. An existing key keeps its place and spelling, and missing
    // keys follow behind Mine=1.
    const std::string before = "lost\r\n; kept\r\n[Other]\r\nk = v\r\nno equals\r\n[SETTINGS]\r\nhowmanywinners=9\r\n"
                               "Mine=1\r\n[Settings]\r\nParseFrom=#shadowed#\r\n";
    EXPECT_EQ(savedOver(before, example()),
        "; kept\r\n[Other]\r\nk=v\r\n=no equals\r\n\r\n[SETTINGS]\r\n"
        "howmanywinners=3\r\nMine=1\r\nParseFrom=#>by *#\r\nParseTo=##\r\n"
        "AllowDuplicateWinners=0\r\nEnableVisualEffect=-1\r\n"
        "ExcludedCompetitorsTotalLines=2\r\nExcludedCompetitorsLine0=Bob\r\n"
        "ExcludedCompetitorsLine1=Ann\r\n\r\n[Settings]\r\nParseFrom=#shadowed#\r\n");
}

TEST(SettingsFile, AbsurdLineCountsLoadWhatTheFileHolds)
{
    // No more lines than 100,000 plus the exclusion line keys the file
    // holds, and never past the count; a key beyond that is not loaded.
    struct Case {
        std::string bytes;
        std::size_t lines;
        std::string last;
    };
    const std::string huge = "[Settings]\nExcludedCompetitorsTotalLines=2147483647\n";
    // With one line key the limit is 100,000 + 1 = 100,001 lines, indexes 0 to 100,000: a key
    // numbered 100000 is the last one loaded, and 150000 is left out. A second key raises the
    // limit to 100,002, so index 100001 is reached. A key far out of reach still adds its one,
    // while a count of 3 stays 3.
    const std::vector<Case> cases{
        {huge + "ExcludedCompetitorsLine1=a\n", 100001, ""},
        {huge + "ExcludedCompetitorsLine150000=z\n", 100001, ""},
        {huge + "ExcludedCompetitorsLine20000000=x\n", 100001, ""},
        {huge + "ExcludedCompetitorsLine1000000000000=x\n", 100001, ""},
        {huge + "ExcludedCompetitorsLine100001=z\nExcludedCompetitorsLine1=a\n", 100002, "z"},
        {huge + "ExcludedCompetitorsLine100000=z\n", 100001, "z"},
        {"[Settings]\nExcludedCompetitorsTotalLines=120000\nExcludedCompetitorsLine110000=z\n", 100001, ""},
        {"[Settings]\nExcludedCompetitorsTotalLines=3\nExcludedCompetitorsLine150000=z\n", 3, ""},
        {"[Settings]\nExcludedCompetitorsTotalLines=$7FFFFFFF\nExcludedCompetitorsLine99999=z\n", 100001, ""},
        // Keys that no lookup finds, or of another name, do not count.
        {huge + "ExcludedCompetitorsLine01=a\nExcludedCompetitorsLineX=a\n[Other]\nExcludedCompetitorsLine5=a\n",
            100000, ""},
    };
    for (const Case& c : cases) {
        const LoadedSettings loaded = loadedFrom(c.bytes);
        // This has to stop the test on a wrong size, because back() on an empty list is undefined.
        ASSERT_EQ(loaded.excludedCompetitors->size(), c.lines) << c.bytes;
        EXPECT_EQ(loaded.excludedCompetitors->back(), c.last) << c.bytes;
    }
    // A line well inside the limit lands at its own index; the table above could only show that it
    // was not the last.
    EXPECT_EQ(loadedFrom("[Settings]\nExcludedCompetitorsTotalLines=$7FFFFFFF\nExcludedCompetitorsLine99999=z\n")
                  .excludedCompetitors->at(99999),
        "z");
}

TEST(SettingsFile, AFarOffLineStaysInTheFileAndTheCloseLeavesASmallFile)
{
    TempDir dir;
    const std::string path = dir.file("Settings.ini");
    const std::string bytes
        = "[Settings]\r\nExcludedCompetitorsTotalLines=2147483647\r\nExcludedCompetitorsLine20000000=x\r\n";
    ASSERT_EQ(bytes.size(), 89u);
    writeBytes(path, bytes);
    LoadedSettings loaded;
    loadSettingsFile(path, loaded);
    Settings settings;
    // The list now holds 100,001 entries, which the save below writes back as that many lines.
    settings.excludedCompetitors = std::move(*loaded.excludedCompetitors);
    saveSettingsFile(path, settings);
    const std::string saved = readBytes(path);
    // An empty entry takes about 31 bytes with its key and line end, so 100,001 of them come to
    // roughly 3.1 MB, under the 4 MiB allowed. Filling the list up to index 20000000 would take
    // hundreds of megabytes.
    EXPECT_LE(saved.size(), std::size_t{4} << 20);
    // The far line survives because a save writes only the numbers below its own count, and
    // 20000000 is above the 100,001 now stored.
    EXPECT_NE(saved.find("\r\nExcludedCompetitorsLine20000000=x\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nExcludedCompetitorsTotalLines=100001\r\n"), std::string::npos);
}

TEST(SettingsFile, OneWriteLeavesWhatAWriteAfterEveryKeyWould)
{
    // The fixed seed lets a failing round be run again with the same files.
    std::mt19937 random(20261215);
    const auto pick = [&](std::initializer_list<const char*> options) {
        return std::string(options.begin()[random() % options.size()]);
    };
    // Joins up to five pieces, among them line breaks, quotes, brackets and an invalid byte, so a
    // value can look like a header or spill over into further lines.
    const auto value = [&] {
        std::string v;
        for (int n = static_cast<int>(random() % 6); n > 0; --n)
            v += pick(
                {" ", "\t", "a", "#", "\"", "'", "=", "[", "]", ";", "\xc3\xa9", "\xff", "\r", "\n", "\r\n", "x y"});
        return v;
    };
    // Mixes the names a save writes, in several cases, with near misses such as Line01, which must
    // not be taken for Line1, and with empty, comment-like and padded names.
    const std::initializer_list<const char*> keys = {"ParseFrom", "parseto", "HOWMANYWINNERS", "AllowDuplicateWinners",
        "EnableVisualEffect", "ExcludedCompetitorsTotalLines", "ExcludedCompetitorsLine0", "excludedcompetitorsline1",
        "ExcludedCompetitorsLine01", "EXCLUDEDCOMPETITORSLINE2", "ExcludedCompetitorsLine3", "Other", "", ";c",
        " spaced "};
    const auto key = [&] { return pick(keys); };
    for (int round = 0; round < 3000; ++round) {
        std::string file;
        for (int n = static_cast<int>(random() % 10); n > 0; --n) {
            // Three of the six outcomes fall to the default, so about half of the lines hold a
            // key. Headers repeat freely, which gives files with several matching sections and
            // with keys before the first one.
            switch (random() % 6) {
            case 0: file += "[" + pick({"Settings", "settings", "Other", "", " Settings"}) + "]"; break;
            case 1: file += "; comment"; break;
            case 2: file += "no equals " + value(); break;
            default: file += key() + pick({"=", " = ", "=="}) + value();
            }
            file += pick({"\r\n", "\n", "\r", "\n\n"});
        }
        Settings s;
        s.parseFrom = value();
        s.parseTo = value();
        // Ranges from -1 to 3, so negative numbers are written as well.
        s.howManyWinners = static_cast<std::int32_t>(random() % 5) - 1;
        s.allowDuplicateWinners = random() % 2;
        s.enableVisualEffect = random() % 2;
        for (int n = static_cast<int>(random() % 5); n > 0; --n)
            s.excludedCompetitors.push_back(value());
        ASSERT_EQ(savedOver(file, s), savedKeyByKey(file, s)) << "file: " << file;

        // After the writes every key reads as the saved file gives it, the
        // first lookups by a scan and the later ones through the index.
        IniFile written("unused.ini", file);
        writeSettings(written, s);
        // Parsing the saved text afresh gives the expected answers, so an object whose lookups
        // went stale during the writes would differ from its own output.
        const reference::KeyByKeyIni saved(written.text());
        // Two passes over the 15 names make 30 lookups on one object. The default "?" tells a
        // missing key from one with an empty value.
        for (int pass = 0; pass < 2; ++pass)
            for (const char* k : keys)
                ASSERT_EQ(written.readString("Settings", k, "?"), saved.read("Settings", k, "?")) << "file: " << file;

        // Reading the numbered lines in one pass finds what a lookup of
        // each key would.
        const IniFile ini("unused.ini", file);
        const reference::KeyByKeyIni model(file);
        // The slots start with the same "?" that the model's lookup returns by default, so a
        // number without a key must leave its slot as it was.
        std::vector<std::string> lines(5, "?");
        ini.readNumberedKeys("Settings", "ExcludedCompetitorsLine", lines);
        for (std::size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], model.read("Settings", "ExcludedCompetitorsLine" + std::to_string(i), "?"))
                << "file: " << file << " line " << i;
        // Taking the values works on an expiring object, so it gets one of its own, which is not
        // used again after the call.
        IniFile taken("unused.ini", file);
        std::vector<std::string> takenLines(5, "?");
        std::move(taken).takeNumberedKeys("Settings", "ExcludedCompetitorsLine", takenLines);
        ASSERT_EQ(takenLines, lines) << "file: " << file;
    }
}

namespace {

// Loads the file at `path` as the window does at its start.
void loadInto(const std::string& path, Settings& settings)
{
    LoadedSettings loaded;
    loadSettingsFile(path, loaded);
    settings.parseFrom = *loaded.parseFrom;
    settings.parseTo = *loaded.parseTo;
    settings.howManyWinners = *loaded.howManyWinners;
    settings.allowDuplicateWinners = *loaded.allowDuplicateWinners;
    settings.enableVisualEffect = *loaded.enableVisualEffect;
    settings.excludedCompetitors = std::move(*loaded.excludedCompetitors);
}

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced over
// and over. `from` must not be empty, as an empty text is found at every position and the loop
// would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(SettingsFile, SavingTheSettingsAsLoadedLeavesAFileInTheSavesLayoutAlone)
{
    // A close with no edits saves what the start loaded: a file laid out as
    // a save lays it out is not even written, any other is written anew.
    const std::string saved = savedOver("", example());
    Settings longLine = example();
    longLine.excludedCompetitors.push_back(std::string(200000, 'w') + ".");
    struct Case {
        const char* what;
        std::string bytes;
        bool kept;
    };
    // A file is kept only if a save of the loaded values would give the same bytes. Names in
    // another case pass, since a save keeps the spelling it finds. A count of 3 over two lines
    // loads a third, empty entry, which the save then has to write as Line2; 02 loads as 2 but is
    // written back as 2. Behind a byte-order mark the section is not found, so a new one is added.
    const Case cases[] = {
        {"a save's own file", saved, true},
        {"no exclusion lines", savedOver("", Settings{}), true},
        {"another section after it", saved + "\r\n[Team]\r\nk=v\r\n", true},
        {"a comment and another section before it", "; mine\r\n[Team]\r\nk=v\r\n\r\n" + saved, true},
        {"names in another case", replaced(replaced(saved, "ParseFrom=", "PARSEFROM="), "Line1=", "line1="), true},
        {"a line past the count", saved + "ExcludedCompetitorsLine7=old\r\n", true},
        {"a repeated key after the first", saved + "ExcludedCompetitorsLine0=Zed\r\n", true},
        {"a line of 200 KB", savedOver("", longLine), true},
        {"LF line ends", replaced(saved, "\r\n", "\n"), false},
        {"CR line ends", replaced(saved, "\r\n", "\r"), false},
        {"blanks around =", replaced(saved, "HowManyWinners=", "HowManyWinners = "), false},
        {"a quoted exclusion line", replaced(saved, "=Ann", "=\"Ann\""), false},
        {"a quoted marker", replaced(saved, "=#>by *#", "=\"#>by *#\""), false},
        {"a count above the lines", replaced(saved, "TotalLines=2", "TotalLines=3"), false},
        {"a count written otherwise", replaced(saved, "TotalLines=2", "TotalLines=02"), false},
        {"true written as 1", replaced(saved, "EnableVisualEffect=-1", "EnableVisualEffect=1"), false},
        {"a missing key", replaced(saved, "ParseTo=##\r\n", ""), false},
        {"a byte-order mark", "\xEF\xBB\xBF" + saved, false},
        {"no Settings section", "[Team]\r\nk=v\r\n", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("Settings.ini");
        writeBytes(path, c.bytes);
        // The inode is compared as well as the bytes: a save that writes puts a new file in place
        // of the old one, so an unchanged inode shows that nothing was written.
        struct stat before { };
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        Settings settings;
        loadInto(path, settings);
        // The third argument is the list exactly as the load gave it, and here it is the same
        // object that `settings` holds.
        saveSettingsFile(path, settings, settings.excludedCompetitors);
        struct stat after { };
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(readBytes(path) == c.bytes, c.kept);
        EXPECT_EQ(after.st_ino == before.st_ino, c.kept);
    }
}

TEST(SettingsFileKills, AKilledSaveLeavesTheOldFileOrTheNewOneWhole)
{
    TempDir dir;
    const std::string path = dir.file("Settings.ini");
    Settings small = example();
    Settings big = example();
    // The longer the list, the wider the span in which the kill can land inside the save.
    for (int i = 0; i < 20000; ++i)
        big.excludedCompetitors.push_back("competitor number " + std::to_string(i));
    saveSettingsFile(path, small);
    const std::string oldBytes = readBytes(path);
    // A save merges into what the file holds, so the expected result is worked out from the old
    // bytes. It stays valid in every round because each one starts from them again.
    const std::string newBytes = savedOver(oldBytes, big);

    std::mt19937 random(5);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 40; ++round) {
        // Empties the stdio buffers before the fork, so the child gets no copy of pending output
        // that could then appear twice.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, which skips exit handlers and the destructors of its
        // copies of the parent's objects, `dir` among them.
        if (child == 0) {
            saveSettingsFile(path, big);
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(random() % 30000));
        ::kill(child, SIGKILL);
        // The child stays a zombie until it is waited for, so the kill cannot hit a reused process
        // number even if the save was already done. Waiting before the read makes sure nobody is
        // still writing; the exit status does not matter, as both ends are allowed.
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        const std::string now = readBytes(path);
        ASSERT_TRUE(now == oldBytes || now == newBytes) << "round " << round << ": " << now.size() << " bytes";
        (now == oldBytes ? sawOld : sawNew)++;
        // Without the old bytes put back, a completed save would leave the next child nothing to
        // write, and that round would test nothing.
        writeBytes(path, oldBytes);
    }
    // Both outcomes should have come up; either is correct on its own.
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);
}

TEST(SettingsFileKills, TwoClosesAtOnceLeaveOneWholeVersion)
{
    TempDir dir;
    const std::string path = dir.file("Settings.ini");
    Settings first = example();
    Settings second = example();
    // Both lists must have the same length. If one save starts after the other is done, it merges
    // into that file, and only with equal counts does it overwrite every line and leave exactly
    // its own version.
    for (int i = 0; i < 20000; ++i) {
        first.excludedCompetitors.push_back("first " + std::to_string(i));
        second.excludedCompetitors.push_back("second " + std::to_string(i));
    }
    const std::string firstBytes = savedOver("", first);
    const std::string secondBytes = savedOver("", second);
    for (int round = 0; round < 10; ++round) {
        ::unlink(path.c_str());
        std::fflush(nullptr);
        pid_t children[2];
        // Both children are started before either is waited for, so that their saves can overlap.
        for (int c = 0; c < 2; ++c) {
            children[c] = ::fork();
            ASSERT_GE(children[c], 0);
            if (children[c] == 0) {
                saveSettingsFile(path, c == 0 ? first : second);
                ::_exit(0);
            }
        }
        for (const pid_t child : children) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
            // Neither save may fail because of the other: both must finish and exit with 0,
            // whichever version ends up in the file.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string now = readBytes(path);
        ASSERT_TRUE(now == firstBytes || now == secondBytes) << "round " << round << ": " << now.size() << " bytes";
    }
}
