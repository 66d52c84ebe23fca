/*
 * Opens a file as a holder of icon and cursor groups and hands out its images. The openers are
 * tried in turn until one names a type; its reader then says where a group's directory lies and
 * what it states, and the head of the image's bytes supplies the rest. Directories and image heads
 * are kept in two maps filled from const methods without a lock, so one container serves one
 * thread at a time. Whole images are read later through the stored source pointer, so the source
 * must outlive the container.
 */
#include "icons/IconContainer.h"

#include "platform/files/ByteReader.h"
#include "platform/graphics/PngHeader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace quillbeck {

namespace {
using platform::ByteReader;

// The formats a file is tried as, in this order: the first that recognises it reads it.
constexpr std::array<ContainerOpener, 3> kOpeners{
    openProgramFile,
    openIconDirectoryFile,
    openAnimatedCursor,
};

// The first bytes of an image that tell what it is: enough for its outline and its bit depth.
constexpr std::size_t kImageHeadBytes = std::max(kImageOutlineBytes, platform::kPngHeaderBytes);

// The bits per pixel the image's own header states.
int statedBitsPerPixel(std::span<const std::byte> head, bool png) {
    if (png) {
        const auto header = platform::readPngHeader(head);
        return header ? static_cast<int>(header->bitsPerPixel()) : 0;
    }
    // The size is peeked at through a second reader, so this one still stands at the start when
    // the chosen header is read whole. A head too short for its header gives 0.
    ByteReader reader(head);
    // Both header layouts begin with their own size.
    if (ByteReader(head).u32() == platform::diskSizeOf<BitmapCoreHeader>()) {
        const auto header = reader.read<BitmapCoreHeader>();
        return header ? header->bitCount : 0;
    }
    const auto header = reader.read<BitmapInfoHeader>();
    return header ? header->bitCount : 0;
}

// A cursor resource's hotspot, and where the image after it lies.
struct SplitCursor {
    Hotspot hotspot;
    ResourcePlace image;
};
std::optional<SplitCursor> splitCursor(const ByteSource& source, const ResourcePlace& place) {
    // Keeps the unsigned subtraction below from wrapping. A place of 300 bytes at 1000 becomes an
    // image of 296 bytes at 1004.
    if (place.size < platform::diskSizeOf<Hotspot>()) {
        return std::nullopt;
    }
    const auto bytes = source.read(place.offset, platform::diskSizeOf<Hotspot>());
    const auto hotspot = bytes ? ByteReader(*bytes).read<Hotspot>() : std::nullopt;
    if (!hotspot) {
        return std::nullopt;
    }
    constexpr std::uint64_t kHotspotBytes = platform::diskSizeOf<Hotspot>();
    return SplitCursor{*hotspot, {place.offset + kHotspotBytes, place.size - kHotspotBytes}};
}

std::optional<StoredImage> outlined(const ByteSource& source, const ResourcePlace& place,
                                    const IconImageRules& rules) {
    // The smaller length is taken in 64 bits before the cast, so a huge stated size is not cut to
    // a wrong one.
    const auto head = source.read(
        place.offset, static_cast<std::size_t>(std::min<std::uint64_t>(place.size, kImageHeadBytes)));
    const auto outline = head ? outlineIconImage(*head, rules) : std::nullopt;
    if (!outline) {
        return std::nullopt;
    }
    const bool png = isPng(*head);
    // The entry stays blank and the hotspot unset: this result is shared by the entries that lead
    // to it, and imageOf() fills in a copy.
    return StoredImage{GroupIconEntry{}, place, *outline, png, statedBitsPerPixel(*head, png), std::nullopt};
}

// Where the stated image itself lies. A 16-bit program's resource runs on to the end of its
// alignment unit; the group states where the image ends.
ResourcePlace imageExtent(const ImageStatement& statement, ResourcePlace place) {
    // The first test keeps the subtraction from wrapping. With a unit of 512, a place of 1024
    // bytes stated as 1000 is cut to 1000, as 24 is less than 512; stated as 400 it stays 1024,
    // since padding cannot explain 624 bytes.
    if (statement.entry.bytesInResource <= place.size &&
        place.size - statement.entry.bytesInResource < statement.lengthUnit) {
        place.size = statement.entry.bytesInResource;
    }
    return place;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // toupper is undefined for negative values, which a plain char above 127 can be, hence the
        // casts.
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}
}  // namespace

IconContainer IconContainer::fromOpened(const ByteSource& source, OpenedContainer opened) {
    if (!opened.type) {
        return IconContainer(source, ContainerFailure::NotIconContainer, std::nullopt, nullptr);
    }
    // Must be worked out before the reader is moved from below; afterwards the test would see
    // null.
    const ContainerFailure failure = opened.reader ? ContainerFailure::None : ContainerFailure::NoGroup;
    return IconContainer(source, failure, *opened.type, std::move(opened.reader));
}

IconContainer IconContainer::open(const ByteSource& source) {
    for (const ContainerOpener opener : kOpeners) {
        OpenedContainer recognised = opener(source);
        // A type without a reader ends the search too: the file is recognised and reported as
        // NoGroup, not offered to the next opener.
        if (recognised.type) {
            return fromOpened(source, std::move(recognised));
        }
    }
    return fromOpened(source, {});
}

IconContainer IconContainer::openIconFile(const ByteSource& source) {
    return fromOpened(source, openNamedIconFile(source));
}

