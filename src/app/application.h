#pragma once

#include <memory>

namespace tombolix {

class Platform;
class TFormAbout;
class TFormMain;
class UiServices;

// The program's two windows, created in start-up order.
struct ApplicationWindows {
    std::unique_ptr<TFormMain> main;
    std::unique_ptr<TFormAbout> about;
    ApplicationWindows();
    ~ApplicationWindows();
    ApplicationWindows(ApplicationWindows&&) noexcept;
};

// Names the application, creates the main window (which loads the
// settings), then the hidden About window, and shows the main window
// centred on its screen. The QApplication must exist.
ApplicationWindows startApplication(Platform& platform, UiServices& services);

} // namespace tombolix
