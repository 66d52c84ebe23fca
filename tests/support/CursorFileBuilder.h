#pragma once

// Writers of cursors as the tests read them: cursor files, animated cursors, and the cursor
// resources of program files (PE and NE).

#include "support/IconFileBuilder.h"
#include "support/NeFileBuilder.h"
#include "support/PeFileBuilder.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillbeck::testing {

inline constexpr std::uint32_t kCursorType = 1;
inline constexpr std::uint32_t kGroupCursorType = 12;

// One image of a cursor, with the point that is the pointer's tip.
struct CursorImage {
    std::uint16_t width = 32;
    std::uint16_t height = 32;
    std::uint16_t hotspotX = 0;
    std::uint16_t hotspotY = 0;
    Bytes image{};
};

// A cursor file: an icon file of type 2 whose entries state the hotspot in place of planes and
// bit count.
inline Bytes cursorFile(const std::vector<CursorImage>& images) {
    Bytes out;
    putU16(out, 0);
    putU16(out, 2);
    putU16(out, static_cast<std::uint32_t>(images.size()));
    std::uint32_t imageOffset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const CursorImage& image : images) {
        putU8(out, image.width & 0xFF);
        putU8(out, image.height & 0xFF);
        putU16(out, 0);
        putU16(out, image.hotspotX);
        putU16(out, image.hotspotY);
        putU32(out, static_cast<std::uint32_t>(image.image.size()));
        putU32(out, imageOffset);
        imageOffset += static_cast<std::uint32_t>(image.image.size());
    }
    for (const CursorImage& image : images) {
        append(out, image.image);
    }
    return out;
}

// A RIFF chunk: its id, its size, its data, padded to an even length.
inline Bytes riffChunk(std::string_view id, const Bytes& data) {
    Bytes out;
    for (const char c : id.substr(0, 4)) {
        putU8(out, static_cast<unsigned char>(c));
    }
    putU32(out, static_cast<std::uint32_t>(data.size()));
    append(out, data);
    if (data.size() % 2 != 0) {
        putU8(out, 0);
    }
    return out;
}

inline Bytes riffForm(std::string_view form, const Bytes& chunks) {
    Bytes body;
    for (const char c : form.substr(0, 4)) {
        putU8(body, static_cast<unsigned char>(c));
    }
    append(body, chunks);
    return riffChunk("RIFF", body);
}

// The 36-byte header of an animated cursor: its frames are icon or cursor files.
inline Bytes animatedCursorHeader(std::size_t frames) {
    Bytes out;
    putU32(out, 36);
    putU32(out, static_cast<std::uint32_t>(frames));  // frames
    putU32(out, static_cast<std::uint32_t>(frames));  // steps
    for (int unused = 0; unused < 4; ++unused) {      // width, height, bit count, planes
        putU32(out, 0);
    }
    putU32(out, 10);  // sixtieths of a second each step is shown
    putU32(out, 1);   // the frames are icon or cursor files
    return out;
}

// An animated cursor: its header, then a "fram" list with each frame as an "icon" chunk.
inline Bytes animatedCursor(const std::vector<Bytes>& frames) {
    Bytes list;
    for (const char c : std::string_view("fram")) {
        putU8(list, static_cast<unsigned char>(c));
    }
    for (const Bytes& frame : frames) {
        append(list, riffChunk("icon", frame));
    }
    Bytes chunks = riffChunk("anih", animatedCursorHeader(frames.size()));
    append(chunks, riffChunk("LIST", list));
    return riffForm("ACON", chunks);
}

// A cursor resource: the hotspot, then the image.
inline Bytes cursorResourceData(const CursorImage& image) {
    Bytes out;
    putU16(out, image.hotspotX);
    putU16(out, image.hotspotY);
    append(out, image.image);
    return out;
}

// The cursor group resource that lists `images`, whose cursor resources are numbered from
// `firstId`: each entry states the height of image and mask together.
inline Bytes groupCursorData(const std::vector<CursorImage>& images, std::uint16_t firstId) {
    Bytes out;
    putU16(out, 0);
    putU16(out, 2);
    putU16(out, static_cast<std::uint32_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        putU16(out, images[i].width);
        putU16(out, 2U * images[i].height);
        putU16(out, 1);
        putU16(out, 32);
        putU32(out, static_cast<std::uint32_t>(cursorResourceData(images[i]).size()));
        putU16(out, firstId + static_cast<std::uint32_t>(i));
    }
    return out;
}

// The resources of one cursor group of a PE file: its images, numbered from `firstId`, then the
// group.
inline std::vector<Resource> cursorGroup(ResourceName group, const std::vector<CursorImage>& images,
                                         std::uint16_t firstId = 1) {
    std::vector<Resource> resources{};
    for (std::size_t i = 0; i < images.size(); ++i) {
        resources.push_back({kCursorType, numbered(static_cast<std::uint16_t>(firstId + i)), kEnglish,
                             cursorResourceData(images[i])});
    }
    resources.push_back({kGroupCursorType, std::move(group), kEnglish, groupCursorData(images, firstId)});
    return resources;
}

// The same for an NE file.
inline std::vector<NeResource> neCursorGroup(std::uint16_t group, const std::vector<CursorImage>& images,
                                             std::uint16_t firstId = 1) {
    std::vector<NeResource> resources{};
    for (std::size_t i = 0; i < images.size(); ++i) {
        resources.push_back({static_cast<std::uint16_t>(kCursorType), static_cast<std::uint16_t>(firstId + i),
                             cursorResourceData(images[i])});
    }
    resources.push_back(
        {static_cast<std::uint16_t>(kGroupCursorType), group, groupCursorData(images, firstId)});
    return resources;
}

}  // namespace quillbeck::testing
