#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The mounted file systems that stand where drives stood: one drive per mount that holds files
// a user browses, read from /proc/self/mountinfo.
namespace quillbeck::platform {

// One line of mountinfo, with its octal escapes ("\040" for a space) undone.
struct MountRecord {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint;
    std::string fileSystem;
    std::string source;
};

// The records of a mountinfo text, in its order; lines that do not parse are skipped.
std::vector<MountRecord> parseMountInfo(std::string_view text);

enum class DriveKind { Removable, Fixed, CdRom, Ram, Network };

// What classifying a mount needs to ask of the system; tests give their own answers.
class MountFacts {
public:
    virtual ~MountFacts() = default;
    virtual bool isDirectory(const std::string& path) const = 0;
    // Whether the block device behind the mount is removable (/sys/block/<disk>/removable).
    virtual bool isRemovable(const MountRecord& mount) const = 0;
    // The volume label of the block device behind the mount, from /dev/disk/by-label.
    virtual std::optional<std::string> label(const MountRecord& mount) const = 0;
};

// The answers of the running system.
const MountFacts& systemMountFacts();

// The drive kind of a mount; none for the file systems that get no drive (proc, sysfs,
// cgroups, the system's own tmpfs under /dev, /run, /sys and /proc, and the like).
std::optional<DriveKind> driveKindOf(const MountRecord& mount, const MountFacts& facts);

struct Drive {
    std::string mountPoint;
    DriveKind kind = DriveKind::Fixed;
    std::string label;       // empty when there is none or it cannot be read
    std::string remoteName;  // for network drives: the mount source
};

// One drive per mount point that is a directory and has a drive kind, in mount-point order
// (so "/" first). Where mounts are stacked on one point, the last one is what a user sees.
// Removable drives are not asked for their label.
std::vector<Drive> drivesOf(const std::vector<MountRecord>& mounts, const MountFacts& facts);

// The drives of the running system; none when mountinfo cannot be read.
std::vector<Drive> mountedDrives();

// The drive that holds `path` (the longest mount point that is a prefix of it); none when no
// drive does.
std::optional<std::size_t> driveHolding(const std::vector<Drive>& drives, const std::string& path);

// A by-label name with udev's "\x20"-style escapes undone.
std::string unescapeLabel(std::string_view name);

}  // namespace quillbeck::platform
