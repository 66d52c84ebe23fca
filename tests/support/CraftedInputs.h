#pragma once

// Writers of crafted program files and icon files: made as the formats allow, each to make a
// reader do as much work, or hold as much memory, as its size lets it. The tests show what each
// gives; the worst-case benchmark and the fuzz corpora take them as inputs. Needs zlib.

#include "IconFileBuilder.h"
#include "NeFileBuilder.h"
#include "PeFileBuilder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace quillbeck::testing::crafted {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;
// Left below a size for the headers and directories around the data.
inline constexpr std::size_t kRoomAround = std::size_t{64} << 10;

// --- PNG data, written chunk by chunk -------------------------------------------------------

inline void putBigEndianU32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::byte>((value >> shift) & 0xFF));
    }
}

inline Bytes pngChunk(std::string_view type, const Bytes& data) {
    Bytes out;
    putBigEndianU32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type.size());
    for (std::size_t i = 0; i < type.size(); ++i) {
        typed[i] = static_cast<std::byte>(type[i]);
    }
    append(typed, data);
    append(out, typed);
    putBigEndianU32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                          static_cast<uInt>(typed.size()))));
    return out;
}

// `count` bytes of `value`, deflated as a zlib stream, without ever holding them uncompressed.
inline Bytes deflatedRepeat(std::uint64_t count, std::byte value) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::array<std::byte, 1 << 16> input{};
    input.fill(value);
    std::array<std::byte, 1 << 16> output{};
    Bytes out;
    int flush = Z_NO_FLUSH;
    do {
        if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
            const auto chunk = static_cast<uInt>(std::min<std::uint64_t>(count, input.size()));
            count -= chunk;
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = chunk;
            flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        deflate(&stream, flush);
        out.insert(out.end(), output.begin(), output.end() - stream.avail_out);
    } while (!(flush == Z_FINISH && stream.avail_out != 0));
    deflateEnd(&stream);
    return out;
}

// PNG colour types.
inline constexpr std::uint8_t kGrey = 0;
inline constexpr std::uint8_t kGreyAlpha = 4;
inline constexpr std::uint8_t kRgba = 6;

struct PngPicture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t bitDepth = 8;
    std::uint8_t colorType = kGrey;
    // Every sample byte of every row; the rows are unfiltered.
    std::byte sample{0x80};
    // Chunks placed between the header and the pixel data.
    std::vector<Bytes> extraChunks{};
};

inline std::uint64_t samplesPerPixel(std::uint8_t colorType) {
    return colorType == kRgba ? 4 : colorType == kGreyAlpha ? 2 : colorType == 2 ? 3 : 1;
}

// A PNG picture whose every row is the same: a row of one byte repeated compresses to almost
// nothing, so a picture of millions of pixels takes kilobytes.
inline Bytes pngPicture(const PngPicture& picture) {
    Bytes out{std::byte{0x89}, std::byte{'P'},  std::byte{'N'},  std::byte{'G'},
              std::byte{0x0D}, std::byte{0x0A}, std::byte{0x1A}, std::byte{0x0A}};
    Bytes header;
    putBigEndianU32(header, picture.width);
    putBigEndianU32(header, picture.height);
    for (const std::uint8_t field :
         {picture.bitDepth, picture.colorType, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}}) {
        header.push_back(static_cast<std::byte>(field));
    }
    append(out, pngChunk("IHDR", header));
    for (const Bytes& chunk : picture.extraChunks) {
        append(out, chunk);
    }
    const std::uint64_t rowBytes =
        (std::uint64_t{picture.width} * samplesPerPixel(picture.colorType) * picture.bitDepth + 7) / 8;
    if (picture.sample == std::byte{0}) {
        // Each row's filter byte (0, none) and its samples are one run of zeros.
        append(out, pngChunk("IDAT", deflatedRepeat(picture.height * (rowBytes + 1), std::byte{0})));
    } else {
        z_stream stream{};
        deflateInit(&stream, Z_BEST_COMPRESSION);
        Bytes row(rowBytes + 1, picture.sample);
        row[0] = std::byte{0};
        std::array<std::byte, 1 << 16> output{};
        Bytes compressed;
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            stream.next_in = reinterpret_cast<Bytef*>(row.data());
            stream.avail_in = static_cast<uInt>(row.size());
            const int flush = y + 1 == picture.height ? Z_FINISH : Z_NO_FLUSH;
            do {
                stream.next_out = reinterpret_cast<Bytef*>(output.data());
                stream.avail_out = static_cast<uInt>(output.size());
                deflate(&stream, flush);
                compressed.insert(compressed.end(), output.begin(), output.end() - stream.avail_out);
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        append(out, pngChunk("IDAT", compressed));
    }
    append(out, pngChunk("IEND", {}));
    return out;
}

