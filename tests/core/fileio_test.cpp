// Reading and replacing files: a save never destroys the previous file, a
// killed save leaves the old file or the new one whole, FIFOs and files that
// never end are read within limits, and links planted in shared folders are
// not followed.
#include "core/testfiles.h"
#include "runtime/fileio.h"
#include "runtime/ioerror.h"
#include "runtime/textfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tombolix;
using testing_support::messageOf;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;
using testing_support::writeTextFile;

namespace {

constexpr uid_t kOtherUser = 54321;

std::vector<std::string> entriesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> readLines(const std::string& path, const StreamLimits& limits = {})
{
    std::vector<std::string> lines;
    TextFileReader reader(path, std::size_t{1} << 20, limits);
    std::string_view line;
    while (reader.nextLine(line))
        lines.emplace_back(line);
    reader.close();
    return lines;
}

// Runs `step` in a child process as an unprivileged user, who obeys the
// permission bits that root passes by; the child's exit code: 0 when the
// step returned true, 1 when false, 2 when the child could not become that
// user, 3 when the step raised.
int runAsOtherUser(const std::function<bool()>& step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 2;
        if (::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0) {
            try {
                code = step() ? 0 : 1;
            } catch (...) {
                code = 3;
            }
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The errno value that opening `path` for reading fails with, 0 when it opens.
int errnoOfOpening(const std::string& path)
{
    InputFile file;
    return file.open(path);
}

} // namespace

TEST(IoErrors, EveryErrnoGetsATrueMessage)
{
    struct Case {
        int err;
        IoAccess access;
        std::string message;
    };
    const std::vector<Case> cases{
        {EACCES, IoAccess::Read, "Access denied"},
        {ENOSPC, IoAccess::Write, "Disk Full"},
        {EDQUOT, IoAccess::Write, "Disk Full"},
        {EMFILE, IoAccess::Read, "Too many open files"},
        {ELOOP, IoAccess::Read, "Invalid filename"},
        {EROFS, IoAccess::Write, "Unknown Run-Time error : 150"},
        // The device's read fault and write fault, among the device errors.
        {EIO, IoAccess::Read, "Unknown Run-Time error : 161"},
        {EIO, IoAccess::Write, "Unknown Run-Time error : 160"},
        // Numbers that Linux shares with the table must not show its texts.
        {ESRCH, IoAccess::Read, "Unknown Run-Time error : 1003"},
        {EINTR, IoAccess::Read, "Unknown Run-Time error : 1004"},
        {ENOTBLK, IoAccess::Read, "Unknown Run-Time error : 1015"},
        {ENETDOWN, IoAccess::Read, "Unknown Run-Time error : 1100"},
        {EISCONN, IoAccess::Write, "Unknown Run-Time error : 1106"},
        // The others keep their own number.
        {EXDEV, IoAccess::Write, "Unknown Run-Time error : 018"},
        {EINVAL, IoAccess::Read, "Unknown Run-Time error : 022"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ioErrorMessage(ioErrorNumber(c.err, "/x", c.access)), c.message) << "errno " << c.err;
    for (int err = 1; err < 200; ++err) {
        const int number = ioErrorNumber(err, "/x", IoAccess::Read);
        const bool tableText = ioErrorMessage(number).find("Unknown Run-Time error") == std::string::npos;
        const bool meant = err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP || err == EMFILE
            || err == ENFILE || err == EACCES || err == EPERM || err == EEXIST || err == ENOTEMPTY || err == EISDIR
            || err == ETXTBSY || err == EBUSY || err == ENXIO || err == EBADF || err == ENOSPC || err == EDQUOT
            || err == EFBIG;
        EXPECT_EQ(tableText, meant) << "errno " << err << " shows " << ioErrorMessage(number);
    }
    EXPECT_THROW(raiseIoError(ENOMEM, "/x", IoAccess::Read), std::bad_alloc);
}

TEST(FileReplacement, KeepsTheLinkTheOwnerAndTheMode)
{
    TempDir dir;
    const std::string target = dir.file("real.txt");
    const std::string link = dir.file("link.txt");
    writeBytes(target, "old\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), kOtherUser, kOtherUser), 0);
    }

    writeTextFile(link, {"Ann", "Bob"});
    struct stat info { };
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readBytes(target), "Ann\r\nBob\r\n");
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, kOtherUser);
    }
    EXPECT_EQ(entriesIn(dir.path()), (std::vector<std::string>{"link.txt", "real.txt"}));

