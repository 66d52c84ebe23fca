// The extractor's work on an input, in this process: which group, which images, and the bytes of
// the icon file, the PNG file and the list it makes of them.

#include "extractor/Extraction.h"
#include "extractor/ExtractorArguments.h"
#include "icons/IconFileReader.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "support/CursorFileBuilder.h"
#include "support/NeFileBuilder.h"
#include "support/ThumbnailTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;

// The index, id, kind and size stay at their defaults, and a test sets the ones it is about. The
// paths are plain text here: extract() gets its bytes from a source in memory, and "in.exe" comes
// back as the start of the failure messages compared below.
ExtractRequest requestFor(ExtractFormat format = ExtractFormat::IconFile) {
    ExtractRequest request;
    request.format = format;
    request.inputPath = "in.exe";
    request.outputPath = "out";
    return request;
}

// The source lives only until this returns, so what an Extraction holds must not point back into
// it: the tests read its bytes and its failure afterwards.
Extraction extractFrom(const Bytes& file, const ExtractRequest& request) {
    const MemoryByteSource source(file);
    return extract(source, request);
}

// The length is passed along with the pointer, so a zero byte would not end the text early and
// would show up in a comparison.
std::string textOf(const std::vector<std::byte>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The pixel function gives palette indexes, not colours: even columns take entry 0, odd columns
// entry 1. At 8 bits a pixel it differs in depth from the 32-bit bitmaps of solidImage, which the
// lists below tell apart.
Bytes palettedImage(int side) {
    return bitmapImage({.width = side,
                        .height = side,
                        .bitCount = 8,
                        .palette = {{0, 0, 255, 255}, {0, 255, 0, 255}},
                        .pixel = [](int x, int) { return static_cast<std::uint32_t>(x % 2); }});
}

// Format_ARGB32 keeps colour and alpha apart, not premultiplied, so a half-transparent colour such
// as 0x80FF0000 is stored in the image as given.
Bytes pngOf(int side, QRgb color) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    return pngImage(image);
}

// What an icon file written by the extractor holds, read back with the icon core's own reader.
struct ReadBack {
    // In the order of the file's directory; images[i] holds the data that entries[i] points to.
    std::vector<IconDirectoryEntry> entries;
    std::vector<Bytes> images;
};
// A function that returns a value cannot use the ASSERT macros, so a bad header is recorded as a
// failure and reading goes on with fallbacks. What comes back may then have no entries: callers
// check the count before they index into it.
ReadBack readBack(const std::vector<std::byte>& file, std::uint16_t type = kIconFileType) {
    const auto header = readIconFileHeader(file);
    EXPECT_TRUE(header && header->reserved == 0 && header->type == type);
    ReadBack back;
    // back.entries is still empty when it is passed as the fallback, so a directory that cannot be
    // read gives no entries rather than an exception from an empty optional.
    back.entries = readIconDirectory(file, header.value_or(IconFileHeader{})).value_or(back.entries);
    // The first image belongs right behind the directory: with three entries, at 6 + 3 * 16 = 54.
    std::uint64_t expectedOffset = kIconFileHeaderSize + back.entries.size() * kIconDirectoryEntrySize;
    for (const IconDirectoryEntry& entry : back.entries) {
        EXPECT_EQ(entry.imageOffset, expectedOffset)
            << "the images follow the directory, one after the other";
        // The running offset relies on the length the entry states, so a wrong length shows up at
        // the next entry's offset or, for the last one, in the comparison with the file's size.
        expectedOffset += entry.bytesInResource;
        const auto data = entryImageData(file, entry);
        // An entry whose data lies outside the file adds an empty image instead of being skipped,
        // which keeps images and entries in step.
        back.images.emplace_back(data ? Bytes(data->begin(), data->end()) : Bytes{});
    }
    // Padding copied along with the last image would make the file longer than this sum.
    EXPECT_EQ(expectedOffset, file.size()) << "nothing follows the last image";
    return back;
}

TEST(ExtractionTest, IconFileHoldsEveryImageOfTheGroupAsStoredInTheGroupsOrder) {
    // A bitmap of 32 bits, one with a palette and a PNG. The PNG's sides are given as 0 because a
    // directory entry has one byte for each side, and 256 does not fit in it.
    const std::vector<GroupImage> images{
        solidGroupImage(16, 16, 0xFF112233),
        GroupImage{.width = 32, .height = 32, .bitCount = 8, .image = palettedImage(32), .colorCount = 0},
        GroupImage{.width = 0, .height = 0, .bitCount = 32, .image = pngOf(256, 0x80FF0000)},
    };
    // The group's number, 7, differs from its index, 0, and the request names neither: the first
    // group is what an unspecified request gets.
    const Bytes program = programFile({.resources = iconGroup(numbered(7), images, 10)}).contiguous();
    const Extraction extraction = extractFrom(program, requestFor());
    ASSERT_TRUE(extraction.ok()) << extraction.failure;
    const ReadBack back = readBack(extraction.bytes);
    // Stops the test here on a wrong count, since the loop indexes back.entries and back.images by
    // the positions in images.
    ASSERT_EQ(back.entries.size(), images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(back.images[i], images[i].image) << "image " << i << " is copied byte for byte";
        // For the PNG image this expects 0, the directory's way of writing 256, and not the real
        // side.
        EXPECT_EQ(back.entries[i].width, images[i].width);
        EXPECT_EQ(back.entries[i].height, images[i].height);
        EXPECT_EQ(back.entries[i].bitCount, images[i].bitCount);
        EXPECT_EQ(back.entries[i].planes, 1);
    }
}

