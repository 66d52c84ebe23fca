// Writes the seed corpus of the fuzz targets: small icon files, program files and cursors of every
// kind the readers know, made by the tests' own writers. Run with the corpus folder as its argument.
// With --programs-holding FOLDER ICON..., writes instead one program file per real icon file,
// holding the icon file's images as its icon group, so that real images (PNG ones among them)
// reach the targets that read program files. With --crafted-programs FOLDER or --crafted-icons
// FOLDER, writes the crafted inputs too large to keep in the corpus (up to the lengths the fuzz
// runs take), for a run to add to its seeds.

#include "support/CraftedInputs.h"
#include "support/CursorFileBuilder.h"
#include "support/IconFileBuilder.h"
#include "support/NeFileBuilder.h"
#include "support/PeFileBuilder.h"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string_view>

using namespace quillbeck::testing;

namespace {
// Makes the parent folders first, so a caller can name a file in a target's folder before that
// folder exists. Opening the stream this way empties a file already there, so a second run
// replaces the seeds. Binary mode keeps the bytes as they are on every platform.
void save(const std::filesystem::path& file, const Bytes& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first value wraps at 256: entry 100 gives 300, stored as 44. The second counts down from 255
// and the third up from 0, so no two entries are alike in a palette of up to 256.
std::vector<quillbeck::platform::Bgra> palette(int entries) {
    std::vector<quillbeck::platform::Bgra> colors;
    for (int i = 0; i < entries; ++i) {
        colors.push_back({static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i), 0});
    }
    return colors;
}

// The remainder keeps every pixel inside the palette, which has exactly 1 << bits entries: at 4
// bits, the pixel at (6, 6) gives 24 % 16 = 8. The factor 3 on y shifts each row against the one
// above, and the transparent pixels form the diagonal, so swapped or flipped rows change the
// picture.
Bytes indexed(int size, int bits, bool coreHeader = false) {
    return bitmapImage(
        {.width = size,
         .height = size,
         .bitCount = bits,
         .palette = palette(1 << bits),
         .pixel = [bits](int x, int y) { return static_cast<std::uint32_t>((x + 3 * y) % (1 << bits)); },
         .transparent = [](int x, int y) { return x == y; },
         .coreHeader = coreHeader});
}

// Each pixel carries its own position: (2, 1) gives 0x80020107. The same 32-bit value is handed
// over for every depth, and only the left column is marked transparent. Without the mask, the file
// has to do without that marking.
Bytes direct(int size, int bits, bool withMask = true) {
    return bitmapImage(
        {.width = size,
         .height = size,
         .bitCount = bits,
         .pixel = [](int x,
                     int y) { return static_cast<std::uint32_t>(0x80000000u | (x << 16) | (y << 8) | 7); },
         .transparent = [](int x, int) { return x == 0; },
         .withMask = withMask});
}

// The size must be at least 2, since the pixel at (1, 1) is set. The picture mixes
// half-transparent pixels (alpha 200) with a fully transparent one, so alpha is neither all on nor
// all off.
Bytes png(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 200));
    image.setPixel(1, 1, qRgba(0, 0, 0, 0));
    return pngImage(image);
}

// The size given here is only what the directory states; nothing compares it with the image, so a
// seed can let the two disagree.
IconEntry entry(std::uint8_t size, std::uint16_t colors, Bytes image) {
    return IconEntry{.width = size, .height = size, .colorCount = colors, .image = std::move(image)};
}

void writeIconFiles(const std::filesystem::path& folder) {
    save(folder / "one-bit.ico", iconFile({entry(8, 2, indexed(8, 1))}));
    // Seven pixels of 4 bits make 28 bits, so each row ends in the middle of a byte and is padded
    // to 32 bits.
    save(folder / "four-bits.ico", iconFile({entry(7, 16, indexed(7, 4))}));
    // An icon directory has a single byte for the number of colours, where 256 does not fit; 0
    // stands for 256 or more.
    save(folder / "eight-bits.ico", iconFile({entry(5, 0, indexed(5, 8))}));
    save(folder / "sixteen-bits.ico", iconFile({entry(6, 0, direct(6, 16))}));
    save(folder / "three-sizes.ico",
         iconFile({entry(4, 0, direct(4, 24)), entry(8, 0, direct(8, 32)), entry(12, 16, indexed(12, 4))}));
    save(folder / "png.ico", iconFile({entry(6, 0, png(6))}));
    // The directory states 0 by 0 while the image itself is 3 by 3, so a reader meets two answers
    // about the size.
    save(folder / "stated-zero.ico", iconFile({entry(0, 0, direct(3, 32))}));
    save(folder / "standard.ico", iconFile({}, 0));
}

