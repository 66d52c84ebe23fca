/*
 * Drives the icon extractor with program files built in memory or in a temporary directory, and
 * checks the icon that comes out, or that none does. Many tests go through extract(), which turns
 * bytes into a handle, copies the picture and destroys the handle; others hold the handle
 * themselves because they ask more of it. The fixture sets a screen of 32 x 32 icons at 32 bits,
 * since the screen decides which entry of a group is taken and how large the icon is made. Where
 * several images compete, each has its own solid colour, so a single pixel tells which one was
 * read.
 */
#include "icons/ExtractIconEx.h"
#include "icons/IconEntryChoice.h"
#include "icons/ProgramIconExtractor.h"
#include "icons/TIcon.h"
#include "platform/files/FileFaults.h"
#include "support/IconFileBuilder.h"
#include "support/NeFileBuilder.h"
#include "support/ObservedSources.h"
#include "support/PeFileBuilder.h"
#include "support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillbeck {
namespace {

using platform::Bgra;
using platform::IconHandle;
using platform::kNoIcon;
using platform::ScopedScreenFacts;
using platform::Size;
using namespace quillbeck::testing;

// The bit count goes only into what the group states about the image; solidImage is not told of
// it. So solid(32, c, 8) has the same pixels as solid(32, c) but another stated depth. The side is
// an 8-bit number, so 255 is the largest.
GroupImage solid(std::uint8_t size, std::uint32_t argb, std::uint16_t bits = 32) {
    return GroupImage{.width = size, .height = size, .bitCount = bits, .image = solidImage(size, size, argb)};
}

// A program file with one icon group of one 32 x 32 image.
std::vector<Resource> oneIcon(std::uint32_t argb = 0xFF336699) {
    // Group and image are both filed under the number 1, in different resource types. The test of
    // malformed files walks exactly this shape, so a second image or group here would shift the
    // entries it patches.
    return iconGroup(numbered(1), {solid(32, argb)});
}

// Takes the icon made from bytes in memory, and destroys it again, leaving what it looked like.
struct Extracted {
    // Stays false when the handle has no image behind it; the image is then a default one and says
    // nothing about the file.
    bool found = false;
    platform::IconImage image;
};
// The byte source is a temporary that ends with the first statement, so the icon must by then hold
// all it needs. The picture is copied before destroyIcon, and the pointer from iconImage is not
// used after it. destroyIcon is reached on failure too, with the handle that the extractor
// returned.
Extracted extract(const Bytes& file) {
    const IconHandle icon = extractProgramIcon(MemoryByteSource(file));
    Extracted result;
    if (const platform::IconImage* image = platform::iconImage(icon)) {
        result = {true, *image};
    }
    platform::destroyIcon(icon);
    return result;
}

class ProgramIconExtractorTest : public ::testing::Test {
protected:
    // Being a member, it is set up before each test body and lasts until the test ends. Tests that
    // need another screen put their own ScopedScreenFacts on top of it.
    ScopedScreenFacts screen_{Size{32, 32}, 32};
};

// The two kinds of file have optional headers of different length, so the data directories, and
// with them the resource directory, lie at different offsets. A reader that knows only one layout
// fails one round of the loop.
TEST_F(ProgramIconExtractorTest, ReadsTheFirstIconOfPe32AndPe32PlusFiles) {
    for (const bool pe32Plus : {false, true}) {
        const Extracted icon =
            extract(programFile({.pe32Plus = pe32Plus, .resources = oneIcon(0xFF336699)}).contiguous());
        ASSERT_TRUE(icon.found) << pe32Plus;
        EXPECT_EQ(icon.image.color.width(), 32);
        EXPECT_EQ(icon.image.color.pixel(5, 5), bgraOf(0xFF336699)) << pe32Plus;
        EXPECT_FALSE(icon.image.mask.transparent(5, 5));
    }
}

TEST_F(ProgramIconExtractorTest, TakesTheFirstGroupAsStoredAndItsFirstLanguage) {
    struct Case {
        const char* name;
        std::vector<Resource> resources;
        std::uint32_t expected;
    };
    // One group, number 5, in two languages that point to different images: the version stored
    // first names icon 2 (0xBB), the second names icon 1 (0xAA). The last argument of
    // groupIconData is the number of the group's first icon. The images passed to it supply only
    // the stated entry; the expected colour comes from the icon resources above.
    const std::vector<Resource> twoLanguages = {
        {kIconType, numbered(1), kEnglish, solidImage(32, 32, 0xFF0000AA)},
        {kIconType, numbered(2), kEnglish, solidImage(32, 32, 0xFF0000BB)},
        {kGroupIconType, numbered(5), 0x411, groupIconData({solid(32, 0)}, 2)},
        {kGroupIconType, numbered(5), kEnglish, groupIconData({solid(32, 0)}, 1)},
    };
    // Each pair is stored against its sorted order where the case is about order: ZEBRA before
    // APPLE, 9 before 3. A reader that sorts, or picks the lowest number, would give the other
    // colour. The last argument of iconGroup gives the two groups different icon numbers, 1 and 2,
    // so that neither overwrites or borrows the other's image.
    const Case cases[] = {
        {"named before numbered",
         iconGroup(named(u"MAINICON"), {solid(32, 0xFF000001)}, 1) +
             iconGroup(numbered(1), {solid(32, 0xFF000002)}, 2),
         0xFF000001},
        {"named ones as stored, not sorted",
         iconGroup(named(u"ZEBRA"), {solid(32, 0xFF000003)}, 1) +
             iconGroup(named(u"APPLE"), {solid(32, 0xFF000004)}, 2),
         0xFF000003},
        {"numbered ones as stored",
         iconGroup(numbered(9), {solid(32, 0xFF000005)}, 1) +
             iconGroup(numbered(3), {solid(32, 0xFF000006)}, 2),
         0xFF000005},
        {"first language as stored", twoLanguages, 0xFF0000BB},
    };
    for (const Case& c : cases) {
        const Extracted icon = extract(programFile({.resources = c.resources}).contiguous());
        ASSERT_TRUE(icon.found) << c.name;
        EXPECT_EQ(icon.image.color.pixel(0, 0), bgraOf(c.expected)) << c.name;
    }
}

// Calls the choice directly, without a file, so sizes and depths can be varied freely. The result
// is an index into the entries, not an icon number.
TEST_F(ProgramIconExtractorTest, ChoosesTheEntryNearestInSizeThenInBitsThenTheEarlier) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> entries;  // width, height, bit count; a 0 size stands for 256
        Size target;
        int depth;
        std::size_t chosen;
    };
    // Size is compared first, as the distances of width and of height. Depth counts only if both
    // distances are the same for two entries. For a 32 x 32 target, 30 x 32 and 32 x 30 both add
    // up to 2, but as (2, 0) and (0, 2), so depth is not asked and the first stays. 30 x 34 and 34
    // x 30 are both (2, 2), so the 32-bit one wins over the 4-bit one. At depth 24, 16 and 32 bits
    // are both 8 away, and the earlier stays.
    const Case cases[] = {
        {"the system size", {{16, 16, 32}, {32, 32, 32}, {48, 48, 32}}, {32, 32}, 32, 1},
        {"equally far, the earlier", {{48, 48, 32}, {16, 16, 32}}, {32, 32}, 32, 0},
        {"equally far, the nearer depth", {{16, 16, 8}, {48, 48, 32}}, {32, 32}, 32, 1},
        {"nearer in size beats nearer in depth", {{32, 32, 4}, {31, 31, 32}}, {32, 32}, 32, 0},
        {"same sum, another pair: the first stays", {{30, 32, 4}, {32, 30, 32}}, {32, 32}, 32, 0},
        {"the same pair above and below the target", {{30, 34, 4}, {34, 30, 32}}, {32, 32}, 32, 1},
        {"the depth of an 8-bit screen", {{32, 32, 32}, {32, 32, 8}, {32, 32, 4}}, {32, 32}, 8, 1},
        {"depth tie, the earlier", {{32, 32, 16}, {32, 32, 32}}, {32, 32}, 24, 0},
        {"0 is 256", {{0, 0, 32}, {255, 255, 32}}, {256, 256}, 32, 0},
        {"0 is 256, farther than 48", {{0, 0, 32}, {48, 48, 32}}, {32, 32}, 32, 1},
        {"system size 48", {{32, 32, 32}, {48, 48, 32}, {64, 64, 32}}, {48, 48}, 32, 1},
    };
    for (const Case& c : cases) {
        std::vector<GroupIconEntry> entries;
        for (const auto& [width, height, bits] : c.entries) {
            // The table holds plain ints, so they are narrowed here to the widths of the stored
            // fields. That is why 256 has to be written as 0 in the table: it does not fit in 8
            // bits.
            entries.push_back(GroupIconEntry{.width = static_cast<std::uint8_t>(width),
                                             .height = static_cast<std::uint8_t>(height),
                                             .bitCount = static_cast<std::uint16_t>(bits)});
        }
        EXPECT_EQ(chooseGroupIconEntry(entries, c.target, c.depth), c.chosen) << c.name;
    }
}

