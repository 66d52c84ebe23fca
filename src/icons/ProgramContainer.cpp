#include "icons/ContainerReader.h"
#include "icons/IconFileReader.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "platform/files/ByteReader.h"

#include <algorithm>

namespace quillbeck {

namespace {
using platform::ByteReader;

constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kNewHeaderPointerOffset = 0x3C;

// One image of a cursor group, as the group's directory states it: the same 14 bytes as an icon
// group's entry, its sizes 16-bit and the height that of the image and its mask together.
struct GroupCursorEntry {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t bytesInResource = 0;
    std::uint16_t id = 0;
};
template <typename Visit>
constexpr void fields(GroupCursorEntry& entry, Visit&& visit) {
    visit(entry.width);
    visit(entry.height);
    visit(entry.planes);
    visit(entry.bitCount);
    visit(entry.bytesInResource);
    visit(entry.id);
}
static_assert(platform::diskSizeOf<GroupCursorEntry>() == kGroupIconEntrySize);

// Every Windows program or library file begins with a DOS header and its "MZ".
bool hasDosSignature(const ByteSource& source) {
    const auto signature = source.read(0, sizeof(kDosSignature));
    return signature && ByteReader(*signature).u16() == kDosSignature;
}

// The icon resources of a PE or NE program file, found through its DOS header; nothing for any
// other file, a malformed one, or one without a resource directory.
std::unique_ptr<IconResources> readProgramIconResources(const ByteSource& source) {
    const auto dosHeader = source.read(0, kDosHeaderSize);
    if (!dosHeader) {
        return nullptr;
    }
    ByteReader reader(*dosHeader);
    if (!reader.seek(kNewHeaderPointerOffset)) {
        return nullptr;
    }
    const auto newHeader = reader.u32();
    if (!newHeader) {
        return nullptr;
    }
    const auto signature = source.read(*newHeader, sizeof(std::uint16_t));
    if (!signature) {
        return nullptr;
    }
    const auto kind = ByteReader(*signature).u16();
    if (kind == kPeSignatureStart) {
        return readPeIconResources(source, *newHeader);
    }
    if (kind == kNeSignature) {
        return readNeIconResources(source, *newHeader);
    }
    return nullptr;
}

// The entries of the group's directory at `group`, the first kMostIconEntries of them, read no
// further than they reach; nothing when it holds none or they are cut short.
template <typename Entry>
std::optional<std::vector<Entry>> readGroupDirectory(const IconResources& resources,
                                                     const ResourcePlace& group) {
    const auto headerBytes = resources.read(group, kIconFileHeaderSize);
    const auto header = headerBytes ? readIconFileHeader(*headerBytes) : std::nullopt;
    if (!header || header->count == 0) {
        return std::nullopt;
    }
    // A group may state more entries than are candidates, and lie in many more bytes than they
    // take: its directory is read as far as the candidates reach.
    IconFileHeader considered = *header;
    considered.count = static_cast<std::uint16_t>(std::min<std::size_t>(header->count, kMostIconEntries));
    const auto entries = resources.read(group, kIconFileHeaderSize + considered.count * kGroupIconEntrySize);
    return entries ? readIconDirectory<Entry>(*entries, considered) : std::nullopt;
}

// A cursor image as large as an icon's greatest stated size is stated as 0 in an icon's entry.
constexpr std::uint16_t kZeroStatedSize = 256;

std::uint8_t iconStatedSize(std::uint16_t size) {
    return size >= kZeroStatedSize ? 0 : static_cast<std::uint8_t>(size);
}

// A cursor group's entry in the shape of an icon group's: its height is that of the image alone.
GroupIconEntry asIconEntry(const GroupCursorEntry& cursor) {
    return GroupIconEntry{iconStatedSize(cursor.width),
                          iconStatedSize(static_cast<std::uint16_t>(cursor.height / 2)),
                          0,
                          0,
                          cursor.planes,
                          cursor.bitCount,
                          cursor.bytesInResource,
                          cursor.id};
}

// The icon and cursor groups of a program or library file, through its resources.
class ProgramFile final : public ContainerReader {
public:
    explicit ProgramFile(std::unique_ptr<IconResources> resources) : resources_(std::move(resources)) {}

    std::size_t groupCount(GroupKind kind) const override { return resources_->groupCount(kind); }
    GroupLabel groupLabel(GroupKind kind, std::size_t index) const override {
        return resources_->groupLabel(kind, index);
    }
    std::optional<ResourcePlace> directoryPlace(GroupKind kind, std::size_t index) const override {
        return resources_->groupPlace(kind, index);
    }
    std::optional<std::vector<ImageStatement>> readDirectory(GroupKind kind,
                                                             const ResourcePlace& directory) const override {
        if (kind == GroupKind::Icon) {
            const auto entries = readGroupDirectory<GroupIconEntry>(*resources_, directory);
            return entries ? std::optional(statementsOf(kind, *entries)) : std::nullopt;
        }
        const auto entries = readGroupDirectory<GroupCursorEntry>(*resources_, directory);
        if (!entries) {
            return std::nullopt;
        }
        std::vector<GroupIconEntry> asIcons;
        std::ranges::transform(*entries, std::back_inserter(asIcons), asIconEntry);
        return statementsOf(kind, asIcons);
    }
    IconImageRules rules() const override { return kProgramFileRules; }

private:
    std::vector<ImageStatement> statementsOf(GroupKind kind,
                                             const std::vector<GroupIconEntry>& entries) const {
        std::vector<ImageStatement> statements;
        for (const GroupIconEntry& entry : entries) {
            statements.push_back({entry, resources_->imagePlace(kind, entry.id), std::nullopt,
                                  kind == GroupKind::Cursor, resources_->lengthUnit()});
        }
        return statements;
    }

    std::unique_ptr<IconResources> resources_;
};

bool holdsGroups(const IconResources& resources) {
    return std::ranges::any_of(kGroupKinds, [&](GroupKind kind) { return resources.groupCount(kind) > 0; });
}
}  // namespace

OpenedContainer openProgramFile(const ByteSource& source) {
    if (!hasDosSignature(source)) {
        return {};
    }
    auto resources = readProgramIconResources(source);
    if (!resources || !holdsGroups(*resources)) {
        return {ContainerType::ProgramFile, nullptr};
    }
    return {ContainerType::ProgramFile, std::make_unique<ProgramFile>(std::move(resources))};
}

}  // namespace quillbeck
