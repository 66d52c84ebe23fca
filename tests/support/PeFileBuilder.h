/*
 * Builds PE files in memory so that a test can state which resources a program holds and where.
 * programFile takes a ProgramLayout, has detail::resourceSection turn its resource list into a
 * section, then writes headers that state that section's size, so the section has to be built
 * first. iconGroup makes the resources of one icon, operator+ joins such lists, and
 * BuiltProgram::contiguous gives the finished file. Layouts are not checked.
 */
#pragma once

// A writer of small Windows program files (PE32 and PE32+) holding a resource section, for the
// tests of icon extraction.

#include "IconFileBuilder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeck::testing {

inline constexpr std::uint32_t kIconType = 3;
inline constexpr std::uint32_t kGroupIconType = 14;
inline constexpr std::uint16_t kEnglish = 0x409;

// Fixed places in the files this writer makes.
inline constexpr std::size_t kPeHeaderAt = 0x40;
inline constexpr std::size_t kSectionCountAt = kPeHeaderAt + 6;
inline constexpr std::size_t kOptionalHeaderSizeAt = kPeHeaderAt + 20;
inline constexpr std::size_t kOptionalHeaderAt = kPeHeaderAt + 24;
// In a PE32 file's optional header (PE32+: 16 bytes later): the count of data directories,
// then the directories, eight bytes each, the resource directory third.
inline constexpr std::size_t kPe32DirectoryCountAt = kOptionalHeaderAt + 92;
inline constexpr std::size_t kPe32PlusDirectoryCountAt = kOptionalHeaderAt + 108;
inline constexpr std::size_t kDataDirectorySize = 8;
inline constexpr std::size_t kResourceDirectoryIndex = 2;
// 0x58 + 92 = 0xB4 holds the count; skipping its 4 bytes and two 8-byte directories gives 0xC8.
inline constexpr std::size_t kPe32ResourceDirectoryAt =
    kPe32DirectoryCountAt + 4 + kResourceDirectoryIndex * kDataDirectorySize;

// A resource's name: a string, or a number.
struct ResourceName {
    std::optional<std::u16string> text{};
    std::uint16_t id = 0;
    bool operator<(const ResourceName& other) const {
        return text != other.text ? text < other.text : id < other.id;
    }
    bool operator==(const ResourceName& other) const = default;
};
// The id stays 0 so that two names with the same text compare equal.
inline ResourceName named(std::u16string text) {
    return ResourceName{std::move(text), 0};
}
inline ResourceName numbered(std::uint16_t id) {
    return ResourceName{std::nullopt, id};
}

struct Resource {
    std::uint32_t type = 0;
    ResourceName name{};
    std::uint16_t language = kEnglish;
    Bytes data{};
};

struct ProgramLayout {
    bool pe32Plus = false;
    // Stored in this order: types in the order they first appear, names likewise within a
    // type, languages likewise within a name.
    std::vector<Resource> resources{};
    // 0x400 is where the written code ends, at 0x200 + 0x200. A smaller offset would make
    // contiguous() cut off code bytes.
    std::uint32_t resourceFileOffset = 0x400;
    std::uint32_t resourceRva = 0x3000;
    // The code section's size as its header states it; only its first bytes are written.
    std::uint32_t codeSize = 0x200;
};

struct BuiltProgram {
    Bytes headers;
    std::uint32_t resourceFileOffset = 0;
    Bytes resources;  // the resource section, its tree first

    // The whole file, the gap between headers and resources zero-filled.
    Bytes contiguous() const {
        Bytes out = headers;
        out.resize(resourceFileOffset);
        append(out, resources);
        return out;
    }
};

namespace detail {

struct Directory {
    std::vector<std::pair<ResourceName, std::size_t>> entries;  // name and child index
};

// Gives the position of `key`, adding it at the end when it is new, which keeps the order of first
// appearance.
template <typename Key>
std::size_t indexOf(std::vector<Key>& keys, const Key& key) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) {
            return i;
        }
    }
    keys.push_back(key);
    return keys.size() - 1;
}

// Writes 16 bytes, the fixed part that directorySize counts; the 8-byte entries must follow at
// once.
inline void putDirectoryHeader(Bytes& out, std::size_t namedCount, std::size_t idCount) {
    putU32(out, 0);
    putU32(out, 0);
    putU16(out, 4);
    putU16(out, 0);
    putU16(out, static_cast<std::uint32_t>(namedCount));
    putU16(out, static_cast<std::uint32_t>(idCount));
}

