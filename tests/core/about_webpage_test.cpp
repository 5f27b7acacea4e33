/*
 * Checks how a web address and a browser template become the argument words of a launch, and how
 * the browser itself is looked up. The launch tests pass a recording platform to startBrowser,
 * then compare the words it received, so no browser opens. The lookup tests build real folders and
 * files in a temporary folder and hand findBrowserOnPath a colon-separated list of them.
 */
#include "about/webpage.h"
#include "core/testfiles.h"
#include "runtime/ioerror.h"
#include "runtime/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using tombolix::BrowserLookup;
using Words = std::vector<std::string>;

namespace {

// Keeps each argument list in call order and answers with `result`: 0 lets startBrowser return
// normally, an errno value makes it throw.
class RecordingPlatform : public tombolix::Platform {
public:
    int startDetached(const std::vector<std::string>& argv) override
    {
        started.push_back(argv);
        return result;
    }
    std::vector<Words> started;
    int result = 0;
};

// The mode is set explicitly after writing, so the umask has no say in whether the file is
// executable.
void makeProgram(const std::string& path, bool executable = true)
{
    testing_support::writeBytes(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

} // namespace

TEST(OpenWebPage, CommandLineFollowsTheTemplate)
{
    const std::string address = "https://gcc.gnu.org/";
    // `commandLine` is the filled template as one string, blanks kept; `argv` is what gets
    // launched, split at blanks. "  -a   %s " keeps its extra blanks in the first but gives just
    // "-a" and the address in the second.
    struct Case {
        const char* name;
        BrowserLookup browser;
        std::string commandLine;
        Words argv;
    } cases[] = {
        {"one %s", {"/usr/bin/xdg-open", "%s"}, "/usr/bin/xdg-open https://gcc.gnu.org/",
            {"/usr/bin/xdg-open", address}},
        {"%s among options", {"/opt/b", "--new-window %s --x"}, "/opt/b --new-window https://gcc.gnu.org/ --x",
            {"/opt/b", "--new-window", address, "--x"}},
        {"two %s: only the first is filled", {"/opt/b", "%s --title=%s"}, "/opt/b https://gcc.gnu.org/ --title=%s",
            {"/opt/b", address, "--title=%s"}},
        {"no %s: address in front, no blank added", {"/opt/b", "-private"}, "/opt/b https://gcc.gnu.org/-private",
            {"/opt/b", "https://gcc.gnu.org/-private"}},
        {"empty template", {"/opt/b", ""}, "/opt/b https://gcc.gnu.org/", {"/opt/b", address}},
        {"empty path: the launcher gets no program", {"", "%s"}, " https://gcc.gnu.org/", {"", address}},
        {"blanks around words", {"/opt/b", "  -a   %s "}, "/opt/b   -a   https://gcc.gnu.org/ ",
            {"/opt/b", "-a", address}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tombolix::browserCommandLine(c.browser, address), c.commandLine) << c.name;
        RecordingPlatform platform;
        tombolix::startBrowser(platform, c.browser, address);
        // Stops here on a wrong count, since started[0] must exist for the next check.
        ASSERT_EQ(platform.started.size(), 1u) << c.name;
        EXPECT_EQ(platform.started[0], c.argv) << c.name;
    }
}

TEST(OpenWebPage, StartFailureNamesTheCommandLineAndErrorCode)
{
    RecordingPlatform platform;
    platform.result = ENOENT;
    try {
        tombolix::startBrowser(platform, {"", "%s"}, "https://upx.github.io/");
        FAIL() << "no failure raised";
    } catch (const tombolix::Failure& failure) {
        // Two blanks follow "execute": one from the message, one from the command line, which
        // starts with a blank when the path is empty. The 2 is ENOENT.
        EXPECT_STREQ(failure.what(), "Failed to execute  https://upx.github.io/ : 2");
    }
    EXPECT_EQ(platform.started.size(), 1u);
}

// No shell reads the address: blanks, quotes and shell syntax in it reach
// the browser as one argument.
TEST(OpenWebPage, TheAddressIsOneArgument)
{
    // The empty address must still arrive as a second, empty word, and a leading dash must not
    // change how the address is passed.
    for (const std::string& address :
        {std::string("https://example.org/?a=1&b=%20"), std::string("https://example.org/a b'c\"d"),
            std::string("https://x/$(touch /tmp/p);`id`|cat>y"), std::string("-the-address"), std::string("")}) {
        RecordingPlatform platform;
        tombolix::startBrowser(platform, {"/usr/bin/xdg-open", "%s"}, address);
        ASSERT_EQ(platform.started.size(), 1u);
        EXPECT_EQ(platform.started[0], (Words{"/usr/bin/xdg-open", address})) << address;
    }
}

TEST(OpenWebPage, BrowserLookupPrefersXdgOpenThenSearchesThePathInOrder)
{
    testing_support::TempDir dir;
    const std::string first = dir.file("first");
    const std::string second = dir.file("second dir");
    const std::string third = dir.file("third");
    ::mkdir(first.c_str(), 0755);
    ::mkdir(second.c_str(), 0755);
    ::mkdir(third.c_str(), 0755);

    // Nothing usable: a plain file, a folder with a browser's name.
    makeProgram(first + "/xdg-open", false);
    ::mkdir((first + "/sensible-browser").c_str(), 0755);
    // The second folder has a blank in its name and a trailing slash here; the paths expected
    // below still have a single slash before the program.
    const std::string path = first + ":" + second + "/:" + third;
    EXPECT_EQ(tombolix::findBrowserOnPath(path).path, "");
    // The template is filled in even when no browser was found, so an empty `path` is the sign of
    // failure.
    EXPECT_EQ(tombolix::findBrowserOnPath(path).parameters, "%s");
    EXPECT_EQ(tombolix::findBrowserOnPath("").path, "");

    makeProgram(second + "/x-www-browser");
    EXPECT_EQ(tombolix::findBrowserOnPath(path).path, second + "/x-www-browser");
    makeProgram(third + "/sensible-browser");
    // The program's name outranks folder order: this one wins from the third folder although
    // x-www-browser sits in the second.
    EXPECT_EQ(tombolix::findBrowserOnPath(path).path, third + "/sensible-browser");
    makeProgram(third + "/xdg-open");
    const BrowserLookup found = tombolix::findBrowserOnPath(path);
    EXPECT_EQ(found.path, third + "/xdg-open");
    EXPECT_EQ(found.parameters, "%s");
    makeProgram(second + "/xdg-open");
    // For the same name the earlier folder wins, and the non-executable xdg-open in the first is
    // still passed over.
    EXPECT_EQ(tombolix::findBrowserOnPath(path).path, second + "/xdg-open");
}

TEST(OpenWebPage, BrowserLookupIgnoresRelativeAndEmptyPathEntries)
{
    // A browser in the current folder is found only through its absolute
    // folder, never through "", "." or a relative entry.
    testing_support::TempDir dir;
    makeProgram(dir.file("xdg-open"));
    const std::string relative = dir.path().substr(1); // the same folder, seen from "/"
    std::string previous(4096, '\0');
    ASSERT_NE(::getcwd(previous.data(), previous.size()), nullptr);
    // getcwd leaves a NUL-terminated path in the buffer; the rest is cut off.
    previous.resize(previous.find('\0'));

    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // Splits into an empty entry, "." and two more empty ones, each of which would mean the
    // current folder to a shell.
    const std::string fromEmptyEntries = tombolix::findBrowserOnPath(":.::").path;
    ASSERT_EQ(::chdir("/"), 0);
    const std::string fromRelativeEntry = tombolix::findBrowserOnPath(relative).path;
    // The working folder belongs to the whole process, so it is put back before the results are
    // checked.
    ASSERT_EQ(::chdir(previous.c_str()), 0);

    EXPECT_EQ(fromEmptyEntries, "");
    EXPECT_EQ(fromRelativeEntry, "");
    // A missing folder and a relative entry are skipped without ending the search, which goes on
    // to the absolute folder.
    EXPECT_EQ(tombolix::findBrowserOnPath("/nonexistent:" + relative + ":" + dir.path()).path, dir.file("xdg-open"));
}
