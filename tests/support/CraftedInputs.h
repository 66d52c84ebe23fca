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

// zlib's window bits for a zlib stream, and for raw deflate blocks that a writer wraps itself.
inline constexpr int kZlibStream = 15;
inline constexpr int kRawDeflate = -15;

inline void startDeflate(z_stream& stream, int windowBits) {
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
}

// `count` bytes of `value`, deflated, without ever holding them uncompressed.
inline Bytes deflatedRepeat(std::uint64_t count, std::byte value, int windowBits = kZlibStream) {
    z_stream stream{};
    startDeflate(stream, windowBits);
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

inline std::uint64_t rowBytesOf(const PngPicture& picture) {
    return (std::uint64_t{picture.width} * samplesPerPixel(picture.colorType) * picture.bitDepth + 7) / 8;
}

// One row as the compressed data holds it: its filter byte (0, none), then its samples.
inline Bytes rowOf(const PngPicture& picture) {
    Bytes row(rowBytesOf(picture) + 1, picture.sample);
    row[0] = std::byte{0};
    return row;
}

// The picture's rows, deflated.
inline Bytes deflatedRows(const PngPicture& picture, int windowBits = kZlibStream) {
    if (picture.sample == std::byte{0}) {
        // Each row's filter byte and its samples are one run of zeros.
        return deflatedRepeat(picture.height * (rowBytesOf(picture) + 1), std::byte{0}, windowBits);
    }
    z_stream stream{};
    startDeflate(stream, windowBits);
    Bytes row = rowOf(picture);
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
    return compressed;
}

// The check a zlib stream ends with, of the picture's rows.
inline std::uint32_t rowsAdler32(const PngPicture& picture) {
    const Bytes row = rowOf(picture);
    uLong sum = adler32(0, nullptr, 0);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        sum = adler32(sum, reinterpret_cast<const Bytef*>(row.data()), static_cast<uInt>(row.size()));
    }
    return static_cast<std::uint32_t>(sum);
}

// The picture's signature, its header and its extra chunks: all that comes before its pixel data.
inline Bytes pngStart(const PngPicture& picture) {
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
    return out;
}

// The picture with `compressedRows` as its pixel data.
inline Bytes pngFile(const PngPicture& picture, const Bytes& compressedRows) {
    Bytes out = pngStart(picture);
    append(out, pngChunk("IDAT", compressedRows));
    append(out, pngChunk("IEND", {}));
    return out;
}

// A PNG picture whose every row is the same: a row of one byte repeated compresses to almost
// nothing, so a picture of millions of pixels takes kilobytes.
inline Bytes pngPicture(const PngPicture& picture) {
    return pngFile(picture, deflatedRows(picture));
}

// --- Deflate blocks that give nothing --------------------------------------------------------

// A deflate stream's bits: values lowest bit first, Huffman codes highest bit first, as deflate
// packs them.
class DeflateBits {
public:
    void put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bit((value >> i) & 1U);
        }
    }
    void putCode(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            bit((code >> i) & 1U);
        }
    }
    void toByteBoundary() {
        while (filled_ != 0) {
            bit(0);
        }
    }
    const Bytes& bytes() const { return bytes_; }

private:
    void bit(std::uint32_t value) {
        if (filled_ == 0) {
            bytes_.push_back(std::byte{0});
        }
        bytes_.back() |= static_cast<std::byte>(value << filled_);
        filled_ = (filled_ + 1) % 8;
    }
    Bytes bytes_;
    int filled_ = 0;
};

enum class EmptyBlock { Stored, Fixed, Dynamic };

// A block of dynamic codes in which only the end-of-block code has a code: what an inflater must
// build tables for, for nothing. 92 bits.
inline void putEmptyDynamicBlock(DeflateBits& bits) {
    bits.put(2, 2);   // dynamic codes
    bits.put(0, 5);   // 257 literal and length codes
    bits.put(0, 5);   // 1 distance code
    bits.put(14, 4);  // 18 code length codes, enough to reach the one for length 1
    // The code length codes' lengths, in their stored order: 18 (a run of zeros) takes 1 bit,
    // lengths 0 and 1 take 2; so 18 is 0, 0 is 10 and 1 is 11.
    constexpr std::array<int, 18> kOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (const int length : kOrder) {
        bits.put(length == 18 ? 1 : length == 0 || length == 1 ? 2 : 0, 3);
    }
    bits.putCode(0, 1);
    bits.put(138 - 11, 7);  // 138 literals without a code
    bits.putCode(0, 1);
    bits.put(118 - 11, 7);  // and the other 118
    bits.putCode(3, 2);     // the end of the block has a 1-bit code
    bits.putCode(2, 2);     // the one distance has none
    bits.putCode(0, 1);     // the end of the block
}

