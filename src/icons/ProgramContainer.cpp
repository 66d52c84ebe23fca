#include "icons/ContainerReader.h"

#include <algorithm>

namespace quillbeck {

namespace {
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
            const auto entries = readGroupIconEntries(*resources_, directory);
            return entries ? std::optional(statementsOf(kind, *entries)) : std::nullopt;
        }
        const auto entries = readGroupCursorEntries(*resources_, directory);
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