void writeProgramFiles(const std::filesystem::path& folder) {
    auto image = [](std::uint8_t size, std::uint16_t bits, Bytes data) {
        return GroupImage{.width = size, .height = size, .bitCount = bits, .image = std::move(data)};
    };
    save(folder / "pe32.exe", programFile({.resources = iconGroup(numbered(1), {image(8, 32, direct(8, 32))}),
                                           .resourceFileOffset = 0x400})
                                  .contiguous());
    // Holds one group under a name and one under a number. The first group has two images numbered
    // from 1, so the second starts at 3 to keep their numbers apart. Its only image uses the older
    // core bitmap header.
    save(folder / "pe32plus.dll",
         programFile({.pe32Plus = true,
                      .resources = iconGroup(named(u"MAINICON"),
                                             {image(4, 4, indexed(4, 4)), image(8, 1, indexed(8, 1))}, 1) +
                                   iconGroup(numbered(7), {image(6, 8, indexed(6, 8, true))}, 3)})
             .contiguous());
    save(folder / "png-and-no-mask.exe",
         programFile({.resources =
                          iconGroup(numbered(1), {image(6, 32, png(6)), image(5, 32, direct(5, 32, false))})})
             .contiguous());
    const std::vector<GroupImage> sixteenBit{image(4, 4, indexed(4, 4)), image(8, 1, indexed(8, 1))};
    // Resource type 3 is an icon image and 14 an icon group. The group data is numbered from 1 and
    // so refers to images 1 and 2; these must stay in step with the two image resources listed
    // before it, or the group would point at nothing.
    Bytes sixteenBitFile = neProgramFile(
        {{3, 1, sixteenBit[0].image}, {3, 2, sixteenBit[1].image}, {14, 1, groupIconData(sixteenBit, 1)}});
    // Rounds the length up to a multiple of 16 and fills with zero bytes: 100 becomes 115 / 16 *
    // 16 = 112, while 112 stays 112.
    sixteenBitFile.resize((sixteenBitFile.size() + 15) / 16 * 16);  // the last resource padded, as linkers do
    save(folder / "sixteen-bit.exe", sixteenBitFile);
}

// Cursors in every container the extractor reads them from: a cursor file, a program's cursor
// groups (PE beside an icon group, and NE) and an animated cursor whose last frame is an icon.
void writeCursorFiles(const std::filesystem::path& folder) {
    // One bitmap and one PNG image. The second hotspot lies in the last column of the top row, the
    // furthest right it can be while still inside a 6-pixel image.
    const std::vector<CursorImage> images{
        {.width = 8, .height = 8, .hotspotX = 2, .hotspotY = 3, .image = indexed(8, 1)},
        {.width = 6, .height = 6, .hotspotX = 5, .hotspotY = 0, .image = png(6)}};
    const std::vector<CursorImage> one{
        {.width = 4, .height = 4, .hotspotX = 1, .hotspotY = 1, .image = direct(4, 32)}};
    const Bytes cursor = cursorFile(images);
    save(folder / "two-images.cur", cursor);
    // The first image numbers 1, 10 and 20 leave gaps between the groups: the icon takes 1, the
    // two cursors of the first cursor group 10 and 11, and the last cursor 20.
    save(
        folder / "cursors.exe",
        programFile(
            {.resources =
                 iconGroup(numbered(1),
                           {GroupImage{.width = 4, .height = 4, .bitCount = 32, .image = direct(4, 32)}}, 1) +
                 cursorGroup(numbered(32512), images, 10) + cursorGroup(named(u"HAND"), one, 20)})
            .contiguous());
    save(folder / "cursors-ne.exe", neProgramFile(neCursorGroup(1, images, 1) + neCursorGroup(2, one, 10)));
    save(folder / "animated.ani",
         animatedCursor({cursor, cursorFile(one), iconFile({entry(4, 0, direct(4, 24))})}));
}
}  // namespace