// The group's ids 1, 9, 1, 2 become three entries: 9 is dropped without failing the extraction,
// and icon 1 is written twice, as two separate copies. The stated lengths 5 and 1 are replaced by
// those of the resources found.
TEST(ExtractionTest, DirectoryStatesTheRealLengthsAndKeepsWhatTheGroupRepeats) {
    const Bytes image = solidImage(16, 16, 0xFF00FF00);
    // Two entries name icon 1, one names an icon the file lacks, one states a wrong length.
    Bytes group;
    // The group's header is three 16-bit values: reserved, type 1 for icons, and the number of
    // entries. The 4 has to match the number of pairs in the loop below.
    putU16(group, 0);
    putU16(group, 1);
    putU16(group, 4);
    // Pairs of the icon's id and the length the entry claims for it.
    for (const auto& [id, length] : std::vector<std::pair<std::uint16_t, std::uint32_t>>{
             {1, static_cast<std::uint32_t>(image.size())}, {9, 100}, {1, 5}, {2, 1}}) {
        // Width, height, colour count and a reserved byte. With the planes, bit count, length and
        // id that follow, an entry takes 4 + 2 + 2 + 4 + 2 = 14 bytes; in an icon file it takes
        // 16, as a 32-bit offset stands where the 16-bit id is here.
        for (const std::uint32_t byte : {16u, 16u, 0u, 0u}) {
            putU8(group, byte);
        }
        putU16(group, 1);
        putU16(group, 32);
        putU32(group, length);
        putU16(group, id);
    }
    const Bytes program = programFile({.resources = {{kIconType, numbered(1), kEnglish, image},
                                                     {kIconType, numbered(2), kEnglish, palettedImage(16)},
                                                     {kGroupIconType, numbered(1), kEnglish, group}}})
                              .contiguous();
    const Extraction extraction = extractFrom(program, requestFor());
    ASSERT_TRUE(extraction.ok()) << extraction.failure;
    const ReadBack back = readBack(extraction.bytes);
    // Three and not four: the entry for icon 9 leaves no empty place behind.
    ASSERT_EQ(back.images.size(), 3u);
    EXPECT_EQ(back.images[0], image);
    EXPECT_EQ(back.images[1], image);
    EXPECT_EQ(back.images[2], palettedImage(16));
    // This is the entry whose group states 5 bytes. Were the 5 copied, readBack would also find
    // the next image at an unexpected offset.
    EXPECT_EQ(back.entries[1].bytesInResource, image.size());
}

// The three groups hold one image each, of 16, 24 and 32 pixels, so the side read back tells which
// group was chosen. An id is not an index: "5" finds the group at index 0, and "900" the one at
// index 2. Names match whatever their case, as "mainIcon" finds MAINICON.
TEST(ExtractionTest, GroupsAreFoundByIndexByNumberAndByName) {
    const Bytes program =
        programFile({.resources = iconGroup(numbered(5), {solidGroupImage(16, 16, 0xFF000001)}, 1) +
                                  iconGroup(named(u"MAINICON"), {solidGroupImage(24, 24, 0xFF000002)}, 2) +
                                  iconGroup(numbered(900), {solidGroupImage(32, 32, 0xFF000003)}, 3)})
            .contiguous();
    struct Case {
        // With neither an index nor an id the first group is expected, here the one with 16
        // pixels.
        std::optional<std::size_t> index;
        std::optional<std::string> id;
        int side;  // 0: no such group
    };
    // Counted in the order the resource directory stores the groups.
    for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, 16},
                                           {1, std::nullopt, 24},
                                           {2, std::nullopt, 32},
                                           {3, std::nullopt, 0},
                                           {std::nullopt, "900", 32},
                                           {std::nullopt, "mainIcon", 24},
                                           {std::nullopt, "5", 16},
                                           {std::nullopt, "6", 0},
                                           {std::nullopt, "OTHER", 0}}) {
        // Made anew for each case, so that an index or id from the case before cannot linger.
        ExtractRequest request = requestFor();
        request.index = c.index;
        request.id = c.id;
        const Extraction extraction = extractFrom(program, request);
        // A case with neither index nor id is labelled "index 0", the group it stands for.
        const std::string asked = c.id ? "id " + *c.id : "index " + std::to_string(c.index.value_or(0));
        if (c.side == 0) {
            // Looks for the common part, because the rest of the message depends on whether an
            // index or an id was asked for.
            EXPECT_NE(extraction.failure.find("holds no icon group"), std::string::npos) << asked;
            continue;
        }
        ASSERT_TRUE(extraction.ok()) << asked << ": " << extraction.failure;
        // at() throws when there are no entries, which fails the test instead of reading past the
        // end of an empty vector.
        EXPECT_EQ(readBack(extraction.bytes).entries.at(0).width, c.side) << asked;
    }
}