// A compressed text chunk (zTXt, or iTXt when `international`) whose text is `textBytes` spaces.
inline Bytes compressedTextChunk(std::uint64_t textBytes, bool international) {
    Bytes data;
    for (const char c : std::string_view("Comment")) {
        data.push_back(static_cast<std::byte>(c));
    }
    data.push_back(std::byte{0});
    if (international) {
        data.push_back(std::byte{1});  // compressed
        data.push_back(std::byte{0});  // deflate
        data.push_back(std::byte{0});  // no language tag
        data.push_back(std::byte{0});  // no translated keyword
    } else {
        data.push_back(std::byte{0});  // deflate
    }
    append(data, deflatedRepeat(textBytes, std::byte{' '}));
    return pngChunk(international ? "iTXt" : "zTXt", data);
}

// --- Program files with a resource section written here, where many directory entries may lead
// to one image --------------------------------------------------------------------------------

// One entry of the icon group's directory.
struct CraftedEntry {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint16_t bitCount = 32;
    std::uint16_t id = 1;
};

struct CraftedResources {
    std::vector<Bytes> images{};
    // Icon resources by number, each leading to one of the images; numbers as stored.
    std::vector<std::pair<std::uint16_t, std::size_t>> icons{};
    std::vector<CraftedEntry> group{};
};

inline Bytes craftedGroupData(const std::vector<CraftedEntry>& entries, const std::vector<Bytes>& images,
                              const std::vector<std::pair<std::uint16_t, std::size_t>>& icons) {
    std::map<std::uint16_t, std::size_t> bytesOf;
    for (const auto& [id, image] : icons) {
        bytesOf.emplace(id, images.at(image).size());
    }
    Bytes out;
    putU16(out, 0);
    putU16(out, 1);
    putU16(out, static_cast<std::uint32_t>(entries.size()));
    for (const CraftedEntry& entry : entries) {
        const auto found = bytesOf.find(entry.id);
        const std::size_t imageBytes = found != bytesOf.end() ? found->second : 0;
        putU8(out, entry.width);
        putU8(out, entry.height);
        putU8(out, 0);
        putU8(out, 0);
        putU16(out, 1);
        putU16(out, entry.bitCount);
        putU32(out, static_cast<std::uint32_t>(imageBytes));
        putU16(out, entry.id);
    }
    return out;
}

// A PE file whose resource section holds the images once each, one language directory and data
// entry per image, the icon name directory with every number given, and one icon group.
inline Bytes craftedProgram(const CraftedResources& resources) {
    constexpr std::uint32_t kSectionRva = 0x3000;
    const Bytes group = craftedGroupData(resources.group, resources.images, resources.icons);
    auto directorySize = [](std::size_t count) { return static_cast<std::uint32_t>(16 + 8 * count); };
    // Root, the icon type's names, the group type's names, then a language directory and a data
    // entry for each image and for the group, then the data.
    const std::uint32_t iconNamesAt = directorySize(2);
    const std::uint32_t groupNamesAt = iconNamesAt + directorySize(resources.icons.size());
    const std::uint32_t languagesAt = groupNamesAt + directorySize(1);
    const std::size_t leaves = resources.images.size() + 1;  // the group's last
    const std::uint32_t dataEntriesAt = languagesAt + static_cast<std::uint32_t>(leaves) * directorySize(1);
    std::uint32_t dataAt = dataEntriesAt + static_cast<std::uint32_t>(leaves) * 16;
    std::vector<std::uint32_t> placed;
    for (const Bytes& image : resources.images) {
        placed.push_back(dataAt);
        dataAt = (dataAt + static_cast<std::uint32_t>(image.size()) + 3) & ~3u;
    }
    placed.push_back(dataAt);

    Bytes out;
    detail::putDirectoryHeader(out, 0, 2);
    putU32(out, kIconType);
    putU32(out, 0x80000000u | iconNamesAt);
    putU32(out, kGroupIconType);
    putU32(out, 0x80000000u | groupNamesAt);
    detail::putDirectoryHeader(out, 0, resources.icons.size());
    for (const auto& [id, image] : resources.icons) {
        putU32(out, id);
        putU32(out, 0x80000000u | (languagesAt + static_cast<std::uint32_t>(image) * directorySize(1)));
    }
    detail::putDirectoryHeader(out, 0, 1);
    putU32(out, 1);
    putU32(out, 0x80000000u | (languagesAt + static_cast<std::uint32_t>(leaves - 1) * directorySize(1)));
    for (std::size_t leaf = 0; leaf < leaves; ++leaf) {
        detail::putDirectoryHeader(out, 0, 1);
        putU32(out, kEnglish);
        putU32(out, dataEntriesAt + static_cast<std::uint32_t>(leaf) * 16);
    }
    for (std::size_t leaf = 0; leaf < leaves; ++leaf) {
        const std::size_t size = leaf + 1 < leaves ? resources.images[leaf].size() : group.size();
        putU32(out, kSectionRva + placed[leaf]);
        putU32(out, static_cast<std::uint32_t>(size));
        putU32(out, 0);
        putU32(out, 0);
    }
    for (std::size_t leaf = 0; leaf < leaves; ++leaf) {
        out.resize(placed[leaf]);
        append(out, leaf + 1 < leaves ? resources.images[leaf] : group);
    }

    BuiltProgram program = programFile({.resourceRva = kSectionRva});
    program.resources = std::move(out);
    const auto size = static_cast<std::uint32_t>(program.resources.size());
    constexpr std::size_t kResourceSectionAt = kOptionalHeaderAt + 224 + 40;
    patchU32(program.headers, kPe32ResourceDirectoryAt + 4, size);
    patchU32(program.headers, kResourceSectionAt + 8, size);
    patchU32(program.headers, kResourceSectionAt + 16, size);
    return program.contiguous();
}

