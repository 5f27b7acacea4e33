/*
 * Answers the program's questions about time, locale and folders, and starts other programs,
 * through Linux and POSIX calls. The Platform methods keep no data of their own: userConfigFolder
 * hands its work to userFolder, and timeSeparator has timeSeparatorFromFormat pick the character
 * out of the locale's format. startDetached is the involved one, with two forks and a pipe that
 * brings the errno value of a failed start back to the caller.
 */
#include "runtime/platform.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tombolix {

std::uint32_t Platform::tickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // The cut to 32 bits makes the count wrap, yet an unsigned difference stays right across it:
    // from 4294967290 to 5 is 11 ms.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

LocalDateTime Platform::now()
{
    // One clock reading gives both the seconds and the milliseconds, so they cannot disagree at a
    // second's turn.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

std::string Platform::timeSeparator()
{
    // Reads the process's current LC_TIME; the window asks again when the
    // desktop reports a locale change.
    const char* format = ::nl_langinfo(T_FMT);
    std::string separator = timeSeparatorFromFormat(format ? format : "");
    return separator.empty() ? std::string(":") : separator;
}

std::string Platform::programFile()
{
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t got = ::readlink("/proc/self/exe", path.data(), path.size());
        if (got < 0)
            return {};
        // readlink cuts a long path without an error and adds no terminator. A result that fills
        // the buffer may therefore be cut, and is read again into one twice as large.
        if (static_cast<std::size_t>(got) < path.size()) {
            path.resize(static_cast<std::size_t>(got));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string userFolder(const char* variable, const char* underHome)
{
    std::string folder;
    // A relative path is ignored here and for HOME, since its meaning would change with the
    // current folder.
    if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeFolder = home && home[0] == '/' ? home : "";
        if (homeFolder.empty()) {
            // The user database steps in only when HOME is unset or not absolute.
            if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
                homeFolder = pw->pw_dir;
        }
        if (homeFolder.empty())
            return {};
        folder = homeFolder + "/" + underHome;
    }
    // The size test keeps a lone "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string Platform::userConfigFolder()
{
    return userFolder("XDG_CONFIG_HOME", ".config");
}

int Platform::startDetached(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv.front().empty())
        return ENOENT;
    // These pointers borrow the strings of argv. The list is built before the fork, so the child
    // need not allocate memory for it; execvp needs the null at its end.
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The grandchild reports a failed exec through a close-on-exec pipe; a
    // successful exec closes the pipe with nothing written.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return err;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        // The second fork leaves a process that does not lead the new session, so it cannot gain a
        // controlling terminal by opening one.
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            const int err = errno;
            (void)!::write(report[1], &err, sizeof err);
            ::_exit(1);
        }
        // The middle process leaves at once, so the caller's waitpid is short and the started
        // program is never the caller's child to reap. SIGPIPE is reset next because an ignored
        // signal stays ignored through exec.
        if (grandchild > 0)
            ::_exit(0);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(args[0], args.data());
        const int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // Collects the middle process so that no zombie remains. Its status is not used: errors come
    // through the pipe.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    int err = 0;
    ssize_t got;
    // This read ends only when no write end is left open, which is why the parent closed its own
    // copy before waiting.
    do {
        got = ::read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // A full int is the errno value of the failed fork or exec; end of file, 0 bytes, means that
    // exec took place.
    return got == static_cast<ssize_t>(sizeof err) ? err : 0;
}

Platform& systemPlatform()
{
    static Platform platform;
    return platform;
}

std::string timeSeparatorFromFormat(std::string_view format)
{
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        std::size_t conversion = i + 1;
        // Skip strftime flags and the E/O modifiers ("%-H", "%OH").
        while (conversion < format.size()
            && (format[conversion] == '-' || format[conversion] == '_' || format[conversion] == '0'
                || format[conversion] == '^' || format[conversion] == '#' || format[conversion] == 'E'
                || format[conversion] == 'O'))
            ++conversion;
        if (conversion >= format.size())
            return {};
        const char c = format[conversion];
        // These conversions stand for a whole time and show no separator in the format itself, so
        // ":" is assumed.
        if (c == 'T' || c == 'R' || c == 'r')
            return ":";
        if (c == '%') {
            // Steps over both percent signs, so that "%%H" is not taken for an hour.
            i = conversion;
            continue;
        }
        if (c != 'H' && c != 'I' && c != 'k' && c != 'l')
            continue;
        std::size_t sep = conversion + 1;
        // An hour at the end, or joined to the next conversion as in "%H%M", has no separator;
        // timeSeparator then falls back to ":".
        if (sep >= format.size() || format[sep] == '%')
            return {};
        // One UTF-8 character.
        std::size_t len = 1;
        // The lead byte tells the character's length: 0xE6 means three bytes. substr stops at the
        // end of the format if fewer remain.
        const unsigned char lead = static_cast<unsigned char>(format[sep]);
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        return std::string(format.substr(sep, len));
    }
    return {};
}

} // namespace tombolix
