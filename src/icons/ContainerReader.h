#pragma once

// What each format's reader gives the icon container (IconContainer.h): the groups a file holds
// and, for each group, its directory's statements of its images. A format is added with one reader
// file that defines its opener and one line in the container's list of openers.

#include "icons/ByteSource.h"
#include "icons/IconFileReader.h"
#include "icons/IconImageDecoder.h"
#include "icons/IconResources.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillbeck {

// What a file is, as its content says.
enum class ContainerType { IconFile, CursorFile, ProgramFile, AnimatedCursor };

// One image as its group's directory states it: the statement in the shape of an icon group's
// entry, and where the image's bytes lie when the file holds them.
struct ImageStatement {
    GroupIconEntry entry;
    std::optional<ResourcePlace> place;
    // A cursor file's directory entry states the hotspot in place of planes and bit count.
    std::optional<Hotspot> hotspot;
    // A cursor resource's bytes begin with its hotspot, the image after it.
    bool hotspotFirst = false;
    // The unit the file states lengths in: the place may run on past the image to the end of it.
    std::uint64_t lengthUnit = 1;
};

// One format's reading of an opened file: its groups of each kind, and their directories. The
// container asks for each directory once and keeps what it says.
class ContainerReader {
public:
    ContainerReader() = default;
    virtual ~ContainerReader() = default;
    ContainerReader(const ContainerReader&) = delete;
    ContainerReader& operator=(const ContainerReader&) = delete;

    virtual std::size_t groupCount(GroupKind kind) const = 0;
    // How the file names the `index`-th group of the kind; an empty label where it names none.
    virtual GroupLabel groupLabel(GroupKind kind, std::size_t index) const = 0;
    // Where the group's directory lies: groups whose directories lie at one place are one group.
    virtual std::optional<ResourcePlace> directoryPlace(GroupKind kind, std::size_t index) const = 0;
    // The statements of the directory at `directory`, the first kMostIconEntries of them; nothing
    // when it is malformed or holds none.
    virtual std::optional<std::vector<ImageStatement>> readDirectory(
        GroupKind kind, const ResourcePlace& directory) const = 0;
    // How the file's images are decoded.
    virtual IconImageRules rules() const = 0;
};

// What a format's opener makes of a file: what it is, if it is of that format, and then its
// reader, or none where the file holds no group that can be found.
struct OpenedContainer {
    std::optional<ContainerType> type;
    std::unique_ptr<ContainerReader> reader;
};
using ContainerOpener = OpenedContainer (*)(const ByteSource& source);

// Windows program and library files (PE32, PE32+, NE), by their DOS header.
OpenedContainer openProgramFile(const ByteSource& source);
// Icon and cursor files, by their header.
OpenedContainer openIconDirectoryFile(const ByteSource& source);
// Icon files taken as such by their name (IconFileHeaderCheck::ByName).
OpenedContainer openNamedIconFile(const ByteSource& source);
// Animated cursors: RIFF files of the form "ACON", each frame a cursor group.
OpenedContainer openAnimatedCursor(const ByteSource& source);

// What of an icon file's header must say that it is one. A file told apart by its content must
// have a reserved field of 0 and the type of an icon or cursor file. A file the caller takes as an
// icon file by its name, as the window takes one named .ico, need only have an icon file's type:
// the system's loader never looks at the reserved field.
enum class IconFileHeaderCheck { ByContent, ByName };

// The directory of the icon or cursor file whose bytes are `file` in `source`: its type and its
// statements, each image's place inside the file; nothing when its header fails the check or its
// directory is cut short.
struct IconDirectoryStatements {
    std::uint16_t type = 0;
    std::vector<ImageStatement> statements;
};
std::optional<IconDirectoryStatements> readIconDirectoryAt(
    const ByteSource& source, const ResourcePlace& file,
    IconFileHeaderCheck check = IconFileHeaderCheck::ByContent);

}  // namespace quillbeck
