#include "platform/files/Mounts.h"

#include "platform/files/Directory.h"
#include "platform/files/FileAccess.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quillbeck::platform {

namespace {

constexpr std::string_view kMountInfoPath = "/proc/self/mountinfo";
constexpr std::string_view kLabelDirectory = "/dev/disk/by-label";
constexpr std::string_view kBlockDevicesBySysNumber = "/sys/dev/block/";
// A mountinfo of a busy host runs to a few hundred kilobytes; nothing sane is larger.
constexpr std::size_t kMountInfoLimit = std::size_t{16} << 20;

// mountinfo: id parent major:minor root mount-point options [optional fields...] - type source super-options
constexpr std::size_t kMajorMinorField = 2;
constexpr std::size_t kMountPointField = 4;
constexpr std::size_t kFirstOptionalField = 6;

constexpr std::array kNetworkFileSystems = {
    std::string_view{"cifs"},        std::string_view{"smb3"},           std::string_view{"smbfs"},
    std::string_view{"ncpfs"},       std::string_view{"ceph"},           std::string_view{"glusterfs"},
    std::string_view{"afs"},         std::string_view{"davfs"},          std::string_view{"fuse.sshfs"},
    std::string_view{"fuse.rclone"}, std::string_view{"fuse.glusterfs"}, std::string_view{"fuse.s3fs"},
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

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// mountinfo writes space, tab, newline and backslash in names as "\ooo".
std::string unescapeOctal(std::string_view field) {
    std::string result;
    result.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
            isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF) {
                result += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        result += field[i];
    }
    return result;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::optional<unsigned> parseNumber(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<MountRecord> parseLine(std::string_view line) {
    const std::vector<std::string_view> fields = splitFields(line);
    if (fields.size() <= kFirstOptionalField) {
        return std::nullopt;
    }
    const auto separator = std::find(fields.begin() + kFirstOptionalField, fields.end(), "-");
    if (std::distance(separator, fields.end()) < 3) {
        return std::nullopt;  // no separator, or no type and source after it
    }
    const std::string_view majorMinor = fields[kMajorMinorField];
    const std::size_t colon = majorMinor.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto major = parseNumber(majorMinor.substr(0, colon));
    const auto minor = parseNumber(majorMinor.substr(colon + 1));
    const std::string_view mountPoint = fields[kMountPointField];
    if (!major || !minor || mountPoint.empty() || mountPoint.front() != '/') {
        return std::nullopt;
    }
    return MountRecord{*major, *minor, unescapeOctal(mountPoint), unescapeOctal(*(separator + 1)),
                       unescapeOctal(*(separator + 2))};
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

bool isBlockDeviceSource(std::string_view source) {
    return source.starts_with("/dev/");
}

// Files under /proc and /sys state no size, so they are read until they end.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    const OpenedFile opened = openForReading(path);
    if (!opened.ok()) {
        return std::nullopt;
    }
    std::string contents;
    std::array<char, 4096> buffer{};
    while (contents.size() < limit) {
        const ssize_t got = ::read(opened.handle.descriptor(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        contents.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return contents;
}

std::optional<std::string> realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

class SystemMountFacts final : public MountFacts {
public:
    bool isDirectory(const std::string& path) const override {
        struct stat info {};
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
        const auto flag = readSmallFile(disk + "/removable", 16);
        return flag && flag->starts_with("1");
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
            struct stat target {};
            const std::string link = std::string(kLabelDirectory) + "/" + entry->d_name;
            if (::stat(link.c_str(), &target) == 0 && S_ISBLK(target.st_mode) && target.st_rdev == device) {
                return unescapeLabel(entry->d_name);
            }
        }
        return std::nullopt;
    }

private:
    // The device node named as the source is the better witness: some file systems (btrfs)
    // report an anonymous device number in mountinfo.
    static dev_t deviceOf(const MountRecord& mount) {
        struct stat info {};
        if (isBlockDeviceSource(mount.source) && ::stat(mount.source.c_str(), &info) == 0 &&
            S_ISBLK(info.st_mode)) {
            return info.st_rdev;
        }
        return ::makedev(mount.major, mount.minor);
    }
};

}  // namespace

std::vector<MountRecord> parseMountInfo(std::string_view text) {
    std::vector<MountRecord> records;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (auto record = parseLine(text.substr(start, end - start))) {
            records.push_back(std::move(*record));
        }
        start = end + 1;
    }
    return records;
}

const MountFacts& systemMountFacts() {
    static const SystemMountFacts facts;
    return facts;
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

std::vector<Drive> drivesOf(const std::vector<MountRecord>& mounts, const MountFacts& facts) {
    std::map<std::string, const MountRecord*> visible;
    for (const MountRecord& mount : mounts) {
        visible[mount.mountPoint] = &mount;
    }
    std::vector<Drive> drives;
    for (const auto& [mountPoint, mount] : visible) {
        const auto kind = driveKindOf(*mount, facts);
        if (!kind || !facts.isDirectory(mountPoint)) {
            continue;
        }
        Drive drive{mountPoint, *kind, {}, {}};
        if (*kind != DriveKind::Removable) {
            drive.label = facts.label(*mount).value_or(std::string());
        }
        if (*kind == DriveKind::Network) {
            drive.remoteName = mount->source;
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::vector<Drive> mountedDrives() {
    const auto text = readSmallFile(std::string(kMountInfoPath), kMountInfoLimit);
    if (!text) {
        return {};
    }
    return drivesOf(parseMountInfo(*text), systemMountFacts());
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

std::string unescapeLabel(std::string_view name) {
    std::string result;
    result.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const auto high = text::hexDigitValue(name[i + 2]);
            const auto low = text::hexDigitValue(name[i + 3]);
            if (high && low) {
                result += static_cast<char>(*high * 16 + *low);
                i += 3;
                continue;
            }
        }
        result += name[i];
    }
    return result;
}

}  // namespace quillbeck::platform
