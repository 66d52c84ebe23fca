#include "icons/TIcon.h"

#include "icons/IconFileReader.h"
#include "icons/IconImageDecoder.h"
#include "platform/system/Exceptions.h"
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
            throw EFOpenError(messages::withPath(messages::kCannotOpenFile, path));
        case IconFileReadFailure::Read:
            throwReadError();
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
    loadFromBytes(readIconFileBytes(path));
}

void TIcon::loadFromBytes(std::vector<std::byte> bytes) {
    checkIconFileHeader(bytes);
    destroyHeldHandle();
    fileImage_ = std::move(bytes);
    storedSize_ = {};
}

platform::IconHandle TIcon::handle() {
    if (handle_ == platform::kNoIcon && fileImage_) {
        decodeFileImage();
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
