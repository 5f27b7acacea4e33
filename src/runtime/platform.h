#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

struct LocalDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The operating-system services the program uses. Tests pass their own
// implementation to control time, folders and process starts.
class Platform {
public:
    virtual ~Platform() = default;

    // Milliseconds of the monotonic clock, wrapping at 2^32.
    virtual std::uint32_t tickCount();
    virtual LocalDateTime now();
    // The locale's time separator (one character, UTF-8), ":" when none.
    virtual std::string timeSeparator();
    // Full path of the running program file.
    virtual std::string programFile();
    // The user's configuration folder (XDG_CONFIG_HOME, else ~/.config),
    // without a trailing "/"; empty when it cannot be found.
    virtual std::string userConfigFolder();
    // Starts `argv[0]` with the rest as arguments, detached, without a shell
    // and without waiting. Returns 0, or the errno value that stopped it.
    virtual int startDetached(const std::vector<std::string>& argv);
};

// The user's folder that the environment variable `variable` (such as
// XDG_STATE_HOME) names when it holds an absolute path, else `underHome` in
// the home folder; without a trailing "/", empty when there is no home.
std::string userFolder(const char* variable, const char* underHome);

// The real services.
Platform& systemPlatform();

// The time separator a strftime time format implies ("%H:%M:%S" gives ":").
// Empty when the format names no hour followed by a separator.
std::string timeSeparatorFromFormat(std::string_view format);

} // namespace tombolix