inline void putEmptyBlock(DeflateBits& bits, EmptyBlock kind) {
    bits.put(0, 1);  // not the last block
    switch (kind) {
        case EmptyBlock::Stored:
            bits.put(0, 2);
            bits.toByteBoundary();
            bits.put(0, 16);  // no bytes
            bits.put(0xFFFF, 16);
            break;
        case EmptyBlock::Fixed:
            bits.put(1, 2);
            bits.putCode(0, 7);  // the end of the block: 10 bits in all
            break;
        case EmptyBlock::Dynamic:
            putEmptyDynamicBlock(bits);
            break;
    }
}

// At least `bytes` of empty blocks of `kind`, ending at a byte's end. Eight blocks of any kind
// end at one, so eight are written and repeated.
inline Bytes emptyDeflateBlocks(EmptyBlock kind, std::size_t bytes) {
    DeflateBits bits;
    for (int i = 0; i < 8; ++i) {
        putEmptyBlock(bits, kind);
    }
    const Bytes& eight = bits.bytes();
    Bytes out;
    out.reserve(bytes + eight.size());
    while (out.size() < bytes) {
        append(out, eight);
    }
    return out;
}

// The header of a zlib stream: deflate in a 32 KiB window.
inline Bytes zlibHeader() {
    return {std::byte{0x78}, std::byte{0x01}};
}

// The picture with about `bytes` of empty deflate blocks of `kind` before the blocks that hold its
// rows: read to its end, it shows what the picture does.
inline Bytes pngAfterEmptyBlocks(const PngPicture& picture, EmptyBlock kind, std::size_t bytes) {
    Bytes compressed = zlibHeader();
    append(compressed, emptyDeflateBlocks(kind, bytes));
    append(compressed, deflatedRows(picture, kRawDeflate));
    putBigEndianU32(compressed, rowsAdler32(picture));
    return pngFile(picture, compressed);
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

// The picture with pixel data of nothing but about `bytes` of empty deflate blocks of `kind`:
// however far it is read, no row comes of it.
inline Bytes pngOfNothingButEmptyBlocks(const PngPicture& picture, EmptyBlock kind, std::size_t bytes) {
    Bytes compressed = zlibHeader();
    append(compressed, emptyDeflateBlocks(kind, bytes));
    return pngFile(picture, compressed);
}

// A small picture filled out to about `bytes` with empty chunks: among its pixel data (IDAT
// chunks of nothing), or before it (chunks of a kind no reader knows).
inline Bytes pngOfEmptyChunks(std::size_t bytes, bool amongPixelData) {
    const PngPicture picture{.width = 32, .height = 32, .colorType = kRgba, .sample = std::byte{0xC0}};
    const Bytes rows = deflatedRows(picture);
    const auto half = rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2);
    const Bytes empty = pngChunk(amongPixelData ? "IDAT" : "quIL", {});
    Bytes out = pngStart(picture);
    if (amongPixelData) {
        append(out, pngChunk("IDAT", Bytes(rows.begin(), half)));
    }
    while (out.size() + rows.size() < bytes) {
        append(out, empty);
    }
    append(out, pngChunk("IDAT", amongPixelData ? Bytes(half, rows.end()) : rows));
    append(out, pngChunk("IEND", {}));
    return out;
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
    // Icon resources by number, each leading to one of the places: the images' in their order,
    // then the views'. Numbers as stored.
    std::vector<std::pair<std::uint16_t, std::size_t>> icons{};
    std::vector<CraftedEntry> group{};
    // Further places of the first image: data entries at its offset that state these sizes.
    std::vector<std::uint32_t> views{};
    // How many name entries of the group type lead to the one group, numbered from 1.
    std::size_t groupNames = 1;
};

