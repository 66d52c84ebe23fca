#include "main_window/SaveTarget.h"

#include "main_window/HomeDirectory.h"

namespace quillbeck {

std::string saveTargetPath() {
    std::string path = homeDirectory();
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + std::string(kSaveTargetName);
}

}  // namespace quillbeck