    // A dangling link gets the file it points to.
    ASSERT_EQ(::symlink("made.ini", dir.file("dangling.ini").c_str()), 0);
    replaceFileContents(dir.file("dangling.ini"), "[S]\r\n");
    EXPECT_EQ(readBytes(dir.file("made.ini")), "[S]\r\n");
}

TEST(FileReplacement, UnfinishedOrFailedLeavesTheOldFile)
{
    TempDir dir;
    const std::string file = dir.file("names.txt");
    writeBytes(file, "old\r\n");
    {
        TextFileWriter writer(file);
        writer.writeLine(std::string(3 << 20, 'n')); // past the buffer: on disk already
        // Dropped without close(), as when a failure ends the save.
    }
    EXPECT_EQ(readBytes(file), "old\r\n");
    EXPECT_EQ(entriesIn(dir.path()), std::vector<std::string>{"names.txt"});

    // /dev/full is a device: written as it is, and the failure is the disk's.
    EXPECT_EQ(messageOf([] { writeTextFile("/dev/full", {"a line"}); }), "Disk Full");
    EXPECT_EQ(messageOf([] { replaceFileContents("/dev/full", "a line"); }), "Disk Full");
}

TEST(FileReplacement, WritesInPlaceWhereOnlyTheFileIsWritable)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    const std::string folder = dir.file("shut");
    const std::string file = folder + "/names.txt";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeBytes(file, "old content\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

    EXPECT_EQ(runAsOtherUser([&] {
        writeTextFile(file, {"new"});
        replaceFileContents(file + ".ini", "x"); // a new file: the folder refuses it
        return false;
    }),
        3);
    EXPECT_EQ(readBytes(file), "new\r\n");
    EXPECT_EQ(runAsOtherUser([&] {
        replaceFileContents(file, "[Settings]\r\n");
        return true;
    }),
        0);
    EXPECT_EQ(readBytes(file), "[Settings]\r\n");
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(entriesIn(folder), std::vector<std::string>{"names.txt"});
}

TEST(FileReplacement, RemovesOnlyOurStaleTemporaryFiles)
{
    TempDir dir;
    const std::string file = dir.file("Settings.ini");
    writeBytes(file, "[Old]\r\n");
    const std::vector<std::string> kept{
        ".Settings.ini.ABCDEFGH.tmp", // not our pattern
        ".Settings.ini.abcdefg.tmp", // one letter short
        ".Other.ini.abcdefgh.tmp", // another file's
        ".Settings.ini.held0000.tmp", // a save that is still running
    };
    for (const std::string& name : kept)
        writeBytes(dir.file(name), "x");
    writeBytes(dir.file(".Settings.ini.k1lled00.tmp"), "half");
    const int held = ::open(dir.file(".Settings.ini.held0000.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::vector<std::string> expected = kept;
    expected.push_back("Settings.ini");
    if (::geteuid() == 0) {
        // Another user's file of our pattern is not ours to remove.
        writeBytes(dir.file(".Settings.ini.others00.tmp"), "x");
        ASSERT_EQ(::chown(dir.file(".Settings.ini.others00.tmp").c_str(), kOtherUser, kOtherUser), 0);
        expected.push_back(".Settings.ini.others00.tmp");
    }
    std::sort(expected.begin(), expected.end());

    replaceFileContents(file, "[New]\r\n");
    ::close(held);
    EXPECT_EQ(readBytes(file), "[New]\r\n");
    EXPECT_EQ(entriesIn(dir.path()), expected);
}

TEST(FileReplacement, AKilledSaveLeavesTheOldFileOrTheNewOneWhole)
{
    TempDir dir;
    const std::string settings = dir.file("Settings.ini");
    const std::string names = dir.file("names.txt");
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i)
        lines.push_back(
            "ExcludedCompetitorsLine" + std::to_string(i) + "=" + std::string(100, static_cast<char>('a' + i % 26)));
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    const std::string old = "[Settings]\r\nHowManyWinners=3\r\n";
    writeBytes(settings, old);
    writeBytes(names, old);

    std::mt19937 random(7);
    int killedMidway = 0;
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) {
                replaceFileContents(settings, bytes);
                writeTextFile(names, lines);
                replaceFileContents(settings, old);
                writeTextFile(names, {"[Settings]", "HowManyWinners=3"});
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (const std::string& path : {settings, names}) {
            const std::string now = readBytes(path);
            EXPECT_TRUE(now == old || now == bytes) << path << " holds " << now.size() << " bytes";
            killedMidway += now == bytes ? 1 : 0;
        }
    }
    // The next saves remove what the killed ones left behind.
    replaceFileContents(settings, old);
    writeTextFile(names, {"Ann"});
    EXPECT_EQ(entriesIn(dir.path()), (std::vector<std::string>{"Settings.ini", "names.txt"}));
    RecordProperty("rounds that left a new file", killedMidway);
}