// Two steps are checked together: the entry is chosen by the screen's icon size, and the picture
// is then brought to exactly that size, even if no entry has it.
TEST_F(ProgramIconExtractorTest, TheChosenImageIsMadeAtTheSystemIconSize) {
    const std::vector<Resource> resources =
        iconGroup(numbered(1), {solid(16, 0xFF000010), solid(48, 0xFF000048), solid(32, 0xFF000020, 8)});
    {
        // The depth is left out, which cannot matter here: the 48 x 48 entry fits exactly and no
        // other entry ties with it in size. The block ends these screen facts before the next ones
        // are set.
        ScopedScreenFacts large(Size{48, 48}, std::nullopt);
        const Extracted icon = extract(programFile({.resources = resources}).contiguous());
        ASSERT_TRUE(icon.found);
        EXPECT_EQ(icon.image.color.width(), 48);
        EXPECT_EQ(icon.image.color.pixel(47, 47), bgraOf(0xFF000048));
    }
    // For 20 x 20 the sides are off by 4 (16), 28 (48) and 12 (32), so the 16 x 16 image is taken
    // and enlarged to 20. The 32 x 32 entry states exactly the 8 bits of this screen, yet loses,
    // because size goes before depth.
    ScopedScreenFacts small(Size{20, 20}, 8);
    const Extracted icon = extract(programFile({.resources = resources}).contiguous());
    ASSERT_TRUE(icon.found);
    EXPECT_EQ(icon.image.color.width(), 20);
    EXPECT_EQ(icon.image.mask.height(), 20);
    EXPECT_EQ(icon.image.color.pixel(0, 0), bgraOf(0xFF000010));
}

