// Saves written in place (the folder takes no new file, or another user owns
// the file): a full disk, a file-size limit that stops a write half way, and
// a kill at any moment each leave the old file or the new one, whole.
#include "core/testfiles.h"
#include "runtime/fileio.h"
#include "runtime/savejournal.h"
#include "runtime/textfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/capability.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace tombolix;
using testing_support::inChild;
using testing_support::messageOf;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;
using testing_support::writeTextFile;

namespace {

constexpr uid_t kOtherUser = 54321;

// How a save is made to go in place.
enum class WayIn {
    // Another user, who may write the file but not its folder.
    OtherUser,
    // Root without the capabilities that pass permission bits by, or that
    // give a file to another owner: the folder refuses a new file.
    DroppedCapabilities,
};

const char* nameOf(WayIn way)
{
    return way == WayIn::OtherUser ? "another user" : "dropped capabilities";
}

bool dropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned dropped = (1u << CAP_CHOWN) | (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH)
        | (1u << CAP_FOWNER);
    data[0].effective &= ~dropped;
    data[0].permitted &= ~dropped;
    data[0].inheritable &= ~dropped;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// In the child about to save: takes the way in.
bool enter(WayIn way)
{
    if (way == WayIn::DroppedCapabilities)
        return dropCapabilities();
    return ::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0;
}

std::vector<std::string> entriesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

std::vector<std::string> numberedLines(int count, char letter)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back("competitor " + std::string(1, letter) + std::to_string(i));
    return lines;
}

std::string asFile(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// A folder that only root may write, holding a file anybody may write, and
// a state folder for the journals that anybody may write.
struct InPlaceScene {
    TempDir dir;
    std::string folder = dir.file("shut");
    std::string file = folder + "/names.txt";
    std::string state = dir.file("state");

    InPlaceScene()
    {
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        EXPECT_EQ(::mkdir(state.c_str(), 0777), 0);
        EXPECT_EQ(::chmod(state.c_str(), 01777), 0);
        EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }
    // Root's folder, closed to root without its powers.
    void close() const { EXPECT_EQ(::chmod(folder.c_str(), 0555), 0); }
    void put(const std::string& bytes) const
    {
        writeBytes(file, bytes);
        EXPECT_EQ(::chmod(file.c_str(), 0666), 0);
    }
    std::string journals() const
    {
        std::string names;
        for (const std::string& name : entriesIn(state + "/tombolix/journals"))
            names += name + " ";
        return names;
    }
};

bool needsRoot()
{
    return ::geteuid() == 0;
}

// When a kill strikes a process that saves over and over.
enum class Moment {
    Any, // at a random moment, between saves or during one
    JournalWritten, // as soon as a save's journal appears
    FileWritten, // once a save has begun to change its file
};

// A file's last change and size, which a write to it changes.
std::pair<long long, long long> changeOf(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return {-1, -1};
    return {info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec, static_cast<long long>(info.st_size)};
}

// Polls `ready` until it holds, for a minute at most; false if it never did.
bool waitUntil(const std::function<bool()>& ready)
{
    for (int i = 0; i < 300000; ++i) {
        if (ready())
            return true;
        ::usleep(200);
    }
    return false;
}

} // namespace

TEST(InPlaceFaults, AFullDiskFailsBeforeAnyByteChanges)
{
    if (!needsRoot())
        GTEST_SKIP() << "needs root to mount a small disk and to act as another user";
    for (const WayIn way : {WayIn::OtherUser, WayIn::DroppedCapabilities}) {
        SCOPED_TRACE(nameOf(way));
        InPlaceScene scene;
        const std::string old = asFile(numberedLines(3000, 'o'));
        const std::vector<std::string> longer = numberedLines(5000, 'n');
        const int status = inChild([&] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("tmpfs", scene.folder.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
                return 10;
            scene.put(old);
            const std::string ini = scene.folder + "/Settings.ini";
            writeBytes(ini, "[Settings]\r\nHowManyWinners=3\r\n\r\n[Team]\r\nKey=kept\r\n");
            if (::chmod(ini.c_str(), 0666) != 0)
                return 11;
            FILE* filler = std::fopen((scene.folder + "/filler").c_str(), "wb");
            const std::string block(4096, 'f');
            while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size()
                && std::fflush(filler) == 0) { }
            if (filler)
                std::fclose(filler);
            if (way == WayIn::DroppedCapabilities)
                scene.close();
            ::setenv("XDG_STATE_HOME", scene.state.c_str(), 1);
            if (!enter(way))
                return 12;
            if (messageOf([&] { writeTextFile(scene.file, longer); }) != "Disk Full")
                return 2;
            if (readBytes(scene.file) != old)
                return 3;
            const std::string settings = readBytes(ini);
            if (messageOf([&] { replaceFileContents(ini, settings + std::string(300000, 'x')); }) != "Disk Full")
                return 4;
            if (readBytes(ini) != settings)
                return 5;
            // What fits in the file's own blocks still goes in, whole.
            writeTextFile(scene.file, {"Ann", "Bob"});
            if (readBytes(scene.file) != "Ann\r\nBob\r\n")
                return 6;
            if (!scene.journals().empty())
                return 7;
            return 0;
        });
        EXPECT_EQ(status, 0);
    }
}

