/*
 * Finds a program that can open a web address and starts it with that address. The lookup yields a
 * path and a parameter template, where the first "%s" stands for the address. The template is then
 * filled in two ways that must agree: as separate arguments for the launch, and as one line of
 * text for the error message.
 */
#include "about/webpage.h"

#include "runtime/ioerror.h"
#include "runtime/platform.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tombolix {

namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat info { };
    // Directories can pass the X_OK test too, so the regular-file test has to rule them out.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string systemSearchPath()
{
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0)
        return "/usr/bin:/bin";
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    // confstr counts the terminating null in its size, so the last character is dropped.
    path.resize(size - 1);
    return path;
}

} // namespace

BrowserLookup findBrowserOnPath(std::string_view searchPath)
{
    static constexpr std::string_view candidates[] = {"xdg-open", "sensible-browser", "x-www-browser"};
    // Names are the outer loop: an earlier name in a late folder wins over a later name in the
    // first folder.
    for (const std::string_view name : candidates) {
        std::size_t start = 0;
        while (start <= searchPath.size()) {
            std::size_t end = searchPath.find(':', start);
            if (end == std::string_view::npos)
                end = searchPath.size();
            std::string folder(searchPath.substr(start, end - start));
            // Moves on before the checks below, since their continue would otherwise repeat the
            // same folder forever.
            start = end + 1;
            // Empty and relative entries are skipped, so the result doesn't depend on the current
            // directory.
            if (folder.empty() || folder.front() != '/')
                continue;
            if (folder.back() != '/')
                folder += '/';
            std::string candidate = folder + std::string(name);
            if (isExecutableFile(candidate))
                return {candidate, "%s"};
        }
    }
    return {std::string(), "%s"};
}

BrowserLookup findDefaultBrowser()
{
    const char* path = std::getenv("PATH");
    // Only an unset PATH falls back to the system path; one set but empty finds nothing.
    return findBrowserOnPath(path ? std::string(path) : systemSearchPath());
}

std::string fillBrowserTemplate(std::string_view parameters, std::string_view address)
{
    std::string filled(parameters);
    const std::size_t at = filled.find("%s");
    if (at == std::string::npos)
        filled.insert(0, address);
    else
        filled.replace(at, 2, address);
    return filled;
}

std::string browserCommandLine(const BrowserLookup& browser, std::string_view address)
{
    return browser.path + " " + fillBrowserTemplate(browser.parameters, address);
}

std::vector<std::string> browserArguments(const BrowserLookup& browser, std::string_view address)
{
    // The template's words, split at blanks and nothing else: no shell
    // reads them, so nothing in the address or the template is syntax.
    std::vector<std::string> argv{browser.path};
    bool placed = false;
    for (std::size_t at = 0; at < browser.parameters.size();) {
        const std::size_t end = std::min(browser.parameters.find(' ', at), browser.parameters.size());
        if (end > at) {
            std::string word = browser.parameters.substr(at, end - at);
            // Once placed, later words aren't searched, so a second "%s" stays as it is.
            if (const std::size_t mark = placed ? std::string::npos : word.find("%s"); mark != std::string::npos) {
                word.replace(mark, 2, address);
                placed = true;
            }
            argv.push_back(std::move(word));
        }
        at = end + 1;
    }
    // Without "%s" the address goes in front of the template: of its first
    // word, or as a word of its own before a blank.
    if (!placed) {
        // With address A, "-n" gives "A-n" and " -n" gives "A", "-n". An empty template leaves
        // argv at size 1, so front() isn't reached.
        if (argv.size() > 1 && browser.parameters.front() != ' ')
            argv[1].insert(0, address);
        else
            argv.emplace(argv.begin() + 1, address);
    }
    return argv;
}

void startBrowser(Platform& platform, const BrowserLookup& browser, std::string_view address)
{
    const int error = platform.startDetached(browserArguments(browser, address));
    // Any nonzero result becomes a Failure carrying the command line and the number.
    if (error != 0)
        throw Failure("Failed to execute " + browserCommandLine(browser, address) + " : " + std::to_string(error));
}

} // namespace tombolix
