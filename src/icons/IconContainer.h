#pragma once

#include "icons/ByteSource.h"
#include "icons/ContainerReader.h"
#include "icons/IconFileReader.h"
#include "icons/IconImageDecoder.h"
#include "icons/IconResources.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace quillbeck {

// One image of a group: the group's statement of it (for an icon or cursor file, its directory
// entry; the id is then 0), where its bytes lie (a BMP or PNG image; a cursor resource's hotspot
// is not among them), what its own header says, and for a cursor image its hotspot.
struct StoredImage {
    GroupIconEntry entry;
    ResourcePlace place;
    ImageOutline outline;
    bool png = false;
    int bitsPerPixel = 0;  // as its own header states it
    std::optional<Hotspot> hotspot;
};

// The images of one group in the group's order, every entry whose image is there and whose
// header reads; two entries that lead to the same image both keep it, as the group states them.
// No images where the group's directory is malformed or none of its images is there.
struct IconGroup {
    GroupKind kind = GroupKind::Icon;
    GroupLabel label;  // how the file names the group; empty for an icon or cursor file's
    std::optional<ResourcePlace> directory;  // nothing where the file has none for the group
    std::vector<StoredImage> images;
    std::size_t entriesRead = 0;  // of the group's directory, to find the images
};

enum class ContainerFailure {
    None,
    NotIconContainer,  // of no format that holds icons
    NoGroup,           // of such a format, without a group that can be found
};

// A file opened by its content as a holder of icon and cursor groups: an icon file, a cursor
// file, a Windows program or library file (PE32, PE32+, NE) or an animated cursor. Only headers
// and directories are read until an image's bytes are asked for, each directory once however
// many groups or entries lead to it.
class IconContainer {
public:
    static IconContainer open(const ByteSource& source);
    // The file taken as an icon file, as a file named as one is (IconFileHeaderCheck::ByName):
    // no other format is tried, whatever its content.
    static IconContainer openIconFile(const ByteSource& source);

    ContainerFailure failure() const { return failure_; }
    // What the file is; nothing when it is of no format that holds icons.
    std::optional<ContainerType> type() const { return type_; }
    std::size_t count(GroupKind kind) const { return reader_ ? reader_->groupCount(kind) : 0; }
    // The `index`-th group of the kind, `index` below count(kind): its label with its images.
    IconGroup group(GroupKind kind, std::size_t index) const;
    // What the group's directory states, every entry whether or not its image is there; nothing
    // where the directory is missing or malformed. Read once for group() and this both.
    const std::optional<std::vector<ImageStatement>>& statements(GroupKind kind, std::size_t index) const;
    // The image that the `entry`-th of the group's statements states, as group() gives it; nothing
    // where the image is not there or its header does not read.
    std::optional<StoredImage> statedImage(GroupKind kind, std::size_t index, std::size_t entry) const;
    // The group of the kind numbered `id`, or named `id` (letters compared without case), by index.
    std::optional<std::size_t> find(GroupKind kind, const std::string& id) const;
    // The image's bytes; nothing when they cannot be read.
    std::optional<std::vector<std::byte>> imageBytes(const StoredImage& image) const;
    // The image decoded as the window decodes images of its file, made `size` large (0 keeps its
    // own size): no more of it read than that uses.
    DecodedImage decode(const StoredImage& image, platform::Size size = platform::Size{0, 0}) const;

private:
    IconContainer(const ByteSource& source, ContainerFailure failure, std::optional<ContainerType> type,
                  std::unique_ptr<ContainerReader> reader)
        : source_(&source), failure_(failure), type_(type), reader_(std::move(reader)) {}
    static IconContainer fromOpened(const ByteSource& source, OpenedContainer opened);
    const std::optional<std::vector<ImageStatement>>& statementsAt(GroupKind kind,
                                                                   const ResourcePlace& directory) const;
    const std::optional<StoredImage>& imageAt(const ResourcePlace& place, bool hotspotFirst) const;
    std::optional<StoredImage> imageOf(const ImageStatement& statement) const;

    const ByteSource* source_;
    ContainerFailure failure_ = ContainerFailure::None;
    std::optional<ContainerType> type_;
    std::unique_ptr<ContainerReader> reader_;
    // Directories and images' headers as they were read, by where they lie: each is read once,
    // however many names or entries lead to it. An image is kept there without a statement; each
    // group that lists it gives it its own.
    mutable std::map<std::tuple<GroupKind, ResourcePlace>, std::optional<std::vector<ImageStatement>>>
        statementsRead_;
    mutable std::map<std::tuple<ResourcePlace, bool>, std::optional<StoredImage>> imagesRead_;
};

// The group's images in its order, of those whose bytes begin at one offset only the first:
// they are one image, whatever lengths their entries state, and are decoded once. By index in
// the group.
std::vector<std::size_t> firstImageAtEachOffset(const IconGroup& group);

}  // namespace quillbeck