TEST(InPlaceFaults, AWriteStoppedHalfWayIsUndone)
{
    if (!needsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    for (const WayIn way : {WayIn::OtherUser, WayIn::DroppedCapabilities}) {
        SCOPED_TRACE(nameOf(way));
        InPlaceScene scene;
        const std::string old = asFile(numberedLines(3000, 'o'));
        scene.put(old);
        if (way == WayIn::DroppedCapabilities)
            scene.close();
        const int status = inChild([&] {
            ::setenv("XDG_STATE_HOME", scene.state.c_str(), 1);
            if (!enter(way))
                return 12;
            // The file may grow only a little: the first write stops part way.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{old.size() + 100, old.size() + 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            if (messageOf([&] { writeTextFile(scene.file, numberedLines(5000, 'n')); }) != "Disk Full")
                return 2;
            return 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(readBytes(scene.file), old);
        EXPECT_EQ(scene.journals(), "");
    }
}

// A soak: long, so it runs apart from the rest of the tests (label "soak").
TEST(InPlaceSoak, AKilledSaveLeavesTheOldFileOrTheNewOneWhole)
{
    if (!needsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    const std::vector<std::string> big = numberedLines(400000, 'n');
    const std::string bigBytes = asFile(big);
    const std::vector<std::string> small = numberedLines(280000, 'o');
    const std::string smallBytes = asFile(small);
    std::mt19937 random(25);
    for (const WayIn way : {WayIn::OtherUser, WayIn::DroppedCapabilities}) {
        SCOPED_TRACE(nameOf(way));
        InPlaceScene scene;
        scene.put(smallBytes);
        const std::string ini = scene.folder + "/Settings.ini";
        writeBytes(ini, smallBytes);
        ASSERT_EQ(::chmod(ini.c_str(), 0666), 0);
        if (way == WayIn::DroppedCapabilities)
            scene.close();
        int mixed = 0;
        // A journal lies there only while a save is under way: a kill that
        // left one struck in the middle of a save.
        int journalsLeft = 0;
        constexpr int kRounds = 9;
        for (int round = 0; round < kRounds; ++round) {
            std::fflush(nullptr);
            const pid_t child = ::fork();
            if (child == 0) {
                ::setenv("XDG_STATE_HOME", scene.state.c_str(), 1);
                if (!enter(way))
                    ::_exit(12);
                for (;;) {
                    writeTextFile(scene.file, big);
                    replaceFileContents(ini, bigBytes);
                    writeTextFile(scene.file, small);
                    replaceFileContents(ini, smallBytes);
                }
            }
            // Kills at random moments mostly fall between saves, where there
            // is nothing to undo; the others wait for a save to reach its
            // journal or its file.
            const auto moment = static_cast<Moment>(round % 3);
            if (moment == Moment::Any) {
                std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 600000));
            } else {
                const auto files = [&] { return std::make_pair(changeOf(scene.file), changeOf(ini)); };
                auto before = files();
                bool reached = waitUntil([&] {
                    if (!scene.journals().empty())
                        return true;
                    before = files();
                    return false;
                });
                if (reached && moment == Moment::FileWritten)
                    reached = waitUntil([&] { return files() != before; });
                EXPECT_TRUE(reached) << "no save came that far in round " << round;
            }
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving child ended by itself";
            for (const std::string& path : {scene.file, ini}) {
                const std::string now = readBytes(path);
                mixed += now != smallBytes && now != bigBytes ? 1 : 0;
            }
            journalsLeft += scene.journals().empty() ? 0 : 1;
            // The next start, as the same user, puts back what the kill left.
            EXPECT_EQ(inChild([&] {
                ::setenv("XDG_STATE_HOME", scene.state.c_str(), 1);
                if (!enter(way))
                    return 12;
                recoverInterruptedSaves();
                return 0;
            }),
                0);
            for (const std::string& path : {scene.file, ini}) {
                const std::string now = readBytes(path);
                EXPECT_TRUE(now == smallBytes || now == bigBytes) << path << " holds " << now.size() << " bytes";
            }
            EXPECT_EQ(scene.journals(), "");
        }
        RecordProperty(std::string("kills that left a file half-written, ") + nameOf(way), mixed);
        std::printf("%s: %d of %d kills left a journal, %d files half-written, all put back\n", nameOf(way),
            journalsLeft, kRounds, mixed);
        // Kills that all fell between saves would have tried nothing.
        EXPECT_GT(journalsLeft, 0) << "no kill struck while a save was under way";
    }
}

TEST(InPlaceJournal, PutsBackOnlyAFileItCanTrust)
{
    // A save that stopped after its journal, at some byte of the file, as
    // a kill leaves it; then what may have happened to the file since.
    struct Case {
        const char* what;
        std::function<void(const std::string& file, const std::string& journal)> since;
        std::string left; // the file afterwards: "old", "new" or "since"
        bool setAside = false; // the journal is kept aside, with a message
    };
    const std::string old = asFile(numberedLines(500, 'o'));
    const std::string fresh = asFile(numberedLines(700, 'n'));
    const std::vector<Case> cases{
        {"nothing: the half-written file", [](const std::string&, const std::string&) {}, "old"},
        {"the save went through", [&](const std::string& file, const std::string&) { writeBytes(file, fresh); }, "new"},
        {"somebody edited the file",
            [&](const std::string& file, const std::string&) {
                writeBytes(file, "edited by hand\r\n" + old.substr(16));
            },
            "since"},
        {"somebody replaced the file",
            [&](const std::string& file, const std::string&) {
                ::unlink(file.c_str());
                writeBytes(file, fresh.substr(0, 1000));
            },
            "since"},
        {"a corrupt journal",
            [](const std::string&, const std::string& journal) {
                std::string bytes = readBytes(journal);
                bytes[bytes.size() / 2] ^= 1;
                writeBytes(journal, bytes);
            },
            "since", true},
        {"a journal of 30 GB (sparse)",
            [](const std::string&, const std::string& journal) {
                ASSERT_EQ(::truncate(journal.c_str(), off_t{30} << 30), 0);
            },
            "since", true},
        {"a journal of 30 GB of nothing",
            [](const std::string&, const std::string& journal) {
                ASSERT_EQ(::truncate(journal.c_str(), 0), 0);
                ASSERT_EQ(::truncate(journal.c_str(), off_t{30} << 30), 0);
            },
            "since", true},
        {"a journal cut short",
            [](const std::string&, const std::string& journal) {
                writeBytes(journal, readBytes(journal).substr(0, 4000));
            },
            "since"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir.file("names.txt");
        const std::string state = dir.file("state");
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        writeBytes(file, old);
        {
            const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            SaveJournal journal;
            ASSERT_TRUE(journal.begin(fd, file, old, fresh));
            // The bytes past the old end, then the first 100 of the rest.
            ASSERT_EQ(
                ::pwrite(fd, fresh.data() + old.size(), fresh.size() - old.size(), static_cast<off_t>(old.size())),
                static_cast<ssize_t>(fresh.size() - old.size()));
            ASSERT_EQ(::pwrite(fd, fresh.data(), 100, 0), 100);
            ::close(fd);
            // Dropped without end(), as a kill leaves it.
        }
        ASSERT_EQ(entriesIn(state + "/tombolix/journals").size(), 1u);
        const std::string journal = state + "/tombolix/journals/" + entriesIn(state + "/tombolix/journals").front();
        ASSERT_NE(readBytes(file), old);
        c.since(file, journal);
        const std::string before = readBytes(file);
        const std::vector<std::string> messages = recoverInterruptedSaves();
        const std::string now = readBytes(file);
        EXPECT_EQ(now, c.left == "old" ? old : c.left == "new" ? fresh : before);
        if (c.setAside) {
            // Out of the way of every later start, and said so.
            EXPECT_EQ(entriesIn(state + "/tombolix/journals"),
                std::vector<std::string>{journal.substr(journal.rfind('/') + 1) + ".damaged"});
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_THAT(messages.front(), testing::HasSubstr("set aside"));
            EXPECT_TRUE(recoverInterruptedSaves().empty());
        } else {
            // Every journal is used up or dropped, and its folder goes with it.
            EXPECT_FALSE(testing_support::fileExists(state + "/tombolix/journals"));
            EXPECT_EQ(messages, std::vector<std::string>{});
        }
        ::unsetenv("XDG_STATE_HOME");
    }
}

namespace {

// An in-place save of `file` from `old` to `fresh`, killed once its journal
// is kept and the first 100 bytes are written.
void interruptSave(const std::string& file, const std::string& old, const std::string& fresh)
{
    writeBytes(file, old);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    SaveJournal journal;
    ASSERT_TRUE(journal.begin(fd, file, old, fresh));
    ASSERT_EQ(::pwrite(fd, fresh.data(), 100, 0), 100);
    ::close(fd);
}

} // namespace

TEST(InPlaceJournal, WaitsForAFileThatCannotBeFound)
{
    // The file's folder is away (a stick unplugged, a folder renamed) at
    // the next starts: the journal stays, and a start once it is back puts
    // the old bytes back.
    TempDir dir;
    const std::string folder = dir.file("stick");
    const std::string file = folder + "/names.txt";
    const std::string state = dir.file("state");
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string old = asFile(numberedLines(300, 'o'));
    const std::string fresh = asFile(numberedLines(400, 'n'));
    interruptSave(file, old, fresh);
    const std::string halfWritten = readBytes(file);
    ASSERT_EQ(::rename(folder.c_str(), dir.file("away").c_str()), 0);
    for (int start = 0; start < 2; ++start) {
        const std::vector<std::string> messages = recoverInterruptedSaves();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(
            messages.front(), testing::HasSubstr("\"" + file + "\" was interrupted, and the file cannot be found"));
        EXPECT_EQ(entriesIn(state + "/tombolix/journals").size(), 1u);
    }
    ASSERT_EQ(::rename(dir.file("away").c_str(), folder.c_str()), 0);
    EXPECT_EQ(readBytes(file), halfWritten);
    EXPECT_EQ(recoverInterruptedSaves(), std::vector<std::string>{});
    EXPECT_EQ(readBytes(file), old);
    EXPECT_FALSE(testing_support::fileExists(state + "/tombolix/journals"));
    ::unsetenv("XDG_STATE_HOME");
}

TEST(InPlaceJournal, JournalsLeftByEarlierVersionsAreRead)
{
    // Earlier versions kept their journals in $XDG_STATE_HOME/Tombolix; the
    // state folder is now tombolix, beside the draw history.
    TempDir dir;
    const std::string file = dir.file("names.txt");
    const std::string state = dir.file("state");
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::string old = asFile(numberedLines(300, 'o'));
    const std::string fresh = asFile(numberedLines(400, 'n'));
    interruptSave(file, old, fresh);
    const std::string name = entriesIn(state + "/tombolix/journals").front();
    ASSERT_EQ(::mkdir((state + "/Tombolix").c_str(), 0700), 0);
    ASSERT_EQ(::rename((state + "/tombolix/journals/" + name).c_str(), (state + "/Tombolix/" + name).c_str()), 0);
    EXPECT_EQ(recoverInterruptedSaves(), std::vector<std::string>{});
    EXPECT_EQ(readBytes(file), old);
    EXPECT_FALSE(testing_support::fileExists(state + "/Tombolix"));
    ::unsetenv("XDG_STATE_HOME");
}

TEST(InPlaceJournal, TheNextSaveOfTheFilePutsItBackFirst)
{
    TempDir dir;
    const std::string file = dir.file("Settings.ini");
    const std::string state = dir.file("state");
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::string old = "[Settings]\r\nHowManyWinners=3\r\n\r\n[Team]\r\nKey=kept\r\n";
    const std::string fresh = "[Settings]\r\nHowManyWinners=12345678\r\n";
    writeBytes(file, old);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        SaveJournal journal;
        ASSERT_TRUE(journal.begin(fd, file, old, fresh));
        ASSERT_EQ(::pwrite(fd, fresh.data(), 20, 0), 20);
    }
    // Only a save that goes in place uses the file as it stands: the check
    // runs on the file it opens.
    recoverInterruptedSave(fd);
    ::close(fd);
    EXPECT_EQ(readBytes(file), old);
    EXPECT_FALSE(testing_support::fileExists(state + "/tombolix/journals"));
    // With no journal, nothing to do and nothing made.
    recoverInterruptedSaves();
    EXPECT_FALSE(testing_support::fileExists(state + "/tombolix/journals"));
    ::unsetenv("XDG_STATE_HOME");
}