TEST_F(ProgramIconExtractorTest, ImagesOfEveryKindBecomeIcons) {
    // Opaque but for the corner, whose alpha is 254. That is already enough for the mask to call
    // the pixel transparent: only 255 counts as opaque. The corner must also survive the reduction
    // from 64 to 32.
    QImage png(64, 64, QImage::Format_ARGB32);
    png.fill(qRgba(1, 2, 3, 255));
    png.setPixel(0, 0, qRgba(9, 9, 9, 254));
    // Odd columns use palette entry 1, white, which is what (1, 1) shows. The mask makes the whole
    // top row transparent, so (0, 0) is transparent and (1, 1) is not.
    const Bytes oneBit = bitmapImage({.width = 32,
                                      .height = 32,
                                      .bitCount = 1,
                                      .palette = {{0, 0, 0, 0}, {255, 255, 255, 0}},
                                      .pixel = [](int x, int) { return static_cast<std::uint32_t>(x % 2); },
                                      .transparent = [](int, int y) { return y == 0; }});
    const Bytes core = bitmapImage(
        {.width = 32, .height = 32, .bitCount = 8, .palette = {{7, 8, 9, 0}}, .coreHeader = true});
    // With no mask stored, transparency has to come from the alpha bytes: column 0 has alpha 0x80
    // and becomes transparent, the rest has 0xFF and stays opaque.
    const Bytes noMask = bitmapImage({.width = 32,
                                      .height = 32,
                                      .bitCount = 32,
                                      .pixel = [](int x, int) { return x == 0 ? 0x80000000u : 0xFF000000u; },
                                      .withMask = false});
    // 24-bit pixels have no room for alpha, so the 0xFF of 0xFF040506 is lost and (1, 1) reads
    // back as blue 6, green 5, red 4, alpha 0. An alpha of 0 must not be taken for transparent
    // here.
    const Bytes noMaskNoAlpha = bitmapImage({.width = 32,
                                             .height = 32,
                                             .bitCount = 24,
                                             .pixel = [](int, int) { return 0xFF040506u; },
                                             .withMask = false});
    struct Case {
        const char* name;
        Bytes image;
        Bgra pixel;  // at (1, 1)
        bool cornerTransparent;
        bool monochrome;
    };
    const Case cases[] = {
        {"PNG, mask from alpha", pngImage(png), {3, 2, 1, 255}, true, false},
        {"1 bit, monochrome", oneBit, {255, 255, 255, 0}, true, true},
        {"12-byte header", core, {7, 8, 9, 0}, false, false},
        {"mask missing, from alpha", noMask, {0, 0, 0, 255}, true, false},
        {"mask missing, no alpha: opaque", noMaskNoAlpha, {6, 5, 4, 0}, false, false},
    };
    for (const Case& c : cases) {
        // The handle is kept instead of going through extract(), because getIconInfo needs it
        // alive. The group entry leaves its size and depth at their defaults: with a single entry
        // there is nothing to choose between, and the image's own header describes it.
        const IconHandle handle = extractProgramIcon(MemoryByteSource(
            programFile({.resources = iconGroup(numbered(1), {GroupImage{.image = c.image}})}).contiguous()));
        const platform::IconImage* icon = platform::iconImage(handle);
        ASSERT_NE(icon, nullptr) << c.name;
        EXPECT_EQ(icon->color.width(), 32) << c.name;
        EXPECT_EQ(icon->color.pixel(1, 1), c.pixel) << c.name;
        EXPECT_EQ(icon->mask.transparent(0, 0), c.cornerTransparent) << c.name;
        EXPECT_EQ(icon->monochrome, c.monochrome) << c.name;
        // A monochrome icon reports no colour bitmap at all, while the others must have one. This
        // is how callers of getIconInfo tell the two apart.
        EXPECT_EQ(platform::getIconInfo(handle)->color.has_value(), !c.monochrome) << c.name;
        platform::destroyIcon(handle);
    }
}