// Group 8 has 3 bytes of data, less than a group's 6-byte header. It is still listed, as
// malformed, and keeps its index 2, so the numbers in the list remain the ones an index request
// counts by.
TEST(ExtractionTest, ListsEveryGroupWithItsImages) {
    const Bytes program =
        programFile(
            {.resources =
                 iconGroup(numbered(5),
                           {solidGroupImage(16, 16, 0xFF000001),
                            GroupImage{.width = 32, .height = 32, .bitCount = 8, .image = palettedImage(32)}},
                           1) +
                 iconGroup(named(u"APP\x01ICON"),
                           {GroupImage{.width = 0, .height = 0, .image = pngOf(256, 0xFF00FF00)}}, 3) +
                 std::vector<Resource>{{kGroupIconType, numbered(8), kEnglish, Bytes(3)}}})
            .contiguous();
    // A name stands in quotes and a number without them, which keeps a group named "5" apart from
    // group 5. The control character in the name becomes a question mark, so it cannot reach a
    // terminal, and the PNG's stored side of 0 is shown as 256.
    EXPECT_EQ(textOf(extractFrom(program, requestFor(ExtractFormat::List)).bytes),
              "0 5 language 1033: 16x16 32-bit BMP, 32x32 8-bit BMP\n"
              "1 \"APP?ICON\" language 1033: 256x256 32-bit PNG\n"
              "2 8 language 1033: malformed\n");
    EXPECT_EQ(
        textOf(extractFrom(program, requestFor(ExtractFormat::JsonList)).bytes),
        "[\n"
        R"(  {"kind": "icon", "index": 0, "id": 5, "name": null, "language": 1033, "images": [{"width": 16, "height": 16, "bits": 32, "format": "BMP"}, {"width": 32, "height": 32, "bits": 8, "format": "BMP"}]},)"
        "\n"
        R"(  {"kind": "icon", "index": 1, "id": null, "name": "APP\u0001ICON", "language": 1033, "images": [{"width": 256, "height": 256, "bits": 32, "format": "PNG"}]},)"
        "\n"
        R"(  {"kind": "icon", "index": 2, "id": 8, "name": null, "language": 1033, "malformed": true, "images": []})"
        "\n]\n");
}

// Cursor images with their hotspots, of three sizes and depths.
std::vector<CursorImage> cursorImages() {
    // The fields are width, height, the hotspot's x and y, and the image. The hotspot 47,0 lies in
    // the last column and first row of a 48-pixel image, so swapping x and y would show.
    return {{32, 32, 3, 4, solidImage(32, 32, 0xFF000001)},
            {48, 48, 47, 0, palettedImage(48)},
            {256, 256, 128, 200, pngOf(256, 0x8000FF00)}};
}

// Indexes are counted separately for icons and cursors: cursor group 5 is stored first, yet the
// icon group comes first in the list and both have index 0. The two also share the number 5, so a
// group is identified by its kind together with its number.
TEST(ExtractionTest, CursorGroupsAreListedAfterTheIconGroupsWithTheirHotspots) {
    const Bytes program =
        programFile({.resources = cursorGroup(numbered(5), cursorImages(), 1) +
                                  iconGroup(numbered(5), {solidGroupImage(16, 16, 0xFF000002)}, 10) +
                                  cursorGroup(named(u"HAND"), {{16, 16, 1, 2, solidImage(16, 16, 0)}}, 20) +
                                  std::vector<Resource>{{kGroupCursorType, numbered(9), kEnglish, Bytes(3)}}})
            .contiguous();
    EXPECT_EQ(textOf(extractFrom(program, requestFor(ExtractFormat::List)).bytes),
              "0 5 language 1033: 16x16 32-bit BMP\n"
              "cursor 0 5 language 1033: 32x32 32-bit BMP hotspot 3,4, 48x48 8-bit BMP hotspot 47,0, "
              "256x256 32-bit PNG hotspot 128,200\n"
              "cursor 1 \"HAND\" language 1033: 16x16 32-bit BMP hotspot 1,2\n"
              "cursor 2 9 language 1033: malformed\n");
    // The "hotspot" key is found on the cursor images alone; the icon image has no such key, not
    // even with null.
    EXPECT_EQ(
        textOf(extractFrom(program, requestFor(ExtractFormat::JsonList)).bytes),
        "[\n"
        R"(  {"kind": "icon", "index": 0, "id": 5, "name": null, "language": 1033, "images": [{"width": 16, "height": 16, "bits": 32, "format": "BMP"}]},)"
        "\n"
        R"(  {"kind": "cursor", "index": 0, "id": 5, "name": null, "language": 1033, "images": [{"width": 32, "height": 32, "bits": 32, "format": "BMP", "hotspot": {"x": 3, "y": 4}}, {"width": 48, "height": 48, "bits": 8, "format": "BMP", "hotspot": {"x": 47, "y": 0}}, {"width": 256, "height": 256, "bits": 32, "format": "PNG", "hotspot": {"x": 128, "y": 200}}]},)"
        "\n"
        R"(  {"kind": "cursor", "index": 1, "id": null, "name": "HAND", "language": 1033, "images": [{"width": 16, "height": 16, "bits": 32, "format": "BMP", "hotspot": {"x": 1, "y": 2}}]},)"
        "\n"
        R"(  {"kind": "cursor", "index": 2, "id": 9, "name": null, "language": 1033, "malformed": true, "images": []})"
        "\n]\n");
    // A program with cursors and no icon lists its cursors.
    const Bytes onlyCursors =
        programFile({.resources = cursorGroup(numbered(1), {{16, 16, 1, 2, solidImage(16, 16, 0)}})})
            .contiguous();
    // Having no icon group is no failure for a list, while asking the same kind of program for an
    // icon file is one, as the failure cases further down show.
    EXPECT_EQ(textOf(extractFrom(onlyCursors, requestFor(ExtractFormat::List)).bytes),
              "cursor 0 1 language 1033: 16x16 32-bit BMP hotspot 1,2\n");
}

