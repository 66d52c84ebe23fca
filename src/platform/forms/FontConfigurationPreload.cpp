#include "platform/forms/FontConfigurationPreload.h"

#include <dlfcn.h>
#include <system_error>

namespace quillbeck::platform {

namespace {

using FcInitFunction = int (*)();

// fontconfig is loaded already, with Qt's GUI library, which reads fonts through it; it is
// looked up rather than linked, so that building needs no fontconfig development files.
// RTLD_NOLOAD: a library that is not loaded yet is not loaded for this.
FcInitFunction loadedFcInit() {
    void* library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    auto* initialise = reinterpret_cast<FcInitFunction>(dlsym(library, "FcInit"));
    // The handle only counts a reference; Qt keeps the library loaded.
    dlclose(library);
    return initialise;
}

}  // namespace

FontConfigurationPreload::FontConfigurationPreload() {
    const FcInitFunction initialise = loadedFcInit();
    if (initialise == nullptr) {
        return;
    }
    try {
        loader_ = std::thread([initialise] { (void)initialise(); });
    } catch (const std::system_error&) {
        // Without a second thread Qt reads the configuration itself when it needs it.
    }
}

FontConfigurationPreload::~FontConfigurationPreload() {
    wait();
}

void FontConfigurationPreload::wait() {
    if (loader_.joinable()) {
        loader_.join();
    }
}

}  // namespace quillbeck::platform
