#include "core/testfiles.h"
#include "runtime/platform.h"
#include "settings/settingspath.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tombolix;
using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

class FoldersPlatform : public Platform {
public:
    std::string programFile() override { return program; }
    std::string userConfigFolder() override { return config; }
    std::string program;
    std::string config;
};

} // namespace

TEST(SettingsPath, FolderAndNameParts)
{
    EXPECT_EQ(programFolderOf("/opt/tombolix/bin/tombolix"), "/opt/tombolix/bin/");
    EXPECT_EQ(programFolderOf("/tombolix"), "/");
    EXPECT_EQ(programFolderOf("tombolix"), "");
    EXPECT_EQ(perUserSettingsFolder("/home/u/.config", "/opt/"), "/home/u/.config/Tombolix/");
    EXPECT_EQ(perUserSettingsFolder("/", "/opt/"), "/Tombolix/");
    EXPECT_EQ(perUserSettingsFolder("", "/opt/"), "/opt/");
    EXPECT_EQ(fileNamePart("Settings.ini"), "Settings.ini");
    EXPECT_EQ(fileNamePart("/a/b/p.ini"), "p.ini");
    // Only "/" separates on this system.
    EXPECT_EQ(fileNamePart("c:\\x\\p.ini"), "c:\\x\\p.ini");
    EXPECT_EQ(fileNamePart("/a/"), "");
}

TEST(SettingsPath, ProbeLeavesNothingBehind)
{
    TempDir dir;
    // An earlier probe file is overwritten and removed like a fresh one,
    // with or without the trailing "/".
    writeBytes(dir.file("chk.tmp"), "left over from a crash");
    EXPECT_TRUE(directoryIsWritable(dir.path()));
    EXPECT_FALSE(fileExists(dir.file("chk.tmp")));
    EXPECT_TRUE(directoryIsWritable(dir.path() + "/"));
    EXPECT_FALSE(fileExists(dir.file("chk.tmp")));
}

TEST(SettingsPath, ProbeFailsQuietly)
{
    TempDir dir;
    writeBytes(dir.file("plain"), "x");
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(dir.file("sub/chk.tmp").c_str(), 0777), 0);
    EXPECT_FALSE(directoryIsWritable(dir.file("missing")));
    EXPECT_FALSE(directoryIsWritable(dir.file("plain/below")));
    EXPECT_FALSE(directoryIsWritable(dir.file("sub")));
}

TEST(SettingsPath, ResolvesByTheProgramFolder)
{
    TempDir dir;
    writeBytes(dir.file("plain"), "x");
    FoldersPlatform platform;
    platform.config = dir.file("config");

    // A writable program folder: the name exactly as given.
    platform.program = dir.file("tombolix");
    EXPECT_EQ(resolveSettingsPath(platform, "Settings.ini"), "Settings.ini");
    EXPECT_EQ(resolveSettingsPath(platform, "/elsewhere/p.ini"), "/elsewhere/p.ini");
    EXPECT_FALSE(fileExists(dir.file("chk.tmp")));

    // Not writable: the file-name part in the per-user folder, created by
    // nobody but the first save.
    platform.program = dir.file("plain/bin/tombolix");
    EXPECT_EQ(resolveSettingsPath(platform, "Settings.ini"), dir.file("config/Tombolix/Settings.ini"));
    EXPECT_EQ(resolveSettingsPath(platform, "/elsewhere/p.ini"), dir.file("config/Tombolix/p.ini"));
    EXPECT_FALSE(fileExists(dir.file("config")));

    // No configuration folder: the program folder all the same.
    platform.config.clear();
    EXPECT_EQ(resolveSettingsPath(platform, "/elsewhere/p.ini"), dir.file("plain/bin/p.ini"));

    // Without a known program file there is no folder to probe.
    platform.program.clear();
    platform.config = dir.file("config");
    EXPECT_EQ(resolveSettingsPath(platform, "Settings.ini"), dir.file("config/Tombolix/Settings.ini"));
}
