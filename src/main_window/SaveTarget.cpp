/*
 * Builds the save path and has the icon write itself there.
 */
#include "main_window/SaveTarget.h"

#include "icons/TIcon.h"
#include "main_window/HomeDirectory.h"

namespace quillbeck {

std::string saveTargetPath() {
    std::string path = homeDirectory();
    // A home of "/" gains no second slash and gives "/tmp.ico".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + std::string(kSaveTargetName);
}

void saveIconOf(TIcon& icon, const std::string& source) {
    icon.saveToFile(saveTargetPath(), source);
}

}  // namespace quillbeck
