#pragma once

#include <memory>

namespace tombolix {

class Platform;
class TFormAbout;
class TFormMain;
class UiServices;

// The program's main window. The About window belongs to it and is made
// the first time it is shown.
struct ApplicationWindows {
    std::unique_ptr<TFormMain> main;
    ApplicationWindows();
    ~ApplicationWindows();
    ApplicationWindows(ApplicationWindows&&) noexcept;
};

// Names the application, creates the main window (which loads the
// settings) and shows it centred on its screen. The QApplication must
// exist.
ApplicationWindows startApplication(Platform& platform, UiServices& services);

} // namespace tombolix