// A cursor file written from a group: each entry the group's size (its height without the mask's,
// 256 stated as 0) and the hotspot in place of planes and bit count; the image without the
// hotspot a program stores before it, and its real length.
void expectCursorFileOf(const std::vector<std::byte>& file, const std::vector<CursorImage>& images,
                        const std::string& what) {
    // Cursor files share the icon file's layout, so the same reader serves; it is the type in the
    // header that must differ.
    const ReadBack back = readBack(file, kCursorFileType);
    // In a helper, a failed ASSERT returns from the helper only: the test that called it goes on
    // with its next case.
    ASSERT_EQ(back.entries.size(), images.size()) << what;
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(back.images[i], images[i].image) << what << ": image " << i;
        // The mask models the single byte of the entry: 256 & 0xFF is 0, while 48 & 0xFF remains
        // 48.
        EXPECT_EQ(back.entries[i].width, images[i].width & 0xFF) << what;
        EXPECT_EQ(back.entries[i].height, images[i].height & 0xFF) << what;
        // Holds for the 8-bit image with its palette too.
        EXPECT_EQ(back.entries[i].colorCount, 0) << what;
        EXPECT_EQ(back.entries[i].planes, images[i].hotspotX) << what;
        EXPECT_EQ(back.entries[i].bitCount, images[i].hotspotY) << what;
    }
}

// The same expected images serve for the 32-bit and the 16-bit program, so the two ways of storing
// resources must end in the same cursor file.
TEST(ExtractionTest, CursorGroupIsWrittenAsACursorFileWithItsHotspots) {
    const std::vector<CursorImage> images = cursorImages();
    const std::vector<CursorImage> other{{16, 16, 1, 2, solidImage(16, 16, 0xFF0000FF)}};
    const Bytes pe =
        programFile({.resources = iconGroup(numbered(1), {solidGroupImage(16, 16, 0xFF000002)}, 10) +
                                  cursorGroup(numbered(32512), images, 1) +
                                  cursorGroup(named(u"HAND"), other, 20)})
            .contiguous();
    // A 16-bit program's resources run on to the end of their 16-byte units: the padding is cut.
    const Bytes ne = neProgramFile(neCursorGroup(32512, images, 1) + neCursorGroup(40, other, 20));
    struct Case {
        const char* name;
        std::optional<std::size_t> index;
        std::optional<std::string> id;
        // Points at the vectors declared above, which therefore have to outlive the loop over the
        // cases.
        const std::vector<CursorImage>* images;
    };
    for (const Bytes* program : {&pe, &ne}) {
        // Group 32512 is asked for by index and by id. The second group is named HAND in one
        // program and numbered 40 in the other, so just its index works for both.
        for (const Case& c : std::vector<Case>{{"--cursor 0", 0, std::nullopt, &images},
                                               {"--cursor 1", 1, std::nullopt, &other},
                                               {"--cursor-id 32512", std::nullopt, "32512", &images}}) {
            ExtractRequest request = requestFor();
            // Sets which groups the index and id are matched against. Without it, index 0 would
            // mean the icon group in the PE program.
            request.kind = GroupKind::Cursor;
            request.index = c.index;
            request.id = c.id;
            const Extraction extraction = extractFrom(*program, request);
            const std::string what = std::string(program == &pe ? "PE " : "NE ") + c.name;
            ASSERT_TRUE(extraction.ok()) << what << ": " << extraction.failure;
            expectCursorFileOf(extraction.bytes, *c.images, what);
        }
    }
    // The lower-case name must find HAND. This is tried on the PE program alone, as the other one
    // has a number for that group.
    ExtractRequest byName = requestFor();
    byName.kind = GroupKind::Cursor;
    byName.id = "hand";
    expectCursorFileOf(extractFrom(pe, byName).bytes, other, "PE --cursor-id hand");
    // Without --cursor the icon group, as before.
    EXPECT_EQ(readBack(extractFrom(pe, requestFor()).bytes).entries.size(), 1u);
    // As PNG, the chosen image of the cursor group.
    ExtractRequest png = requestFor(ExtractFormat::Png);
    png.kind = GroupKind::Cursor;
    png.index = 0;
    // Of the sides 32, 48 and 256, the smallest that reaches 40 is 48, and it is written at 48,
    // not scaled down to 40.
    png.size = 40;
    const QImage chosen = pngPixels(extractFrom(pe, png).bytes);
    ASSERT_EQ(chosen.size(), QSize(48, 48));
}