TEST(SharedFolders, LinksPlantedByOthersAreNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant another user's link";
    TempDir dir;
    const std::string shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir.file("victim.txt");
    writeBytes(victim, "precious\r\n");
    const std::string planted = shared + "/Settings.ini";
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), kOtherUser, kOtherUser), 0);

    std::string bytes;
    EXPECT_EQ(messageOf([&] { readLines(planted); }), "Access denied");
    EXPECT_EQ(messageOf([&] { readWholeFile(planted, bytes); }), "Unable to open file \"" + planted + "\"");
    EXPECT_EQ(messageOf([&] { writeTextFile(planted, {"x"}); }), "Access denied");
    EXPECT_EQ(messageOf([&] { replaceFileContents(planted, "x"); }), "Unable to create file \"" + planted + "\"");
    EXPECT_EQ(readBytes(victim), "precious\r\n");
    // Nor is one of ours that leads on to the planted one, where the
    // kernel's protected_symlinks guards the steps after the first.
    const std::string chained = shared + "/chained.txt";
    ASSERT_EQ(::symlink(planted.c_str(), chained.c_str()), 0);
    if (readBytes("/proc/sys/fs/protected_symlinks").substr(0, 1) == "1") {
        EXPECT_EQ(errnoOfOpening(chained), EACCES);
    }

    // Another user's plain file there is read as it is.
    const std::string theirs = shared + "/theirs.txt";
    writeBytes(theirs, "theirs\r\n");
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(readLines(theirs), std::vector<std::string>{"theirs"});

    // A link of our own there, or one of the folder's owner, is followed.
    const std::string own = shared + "/own.txt";
    ASSERT_EQ(::symlink(victim.c_str(), own.c_str()), 0);
    EXPECT_EQ(readLines(own), std::vector<std::string>{"precious"});
    ASSERT_EQ(::chown(shared.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(readLines(planted), std::vector<std::string>{"precious"});
}

TEST(SharedFolders, ALinkPlantedWhileASaveRunsIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant another user's link";
    // Another user keeps swapping an empty file of theirs for a link to ours
    // while we read under its name: whatever moment the swap lands, we read
    // their file or are refused, never the file behind the link.
    TempDir dir;
    const std::string shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir.file("victim.txt");
    writeBytes(victim, "precious\r\n");
    const std::string name = shared + "/names.txt";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0
            || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(1);
        const std::string staged = shared + "/.staged";
        for (;;) {
            // Failures only skip a swap.
            if (::symlink(victim.c_str(), staged.c_str()) == 0)
                ::rename(staged.c_str(), name.c_str());
            if (const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666); fd >= 0) {
                ::close(fd);
                ::rename(staged.c_str(), name.c_str());
            }
        }
    }
    // Until both kinds of opening have been seen a good many times; a
    // loaded machine may keep the swapper waiting for a while.
    int refused = 0;
    int read = 0;
    int leaked = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((refused < 100 || read < 100) && std::chrono::steady_clock::now() < giveUp) {
        std::string bytes;
        try {
            read += readWholeFile(name, bytes) ? 1 : 0;
            leaked += bytes.empty() ? 0 : 1;
        } catch (const ESettingsFileError&) {
            ++refused;
        }
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    EXPECT_EQ(leaked, 0);
    EXPECT_GE(refused, 100);
    EXPECT_GE(read, 100);
}

