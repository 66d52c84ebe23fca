/*
 * Saves an icon in two stages: first the bytes of an icon file are obtained from the TIcon, then
 * they are written to the target in one call. Bytes the icon already holds are preferred;
 * otherwise they are made from its handle and kept in the icon. Failures of either stage are
 * raised as exceptions whose explanation names the target path.
 */
#include "icons/IconFileWriter.h"
#include "icons/TIcon.h"
#include "platform/files/FileAccess.h"
#include "platform/system/Exceptions.h"
#include "platform/system/SystemErrorText.h"
#include "platform/text/Messages.h"

namespace quillbeck {

namespace {

std::vector<std::byte> iconFileBytesOf(TIcon& icon) {
    // Held bytes are written exactly as loaded, without decoding them, so images that did not
    // become the icon are saved as well.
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
    // Later saves take the branch above and write the same bytes without asking the handle again.
    // They stay held even if writing the file then fails.
    icon.keepFileImage(bytes);
    return bytes;
}

std::string cannotSave(const std::string& path) {
    return "cannot save the icon to " + platform::quotedName(path) + ": ";
}

// A save that fails part of the way leaves the file that was there whole, not emptied.
void writeIconFile(const std::string& path, std::span<const std::byte> bytes, const std::string& source) {
    // Compares the file's identity rather than its path, so another path to the same file is
    // refused too. An empty source means no file is protected.
    const auto untouchable = source.empty() ? std::nullopt : platform::identityOf(source);
    const platform::SaveResult saved = platform::saveWhole(path, bytes, untouchable);
    switch (saved.failure) {
        case platform::SaveFailure::None:
            return;
        case platform::SaveFailure::Open:
            throw explained(EFCreateError(messages::withPath(messages::kCannotCreateFile, path)),
                            cannotSave(path) + platform::systemErrorText(saved.errorNumber));
        case platform::SaveFailure::Untouchable:
            throw explained(
                EFCreateError(messages::withPath(messages::kCannotCreateFile, path)),
                cannotSave(path) + "it is the file the icon comes from, " + platform::quotedName(source));
        case platform::SaveFailure::Write:
            throw explained(EWriteError(messages::localText(messages::kStreamWriteError)),
                            cannotSave(path) + "writing it failed, and the file there before is kept: " +
                                platform::systemErrorText(saved.errorNumber));
    }
}

}  // namespace

// The bytes are made before the target is opened, so that a save that fails for want of an
// icon leaves an earlier file at the target as it was.
void TIcon::saveToFile(const std::string& path, const std::string& source) {
    std::vector<std::byte> bytes;
    try {
        bytes = iconFileBytesOf(*this);
    } catch (EInvalidGraphic& failure) {
        // Both failures arise only without a file image, and neither changes the handle, so its
        // presence still tells which one occurred.
        failure.explain(cannotSave(path) + (heldHandle() == platform::kNoIcon
                                                ? "the program or library holds no icon"
                                                : "the icon has no colour image to write"));
        throw;
    }
    writeIconFile(path, bytes, source);
}

}  // namespace quillbeck