// Each frame of an animated cursor counts as a group of its own, with the first as the default.
// What is expected is the frame's own file byte for byte, so taking a file apart and writing it
// again must change nothing.
TEST(ExtractionTest, CursorFilesAndAnimatedCursorsGiveTheirCursorGroupsByDefaultAndByIndex) {
    const std::vector<CursorImage> images = cursorImages();
    const Bytes cursor = cursorFile(images);
    const Bytes second = cursorFile({{16, 16, 1, 2, solidImage(16, 16, 0xFF0000FF)}});
    // A frame may be an icon file: it has no hotspot, and is written as the icon file it is.
    const Bytes iconFrame = iconFile({IconEntry{.width = 16, .height = 16, .image = solidImage(16, 16, 0)}});
    const Bytes animated = animatedCursor({cursor, second, iconFrame});
    struct Case {
        const char* name;
        const Bytes* input;
        // Left empty, the kind follows from the input: a program gives its icon group, a cursor
        // file or an animated cursor its cursor or frame.
        std::optional<GroupKind> kind;
        std::optional<std::size_t> index;
        // For the animated cursor this is the single frame's file, never the whole animation.
        const Bytes* written;
    };
    for (const Case& c : std::vector<Case>{
             {"cursor file", &cursor, std::nullopt, std::nullopt, &cursor},
             {"cursor file -n 0", &cursor, std::nullopt, 0, &cursor},
             {"cursor file --cursor 0", &cursor, GroupKind::Cursor, 0, &cursor},
             {"animated cursor", &animated, std::nullopt, std::nullopt, &cursor},
             {"animated cursor -n 1", &animated, std::nullopt, 1, &second},
             {"animated cursor --cursor 1", &animated, GroupKind::Cursor, 1, &second},
             {"animated cursor's icon frame", &animated, std::nullopt, 2, &iconFrame},
         }) {
        ExtractRequest request = requestFor();
        request.kind = c.kind;
        request.index = c.index;
        const Extraction extraction = extractFrom(*c.input, request);
        ASSERT_TRUE(extraction.ok()) << c.name << ": " << extraction.failure;
        EXPECT_EQ(extraction.bytes, *c.written) << c.name;
    }
    // A frame has neither an id nor a language: a dash stands for the id and the language is left
    // out. The icon frame is counted among the cursors, as cursor 2, with its lack of a hotspot
    // spelled out.
    EXPECT_EQ(textOf(extractFrom(animated, requestFor(ExtractFormat::List)).bytes),
              "cursor 0 -: 32x32 32-bit BMP hotspot 3,4, 48x48 8-bit BMP hotspot 47,0, 256x256 32-bit PNG "
              "hotspot 128,200\n"
              "cursor 1 -: 16x16 32-bit BMP hotspot 1,2\n"
              "cursor 2 -: 16x16 32-bit BMP no hotspot\n");
    // Inside an animated cursor the missing hotspot is written as null, whereas the icon images of
    // a program have no such key.
    EXPECT_NE(textOf(extractFrom(animated, requestFor(ExtractFormat::JsonList)).bytes)
                  .find(R"({"width": 16, "height": 16, "bits": 32, "format": "BMP", "hotspot": null})"),
              std::string::npos);
    ExtractRequest png = requestFor(ExtractFormat::Png);
    // The index picks the frame for a PNG as well: frame 1 is 16 pixels wide, while the largest
    // image of frame 0 has 256.
    png.index = 1;
    const QImage frame = pngPixels(extractFrom(animated, png).bytes);
    ASSERT_EQ(frame.size(), QSize(16, 16));
    EXPECT_EQ(argbAt(frame, 5, 5), 0xFF0000FFu);
}

