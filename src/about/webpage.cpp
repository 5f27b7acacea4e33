/*
 * Finds a program that can open web pages and starts it on an address. The lookup turns a
 * PATH-style list into a BrowserLookup, with an empty path when no candidate matched. startBrowser
 * then joins that path and its filled template into one line of text, splits the line back into
 * words and hands these to the platform. The same text names the command in the failure message.
 */
#include "about/webpage.h"

#include "runtime/ioerror.h"
#include "runtime/platform.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tombolix {

namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat info { };
    // A folder can pass the X_OK test too, since for folders that bit means they may be entered,
    // so only regular files count. stat follows symbolic links, so a link to a program is
    // accepted.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string systemSearchPath()
{
    // Called without a buffer, confstr only returns the size it needs, the closing null byte
    // included; 0 means the system has no value to give.
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0)
        return "/usr/bin:/bin";
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    // Drops the null byte counted in the size, which would otherwise end up inside the last
    // folder's name.
    path.resize(size - 1);
    return path;
}

} // namespace

BrowserLookup findBrowserOnPath(std::string_view searchPath)
{
    static constexpr std::string_view candidates[] = {"xdg-open", "sensible-browser", "x-www-browser"};
    // Names are the outer loop, so preference beats folder order: xdg-open in the last folder wins
    // over sensible-browser in the first.
    for (const std::string_view name : candidates) {
        std::size_t start = 0;
        // For "/a:/b" (size 5) start goes 0, 3, 6, and 6 ends the loop. The last folder needs no
        // colon after it.
        while (start <= searchPath.size()) {
            std::size_t end = searchPath.find(':', start);
            if (end == std::string_view::npos)
                end = searchPath.size();
            std::string folder(searchPath.substr(start, end - start));
            // Moves on before the checks below, so that a skipped entry cannot be read again for
            // ever.
            start = end + 1;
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
    // A PATH that is set but empty does not fall back to the system's list: it has no absolute
    // folder, so no browser is found.
    return findBrowserOnPath(path ? std::string(path) : systemSearchPath());
}

std::string fillBrowserTemplate(std::string_view parameters, std::string_view address)
{
    std::string filled(parameters);
    // The search runs before the address goes in, so a "%s" within the address is never taken for
    // the placeholder.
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

std::vector<std::string> splitShellWords(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false; // also true for a word made only of quotes ('')
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(std::move(word));
                // A moved-from string has no guaranteed content, so it is emptied before the next
                // word begins.
                word.clear();
                inWord = false;
            }
            ++i;
        } else if (c == '\\') {
            if (i + 1 >= n) {
                // Nothing left to escape: the backslash stands for itself.
                word += c;
                inWord = true;
                ++i;
            } else if (line[i + 1] == '\n') {
                i += 2; // a line continuation joins the two lines
            } else {
                word += line[i + 1];
                inWord = true;
                i += 2;
            }
        } else if (c == '\'') {
            inWord = true;
            const std::size_t close = line.find('\'', i + 1);
            const std::size_t end = close == std::string_view::npos ? n : close;
            // With 'a b' at index 0 the closing quote is at 4: three bytes are appended and
            // reading goes on at 5. Text touching the quotes joins the same word.
            word.append(line.substr(i + 1, end - i - 1));
            i = end == n ? n : end + 1;
        } else if (c == '"') {
            inWord = true;
            ++i;
            while (i < n && line[i] != '"') {
                // Before any other byte the backslash is kept: it is added below as an ordinary
                // byte, and the next turn adds the byte after it.
                if (line[i] == '\\' && i + 1 < n) {
                    const char next = line[i + 1];
                    if (next == '\n') {
                        i += 2;
                        continue;
                    }
                    if (next == '$' || next == '`' || next == '"' || next == '\\') {
                        word += next;
                        i += 2;
                        continue;
                    }
                }
                word += line[i];
                ++i;
            }
            if (i < n)
                ++i; // the closing quote
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

void startBrowser(Platform& platform, const BrowserLookup& browser, std::string_view address)
{
    const std::string commandLine = browserCommandLine(browser, address);
    const int error = platform.startDetached(splitShellWords(commandLine));
    if (error != 0)
        throw Failure("Failed to execute " + commandLine + " : " + std::to_string(error));
}

} // namespace tombolix