// The images of an icon file as an icon group's images; nothing for a file that is not one.
std::optional<std::vector<GroupImage>> imagesOf(const Bytes& iconFile) {
    constexpr std::size_t kHeaderBytes = 6;
    constexpr std::size_t kEntryBytes = 16;
    // Every read goes through at(), which throws beyond the end instead of reading foreign memory;
    // the length checks below come before the reads so that a short file gives nothing rather than
    // an exception.
    const auto byteAt = [&](std::size_t at) { return std::to_integer<std::uint32_t>(iconFile.at(at)); };
    // Icon files are little-endian: the bytes 0x34 0x12 give 0x1234. The shift binds tighter than
    // the bitwise or, so no parentheses are needed.
    const auto u16At = [&](std::size_t at) { return byteAt(at) | byteAt(at + 1) << 8; };
    const auto u32At = [&](std::size_t at) { return u16At(at) | u16At(at + 2) << 16; };
    // The length is tested first because the type is read from the header. Type 1 is an icon; a
    // cursor file has type 2 and is turned away here.
    if (iconFile.size() < kHeaderBytes || u16At(2) != 1) {
        return std::nullopt;
    }
    std::vector<GroupImage> images;
    // A count of 0 gives an empty list, which is not the same answer as no icon file; the caller
    // has to test for both.
    for (std::size_t i = 0; i < u16At(4); ++i) {
        const std::size_t entry = kHeaderBytes + i * kEntryBytes;
        // Entry 1 starts at 6 + 16 = 22 and so needs a file of at least 38 bytes. One entry cut
        // short rejects the whole file, not just that image.
        if (entry + kEntryBytes > iconFile.size()) {
            return std::nullopt;
        }
        // Size and offset are widened to 64 bits so that their sum cannot wrap: 0xFFFFFFF0 + 0x20
        // would come out as 0x10 in 32 bits and pass the test below.
        const std::uint64_t size = u32At(entry + 8);
        const std::uint64_t offset = u32At(entry + 12);
        if (offset + size > iconFile.size()) {
            return std::nullopt;
        }
        // Valid only after the range check above, as moving an iterator past the end is undefined.
        const auto first = iconFile.begin() + static_cast<std::ptrdiff_t>(offset);
        // The stated values are passed on unchanged, so a width of 0, which means 256 in an icon
        // directory, stays 0 in the group. The image bytes are copied and do not depend on the
        // file's buffer.
        images.push_back({.width = static_cast<std::uint8_t>(byteAt(entry)),
                          .height = static_cast<std::uint8_t>(byteAt(entry + 1)),
                          .bitCount = static_cast<std::uint16_t>(u16At(entry + 6)),
                          .image = Bytes(first, first + static_cast<std::ptrdiff_t>(size)),
                          .colorCount = static_cast<std::uint8_t>(byteAt(entry + 2))});
    }
    return images;
}

// A file that cannot be read yields no bytes and is passed over like one that is not an icon file
// or has no images; the result is 0 even then.
int writeProgramsHolding(const std::filesystem::path& folder, std::span<char*> iconFiles) {
    for (const char* path : iconFiles) {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this line from being parsed as the
        // declaration of a function.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto* first = reinterpret_cast<const std::byte*>(text.data());
        const auto images = imagesOf(Bytes(first, first + text.size()));
        if (images && !images->empty()) {
            // Only the last part of the path counts, without its extension: themes/folder.ico
            // becomes folder.exe.
            const auto name = std::filesystem::path(path).stem().string() + ".exe";
            save(folder / name, programFile({.resources = iconGroup(numbered(1), *images)}).contiguous());
        }
    }
    return 0;
}

namespace crafted = quillbeck::testing::crafted;

