/*
 * Holds an icon as the bytes of an icon file, as a handle, or as both, and puts off decoding until
 * a handle is asked for. Loading checks the header and stores the bytes; handle() decodes them
 * when no handle is held and keeps the result for later calls. The stored size is 0x0 after
 * loading and is set by a successful decode. Handles being replaced or released go through
 * destroyHeldHandle, which resets the field so that none is destroyed twice.
 */
#include "icons/TIcon.h"

#include "icons/ByteSource.h"
#include "icons/IconContainer.h"
#include "icons/IconEntryChoice.h"
#include "icons/IconFileReader.h"
#include "icons/IconImageDecoder.h"
#include "icons/SignaturesAndResourceTypes.h"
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

// The header checks that loading makes; the directory is not looked at before decoding.
void checkIconFileHeader(std::span<const std::byte> bytes) {
    const auto header = readIconFileHeader(bytes);
    if (!header) {
        throwReadError();
    }
    // Types 0 and 1 pass; a cursor file, type 2, is refused as an invalid icon, not as a read
    // error.
    if (header->type > kIconFileType) {
        throwInvalidIcon();
    }
}

// Returns a real handle or raises, so decodeFileImage can store the result unchecked.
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

void TIcon::loadFromBytes(std::vector<std::byte> bytes) {
    // Must come before any change: when it raises, the old handle and bytes are still held.
    checkIconFileHeader(bytes);
    destroyHeldHandle();
    fileImage_ = std::move(bytes);
    storedSize_ = {};
}

platform::IconHandle TIcon::handle() {
    // After detachHandle the bytes remain, so the next call decodes them again into a new handle.
    // A failed decode leaves no handle either, and the next call tries again.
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
    // Each dimension falls back on its own: with a stored size of 0x32, the width is the system's
    // and the height is 32.
    return storedSize_.width != 0 ? storedSize_.width : platform::systemIconSize().width;
}

int TIcon::height() const {
    return storedSize_.height != 0 ? storedSize_.height : platform::systemIconSize().height;
}

void TIcon::assignHandle(platform::IconHandle icon) {
    // Assigning the handle already held must not destroy it, as it is stored again below.
    if (icon != handle_) {
        destroyHeldHandle();
    }
    fileImage_.reset();
    fileName_.clear();
    handle_ = icon;
    storedSize_ = {};
}

platform::IconHandle TIcon::detachHandle() {
    // Clearing the field hands over ownership: the destructor then leaves the caller's handle
    // alone.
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
    // The system's loader reads the whole directory, however few of its entries are candidates.
    if (!directoryInside(*header, file.size())) {
        throwInvalidIcon();
    }
    const MemoryByteSource source(file);
    const IconContainer container = IconContainer::openIconFile(source);
    const auto& statements = container.statements(GroupKind::Icon, 0);
    if (!statements) {
        throwInvalidIcon();
    }
    const auto image = container.statedImage(GroupKind::Icon, 0, chooseIconFileStatement(*statements));
    if (!image) {
        throwInvalidIcon();
    }
    // The stored size is the entry's as stated; a 0 leaves the image's own size in that dimension.
    const platform::Size stated{image->entry.width, image->entry.height};
    handle_ = iconFrom(container.decode(*image, stated));
    // Set only once the icon exists, so a decode that raises leaves the size unchanged.
    storedSize_ = stated;
}

}  // namespace quillbeck
