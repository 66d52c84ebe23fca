#include "icons/IconFileWriter.h"
#include "icons/TIcon.h"
#include "platform/files/FileAccess.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"

namespace quillbeck {

namespace {

std::vector<std::byte> iconFileBytesOf(TIcon& icon) {
    if (icon.fileImage()) {
        return *icon.fileImage();
    }
    if (icon.heldHandle() == platform::kNoIcon) {
        throw EInvalidGraphic(messages::localText(messages::kInvalidIcon));
    }
    const auto info = platform::getIconInfo(icon.heldHandle());
    if (!info) {
        throw EInvalidGraphic(messages::localText(messages::kInvalidBitmap));
    }
    auto bytes = sixteenColorIconFile(*info);
    icon.keepFileImage(bytes);
    return bytes;
}

// A save that fails part of the way leaves the file that was there whole, not emptied.
void writeIconFile(const std::string& path, std::span<const std::byte> bytes) {
    switch (platform::saveWhole(path, bytes).failure) {
        case platform::SaveFailure::None:
            return;
        case platform::SaveFailure::Open:
            throw EFCreateError(messages::withPath(messages::kCannotCreateFile, path));
        case platform::SaveFailure::Write:
            throw EWriteError(messages::localText(messages::kStreamWriteError));
    }
}

}  // namespace

// The bytes are made before the target is opened, so that a save that fails for want of an
// icon leaves an earlier file at the target as it was.
void TIcon::saveToFile(const std::string& path) {
    const std::vector<std::byte> bytes = iconFileBytesOf(*this);
    writeIconFile(path, bytes);
}

}  // namespace quillbeck
