#include "platform/forms/FontConfigurationPreload.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

namespace quillbeck::platform {

FontConfigurationPreload::FontConfigurationPreload() {
    try {
        loader_ = std::thread([] { (void)FcInit(); });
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