// Offsets inside a built resource section, found by walking its tree as the reader does.
std::uint32_t u32At(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Goes from the highest byte down, as the file stores the lowest byte first: 78 56 34 12 gives
    // 0x12345678. The use of at() makes a wrong offset throw instead of reading past the section.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | std::to_integer<std::uint32_t>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}
// A resource directory has a 16-byte header followed by entries of 8 bytes, so entry 1 of the root
// is at 0 + 16 + 8 = 24.
std::size_t entryAt(std::size_t directory, std::size_t index) {
    return directory + 16 + 8 * index;
}
// The second half of an entry holds an offset from the start of the section. Its top bit says that
// the target is another directory rather than a data entry, and is masked off to leave the offset.
std::size_t childOf(const Bytes& section, std::size_t entry) {
    return u32At(section, entry + 4) & 0x7FFFFFFF;
}

// Starts from a file that works, breaks one thing at a time and expects no icon. The check of the
// good file comes first, since without it a builder that produced nothing usable would make all
// the cases pass.
TEST_F(ProgramIconExtractorTest, MalformedFilesGiveNoIcon) {
    const BuiltProgram good = programFile({.resources = oneIcon()});
    ASSERT_TRUE(extract(good.contiguous()).found);
    // Types 3 (icon) and 14 (group) in that order, one name and one language each.
    const std::size_t groupType = entryAt(0, 1);
    const std::size_t groupName = entryAt(childOf(good.resources, groupType), 0);
    const std::size_t groupLanguage = entryAt(childOf(good.resources, groupName), 0);
    const std::size_t groupData = childOf(good.resources, groupLanguage);
    // The same descent as for the group, through type, name and language, but in one expression
    // and starting from entry 0 of the root, the icons.
    const std::size_t iconLanguage =
        entryAt(childOf(good.resources, entryAt(childOf(good.resources, entryAt(0, 0)), 0)), 0);
    const std::size_t iconData = childOf(good.resources, iconLanguage);
    // A data entry begins with the address of the bytes in memory, followed by their size at + 4.
    // The cases below subtract 0x3000, where the section starts in memory, to get an offset into
    // the section: 0x3100 would be offset 0x100.
    const std::uint32_t groupBytesRva = u32At(good.resources, groupData);

    struct Case {
        const char* name;
        std::function<void(BuiltProgram&)> breakIt;
    };
    // Numbers are stored lowest byte first, so 0x4D5A writes the letters as ZM. Two data
    // directories are one too few, as resources are the third. The value 0x80000000 is a directory
    // at offset 0, the root itself; following it without a limit on depth would never end. In the
    // group's bytes the entry count is at 4, entries start at 6, and the icon number is 12 into an
    // entry. The offsets were found in the good file and hold for its copies.
    const Case cases[] = {
        {"no MZ", [](BuiltProgram& p) { patchU16(p.headers, 0, 0x4D5A); }},
        {"PE header beyond the end", [](BuiltProgram& p) { patchU32(p.headers, 0x3C, 0xFFFFFFF0); }},
        {"no PE signature", [](BuiltProgram& p) { patchU32(p.headers, kPeHeaderAt, 0x00004551); }},
        {"unknown optional header", [](BuiltProgram& p) { patchU16(p.headers, kOptionalHeaderAt, 0x107); }},
        {"too few data directories", [](BuiltProgram& p) { patchU32(p.headers, kPe32DirectoryCountAt, 2); }},
        {"optional header too short to hold them",
         [](BuiltProgram& p) { patchU16(p.headers, kOptionalHeaderSizeAt, 90); }},
        {"no resource directory", [](BuiltProgram& p) { patchU32(p.headers, kPe32ResourceDirectoryAt, 0); }},
        {"resources in no section",
         [](BuiltProgram& p) { patchU32(p.headers, kPe32ResourceDirectoryAt, 0x90000); }},
        {"sections beyond the end", [](BuiltProgram& p) { patchU16(p.headers, kSectionCountAt, 0xFFFF); }},
        {"group language is a directory, back to the root",
         [&](BuiltProgram& p) { patchU32(p.resources, groupLanguage + 4, 0x80000000); }},
        {"group type points back to the root",
         [&](BuiltProgram& p) { patchU32(p.resources, groupType + 4, 0x80000000); }},
        {"group name is no directory",
         [&](BuiltProgram& p) {
             // Clears only the top bit, so the entry still points at the language directory but
             // now claims that it is plain data. The reader must refuse this on the name level.
             patchU32(p.resources, groupName + 4, u32At(p.resources, groupName + 4) & 0x7FFFFFFF);
         }},
        {"group data outside every section",
         [&](BuiltProgram& p) { patchU32(p.resources, groupData, 0x10); }},
        {"group data far too large",
         [&](BuiltProgram& p) { patchU32(p.resources, groupData + 4, 0x7FFFFFF0); }},
        {"group of no entries",
         [&](BuiltProgram& p) { patchU16(p.resources, groupBytesRva - 0x3000 + 4, 0); }},
        {"group of more entries than it holds",
         [&](BuiltProgram& p) { patchU16(p.resources, groupBytesRva - 0x3000 + 4, 2); }},
        {"icon id that is not there",
         [&](BuiltProgram& p) { patchU16(p.resources, groupBytesRva - 0x3000 + 6 + 12, 77); }},
        {"icon data beyond the section",
         [&](BuiltProgram& p) { patchU32(p.resources, iconData + 4, 0x100000); }},
        {"icon image that is no image",
         [&](BuiltProgram& p) { patchU32(p.resources, u32At(p.resources, iconData) - 0x3000, 99); }},
        {"section data beyond the end of the file",
         [](BuiltProgram& p) { p.resources.resize(p.resources.size() / 2); }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh copy, so damage does not add up from one case to the next.
        BuiltProgram broken = good;
        c.breakIt(broken);
        EXPECT_FALSE(extract(broken.contiguous()).found) << c.name;
    }
}

// Cuts the file at each length from 0 to one byte short of the whole, so each header, table and
// the image itself is at some point only partly there. Even a file that lacks just its last byte
// must give no icon. The bytes copied grow with the square of the file size, so the file should
// stay small.
TEST_F(ProgramIconExtractorTest, EveryCutShortFileGivesNoIcon) {
    const Bytes whole = programFile({.pe32Plus = true, .resources = oneIcon()}).contiguous();
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_FALSE(extract(prefix).found) << length << " bytes";
    }
}

TEST_F(ProgramIconExtractorTest, FilesWithoutIconsGiveNoIcon) {
    const Resource version{16, numbered(1), kEnglish, Bytes(40, std::byte{1})};
    // An icon image that no group refers to. Icons are found through groups only, so it must not
    // be picked up by itself.
    const Resource orphanImage{kIconType, numbered(1), kEnglish, solidImage(32, 32, 0xFF000000)};
    for (const auto& resources : {std::vector<Resource>{}, std::vector<Resource>{version},
                                  std::vector<Resource>{orphanImage, version}}) {
        EXPECT_FALSE(extract(programFile({.resources = resources}).contiguous()).found) << resources.size();
    }
    // An icon file does hold a usable image, but it is not a program, and this extractor must not
    // accept it.
    EXPECT_FALSE(extract(iconFile({IconEntry{.image = solidImage(32, 32, 0)}})).found) << "an icon file";
}

TEST_F(ProgramIconExtractorTest, ReadsOnlyWhatItNeedsEvenFarIntoALargeFile) {
    // Resources beyond 3.5 GiB, in a sparse file: offsets must not be taken as signed 32-bit numbers.
    TempDir dir;
    // 0xE0000000 is 3,758,096,384, above the largest signed 32-bit number, 2,147,483,647. Held in
    // such a number, the offset would turn negative.
    const BuiltProgram program =
        programFile({.resources = oneIcon(0xFF445566), .resourceFileOffset = 0xE0000000});
    const auto path = dir.path() / "large.exe";
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(write(descriptor, program.headers.data(), program.headers.size()),
              static_cast<ssize_t>(program.headers.size()));
    // Writing at the far offset leaves a hole after the headers, which reads as zeros and takes up
    // next to no disk space on file systems that support sparse files.
    ASSERT_EQ(
        pwrite(descriptor, program.resources.data(), program.resources.size(), program.resourceFileOffset),
        static_cast<ssize_t>(program.resources.size()));
    close(descriptor);

    const auto file = FileByteSource::open(path.native());
    ASSERT_TRUE(file);
    // Stands between the extractor and the file, so that the amount read can be checked
    // afterwards.
    const CountingSource counting(*file);
    const IconHandle icon = extractProgramIcon(counting);
    ASSERT_NE(icon, kNoIcon);
    EXPECT_EQ(platform::iconImage(icon)->color.pixel(0, 0), bgraOf(0xFF445566));
    // Allows each byte of the resources to be read about twice, plus some room for the headers.
    // Reading the file through, or up to the resources, would exceed this by far.
    EXPECT_LT(counting.bytesRead, 2 * (program.resources.size() + 1024));
    platform::destroyIcon(icon);
}

TEST_F(ProgramIconExtractorTest, FilesThatCannotBeOpenedGiveNoIcon) {
    TempDir dir;
    const auto program =
        dir.writeFile("program.exe", asString(programFile({.resources = oneIcon()}).contiguous()));
    // Shows that the file gives an icon as long as it can be opened, so the failure below is due
    // to the fault alone.
    EXPECT_NE(extractProgramIcon(program.native()), kNoIcon);
    // The callback returns the error to report, or 0 to let the operation go ahead. It hits only
    // this path, so the missing file and the folder below fail by themselves.
    platform::ScopedFileFault denied([&](platform::FileOperation operation, std::string_view path) {
        return operation == platform::FileOperation::OpenForReading && path == program.native() ? EACCES : 0;
    });
    EXPECT_EQ(extractProgramIcon(program.native()), kNoIcon);
    EXPECT_EQ(extractProgramIcon((dir.path() / "missing.dll").native()), kNoIcon);
    EXPECT_EQ(extractProgramIcon(dir.makeDirectory("folder.exe").native()), kNoIcon);
}

TEST_F(ProgramIconExtractorTest, TheShellCallFillsLargeIconsOnly) {
    TempDir dir;
    const auto path =
        dir.writeFile("two.dll",
                      asString(programFile({.resources = iconGroup(numbered(1), {solid(32, 0xFF000001)}, 1) +
                                                         iconGroup(numbered(2), {solid(32, 0xFF000002)}, 2)})
                                   .contiguous()))
            .native();
    // The index counts icon groups in stored order, starting at 0. With two groups, index 2 is
    // past the end and makes nothing, and so does -1 here.
    struct Case {
        int index;
        unsigned count;
        unsigned made;
        std::array<std::uint32_t, 2> colors;  // 0 for none
    };
    const Case cases[] = {{0, 1, 1, {0xFF000001, 0}},
                          {1, 1, 1, {0xFF000002, 0}},
                          {0, 2, 2, {0xFF000001, 0xFF000002}},
                          {2, 1, 0, {0, 0}},
                          {-1, 1, 0, {0, 0}}};
    for (const Case& c : cases) {
        // Both arrays start with a value that is not kNoIcon, so a slot that the call leaves
        // untouched shows up as a failure. The call has to write kNoIcon into each requested slot
        // it cannot fill, and into all requested small ones.
        std::array<IconHandle, 2> large{99, 99};
        std::array<IconHandle, 2> small{99, 99};
        EXPECT_EQ(ExtractIconExA(path, c.index, large.data(), small.data(), c.count), c.made) << c.index;
        for (unsigned i = 0; i < c.count; ++i) {
            EXPECT_EQ(small.at(i), kNoIcon);
            if (c.colors.at(i) == 0) {
                EXPECT_EQ(large.at(i), kNoIcon) << c.index;
            } else {
                ASSERT_NE(platform::iconImage(large.at(i)), nullptr) << c.index;
                EXPECT_EQ(platform::iconImage(large.at(i))->color.pixel(0, 0), bgraOf(c.colors.at(i)))
                    << c.index;
            }
            platform::destroyIcon(large.at(i));
        }
    }
}

// The only image is 48 x 48, but the extractor makes the icon at the screen's 32 x 32, and that is
// the size the object must report.
TEST_F(ProgramIconExtractorTest, AnIconObjectGivenTheIconReportsTheSystemSize) {
    TempDir dir;
    const auto path = dir.writeFile(
        "big.exe",
        asString(programFile({.resources = iconGroup(numbered(1), {solid(48, 0xFF000000)})}).contiguous()));
    TIcon icon;
    IconHandle large = kNoIcon;
    ExtractIconExA(path.native(), 0, &large, nullptr, 1);
    icon.assignHandle(large);
    EXPECT_NE(icon.handle(), kNoIcon);
    EXPECT_EQ(icon.width(), 32);
    EXPECT_EQ(icon.height(), 32);

    const auto empty = dir.writeFile("empty.dll", asString(programFile({}).contiguous()));
    // Set to something other than kNoIcon again, so that the empty handle below can only come from
    // the call having cleared it. An icon object without a handle still reports the system size of
    // 32.
    large = 99;
    ExtractIconExA(empty.native(), 0, &large, nullptr, 1);
    icon.assignHandle(large);
    EXPECT_EQ(icon.handle(), kNoIcon);
    EXPECT_EQ(icon.width(), 32);
}

// Stores the images under consecutive numbers from firstId and then a group that names the same
// numbers: two images with firstId 1 become icons 1 and 2. Groups that share a file need ranges
// that do not overlap.
std::vector<NeResource> neIconGroup(std::uint16_t group, const std::vector<GroupImage>& images,
                                    std::uint16_t firstId) {
    std::vector<NeResource> resources;
    for (std::size_t i = 0; i < images.size(); ++i) {
        resources.push_back({static_cast<std::uint16_t>(kIconType), static_cast<std::uint16_t>(firstId + i),
                             images[i].image});
    }
    resources.push_back({static_cast<std::uint16_t>(kGroupIconType), group, groupIconData(images, firstId)});
    return resources;
}

TEST_F(ProgramIconExtractorTest, ReadsTheFirstIconOfSixteenBitFiles) {
    // Group 9 holds icons 1 and 2, and group 3, stored after it, holds icon 3. The expected colour
    // is that of icon 2: the first group as stored, not the lowest number, and in it the 32 x 32
    // image rather than the 16 x 16 one.
    std::vector<NeResource> twoGroups = neIconGroup(9, {solid(16, 0xFF000001), solid(32, 0xFF000002)}, 1);
    const auto second = neIconGroup(3, {solid(32, 0xFF000003)}, 3);
    twoGroups.insert(twoGroups.end(), second.begin(), second.end());
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t expected;
    };
    // The second argument is a shift: resource offsets are counted in units of 2 to that power, so
    // 9 means 512 bytes and 0 means single bytes.
    const Case cases[] = {
        {"first group as stored, nearest size", neProgramFile(twoGroups), 0xFF000002},
        {"alignment of 512 bytes", neProgramFile(twoGroups, 9), 0xFF000002},
        {"no alignment", neProgramFile(twoGroups, 0), 0xFF000002},
    };
    for (const Case& c : cases) {
        const Extracted icon = extract(c.file);
        ASSERT_TRUE(icon.found) << c.name;
        EXPECT_EQ(icon.image.color.width(), 32) << c.name;
        EXPECT_EQ(icon.image.color.pixel(0, 0), bgraOf(c.expected)) << c.name;
    }
}