// The crafted inputs small enough to keep in the corpus: each costs a reader the most work its
// kind can, or states an image far larger than any that decodes.
void writeSmallCraftedFiles(const std::filesystem::path& corpus) {
    // Both pictures have 16,777,215 pixels, but PNG puts a filter byte before each row: the tall
    // one has as many filter bytes as pixels, the wide one only a single one.
    const Bytes tall = crafted::pngPicture({.width = 1, .height = 16'777'215, .sample = std::byte{0}});
    const Bytes wide = crafted::pngPicture({.width = 16'777'215, .height = 1, .sample = std::byte{0}});
    // Four channels of 2 bytes make 8 bytes a pixel, so the 1024 x 1024 pixels unpack to 8 MiB
    // before the filter bytes.
    const Bytes sixteenBit = crafted::pngPicture({.width = 1024,
                                                  .height = 1024,
                                                  .bitDepth = 16,
                                                  .colorType = crafted::kRgba,
                                                  .sample = std::byte{0x40}});
    const Bytes text = crafted::pngWithTextChunks(32 * 1024);
    // Pixel data beyond what the rows of a small picture can need.
    const crafted::PngPicture small{
        .width = 64, .height = 64, .colorType = crafted::kRgba, .sample = std::byte{0x40}};
    // An empty deflate block yields no output, yet its header must still be read. The three kinds
    // cost differently: a stored block states a length, a fixed one uses built-in codes, a dynamic
    // one brings its own code tables.
    const auto emptyBlocks = [&](crafted::EmptyBlock kind) {
        return crafted::pngAfterEmptyBlocks(small, kind, 8192);
    };
    const Bytes storedBlocks = emptyBlocks(crafted::EmptyBlock::Stored);
    const Bytes fixedBlocks = emptyBlocks(crafted::EmptyBlock::Fixed);
    const Bytes dynamicBlocks = emptyBlocks(crafted::EmptyBlock::Dynamic);
    const Bytes emptyChunks = crafted::pngOfEmptyChunks(16 * 1024, true);
    const std::vector<std::pair<std::string, Bytes>> programs{
        {"crafted-many-entries-one-image-ne.exe",
         crafted::neManyEntriesToOneImage(80, crafted::largestGreyPng(0x60))},
        {"crafted-png-1x16777215.exe", crafted::programOfImages({tall})},
        {"crafted-png-16777215x1.exe", crafted::programOfImages({wide})},
        {"crafted-png-16-bit.exe", crafted::programOfImages({sixteenBit})},
        {"crafted-png-text-chunks.exe", crafted::programOfImages({text})},
        {"crafted-png-empty-stored-blocks.exe", crafted::programOfImages({storedBlocks})},
        {"crafted-png-empty-fixed-blocks.exe", crafted::programOfImages({fixedBlocks})},
        {"crafted-png-empty-dynamic-blocks.exe", crafted::programOfImages({dynamicBlocks})},
        {"crafted-png-empty-chunks.exe", crafted::programOfImages({emptyChunks})},
        {"crafted-one-offset-16-sizes.exe",
         crafted::oneOffsetInManySizes(
             crafted::pngOfNothingButEmptyBlocks(small, crafted::EmptyBlock::Dynamic, 72 * 1024), 16)},
        {"crafted-groups-leading-back.exe", crafted::groupsLeadingBackToTheirDirectory(4096)},
        {"crafted-plain-groups.exe", crafted::manyNamesOfOneGroup(4096, 1, true)},
        {"crafted-groups-of-missing-images.exe", crafted::manyNamesOfOneGroup(4096, 256, false)},
        {"crafted-ne-groups-of-missing-images.exe", crafted::neManyGroupsOfMissingImages(1000, 256)},
    };
    // Both targets take their input as a whole program file, so each program is saved for both.
    for (const auto& [name, bytes] : programs) {
        save(corpus / "program_icon_fuzz" / name, bytes);
        save(corpus / "thumbnail_fuzz" / name, bytes);
    }
    // The same pictures again in icon files, for the target that reads those; the structures that
    // need a program's resources have no counterpart here.
    save(corpus / "icon_decode_fuzz" / "crafted-png-1x16777215.ico", crafted::iconFileOfImages({tall}));
    save(corpus / "icon_decode_fuzz" / "crafted-png-16777215x1.ico", crafted::iconFileOfImages({wide}));
    save(corpus / "icon_decode_fuzz" / "crafted-png-16-bit.ico", crafted::iconFileOfImages({sixteenBit}));
    save(corpus / "icon_decode_fuzz" / "crafted-png-text-chunks.ico", crafted::iconFileOfImages({text}));
    save(corpus / "icon_decode_fuzz" / "crafted-png-empty-stored-blocks.ico",
         crafted::iconFileOfImages({storedBlocks}));
    save(corpus / "icon_decode_fuzz" / "crafted-png-empty-fixed-blocks.ico",
         crafted::iconFileOfImages({fixedBlocks}));
    save(corpus / "icon_decode_fuzz" / "crafted-png-empty-dynamic-blocks.ico",
         crafted::iconFileOfImages({dynamicBlocks}));
    save(corpus / "icon_decode_fuzz" / "crafted-png-empty-chunks.ico",
         crafted::iconFileOfImages({emptyChunks}));
}

