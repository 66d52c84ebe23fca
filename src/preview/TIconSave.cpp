/*
 * Saves an icon to a file. The bytes come from the icon's existing file image or, without one, are
 * built from its handle; then the target is opened and written. Failures leave as exceptions whose
 * explanation names the target and the cause.
 */
#include "platform/files/FileAccess.h"
#include "platform/system/Exceptions.h"
#include "platform/system/SystemErrorText.h"
#include "platform/text/Messages.h"
#include "preview/IconFileWriter.h"
#include "preview/TIcon.h"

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
    // Passed without std::move, because the same vector is returned next.
    icon.keepFileImage(bytes);
    return bytes;
}

// Ends in a colon and a space, for the caller to append the cause.
std::string cannotSave(const std::string& path) {
    return "cannot save the icon to " + platform::quotedName(path) + ": ";
}

void writeIconFile(const std::string& path, std::span<const std::byte> bytes) {
    platform::OpenedFile target = platform::openForSaving(path);
    if (!target.ok()) {
        throw explained(EFCreateError(messages::withPath(messages::kCannotCreateFile, path)),
                        cannotSave(path) + platform::systemErrorText(target.errorNumber));
    }
    const auto written = platform::writeAll(target.handle, bytes);
    if (written.bytesWritten < bytes.size()) {
        throw explained(EWriteError(messages::localText(messages::kStreamWriteError)),
                        cannotSave(path) + std::to_string(written.bytesWritten) + " of " +
                            std::to_string(bytes.size()) +
                            " bytes written: " + platform::systemErrorText(written.errorNumber));
    }
}

}  // namespace

// The bytes are made before the target is opened, so that a save that fails for want of an
// icon leaves an earlier file at the target as it was.
void TIcon::saveToFile(const std::string& path) {
    std::vector<std::byte> bytes;
    try {
        bytes = iconFileBytesOf(*this);
    } catch (EInvalidGraphic& failure) {
        // An icon with a file image returns before any of the throws, so a missing handle here
        // means it had neither. The explanation is added to the caught exception, and `throw;`
        // passes that same object on.
        failure.explain(cannotSave(path) + (heldHandle() == platform::kNoIcon
                                                ? "the program or library holds no icon"
                                                : "the icon has no colour image to write"));
        throw;
    }
    // Kept outside the try block: the errors thrown in writeIconFile already carry the cannotSave
    // text.
    writeIconFile(path, bytes);
}

}  // namespace quillbeck
