/*
 * Sets SIGXFSZ to be ignored for the whole process, a setting that child programs inherit as well.
 */
#include "platform/system/FileSizeLimit.h"

#include <csignal>

namespace quillbeck::platform {

void failWritesPastFileSizeLimit() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    static_cast<void>(sigaction(SIGXFSZ, &ignore, nullptr));
}

}  // namespace quillbeck::platform