TEST(ExtractionTest, SixteenBitProgramsAndIconFilesGiveTheirImages) {
    const Bytes first = solidImage(16, 16, 0xFF0000FF);
    const Bytes second = palettedImage(32);
    // Group 3 names icons 1 and 2, which the program stores beside it as resources of their own.
    const Bytes ne =
        neProgramFile({{kIconType, 1, first},
                       {kIconType, 2, second},
                       {kGroupIconType, 3,
                        groupIconData({GroupImage{.width = 16, .height = 16, .image = first},
                                       GroupImage{.width = 32, .height = 32, .bitCount = 8, .image = second}},
                                      1)}});
    // Neither entry is given a bit count, yet the list below shows 32 and 8 bits: the depth listed
    // for an icon file has to come from the image data.
    const Bytes ico = iconFile({IconEntry{.width = 16, .height = 16, .image = first},
                                IconEntry{.width = 32, .height = 32, .image = second}});
    // A 16-bit program states its resources' lengths in units of its alignment (16 bytes here):
    // the images are copied without the padding to the unit's end.
    for (const Bytes* input : {&ne, &ico}) {
        const Extraction extraction = extractFrom(*input, requestFor());
        ASSERT_TRUE(extraction.ok()) << extraction.failure;
        const ReadBack back = readBack(extraction.bytes);
        ASSERT_EQ(back.images.size(), 2u);
        EXPECT_EQ(back.images[0], first);
        EXPECT_EQ(back.images[1], second);
    }
    // A 16-bit program's resources carry no language, so none is listed. The icon file's one group
    // has no number either and gets a dash in its place.
    EXPECT_EQ(textOf(extractFrom(ne, requestFor(ExtractFormat::List)).bytes),
              "0 3: 16x16 32-bit BMP, 32x32 8-bit BMP\n");
    EXPECT_EQ(textOf(extractFrom(ico, requestFor(ExtractFormat::List)).bytes),
              "0 -: 16x16 32-bit BMP, 32x32 8-bit BMP\n");
}

// The sizes are stored as 16, 48, 32, so taking the first or the last image would be noticed. Size
// picks among the stored images and scales none: asking for 20 gives 32 pixels, and asking for 64
// gives 48.
TEST(ExtractionTest, PngIsTheLargestImageOrTheThumbnailersChoiceAtItsOwnSize) {
    const Bytes png48 = pngOf(48, 0xFF00FF00);
    const Bytes program =
        programFile(
            {.resources = iconGroup(numbered(1), {solidGroupImage(16, 16, 0xFFFF0000),
                                                  GroupImage{.width = 48, .height = 48, .image = png48},
                                                  solidGroupImage(32, 32, 0x800000FF)})})
            .contiguous();
    // The size is left unset at first, which asks for the largest image; the steps below change
    // nothing but the size.
    ExtractRequest request = requestFor(ExtractFormat::Png);
    // The largest is a PNG image, with its pixels.
    QImage chosen = pngPixels(extractFrom(program, request).bytes);
    ASSERT_EQ(chosen.size(), QSize(48, 48));
    EXPECT_EQ(argbAt(chosen, 47, 0), 0xFF00FF00u);
    // The best for 20 pixels is the 32-pixel one, decoded with its alpha and not reduced.
    request.size = 20;
    chosen = pngPixels(extractFrom(program, request).bytes);
    ASSERT_EQ(chosen.size(), QSize(32, 32));
    // The alpha of 0x80 has to survive decoding and writing, with the blue still at full strength.
    EXPECT_EQ(argbAt(chosen, 5, 7), 0x800000FFu);
    // Nothing reaches 64: the largest, not enlarged.
    request.size = 64;
    EXPECT_EQ(pngPixels(extractFrom(program, request).bytes).size(), QSize(48, 48));
    // 16 pixels: the 16-pixel bitmap, opaque where its mask is clear.
    request.size = 16;
    chosen = pngPixels(extractFrom(program, request).bytes);
    ASSERT_EQ(chosen.size(), QSize(16, 16));
    EXPECT_EQ(argbAt(chosen, 0, 15), 0xFFFF0000u);
}

