#include "platform/files/SystemMounts.h"

#include "platform/files/Directory.h"
#include "platform/files/FileAccess.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quillbeck::platform {

namespace {

constexpr std::string_view kMountInfoPath = "/proc/self/mountinfo";
constexpr std::string_view kLabelDirectory = "/dev/disk/by-label";
constexpr std::string_view kBlockDevicesBySysNumber = "/sys/dev/block/";
// A mountinfo of a busy host runs to a few hundred kilobytes; nothing sane is larger.
constexpr std::size_t kMountInfoLimit = std::size_t{16} << 20;
// A removable flag is "0" or "1" and a newline.
constexpr std::size_t kRemovableFlagLimit = 16;

std::optional<std::string> realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

bool exists(const std::string& path) {
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

class SystemMountFacts final : public MountFacts {
public:
    bool isDirectory(const std::string& path) const override {
        struct stat info = {};
        return ::fstatat(AT_FDCWD, path.c_str(), &info, AT_NO_AUTOMOUNT) == 0 && S_ISDIR(info.st_mode);
    }

    bool isRemovable(const MountRecord& mount) const override {
        const dev_t device = deviceOf(mount);
        auto sysDevice = realPath(std::string(kBlockDevicesBySysNumber) + std::to_string(::major(device)) +
                                  ":" + std::to_string(::minor(device)));
        if (!sysDevice) {
            return false;
        }
        // A partition's flag lives with the disk it belongs to.
        const std::string disk = exists(*sysDevice + "/partition") ? parentOf(*sysDevice) : *sysDevice;
        const SmallFile flag = readSmallFile(disk + "/removable", kRemovableFlagLimit);
        return flag.ok() && flag.text().starts_with("1");
    }

    std::optional<std::string> label(const MountRecord& mount) const override {
        const dev_t device = deviceOf(mount);
        auto dir = DirectoryStream::open(std::string(kLabelDirectory));
        if (!dir) {
            return std::nullopt;
        }
        while (const dirent* entry = dir->next()) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            struct stat target = {};
            const std::string link = std::string(kLabelDirectory) + "/" + entry->d_name;
            if (::stat(link.c_str(), &target) == 0 && S_ISBLK(target.st_mode) && target.st_rdev == device) {
                return unescapeLabel(entry->d_name);
            }
        }
        return std::nullopt;
    }

private:
    // The device node named as the source is the better witness: some file systems (btrfs)
    // report an anonymous device number in mountinfo. A FUSE mount's source is whatever its
    // server chose to call it, which may lead anywhere, a share of its own among them: its
    // number is taken as mountinfo gives it (a fuseblk mount's is its device's).
    static dev_t deviceOf(const MountRecord& mount) {
        struct stat info = {};
        if (isBlockDeviceSource(mount.source) && !mayNotAnswer(mount.fileSystem) &&
            ::stat(mount.source.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
            return info.st_rdev;
        }
        return ::makedev(mount.major, mount.minor);
    }
};

}  // namespace

const MountFacts& systemMountFacts() {
    static const SystemMountFacts facts;
    return facts;
}

std::vector<Drive> mountedDrives() {
    const SmallFile mountInfo = readSmallFile(std::string(kMountInfoPath), kMountInfoLimit);
    if (!mountInfo.ok()) {
        return {};
    }
    return drivesOf(withTheRoot(parseMountInfo(mountInfo.text())), systemMountFacts());
}

}  // namespace quillbeck::platform