TEST(OpenFiles, StandardStreamsAndOpenDescriptorsWorkAsFileNames)
{
    TempDir dir;
    const std::string names = dir.file("names.txt");
    writeBytes(names, "Ann\r\nBob\r\n");

    // A file on the standard input, and a pipe behind /dev/fd/N.
    const int saved = ::dup(0);
    const int file = ::open(names.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::dup2(file, 0), 0);
    EXPECT_EQ(readLines("/dev/stdin"), (std::vector<std::string>{"Ann", "Bob"}));
    ASSERT_EQ(::dup2(saved, 0), 0);
    ::close(saved);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ASSERT_EQ(::write(pipe[1], "Cy\n", 3), 3);
    ::close(pipe[1]);
    EXPECT_EQ(readLines("/dev/fd/" + std::to_string(pipe[0])), std::vector<std::string>{"Cy"});
    EXPECT_EQ(readLines("/proc/self/fd/" + std::to_string(file)), (std::vector<std::string>{"Ann", "Bob"}));
    ::close(pipe[0]);

    // Writing to a pipe by its name, and to an open file: at its end, the
    // file kept (as ">>" would), never replaced by another.
    ASSERT_EQ(::pipe(pipe), 0);
    writeTextFile("/dev/fd/" + std::to_string(pipe[1]), {"Dee"});
    ::close(pipe[1]);
    char got[16] = {};
    EXPECT_EQ(::read(pipe[0], got, sizeof got), 5);
    EXPECT_EQ(std::string(got), "Dee\r\n");
    ::close(pipe[0]);
    const int output = ::open(names.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(output, 0);
    struct stat before { };
    ASSERT_EQ(::stat(names.c_str(), &before), 0);
    writeTextFile("/dev/fd/" + std::to_string(output), {"Eve"});
    ::close(output);
    ::close(file);
    struct stat after { };
    ASSERT_EQ(::stat(names.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readBytes(names), "Ann\r\nBob\r\nEve\r\n");
}

TEST(SettingsFileReading, OnlyAMissingFileGivesDefaults)
{
    TempDir dir;
    std::string bytes = "untouched";
    EXPECT_FALSE(readWholeFile(dir.file("missing.ini"), bytes));
    writeBytes(dir.file("plain"), "x");
    EXPECT_FALSE(readWholeFile(dir.file("plain/Settings.ini"), bytes));
    EXPECT_FALSE(readWholeFile(dir.path(), bytes));
    EXPECT_EQ(bytes, "untouched");

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const std::string closed = dir.file("closed");
    ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
    writeBytes(closed + "/Settings.ini", "[Settings]\r\n");
    writeBytes(dir.file("unreadable.ini"), "[Settings]\r\n");
    ASSERT_EQ(::chmod(dir.file("unreadable.ini").c_str(), 0200), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const std::string& path : {closed + "/Settings.ini", dir.file("unreadable.ini")}) {
        std::string message;
        EXPECT_EQ(runAsOtherUser([&] {
            std::string got;
            message = messageOf([&] { readWholeFile(path, got); });
            return message == "Unable to open file \"" + path + "\"";
        }),
            0)
            << path;
    }
}