TEST(ExtractionTest, FailuresSayWhy) {
    // At 4 bytes a pixel the colours alone take 256 * 256 * 4 = 262,144 bytes, and 256 such images
    // make exactly 64 MiB. The bitmap headers then push the repeated group past the limit.
    const Bytes image = solidImage(256, 256, 0xFF000000);
    const Bytes cursor = cursorFile({{16, 16, 1, 1, solidImage(16, 16, 0)}});
    Bytes cursorImageOutside = cursor;
    // The first entry starts behind the 6-byte header, and its offset field follows 12 bytes of
    // sides, colour count, planes or hotspot, and length: byte 18. An offset of 100,000 lies far
    // beyond the end of this small file.
    patchU32(cursorImageOutside, 6 + 12, 100'000);
    // Takes its bytes by value, so the original stays whole for other cases. The length must not
    // exceed the input's, as resize() would otherwise add zeros instead of cutting.
    const auto cut = [](Bytes bytes, std::size_t length) {
        bytes.resize(length);
        return bytes;
    };
    // 256 entries that all name one 256-pixel image: far more than any icon file holds.
    std::vector<GroupImage> repeated(256, GroupImage{.width = 0, .height = 0, .image = image});
    Bytes manyTimes = groupIconData(repeated, 1);
    for (std::size_t i = 0; i < repeated.size(); ++i) {
        // The id is the last field of a 14-byte group entry, 12 bytes in. For i = 1 it is at 6 +
        // 14 + 12 = 32; for i = 255 at 3588, the last two bytes of the 3590-byte group.
        patchU16(manyTimes, 6 + i * 14 + 12, 1);
    }
    struct Case {
        const char* name;
        Bytes input;
        const char* says;
    };
    // How far the input can be read decides the message. Cut to 12 bytes, a cursor file has its
    // header but no whole directory entry and is not recognised at all; with a whole directory and
    // an image outside the file, it is a cursor file with a malformed group.
    for (const Case& c : std::vector<Case>{
             {"text", Bytes(100, std::byte{'a'}),
              "in.exe: not a Windows program or library file, nor an icon or cursor file"},
             {"no icon group",
              programFile({.resources = {{kIconType, numbered(1), kEnglish, image}}}).contiguous(),
              "in.exe: holds no icon group"},
             {"only cursor groups",
              programFile({.resources = cursorGroup(numbered(1), {{16, 16, 1, 1, solidImage(16, 16, 0)}})})
                  .contiguous(),
              "in.exe: holds no icon group"},
             {"cursor file, its image outside it", cursorImageOutside, "in.exe: malformed cursor group"},
             {"cursor file cut in its directory", cut(cursor, 12),
              "in.exe: not a Windows program or library file, nor an icon or cursor file"},
             {"animated cursor without frames", animatedCursor({}), "in.exe: holds no frame"},
             {"animated cursor, its frame not a cursor file", animatedCursor({Bytes(40)}),
              "in.exe: malformed frame"},
             {"animated cursor cut in its first frame", cut(animatedCursor({cursor}), 70),
              "in.exe: holds no frame"},
             {"images nowhere",
              programFile({.resources = {{kGroupIconType, numbered(1), kEnglish,
                                          groupIconData({solidGroupImage(16, 16, 0)}, 40)}}})
                  .contiguous(),
              "in.exe: malformed icon group"},
             {"repeated image",
              programFile({.resources = {{kIconType, numbered(1), kEnglish, image},
                                         {kGroupIconType, numbered(1), kEnglish, manyTimes}}})
                  .contiguous(),
              "in.exe: icon group too large: more than 64 MiB of images"},
         }) {
        // Compares the whole message, input path included, so any change of wording has to be made
        // here too.
        EXPECT_EQ(extractFrom(c.input, requestFor()).failure, c.says) << c.name;
    }
}

TEST(ExtractionTest, CursorGroupsThatAreNotThereOrMalformedSayWhy) {
    const std::vector<CursorImage> one{{16, 16, 1, 1, solidImage(16, 16, 0)}};
    // Group 1 is sound; group 2 names cursor 40, which the program does not hold. Both count
    // towards the "it holds 2" expected below, as a group is counted before its images are looked
    // up.
    const Bytes pe = programFile({.resources = cursorGroup(numbered(1), one) +
                                               std::vector<Resource>{{kGroupCursorType, numbered(2), kEnglish,
                                                                      groupCursorData(one, 40)}}})
                         .contiguous();
    const Bytes icons = programWithIcons({solidGroupImage(16, 16, 0)});
    // The group's one cursor resource holds less than its hotspot.
    const Bytes hotspotOnly =
        programFile({.resources = {{kCursorType, numbered(1), kEnglish, Bytes(3)},
                                   {kGroupCursorType, numbered(1), kEnglish, groupCursorData(one, 1)}}})
            .contiguous();
    const Bytes animated = animatedCursor({cursorFile(one)});
    struct Case {
        const char* name;
        const Bytes* input;
        std::optional<GroupKind> kind;
        std::optional<std::size_t> index;
        std::optional<std::string> id;
        const char* says;
    };
    // An index past the end is answered with the number of groups and where counting starts, but a
    // program without any cursor group gets the short message, even for index 0. For an animated
    // cursor the messages speak of frames.
    for (const Case& c : std::vector<Case>{
             {"--cursor 2",
              &pe,
              GroupKind::Cursor,
              2,
              {},
              "in.exe: holds no cursor group 2 (it holds 2, the first is 0)"},
             {"--cursor-id 7",
              &pe,
              GroupKind::Cursor,
              {},
              "7",
              "in.exe: holds no cursor group with the id 7"},
             {"images nowhere", &pe, GroupKind::Cursor, 1, {}, "in.exe: malformed cursor group"},
             {"no cursor", &icons, GroupKind::Cursor, 0, {}, "in.exe: holds no cursor group"},
             {"image only a hotspot",
              &hotspotOnly,
              GroupKind::Cursor,
              0,
              {},
              "in.exe: malformed cursor group"},
             {"-n 1 of one frame",
              &animated,
              {},
              1,
              {},
              "in.exe: holds no frame 1 (it holds 1, the first is 0)"},
             {"-i 1 of an animated cursor", &animated, {}, {}, "1", "in.exe: holds no frame with the id 1"},
         }) {
        ExtractRequest request = requestFor();
        request.kind = c.kind;
        request.index = c.index;
        request.id = c.id;
        const Extraction extraction = extractFrom(*c.input, request);
        EXPECT_EQ(extraction.failure, c.says) << c.name;
        // A failure must come with no bytes at all, so that a caller cannot take part of a file
        // for a result.
        EXPECT_TRUE(extraction.bytes.empty()) << c.name;
    }
}

TEST(ExtractorArgumentsTest, ReadsEveryFormOfTheCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        ExtractFormat format;
        std::optional<std::size_t> index;
        std::optional<std::string> id;
        // 0 means that no size was asked for.
        int size;
        // Last and with a default, so that the cases without a cursor option can leave it out.
        std::optional<GroupKind> kind = std::nullopt;
    };
    // The output's ending chooses PNG whatever its case, and --png does so whatever the ending. A
    // cursor option sets the kind as well as the index or id, while the format remains IconFile.
    // After "--" a leading dash belongs to a file name, and of two -n options the last one counts.
    for (const Case& c : std::vector<Case>{
             {{"a.exe", "b.ico"}, ExtractFormat::IconFile, {}, {}, 0},
             {{"a.exe", "b.PNG"}, ExtractFormat::Png, {}, {}, 0},
             {{"--png", "a.exe", "-"}, ExtractFormat::Png, {}, {}, 0},
             {{"-n", "2", "a.exe", "b.ico"}, ExtractFormat::IconFile, 2, {}, 0},
             {{"--index=3", "a.exe", "b.ico"}, ExtractFormat::IconFile, 3, {}, 0},
             {{"-iMAIN", "a.exe", "b.ico"}, ExtractFormat::IconFile, {}, "MAIN", 0},
             {{"--id", "7", "-s", "48", "a.exe", "b.png"}, ExtractFormat::Png, {}, "7", 48},
             {{"--list", "a.exe"}, ExtractFormat::List, {}, {}, 0},
             {{"--json", "--list", "a.exe"}, ExtractFormat::JsonList, {}, {}, 0},
             {{"--", "-a.exe", "-b.ico"}, ExtractFormat::IconFile, {}, {}, 0},
             {{"--cursor", "2", "a.exe", "b.cur"}, ExtractFormat::IconFile, 2, {}, 0, GroupKind::Cursor},
             {{"--cursor=0", "--png", "a.exe", "b.cur"}, ExtractFormat::Png, 0, {}, 0, GroupKind::Cursor},
             {{"--cursor-id", "HAND", "a.exe", "b.cur"},
              ExtractFormat::IconFile,
              {},
              "HAND",
              0,
              GroupKind::Cursor},
             {{"-n", "1", "-n", "2", "a.ani", "b.cur"}, ExtractFormat::IconFile, 2, {}, 0},
         }) {
        const auto parsed = parseExtractorArguments(c.arguments);
        // The result is either a request or an ArgumentError; get_if gives null for the latter,
        // and the ASSERT below stops before the pointer is used.
        const auto* request = std::get_if<ExtractRequest>(&parsed);
        ASSERT_NE(request, nullptr) << c.arguments.front();
        EXPECT_EQ(request->format, c.format) << c.arguments.front();
        EXPECT_EQ(request->index, c.index);
        EXPECT_EQ(request->id, c.id);
        EXPECT_EQ(request->size, c.size);
        EXPECT_EQ(request->kind, c.kind);
    }
}

