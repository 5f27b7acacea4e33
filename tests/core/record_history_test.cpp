// The draw history: every kept record stays checkable, whatever happened to
// the files' times, a changed list, two writers at once or a folder that is
// not the user's own.
#include "competitors/players.h"
#include "core/testfiles.h"
#include "record/drawhistory.h"
#include "record/drawjob.h"
#include "record/recordcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tombolix;
using testing_support::messageOf;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

TPlayers playersOf(const std::vector<std::string>& names)
{
    TPlayers players;
    for (const std::string& name : names)
        players.append(name);
    return players;
}

// A tick-count draw of the first of `players`.
DrawRecord drawOf(const TPlayers& players)
{
    DrawRecord record;
    record.program = "Tombolix 2.0";
    record.time = "2026-12-17T22:00:00Z";
    record.outcome.seed = tickCountSeed(7);
    record.request.seed = record.outcome.seed;
    record.outcome.lines = {"Extraction : 2026-12-17 22:00:00.000", "1 " + std::string(players[0])};
    record.outcome.competitors = players.size();
    record.outcome.competitorsSha256 = competitorsDigest(players);
    return record;
}

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> records(const std::string& folder)
{
    std::vector<std::string> out;
    for (const std::string& name : entries(folder))
        if (name[0] >= '0' && name[0] <= '9')
            out.push_back(name);
    return out;
}

// Every record in `folder` reproduces where it is.
void expectAllCheck(const std::string& folder)
{
    for (const std::string& name : records(folder)) {
        const Verdict verdict = verifyDraw(folder + "/" + name);
        EXPECT_EQ(verdict.status, 3) << name << ": " << verdict.first;
    }
}

// Every file's times back to the epoch, as a copy without -p leaves them
// all alike.
void ageEverything(const std::string& folder)
{
    const timespec epoch[2] = {{0, 0}, {0, 0}};
    for (const std::string& name : entries(folder))
        ::utimensat(AT_FDCWD, (folder + "/" + name).c_str(), epoch, 0);
}

} // namespace

TEST(DrawHistory, PrunesByNumberAndKeepsWhatKeptRecordsName)
{
    TempDir dir;
    const std::string folder = dir.file("state/tombolix/draws");
    for (const char* name : {"Ann", "Bob", "Cid", "Bob", "Dee"}) {
        keepDrawInHistory(folder, drawOf(playersOf({name, "Zed"})), playersOf({name, "Zed"}), nullptr, 3);
        // Hand edits and copies change the times: they decide nothing.
        ageEverything(folder);
        if (const std::vector<std::string> kept = records(folder); !kept.empty())
            writeBytes(folder + "/" + kept.front(), readBytes(folder + "/" + kept.front()) + " \n");
    }
    const std::vector<std::string> kept = records(folder);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.front().substr(0, 5), "0003-");
    EXPECT_EQ(kept.back().substr(0, 5), "0005-");
    expectAllCheck(folder);
    // Ann's list went with her record; the others stay.
    for (const auto& [name, there] : {std::pair{"Ann", false}, std::pair{"Bob", true}, std::pair{"Dee", true}}) {
        const std::string list = folder + "/competitors-" + competitorsDigest(playersOf({name, "Zed"})) + ".txt";
        EXPECT_EQ(::access(list.c_str(), F_OK) == 0, there) << name;
    }
    // A copy just written that no record names yet may be another window's
    // whose record is under way: it stays until it is an hour old.
    const std::string pending = folder + "/competitors-" + std::string(64, 'a') + ".txt";
    writeBytes(pending, "Pat\r\n");
    keepDrawInHistory(folder, drawOf(playersOf({"Eve"})), playersOf({"Eve"}), nullptr, 3);
    EXPECT_EQ(::access(pending.c_str(), F_OK), 0);
    ageEverything(folder);
    keepDrawInHistory(folder, drawOf(playersOf({"Fay"})), playersOf({"Fay"}), nullptr, 3);
    EXPECT_NE(::access(pending.c_str(), F_OK), 0);
    expectAllCheck(folder);
    // The folder is the user's own.
    struct stat info { };
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(DrawHistory, AChangedListIsWrittenAgain)
{
    TempDir dir;
    const std::string folder = dir.file("draws");
    const TPlayers players = playersOf({"Ann", "Bob"});
    keepDrawInHistory(folder, drawOf(players), players);
    const std::string list = folder + "/competitors-" + competitorsDigest(players) + ".txt";
    writeBytes(list, readBytes(list) + "mallory\r\n");
    // A link planted where a fixed temporary name would be leads nowhere:
    // the list is written beside it under a name of its own.
    writeBytes(dir.file("victim.txt"), "keep me\n");
    ASSERT_EQ(::symlink(dir.file("victim.txt").c_str(), (list + ".part").c_str()), 0);
    keepDrawInHistory(folder, drawOf(players), players);
    EXPECT_EQ(readBytes(list), "Ann\r\nBob\r\n");
    EXPECT_EQ(readBytes(dir.file("victim.txt")), "keep me\n");
    expectAllCheck(folder);
}

