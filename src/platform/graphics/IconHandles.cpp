/*
 * Keeps icons in one table for the whole process and hands out numbers that stand for them.
 * Creating, destroying and looking up all go through that table, and drawing code borrows the
 * pixels by handle. The standard icon lives in the same table but is made on first request, cannot
 * be destroyed and is left out of the live count.
 */
#include "platform/graphics/IconHandles.h"

#include "platform/graphics/ScreenFacts.h"

#include <unordered_map>

namespace quillbeck::platform {

namespace {
// Handles count up from 1, as 0 is kNoIcon. The map's elements stay where they are when it grows,
// so a pointer from iconImage outlasts the creation of other icons.
struct HandleTable {
    std::unordered_map<IconHandle, IconImage> icons;
    IconHandle nextHandle = 1;
    IconHandle standardIcon = kNoIcon;
};

HandleTable& table() {
    static HandleTable instance;
    return instance;
}

// The standard application icon: a small window with a blue caption bar, drawn at the
// standard icon size.
IconImage drawStandardApplicationIcon() {
    constexpr int kSize = kStandardIconSize.width;
    constexpr Bgra kFrame{64, 64, 64, 0};
    constexpr Bgra kCaption{160, 64, 0, 0};
    // The mask starts wholly transparent and the loop opens only the window's rectangle; the
    // margin left over is black, so drawing leaves what is beneath unchanged there.
    IconImage image{*Bitmap::create(kSize, kSize), *Mask::create(kSize, kSize, true), false};
    for (int y = 3; y < kSize - 3; ++y) {
        for (int x = 1; x < kSize - 1; ++x) {
            // The edge is tested before the caption, so the frame also runs down both sides of
            // caption rows 4 to 8.
            const bool edge = x == 1 || x == kSize - 2 || y == 3 || y == kSize - 4;
            const bool caption = y > 3 && y < 9;
            image.color.setPixel(x, y, edge ? kFrame : caption ? kCaption : kWhite);
            image.mask.setTransparent(x, y, false);
        }
    }
    return image;
}
}  // namespace

IconHandle createIcon(IconImage image) {
    if (image.color.width() != image.mask.width() || image.color.height() != image.mask.height()) {
        return kNoIcon;
    }
    HandleTable& handles = table();
    const IconHandle handle = handles.nextHandle++;
    handles.icons.emplace(handle, std::move(image));
    return handle;
}

bool destroyIcon(IconHandle handle) {
    HandleTable& handles = table();
    // Until the standard icon is made its field holds kNoIcon too; without the first test,
    // destroying no icon would then report success.
    if (handle != kNoIcon && handle == handles.standardIcon) {
        return true;
    }
    return handles.icons.erase(handle) == 1;
}

const IconImage* iconImage(IconHandle handle) {
    HandleTable& handles = table();
    auto found = handles.icons.find(handle);
    return found != handles.icons.end() ? &found->second : nullptr;
}

std::optional<IconInfo> getIconInfo(IconHandle handle) {
    const IconImage* image = iconImage(handle);
    if (image == nullptr) {
        return std::nullopt;
    }
    IconInfo info{std::nullopt, image->mask};
    if (!image->monochrome) {
        info.color = image->color;
    }
    return info;
}

IconHandle standardApplicationIcon() {
    HandleTable& handles = table();
    if (handles.standardIcon == kNoIcon) {
        handles.standardIcon = createIcon(drawStandardApplicationIcon());
    }
    return handles.standardIcon;
}

std::size_t liveIconCount() {
    const HandleTable& handles = table();
    return handles.icons.size() - (handles.standardIcon != kNoIcon ? 1 : 0);
}

}  // namespace quillbeck::platform