// Works in two passes: the first gives each part its offset, the second writes the parts in the
// same order. With two types, one name and one language each and no strings, the root takes 16 + 2
// * 8 = 32 bytes, the type directories start at 32 and 56, the name directories at 80 and 104, the
// data entries at 128 and 144, and the data at 160.
inline Bytes resourceSection(const std::vector<Resource>& resources, std::uint32_t sectionRva) {
    // The tree, level by level: types, then each type's names, then each name's languages.
    std::vector<std::uint32_t> types;
    std::vector<std::vector<ResourceName>> names;                  // per type
    std::vector<std::vector<std::vector<std::size_t>>> languages;  // per type, per name: resource indices
    for (std::size_t r = 0; r < resources.size(); ++r) {
        const std::size_t t = indexOf(types, resources[r].type);
        // The outer lists grow along with `types` so that index t fits all three; this must come
        // before names[t] is used.
        names.resize(types.size());
        languages.resize(types.size());
        const std::size_t n = indexOf(names[t], resources[r].name);
        languages[t].resize(names[t].size());
        languages[t][n].push_back(r);
    }
    auto directorySize = [](std::size_t count) { return 16 + 8 * count; };
    // Offsets: root, type directories, name directories, strings, data entries, data.
    std::uint32_t next = static_cast<std::uint32_t>(directorySize(types.size()));
    std::vector<std::uint32_t> typeDirectoryAt(types.size());
    std::vector<std::vector<std::uint32_t>> nameDirectoryAt(types.size());
    for (std::size_t t = 0; t < types.size(); ++t) {
        typeDirectoryAt[t] = next;
        next += static_cast<std::uint32_t>(directorySize(names[t].size()));
    }
    for (std::size_t t = 0; t < types.size(); ++t) {
        for (std::size_t n = 0; n < names[t].size(); ++n) {
            nameDirectoryAt[t].push_back(next);
            next += static_cast<std::uint32_t>(directorySize(languages[t][n].size()));
        }
    }
    std::map<std::u16string, std::uint32_t> stringAt;
    for (const auto& typeNames : names) {
        for (const ResourceName& name : typeNames) {
            if (name.text) {
                // Only the key matters here; the offset is filled in below, once the map holds
                // each distinct text. Equal texts under different types thus share one string.
                stringAt[*name.text] = 0;
            }
        }
    }
    for (auto& [text, at] : stringAt) {
        at = next;
        next += static_cast<std::uint32_t>(2 + 2 * text.size());
    }
    // Strings are made of 2-byte units, so round up to a multiple of 4: 134 becomes 136.
    next = (next + 3) & ~3u;
    std::vector<std::uint32_t> dataEntryAt(resources.size());
    for (auto& at : dataEntryAt) {
        at = next;
        next += 16;
    }
    std::vector<std::uint32_t> dataAt(resources.size());
    for (std::size_t r = 0; r < resources.size(); ++r) {
        dataAt[r] = next;
        // Rounds up the next start, not the stated size: 5 bytes at 160 put the next resource at
        // 168. The last one gets no padding.
        next = (next + static_cast<std::uint32_t>(resources[r].data.size()) + 3) & ~3u;
    }

    Bytes out;
    auto nameField = [&](const ResourceName& name) {
        // The high bit marks the field as the offset of a string; without it the field is the
        // number itself.
        return name.text ? 0x80000000u | stringAt[*name.text] : name.id;
    };
    auto countNamed = [](const std::vector<ResourceName>& list) {
        std::size_t count = 0;
        for (const auto& name : list) {
            count += name.text ? 1 : 0;
        }
        return count;
    };
    putDirectoryHeader(out, 0, types.size());
    for (std::size_t t = 0; t < types.size(); ++t) {
        putU32(out, types[t]);
        putU32(out, 0x80000000u | typeDirectoryAt[t]);
    }
    for (std::size_t t = 0; t < types.size(); ++t) {
        const std::size_t namedCount = countNamed(names[t]);
        putDirectoryHeader(out, namedCount, names[t].size() - namedCount);
        for (std::size_t n = 0; n < names[t].size(); ++n) {
            putU32(out, nameField(names[t][n]));
            putU32(out, 0x80000000u | nameDirectoryAt[t][n]);
        }
    }
    for (std::size_t t = 0; t < types.size(); ++t) {
        for (std::size_t n = 0; n < names[t].size(); ++n) {
            putDirectoryHeader(out, 0, languages[t][n].size());
            for (const std::size_t r : languages[t][n]) {
                putU32(out, resources[r].language);
                // No high bit here: this offset leads to a data entry, not to a further directory.
                putU32(out, dataEntryAt[r]);
            }
        }
    }
    // The map gives the same order as when the offsets were assigned, so `out` only grows; in
    // another order resize would cut off strings already written.
    for (const auto& [text, at] : stringAt) {
        out.resize(at);
        putU16(out, static_cast<std::uint32_t>(text.size()));
        for (const char16_t c : text) {
            putU16(out, c);
        }
    }
    for (std::size_t r = 0; r < resources.size(); ++r) {
        out.resize(dataEntryAt[r]);
        // An address in the loaded image, unlike the tree's other offsets, which count from the
        // section's start: 0x3000 + 160 gives 0x30A0.
        putU32(out, sectionRva + dataAt[r]);
        putU32(out, static_cast<std::uint32_t>(resources[r].data.size()));
        putU32(out, 0);
        putU32(out, 0);
    }
    for (std::size_t r = 0; r < resources.size(); ++r) {
        out.resize(dataAt[r]);
        append(out, resources[r].data);
    }
    return out;
}

