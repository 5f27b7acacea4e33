#pragma once

#include <cstdint>

namespace tombolix {

class Platform;

// Work that runs to its end inside the handler that started it (a draw, a
// long load or save) without leaving the windows for dead. While a period
// is being served:
// - the windows paint what changed and what another window uncovers, and
//   the window system's pings are answered, so the desktop never offers to
//   kill the program;
// - the user's input to any window (mouse, keys, wheel, touch, tablet,
//   drops, context menus, shortcuts, the window manager's close request) is
//   dropped: none of it is held back to run when the work has ended;
// - no timer runs (they fire once the period is over), so no slice of idle
//   work of the windows runs in the middle of the work;
// - the pointer over the windows shows that the program is busy.
// No handler of the main window starts while a period lives, whatever way
// it was reached.
class BusyPeriod {
public:
    enum class Start {
        Now, // served from the start: a draw
        AfterDelay, // served only once it has run for kDelayMs: a load, a save
    };
    static constexpr std::int64_t kDelayMs = 200;
    // Long work is served at most this often.
    static constexpr std::int64_t kServeEveryMs = 25;

    BusyPeriod(Platform& platform, Start start);
    // Shows what changed last and drops the input that came meanwhile, then
    // lets the windows take input again.
    ~BusyPeriod();
    BusyPeriod(const BusyPeriod&) = delete;
    BusyPeriod& operator=(const BusyPeriod&) = delete;

    // Pauses through the platform for `ms`, serving the windows meanwhile.
    void pause(unsigned ms);
    // For work that calls it often: serves the windows once the delay has
    // passed, at most every kServeEveryMs. Costs a clock reading otherwise.
    void progress();

    // progress() of the innermost period, when one lives.
    static void keepAlive();
    // True while a period lives.
    static bool active();

private:
    Platform& platform_;
    BusyPeriod* outer_;
    std::int64_t started_ = 0;
    std::int64_t lastServed_ = 0;
    bool served_ = false;
};

} // namespace tombolix
