#include "platform/files/Mounts.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>

namespace quillbeck::platform {

namespace {

constexpr std::array kNetworkFileSystems = {
    std::string_view{"cifs"},          std::string_view{"smb3"},           std::string_view{"smbfs"},
    std::string_view{"ncpfs"},         std::string_view{"ceph"},           std::string_view{"glusterfs"},
    std::string_view{"afs"},           std::string_view{"davfs"},          std::string_view{"fuse.sshfs"},
    std::string_view{"fuse.rclone"},   std::string_view{"fuse.glusterfs"}, std::string_view{"fuse.s3fs"},
    std::string_view{"fuse.smbnetfs"}, std::string_view{"fuse.curlftpfs"},
};
constexpr std::array kRamFileSystems = {std::string_view{"tmpfs"}, std::string_view{"ramfs"}};
constexpr std::array kOpticalFileSystems = {std::string_view{"iso9660"}, std::string_view{"udf"}};
// The tmpfs mounts the system makes for itself under these are not places a user keeps files.
constexpr std::array kSystemTrees = {std::string_view{"/dev"}, std::string_view{"/run"},
                                     std::string_view{"/sys"}, std::string_view{"/proc"}};

template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

bool isUnder(std::string_view path, std::string_view tree) {
    return path == tree || (path.starts_with(tree) && path.size() > tree.size() && path[tree.size()] == '/');
}

bool isSystemTree(std::string_view path) {
    return std::any_of(kSystemTrees.begin(), kSystemTrees.end(),
                       [path](std::string_view tree) { return isUnder(path, tree); });
}

bool isNetwork(std::string_view fileSystem) {
    return fileSystem.starts_with("nfs") || isOneOf(fileSystem, kNetworkFileSystems);
}

}  // namespace

bool mayNotAnswer(std::string_view fileSystem) {
    return isNetwork(fileSystem) || fileSystem == "fuse" || fileSystem == "fuseblk" ||
           fileSystem.starts_with("fuse.");
}

bool isBlockDeviceSource(std::string_view source) {
    return source.starts_with("/dev/");
}

std::optional<DriveKind> driveKindOf(const MountRecord& mount, const MountFacts& facts) {
    if (isNetwork(mount.fileSystem)) {
        return DriveKind::Network;
    }
    if (isOneOf(mount.fileSystem, kRamFileSystems)) {
        return isSystemTree(mount.mountPoint) ? std::nullopt : std::optional(DriveKind::Ram);
    }
    if (isOneOf(mount.fileSystem, kOpticalFileSystems) || mount.source.starts_with("/dev/sr")) {
        return DriveKind::CdRom;
    }
    if (isBlockDeviceSource(mount.source)) {
        return facts.isRemovable(mount) ? DriveKind::Removable : DriveKind::Fixed;
    }
    // The root holds everything else, whatever it is made of (an overlay in a container).
    if (mount.mountPoint == "/") {
        return DriveKind::Fixed;
    }
    return std::nullopt;
}

std::vector<MountRecord> withTheRoot(std::vector<MountRecord> mounts) {
    const bool named = std::any_of(mounts.begin(), mounts.end(),
                                   [](const MountRecord& mount) { return mount.mountPoint == "/"; });
    if (!named) {
        MountRecord root;
        root.mountPoint = "/";
        mounts.insert(mounts.begin(), std::move(root));
    }
    return mounts;
}

std::vector<Drive> drivesOf(const std::vector<MountRecord>& mounts, const MountFacts& facts) {
    std::map<std::string, const MountRecord*> visible;
    for (const MountRecord& mount : mounts) {
        visible[mount.mountPoint] = &mount;
    }
    std::vector<Drive> drives;
    for (const auto& [mountPoint, mount] : visible) {
        const auto kind = driveKindOf(*mount, facts);
        if (!kind) {
            continue;
        }
        // A network file system whose server has gone away answers nothing, not even stat, for
        // as long as the server is away, and neither does a FUSE file system whose server hangs:
        // such a drive is listed from the mount table alone, and the system is asked about it
        // only when it is entered. A network drive's remote name is its mount's source.
        if (*kind == DriveKind::Network) {
            drives.push_back({mountPoint, *kind, {}, mount->source});
            continue;
        }
        if (!mayNotAnswer(mount->fileSystem) && !facts.isDirectory(mountPoint)) {
            continue;
        }
        Drive drive{mountPoint, *kind, {}, {}};
        if (*kind != DriveKind::Removable) {
            drive.label = facts.label(*mount).value_or(std::string());
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::optional<std::size_t> driveHolding(const std::vector<Drive>& drives, const std::string& path) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const std::string& mountPoint = drives[i].mountPoint;
        const bool holds = mountPoint == "/" ? path.starts_with("/") : isUnder(path, mountPoint);
        if (holds && (!best || mountPoint.size() > drives[*best].mountPoint.size())) {
            best = i;
        }
    }
    return best;
}

}  // namespace quillbeck::platform
