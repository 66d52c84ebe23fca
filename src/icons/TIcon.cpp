#include "icons/TIcon.h"

#include "icons/IconFileReader.h"
#include "icons/IconImageDecoder.h"
#include "platform/system/Exceptions.h"
#include "platform/system/SystemErrorText.h"
#include "platform/text/Messages.h"

#include <utility>

namespace quillbeck {

namespace {
[[noreturn]] void throwInvalidIcon() {
    throw EInvalidGraphic(messages::localText(messages::kInvalidIcon));
}

[[noreturn]] void throwOutOfResources() {
    throw EOutOfResources(messages::localText(messages::kOutOfResources));
}

[[noreturn]] void throwReadError() {
    throw EReadError(messages::localText(messages::kStreamReadError));
}

std::size_t chosenEntry(std::span<const IconDirectoryEntry> entries) {
    return chooseIconEntry(entries, platform::systemIconSize(),
                           screenColorLimit(platform::screenColorDepth()));
}

std::vector<std::byte> readIconFileBytes(const std::string& path) {
    IconFileRead file = readIconFile(path, chosenEntry);
    switch (file.failure) {
        case IconFileReadFailure::Open:
            throw explained(EFOpenError(messages::withPath(messages::kCannotOpenFile, path)),
                            "cannot open the icon file " + platform::quotedName(path) + ": " +
                                platform::systemErrorText(file.errorNumber));
        case IconFileReadFailure::Read:
            throw explained(
                EReadError(messages::localText(messages::kStreamReadError)),
                "cannot read the icon file " + platform::quotedName(path) + ": " +
                    (file.errorNumber != 0 ? platform::systemErrorText(file.errorNumber)
                                           : std::string("reading it failed or stopped before its end")));
        case IconFileReadFailure::None:
            break;
    }
    return std::move(file.bytes);
}

// The header checks that loading makes; the directory is not looked at before decoding.
void checkIconFileHeader(std::span<const std::byte> bytes) {
    const auto header = readIconFileHeader(bytes);
    if (!header) {
        throwReadError();
    }
    if (header->type > kIconFileType) {
        throwInvalidIcon();
    }
}

platform::IconHandle iconFrom(DecodedImage decoded) {
    switch (decoded.failure) {
        case DecodeFailure::Malformed:
            throwInvalidIcon();
        case DecodeFailure::OutOfResources:
            throwOutOfResources();
        case DecodeFailure::None:
            break;
    }
    const platform::IconHandle icon = platform::createIcon(std::move(decoded.image));
    if (icon == platform::kNoIcon) {
        throwOutOfResources();
    }
    return icon;
}
}  // namespace

TIcon::~TIcon() {
    release();
}

void TIcon::loadFromFile(const std::string& path) {
    try {
        loadFromBytes(readIconFileBytes(path));
    } catch (EReadError& failure) {
        failure.explain(platform::quotedName(path) +
                        " is not an icon file: it is shorter than an icon file's header");
        throw;
    } catch (EInvalidGraphic& failure) {
        failure.explain(platform::quotedName(path) +
                        " is not an icon file: its header does not say it holds icons (a cursor, or another "
                        "kind of file)");
        throw;
    }
    fileName_ = path;
}

void TIcon::loadFromBytes(std::vector<std::byte> bytes) {
    checkIconFileHeader(bytes);
    destroyHeldHandle();
    fileImage_ = std::move(bytes);
    storedSize_ = {};
}

platform::IconHandle TIcon::handle() {
    if (handle_ == platform::kNoIcon && fileImage_) {
        try {
            decodeFileImage();
        } catch (EInvalidGraphic& failure) {
            failure.explain(
                platform::quotedName(fileName_) +
                " is a damaged icon file: it holds no icon, or an icon's directory entry or image "
                "does not fit in the file");
            throw;
        } catch (EOutOfResources& failure) {
            failure.explain("not enough memory to make the icon of " + platform::quotedName(fileName_));
            throw;
        }
    }
    return handle_;
}

int TIcon::width() const {
    return storedSize_.width != 0 ? storedSize_.width : platform::systemIconSize().width;
}

int TIcon::height() const {
    return storedSize_.height != 0 ? storedSize_.height : platform::systemIconSize().height;
}

void TIcon::assignHandle(platform::IconHandle icon) {
    if (icon != handle_) {
        destroyHeldHandle();
    }
    fileImage_.reset();
    fileName_.clear();
    handle_ = icon;
    storedSize_ = {};
}

platform::IconHandle TIcon::detachHandle() {
    return std::exchange(handle_, platform::kNoIcon);
}

void TIcon::release() {
    destroyHeldHandle();
    fileImage_.reset();
}

void TIcon::destroyHeldHandle() {
    if (handle_ != platform::kNoIcon) {
        platform::destroyIcon(handle_);
        handle_ = platform::kNoIcon;
    }
}

void TIcon::decodeFileImage() {
    const std::span<const std::byte> file = *fileImage_;
    const auto header = readIconFileHeader(file);
    if (!header || header->type > kIconFileType) {
        throwInvalidIcon();
    }
    if (header->type == kStandardIconFileType) {
        // Shared by the whole program: destroying it later has no effect.
        handle_ = platform::standardApplicationIcon();
        return;
    }
    const auto entries = readIconDirectory(file, *header);
    if (!entries || entries->empty()) {
        throwInvalidIcon();
    }
    const IconDirectoryEntry& entry = (*entries)[chosenEntry(*entries)];
    const auto imageData = entryImageData(file, entry);
    if (!imageData) {
        throwInvalidIcon();
    }
    // The stored size is the entry's as stated; a 0 leaves the image's own size in that dimension.
    const platform::Size stated{entry.width, entry.height};
    handle_ = iconFrom(decodeIconImage(*imageData, stated, kIconFileRules));
    storedSize_ = stated;
}

}  // namespace quillbeck