// Writes one 40-byte section header. The same size is stated for memory and for the file, and a
// name beyond 8 characters is cut.
inline void putSection(Bytes& out, std::string_view name, std::uint32_t size, std::uint32_t rva,
                       std::uint32_t fileOffset) {
    for (std::size_t i = 0; i < 8; ++i) {
        putU8(out, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    }
    putU32(out, size);
    putU32(out, rva);
    putU32(out, size);
    putU32(out, fileOffset);
    putU32(out, 0);
    putU32(out, 0);
    putU16(out, 0);
    putU16(out, 0);
    putU32(out, 0x40000040);
}

}  // namespace detail

inline constexpr std::uint32_t kCodeRva = 0x1000;
inline constexpr std::uint32_t kCodeFileOffset = 0x200;
inline constexpr std::uint32_t kCodeBytesWritten = 0x200;

// A larger codeSize changes only the code section's header: the resource offset and address stay
// as the layout gives them, so the caller has to move them if the sections are not to overlap.
inline BuiltProgram programFile(const ProgramLayout& layout) {
    BuiltProgram program;
    program.resourceFileOffset = layout.resourceFileOffset;
    program.resources = detail::resourceSection(layout.resources, layout.resourceRva);

    Bytes& out = program.headers;
    putU16(out, 0x5A4D);  // "MZ"
    out.resize(0x3C);
    putU32(out, kPeHeaderAt);
    out.resize(kPeHeaderAt);
    putU32(out, 0x00004550);  // "PE\0\0"
    // The directory count's offset, its 4 bytes and 16 directories: 108 + 4 + 128 = 240, or 92 + 4
    // + 128 = 224. Readers find the section table by this size, so it has to match what is
    // written.
    const std::uint32_t optionalHeaderSize = layout.pe32Plus ? 240 : 224;
    putU16(out, layout.pe32Plus ? 0x8664 : 0x14C);
    putU16(out, 2);  // sections
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    putU16(out, optionalHeaderSize);
    putU16(out, 0x2102);
    putU16(out, layout.pe32Plus ? 0x20B : 0x10B);
    out.resize(layout.pe32Plus ? kPe32PlusDirectoryCountAt : kPe32DirectoryCountAt);
    putU32(out, 16);  // data directories
    for (std::uint32_t i = 0; i < 16; ++i) {
        const bool resourceDirectory = i == kResourceDirectoryIndex;
        putU32(out, resourceDirectory ? layout.resourceRva : 0);
        putU32(out, resourceDirectory ? static_cast<std::uint32_t>(program.resources.size()) : 0);
    }
    detail::putSection(out, ".text", layout.codeSize, kCodeRva, kCodeFileOffset);
    detail::putSection(out, ".rsrc", static_cast<std::uint32_t>(program.resources.size()), layout.resourceRva,
                       layout.resourceFileOffset);
    // The headers end at 0x188 for PE32 and 0x198 for PE32+, below 0x200, so this pads and cuts
    // nothing; the code bytes then run to 0x400.
    out.resize(kCodeFileOffset, std::byte{0});
    out.resize(kCodeFileOffset + kCodeBytesWritten, std::byte{0xCC});
    return program;
}

// One image of an icon group.
struct GroupImage {
    std::uint8_t width = 32;
    std::uint8_t height = 32;
    std::uint16_t bitCount = 32;
    Bytes image{};
    std::uint8_t colorCount = 0;
};

// The icon group resource that lists `images`, whose icon resources are numbered from `firstId`.
inline Bytes groupIconData(const std::vector<GroupImage>& images, std::uint16_t firstId) {
    Bytes out;
    putU16(out, 0);
    putU16(out, 1);
    putU16(out, static_cast<std::uint32_t>(images.size()));
    // Each entry takes 14 bytes and ends in the icon resource's number, so two images make 6 + 2 *
    // 14 = 34 bytes. The numbers must run as in iconGroup.
    for (std::size_t i = 0; i < images.size(); ++i) {
        putU8(out, images[i].width);
        putU8(out, images[i].height);
        putU8(out, images[i].colorCount);
        putU8(out, 0);
        putU16(out, 1);
        putU16(out, images[i].bitCount);
        putU32(out, static_cast<std::uint32_t>(images[i].image.size()));
        putU16(out, firstId + static_cast<std::uint32_t>(i));
    }
    return out;
}

// The resources of one icon group: its images as icon resources numbered from `firstId`, then
// the group itself.
inline std::vector<Resource> iconGroup(ResourceName group, const std::vector<GroupImage>& images,
                                       std::uint16_t firstId = 1) {
    std::vector<Resource> resources{};
    // Icon numbers are shared by the whole file, so groups joined with operator+ need ranges that
    // do not meet: after three images from 1, the next group can start at 4. A repeated number
    // would become a second entry under the same name.
    for (std::size_t i = 0; i < images.size(); ++i) {
        resources.push_back(
            {kIconType, numbered(static_cast<std::uint16_t>(firstId + i)), kEnglish, images[i].image});
    }
    resources.push_back({kGroupIconType, std::move(group), kEnglish, groupIconData(images, firstId)});
    return resources;
}

inline std::vector<Resource> operator+(std::vector<Resource> a, const std::vector<Resource>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace quillbeck::testing
