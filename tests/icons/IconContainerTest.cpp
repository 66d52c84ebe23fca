/*
 * Builds icon, cursor, animated cursor and program files in memory and checks how they are
 * recognised, which groups and images they yield, and how many bytes are read to find that out.
 * File bytes go into a byte source, the container is opened on that source, and groups, images or
 * lookups are then asked of the container. The bytes and the source are named locals that outlive
 * the container opened on them. Group reads are reduced to a small comparable record, so that
 * reading a whole group and reading its entries singly can be held against the same expected list.
 */
#include "icons/IconContainer.h"
#include "support/CraftedInputs.h"
#include "support/CursorFileBuilder.h"
#include "support/ObservedSources.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;

// Colours are packed with alpha in the top byte, then red, green and blue, so this is opaque red
// and the next one opaque blue.
constexpr std::uint32_t kCursorRed = 0xFFFF0000;
constexpr std::uint32_t kCursorBlue = 0xFF0000FF;

Bytes square(int side, std::uint32_t argb = kCursorRed) {
    return solidImage(side, side, argb);
}

// One side serves as both width and height. It is 16 bits wide because the tests need 256, which a
// one-byte directory field cannot state.
CursorImage cursorImage(std::uint16_t side, std::uint16_t x, std::uint16_t y) {
    return {side, side, x, y, square(side)};
}

Bytes programWith(const std::vector<Resource>& resources, bool pe32Plus = false) {
    return programFile({.pe32Plus = pe32Plus, .resources = resources}).contiguous();
}