TEST(DrawHistory, WritersAtOnceKeepEveryRecord)
{
    TempDir dir;
    const std::string folder = dir.file("draws");
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            const TPlayers players = playersOf({"P" + std::to_string(w % 2), "Q"});
            for (int i = 0; i < 25; ++i)
                keepDrawInHistory(folder, drawOf(players), players);
        });
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(records(folder).size(), 100u);
    expectAllCheck(folder);

    // Pruning all the while: what is kept still checks out.
    const std::string pruned = dir.file("pruned");
    std::vector<std::thread> pruners;
    for (int w = 0; w < 4; ++w)
        pruners.emplace_back([&, w] {
            const TPlayers players = playersOf({"R" + std::to_string(w), "Q"});
            for (int i = 0; i < 25; ++i)
                keepDrawInHistory(pruned, drawOf(players), players, nullptr, 10);
        });
    for (std::thread& pruner : pruners)
        pruner.join();
    EXPECT_EQ(records(pruned).size(), 10u);
    expectAllCheck(pruned);
}

TEST(DrawHistory, NumbersTheCounterDoesNotFollowAreLeftAlone)
{
    TempDir dir;
    const std::string folder = dir.file("draws");
    const TPlayers players = playersOf({"Ann"});
    keepDrawInHistory(folder, drawOf(players), players);
    writeBytes(folder + "/1234567890123456789-by-hand.txt", "not ours\n");
    keepDrawInHistory(folder, drawOf(players), players, nullptr, 1);
    const std::vector<std::string> kept = records(folder);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].substr(0, 5), "0002-");
    EXPECT_EQ(kept[1], "1234567890123456789-by-hand.txt");
}

// Room for one of these records and its list, not for two.
constexpr std::uint64_t kSmallBound = 2000;

TEST(DrawHistory, BoundedInBytesButForTheNewest)
{
    TempDir dir;
    const std::string folder = dir.file("draws");
    for (const char* name : {"Ann", "Bob", "Cid"})
        keepDrawInHistory(folder, drawOf(playersOf({name})), playersOf({name}), nullptr, 1000, kSmallBound);
    const std::vector<std::string> kept = records(folder);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().substr(0, 5), "0003-");
    EXPECT_EQ(readBytes(folder + "/" + kept.front()).find("winner-lines:"), std::string::npos);
    expectAllCheck(folder);
}

TEST(DrawHistory, ARecordAloneOverTheBoundIsKeptWithoutItsWinnerLines)
{
    TempDir dir;
    const std::string folder = dir.file("draws");
    // Its winner line alone is over the bound.
    const TPlayers players = playersOf({std::string(3000, 'x'), "Zed"});
    keepDrawInHistory(folder, drawOf(players), players, nullptr, 1000, kSmallBound);
    std::vector<std::string> kept = records(folder);
    ASSERT_EQ(kept.size(), 1u);
    const std::string path = folder + "/" + kept.front();
    const std::string text = readBytes(path);
    EXPECT_LE(text.size(), kSmallBound);
    // The list's heading line stays; a line says why the winner lines went.
    const std::string end = "competitors-sha256: " + competitorsDigest(players)
        + "\nwinner-lines: left out, as the record with them is larger than the draw history keeps"
          "\nwinners:\nExtraction : 2026-12-17 22:00:00.000\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    const DrawRecord read = parseDrawRecord(text);
    EXPECT_TRUE(read.winnerLinesLeftOut);
    EXPECT_EQ(read.outcome.lines, std::vector<std::string>{"Extraction : 2026-12-17 22:00:00.000"});
    EXPECT_EQ(writeDrawRecord(read), text);
    // A winner line put back is not as written; the line saying so must be
    // as written too.
    EXPECT_NE(
        messageOf([&] { parseDrawRecord(text + "1 Zed\n"); }).find("is not as Tombolix writes it"), std::string::npos);
    std::string edited = text;
    edited.replace(edited.find("larger"), 6, "bigger");
    EXPECT_NE(messageOf([&] { parseDrawRecord(edited); }).find("is not as Tombolix writes it"), std::string::npos);
    // It never checks out: there are no winners to compare with.
    const Verdict verdict = verifyDraw(path);
    EXPECT_EQ(verdict.status, 1);
    EXPECT_EQ(verdict.first,
        "does not check out: the record's winner lines were left out, as the record with them is larger than the "
        "draw history keeps: its winners cannot be checked");
    // The next draw, within the bound, keeps its winner lines; the large
    // one goes, past the bound and no longer the newest.
    keepDrawInHistory(folder, drawOf(playersOf({"Ann"})), playersOf({"Ann"}), nullptr, 1000, kSmallBound);
    kept = records(folder);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().substr(0, 5), "0002-");
    expectAllCheck(folder);
}

TEST(DrawHistory, AFolderOthersCouldChangeIsRefused)
{
    TempDir dir;
    const TPlayers players = playersOf({"Ann"});
    // Made open to all by someone else's hand.
    const std::string open = dir.file("open/tombolix/draws");
    ASSERT_EQ(::mkdir(dir.file("open").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("open/tombolix").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    EXPECT_NE(messageOf([&] { keepDrawInHistory(open, drawOf(players), players); }).find("other users may write to it"),
        std::string::npos);
    EXPECT_TRUE(records(open).empty());
    // Under a folder anybody may write to without the sticky bit.
    ASSERT_EQ(::mkdir(dir.file("shared").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.file("shared").c_str(), 0777), 0);
    EXPECT_NE(messageOf([&] {
        keepDrawInHistory(dir.file("shared/tombolix/draws"), drawOf(players), players);
    }).find("other users may replace the folders in it"),
        std::string::npos);
    // Another user's folder, planted where ours would be.
    if (::geteuid() == 0) {
        const std::string theirs = dir.file("theirs/tombolix/draws");
        ASSERT_EQ(::mkdir(dir.file("theirs").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir.file("theirs/tombolix").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_NE(
            messageOf([&] { keepDrawInHistory(theirs, drawOf(players), players); }).find("it belongs to another user"),
            std::string::npos);
    }
}