// A program file whose icon group lists the images in order, numbered from 1, stated as 0 x 0.
inline Bytes programOfImages(const std::vector<Bytes>& images) {
    CraftedResources resources{.images = images};
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto id = static_cast<std::uint16_t>(i + 1);
        resources.icons.emplace_back(id, i);
        resources.group.push_back({.id = id});
    }
    return craftedProgram(resources);
}

// An icon file of the images in order, stated as 0 x 0.
inline Bytes iconFileOfImages(const std::vector<Bytes>& images) {
    std::vector<IconEntry> entries;
    for (const Bytes& image : images) {
        entries.push_back({.width = 0, .height = 0, .image = image});
    }
    return iconFile(entries);
}

// --- The crafted inputs ----------------------------------------------------------------------

// A 1024 x 1024 grey picture: the largest that decodes, in about a kilobyte.
inline Bytes largestGreyPng(std::uint8_t grey) {
    return pngPicture({.width = 1024, .height = 1024, .sample = std::byte{grey}});
}

// An icon group of `entries` entries, each of its own number, all of them leading to one image.
inline Bytes manyEntriesToOneImage(std::size_t entries, const Bytes& image) {
    CraftedResources resources{.images = {image}};
    for (std::size_t i = 0; i < entries; ++i) {
        const auto id = static_cast<std::uint16_t>(i + 1);
        resources.icons.emplace_back(id, 0);
        resources.group.push_back({.id = id});
    }
    return craftedProgram(resources);
}

// The same in a 16-bit program file: every icon resource's table entry points at the one image.
inline Bytes neManyEntriesToOneImage(std::size_t entries, const Bytes& image) {
    constexpr std::uint16_t kShift = 4;
    constexpr std::size_t kAlignment = std::size_t{1} << kShift;
    const auto aligned = [](std::size_t at) { return (at + kAlignment - 1) / kAlignment * kAlignment; };
    const std::size_t tableSize = 2 + (8 + 12 * entries) + (8 + 12) + 2;
    const std::size_t groupSize = 6 + 14 * entries;
    const std::size_t imageAt = aligned(kNeResourceTableAt + tableSize + 1);
    const std::size_t groupAt = aligned(imageAt + image.size());
    Bytes table;
    putU16(table, kShift);
    putU16(table, 0x8000u | kIconType);
    putU16(table, static_cast<std::uint32_t>(entries));
    putU32(table, 0);
    for (std::size_t i = 0; i < entries; ++i) {
        putNeResourceEntry(table, imageAt, image.size(), kShift, static_cast<std::uint16_t>(i + 1));
    }
    putU16(table, 0x8000u | kGroupIconType);
    putU16(table, 1);
    putU32(table, 0);
    putNeResourceEntry(table, groupAt, groupSize, kShift, 1);
    putU16(table, 0);

    Bytes out = neFileStart(table);
    out.resize(imageAt);
    append(out, image);
    out.resize(groupAt);
    putU16(out, 0);
    putU16(out, 1);
    putU16(out, static_cast<std::uint32_t>(entries));
    for (std::size_t i = 0; i < entries; ++i) {
        putU8(out, 0);
        putU8(out, 0);
        putU8(out, 0);
        putU8(out, 0);
        putU16(out, 1);
        putU16(out, 32);
        putU32(out, static_cast<std::uint32_t>(image.size()));
        putU16(out, static_cast<std::uint32_t>(i + 1));
    }
    return out;
}

// An icon group whose entries' numbers all lie in an icon name directory of `names` entries:
// finding each entry's image in that directory is the work.
inline Bytes groupOverLargeDirectory(std::size_t names, std::size_t entries) {
    CraftedResources resources{.images = {solidImage(16, 16, 0xFF2060A0u)}};
    for (std::size_t i = 0; i < names; ++i) {
        resources.icons.emplace_back(static_cast<std::uint16_t>(i + 1), 0);
    }
    for (std::size_t i = 0; i < entries; ++i) {
        resources.group.push_back({.width = 16, .height = 16, .id = static_cast<std::uint16_t>(names - i)});
    }
    return craftedProgram(resources);
}

