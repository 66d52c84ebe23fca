/*
 * Finds the mount a path lies on by cutting the path back one component at a time until it matches
 * a cached set of mount points. Each query first checks, under one lock, whether the cache is
 * still current, and refills it if not. One cache serves all callers in the process.
 */
#include "platform/files/MountTable.h"

#include "platform/files/FileAccess.h"
#include "platform/files/MountInfo.h"

#include <array>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbeck::platform {

namespace {

constexpr const char* kMountTablePath = "/proc/self/mountinfo";
constexpr const char* kMountNamespacePath = "/proc/self/ns/mnt";
// A mountinfo of a busy host runs to a few hundred kilobytes; nothing sane is larger.
constexpr std::size_t kMountTableLimit = std::size_t{16} << 20;

// The mount points, and what tells whether they are still the system's: the open table, which
// the system marks when a mount comes or goes, and the mount namespace it was read in.
class MountPoints {
public:
    std::string holding(std::string_view path) {
        const std::lock_guard lock(mutex_);
        refreshIfChanged();
        std::string_view prefix = path;
        // With "/media/usb" mounted, "/media/usb/a" misses at first, then loses "/a" and matches.
        // Cutting only at slashes keeps "/media/usb2" from matching that mount.
        while (!prefix.empty() && prefix != "/") {
            if (points_.find(prefix) != points_.end()) {
                return std::string(prefix);
            }
            const std::size_t slash = prefix.rfind('/');
            prefix = slash == 0 || slash == std::string_view::npos ? std::string_view("/")
                                                                   : prefix.substr(0, slash);
        }
        return "/";
    }

private:
    void refreshIfChanged() {
        const ino_t space = currentNamespace();
        // An open mountinfo stays tied to the namespace it was opened in, so a move to another
        // needs a new descriptor, not just a reread. A failed open is tried again on the next
        // query.
        if (!table_.isOpen() || space != namespace_) {
            table_ = FileHandle(::open(kMountTablePath, O_RDONLY | O_CLOEXEC));
            namespace_ = space;
            read();
            return;
        }
        pollfd changed{table_.descriptor(), POLLPRI, 0};
        // The zero timeout makes this a check that never waits.
        if (::poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR)) != 0) {
            read();
        }
    }

    static ino_t currentNamespace() {
        struct stat space = {};
        return ::stat(kMountNamespacePath, &space) == 0 ? space.st_ino : 0;
    }

    void read() {
        points_.clear();
        // The descriptor is kept from one read to the next, so it must be rewound first.
        if (!table_.isOpen() || ::lseek(table_.descriptor(), 0, SEEK_SET) != 0) {
            return;
        }
        std::string text;
        std::array<char, 1 << 16> chunk{};
        while (text.size() < kMountTableLimit) {
            const ssize_t got = ::read(table_.descriptor(), chunk.data(), chunk.size());
            if (got <= 0) {
                break;
            }
            text.append(chunk.data(), static_cast<std::size_t>(got));
        }
        for (MountRecord& mount : parseMountInfo(text)) {
            points_.insert(std::move(mount.mountPoint));
        }
    }

    std::mutex mutex_;
    FileHandle table_;
    ino_t namespace_ = 0;
    std::set<std::string, std::less<>> points_;
};

}  // namespace

std::string mountPointHolding(std::string_view path) {
    static MountPoints points;
    return points.holding(path);
}

}  // namespace quillbeck::platform
