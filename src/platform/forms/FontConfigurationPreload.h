#pragma once

#include <thread>

namespace quillbeck::platform {

// Reading the system's font configuration (fontconfig's files and caches) costs milliseconds
// before a first window with text can be shown, and nothing in it needs the display. Made first
// thing in main, this reads it on a second thread while Qt connects to the display and loads
// its plugins. `wait()` before the first font is made: fontconfig keeps the configuration loaded
// first, but a caller that asks while another thread is still loading loads one of its own.
class FontConfigurationPreload {
public:
    FontConfigurationPreload();
    ~FontConfigurationPreload();
    void wait();
    FontConfigurationPreload(const FontConfigurationPreload&) = delete;
    FontConfigurationPreload& operator=(const FontConfigurationPreload&) = delete;

private:
    std::thread loader_;
};

}  // namespace quillbeck::platform
