#pragma once

#include "icons/ByteSource.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbeck {

// Where a resource's bytes lie in the file. Two directory entries that lead to the same place
// lead to the same resource, whatever their numbers.
struct ResourcePlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    friend auto operator<=>(const ResourcePlace&, const ResourcePlace&) = default;
};

// The two kinds of group a file can hold: icon groups of icon images, and cursor groups of cursor
// images, which are icon images with a hotspot.
enum class GroupKind { Icon, Cursor };
inline constexpr std::array<GroupKind, 2> kGroupKinds{GroupKind::Icon, GroupKind::Cursor};
// One of a thing for each kind of group.
template <typename T>
struct PerKind {
    T icon{};
    T cursor{};
    constexpr T& operator[](GroupKind kind) { return kind == GroupKind::Icon ? icon : cursor; }
    constexpr const T& operator[](GroupKind kind) const { return kind == GroupKind::Icon ? icon : cursor; }
};

// What tells an icon group apart in the file: its number or its name, and the language of the
// resource the group is read from where the file's format has one.
struct GroupLabel {
    std::optional<std::uint32_t> id;  // a numbered group
    std::string name;                 // a named one: the name as UTF-8
    std::optional<std::uint16_t> language;
};

// The icon and cursor resources of a Windows program or library file, whatever its format: the
// groups of each kind in the order the file stores them (each in its first language), and the
// images of each kind by number. Each directory is read once: those of names when the resources are found,
// the first entry of a language directory when a resource under it is first looked up.
class IconResources {
public:
    explicit IconResources(const ByteSource& source) : source_(source) {}
    virtual ~IconResources() = default;
    IconResources(const IconResources&) = delete;
    IconResources& operator=(const IconResources&) = delete;

    virtual std::size_t groupCount(GroupKind kind) const = 0;
    // Where the `index`-th group's directory lies; nothing when there is none or it is malformed.
    virtual std::optional<ResourcePlace> groupPlace(GroupKind kind, std::size_t index) const = 0;
    // How the file names the `index`-th group; an empty label where that cannot be read.
    virtual GroupLabel groupLabel(GroupKind kind, std::size_t index) const = 0;
    // Where the image numbered `id` lies (an icon image, or a cursor image with its hotspot
    // before it); nothing when there is none or it is malformed.
    virtual std::optional<ResourcePlace> imagePlace(GroupKind kind, std::uint16_t id) const = 0;
    // The unit the file states resources' lengths in: a resource's place may run on past its
    // bytes to the end of that unit.
    virtual std::uint64_t lengthUnit() const { return 1; }

    // The first `most` bytes of the resource at `place` (all of them when it is shorter).
    std::optional<std::vector<std::byte>> read(
        const ResourcePlace& place, std::uint64_t most = std::numeric_limits<std::uint64_t>::max()) const {
        return source_.read(place.offset, static_cast<std::size_t>(std::min(place.size, most)));
    }

protected:
    const ByteSource& source() const { return source_; }

private:
    const ByteSource& source_;
};

// No icon image or group is anywhere near this large; a resource stated larger is taken as
// malformed rather than read.
inline constexpr std::size_t kMaxResourceBytes = std::size_t{16} << 20;

// The resources of a PE32 or PE32+ file whose "PE" header starts at `headerOffset`; nothing for
// a malformed file or one without a resource directory.
std::unique_ptr<IconResources> readPeIconResources(const ByteSource& source, std::uint64_t headerOffset);
// The same for a 16-bit "NE" file.
std::unique_ptr<IconResources> readNeIconResources(const ByteSource& source, std::uint64_t headerOffset);

}  // namespace quillbeck
