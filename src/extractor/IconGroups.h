#pragma once

#include "icons/ByteSource.h"
#include "icons/IconImageDecoder.h"
#include "icons/IconResources.h"
#include "icons/ProgramIconExtractor.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbeck {

// One image of an icon group as the extractor copies it: the group's statement of it (for an icon
// file, its directory entry; the id is then 0), where its bytes lie, and what its header says.
struct StoredImage {
    GroupIconEntry entry;
    ResourcePlace place;
    ImageOutline outline;
    bool png = false;
    int bitsPerPixel = 0;  // as its own header states it
};

// The images of one group in the group's order, every entry whose image is there and whose
// header reads; two entries that lead to the same image both keep it, as the group states them.
// No images where the group's directory is malformed or none of its images is there.
struct IconGroup {
    GroupLabel label;  // how the file names the group; empty for an icon file's
    std::vector<StoredImage> images;
    std::size_t entriesRead = 0;  // of the group's directory, to find the images
};

enum class GroupsFailure { None, NotIconHolder, NoIconGroup };

// The icon groups of a program or library file (PE32, PE32+, NE), or of an icon file, which holds
// one group: its images. Only headers and directories are read until an image's bytes are asked for.
class IconGroups {
public:
    static IconGroups read(const ByteSource& source);

    GroupsFailure failure() const { return failure_; }
    bool iconFile() const { return resources_ == nullptr && failure_ == GroupsFailure::None; }
    std::size_t count() const;
    // The `index`-th group, `index` below count(): its label with its images, each directory on
    // the way read once.
    IconGroup group(std::size_t index) const;
    // The group numbered `id`, or named `id` (letters compared without case), by index.
    std::optional<std::size_t> find(const std::string& id) const;
    // The image's bytes; nothing when they cannot be read.
    std::optional<std::vector<std::byte>> imageBytes(const StoredImage& image) const;
    // The image decoded at its own size, as the window decodes it: no more of it read than that
    // uses.
    DecodedImage decode(const StoredImage& image) const;

private:
    IconGroups(const ByteSource& source, GroupsFailure failure) : source_(&source), failure_(failure) {}
    const std::optional<std::vector<GroupIconEntry>>& entriesAt(const ResourcePlace& group) const;
    const std::optional<StoredImage>& imageAt(const ResourcePlace& place) const;

    const ByteSource* source_;
    GroupsFailure failure_ = GroupsFailure::None;
    std::unique_ptr<IconResources> resources_;  // null for an icon file
    IconGroup iconFileGroup_;
    // Groups' directories and images' headers as they were read, by where they lie: each is read
    // once, however many names or entries lead to it. An image is kept there without an entry;
    // each group that lists it gives it its own.
    mutable std::map<ResourcePlace, std::optional<std::vector<GroupIconEntry>>> entriesRead_;
    mutable std::map<ResourcePlace, std::optional<StoredImage>> imagesRead_;
};

// What a group's images are called in lists: "WxH N-bit PNG" (or BMP).
std::string describeImage(const StoredImage& image);

}  // namespace quillbeck
