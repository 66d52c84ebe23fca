#include "main_window/SaveTarget.h"

#include "icons/TIcon.h"
#include "main_window/HomeDirectory.h"
#include "platform/files/FileAccess.h"
#include "platform/system/Exceptions.h"
#include "platform/system/SystemErrorText.h"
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
        throw explained(EFCreateError(messages::withPath(messages::kCannotCreateFile, target)),
                        "cannot save the icon to " + platform::quotedName(target) +
                            ": it is the file being previewed, " + platform::quotedName(source));
    }
    icon.saveToFile(target);
}

}  // namespace quillbeck