// The larger crafted inputs, each made to fill about `bytes`, the most a fuzz run reads of one.
int writeLargeCraftedFiles(const std::filesystem::path& folder, bool programs, std::size_t bytes) {
    if (programs) {
        // The divisors here and below turn the wanted length into the counts the builders take:
        // for 1,048,576 bytes this one gives 43,690.
        save(folder / "crafted-many-entries-one-image.exe",
             crafted::manyEntriesToOneImage(bytes / 24, crafted::largestGreyPng(0x60)));
        save(folder / "crafted-group-over-large-directory.exe",
             crafted::groupOverLargeDirectory(bytes / 16, bytes / 32));
        // Seven eighths go to the images and the rest is left for the file around them: of
        // 1,048,576 bytes, 917,504 and 131,072.
        save(folder / "crafted-hopeful-images.exe",
             crafted::programOfImages(crafted::hopefulImages(bytes * 7 / 8)));
        save(folder / "crafted-png-text-chunks.exe",
             crafted::programOfImages({crafted::pngWithTextChunks(bytes * 7 / 8)}));
        save(folder / "crafted-one-offset-16-sizes.exe",
             crafted::oneOffsetInManySizes(crafted::nothingButEmptyBlocks(bytes), 16));
        save(folder / "crafted-png-empty-dynamic-blocks.exe",
             crafted::programOfImages({crafted::pngAfterEmptyBlocks(
                 crafted::windowsLargestPicture(), crafted::EmptyBlock::Dynamic, bytes * 7 / 8)}));
        save(folder / "crafted-groups-leading-back.exe",
             crafted::groupsLeadingBackToTheirDirectory(bytes / 9));
        save(folder / "crafted-plain-groups.exe", crafted::manyNamesOfOneGroup(bytes / 9, 1, true));
    } else {
        save(folder / "crafted-png-text-chunks.ico",
             crafted::iconFileOfImages({crafted::pngWithTextChunks(bytes * 7 / 8)}));
        save(folder / "crafted-hopeful-images.ico",
             crafted::iconFileOfImages(crafted::hopefulImages(bytes * 7 / 8)));
        save(folder / "crafted-png-empty-dynamic-blocks.ico",
             crafted::iconFileOfImages({crafted::pngAfterEmptyBlocks(
                 crafted::windowsLargestPicture(), crafted::EmptyBlock::Dynamic, bytes * 7 / 8)}));
    }
    return 0;
}

int main(int argc, char** argv) {
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    // Three arguments are enough, as the list of icon files may be empty; with fewer, subspan(3)
    // would start past the end.
    if (argc >= 3 && std::string_view(arguments[1]) == "--programs-holding") {
        return writeProgramsHolding(arguments[2], arguments.subspan(3));
    }
    // The count includes the program's own name, so 4 means option, folder and length.
    if (argc == 4 && std::string_view(arguments[1]).starts_with("--crafted-")) {
        return writeLargeCraftedFiles(arguments[2], std::string_view(arguments[1]) == "--crafted-programs",
                                      static_cast<std::size_t>(std::stoul(arguments[3])));
    }
    if (argc != 2) {
        std::cerr << "usage: make_seed_corpus <corpus folder>\n"
                     "       make_seed_corpus --programs-holding <folder> <icon file>...\n"
                     "       make_seed_corpus --crafted-programs|--crafted-icons <folder> <bytes>\n";
        return 2;
    }
    // Each subfolder bears the name of the fuzz target it feeds. The small crafted files get the
    // corpus folder itself, since they are spread over several targets.
    const std::filesystem::path corpus(argv[1]);
    writeIconFiles(corpus / "icon_decode_fuzz");
    writeProgramFiles(corpus / "program_icon_fuzz");
    writeCursorFiles(corpus / "extract_fuzz");
    writeSmallCraftedFiles(corpus);
    return 0;
}
