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

// Lets glibc's allocator keep what it frees (up to 64 MB) and serve blocks
// under 32 MB from its heap: lists and settings of many megabytes come and
// go, and fresh pages, one fault each, made a save of 100,000 exclusion
// lines four times slower on the machines measured. Call it first thing.
void tuneAllocator();

// Names the application, creates the main window (which loads the
// settings) and shows it centred on its screen. The QApplication must
// exist.
ApplicationWindows startApplication(Platform& platform, UiServices& services);

} // namespace tombolix