// Works on its own copy, so the caller's bytes stay whole. A length beyond the current size would
// pad with zeros instead of cutting.
Bytes cutTo(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// The two bytes "MZ" followed by zeros up to 0x40, the length of a DOS header. Nothing follows
// that header, so the file counts as a program but has no resources to offer.
Bytes dosProgram() {
    Bytes out;
    putU16(out, 0x5A4D);
    out.resize(0x40);
    return out;
}

// A row's type is empty when the file is not recognised at all. A file of a known format that
// merely has nothing to offer keeps its type and fails with NoGroup instead.
struct OpenCase {
    const char* name;
    Bytes file;
    ContainerFailure failure;
    std::optional<ContainerType> type;
    std::size_t iconGroups;
    std::size_t cursorGroups;
};

TEST(IconContainerTest, TellsWhatAFileHoldsByItsContent) {
    const Bytes cursor = cursorFile({cursorImage(32, 3, 4)});
    // Counts are of groups, not images: an icon file of two images is one group, while an animated
    // cursor gives one group per frame, here three. The directory cut short keeps the 6-byte
    // header and 10 of the 16 bytes of its single entry, so the header is plausible but the entry
    // is incomplete.
    const std::vector<OpenCase> cases{
        {"icon file", iconFile({{.image = square(32)}, {.width = 16, .height = 16, .image = square(16)}}),
         ContainerFailure::None, ContainerType::IconFile, 1, 0},
        {"cursor file", cursor, ContainerFailure::None, ContainerType::CursorFile, 0, 1},
        {"PE32 with icons and cursors",
         programWith(iconGroup(numbered(1), {{.image = square(32)}}) +
                     cursorGroup(numbered(2), {cursorImage(32, 1, 1)}, 10) +
                     cursorGroup(named(u"HAND"), {cursorImage(16, 1, 1)}, 20)),
         ContainerFailure::None, ContainerType::ProgramFile, 1, 2},
        {"PE32+ with only cursors", programWith(cursorGroup(numbered(5), {cursorImage(32, 1, 1)}), true),
         ContainerFailure::None, ContainerType::ProgramFile, 0, 1},
        {"NE with icons and cursors",
         neProgramFile(
             neCursorGroup(7, {cursorImage(32, 2, 2)}, 10) +
             std::vector<NeResource>{{3, 1, square(32)}, {14, 2, groupIconData({{.image = square(32)}}, 1)}}),
         ContainerFailure::None, ContainerType::ProgramFile, 1, 1},
        {"animated cursor", animatedCursor({cursor, cursor, cursor}), ContainerFailure::None,
         ContainerType::AnimatedCursor, 0, 3},
        {"animated cursor without frames", animatedCursor({}), ContainerFailure::NoGroup,
         ContainerType::AnimatedCursor, 0, 0},
        {"program without resources", programWith({}), ContainerFailure::NoGroup, ContainerType::ProgramFile,
         0, 0},
        {"DOS program", dosProgram(), ContainerFailure::NoGroup, ContainerType::ProgramFile, 0, 0},
        {"icon file of no entries", iconFile({}), ContainerFailure::NotIconContainer, std::nullopt, 0, 0},
        {"header type 3", iconFile({{.image = square(32)}}, 3), ContainerFailure::NotIconContainer,
         std::nullopt, 0, 0},
        {"directory cut short", cutTo(iconFile({{.image = square(32)}}), 6 + 10),
         ContainerFailure::NotIconContainer, std::nullopt, 0, 0},
        {"RIFF of another form", riffForm("WAVE", riffChunk("fmt ", Bytes(16))),
         ContainerFailure::NotIconContainer, std::nullopt, 0, 0},
        {"PNG file", largestGreyPng(0x80), ContainerFailure::NotIconContainer, std::nullopt, 0, 0},
        {"empty file", {}, ContainerFailure::NotIconContainer, std::nullopt, 0, 0},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryByteSource source(c.file);
        const IconContainer container = IconContainer::open(source);
        EXPECT_EQ(container.failure(), c.failure);
        EXPECT_EQ(container.type(), c.type);
        // Counts are asked even after a failed open, where they must be zero.
        EXPECT_EQ(container.count(GroupKind::Icon), c.iconGroups);
        EXPECT_EQ(container.count(GroupKind::Cursor), c.cursorGroups);
    }
}

// What one image of a group shows of itself.
struct ImageSeen {
    // The size as the directory states it, in one byte, where 256 appears as 0. The width below
    // comes from the image itself, so a 256-pixel image shows 0 here and 256 there.
    std::uint8_t statedWidth;
    std::uint8_t statedHeight;
    std::int64_t width;
    // Empty for images of icon groups, which have no hotspot; an empty value is not the same as a
    // hotspot at 0,0.
    std::optional<Hotspot> hotspot;
    // Member-by-member equality, which lets whole vectors of these be compared in one expectation.
    friend bool operator==(const ImageSeen&, const ImageSeen&) = default;
};

struct GroupCase {
    const char* name;
    Bytes file;
    GroupKind kind;
    std::size_t index;
    std::vector<ImageSeen> expected;
    // Counts directory entries, including those whose image was left out, so it can exceed the
    // number of expected images.
    std::size_t entriesRead;
};

ImageSeen seenOf(const StoredImage& image) {
    return {image.entry.width, image.entry.height, image.outline.width, image.hotspot};
}

std::vector<ImageSeen> seen(const IconGroup& group) {
    std::vector<ImageSeen> images;
    for (const StoredImage& image : group.images) {
        images.push_back(seenOf(image));
    }
    return images;
}

// The images the group's statements state one by one, where they are there.
std::vector<ImageSeen> seenStatementByStatement(const IconContainer& container, GroupKind kind,
                                                std::size_t index, std::size_t entries) {
    std::vector<ImageSeen> images;
    // Runs one entry past the count on purpose: the extra index must give nothing. For a malformed
    // group with a count of 0 this still asks for entry 0.
    for (std::size_t entry = 0; entry <= entries; ++entry) {
        // An entry without a usable image is skipped, which leaves the remaining images in
        // directory order, just as the group itself lists them.
        if (const auto image = container.statedImage(kind, index, entry)) {
            images.push_back(seenOf(*image));
        }
    }
    return images;
}

TEST(IconContainerTest, GivesEachGroupsImagesWithTheirHotspots) {
    const Bytes cursor = cursorFile({cursorImage(32, 3, 4), cursorImage(16, 5, 6)});
    const std::vector<CursorImage> program{cursorImage(48, 7, 8), cursorImage(256, 9, 10)};
    // The offset of 1U << 20 points far past the end of its file, so that row expects one image
    // from two entries read. In the program files a cursor's stated height also covers its mask:
    // 48 pixels are stated as 96 and must come back as 48. The last row has a good second frame,
    // but asks for the bad first one.
    const std::vector<GroupCase> cases{
        {"icon file: no hotspots",
         iconFile({{.image = square(32)}, {.width = 16, .height = 16, .image = square(16)}}),
         GroupKind::Icon,
         0,
         {{32, 32, 32, std::nullopt}, {16, 16, 16, std::nullopt}},
         2},
        {"icon file: an image outside the file is left out",
         iconFile({{.image = square(32), .imageOffset = 1U << 20},
                   {.width = 16, .height = 16, .image = square(16)}}),
         GroupKind::Icon,
         0,
         {{16, 16, 16, std::nullopt}},
         2},
        {"cursor file: hotspots from the directory",
         cursor,
         GroupKind::Cursor,
         0,
         {{32, 32, 32, Hotspot{3, 4}}, {16, 16, 16, Hotspot{5, 6}}},
         2},
        {"PE cursor group: hotspots from the images, heights halved, 256 stated as 0",
         programWith(iconGroup(numbered(1), {{.image = square(32)}}) + cursorGroup(numbered(2), program, 10)),
         GroupKind::Cursor,
         0,
         {{48, 48, 48, Hotspot{7, 8}}, {0, 0, 256, Hotspot{9, 10}}},
         2},
        {"PE icon group beside cursors",
         programWith(cursorGroup(numbered(2), program, 1) +
                     iconGroup(numbered(1), {{.image = square(32)}}, 10)),
         GroupKind::Icon,
         0,
         {{32, 32, 32, std::nullopt}},
         1},
        {"NE cursor group, its padding cut",
         neProgramFile(neCursorGroup(7, program, 10), 6),
         GroupKind::Cursor,
         0,
         {{48, 48, 48, Hotspot{7, 8}}, {0, 0, 256, Hotspot{9, 10}}},
         2},
        {"animated cursor: a frame's images",
         animatedCursor({cursorFile({cursorImage(32, 1, 2)}), cursor}),
         GroupKind::Cursor,
         1,
         {{32, 32, 32, Hotspot{3, 4}}, {16, 16, 16, Hotspot{5, 6}}},
         2},
        {"animated cursor: a frame that is no cursor file is a malformed group",
         animatedCursor({square(32), cursor}),
         GroupKind::Cursor,
         0,
         {},
         0},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryByteSource source(c.file);
        const IconContainer container = IconContainer::open(source);
        // Holds for the malformed frame too: opening succeeds, and the fault shows only as an
        // empty group when that frame is read. A failure here ends the test, as the group reads
        // below would mean nothing.
        ASSERT_EQ(container.failure(), ContainerFailure::None);
        const IconGroup group = container.group(c.kind, c.index);
        EXPECT_EQ(group.kind, c.kind);
        EXPECT_EQ(seen(group), c.expected);
        EXPECT_EQ(group.entriesRead, c.entriesRead);
        // The second route to the same images must agree with the group read, gaps included.
        EXPECT_EQ(seenStatementByStatement(container, c.kind, c.index, c.entriesRead), c.expected);
    }
}

// A file the caller takes as an icon file by its name is read as one by its header's type alone:
// no other format is tried, and the reserved field, which tells an icon file by its content, is
// not looked at.
TEST(IconContainerTest, AFileTakenAsAnIconFileIsReadByItsTypeAlone) {
    const Bytes icon = iconFile({{.image = square(32)}});
    // Copies the icon file and overwrites its first two bytes, the reserved field, leaving the
    // type and the images untouched.
    const auto withReserved = [&](std::uint16_t reserved) {
        Bytes file = icon;
        patchU16(file, 0, reserved);
        return file;
    };
    struct Case {
        const char* name;
        Bytes file;
        std::optional<ContainerType> byContent;
        bool iconFile;
    };
    // The MZ row shows the two ways of opening disagree: by content the file is a program, yet
    // taken as an icon file it is read as one, because its type field still says icon. The row of
    // no entries is refused either way, so the right type is needed but not sufficient.
    const std::vector<Case> cases{
        {"icon file", icon, ContainerType::IconFile, true},
        {"reserved field of 1", withReserved(1), std::nullopt, true},
        {"reserved field that reads MZ", withReserved(0x5A4D), ContainerType::ProgramFile, true},
        {"cursor file", cursorFile({cursorImage(32, 3, 4)}), ContainerType::CursorFile, false},
        {"program file", programWith(iconGroup(numbered(1), {{.image = square(32)}})),
         ContainerType::ProgramFile, false},
        {"animated cursor", animatedCursor({cursorFile({cursorImage(32, 3, 4)})}),
         ContainerType::AnimatedCursor, false},
        {"icon file of no entries", iconFile({}), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryByteSource source(c.file);
        EXPECT_EQ(IconContainer::open(source).type(), c.byContent);
        const IconContainer named = IconContainer::openIconFile(source);
        // The explicit optional gives both branches a common type; a bare enumerator and nullopt
        // have none.
        EXPECT_EQ(named.type(), c.iconFile ? std::optional(ContainerType::IconFile) : std::nullopt);
        EXPECT_EQ(named.count(GroupKind::Icon), c.iconFile ? 1U : 0U);
        EXPECT_EQ(named.count(GroupKind::Cursor), 0U);
    }
}

TEST(IconContainerTest, ACursorResourcesImageBeginsAfterItsHotspot) {
    const Bytes image = square(32, kCursorBlue);
    // The hotspot 3, 4 is stored ahead of the image in a cursor resource, as two 16-bit values.
    const Bytes file = programWith(cursorGroup(numbered(1), {{32, 32, 3, 4, image}}));
    const MemoryByteSource source(file);
    const IconContainer container = IconContainer::open(source);
    const IconGroup group = container.group(GroupKind::Cursor, 0);
    ASSERT_EQ(group.images.size(), 1U);
    // Equal to the bytes that went in, so the four hotspot bytes are gone. Left in place, they
    // would be taken for the start of the bitmap header and decoding would fail.
    EXPECT_EQ(container.imageBytes(group.images[0]), image);
    const DecodedImage decoded = container.decode(group.images[0]);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.image.color.width(), 32);
}

// An icon group and a cursor group share the number 4, so a lookup must stay within the kind it is
// given. Results are positions within that kind, and names match without regard to case: "hand"
// finds HAND at cursor position 1.
TEST(IconContainerTest, FindsAGroupOfAKindByItsNumberOrName) {
    const Bytes file = programWith(iconGroup(numbered(4), {{.image = square(32)}}) +
                                   cursorGroup(numbered(4), {cursorImage(32, 1, 1)}, 10) +
                                   cursorGroup(named(u"HAND"), {cursorImage(16, 1, 1)}, 20));
    const MemoryByteSource source(file);
    const IconContainer container = IconContainer::open(source);
    EXPECT_EQ(container.find(GroupKind::Icon, "4"), 0U);
    EXPECT_EQ(container.find(GroupKind::Icon, "hand"), std::nullopt);
    EXPECT_EQ(container.find(GroupKind::Cursor, "hand"), 1U);
    EXPECT_EQ(container.find(GroupKind::Cursor, "4"), 0U);
}

// Every group of every kind with its images: what a listing of the file reads.
std::size_t imagesOfEveryGroup(const IconContainer& container) {
    std::size_t images = 0;
    for (const GroupKind kind : kGroupKinds) {
        // A container that failed to open has a count of zero, so this loop also serves for files
        // that are not recognised.
        for (std::size_t i = 0; i < container.count(kind); ++i) {
            images += container.group(kind, i).images.size();
        }
    }
    return images;
}

TEST(IconContainerTest, EveryPrefixOfACursorHolderReadsAsFarAsItHolds) {
    // A small image, since the loop below opens each file once for every byte of its length.
    const Bytes cursor = cursorFile({cursorImage(16, 1, 2)});
    struct Case {
        const char* name;
        Bytes file;
        std::size_t images;
    };
    const std::vector<Case> cases{
        {"cursor file", cursor, 1},
        {"animated cursor", animatedCursor({cursor, cursor}), 2},
        {"PE cursors", programWith(cursorGroup(numbered(1), {cursorImage(16, 1, 2)})), 1},
        {"NE cursors", neProgramFile(neCursorGroup(1, {cursorImage(16, 1, 2)})), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryByteSource whole(c.file);
        // Fixes the exact number for the whole file first, so that the upper bound used for the
        // prefixes means something.
        EXPECT_EQ(imagesOfEveryGroup(IconContainer::open(whole)), c.images);
        for (std::size_t length = 0; length < c.file.size(); ++length) {
            // A view of the first bytes rather than a copy. Lengths run from 0, the empty file, to
            // one byte short of the whole.
            const MemoryByteSource prefix(std::span(c.file).first(length));
            // An upper bound, because a prefix may fail to open or lose images, but must not yield
            // more than the whole file does.
            EXPECT_LE(imagesOfEveryGroup(IconContainer::open(prefix)), c.images) << length;
        }
    }
}

// An animated cursor of millions of empty chunks, or of frames listed past any real cursor's
// count, is read no further than a real one would be.
TEST(IconContainerTest, AnAnimatedCursorsChunksCostNoMoreThanARealOnesFrames) {
    // Each empty chunk is a bare 8-byte header, so this comes to about 8 million bytes; walking
    // through 8192 of them would already use up the 64 KiB allowed below.
    Bytes empties;
    for (int chunk = 0; chunk < 1'000'000; ++chunk) {
        append(empties, riffChunk("junk", {}));
    }
    const Bytes manyEmptyChunks = riffForm("ACON", empties);
    const std::vector<Bytes> tinyFrames(100'000, Bytes{});
    const Bytes manyFrames = animatedCursor(tinyFrames);
    // Pointers, so that the large files are not copied into the list.
    for (const Bytes* file : {&manyEmptyChunks, &manyFrames}) {
        const MemoryByteSource memory(*file);
        const CountingSource source(memory);
        const IconContainer container = IconContainer::open(source);
        EXPECT_LE(container.count(GroupKind::Cursor), 1024U);
        // The sum is dropped; the call is there so that the bytes read for groups are counted
        // along with those read by opening.
        imagesOfEveryGroup(container);
        EXPECT_LT(source.bytesRead, 64U * 1024U);
    }
}

}  // namespace
}  // namespace quillbeck
