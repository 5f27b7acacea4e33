#pragma once

#include <thread>

namespace tombolix {

class Platform;

// What the process sets up before its QApplication, made once by main()
// (and by the benchmarks, which start as the program does):
//
// - The allocator keeps what it frees for the next request (settings and
//   lists of many megabytes come and go), and has the memory that building
//   the window needs mapped in one step: a page the system maps on first
//   touch costs a fault each, and on a virtual machine a fault can cost ten
//   times the page's share of a single bulk request.
// - fontconfig reads the system's font configuration on a second thread
//   while the QApplication starts: its first call parses every file of it,
//   several milliseconds that the first widget with text would wait for.
class ProcessStart {
public:
    ProcessStart();
    ~ProcessStart();
    ProcessStart(const ProcessStart&) = delete;
    ProcessStart& operator=(const ProcessStart&) = delete;

    // Loads the settings file that the window loads at its start on a
    // thread of its own, while the window is built (see
    // readSettingsAhead). Call it after fontsReady(): two helper threads at
    // once would take turns on the cores with the window's. Where the file
    // is depends on a probe of the program folder that only the window's
    // load makes, so both places are read.
    void readSettingsAhead(Platform& platform);

    // Waits until the font configuration is read. Call it after the
    // QApplication is made and before any widget is: Qt would otherwise
    // read the configuration a second time.
    void fontsReady();

private:
    std::thread fonts_;
};

} // namespace tombolix
