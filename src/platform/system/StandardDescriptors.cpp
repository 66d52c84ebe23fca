#include "platform/system/StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillbeck::platform {

bool fillMissingStandardDescriptors() noexcept {
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
        if (::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free number is this one: every one below it is open.
        const int filler = ::open("/dev/null", O_RDWR);
        if (filler != standard) {
            if (filler >= 0) {
                ::close(filler);
            }
            return false;
        }
    }
    return true;
}

}  // namespace quillbeck::platform
