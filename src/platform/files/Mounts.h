#pragma once

#include "platform/files/MountInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The mounted file systems that stand where drives stood: one drive per mount that holds files
// a user browses. What the system is asked is behind MountFacts; SystemMounts.h asks it.
namespace quillbeck::platform {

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

// The drive kind of a mount; none for the file systems that get no drive (proc, sysfs,
// cgroups, the system's own tmpfs under /dev, /run, /sys and /proc, and the like).
std::optional<DriveKind> driveKindOf(const MountRecord& mount, const MountFacts& facts);

struct Drive {
    std::string mountPoint;
    DriveKind kind = DriveKind::Fixed;
    std::string label;       // empty when there is none or it cannot be read
    std::string remoteName;  // for network drives: the mount source
};

// The mounts as a process sees them, the root among them: in a chroot, and in some containers,
// the root is a folder of a file system mounted outside what the process sees, and no mount
// names it; it is added then, as the root file system it is.
std::vector<MountRecord> withTheRoot(std::vector<MountRecord> mounts);

// One drive per mount point that has a drive kind and is a directory, in mount-point order
// (so "/" first). Where mounts are stacked on one point, the last one is what a user sees.
// Removable drives are not asked for their label. Network and FUSE file systems are never asked
// anything (see mayNotAnswer): they are listed as the mount table gives them, a network drive's
// remote name the mount's source.
std::vector<Drive> drivesOf(const std::vector<MountRecord>& mounts, const MountFacts& facts);

// Whether a file system of this type may keep a caller waiting for good: a network file system
// whose server has gone away, or any FUSE file system, whose server is a program that may hang
// (whatever its mount names as its source: ntfs-3g and exfat mounts name a device).
bool mayNotAnswer(std::string_view fileSystem);

// The drive that holds `path` (the longest mount point that is a prefix of it); none when no
// drive does.
std::optional<std::size_t> driveHolding(const std::vector<Drive>& drives, const std::string& path);

// Whether the mount's source names a device node, whose block device the system can be asked
// about.
bool isBlockDeviceSource(std::string_view source);

}  // namespace quillbeck::platform
