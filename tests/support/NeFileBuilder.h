#pragma once

// A writer of small 16-bit Windows program files (NE) holding icon resources.

#include "IconFileBuilder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quillbeck::testing {

inline constexpr std::size_t kNeHeaderAt = 0x40;
inline constexpr std::size_t kNeResourceTableAt = 0x80;

// A resource with a numbered type and a numbered name, as 16-bit programs hold icons.
struct NeResource {
    std::uint16_t type = 0;
    std::uint16_t id = 0;
    Bytes data{};
};

inline std::vector<NeResource> operator+(std::vector<NeResource> a, const std::vector<NeResource>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A resource's entry in the resource table: where its data starts and how long it is, both in
// units of 1 << shift, its flags (moveable, pure) and its number.
inline void putNeResourceEntry(Bytes& table, std::size_t dataAt, std::size_t size, std::uint16_t shift,
                               std::uint16_t id) {
    const std::size_t alignment = std::size_t{1} << shift;
    putU16(table, static_cast<std::uint32_t>(dataAt >> shift));
    putU16(table, static_cast<std::uint32_t>((size + alignment - 1) >> shift));
    putU16(table, 0x0030);
    putU16(table, 0x8000u | id);
    putU16(table, 0);
    putU16(table, 0);
}

// The start of an NE file up to and with its resource table: the MZ stub, the NE header, the
// table at kNeResourceTableAt, then an empty resident-name table.
inline Bytes neFileStart(const Bytes& resourceTable) {
    Bytes out;
    putU16(out, 0x5A4D);  // "MZ"
    out.resize(0x3C);
    putU32(out, kNeHeaderAt);
    out.resize(kNeHeaderAt);
    putU16(out, 0x454E);  // "NE"
    out.resize(kNeHeaderAt + 0x24);
    putU16(out, static_cast<std::uint32_t>(kNeResourceTableAt - kNeHeaderAt));
    putU16(out, static_cast<std::uint32_t>(kNeResourceTableAt - kNeHeaderAt + resourceTable.size()));
    out.resize(kNeResourceTableAt);
    append(out, resourceTable);
    putU8(out, 0);  // an empty resident-name table
    return out;
}

// Types in the order they first appear, resources within a type in the order given; the data
// follows the tables, each resource starting on a multiple of 1 << shift, the last one unpadded.
inline Bytes neProgramFile(const std::vector<NeResource>& resources, std::uint16_t shift = 4) {
    std::vector<std::uint16_t> types;
    for (const NeResource& resource : resources) {
        if (std::find(types.begin(), types.end(), resource.type) == types.end()) {
            types.push_back(resource.type);
        }
    }
    const std::size_t tableSize = 2 + 8 * types.size() + 12 * resources.size() + 2;
    const std::size_t alignment = std::size_t{1} << shift;
    std::size_t dataAt = (kNeResourceTableAt + tableSize + 1 + alignment - 1) / alignment * alignment;

    Bytes table;
    putU16(table, shift);
    std::vector<std::pair<std::size_t, const NeResource*>> placed;
    for (const std::uint16_t type : types) {
        std::vector<const NeResource*> ofType;
        for (const NeResource& resource : resources) {
            if (resource.type == type) {
                ofType.push_back(&resource);
            }
        }
        putU16(table, 0x8000u | type);
        putU16(table, static_cast<std::uint32_t>(ofType.size()));
        putU32(table, 0);
        for (const NeResource* resource : ofType) {
            putNeResourceEntry(table, dataAt, resource->data.size(), shift, resource->id);
            placed.emplace_back(dataAt, resource);
            dataAt += (resource->data.size() + alignment - 1) / alignment * alignment;
        }
    }
    putU16(table, 0);

    Bytes out = neFileStart(table);
    for (const auto& [at, resource] : placed) {
        out.resize(at);
        append(out, resource->data);
    }
    return out;
}

}  // namespace quillbeck::testing
