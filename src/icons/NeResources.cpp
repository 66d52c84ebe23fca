#include "icons/IconResources.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "platform/files/ByteReader.h"

#include <algorithm>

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
constexpr std::uint16_t kIconType = kIntegerFlag | kIconResourceType;
constexpr std::uint16_t kGroupIconType = kIntegerFlag | kGroupIconResourceType;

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

// The resource table: an alignment shift, then the types, each with its resources.
struct NeResourceTable {
    std::uint16_t alignmentShift = 0;
    std::vector<NeNameInfo> groups;
    std::vector<GroupLabel> groupLabels;  // one for each group
    std::vector<NeNameInfo> icons;
};

class NeIconResources final : public IconResources {
public:
    NeIconResources(const ByteSource& source, NeResourceTable table)
        : IconResources(source),
          shift_(table.alignmentShift),
          groups_(std::move(table.groups)),
          groupLabels_(std::move(table.groupLabels)),
          icons_(std::move(table.icons)) {
        // By number; of icons with the same number the first as stored, as a walk would find it.
        std::ranges::stable_sort(icons_, {}, &NeNameInfo::id);
    }

    std::size_t groupCount() const override { return groups_.size(); }

    std::optional<ResourcePlace> groupPlace(std::size_t index) const override {
        return index < groups_.size() ? placeOf(groups_[index]) : std::nullopt;
    }

    std::uint64_t lengthUnit() const override { return std::uint64_t{1} << shift_; }

    GroupLabel groupLabel(std::size_t index) const override {
        return index < groupLabels_.size() ? groupLabels_[index] : GroupLabel{};
    }

    std::optional<ResourcePlace> iconPlace(std::uint16_t id) const override {
        const auto key = static_cast<std::uint16_t>(kIntegerFlag | id);
        const auto found = std::ranges::lower_bound(icons_, key, {}, &NeNameInfo::id);
        return found != icons_.end() && found->id == key ? placeOf(*found) : std::nullopt;
    }

private:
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
    std::vector<NeNameInfo> groups_;
    std::vector<GroupLabel> groupLabels_;
    std::vector<NeNameInfo> icons_;  // sorted by number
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
        if (type->typeId == kGroupIconType) {
            table.groups.insert(table.groups.end(), names->begin(), names->end());
            for (const NeNameInfo& name : *names) {
                table.groupLabels.push_back(labelOf(name, bytes));
            }
        } else if (type->typeId == kIconType) {
            table.icons.insert(table.icons.end(), names->begin(), names->end());
        }
    }
    return table;
}
}  // namespace

std::unique_ptr<IconResources> readNeIconResources(const ByteSource& source, std::uint64_t headerOffset) {
    const auto bytes = readResourceTableBytes(source, headerOffset);
    auto table = bytes ? parseResourceTable(*bytes) : std::nullopt;
    if (!table || table->groups.empty()) {
        return nullptr;
    }
    return std::make_unique<NeIconResources>(source, std::move(*table));
}

}  // namespace quillbeck
