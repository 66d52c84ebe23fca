#include "platform/files/ByteReader.h"
#include "preview/ProgramResources.h"

#include <algorithm>

namespace quillbeck {

namespace {
using platform::ByteReader;

constexpr std::uint16_t kNeSignature = 0x454E;  // "NE"
// Inside the NE header: where the resource table and the table after it begin, both counted
// from the header's start.
constexpr std::uint64_t kResourceTableOffsetField = 0x24;
constexpr std::uint64_t kResidentNameTableOffsetField = 0x26;
constexpr std::uint64_t kNeHeaderFieldsRead = 0x28;
// A table addressed by 16-bit offsets is never longer than this.
constexpr std::uint64_t kLargestTable = 0xFFFF;
// Resource offsets and lengths are stored shifted right by the table's alignment shift. A shift
// this large would put them beyond any file.
constexpr std::uint16_t kLargestAlignmentShift = 31;

// Integer type and name numbers have the top bit set; without it they point at a name string.
constexpr std::uint16_t kIntegerFlag = 0x8000;
constexpr std::uint16_t kIconType = kIntegerFlag | 3;
constexpr std::uint16_t kGroupIconType = kIntegerFlag | 14;

struct NeTypeInfo {
    std::uint16_t typeId = 0;
    std::uint16_t resourceCount = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(NeTypeInfo) == 8);

struct NeNameInfo {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    std::uint16_t flags = 0;
    std::uint16_t id = 0;
    std::uint16_t handle = 0;
    std::uint16_t usage = 0;
};
static_assert(sizeof(NeNameInfo) == 12);

std::optional<NeNameInfo> readNameInfo(ByteReader& reader) {
    NeNameInfo name;
    const auto offset = reader.u16();
    const auto length = reader.u16();
    const auto flags = reader.u16();
    const auto id = reader.u16();
    const auto handle = reader.u16();
    const auto usage = reader.u16();
    if (!usage) {  // the reads go in order: the last one succeeding means all did
        return std::nullopt;
    }
    name = {*offset, *length, *flags, *id, *handle, *usage};
    return name;
}

class NeIconResources final : public IconResources {
public:
    NeIconResources(const ByteSource& source, std::uint16_t alignmentShift, std::vector<NeNameInfo> groups,
                    std::vector<NeNameInfo> icons)
        : source_(source), shift_(alignmentShift), groups_(std::move(groups)), icons_(std::move(icons)) {}

    std::optional<std::vector<std::byte>> group(std::size_t index) const override {
        return index < groups_.size() ? data(groups_[index]) : std::nullopt;
    }

    std::optional<std::vector<std::byte>> icon(std::uint16_t id) const override {
        for (const NeNameInfo& icon : icons_) {
            if (icon.id == (kIntegerFlag | id)) {
                return data(icon);
            }
        }
        return std::nullopt;
    }

private:
    // The resource's bytes; its stated length is a multiple of the alignment and may run past the
    // end of the file for the last resource, so it is cut at the file's end.
    std::optional<std::vector<std::byte>> data(const NeNameInfo& name) const {
        const std::uint64_t offset = std::uint64_t{name.offset} << shift_;
        const std::uint64_t length = std::uint64_t{name.length} << shift_;
        if (offset >= source_.size() || length > kMaxResourceBytes) {
            return std::nullopt;
        }
        return source_.read(offset, static_cast<std::size_t>(std::min(length, source_.size() - offset)));
    }

    const ByteSource& source_;
    std::uint16_t shift_;
    std::vector<NeNameInfo> groups_;
    std::vector<NeNameInfo> icons_;
};
}  // namespace

std::unique_ptr<IconResources> readNeIconResources(const ByteSource& source, std::uint64_t headerOffset) {
    const auto header = source.read(headerOffset, kNeHeaderFieldsRead);
    if (!header) {
        return nullptr;
    }
    ByteReader fields(*header);
    if (fields.u16() != kNeSignature || !fields.seek(kResourceTableOffsetField)) {
        return nullptr;
    }
    const std::uint16_t tableOffset = *fields.u16();
    const std::uint16_t nextTableOffset = *fields.u16();
    static_assert(kResidentNameTableOffsetField == kResourceTableOffsetField + 2);
    const std::uint64_t tableStart = headerOffset + tableOffset;
    if (tableOffset == 0 || tableStart >= source.size()) {
        return nullptr;
    }
    // The resident-name table follows the resource table; where it does not, the resource table
    // is read as far as it could reach.
    const std::uint64_t tableLength =
        nextTableOffset > tableOffset ? nextTableOffset - tableOffset : kLargestTable;
    const auto table =
        source.read(tableStart, static_cast<std::size_t>(std::min(tableLength, source.size() - tableStart)));
    if (!table) {
        return nullptr;
    }
    ByteReader reader(*table);
    const auto shift = reader.u16();
    if (!shift || *shift > kLargestAlignmentShift) {
        return nullptr;
    }
    std::vector<NeNameInfo> groups;
    std::vector<NeNameInfo> icons;
    // Every type read moves the reader on by at least its own 8 bytes, so the walk ends with the table.
    for (;;) {
        NeTypeInfo type;
        type.typeId = reader.u16().value_or(0);
        if (type.typeId == 0) {
            break;
        }
        const auto count = reader.u16();
        if (!count || !reader.skip(sizeof(type.reserved))) {
            return nullptr;
        }
        type.resourceCount = *count;
        for (std::uint16_t i = 0; i < type.resourceCount; ++i) {
            const auto name = readNameInfo(reader);
            if (!name) {
                return nullptr;
            }
            if (type.typeId == kGroupIconType) {
                groups.push_back(*name);
            } else if (type.typeId == kIconType) {
                icons.push_back(*name);
            }
        }
    }
    if (groups.empty()) {
        return nullptr;
    }
    return std::make_unique<NeIconResources>(source, *shift, std::move(groups), std::move(icons));
}

}  // namespace quillbeck