const std::optional<std::vector<ImageStatement>>& IconContainer::statementsAt(
    GroupKind kind, const ResourcePlace& directory) const {
    // Needs a reader, which callers check first. A malformed directory is kept as an empty
    // optional, so it is not read again either. The returned reference stays good while more are
    // added, as std::map does not move its elements.
    const auto key = std::tuple(kind, directory);
    const auto found = statementsRead_.find(key);
    if (found != statementsRead_.end()) {
        return found->second;
    }
    return statementsRead_.emplace(key, reader_->readDirectory(kind, directory)).first->second;
}

const std::optional<StoredImage>& IconContainer::imageAt(const ResourcePlace& place,
                                                         bool hotspotFirst) const {
    // The flag belongs to the key because the same bytes give a different image when their first
    // four are taken as a hotspot.
    const auto key = std::tuple(place, hotspotFirst);
    const auto found = imagesRead_.find(key);
    if (found != imagesRead_.end()) {
        return found->second;
    }
    std::optional<StoredImage> image;
    if (!hotspotFirst) {
        image = outlined(*source_, place, reader_->rules());
    } else if (const auto cursor = splitCursor(*source_, place)) {
        image = outlined(*source_, cursor->image, reader_->rules());
        if (image) {
            image->hotspot = cursor->hotspot;
        }
    }
    return imagesRead_.emplace(key, std::move(image)).first->second;
}

std::optional<StoredImage> IconContainer::imageOf(const ImageStatement& statement) const {
    if (!statement.place) {
        return std::nullopt;
    }
    // A copy, so that writing this statement's entry and hotspot leaves the kept image untouched
    // for other entries.
    std::optional<StoredImage> image =
        imageAt(imageExtent(statement, *statement.place), statement.hotspotFirst);
    if (image) {
        image->entry = statement.entry;
        // A hotspot stated by the directory, as in a cursor file, replaces one read from the
        // image's own bytes.
        if (statement.hotspot) {
            image->hotspot = statement.hotspot;
        }
    }
    return image;
}

IconGroup IconContainer::group(GroupKind kind, std::size_t index) const {
    if (!reader_) {
        return IconGroup{kind, {}, {}, {}, 0};
    }
    IconGroup group{kind, reader_->groupLabel(kind, index), reader_->directoryPlace(kind, index), {}, 0};
    // The directory's place is left in the group even when its contents are malformed, which lets
    // FirstIconGroup::read tell a missing directory from a broken one.
    if (!group.directory || !statementsAt(kind, *group.directory)) {
        return group;
    }
    const std::vector<ImageStatement>& statements = *statementsAt(kind, *group.directory);
    // Counts the entries whose images are dropped below as well: five statements with two
    // unreadable images give 5 here and three images.
    group.entriesRead = statements.size();
    for (const ImageStatement& statement : statements) {
        if (auto image = imageOf(statement)) {
            group.images.push_back(std::move(*image));
        }
    }
    return group;
}

const std::optional<std::vector<ImageStatement>>& IconContainer::statements(GroupKind kind,
                                                                            std::size_t index) const {
    // Static, because the method returns a reference that must outlive the call.
    static const std::optional<std::vector<ImageStatement>> kNone;
    const auto directory =
        reader_ && index < count(kind) ? reader_->directoryPlace(kind, index) : std::nullopt;
    return directory ? statementsAt(kind, *directory) : kNone;
}

std::optional<StoredImage> IconContainer::statedImage(GroupKind kind, std::size_t index,
                                                      std::size_t entry) const {
    const auto& stated = statements(kind, index);
    return stated && entry < stated->size() ? imageOf((*stated)[entry]) : std::nullopt;
}

std::optional<std::size_t> IconContainer::find(GroupKind kind, const std::string& id) const {
    std::uint32_t number = 0;
    const char* const last = std::to_address(id.end());
    const auto [end, error] = std::from_chars(id.data(), last, number);
    // The whole text must be a number that fits 32 bits. "12" is sought as number 12, while "12a",
    // "-1" and "4294967296" are sought as names.
    const bool numbered = !id.empty() && error == std::errc{} && end == last;
    for (std::size_t i = 0; i < count(kind); ++i) {
        const GroupLabel label = reader_->groupLabel(kind, i);
        // A numbered search passes over named groups, and a named search passes over numbered
        // ones. The first match wins.
        if (numbered ? label.id == number : !label.id && !label.name.empty() && sameName(label.name, id)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::byte>> IconContainer::imageBytes(const StoredImage& image) const {
    return source_->read(image.place.offset, static_cast<std::size_t>(image.place.size));
}

DecodedImage IconContainer::decode(const StoredImage& image, platform::Size size) const {
    return decodeIconImageAt(*source_, image.place.offset, image.place.size, size,
                             reader_ ? reader_->rules() : kIconFileRules);
}

std::vector<std::size_t> firstImageAtEachOffset(const IconGroup& group) {
    std::vector<std::size_t> first;
    for (std::size_t i = 0; i < group.images.size(); ++i) {
        const std::uint64_t offset = group.images[i].place.offset;
        // Images at offsets 100, 200 and 100 give the indexes 0 and 1.
        if (std::ranges::none_of(
                first, [&](std::size_t seen) { return group.images[seen].place.offset == offset; })) {
            first.push_back(i);
        }
    }
    return first;
}

}  // namespace quillbeck
