#include "icons/IconResources.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "platform/files/ByteReader.h"

#include <algorithm>
#include <array>

namespace quillbeck {

namespace {
using platform::ByteReader;

// Inside the NE header: where the resource table and the table after it begin, both counted
// from the header's start.
constexpr std::uint64_t kTableOffsetsField = 0x24;
// A table addressed by 16-bit offsets is never longer than this.
constexpr std::uint64_t kLargestTable = 0xFFFF;
// Resource offsets and lengths are stored shifted right by the table's alignment shift. A shift
// this large would put them beyond any file.
constexpr std::uint16_t kLargestAlignmentShift = 31;

// Integer type and name numbers have the top bit set; without it they point at a name string.
constexpr std::uint16_t kIntegerFlag = 0x8000;
// The resource types that hold a kind's groups and its images, as the table states them.
struct NeKindTypes {
    std::uint16_t groups = 0;
    std::uint16_t images = 0;
};
constexpr PerKind<NeKindTypes> kNeKindTypes{
    NeKindTypes{kIntegerFlag | kGroupIconResourceType, kIntegerFlag | kIconResourceType},
    NeKindTypes{kIntegerFlag | kGroupCursorResourceType, kIntegerFlag | kCursorResourceType}};

// The two table offsets at kTableOffsetsField of the NE header.
struct NeTableOffsets {
    std::uint16_t resourceTable = 0;
    std::uint16_t residentNameTable = 0;
};
template <typename Visit>
constexpr void fields(NeTableOffsets& value, Visit&& visit) {
    visit(value.resourceTable);
    visit(value.residentNameTable);
}
static_assert(sizeof(NeTableOffsets) == 4 && platform::diskSizeOf<NeTableOffsets>() == 4);

struct NeTypeInfo {
    std::uint16_t typeId = 0;
    std::uint16_t resourceCount = 0;
    std::uint32_t reserved = 0;
};
template <typename Visit>
constexpr void fields(NeTypeInfo& value, Visit&& visit) {
    visit(value.typeId);
    visit(value.resourceCount);
    visit(value.reserved);
}
static_assert(sizeof(NeTypeInfo) == 8 && platform::diskSizeOf<NeTypeInfo>() == 8);

struct NeNameInfo {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    std::uint16_t flags = 0;
    std::uint16_t id = 0;
    std::uint16_t handle = 0;
    std::uint16_t usage = 0;
};
template <typename Visit>
constexpr void fields(NeNameInfo& value, Visit&& visit) {
    visit(value.offset);
    visit(value.length);
    visit(value.flags);
    visit(value.id);
    visit(value.handle);
    visit(value.usage);
}
static_assert(sizeof(NeNameInfo) == 12 && platform::diskSizeOf<NeNameInfo>() == 12);

// The groups of one kind, each with its label, and the images of that kind.
struct NeKindResources {
    std::vector<NeNameInfo> groups;
    std::vector<GroupLabel> groupLabels;  // one for each group
    std::vector<NeNameInfo> images;
};

// The resource table: an alignment shift, then the types, each with its resources.
struct NeResourceTable {
    std::uint16_t alignmentShift = 0;
    PerKind<NeKindResources> kinds;
};

class NeIconResources final : public IconResources {
public:
    NeIconResources(const ByteSource& source, NeResourceTable table)
        : IconResources(source), shift_(table.alignmentShift), kinds_(std::move(table.kinds)) {
        // By number; of images with the same number the first as stored, as a walk would find it.
        for (const GroupKind kind : kGroupKinds) {
            std::ranges::stable_sort(kinds_[kind].images, {}, &NeNameInfo::id);
        }
    }

    std::size_t groupCount(GroupKind kind) const override { return of(kind).groups.size(); }

    std::optional<ResourcePlace> groupPlace(GroupKind kind, std::size_t index) const override {
        const auto& groups = of(kind).groups;
        return index < groups.size() ? placeOf(groups[index]) : std::nullopt;
    }

    std::uint64_t lengthUnit() const override { return std::uint64_t{1} << shift_; }

    GroupLabel groupLabel(GroupKind kind, std::size_t index) const override {
        const auto& labels = of(kind).groupLabels;
        return index < labels.size() ? labels[index] : GroupLabel{};
    }

    std::optional<ResourcePlace> imagePlace(GroupKind kind, std::uint16_t id) const override {
        const auto& images = of(kind).images;
        const auto key = static_cast<std::uint16_t>(kIntegerFlag | id);
        const auto found = std::ranges::lower_bound(images, key, {}, &NeNameInfo::id);
        return found != images.end() && found->id == key ? placeOf(*found) : std::nullopt;
    }

private:
    const NeKindResources& of(GroupKind kind) const { return kinds_[kind]; }

