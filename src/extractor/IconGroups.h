#pragma once

#include "icons/ByteSource.h"
#include "icons/IconImageDecoder.h"
#include "icons/IconResources.h"
#include "icons/ProgramIconExtractor.h"

#include <cstddef>
#include <cstdint>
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
struct IconGroup {
    GroupLabel label;
    std::vector<StoredImage> images;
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
    // How the file names the group: an empty label for an icon file's.
    GroupLabel label(std::size_t index) const;
    // Nothing where the group's directory is malformed or none of its images is there.
    std::optional<IconGroup> group(std::size_t index) const;
    // The group numbered `id`, or named `id` (letters compared without case), by index.
    std::optional<std::size_t> find(const std::string& id) const;
    // The image's bytes; nothing when they cannot be read.
    std::optional<std::vector<std::byte>> imageBytes(const StoredImage& image) const;

private:
    IconGroups(const ByteSource& source, GroupsFailure failure) : source_(&source), failure_(failure) {}

    const ByteSource* source_;
    GroupsFailure failure_ = GroupsFailure::None;
    std::unique_ptr<IconResources> resources_;  // null for an icon file
    IconGroup iconFileGroup_;
};

// What a group's images are called in lists: "WxH N-bit PNG" (or BMP).
std::string describeImage(const StoredImage& image);

}  // namespace quillbeck