TEST(ExtractorArgumentsTest, RefusesWhatItCannotDo) {
    // Repeating -n is accepted above, but two different ways of naming a group are refused
    // together. A size needs PNG output and has to lie within bounds that exclude 0 and 1025. A
    // list takes neither an output nor a choice of group, --json needs --list, and "-" cannot be
    // the input.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {},
             {"a.exe"},
             {"a.exe", "b.ico", "c.ico"},
             {"-n", "x", "a.exe", "b.ico"},
             {"-n", "-1", "a.exe", "b.ico"},
             {"-n", "1", "-i", "2", "a.exe", "b.ico"},
             {"-s", "48", "a.exe", "b.ico"},
             {"-s", "0", "a.exe", "b.png"},
             {"-s", "1025", "a.exe", "b.png"},
             {"--list", "a.exe", "b.ico"},
             {"--list", "-n", "1", "a.exe"},
             {"--json", "a.exe", "b.ico"},
             {"-", "b.ico"},
             {"--bogus", "a.exe", "b.ico"},
             {"a.exe", "b.ico", "-n"},
             {"--cursor", "x", "a.exe", "b.cur"},
             {"--cursor", "1", "-n", "1", "a.exe", "b.cur"},
             {"--cursor-id", "1", "--cursor", "1", "a.exe", "b.cur"},
             {"--cursor-id=", "a.exe", "b.cur"},
             {"--list", "--cursor", "1", "a.exe"},
             {"a.exe", "b.cur", "--cursor"},
         }) {
        const auto parsed = parseExtractorArguments(arguments);
        // The label treats the empty command line separately, because front() on an empty vector
        // is undefined.
        EXPECT_TRUE(std::holds_alternative<ArgumentError>(parsed))
            << (arguments.empty() ? std::string("(none)") : arguments.front() + " ...");
    }
}

}  // namespace
}  // namespace quillbeck