// The size each place's data entry states: the images', then the views'.
inline std::vector<std::size_t> placeSizes(const CraftedResources& resources) {
    std::vector<std::size_t> sizes;
    for (const Bytes& image : resources.images) {
        sizes.push_back(image.size());
    }
    sizes.insert(sizes.end(), resources.views.begin(), resources.views.end());
    return sizes;
}

inline Bytes craftedGroupData(const CraftedResources& resources) {
    const std::vector<std::size_t> sizes = placeSizes(resources);
    std::map<std::uint16_t, std::size_t> bytesOf;
    for (const auto& [id, place] : resources.icons) {
        bytesOf.emplace(id, sizes.at(place));
    }
    Bytes out;
    putU16(out, 0);
    putU16(out, 1);
    putU16(out, static_cast<std::uint32_t>(resources.group.size()));
    for (const CraftedEntry& entry : resources.group) {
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

inline constexpr std::uint32_t kCraftedSectionRva = 0x3000;
inline constexpr std::uint32_t kSubdirectory = 0x80000000u;

inline constexpr std::uint32_t resourceDirectorySize(std::size_t entries) {
    return static_cast<std::uint32_t>(16 + 8 * entries);
}

// A PE file whose resource section, at kCraftedSectionRva, is `section`.
inline Bytes programOfResourceSection(Bytes section) {
    BuiltProgram program = programFile({.resourceRva = kCraftedSectionRva});
    program.resources = std::move(section);
    const auto size = static_cast<std::uint32_t>(program.resources.size());
    constexpr std::size_t kResourceSectionAt = kOptionalHeaderAt + 224 + 40;
    patchU32(program.headers, kPe32ResourceDirectoryAt + 4, size);
    patchU32(program.headers, kResourceSectionAt + 8, size);
    patchU32(program.headers, kResourceSectionAt + 16, size);
    return program.contiguous();
}

// A PE file whose resource section holds the images once each, one language directory and data
// entry per place (the images', the views', the group's), the icon name directory with every
// number given, and one icon group under every name of its type.
inline Bytes craftedProgram(const CraftedResources& resources) {
    const Bytes group = craftedGroupData(resources);
    std::vector<std::size_t> sizes = placeSizes(resources);
    sizes.push_back(group.size());  // the group's place is the last
    const std::size_t leaves = sizes.size();
    // Root, the icon type's names, the group type's names, then a language directory and a data
    // entry for each place, then the data.
    const std::uint32_t iconNamesAt = resourceDirectorySize(2);
    const std::uint32_t groupNamesAt = iconNamesAt + resourceDirectorySize(resources.icons.size());
    const std::uint32_t languagesAt = groupNamesAt + resourceDirectorySize(resources.groupNames);
    const std::uint32_t dataEntriesAt =
        languagesAt + static_cast<std::uint32_t>(leaves) * resourceDirectorySize(1);
    const auto languagesOf = [&](std::size_t leaf) {
        return kSubdirectory | (languagesAt + static_cast<std::uint32_t>(leaf) * resourceDirectorySize(1));
    };
    std::uint32_t dataAt = dataEntriesAt + static_cast<std::uint32_t>(leaves) * 16;
    std::vector<std::uint32_t> placed;
    for (const Bytes& image : resources.images) {
        placed.push_back(dataAt);
        dataAt = (dataAt + static_cast<std::uint32_t>(image.size()) + 3) & ~3u;
    }
    for (std::size_t view = 0; view < resources.views.size(); ++view) {
        placed.push_back(placed.front());
    }
    placed.push_back(dataAt);

    Bytes out;
    detail::putDirectoryHeader(out, 0, 2);
    putU32(out, kIconType);
    putU32(out, kSubdirectory | iconNamesAt);
    putU32(out, kGroupIconType);
    putU32(out, kSubdirectory | groupNamesAt);
    detail::putDirectoryHeader(out, 0, resources.icons.size());
    for (const auto& [id, place] : resources.icons) {
        putU32(out, id);
        putU32(out, languagesOf(place));
    }
    detail::putDirectoryHeader(out, 0, resources.groupNames);
    for (std::size_t name = 0; name < resources.groupNames; ++name) {
        putU32(out, static_cast<std::uint32_t>(name + 1));
        putU32(out, languagesOf(leaves - 1));
    }
    for (std::size_t leaf = 0; leaf < leaves; ++leaf) {
        detail::putDirectoryHeader(out, 0, 1);
        putU32(out, kEnglish);
        putU32(out, dataEntriesAt + static_cast<std::uint32_t>(leaf) * 16);
    }
    for (std::size_t leaf = 0; leaf < leaves; ++leaf) {
        putU32(out, kCraftedSectionRva + placed[leaf]);
        putU32(out, static_cast<std::uint32_t>(sizes[leaf]));
        putU32(out, 0);
        putU32(out, 0);
    }
    for (std::size_t image = 0; image < resources.images.size(); ++image) {
        out.resize(placed[image]);
        append(out, resources.images[image]);
    }
    out.resize(placed.back());
    append(out, group);
    return programOfResourceSection(std::move(out));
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

// The largest picture that decodes in the most bytes a pixel takes (16-bit samples with alpha):
// the one whose pixels need the most compressed data and the most deflate blocks.
inline PngPicture deepestLargestPicture() {
    return {.width = 1024, .height = 1024, .bitDepth = 16, .colorType = kRgba, .sample = std::byte{0x40}};
}

// A picture of `bytes` of empty deflate blocks of `kind`, then its rows.
inline Bytes pngOfEmptyBlocks(EmptyBlock kind, std::size_t bytes) {
    return pngAfterEmptyBlocks(deepestLargestPicture(), kind, bytes);
}

// A picture of the largest size Windows makes icons in: sixteen of them are fewer pixels than a
// thumbnail's choice decodes at most.
inline PngPicture windowsLargestPicture() {
    return {.width = 256, .height = 256, .colorType = kRgba, .sample = std::byte{0x40}};
}

// That picture, its pixel data begun by 64 KiB of empty blocks of `kind`: more blocks, and for
// stored blocks more bytes, than its rows can need.
inline Bytes largestIconAfterEmptyBlocks(EmptyBlock kind) {
    return pngAfterEmptyBlocks(windowsLargestPicture(), kind, kMiB / 16);
}

// That picture with pixel data of nothing but empty dynamic blocks, filling a file of `bytes`.
inline Bytes nothingButEmptyBlocks(std::size_t bytes) {
    return pngOfNothingButEmptyBlocks(windowsLargestPicture(), EmptyBlock::Dynamic, bytes - kRoomAround);
}

// An icon group of `places` entries, each of its own number, whose images all lie at the offset
// of `image`: the first all of it, each next a page shorter.
inline Bytes oneOffsetInManySizes(const Bytes& image, std::size_t places) {
    constexpr std::uint32_t kPage = 4096;
    CraftedResources resources{.images = {image}};
    for (std::size_t i = 0; i < places; ++i) {
        const auto id = static_cast<std::uint16_t>(i + 1);
        if (i > 0) {
            resources.views.push_back(static_cast<std::uint32_t>(image.size() - i * kPage));
        }
        resources.icons.emplace_back(id, i);
        resources.group.push_back({.id = id});
    }
    return craftedProgram(resources);
}

// `names` names of the group type, all leading to one group whose `entries` entries all name
// one 16-pixel image, or (`imagesThere` false) name images that are nowhere.
inline Bytes manyNamesOfOneGroup(std::size_t names, std::size_t entries, bool imagesThere) {
    CraftedResources resources{.images = {solidImage(16, 16, 0xFF2060A0u)}, .groupNames = names};
    resources.icons.emplace_back(1, 0);
    for (std::size_t i = 0; i < entries; ++i) {
        resources.group.push_back(
            {.width = 16, .height = 16, .id = static_cast<std::uint16_t>(imagesThere ? 1 : 2)});
    }
    return craftedProgram(resources);
}

// The group type's `names` names each lead, as if to its languages, back to their own name
// directory: no group has a language of its own, and a reader that reads a whole language
// directory to take its first entry reads this one once for every name.
inline Bytes groupsLeadingBackToTheirDirectory(std::size_t names) {
    constexpr std::uint32_t kNamesAt = resourceDirectorySize(1);
    Bytes out;
    detail::putDirectoryHeader(out, 0, 1);
    putU32(out, kGroupIconType);
    putU32(out, kSubdirectory | kNamesAt);
    detail::putDirectoryHeader(out, 0, names);
    for (std::size_t name = 0; name < names; ++name) {
        putU32(out, static_cast<std::uint32_t>(name + 1));
        putU32(out, kSubdirectory | kNamesAt);
    }
    return programOfResourceSection(std::move(out));
}

// A 16-bit program file whose resource table names `groups` icon groups, all of them the same
// group data: `entries` entries naming images that are nowhere.
inline Bytes neManyGroupsOfMissingImages(std::size_t groups, std::size_t entries) {
    constexpr std::uint16_t kShift = 4;
    constexpr std::size_t kAlignment = std::size_t{1} << kShift;
    const std::size_t tableSize = 2 + (8 + 12 * groups) + 2;
    const std::size_t groupAt =
        (kNeResourceTableAt + tableSize + 1 + kAlignment - 1) / kAlignment * kAlignment;
    const std::size_t groupSize = 6 + 14 * entries;
    Bytes table;
    putU16(table, kShift);
    putU16(table, 0x8000u | kGroupIconType);
    putU16(table, static_cast<std::uint32_t>(groups));
    putU32(table, 0);
    for (std::size_t i = 0; i < groups; ++i) {
        putNeResourceEntry(table, groupAt, groupSize, kShift, static_cast<std::uint16_t>(i + 1));
    }
    putU16(table, 0);
    Bytes out = neFileStart(table);
    out.resize(groupAt);
    putU16(out, 0);
    putU16(out, 1);
    putU16(out, static_cast<std::uint32_t>(entries));
    for (std::size_t i = 0; i < entries; ++i) {
        putU8(out, 16);
        putU8(out, 16);
        putU16(out, 0);
        putU16(out, 1);
        putU16(out, 32);
        putU32(out, 1128);
        putU16(out, static_cast<std::uint32_t>(i + 1));
    }
    return out;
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
    for (const auto& [kind, name] :
         {std::pair{EmptyBlock::Stored, "stored"}, std::pair{EmptyBlock::Fixed, "fixed"},
          std::pair{EmptyBlock::Dynamic, "dynamic"}}) {
        const Bytes png = pngOfEmptyBlocks(kind, kMiB - kRoomAround);
        inputs.push_back({std::string("png-empty-") + name + "-blocks-1mib.exe", programOfImages({png})});
        inputs.push_back({std::string("png-empty-") + name + "-blocks-1mib.ico", iconFileOfImages({png})});
    }
    inputs.push_back({"one-offset-16-sizes-1mib.exe", oneOffsetInManySizes(nothingButEmptyBlocks(kMiB), 16)});
    inputs.push_back({"groups-leading-back-65535.exe", groupsLeadingBackToTheirDirectory(65'535)});
    inputs.push_back({"plain-groups-65535.exe", manyNamesOfOneGroup(65'535, 1, true)});
    inputs.push_back({"groups-of-missing-images-65535.exe", manyNamesOfOneGroup(65'535, 256, false)});
    inputs.push_back({"ne-groups-of-missing-images-5000.exe", neManyGroupsOfMissingImages(5'000, 256)});
    return inputs;
}

// The crafted inputs of up to 16 MiB, where more bytes make a worse case.
inline std::vector<CraftedInput> largeCraftedInputs() {
    const Bytes text = pngWithTextChunks(16 * kMiB - kRoomAround);
    return {
        {"png-text-chunks-16mib.exe", programOfImages({text})},
        {"png-text-chunks-16mib.ico", iconFileOfImages({text})},
        {"hopeful-bitmaps-16mib.exe", programOfImages(hopefulBitmaps(60))},
        {"one-offset-16-sizes-16mib.exe", oneOffsetInManySizes(nothingButEmptyBlocks(16 * kMiB), 16)},
        {"png-empty-pixel-chunks-16mib.exe",
         programOfImages({pngOfEmptyChunks(16 * kMiB - kRoomAround, true)})},
        {"png-empty-chunks-before-pixels-16mib.exe",
         programOfImages({pngOfEmptyChunks(16 * kMiB - kRoomAround, false)})},
        {"png-empty-dynamic-blocks-16mib.ico",
         iconFileOfImages({pngOfEmptyBlocks(EmptyBlock::Dynamic, 16 * kMiB - kRoomAround)})},
    };
}

}  // namespace quillbeck::testing::crafted
