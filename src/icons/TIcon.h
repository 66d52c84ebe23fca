#pragma once

#include "platform/graphics/IconHandles.h"
#include "platform/graphics/ScreenFacts.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillbeck {

// Icon files up to this size are loaded whole, in one read. Of a larger file only the header, the
// directory and the one image that becomes the icon are read, so that a file of any size costs
// about what a small one does.
inline constexpr std::uint64_t kWholeIconFileLimit = std::uint64_t{1} << 20;

// The icon graphic: the bytes of an icon file loaded into it, or an icon handle given to it,
// or both once a handle has been made from the bytes. While it holds a handle it owns it and
// destroys it when its contents are replaced or it is released.
//
//   empty        nothing                                 reports the system icon size
//   loaded       file image, no handle, stored size 0x0  reports the system icon size
//   decoded      file image, handle, stored size set     reports the stored size (0 -> system)
//   handle-made  handle or none, no file image           reports the system icon size
//   detached     no handle, file image and size as were  reports what it did before
class TIcon {
public:
    TIcon() = default;
    ~TIcon();
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    // Reads the file (path as bytes; a large one only in the parts that decoding needs, see
    // kWholeIconFileLimit) and checks its header; decodes nothing yet (TIconLoad.cpp). Raises
    // EFOpenError, EReadError or EInvalidGraphic, and then keeps what it held before.
    void loadFromFile(const std::string& path);
    // The same for the bytes of an icon file already in memory: EReadError or EInvalidGraphic.
    void loadFromBytes(std::vector<std::byte> bytes);

    // The held handle. Without one, an icon made from the file image, once, and kept: raises
    // EInvalidGraphic for a malformed image, EOutOfResources when the icon cannot be made, and
    // then stays as it was. With neither, none.
    platform::IconHandle handle();

    // The stored size where it is not 0, else the system icon size, asked anew at every call.
    int width() const;
    int height() const;

    // Replaces the contents with `icon` (none accepted), which the object now owns.
    void assignHandle(platform::IconHandle icon);

    // Gives the held handle to the caller, who destroys it; the object keeps its file image
    // and stored size.
    platform::IconHandle detachHandle();

    // Destroys a held handle and discards the file image.
    void release();

    // Writes the icon to a file as an icon file (TIconSave.cpp). With `source`, the file the icon
    // was taken from, that file is never written, however `path` leads to it: the save is then
    // refused as one whose file cannot be created.
    void saveToFile(const std::string& path, const std::string& source = {});

    // For saving: the bytes of the icon file the object holds, the handle without decoding, and
    // keeping the bytes a save produced beside the handle (the reported size stays as it is).
    const std::optional<std::vector<std::byte>>& fileImage() const { return fileImage_; }
    platform::IconHandle heldHandle() const { return handle_; }
    void keepFileImage(std::vector<std::byte> bytes) { fileImage_ = std::move(bytes); }

private:
    void destroyHeldHandle();
    void decodeFileImage();

    std::optional<std::vector<std::byte>> fileImage_;
    std::string fileName_;  // where the file image was loaded from, for telling its failures
    platform::IconHandle handle_ = platform::kNoIcon;
    platform::Size storedSize_;
};

}  // namespace quillbeck