TEST_F(ProgramIconExtractorTest, MalformedSixteenBitFilesGiveNoIcon) {
    const Bytes good = neProgramFile(neIconGroup(1, {solid(32, 0xFF000001)}, 1));
    ASSERT_TRUE(extract(good).found);
    // The table starts with the 2-byte alignment shift, then comes the 8-byte head of the first
    // type, here the icons, and then its first resource entry. In that entry the offset of the
    // data is at 0 and the number at 6.
    const std::size_t firstName = kNeResourceTableAt + 2 + 8;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> breakIt;
    };
    // A number has its top bit set, so 0x8002 is icon 2, while the group asks for icon 1. Without
    // that bit, 0x0001 is the offset of a name and must not match icon 1 either. The last case
    // writes the letters LE in place of NE.
    const Case cases[] = {
        {"resource table beyond the end", [](Bytes& f) { patchU16(f, kNeHeaderAt + 0x24, 0xFFF0); }},
        {"no resource table", [](Bytes& f) { patchU16(f, kNeHeaderAt + 0x24, 0); }},
        {"alignment shift too large", [](Bytes& f) { patchU16(f, kNeResourceTableAt, 40); }},
        {"more resources than the table holds",
         [](Bytes& f) { patchU16(f, kNeResourceTableAt + 4, 0x7FFF); }},
        {"icon data beyond the end", [&](Bytes& f) { patchU16(f, firstName, 0xFFFF); }},
        {"icon of another number", [&](Bytes& f) { patchU16(f, firstName + 6, 0x8002); }},
        {"icon with a name instead of a number", [&](Bytes& f) { patchU16(f, firstName + 6, 0x0001); }},
        {"a signature of neither kind", [](Bytes& f) { patchU16(f, kNeHeaderAt, 0x454C); }},
    };
    for (const Case& c : cases) {
        Bytes broken = good;
        c.breakIt(broken);
        EXPECT_FALSE(extract(broken).found) << c.name;
    }
    // As for the 32-bit files, a cut at each length must give no icon, down to a single missing
    // byte at the end.
    for (std::size_t length = 0; length < good.size(); ++length) {
        ASSERT_FALSE(extract(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length))).found)
            << length;
    }
}

}  // namespace
}  // namespace quillbeck