// A small PNG picture followed by compressed text chunks until the data is about `bytes` long,
// each chunk's text a mebibyte of spaces.
inline Bytes pngWithTextChunks(std::size_t bytes) {
    const Bytes oneZtxt = compressedTextChunk(kMiB, false);
    const Bytes oneItxt = compressedTextChunk(kMiB, true);
    PngPicture picture{.width = 32, .height = 32, .colorType = kRgba, .sample = std::byte{0xC0}};
    std::size_t total = 0;
    for (bool international = false; total < bytes; international = !international) {
        picture.extraChunks.push_back(international ? oneItxt : oneZtxt);
        total += oneZtxt.size();
    }
    return pngPicture(picture);
}

// Transparent 1024 x 1024 pictures, every alpha 0, each made its own by a chunk of its own
// that readers skip: without alpha once decoded, every one of them still hopes, before it is
// decoded, to rank above the one before it.
inline std::vector<Bytes> hopefulImages(std::size_t bytes) {
    const Bytes picture =
        pngPicture({.width = 1024, .height = 1024, .colorType = kGreyAlpha, .sample = std::byte{0}});
    constexpr std::size_t kAfterHeader = 8 + 25;  // the signature, then the header chunk
    std::vector<Bytes> images;
    std::size_t total = 0;
    for (std::uint32_t i = 0; total < bytes; ++i) {
        Bytes tag;
        putBigEndianU32(tag, i);
        Bytes image(picture.begin(), picture.begin() + kAfterHeader);
        append(image, pngChunk("quIL", tag));
        image.insert(image.end(), picture.begin() + kAfterHeader, picture.end());
        images.push_back(std::move(image));
        total += images.back().size() + 64;
    }
    return images;
}

// 32-bit bitmaps of 256 x 256 without alpha, each of its own colour, `count` of them.
inline std::vector<Bytes> hopefulBitmaps(std::size_t count) {
    std::vector<Bytes> images;
    for (std::size_t i = 0; i < count; ++i) {
        images.push_back(solidImage(256, 256, 0x00102030u + static_cast<std::uint32_t>(i)));
    }
    return images;
}

// One crafted input: its file name (the extension says which reader takes it) and its bytes.
struct CraftedInput {
    std::string name;
    Bytes bytes;
};

// Every crafted input of at most a mebibyte, program files and icon files.
inline std::vector<CraftedInput> smallCraftedInputs() {
    const Bytes tall = pngPicture({.width = 1, .height = 16'777'215, .sample = std::byte{0}});
    const Bytes wide = pngPicture({.width = 16'777'215, .height = 1, .sample = std::byte{0}});
    const Bytes sixteenBit = pngPicture(
        {.width = 1024, .height = 1024, .bitDepth = 16, .colorType = kRgba, .sample = std::byte{0x40}});
    const Bytes text = pngWithTextChunks(kMiB - kRoomAround);
    std::vector<CraftedInput> inputs{
        {"many-entries-one-image.exe", manyEntriesToOneImage(40'000, largestGreyPng(0x60))},
        {"many-entries-one-image-ne.exe", neManyEntriesToOneImage(80, largestGreyPng(0x60))},
        {"group-over-large-directory.exe", groupOverLargeDirectory(65'535, 30'000)},
        {"png-1x16777215.exe", programOfImages({tall})},
        {"png-16777215x1.exe", programOfImages({wide})},
        {"png-16-bit.exe", programOfImages({sixteenBit})},
        {"png-text-chunks-1mib.exe", programOfImages({text})},
        {"hopeful-images-1mib.exe", programOfImages(hopefulImages(kMiB - kRoomAround))},
        {"png-1x16777215.ico", iconFileOfImages({tall})},
        {"png-16777215x1.ico", iconFileOfImages({wide})},
        {"png-16-bit.ico", iconFileOfImages({sixteenBit})},
        {"png-text-chunks-1mib.ico", iconFileOfImages({text})},
    };
    return inputs;
}

// The crafted inputs of up to 16 MiB, where more bytes make a worse case.
inline std::vector<CraftedInput> largeCraftedInputs() {
    const Bytes text = pngWithTextChunks(16 * kMiB - kRoomAround);
    return {
        {"png-text-chunks-16mib.exe", programOfImages({text})},
        {"png-text-chunks-16mib.ico", iconFileOfImages({text})},
        {"hopeful-bitmaps-16mib.exe", programOfImages(hopefulBitmaps(60))},
    };
}

}  // namespace quillbeck::testing::crafted
