#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

class Platform;

// What the default-browser lookup yields: the browser program and a
// parameter template holding "%s" where the address goes. The path is empty
// when no browser is known.
struct BrowserLookup {
    std::string path;
    std::string parameters = "%s";
};

// The first of xdg-open, sensible-browser and x-www-browser (in that order of
// preference) that is an executable file in one of the folders of
// `searchPath` (a PATH-style list). Only absolute folders count: an empty or
// relative entry would make the result depend on the current folder.
BrowserLookup findBrowserOnPath(std::string_view searchPath);

// findBrowserOnPath with the process's PATH, or the system's default search
// path when PATH is not set.
BrowserLookup findDefaultBrowser();

// The template with its first "%s" replaced by `address`; without any "%s"
// the address goes in front of the template. Later "%s" stay as they are.
std::string fillBrowserTemplate(std::string_view parameters, std::string_view address);

// The browser's command line: path, one space, the filled template. Nothing
// is quoted, so an empty path leaves a leading space.
std::string browserCommandLine(const BrowserLookup& browser, std::string_view address);

// The browser's argument vector: its path, then the template's words (split
// at blanks only), the first "%s" in them replaced by the address, which
// stays one argument whatever it holds; without any "%s" the address goes in
// front of the template: of its first word, or as a word of its own before
// a leading blank or alone.
std::vector<std::string> browserArguments(const BrowserLookup& browser, std::string_view address);

// Starts the browser on `address` without waiting for it, from its argument
// vector. Throws Failure "Failed to execute <command line> : <error code>"
// when it cannot start.
void startBrowser(Platform& platform, const BrowserLookup& browser, std::string_view address);

} // namespace tombolix