    // Where the resource's bytes lie; its stated length is a multiple of the alignment and may
    // run past the end of the file for the last resource, so it is cut at the file's end.
    std::optional<ResourcePlace> placeOf(const NeNameInfo& name) const {
        const std::uint64_t offset = std::uint64_t{name.offset} << shift_;
        const std::uint64_t length = std::uint64_t{name.length} << shift_;
        if (offset >= source().size() || length > kMaxResourceBytes) {
            return std::nullopt;
        }
        return ResourcePlace{offset, std::min(length, source().size() - offset)};
    }

    std::uint16_t shift_;
    PerKind<NeKindResources> kinds_;  // images sorted by number
};

// The bytes of the resource table. The resident-name table follows it; where it does not, the
// table is read as far as it could reach.
std::optional<std::vector<std::byte>> readResourceTableBytes(const ByteSource& source,
                                                             std::uint64_t headerOffset) {
    const auto header = source.read(headerOffset, kTableOffsetsField + sizeof(NeTableOffsets));
    if (!header) {
        return std::nullopt;
    }
    ByteReader reader(*header);
    if (reader.u16() != kNeSignature || !reader.seek(kTableOffsetsField)) {
        return std::nullopt;
    }
    const auto offsets = reader.read<NeTableOffsets>();
    if (!offsets || offsets->resourceTable == 0) {
        return std::nullopt;
    }
    const std::uint64_t tableStart = headerOffset + offsets->resourceTable;
    if (tableStart >= source.size()) {
        return std::nullopt;
    }
    const std::uint64_t tableLength = offsets->residentNameTable > offsets->resourceTable
                                          ? offsets->residentNameTable - offsets->resourceTable
                                          : kLargestTable;
    return source.read(tableStart,
                       static_cast<std::size_t>(std::min(tableLength, source.size() - tableStart)));
}

// The table ends at a type id of 0, or where its bytes end.
bool atEndOfTypes(ByteReader reader) {
    const auto typeId = reader.u16();
    return !typeId || *typeId == 0;
}

// A resource's number, or its name: a string counted by its first byte at the offset its id gives,
// from the table's start. 16-bit programs name resources in ASCII; other bytes become "?".
GroupLabel labelOf(const NeNameInfo& name, std::span<const std::byte> table) {
    GroupLabel label;
    if ((name.id & kIntegerFlag) != 0) {
        label.id = std::uint32_t{name.id} ^ kIntegerFlag;
        return label;
    }
    ByteReader reader(table);
    const auto length = reader.seek(name.id) ? reader.u8() : std::nullopt;
    const auto text = length ? reader.bytes(*length) : std::nullopt;
    if (text) {
        for (const std::byte b : *text) {
            const auto c = std::to_integer<unsigned char>(b);
            label.name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
    }
    return label;
}

// Every type read moves the reader on by at least its own 8 bytes, so the walk ends with the table.
std::optional<NeResourceTable> parseResourceTable(std::span<const std::byte> bytes) {
    ByteReader reader(bytes);
    NeResourceTable table;
    const auto shift = reader.u16();
    if (!shift || *shift > kLargestAlignmentShift) {
        return std::nullopt;
    }
    table.alignmentShift = *shift;
    while (!atEndOfTypes(reader)) {
        const auto type = reader.read<NeTypeInfo>();
        if (!type) {
            return std::nullopt;
        }
        const auto names = reader.readArray<NeNameInfo>(type->resourceCount);
        if (!names) {
            return std::nullopt;
        }
        for (const GroupKind kind : kGroupKinds) {
            NeKindResources& resources = table.kinds[kind];
            if (type->typeId == kNeKindTypes[kind].groups) {
                resources.groups.insert(resources.groups.end(), names->begin(), names->end());
                for (const NeNameInfo& name : *names) {
                    resources.groupLabels.push_back(labelOf(name, bytes));
                }
            } else if (type->typeId == kNeKindTypes[kind].images) {
                resources.images.insert(resources.images.end(), names->begin(), names->end());
            }
        }
    }
    return table;
}
}  // namespace

std::unique_ptr<IconResources> readNeIconResources(const ByteSource& source, std::uint64_t headerOffset) {
    const auto bytes = readResourceTableBytes(source, headerOffset);
    auto table = bytes ? parseResourceTable(*bytes) : std::nullopt;
    if (!table || (table->kinds.icon.groups.empty() && table->kinds.cursor.groups.empty())) {
        return nullptr;
    }
    return std::make_unique<NeIconResources>(source, std::move(*table));
}

}  // namespace quillbeck
