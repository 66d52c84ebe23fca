#include "main_window/SaveTarget.h"

#include "platform/files/HomeDirectory.h"

namespace quillbeck {

std::string saveTargetPath() {
    std::string path = platform::homeDirectory();
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + std::string(kSaveTargetName);
}

}  // namespace quillbeck
