#include "main_window/SaveTarget.h"

#include "icons/TIcon.h"
#include "main_window/HomeDirectory.h"
#include "platform/files/FileAccess.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"

namespace quillbeck {

std::string saveTargetPath() {
    std::string path = homeDirectory();
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + std::string(kSaveTargetName);
}

void saveIconOf(TIcon& icon, const std::string& source) {
    const std::string target = saveTargetPath();
    if (platform::isSameFile(target, source)) {
        throw EFCreateError(messages::withPath(messages::kCannotCreateFile, target));
    }
    icon.saveToFile(target);
}

}  // namespace quillbeck
