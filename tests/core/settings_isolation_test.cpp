// Settings files under conditions a test cannot set up in its own process:
// a full disk (a small file system in a private mount namespace) and the
// permission checks that root bypasses (the child becomes "nobody").
#include "core/testfiles.h"
#include "settings/inifile.h"
#include "settings/settingspath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <iterator>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tombolix;
using testing_support::inChild;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

constexpr uid_t kNobody = 65534;

// In a child: from root to the unprivileged "nobody"; a test run by an
// ordinary user is subject to permission bits already.
bool dropPrivileges()
{
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

void openUpForAnyone(const std::string& folder, mode_t mode)
{
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
}

long entriesIn(const std::string& folder)
{
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
}

} // namespace

TEST(SettingsFileIsolated, AFullDiskLeavesThePreviousFileWhole)
{
    TempDir dir;
    const std::string folder = dir.file("disk");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    const int status = inChild([&] {
        // Prefer a real full file system; where mount namespaces are not to
        // be had, a file-size limit makes the same write fail the same way.
        const bool tmpfs = ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
        const std::string path = folder + "/Settings.ini";
        IniFile ini(path);
        ini.writeString("Settings", "ParseFrom", "#>by *#");
        ini.writeString("Settings", "HowManyWinners", "3");
        ini.save();
        const std::string before = readBytes(path);
        if (tmpfs) {
            const std::string block(4096, 'f');
            FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
            while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size()
                && std::fflush(filler) == 0) { }
            if (filler)
                std::fclose(filler);
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{before.size() + 16, before.size() + 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        try {
            ini.writeString("Settings", "AllowDuplicateWinners", std::string(16384, 'x'));
            ini.save();
            return 2;
        } catch (const EInOutError& failure) {
            if (std::string(failure.what()) != "Disk Full")
                return 3;
        }
        if (readBytes(path) != before)
            return 4;
        // Settings.ini and the filler; no half-written replacement.
        if (entriesIn(folder) != (tmpfs ? 2 : 1))
            return 5;
        return tmpfs ? 0 : 10;
    });
    if (status == 10)
        std::printf("note: no mount namespace; the full disk was a file-size limit\n");
    EXPECT_TRUE(status == 0 || status == 10) << "child status " << status;
}

TEST(SettingsFileIsolated, OnlyAFileWeMayWriteIsReplaced)
{
    TempDir dir;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to another user";
    const std::string path = dir.file("Settings.ini");
    writeBytes(path, "[S]\r\nK=old\r\n");

    // Anyone may write the folder but not the file: the file stays as it is
    // although a rename could have replaced it.
    openUpForAnyone(dir.path(), 0777);
    EXPECT_EQ(inChild([&] {
        if (!dropPrivileges())
            return 98;
        IniFile ini(path);
        try {
            ini.writeString("S", "K", "new");
            ini.save();
        } catch (const ESettingsFileError& failure) {
            return std::string(failure.what()) == "Unable to create file \"" + path + "\"" ? 0 : 3;
        }
        return 2;
    }),
        0);
    EXPECT_EQ(readBytes(path), "[S]\r\nK=old\r\n");

    // The file is ours but the folder is not: written in place.
    openUpForAnyone(dir.path(), 0755);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(inChild([&] {
        if (!dropPrivileges())
            return 98;
        IniFile ini(path);
        ini.writeString("S", "K", "new");
        ini.writeString("S", "L", "more");
        ini.save();
        return 0;
    }),
        0);
    EXPECT_EQ(readBytes(path), "[S]\r\nK=new\r\nL=more\r\n");
    EXPECT_EQ(entriesIn(dir.path()), 1);
}

TEST(SettingsFileIsolated, ProbeObeysTheRightsOfItsFile)
{
    TempDir dir;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to another user";
    const std::string readOnly = dir.file("readonly");
    const std::string sticky = dir.file("sticky");
    const std::string open = dir.file("open");
    for (const std::string& folder : {readOnly, sticky, open})
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    openUpForAnyone(dir.path(), 0755);
    openUpForAnyone(open, 0777);
    openUpForAnyone(readOnly, 0777);
    writeBytes(readOnly + "/chk.tmp", "mine");
    ASSERT_EQ(::chmod((readOnly + "/chk.tmp").c_str(), 0444), 0);
    // In a sticky folder the probe may write root's file but not delete it.
    openUpForAnyone(sticky, 01777);
    writeBytes(sticky + "/chk.tmp", "");
    ASSERT_EQ(::chmod((sticky + "/chk.tmp").c_str(), 0666), 0);

    const int status = inChild([&] {
        if (!dropPrivileges())
            return 98;
        if (!directoryIsWritable(open))
            return 2;
        if (directoryIsWritable(readOnly))
            return 3;
        if (!directoryIsWritable(sticky))
            return 4;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(readOnly + "/chk.tmp"), "mine");
    EXPECT_EQ(readBytes(sticky + "/chk.tmp"), "HelloWorld");
    EXPECT_EQ(entriesIn(open), 0);
}
